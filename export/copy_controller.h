#pragma once

#include "export/file_list.h"

#include <atomic>
#include <memory>

#include <QObject>
#include <QThread>

// One file to copy: its source and the full path it gets.
struct CopyJob {
    QString Source;
    QString Target;
};

// The files of rows under folder: each row's target name with its source's extension, names
// made unique so that no row's file takes the place of another's.
QList<CopyJob> CopyJobs(const QList<ExportRow>& rows, const QString& folder);

// Copies source to target through a temporary file in target's folder, renamed into place
// once whole, so that target is never a partial file: an existing target stays as it was
// until the copy is complete, then is replaced. Empty on success, else the reason (the
// system's text, or "Cancelled" when cancel was set). Safe to call from any thread.
QString CopyFileSafely(const QString& source, const QString& target,
                       const std::atomic_bool& cancel);

struct CopyResult {
    int Copied = 0;
    int NotCopied = 0;  // failures and, after a cancel, the files not yet copied
    bool Cancelled = false;
    QStringList Failures;  // "source: reason" for each failed file
};

// Copies a list of files in one pass on a thread of its own. The owner's thread gets the
// signals; cancel() may be called from it at any time and stops after the current chunk.
Q_DECLARE_METATYPE(CopyResult)

class CopyController : public QObject {
    Q_OBJECT

public:
    explicit CopyController(QObject* parent = nullptr);
    ~CopyController() override;

    // Starts the pass; false while one is running.
    bool start(const QList<CopyJob>& jobs);
    void cancel() { cancel_ = true; }
    bool running() const { return thread_ != nullptr; }

signals:
    // The file being copied (from 1) and the bytes copied so far of all files.
    void progress(int file, int fileCount, qint64 bytesDone, qint64 bytesTotal);
    void finished(const CopyResult& result);

private:
    void run(const QList<CopyJob>& jobs);
    void done();

    std::atomic_bool cancel_{false};
    std::unique_ptr<QThread> thread_;
    CopyResult result_;
};
