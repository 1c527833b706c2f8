#pragma once

#include "audio/toolkit/file_descriptor.h"

#include <cstdint>
#include <sys/stat.h>

#include <QString>

// Builds the new version of a file beside it and puts it in the file's place only once it is
// complete: until `commit` succeeds the original is never touched, and a replacement that is
// not committed removes its new file. Every tag save that rewrites a file goes through here.
//
//   FileReplacement r(fileName);
//   if (!r.create()) return fail(r.error());
//   ... write r.file() (or, for a library that edits a file in place, r.createCopy() and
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

    // The new file, open for reading and writing; not open before `create` and after `commit`.
    FileDescriptor& file() { return file_; }
    QString path() const { return path_; }
    QString error() const { return error_; }
    // The target as `create` found it.
    const struct stat& original() const { return original_; }

private:
    bool fail(const QString& what, int errorNumber);
    void discard();

    QString target_, path_, error_;
    FileDescriptor file_;
    struct stat original_ {};
};

// Opens an existing file for changes in place (O_WRONLY, or O_RDWR with readToo), refusing
// it as create() does when it is missing or read-only; not open, with error set, on failure.
FileDescriptor OpenForUpdate(const QString& fileName, QString& error, bool readToo = false);

// The one check that a save still has the file it analysed, made on the open file before
// anything is written to it or from it: the file is as large as the analysis found it and,
// when the save has looked at it since (`seen`, as FileReplacement::create does), it is still
// that file as it was then: the same device and inode, size and modification time.
bool UnchangedSinceAnalysis(FileDescriptor& file, int64_t analysedSize,
                            const struct stat* seen = nullptr);
