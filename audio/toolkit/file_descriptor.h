#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QString>

// An open file that is closed when it goes out of scope. A call that fails returns false and
// keeps the system's error number, so that closing the file or reporting another failure
// first cannot lose it:
//
//   FileDescriptor file = FileDescriptor::open(fileName);
//   if (!file.isOpen() || !file.writeAll(bytes)) return fail(file.errorText());
class FileDescriptor {
public:
    FileDescriptor() = default;
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    // Opens a file with open(2)'s flags, never inherited by a child; when that fails the
    // result is not open and carries the error.
    static FileDescriptor open(const QString& fileName, int flags = O_RDONLY);
    // Takes over a descriptor that a system call has just opened (-1 gives one not open).
    static FileDescriptor adopt(int fd);

    bool isOpen() const { return fd_ >= 0; }
    int get() const { return fd_; }
    // The error number of the last failure, 0 when nothing failed; and its text.
    int error() const { return error_; }
    QString errorText() const;

    bool status(struct stat& result);
    // Writes all the bytes at the current position, or at `position`.
    bool writeAll(const QByteArray& bytes);
    bool writeAt(qint64 position, const QByteArray& bytes);
    // Copies count bytes of source starting at from to the current position; a source that
    // ends early fails with EIO.
    bool copyFrom(const FileDescriptor& source, qint64 from, qint64 count);
    bool truncate(qint64 size);
    bool sync();
    bool syncData();
    // Closes the file now; false when the system reports a failure, such as a write it could
    // not complete.
    bool close();

private:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    bool fail();

    int fd_ = -1;
    int error_ = 0;
};

// Writes all of data at the current position of a descriptor that no FileDescriptor holds
// (a stream over a borrowed one); false with errno set on failure.
bool WriteAll(int fd, const char* data, qint64 size);

// The system's text for an error number.
QString SystemErrorText(int errorNumber);
