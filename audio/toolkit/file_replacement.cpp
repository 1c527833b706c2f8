#include "audio/toolkit/file_replacement.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <QFileInfo>

namespace {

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

// Two looks at a file agree when it was not replaced, resized or written in between.
bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

FileDescriptor OpenForUpdate(const QString& fileName, QString& error, bool readToo) {
    struct stat status {};
    int errorNumber = 0;
    const QString reason = unwritableReason(QFile::encodeName(fileName), status, errorNumber);
    if (!reason.isEmpty()) {
        error = errorNumber ? reason + ": " + SystemErrorText(errorNumber) : reason;
        return {};
    }
    FileDescriptor file = FileDescriptor::open(fileName, readToo ? O_RDWR : O_WRONLY);
    if (!file.isOpen()) error = "Cannot open the file: " + file.errorText();
    return file;
}

bool UnchangedSinceAnalysis(FileDescriptor& file, int64_t analysedSize, const struct stat* seen) {
    struct stat now {};
    return file.status(now) && now.st_size == analysedSize && (!seen || sameFile(*seen, now));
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
    file_ = FileDescriptor::adopt(::mkstemps(name.data(), suffixLength));
    if (!file_.isOpen()) return fail("Cannot create a new file beside it", errno);
    path_ = QFile::decodeName(name);
    if (::fchmod(file_.get(), original_.st_mode & 07777) != 0)
        return fail("Cannot set permissions", errno);
    // Keeping the owner needs privileges that a user rarely has; the user then owns the file.
    [[maybe_unused]] const int ignored = ::fchown(file_.get(), original_.st_uid, original_.st_gid);
    return true;
}

bool FileReplacement::createCopy() {
    if (!create()) return false;
    const FileDescriptor source = FileDescriptor::open(target_);
    if (!source.isOpen()) return fail("Cannot read the file", source.error());
    if (!file_.copyFrom(source, 0, original_.st_size))
        return fail("Cannot copy the file", file_.error());
    return true;
}

bool FileReplacement::commit() {
    if (!file_.isOpen()) return fail("Nothing to save", 0);
    if (!file_.sync() || !file_.close()) return fail("Cannot write the new file", file_.error());
    struct stat now {};
    if (::stat(QFile::encodeName(target_).constData(), &now) != 0 || !sameFile(original_, now))
        return fail("The file was removed or changed during the save", 0);
    if (::rename(QFile::encodeName(path_).constData(), QFile::encodeName(target_).constData()))
        return fail("Cannot replace the file", errno);
    path_.clear();
    // Makes the rename itself last; the save has succeeded either way.
    FileDescriptor folder = FileDescriptor::open(QFileInfo(target_).path(), O_RDONLY | O_DIRECTORY);
    if (folder.isOpen()) folder.sync();
    return true;
}

bool FileReplacement::fail(const QString& what, int errorNumber) {
    error_ = errorNumber ? what + ": " + SystemErrorText(errorNumber) : what;
    discard();
    return false;
}

void FileReplacement::discard() {
    file_ = {};
    if (!path_.isEmpty()) ::unlink(QFile::encodeName(path_).constData());
    path_.clear();
}
