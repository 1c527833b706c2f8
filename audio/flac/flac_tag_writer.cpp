#include "audio/audio_file.h"
#include "audio/flac/flac.h"
#include "audio/toolkit/analysis.h"
#include "audio/toolkit/byte_source.h"
#include "audio/toolkit/file_rebuild.h"
#include "audio/toolkit/file_replacement.h"
#include "audio/toolkit/tag_building.h"
#include "audio/toolkit/tag_fields.h"

// FLAC tags: the metadata blocks after STREAMINFO are rebuilt (comments, the front cover,
// the application, seek table and cue sheet blocks as they were, padding). When the new
// blocks fit the old metadata area with no more than MaxRoomInPlace bytes to spare, the area
// is overwritten in place and the audio is not touched; otherwise the file is rewritten with
// NewPadding bytes of padding, so that the next edits fit in place.

namespace {

constexpr int64_t MaxRoomInPlace = 2000;
constexpr int64_t NewPadding = 2000;
constexpr int64_t MaxBlockBody = (1 << 24) - 1;
constexpr char LastBlock = char(0x80);

enum BlockType {
    Padding = 1,
    Application = 2,
    SeekTable = 3,
    VorbisComment = 4,
    CueSheet = 5,
    Picture = 6
};

QByteArray block(int type, const QByteArray& body) {
    if (body.size() > MaxBlockBody) throw AudioError("Block exceeds 16 MiB");
    QByteArray out(1, char(type));
    AppendBe24(out, uint32_t(body.size()));
    return out + body;
}

QByteArray commentItem(const QString& name, const QString& value) {
    const QByteArray text = (name + "=" + value).toUtf8();
    QByteArray out;
    AppendLe32(out, uint32_t(text.size()));
    return out + text;
}

// The VORBIS_COMMENT block; empty when there is no field to write.
QByteArray commentBlock(const TAudioFile& audio) {
    const TagSlots& fields = audio.Info.Tag.FieldData;
    QByteArray items;
    uint32_t count = 0;
    for (int slot = SlotTitle; slot <= SlotAlbumPeak; ++slot) {
        if (fields[slot].isEmpty()) continue;
        items += commentItem(FieldNameForSlot(FieldFamily::Flac, slot), fields[slot]);
        ++count;
    }
    const NsTags& other = audio.Info.NsTag;
    for (int i = 0; audio.PreserveTags && i < MaxNsTags && !other.FieldName[i].isEmpty(); ++i) {
        items += commentItem(other.FieldName[i], other.FieldData[i]);
        ++count;
    }
    if (count == 0) return {};
    const QByteArray vendor =
        fields[SlotVendor].isEmpty() ? QByteArray("unknown") : fields[SlotVendor].toUtf8();
    QByteArray body;
    AppendLe32(body, uint32_t(vendor.size()));
    body += vendor;
    AppendLe32(body, count);
    try {
        return block(VorbisComment, body + items);
    } catch (const AudioError& e) {
        throw AudioError("Writing vorbis block - " + e.text());
    }
}

QByteArray pictureBlock(const std::optional<CoverPicture>& cover) {
    try {
        return cover ? block(Picture, PictureStructure(*cover)) : QByteArray();
    } catch (const AudioError& e) {
        throw AudioError("Writing picture - " + e.text());
    }
}

// Every APPLICATION, SEEKTABLE and CUESHEET block of the old metadata, in that order of
// types, each with its last-block flag cleared.
QByteArray otherBlocks(const FileInfo& info, ByteSource& file) {
    QByteArray out;
    try {
        for (const int wanted : {Application, SeekTable, CueSheet}) {
            for (int64_t q = info.MetaStartPos; q < info.MetaEndPos;) {
                const QByteArray header = file.readExact(q, 4);
                const int64_t length = int64_t(be24(header, 1)) + 4;
                if ((byteAt(header, 0) & 127) == wanted) {
                    out += file.readExact(q, length);
                    out[out.size() - length] = char(wanted);
                }
                q += length;
            }
        }
    } catch (const AudioError& e) {
        throw AudioError("Writing other block - " + e.text());
    }
    return out;
}

QByteArray paddingBlock(int64_t size) {
    QByteArray out(1, char(LastBlock | Padding));
    AppendBe24(out, uint32_t(size - 4));
    return out + QByteArray(size - 4, '\0');
}

struct Metadata {
    QByteArray blocks;
    bool inPlace = false;
};

Metadata buildMetadata(const TAudioFile& audio, const std::optional<CoverPicture>& cover,
                       ByteSource& file) {
    const FileInfo& info = audio.Info;
    Metadata m;
    m.blocks = commentBlock(audio) + pictureBlock(cover) + otherBlocks(info, file);
    const int64_t room = (info.MetaEndPos - info.MetaStartPos) - m.blocks.size();
    // A padding block takes at least its 4-byte header, so 1 to 3 spare bytes cannot stay.
    m.inPlace = room == 0 || (room >= 4 && room <= MaxRoomInPlace);
    const int64_t padding = m.inPlace ? room : NewPadding;
    if (padding > 0) {
        m.blocks += paddingBlock(padding);
    } else if (!m.blocks.isEmpty()) {
        // No padding: the last block carries the flag. Its start is found by walking.
        qsizetype last = 0;
        for (qsizetype q = 0; q < m.blocks.size(); q += 4 + be24(m.blocks, q + 1)) last = q;
        m.blocks[last] = char(m.blocks[last] | LastBlock);
    }
    return m;
}

bool writeInPlace(TAudioFile& audio, const QString& fileName, const QByteArray& blocks) {
    auto failed = [&](const QString& why) { return SaveFailed(audio, "Rewriting file - " + why); };
    QString error;
    FileDescriptor file = OpenForUpdate(fileName, error);
    if (!file.isOpen()) return failed(error);
    if (!UnchangedSinceAnalysis(file, audio.Info.FileSize))
        return failed("The file was changed during the save");
    if (!file.writeAt(audio.Info.MetaStartPos, blocks) || !file.syncData() || !file.close())
        return failed(file.errorText());
    return true;
}

bool rewriteFile(TAudioFile& audio, const QString& fileName, ByteSource& file,
                 const QByteArray& blocks) {
    const QString prefix = QStringLiteral("Writing file - ");
    const FileInfo& info = audio.Info;
    QByteArray head;
    try {
        head = file.readExact(0, info.MetaStartPos);
    } catch (const AudioError& e) {
        return SaveFailed(audio, prefix + e.text());
    }
    // STREAMINFO is followed by the new blocks now, even when it was the last one.
    const qsizetype streamInfoHeader = qsizetype(info.ID3v2Size) + 4;
    head[streamInfoHeader] = char(head[streamInfoHeader] & ~LastBlock);
    return RebuildFile(
        audio, fileName, prefix,
        {head, blocks, SourceRange{info.MetaEndPos, info.FileSize - info.MetaEndPos}});
}

}  // namespace

bool SaveFlacTag(TAudioFile& audio, const QString& fileName) {
    CoverChange cover;
    if (!AnalyzeForSave(audio, fileName, cover)) return false;
    try {
        ByteSource file(fileName);
        const Metadata m = buildMetadata(audio, cover.picture, file);
        return m.inPlace ? writeInPlace(audio, fileName, m.blocks)
                         : rewriteFile(audio, fileName, file, m.blocks);
    } catch (const AudioError& e) {
        return SaveFailed(audio, e.text());
    }
}

// All tag texts written empty: the gain texts, the vendor, the cover with KeepImage and the
// fields outside the known set with PreserveTags stay.
bool RemoveFlacTag(TAudioFile& audio, const QString& fileName) {
    audio.ClearProperties();
    return SaveFlacTag(audio, fileName);
}
