/*
 * Copies files so that a target is either untouched or complete. CopyFileSafely writes into a
 * hidden temporary file beside the target and renames it into place. CopyContents moves the bytes,
 * in the kernel where the file systems allow and through a buffer otherwise. CopyJobs turns rows
 * into source and target pairs, and CopyController runs them on a thread of its own: counts go
 * into result_, which done hands on in finished after joining the thread, and cancel_ is shared
 * with the worker and checked between files and chunks.
 */
#include "export/copy_controller.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>

namespace {

constexpr size_t kChunk = 8 * 1024 * 1024;

QString SystemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Closes a descriptor when it goes out of scope.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

// Copies the whole of in to out; 0 or the errno of the failure (ECANCELED on cancel).
int CopyContents(int in, int out, const std::atomic_bool& cancel) {
    bool inKernel = true;
    std::unique_ptr<char[]> buffer;
    for (;;) {
        // Checked before every chunk, so a cancel takes effect within at most 8 MiB of copying.
        if (cancel) return ECANCELED;
        ssize_t count = -1;
        if (inKernel) {
            // Null offsets make the call use and advance the descriptors' file positions, so the
            // read fallback continues where the kernel copy stopped.
            count = ::copy_file_range(in, nullptr, out, nullptr, kChunk, 0);
            if (count < 0 &&
                (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                // Copies across file systems, or on kernels and files without support, switch to
                // read and write for the rest of the file.
                inKernel = false;
                continue;
            }
        } else {
            if (!buffer) buffer = std::make_unique<char[]>(kChunk);
            count = ::read(in, buffer.get(), kChunk);
            // Short writes are repeated until the whole chunk is written.
            for (ssize_t written = 0; count > 0 && written < count;) {
                const ssize_t part = ::write(out, buffer.get() + written, size_t(count - written));
                if (part < 0) return errno;
                written += part;
            }
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return errno;
        if (count == 0) return 0;
    }
}

}  // namespace

QList<CopyJob> CopyJobs(const QList<ExportRow>& rows, const QString& folder) {
    QStringList names;
    for (const ExportRow& row : rows) names.append(row.TargetName + FileExtension(row.Filename));
    names = UniqueFileNames(names);
    QList<CopyJob> jobs;
    for (int i = 0; i < rows.size(); ++i)
        jobs.append({rows.at(i).Filename, QDir(folder).filePath(names.at(i))});
    return jobs;
}

QString CopyFileSafely(const QString& source, const QString& target,
                       const std::atomic_bool& cancel) {
    Descriptor in{::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC)};
    struct stat status {};
    if (in.fd < 0 || ::fstat(in.fd, &status) != 0) return SystemError(errno);
    // A directory or other non-regular source fails with the EISDIR text.
    if (!S_ISREG(status.st_mode)) return SystemError(EISDIR);
    // A short hidden name of its own, so that a target name near the length limit still fits.
    QByteArray temporary =
        QFile::encodeName(QFileInfo(target).absolutePath() + QStringLiteral("/.qor-copy-XXXXXX"));
    // mkostemp replaces the XXXXXX in place with a unique suffix, so temporary then holds the real
    // name used by rename and unlink.
    Descriptor out{::mkostemp(temporary.data(), O_CLOEXEC)};
    if (out.fd < 0) return SystemError(errno);
    // The copy takes the source's read and write permission bits; execute and special bits are
    // dropped.
    int error = ::fchmod(out.fd, status.st_mode & 0666) == 0 ? 0 : errno;
    if (error == 0) error = CopyContents(in.fd, out.fd, cancel);
    // A failure reported by close counts as a failed copy, since an error on written data may only
    // show up then.
    if (::close(out.release()) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.constData(), QFile::encodeName(target).constData()) != 0)
        error = errno;
    if (error == 0) return {};
    ::unlink(temporary.constData());
    return error == ECANCELED ? QStringLiteral("Cancelled") : SystemError(error);
}

CopyController::CopyController(QObject* parent) : QObject(parent) {}

// Waits for the worker so it does not run on after the object it uses is gone.
CopyController::~CopyController() {
    if (!thread_) return;
    cancel_ = true;
    thread_->wait();
}

bool CopyController::start(const QList<CopyJob>& jobs) {
    if (thread_) return false;
    cancel_ = false;
    result_ = {};
    // jobs is captured by value, so the caller's list may change once start returns.
    thread_.reset(QThread::create([this, jobs] { run(jobs); }));
    connect(thread_.get(), &QThread::finished, this, &CopyController::done);
    thread_->start();
    return true;
}

void CopyController::run(const QList<CopyJob>& jobs) {
    qint64 total = 0;
    // Sizes are read before copying; a missing source counts as 0 bytes.
    for (const CopyJob& job : jobs) total += QFileInfo(job.Source).size();
    qint64 done = 0;
    for (int i = 0; i < jobs.size(); ++i) {
        const CopyJob& job = jobs.at(i);
        emit progress(i + 1, int(jobs.size()), done, total);
        if (cancel_) {
            result_.Cancelled = true;
            // The current file and every later one count as not copied.
            result_.NotCopied += int(jobs.size()) - i;
            break;
        }
        const QString failure = CopyFileSafely(job.Source, job.Target, cancel_);
        if (failure.isEmpty()) {
            ++result_.Copied;
        } else {
            ++result_.NotCopied;
            result_.Failures.append(job.Source + QStringLiteral(": ") + failure);
        }
        // A failed file's size is still added, so bytesDone reaches the total at the end of a full
        // pass.
        done += QFileInfo(job.Source).size();
    }
    result_.Cancelled = cancel_;
    emit progress(int(jobs.size()), int(jobs.size()), done, total);
}

void CopyController::done() {
    // finished fires once the thread has returned; waiting and resetting first lets the finished
    // handler call start again.
    thread_->wait();
    thread_.reset();
    emit finished(result_);
}
