/*
 * Saves and removes the ID3 tags of an MP3 file through the shared ID3 writer, which gets a TagLib
 * MPEG file over each stream from readMpegTags.
 */
#include "audio/audio_file.h"
#include "audio/id3v2/id3v2_writer.h"
#include "audio/mpeg/mpeg.h"

#include <taglib/id3v2framefactory.h>
#include <taglib/mpegfile.h>

namespace {

// false skips reading audio properties; only the tags are needed here.
Id3File readMpegTags(TagLib::IOStream& stream) {
    return Id3TagsOf(std::make_unique<TagLib::MPEG::File>(
        &stream, TagLib::ID3v2::FrameFactory::instance(), false));
}

}  // namespace

bool SaveMpegTag(TAudioFile& audio, const QString& fileName) {
    return SaveId3Tags(audio, fileName, readMpegTags);
}

bool RemoveMpegTag(TAudioFile& audio, const QString& fileName) {
    // The file is analysed first, and removal runs only if that succeeds.
    return audio.AnalyzeFile(fileName) && RemoveId3Tags(audio, fileName);
}
