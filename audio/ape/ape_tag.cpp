/*
 * Reads an APEv2 tag once its footer is known: CheckApeTag checks the footer, sets the tag's start
 * and field count, then calls ReadApeTags, which walks the items, stores text items as fields and
 * saves a cover when asked; any failure becomes an AudioError.
 */
#include "audio/ape/ape.h"
#include "audio/toolkit/cover_file.h"
#include "audio/toolkit/tag_fields.h"
#include "audio/toolkit/tag_location.h"

// APEv2 items: value size, flags, a key ended by a zero byte, the value. The items lie
// between the tag's start and its footer; an item that reaches past the footer ends the read.
bool ReadApeTags(AnalysisContext& ctx, ByteSource& file) {
    FileInfo& info = ctx.info;
    // The footer's size counts the items and the 32-byte footer, so with a 10000-byte file, a
    // 128-byte ID3v1 tag and a size of 532, the items run from 9340 to 9840.
    const int64_t itemsEnd = info.FileSize - info.ID3v1Size - 32;
    const int64_t start = info.FileSize - info.ID3v1Size - info.Footer.Size;
    if (start < 0 || start > itemsEnd) {
        ctx.note = "APE tag size exceeds the file";
        return false;
    }
    const QByteArray items = file.readExact(start, itemsEnd - start);
    int64_t pos = 0;
    for (int32_t n = 0; n < info.Tag.Fields; ++n) {
        const int64_t valueSize = le32(items, pos);
        const uint8_t kind = byteAt(items, pos + 4);
        const int64_t keyEnd = items.indexOf('\0', pos + 8);
        // The value must fit in what follows the key within the items.
        if (keyEnd < 0 || valueSize > items.size() - keyEnd - 1) {
            ctx.note = "APE tag item exceeds the tag";
            return false;
        }
        const QString key = QString::fromLatin1(items.mid(pos + 8, keyEnd - pos - 8)).trimmed();
        const QByteArray value = items.mid(keyEnd + 1, valueSize);
        pos = keyEnd + 1 + valueSize;
        // Kind 0 is stored as text; kinds 1 and 2 are read only as a cover, and other kinds are
        // skipped.
        if (kind == 0) {
            StoreField(FieldFamily::Ape, info, key, QString::fromUtf8(value));
        } else if (kind <= 2 && ctx.readCover &&
                   key.left(9).compare("Cover Art", Qt::CaseInsensitive) == 0) {
            const int64_t nameEnd = value.indexOf('\0');
            // An item without a name, or whose extension gives no cover file, is skipped.
            if (nameEnd < 0) continue;
            const QString storedName = QString::fromUtf8(value.left(nameEnd)).trimmed();
            const CoverFile cover = CoverFileFromExtension(ctx.tmpDir, storedName);
            if (cover.isEmpty()) continue;
            try {
                SaveCover(cover, value.mid(nameEnd + 1), info.Tag.FieldData, true);
            } catch (const AudioError&) {
                ctx.note = "Error reading picture tag";
                return false;
            }
        }
    }
    return true;
}

void CheckApeTag(AnalysisContext& ctx, ByteSource& file) {
    FileInfo& info = ctx.info;
    if (info.APEsize <= 0) return;
    if (info.Footer.Size < 32) throw AudioError("Invalid APE footer");
    if (info.Footer.Version != 2000) throw AudioError("Only version 2.0 is supported");
    info.TagStartPos = info.FileSize - info.ID3v1Size - info.APEsize;
    info.Tag.Fields = static_cast<int32_t>(info.Footer.Fields);
    if (!ReadApeTags(ctx, file)) throw AudioError("Error reading tags");
}
