/*
 * A TagLib stream that reads and writes a file through its descriptor and remembers the first
 * error of any step. Once an error is recorded, writes stop, so the caller can check errorText
 * after TagLib's save. Insert and remove move the file's tail in chunks of 1 MiB, then write or
 * truncate.
 */
#include "audio/toolkit/checked_file_stream.h"

#include "audio/toolkit/file_descriptor.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

namespace {

constexpr int64_t ChunkSize = 1 << 20;

}  // namespace

CheckedFileStream::CheckedFileStream(int fd, const QString& path)
    : fd_(fd), name_(QFile::encodeName(path)) {}

QString CheckedFileStream::errorText() const {
    return QString::fromLocal8Bit(std::strerror(error_));
}

void CheckedFileStream::fail(int errorNumber) {
    // Only the first error is kept, and an errno of 0 becomes EIO, so a failure never reads as
    // success.
    if (error_ == 0) error_ = errorNumber ? errorNumber : EIO;
}

TagLib::ByteVector CheckedFileStream::readBlock(unsigned long length) {
    TagLib::ByteVector data(static_cast<unsigned int>(length), '\0');
    int64_t done = 0;
    while (done < int64_t(length)) {
        const ssize_t n =
            ::pread(fd_, data.data() + done, size_t(int64_t(length) - done), pos_ + done);
        // Interrupted reads are retried; other errors are recorded, and a result of 0 marks the
        // end of the file.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(errno);
        if (n <= 0) break;
        done += n;
    }
    data.resize(static_cast<unsigned int>(done));
    pos_ += done;
    return data;
}

bool CheckedFileStream::writeAt(int64_t at, const char* data, int64_t size) {
    // After any error nothing more is written, so no write runs after a step that failed.
    if (error_) return false;
    if (::lseek(fd_, at, SEEK_SET) < 0 || !WriteAll(fd_, data, size)) {
        fail(errno);
        return false;
    }
    return true;
}

void CheckedFileStream::writeBlock(const TagLib::ByteVector& data) {
    if (writeAt(pos_, data.data(), data.size())) pos_ += data.size();
}

bool CheckedFileStream::moveTail(int64_t from, int64_t to) {
    const int64_t end = length();
    // Nothing to move still reports any earlier error.
    if (error_ || from == to || from >= end) return !error_;
    QByteArray buffer;
    // Growing moves the last chunk first, shrinking the first, so no byte is overwritten
    // before it has been moved.
    const int64_t count = end - from;
    for (int64_t done = 0; done < count;) {
        const int64_t n = std::min(ChunkSize, count - done);
        // Growing 3 MiB moves the chunks at offsets 2, 1 and 0 MiB, in that order; shrinking moves
        // them at 0, 1 and 2 MiB.
        const int64_t offset = to > from ? count - done - n : done;
        buffer.resize(n);
        if (::pread(fd_, buffer.data(), size_t(n), from + offset) != n) {
            fail(errno ? errno : EIO);
            return false;
        }
        if (!writeAt(to + offset, buffer.constData(), n)) return false;
        done += n;
    }
    return true;
}

void CheckedFileStream::insert(const TagLib::ByteVector& data, unsigned long start,
                               unsigned long replace) {
    const int64_t size = data.size();
    const int64_t at = int64_t(start), replaced = int64_t(replace);
    // The tail moves out before the new data is written over its old place. Replacing 10 bytes at
    // 100 with 4 writes the 4 bytes, then removes 6 bytes at 104.
    if (size > replaced && !moveTail(at + replaced, at + size)) return;
    if (!writeAt(at, data.data(), size)) return;
    if (size < replaced)
        removeBlock(static_cast<unsigned long>(at + size),
                    static_cast<unsigned long>(replaced - size));
    pos_ = at + size;
}

void CheckedFileStream::removeBlock(unsigned long start, unsigned long length) {
    const int64_t end = this->length();
    const int64_t from = std::min<int64_t>(int64_t(start + length), end);
    // An end past the file's end is clamped. With length 1000, removing 50 bytes at 100 moves
    // bytes 150 onward to 100 and truncates to 950.
    if (moveTail(from, int64_t(start))) truncate(long(end - (from - int64_t(start))));
}

void CheckedFileStream::seek(long offset, Position p) {
    switch (p) {
        case Beginning: pos_ = offset; break;
        case Current: pos_ += offset; break;
        case End: pos_ = length() + offset; break;
    }
    if (pos_ < 0) pos_ = 0;
}

// The size is read from fstat on each call, so it follows writes and truncation; on failure, the
// error is recorded and 0 is returned.
long CheckedFileStream::length() {
    struct stat status {};
    if (::fstat(fd_, &status) != 0) {
        fail(errno);
        return 0;
    }
    return long(status.st_size);
}

void CheckedFileStream::truncate(long length) {
    if (error_) return;
    if (::ftruncate(fd_, length) != 0) fail(errno);
}
