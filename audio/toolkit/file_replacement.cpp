#include "audio/toolkit/file_replacement.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <QFileInfo>

namespace {

QString systemText(int errorNumber) { return QString::fromLocal8Bit(std::strerror(errorNumber)); }

// A hidden name beside the target that keeps its extension, so that whatever goes by the
// extension sees the new file as the same format: "/music/.Song.mp3.qor-AbC123.mp3".
QByteArray newFileTemplate(const QString& target, int& suffixLength) {
    const QFileInfo info(target);
    const QString suffix = info.suffix().isEmpty() ? QString() : "." + info.suffix();
    suffixLength = int(suffix.toLocal8Bit().size());
    return QFile::encodeName(info.path() + "/." + info.fileName() + ".qor-XXXXXX" + suffix);
}

// Why the file cannot be changed, or empty. Root passes access() on any file, so a file
// without a single write bit counts as read-only too.
QString unwritableReason(const QByteArray& path, struct stat& status, int& errorNumber) {
    errorNumber = 0;
    if (::stat(path.constData(), &status) != 0) {
        errorNumber = errno;
        return "File not found";
    }
    if (!S_ISREG(status.st_mode)) return "Not a file";
    if ((status.st_mode & 0222) == 0 || ::access(path.constData(), W_OK) != 0)
        return "File is read-only";
    return {};
}

}  // namespace

int OpenForUpdate(const QString& fileName, QString& error, bool readToo) {
    const QByteArray path = QFile::encodeName(fileName);
    struct stat status {};
    int errorNumber = 0;
    const QString reason = unwritableReason(path, status, errorNumber);
    const int fd =
        reason.isEmpty() ? ::open(path.constData(), (readToo ? O_RDWR : O_WRONLY) | O_CLOEXEC) : -1;
    if (fd < 0) {
        if (reason.isEmpty()) errorNumber = errno;
        const QString what = reason.isEmpty() ? QStringLiteral("Cannot open the file") : reason;
        error = errorNumber ? what + ": " + systemText(errorNumber) : what;
    }
    return fd;
}

FileReplacement::FileReplacement(QString target) : target_(std::move(target)) {}

FileReplacement::~FileReplacement() { discard(); }

bool FileReplacement::create() {
    discard();
    int errorNumber = 0;
    const QString reason = unwritableReason(QFile::encodeName(target_), original_, errorNumber);
    if (!reason.isEmpty()) return fail(reason, errorNumber);
    int suffixLength = 0;
    QByteArray name = newFileTemplate(target_, suffixLength);
    fd_ = ::mkstemps(name.data(), suffixLength);
    if (fd_ < 0) return fail("Cannot create a new file beside it", errno);
    path_ = QFile::decodeName(name);
    if (::fchmod(fd_, original_.st_mode & 07777) != 0) return fail("Cannot set permissions", errno);
    // Keeping the owner needs privileges that a user rarely has; the user then owns the file.
    [[maybe_unused]] const int ignored = ::fchown(fd_, original_.st_uid, original_.st_gid);
    return true;
}

bool FileReplacement::createCopy() {
    if (!create()) return false;
    const int source = ::open(QFile::encodeName(target_).constData(), O_RDONLY | O_CLOEXEC);
    if (source < 0) return fail("Cannot read the file", errno);
    const bool copied = CopyRange(source, 0, original_.st_size, fd_);
    const int copyError = errno;
    ::close(source);
    if (!copied) return fail("Cannot copy the file", copyError);
    return true;
}

bool FileReplacement::commit() {
    if (fd_ < 0) return fail("Nothing to save", 0);
    if (::fsync(fd_) != 0) return fail("Cannot write the new file", errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return fail("Cannot write the new file", errno);
    if (!targetUnchanged()) return fail("The file was removed or changed during the save", 0);
    if (::rename(QFile::encodeName(path_).constData(), QFile::encodeName(target_).constData()))
        return fail("Cannot replace the file", errno);
    path_.clear();
    const int folder = ::open(QFile::encodeName(QFileInfo(target_).path()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);  // makes the rename itself last; the save has succeeded either way
        ::close(folder);
    }
    return true;
}

bool FileReplacement::fail(const QString& what, int errorNumber) {
    error_ = errorNumber ? what + ": " + systemText(errorNumber) : what;
    discard();
    return false;
}

bool FileReplacement::targetUnchanged() {
    struct stat now {};
    if (::stat(QFile::encodeName(target_).constData(), &now) != 0) return false;
    return now.st_dev == original_.st_dev && now.st_ino == original_.st_ino &&
           now.st_size == original_.st_size && now.st_mtim.tv_sec == original_.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == original_.st_mtim.tv_nsec;
}

void FileReplacement::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!path_.isEmpty()) ::unlink(QFile::encodeName(path_).constData());
    path_.clear();
}

bool WriteAll(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = ENOSPC;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

bool CopyRange(int fromFd, qint64 from, qint64 count, int toFd) {
    off_t offset = from;
    // The kernel copies without passing the bytes through us, and shares blocks where the
    // filesystem can; where it cannot copy between these files, plain reads and writes do.
    while (count > 0) {
        const ssize_t copied = ::copy_file_range(fromFd, &offset, toFd, nullptr, size_t(count), 0);
        if (copied < 0 && errno == EINTR) continue;
        if (copied < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL)) break;
        if (copied < 0) return false;
        if (copied == 0) {
            errno = EIO;  // the source ended before its expected size
            return false;
        }
        count -= copied;
    }
    char buffer[1 << 16];
    while (count > 0) {
        const ssize_t got =
            ::pread(fromFd, buffer, size_t(std::min<qint64>(count, sizeof buffer)), offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got == 0) errno = EIO;
            return false;
        }
        if (!WriteAll(toFd, buffer, got)) return false;
        offset += got;
        count -= got;
    }
    return true;
}
