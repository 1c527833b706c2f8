#pragma once

#include <taglib/tiostream.h>

#include <QByteArray>
#include <QString>

// A TagLib stream over an open file that remembers the first failed read, write or resize.
// TagLib's own file stream drops write errors, so a tag library that edits a file through it
// cannot tell a full disk from a finished save; a save through this stream asks `error()`.
// After a failure every further change is skipped. Does not own the descriptor.
class CheckedFileStream : public TagLib::IOStream {
public:
    CheckedFileStream(int fd, const QString& path);

    // The errno of the first failure, 0 when everything succeeded.
    int error() const { return error_; }
    QString errorText() const;

    TagLib::FileName name() const override { return name_.constData(); }
    TagLib::ByteVector readBlock(unsigned long length) override;
    void writeBlock(const TagLib::ByteVector& data) override;
    void insert(const TagLib::ByteVector& data, unsigned long start = 0,
                unsigned long replace = 0) override;
    void removeBlock(unsigned long start = 0, unsigned long length = 0) override;
    bool readOnly() const override { return false; }
    bool isOpen() const override { return fd_ >= 0; }
    void seek(long offset, Position p = Beginning) override;
    long tell() const override { return long(pos_); }
    long length() override;
    void truncate(long length) override;

private:
    bool writeAt(int64_t at, const char* data, int64_t size);
    // Moves the bytes from `from` to the end of the file to `to`.
    bool moveTail(int64_t from, int64_t to);
    void fail(int errorNumber);

    int fd_;
    QByteArray name_;
    int64_t pos_ = 0;
    int error_ = 0;
};
