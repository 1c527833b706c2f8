/*
 * Gives positioned, size-bounded reads of one read-only file, and TagLib streams that read the
 * same descriptor. The size is taken once at open, and every read is clamped to it. The helpers at
 * the end decode little- and big-endian numbers and bit fields from buffers, with bytes beyond a
 * buffer read as 0.
 */
#include "audio/toolkit/byte_source.h"

#include "audio/toolkit/analysis.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <taglib/tiostream.h>
#include <unistd.h>

#include <QFile>

namespace {

AudioError openError() {
    return AudioError("Error opening file - " + QString::fromLocal8Bit(std::strerror(errno)));
}

}  // namespace

ByteSource::ByteSource(const QString& fileName) {
    fd_ = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw openError();
    struct stat status {};
    // A directory can be opened read-only, so it is rejected here, with errno set to EISDIR for
    // the message. If fstat itself fails, its errno is reported.
    if (::fstat(fd_, &status) != 0 || S_ISDIR(status.st_mode)) {
        if (S_ISDIR(status.st_mode)) errno = EISDIR;
        // The error is built before close, because the message reads errno and close may change
        // it.
        const AudioError error = openError();
        ::close(fd_);
        throw error;
    }
    size_ = status.st_size;
}

ByteSource::~ByteSource() { ::close(fd_); }

namespace {

// TagLib's reads over the source's open file. The position is kept here, so a seek costs no
// system call, and small reads are served from a window of the file read at once: tag
// parsers read many fields of a few bytes each.
class SourceStream : public TagLib::IOStream {
public:
    SourceStream(int fd, int64_t size) : fd_(fd), size_(size) {}
    ~SourceStream() override {
        // The window is shared by every stream on the thread. Without this reset, a later stream
        // allocated at the same address would take the stale window for its own.
        if (windowOwner == this) windowOwner = nullptr;
    }

    TagLib::FileName name() const override { return ""; }
    TagLib::ByteVector readBlock(unsigned long length) override {
        // Tag parsers pass sizes from the file, up to "all there is" as a wrapped negative.
        const uint64_t left = uint64_t(std::max<int64_t>(0, size_ - pos_));
        // Reads are clamped to the bytes left, so a huge or wrapped length reads to the end. With
        // size 100 and position 90, any length of 10 or more reads 10 bytes.
        const int64_t count = int64_t(std::min<uint64_t>(left, length));
        // Only reads that fit in a window refill it. Larger reads, and reads the refill could not
        // cover because the file ended early, take the direct path below.
        if (count > 0 && count <= WindowSize && !inWindow(count)) fillWindow();
        if (inWindow(count)) {
            const TagLib::ByteVector bytes(window_ + (pos_ - windowStart_),
                                           static_cast<unsigned int>(count));
            pos_ += count;
            return bytes;
        }
        // A direct read shrinks the vector to what was read, and the position moves only by that
        // amount.
        TagLib::ByteVector bytes(static_cast<unsigned int>(count), 0);
        const int64_t done = readAt(bytes.data(), count, pos_);
        bytes.resize(static_cast<unsigned int>(done));
        pos_ += done;
        return bytes;
    }
    // Every change is ignored, and readOnly says so to TagLib.
    void writeBlock(const TagLib::ByteVector&) override {}
    void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
    void removeBlock(unsigned long, unsigned long) override {}
    bool readOnly() const override { return true; }
    bool isOpen() const override { return true; }
    void seek(long offset, Position from) override {
        const int64_t base = from == Beginning ? 0 : from == Current ? pos_ : size_;
        // Seeking below 0 stops at 0, but seeking past the end is allowed; a read there returns
        // nothing because no bytes are left.
        pos_ = std::max<int64_t>(0, base + offset);
    }
    long tell() const override { return long(pos_); }
    long length() override { return long(size_); }
    void truncate(long) override {}

private:
    static constexpr int64_t WindowSize = 16384;

    bool inWindow(int64_t count) const {
        return windowOwner == this && pos_ >= windowStart_ &&
               pos_ + count <= windowStart_ + windowLength_;
    }
    void fillWindow() {
        windowOwner = this;
        // The window starts at the current position and holds at most WindowSize bytes: with size
        // 20000 and position 10000, it gets 10000 bytes.
        windowLength_ = readAt(window_, std::min(WindowSize, size_ - pos_), pos_);
        windowStart_ = pos_;
    }
    int64_t readAt(char* to, int64_t count, int64_t at) const {
        int64_t done = 0;
        while (done < count) {
            const ssize_t n = ::pread(fd_, to + done, size_t(count - done), at + done);
            // End of file and any error, EINTR included, end the loop, and the caller gets a short
            // count.
            if (n <= 0) break;
            done += n;
        }
        return done;
    }

    int fd_;
    int64_t size_;
    int64_t pos_ = 0;
    // One window per thread, held by the stream that filled it last; allocating it for each
    // file cost more than the reads it saves.
    static inline thread_local char window_[WindowSize];
    static inline thread_local const SourceStream* windowOwner = nullptr;
    int64_t windowStart_ = 0, windowLength_ = 0;
};

}  // namespace

std::unique_ptr<TagLib::IOStream> ByteSource::tagLibStream() const {
    // The stream borrows the descriptor and never closes it, so it must go before this source.
    return std::make_unique<SourceStream>(fd_, size_);
}

QByteArray ByteSource::read(int64_t pos, int64_t count) {
    // A negative position, a count of 0 or less, or a start at or past the end gives an empty
    // array instead of an error.
    if (pos < 0 || count <= 0 || pos >= size_) return {};
    count = std::min(count, size_ - pos);
    QByteArray bytes(count, Qt::Uninitialized);
    int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd_, bytes.data() + done, size_t(count - done), pos + done);
        if (n <= 0) break;
        done += n;
    }
    bytes.truncate(done);
    return bytes;
}

QByteArray ByteSource::readExact(int64_t pos, int64_t count) {
    QByteArray bytes = read(pos, count);
    // Any shortfall, from the end of the file or a failed read, counts as an unexpected end.
    if (bytes.size() != count) throw AudioError("Unexpected end of file");
    return bytes;
}

uint8_t byteAt(const QByteArray& b, int64_t i) {
    return i >= 0 && i < b.size() ? static_cast<uint8_t>(b.at(static_cast<qsizetype>(i))) : 0;
}

// Built up from byteAt, so bytes past the buffer read as 0: le16 of 34 12 is 0x1234, and le32 of
// 01 02 03 04 is 0x04030201.
uint16_t le16(const QByteArray& b, int64_t i) { return byteAt(b, i) | byteAt(b, i + 1) << 8; }

uint32_t le32(const QByteArray& b, int64_t i) {
    return le16(b, i) | static_cast<uint32_t>(le16(b, i + 2)) << 16;
}

uint64_t le64(const QByteArray& b, int64_t i) {
    return le32(b, i) | static_cast<uint64_t>(le32(b, i + 4)) << 32;
}

uint32_t be24(const QByteArray& b, int64_t i) {
    return static_cast<uint32_t>(byteAt(b, i)) << 16 | byteAt(b, i + 1) << 8 | byteAt(b, i + 2);
}

uint32_t be32(const QByteArray& b, int64_t i) {
    return static_cast<uint32_t>(byteAt(b, i)) << 24 | be24(b, i + 1);
}

uint32_t ReadBits(const QByteArray& buffer, int64_t pos, int count) {
    const uint32_t word = be32(buffer, pos / 8);
    // For pos 12 and count 5, the word read starts at byte 1, moves 4 bits left to drop bits 8 to
    // 11, then 27 bits right to keep 5. An offset up to 7 plus a count up to 25 stays within the
    // 32-bit word.
    return (word << (pos % 8)) >> (32 - count);
}
