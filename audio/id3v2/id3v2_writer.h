#pragma once

#include <memory>

#include <QString>

class TAudioFile;

namespace TagLib {
class File;
class IOStream;
namespace ID3v1 {
class Tag;
}
namespace ID3v2 {
class Tag;
}
}  // namespace TagLib

// The ID3 tags of an MP3 or TTA file as the format's tag-library class reads them.
struct Id3File {
    std::unique_ptr<TagLib::File> file;   // owns the tags
    TagLib::ID3v2::Tag* id3v2 = nullptr;  // never null; without a tag in the file, an empty one
    TagLib::ID3v1::Tag* id3v1 = nullptr;  // null when the file has none
};
using Id3FileReader = Id3File (*)(TagLib::IOStream& stream);

// The tags of an open MPEG::File or TrueAudio::File, which have the same tag interface.
template <typename FormatFile>
Id3File Id3TagsOf(std::unique_ptr<FormatFile> file) {
    Id3File tags;
    tags.id3v2 = file->ID3v2Tag(true);
    tags.id3v1 = file->hasID3v1Tag() ? file->ID3v1Tag() : nullptr;
    tags.file = std::move(file);
    return tags;
}

// The save of MP3 and TTA files: the ID3v2 tag made from the tag slots over the file's own
// frames, then the ID3v1 tag when the file has one. The file is rewritten beside itself and
// put in place once it reads back; any failure leaves it as it was.
bool SaveId3Tags(TAudioFile& audio, const QString& fileName, Id3FileReader readTags);

// After the analysis: removes the ID3v1, ID3v2 and APE tags it found; true when there are
// none.
bool RemoveId3Tags(TAudioFile& audio, const QString& fileName);
