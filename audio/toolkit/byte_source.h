#pragma once

#include <cstdint>
#include <memory>

#include <QByteArray>
#include <QString>

namespace TagLib {
class IOStream;
}

// Read-only access to one audio file by position. Every read is bounded by the file's size:
// `read` gives what is there (possibly fewer bytes), `readExact` throws AudioError when the
// file ends early, so no size or offset taken from a file can reach past its end.
class ByteSource {
public:
    explicit ByteSource(const QString& fileName);
    ~ByteSource();
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;

    int64_t size() const { return size_; }
    QByteArray read(int64_t pos, int64_t count);
    QByteArray readExact(int64_t pos, int64_t count);
    // A read-only TagLib stream over the same open file, so that a TagLib file class and our
    // own reads share one open. It must not outlive this source's file.
    std::unique_ptr<TagLib::IOStream> tagLibStream() const;

private:
    int fd_ = -1;
    int64_t size_ = 0;
};

// Numbers inside a byte buffer; bytes beyond the buffer count as 0.
uint8_t byteAt(const QByteArray& b, int64_t i);
uint16_t le16(const QByteArray& b, int64_t i);
uint32_t le32(const QByteArray& b, int64_t i);
uint64_t le64(const QByteArray& b, int64_t i);
uint32_t be24(const QByteArray& b, int64_t i);
uint32_t be32(const QByteArray& b, int64_t i);

// The value of `count` (1 to 25) bits starting at bit `pos` of the buffer, most significant
// bit first: 4 bytes at pos div 8 read big-endian, shifted left by pos mod 8, then right by
// 32 - count.
uint32_t ReadBits(const QByteArray& buffer, int64_t pos, int count);
