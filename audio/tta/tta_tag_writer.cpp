#include "audio/audio_file.h"
#include "audio/id3v2/id3v2_writer.h"
#include "audio/toolkit/tag_location.h"
#include "audio/tta/tta.h"

#include <taglib/trueaudiofile.h>

namespace {

// The save starts from the file's own frames, read here, not from another file's.
Id3File readTtaTags(TagLib::IOStream& stream) {
    return Id3TagsOf(std::make_unique<TagLib::TrueAudio::File>(&stream, false));
}

}  // namespace

bool SaveTtaTag(TAudioFile& audio, const QString& fileName) {
    return SaveId3Tags(audio, fileName, readTtaTags);
}

// The analysis does not read APE tags of TTA files, but encoders write one (with their name)
// in front of the ID3v1 tag; a removal takes it too.
bool RemoveTtaTag(TAudioFile& audio, const QString& fileName) {
    if (!audio.AnalyzeFile(fileName)) return false;
    try {
        ByteSource file(fileName);
        FindApeTag(file, audio.Info);
    } catch (const AudioError& e) {
        audio.ErrorMsg = e.text();
        return false;
    }
    return RemoveId3Tags(audio, fileName);
}
