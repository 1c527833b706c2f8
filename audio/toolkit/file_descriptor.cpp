/*
 * Wraps a POSIX descriptor so that every failing call stores errno in the object before it returns
 * false, and closing the file or reporting another failure cannot lose the cause. writeFully is
 * the shared write loop: it retries interrupted writes and treats a zero-byte write as ENOSPC.
 * writeAll, writeAt, the fallback in copyFrom and the free WriteAll all use it. copyFrom first
 * tries copy_file_range and drops to pread plus write when the kernel cannot copy between the two
 * files.
 */
#include "audio/toolkit/file_descriptor.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <utility>

#include <QFile>

namespace {

// Sentinel for writeFully: -1 is never a valid pwrite offset, so it selects write() and the
// descriptor's own position.
constexpr qint64 CurrentPosition = -1;

// Writes all of data at position, or at the current position; false with errno set.
bool writeFully(int fd, const char* data, qint64 size, qint64 position) {
    while (size > 0) {
        const ssize_t written = position == CurrentPosition
                                    ? ::write(fd, data, size_t(size))
                                    : ::pwrite(fd, data, size_t(size), position);
        // An interrupted call wrote nothing, so it is retried and a signal cannot fail the save.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // A write that makes no progress would loop forever; reporting it as a full disk gives
            // the caller an errno to show.
            if (written == 0) errno = ENOSPC;
            return false;
        }
        data += written;
        size -= written;
        // Only pwrite needs its offset moved, because write() advances the descriptor's position
        // itself. For example, 10 bytes at 100 written as 6 and then 4 land at 100 and 106.
        if (position != CurrentPosition) position += written;
    }
    return true;
}

}  // namespace

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(other.error_) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    // Swapping hands this object's old descriptor to other, and other's destructor closes it.
    std::swap(fd_, other.fd_);
    std::swap(error_, other.error_);
    return *this;
}

FileDescriptor FileDescriptor::open(const QString& fileName, int flags) {
    FileDescriptor file(::open(QFile::encodeName(fileName).constData(), flags | O_CLOEXEC));
    // errno is still the value open set, so fail keeps it.
    if (!file.isOpen()) file.fail();
    return file;
}

FileDescriptor FileDescriptor::adopt(int fd) { return FileDescriptor(fd); }

QString FileDescriptor::errorText() const { return SystemErrorText(error_); }

bool FileDescriptor::fail() {
    error_ = errno;
    return false;
}

bool FileDescriptor::status(struct stat& result) { return ::fstat(fd_, &result) == 0 || fail(); }

bool FileDescriptor::writeAll(const QByteArray& bytes) {
    return writeFully(fd_, bytes.constData(), bytes.size(), CurrentPosition) || fail();
}

bool FileDescriptor::writeAt(qint64 position, const QByteArray& bytes) {
    return writeFully(fd_, bytes.constData(), bytes.size(), position) || fail();
}

bool FileDescriptor::copyFrom(const FileDescriptor& source, qint64 from, qint64 count) {
    off_t offset = from;
    // The kernel copies without passing the bytes through us, and shares blocks where the
    // filesystem can; where it cannot copy between these files, plain reads and writes do.
    while (count > 0) {
        // Only the source offset is passed explicitly. The destination uses and advances its
        // current position, which is also where the fallback loop writes.
        const ssize_t copied =
            ::copy_file_range(source.fd_, &offset, fd_, nullptr, size_t(count), 0);
        if (copied < 0 && errno == EINTR) continue;
        // These errors mean the kernel cannot copy between these files. offset and count already
        // account for any bytes copied, so the loop below resumes where this one stopped.
        if (copied < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL)) break;
        if (copied < 0) return fail();
        if (copied == 0) {
            errno = EIO;  // the source ended before its expected size
            return fail();
        }
        count -= copied;
    }
    // Each read asks for at most 64 KiB, or for what is left of count if that is less.
    char buffer[1 << 16];
    while (count > 0) {
        const ssize_t got =
            ::pread(source.fd_, buffer, size_t(std::min<qint64>(count, sizeof buffer)), offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got == 0) errno = EIO;
            return fail();
        }
        if (!writeFully(fd_, buffer, got, CurrentPosition)) return fail();
        offset += got;
        count -= got;
    }
    return true;
}

bool FileDescriptor::truncate(qint64 size) { return ::ftruncate(fd_, size) == 0 || fail(); }

bool FileDescriptor::sync() { return ::fsync(fd_) == 0 || fail(); }

bool FileDescriptor::syncData() { return ::fdatasync(fd_) == 0 || fail(); }

bool FileDescriptor::close() {
    const int fd = std::exchange(fd_, -1);
    return ::close(fd) == 0 || fail();
}

bool WriteAll(int fd, const char* data, qint64 size) {
    return writeFully(fd, data, size, CurrentPosition);
}

QString SystemErrorText(int errorNumber) {
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}
