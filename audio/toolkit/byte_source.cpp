#include "audio/toolkit/byte_source.h"

#include "audio/toolkit/analysis.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <taglib/tfilestream.h>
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
    if (::fstat(fd_, &status) != 0 || S_ISDIR(status.st_mode)) {
        if (S_ISDIR(status.st_mode)) errno = EISDIR;
        const AudioError error = openError();
        ::close(fd_);
        throw error;
    }
    size_ = status.st_size;
}

ByteSource::~ByteSource() { ::close(fd_); }

std::unique_ptr<TagLib::IOStream> ByteSource::tagLibStream() const {
    const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) throw openError();
    auto stream = std::make_unique<TagLib::FileStream>(fd, true);
    if (!stream->isOpen()) {
        ::close(fd);
        throw openError();
    }
    return stream;
}

QByteArray ByteSource::read(int64_t pos, int64_t count) {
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
    if (bytes.size() != count) throw AudioError("Unexpected end of file");
    return bytes;
}

uint8_t byteAt(const QByteArray& b, int64_t i) {
    return i >= 0 && i < b.size() ? static_cast<uint8_t>(b.at(static_cast<qsizetype>(i))) : 0;
}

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
    return (word << (pos % 8)) >> (32 - count);
}
