/*
 * Turns command lines into queued "path,flag" requests and feeds them, one at a time, to the
 * processRequest callback on ticks of the shared timer. AppInstCmdLineReceived copies the passed
 * playlist, queues the copy's path and starts the timer. ProcessTimer waits until ReadyForRequest
 * is set and no command line is being received. It then stops the timer while the request runs,
 * deletes the returned file and removes the request. FirstRequestText builds the first request's
 * text separately.
 */
#include "app/request_intake.h"

#include "data/file_utils.h"
#include "data/log.h"

#include <QFile>
#include <QSaveFile>
#include <QTimer>

namespace {

const QString kCmdLineLocation = QStringLiteral("frmMain.AppInstCmdLineReceived");
const QString kTimerLocation = QStringLiteral("frmMain.ProcessTimer");

// The check ignores case, so "list.m3u" and "LIST.M3U" both count.
bool isPlaylistFile(const QString& argument) {
    return argument.toUpper().endsWith(QStringLiteral(".M3U"));
}

bool isAddOption(const QString& argument) { return argument.toUpper() == QStringLiteral("/ADD"); }

// The copy of a passed file: "FNP" replaced by "QOR" everywhere in the path.
bool copyPassedFile(const QString& source, const QString& copy) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return false;
    const QByteArray lines = in.readAll();
    in.close();
    QSaveFile out(copy);
    // QSaveFile writes to a temporary file and replaces copy only on commit, so a failed write
    // leaves no partial copy behind.
    return out.open(QIODevice::WriteOnly) && out.write(lines) == lines.size() && out.commit();
}

}  // namespace

QString FirstRequestText(const QStringList& arguments) {
    bool add = false;
    QString fileName;
    // Looks at the first ten arguments, the program path included. The last playlist file among
    // them wins, and /ADD anywhere among them sets the -1 flag.
    for (const QString& argument : arguments.mid(0, 10)) {
        if (isAddOption(argument)) add = true;
        if (isPlaylistFile(argument)) fileName = argument;
    }
    if (fileName.isEmpty()) return QStringLiteral("Started with no parameters,False");
    return fileName + (add ? QStringLiteral(",-1") : QStringLiteral(",0"));
}

RequestIntake::RequestIntake(QTimer& process, std::function<QString()> processRequest,
                             QObject* parent)
    : QObject(parent), process_(process), processRequest_(std::move(processRequest)) {}

void RequestIntake::AppInstCmdLineReceived(const QStringList& cmdLine) {
    ReceivingCommandLine = true;
    AddFlag = false;
    QString candidate;
    for (const QString& line : cmdLine) {
        WriteToLog(kCmdLineLocation, QStringLiteral("Parameter=") + line);
        if (isAddOption(line)) AddFlag = true;
        // Each argument overwrites candidate, so a playlist file is queued only when it is the
        // last argument.
        candidate = isPlaylistFile(line) ? line : QString();
    }
    if (!candidate.isEmpty()) {
        WriteToLog(kCmdLineLocation,
                   candidate + (AddFlag ? QStringLiteral("/-1") : QStringLiteral("/0")));
        // The copy's path is the passed path with every "FNP" replaced by "QOR". A failed copy is
        // logged, and the copy's path is still queued.
        const QString copy =
            QString(candidate).replace(QStringLiteral("FNP"), QStringLiteral("QOR"));
        if (!copyPassedFile(candidate, copy))
            WriteToLog(kCmdLineLocation, QStringLiteral("File \"%1\" not copied").arg(candidate));
        // Here the flag is written as True or False, whereas FirstRequestText writes -1 or 0.
        RequestQueue.append(copy + (AddFlag ? QStringLiteral(",True") : QStringLiteral(",False")));
        WriteToLog(kCmdLineLocation, QStringLiteral("Request added=%1-%2")
                                         .arg(RequestQueue.size() - 1)
                                         .arg(RequestQueue.last()));
    }
    ReceivingCommandLine = false;
    process_.start();
}

void RequestIntake::ProcessTimer() {
    // Returning without stopping keeps the timer ticking until the intake is free.
    if (ReceivingCommandLine || !ReadyForRequest) return;
    // Stopped first because processRequest may run a nested event loop, and a tick inside it must
    // not start the same request again.
    process_.stop();
    if (RequestQueue.isEmpty()) {
        WriteToLog(kTimerLocation, QStringLiteral("No more requests"));
        return;
    }
    const QString request = RequestQueue.first();
    WriteToLog(kTimerLocation, QStringLiteral("Request=") + request);
    // The request stays first in the queue while processRequest runs; it is removed only
    // afterwards.
    const QString passedFile = processRequest_();
    // A non-empty result from DeleteFileShell is only logged; the request is removed either way.
    if (!DeleteFileShell(passedFile).isEmpty())
        WriteToLog(kTimerLocation, QStringLiteral("File \"%1\" not deleted").arg(passedFile));
    WriteToLog(kTimerLocation, QStringLiteral("Request Deleted=") + request);
    RequestQueue.removeFirst();
    process_.start();
}
