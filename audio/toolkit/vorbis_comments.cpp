/*
 * Parses a Vorbis comment block of fields that each carry a little-endian length prefix: the
 * vendor, a count, then each NAME=value comment. Each comment is split and handed to StoreField,
 * or, for Ogg, decoded as a base64 picture. Every length is checked against the bytes left, so a
 * bad length throws AudioError before any bytes are taken.
 */
#include "audio/toolkit/vorbis_comments.h"

#include "audio/toolkit/byte_source.h"
#include "audio/toolkit/cover_file.h"

namespace {

const QByteArray PictureKey = QByteArrayLiteral("METADATA_BLOCK_PICTURE=");

void storeComment(AnalysisContext& ctx, const QByteArray& bytes, FieldFamily family) {
    const QString text = QString::fromUtf8(bytes);
    const int eq = text.indexOf('=');
    // Without "=", the whole text becomes the name and the value is empty.
    const QString name = (eq < 0 ? text : text.left(eq)).trimmed();
    // The value ends at a second "=", as the tag writers of this format family expect.
    const QString value = eq < 0 ? QString() : text.mid(eq + 1).section('=', 0, 0).trimmed();
    StoreField(family, ctx.info, name, value);
}

void readOggPicture(AnalysisContext& ctx, const QByteArray& comment) {
    try {
        // The base64 text starts right after the key, so mid skips exactly the key's length.
        const QByteArray body = QByteArray::fromBase64(comment.mid(PictureKey.size()));
        ReadPictureBlock(ctx, body, ctx.info.Tag.FieldData);
    } catch (const AudioError& e) {
        // The rethrow prefixes the message with the step that failed.
        throw AudioError("Reading picture - " + e.text());
    }
}

}  // namespace

int64_t ReadVorbisComments(AnalysisContext& ctx, const QByteArray& data, FieldFamily family) {
    int64_t pos = 0;
    auto field = [&]() {
        const int64_t length = le32(data, pos);
        pos += 4;
        // Checking pos first keeps the subtraction from going negative. Example: with 10 bytes and
        // pos 8, a length of 5 exceeds the 2 bytes left and throws.
        if (pos > data.size() || length > data.size() - pos)
            throw AudioError("Comment length exceeds its block");
        const QByteArray bytes = data.mid(pos, length);
        pos += length;
        return bytes;
    };
    ctx.info.Tag.FieldData[SlotVendor] = QString::fromUtf8(field());
    const uint32_t count = le32(data, pos);
    pos += 4;
    if (pos > data.size()) throw AudioError("Comment length exceeds its block");
    // Tag.Fields holds the declared count, which includes pictures and dropped names.
    ctx.info.Tag.Fields = static_cast<int32_t>(count);
    for (uint32_t i = 0; i < count; ++i) {
        const QByteArray comment = field();
        if (family == FieldFamily::OggVorbis &&
            comment.left(PictureKey.size()).compare(PictureKey, Qt::CaseInsensitive) == 0) {
            if (ctx.readCover) readOggPicture(ctx, comment);
            continue;
        }
        storeComment(ctx, comment, family);
    }
    return pos;
}
