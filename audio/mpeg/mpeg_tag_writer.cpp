#include "audio/audio_file.h"
#include "audio/id3v2/id3v2_writer.h"
#include "audio/toolkit/tag_writers.h"

#include <taglib/id3v2framefactory.h>
#include <taglib/mpegfile.h>

namespace {

Id3File readMpegTags(TagLib::IOStream& stream) {
    auto file = std::make_unique<TagLib::MPEG::File>(
        &stream, TagLib::ID3v2::FrameFactory::instance(), false);
    Id3File tags;
    tags.id3v2 = file->ID3v2Tag(true);
    tags.id3v1 = file->hasID3v1Tag() ? file->ID3v1Tag() : nullptr;
    tags.file = std::move(file);
    return tags;
}

}  // namespace

bool SaveMpegTag(TAudioFile& audio, const QString& fileName) {
    return SaveId3Tags(audio, fileName, readMpegTags);
}

bool RemoveMpegTag(TAudioFile& audio, const QString& fileName) {
    return audio.AnalyzeFile(fileName) && RemoveId3Tags(audio, fileName);
}
