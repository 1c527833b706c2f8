#include "audio/ape/ape.h"
#include "audio/audio_file.h"
#include "audio/toolkit/analysis.h"
#include "audio/toolkit/file_rebuild.h"
#include "audio/toolkit/file_replacement.h"
#include "audio/toolkit/tag_building.h"
#include "audio/toolkit/tag_fields.h"

#include <QFile>

// APEv2 tags of Monkey's Audio, Musepack, AAC and WavPack: a header, the items, a footer,
// at the end of the file in front of an ID3v1 tag.

namespace {

constexpr uint32_t HasHeader = 0x80000000u, IsHeader = 0x20000000u;

void appendItem(QByteArray& items, const QByteArray& key, const QByteArray& value, uint32_t flags) {
    AppendLe32(items, uint32_t(value.size()));
    AppendLe32(items, flags);
    items += key + '\0' + value;
}

// The text items in slot order, then (with PreserveTags) the fields outside the known set.
int appendTextItems(const TAudioFile& audio, QByteArray& items) {
    int count = 0;
    const TagSlots& fields = audio.Info.Tag.FieldData;
    for (int slot = SlotTitle; slot <= SlotAlbumPeak; ++slot) {
        if (fields[slot].isEmpty()) continue;
        appendItem(items, FieldNameForSlot(FieldFamily::Ape, slot), fields[slot].toUtf8(), 0);
        ++count;
    }
    if (!audio.PreserveTags) return count;
    const NsTags& other = audio.Info.NsTag;
    for (int i = 0; i < MaxNsTags && !other.FieldName[i].isEmpty(); ++i, ++count)
        appendItem(items, other.FieldName[i].toUtf8(), other.FieldData[i].toUtf8(), 0);
    return count;
}

// A binary item: a stored file name whose extension tells the picture's type, a zero byte,
// the picture.
void appendCoverItem(const CoverPicture& cover, QByteArray& items) {
    const QByteArray name = QByteArray("c:\\pretend") + QFile::encodeName(cover.extension);
    appendItem(items, "Cover Art (front)", name + '\0' + cover.data, 2);
}

QByteArray headerOrFooter(uint32_t itemBytes, uint32_t fieldCount, uint32_t flags) {
    QByteArray block("APETAGEX");
    AppendLe32(block, 2000);
    AppendLe32(block, itemBytes + 32);
    AppendLe32(block, fieldCount);
    AppendLe32(block, flags);
    return block + QByteArray(8, '\0');
}

// The new tag and what follows it: header, items, footer, the old ID3v1 tag.
QByteArray buildTag(TAudioFile& audio, const std::optional<CoverPicture>& cover) {
    QByteArray items;
    int count = appendTextItems(audio, items);
    if (cover) {
        appendCoverItem(*cover, items);
        ++count;
    }
    QByteArray tag = headerOrFooter(uint32_t(items.size()), count, HasHeader | IsHeader) + items +
                     headerOrFooter(uint32_t(items.size()), count, HasHeader);
    const FileInfo& info = audio.Info;
    if (info.ID3v1exist) {
        tag.append(info.ID3v1Data.ID.data(), 3);
        tag.append(reinterpret_cast<const char*>(info.ID3v1Data.Data.data()), 125);
    }
    return tag;
}

// Where the audio ends: at the old APE tag, else in front of an ID3v1 tag.
int64_t audioEnd(const FileInfo& info) {
    return info.APEexist ? info.TagStartPos : info.FileSize - info.ID3v1Size;
}

// Cuts the file at the start of its APE tag. A read-only file is refused, and so is one that
// is no longer the one analysed.
bool cutApeTag(TAudioFile& audio, const QString& fileName) {
    auto failed = [&](const QString& why) { return SaveFailed(audio, "Truncating file - " + why); };
    QString error;
    FileDescriptor file = OpenForUpdate(fileName, error);
    if (!file.isOpen()) return failed(error);
    if (!UnchangedSinceAnalysis(file, audio.Info.FileSize))
        return failed("The file was changed during the removal");
    if (!file.truncate(audio.Info.TagStartPos) || !file.sync()) return failed(file.errorText());
    return true;
}

}  // namespace

bool SaveApeTag(TAudioFile& audio, const QString& fileName) {
    CoverChange cover;
    if (!AnalyzeForSave(audio, fileName, cover)) return false;
    QByteArray tag;
    try {
        tag = buildTag(audio, cover.picture);
    } catch (const AudioError& e) {
        return SaveFailed(audio, e.text());
    }
    return RebuildFile(audio, fileName, "Rebuild file - ",
                       {SourceRange{0, audioEnd(audio.Info)}, tag});
}

bool RemoveApeTag(TAudioFile& audio, const QString& fileName) {
    audio.Info = FileInfo{};
    if (!audio.AnalyzeFile(fileName)) return false;
    // Without an APE tag there is nothing to cut; an ID3v1 tag alone stays.
    if (!audio.Info.APEexist) return true;
    return cutApeTag(audio, fileName);
}
