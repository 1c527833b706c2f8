#include "audio/audio_file.h"
#include "audio/riff/info_chunks.h"
#include "audio/riff/riff.h"
#include "audio/toolkit/tag_building.h"
#include "audio/toolkit/taglib_saving.h"
#include "audio/toolkit/taglib_text.h"

#include <taglib/infotag.h>
#include <taglib/wavfile.h>

using namespace TagLib;

// The INFO chunks of the known set; others in the list (the encoding software) and an ID3v2
// chunk stay as they are.
bool SaveWavTag(TAudioFile& audio, const QString& fileName) {
    if (!audio.AnalyzeFile(fileName)) return false;
    audio.PutPropertiesIntoSlots();
    const TagSlots& fields = audio.Info.Tag.FieldData;
    return SaveThroughTagLib(audio, fileName, [&](IOStream& copy, QString& error) {
        RIFF::WAV::File file(&copy, false);
        if (!file.isValid()) {
            error = "Not a valid wav-file";
            return false;
        }
        RIFF::Info::Tag* info = file.InfoTag();
        for (const auto& [slot, id] : InfoChunks) {
            if (fields[slot].isEmpty())
                info->removeField(id);
            else
                info->setFieldText(id, toTagLibString(fields[slot]));
        }
        if (file.save(RIFF::WAV::File::Info, File::StripNone)) return true;
        error = "The tag could not be saved";
        return false;
    });
}

// Every INFO text the save writes is written empty.
bool RemoveWavTag(TAudioFile& audio, const QString& fileName) {
    audio.ClearProperties();
    return SaveWavTag(audio, fileName);
}
