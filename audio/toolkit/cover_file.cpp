#include "audio/toolkit/cover_file.h"

#include "audio/toolkit/byte_source.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

namespace {

const QString BaseName = QStringLiteral("readcover");

void fillCoverSlots(const CoverFile& cover, const QByteArray& data, TagSlots& fields,
                    bool withSize) {
    fields[SlotImageFile] = cover.path;
    fields[SlotImageType] = cover.type;
    if (withSize) fields[SlotImageSize] = QString::number(data.size());
}

// The cover file this thread wrote last. The tracks of an album mostly carry the same
// picture; when the file still is what we wrote, writing it again is left out.
struct WrittenCover {
    QString path;
    QByteArray data;
    struct stat status {};

    bool stillHolds(const QString& p, const QByteArray& d) const {
        struct stat now {};
        return p == path && d == data && ::stat(QFile::encodeName(p).constData(), &now) == 0 &&
               now.st_ino == status.st_ino && now.st_dev == status.st_dev &&
               now.st_size == status.st_size && now.st_mtim.tv_sec == status.st_mtim.tv_sec &&
               now.st_mtim.tv_nsec == status.st_mtim.tv_nsec;
    }
};

thread_local WrittenCover lastCover;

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
    if (lastCover.stillHolds(cover.path, data)) {
        fillCoverSlots(cover, data, fields, withSize);
        return;
    }
    // Written over in place and then cut to length: a file truncated to 0 and rewritten is
    // flushed to disk on close by ext4, and a new file costs an inode; both take far longer
    // than the read itself.
    const int fd =
        ::open(QFile::encodeName(cover.path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    bool written = fd >= 0;
    for (qsizetype done = 0; written && done < data.size();) {
        const ssize_t n = ::pwrite(fd, data.constData() + done, size_t(data.size() - done), done);
        written = n > 0;
        done += written ? n : 0;
    }
    // Cutting to the same length still costs a journal entry; look first.
    struct stat status {};
    written = written && ::fstat(fd, &status) == 0 &&
              (status.st_size == data.size() || ::ftruncate(fd, data.size()) == 0);
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    if (fd >= 0) ::close(fd);
    if (!written) throw AudioError("Cannot write " + cover.path + " - " + reason);
    // The size was looked up before any cut; the identity is taken after the close.
    lastCover = {};
    if (::stat(QFile::encodeName(cover.path).constData(), &lastCover.status) == 0) {
        lastCover.path = cover.path;
        lastCover.data = data;
    }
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
