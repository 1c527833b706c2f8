/*
 * Writes log lines to the file named in APPinformation and formats them. A process-wide mutex
 * serialises opening, writing and flushing, so lines from several threads never interleave. A
 * failed write is shown to the user only once, after the mutex has been released, and on the
 * application's main thread.
 */
#include "data/log.h"

#include "data/data_module.h"
#include "data/messages.h"

#include <mutex>

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QThread>

std::atomic<bool> LogMode{false};

namespace {

std::mutex logMutex;
std::atomic<bool> writeFailureReported{false};

void reportWriteFailure(const QString& message) {
    // exchange makes only the first failure show a message. Because ShowSMD itself calls
    // WriteToLog, a further failure during that message returns here instead of recursing.
    if (writeFailureReported.exchange(true)) return;
    auto show = [message] {
        ShowSMD(3, 0, QStringLiteral("Continue"), {}, QStringLiteral("Error: ") + message,
                QStringLiteral("Failed to write to logfile."));
    };
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    // A message from another thread is queued to the application's thread, the only thread where
    // Qt allows widgets.
    if (QThread::currentThread() == app->thread())
        show();
    else
        QMetaObject::invokeMethod(app, show, Qt::QueuedConnection);
}

}  // namespace

QString FormatLogLine(const QDateTime& when, const QString& proName, const QString& logText) {
    // The date uses the system locale's short format; the time always has milliseconds.
    const QString stamp = QLocale::system().toString(when.date(), QLocale::ShortFormat) + u' ' +
                          when.toString(QStringLiteral("hh:mm:ss.zzz"));
    // leftJustified pads but does not truncate, so a longer value pushes the following columns to
    // the right.
    return stamp.leftJustified(24) + proName.leftJustified(30) + QStringLiteral(" - ") +
           logText.leftJustified(100);
}

void WriteToLog(const QString& proName, const QString& logText) {
    if (!LogMode) return;
    const QByteArray line =
        (FormatLogLine(QDateTime::currentDateTime(), proName, logText) + QStringLiteral("\r\n"))
            .toUtf8();
    QString failure;
    {
        std::lock_guard lock(logMutex);
        QFile file(APPinformation.LogFilename);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
        // A UTF-8 byte order mark is written only into an empty file; short-circuiting means the
        // line itself is written only when that step succeeds.
        const bool written = (file.size() > 0 || file.write("\xEF\xBB\xBF") == 3) &&
                             file.write(line) == line.size() && file.flush();
        if (!written) failure = file.errorString();
    }
    // Reported outside the lock: std::mutex is not recursive, and the message path writes to the
    // log again.
    if (!failure.isEmpty()) reportWriteFailure(failure);
}
