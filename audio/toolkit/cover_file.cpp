#include "audio/toolkit/cover_file.h"

#include "audio/toolkit/byte_source.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString BaseName = QStringLiteral("readcover");

void fillCoverSlots(const CoverFile& cover, const QByteArray& data, TagSlots& fields,
                    bool withSize) {
    fields[SlotImageFile] = cover.path;
    fields[SlotImageType] = cover.type;
    if (withSize) fields[SlotImageSize] = QString::number(data.size());
}

}  // namespace

CoverFile CoverFileFromMime(const QString& tmpDir, const QString& mime) {
    const QString m = mime.toLower();
    auto cover = [&](const char* ext, const char* type) {
        return CoverFile{tmpDir + BaseName + ext, QString::fromLatin1(type)};
    };
    if (m.contains("jpeg") || m.contains("jpg")) return cover(".jpg", "JPG");
    if (m.contains("bmp")) return cover(".bmp", "BMP");
    if (m.contains("gif")) return cover(".gif", "GIF");
    if (m.contains("png")) return cover(".png", "PNG");
    return {};
}

CoverFile CoverFileFromExtension(const QString& tmpDir, const QString& storedName) {
    const int dot = storedName.lastIndexOf('.');
    if (dot < 0) return {};
    const QString ext = storedName.mid(dot);
    const QString lower = ext.toLower();
    QString type;
    if (lower == ".jpeg" || lower == ".jpg")
        type = "JPG";
    else if (lower == ".bmp")
        type = "BMP";
    else if (lower == ".gif")
        type = "GIF";
    else if (lower == ".png")
        type = "PNG";
    else
        return {};
    return {tmpDir + BaseName + ext, type};
}

void SaveCover(const CoverFile& cover, const QByteArray& data, TagSlots& fields, bool withSize) {
    // Written over in place and then cut to length: a file truncated to 0 and rewritten is
    // flushed to disk on close by ext4, and a new file costs an inode; both take far longer
    // than the read itself. The tracks of an album mostly share their cover, so a file that
    // already holds these bytes is left as it is.
    QFile file(cover.path);
    if (!file.open(QIODevice::ReadWrite))
        throw AudioError("Cannot write " + cover.path + " - " + file.errorString());
    const bool same = file.size() == data.size() && file.readAll() == data;
    if (!same && (!file.seek(0) || file.write(data) != data.size() ||
                  (file.size() != data.size() && !file.resize(data.size()))))
        throw AudioError("Cannot write " + cover.path + " - " + file.errorString());
    fillCoverSlots(cover, data, fields, withSize);
}

void ReadPictureBlock(AnalysisContext& ctx, const QByteArray& body, TagSlots& fields) {
    int64_t pos = 4;  // picture type, not used
    auto lengthThenSkip = [&]() {
        const int64_t length = be32(body, pos);
        pos += 4;
        if (pos + length > body.size()) throw AudioError("Picture field exceeds its block");
        return length;
    };
    const int64_t mimeLength = lengthThenSkip();
    const QString mime = QString::fromUtf8(body.mid(pos, mimeLength)).trimmed();
    pos += mimeLength;
    pos += lengthThenSkip();  // description, not used
    pos += 16;                // width, height, colour depth, colour count
    const int64_t dataLength = lengthThenSkip();
    const CoverFile cover = CoverFileFromMime(ctx.tmpDir, mime);
    if (!cover.isEmpty()) SaveCover(cover, body.mid(pos, dataLength), fields, true);
}
