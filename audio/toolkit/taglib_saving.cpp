/*
 * Saves a tag by letting `edit` change a copy of the file through a checking stream. The copy is
 * committed over the original only when neither the stream nor the edit reported a failure.
 */
#include "audio/toolkit/taglib_saving.h"

#include "audio/audio_file.h"
#include "audio/toolkit/checked_file_stream.h"
#include "audio/toolkit/file_replacement.h"
#include "audio/toolkit/tag_building.h"

bool SaveThroughTagLib(TAudioFile& audio, const QString& fileName, const TagLibEdit& edit) {
    FileReplacement replacement(fileName);
    if (!replacement.createCopy())
        return SaveFailed(audio, "Writing file - " + replacement.error());
    QString error;
    {
        CheckedFileStream copy(replacement.file().get(), replacement.path());
        const bool saved = edit(copy, error);
        // A stream error is reported in preference to the edit's own message.
        if (copy.error()) return SaveFailed(audio, "Writing file - " + copy.errorText());
        if (!saved) return SaveFailed(audio, "Writing file - " + error);
    }
    return CommitChecked(audio, replacement, "Writing file - ");
}
