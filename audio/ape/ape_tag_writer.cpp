#include "audio/ape/ape.h"
#include "audio/audio_file.h"
#include "audio/toolkit/analysis.h"
#include "audio/toolkit/file_replacement.h"
#include "audio/toolkit/tag_building.h"
#include "audio/toolkit/tag_fields.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool rebuildFile(TAudioFile& audio, const QString& fileName, const QByteArray& tag) {
    auto failed = [&](const QString& why) { return SaveFailed(audio, "Rebuild file - " + why); };
    FileReplacement replacement(fileName);
    if (!replacement.create()) return failed(replacement.error());
    const int source = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
    if (source < 0) return failed(QString::fromLocal8Bit(std::strerror(errno)));
    const bool copied = CopyRange(source, 0, audioEnd(audio.Info), replacement.fd());
    const int copyError = errno;
    ::close(source);
    if (!copied || !WriteAll(replacement.fd(), tag.constData(), tag.size()))
        return failed(QString::fromLocal8Bit(std::strerror(copied ? errno : copyError)));
    return CommitChecked(audio, replacement, "Rebuild file - ");
}

// Cuts the file at position. A read-only file is refused, and so is one whose size is no
// longer the one the position was found in.
void TruncateAt(const QString& fileName, int64_t position, int64_t analysedSize) {
    QString error;
    const int fd = OpenForUpdate(fileName, error);
    if (fd < 0) throw AudioError("Truncating file - " + error);
    struct stat status {};
    const bool same = ::fstat(fd, &status) == 0 && status.st_size == analysedSize;
    const bool cut = same && ::ftruncate(fd, position) == 0 && ::fsync(fd) == 0;
    const int cutError = errno;
    ::close(fd);
    if (!same) throw AudioError("Truncating file - The file was changed during the removal");
    if (!cut)
        throw AudioError("Truncating file - " + QString::fromLocal8Bit(std::strerror(cutError)));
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
    return rebuildFile(audio, fileName, tag);
}

bool RemoveApeTag(TAudioFile& audio, const QString& fileName) {
    audio.Info = FileInfo{};
    if (!audio.AnalyzeFile(fileName)) return false;
    // Without an APE tag there is nothing to cut; an ID3v1 tag alone stays.
    if (!audio.Info.APEexist) return true;
    try {
        TruncateAt(fileName, audio.Info.TagStartPos, audio.Info.FileSize);
    } catch (const AudioError& e) {
        return SaveFailed(audio, e.text());
    }
    return true;
}
