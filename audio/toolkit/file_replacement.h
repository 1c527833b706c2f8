#pragma once

#include <sys/stat.h>

#include <QString>

// Builds the new version of a file beside it and puts it in the file's place only once it is
// complete: until `commit` succeeds the original is never touched, and a replacement that is
// not committed removes its new file. Every tag save that rewrites a file goes through here.
//
//   FileReplacement r(fileName);
//   if (!r.create()) return fail(r.error());
//   ... write r.fd() (or, for a library that edits a file in place, r.createCopy() and
//       let it edit r.path()), check the new file ...
//   if (!r.commit()) return fail(r.error());
class FileReplacement {
public:
    explicit FileReplacement(QString target);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Makes an empty new file in the target's folder with the target's permissions. Fails
    // when the target is missing or not writable, or the folder takes no new file.
    bool create();
    // The same, with the new file starting as a copy of the target.
    bool createCopy();
    // Flushes the new file to disk and renames it over the target. Fails, leaving the target
    // alone, when the target has vanished or changed since `create`.
    bool commit();

    // The new file, open for reading and writing; -1 before `create` and after `commit`.
    int fd() const { return fd_; }
    QString path() const { return path_; }
    QString error() const { return error_; }

private:
    bool fail(const QString& what, int errorNumber);
    bool targetUnchanged();
    void discard();

    QString target_, path_, error_;
    int fd_ = -1;
    struct stat original_ {};
};

// Opens an existing file for changes in place (O_WRONLY, or O_RDWR with readToo), refusing
// it as create() does when it is missing or read-only; -1 with error set on failure.
int OpenForUpdate(const QString& fileName, QString& error, bool readToo = false);

// Writes all of data at the file's current position; false with errno set on failure.
bool WriteAll(int fd, const char* data, qint64 size);
// Copies count bytes of fromFd starting at position from to the current position of toFd.
bool CopyRange(int fromFd, qint64 from, qint64 count, int toFd);
