#include "audio/id3v2/id3v2_writer.h"
#include "audio/toolkit/tag_writers.h"

#include <taglib/trueaudiofile.h>

namespace {

// The save starts from the file's own frames, read here, not from another file's.
Id3File readTtaTags(TagLib::IOStream& stream) {
    auto file = std::make_unique<TagLib::TrueAudio::File>(&stream, false);
    Id3File tags;
    tags.id3v2 = file->ID3v2Tag(true);
    tags.id3v1 = file->hasID3v1Tag() ? file->ID3v1Tag() : nullptr;
    tags.file = std::move(file);
    return tags;
}

}  // namespace

bool SaveTtaTag(TAudioFile& audio, const QString& fileName) {
    return SaveId3Tags(audio, fileName, readTtaTags);
}

bool RemoveTtaTag(TAudioFile& audio, const QString& fileName) {
    return RemoveId3Tags(audio, fileName);
}
