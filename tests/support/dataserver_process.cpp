/*
 * Starts and ends a data server for tests, judging readiness and exit by the session bus: a server
 * is up once its service name is registered there. Both the destructor and EndDataServerOnBus
 * first ask the server to quit through DataServerClient and kill it only when it does not go. The
 * destructor waits on its own QProcess, while EndDataServerOnBus polls the pid the bus reports.
 */
#include "tests/support/dataserver_process.h"

#include "platform/dataserver_client.h"

#include <csignal>
#include <stdexcept>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QThread>

namespace {

const QString kService = QString::fromLatin1(platform::DataServerClient::kService);

bool serviceRegistered() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(kService).value();
}

// Asks the server to quit; the caller kills one that does not answer.
void askToQuit() {
    try {
        // A 2000 ms timeout; a DataServerError, such as no answer, is ignored because the caller
        // kills the server anyway.
        platform::DataServerClient(QDBusConnection::sessionBus(), 2000).quit();
    } catch (const platform::DataServerError&) {
    }
}

// Signal 0 only checks that the process exists; any failure of kill counts as gone.
bool processGone(qint64 pid) { return ::kill(pid_t(pid), 0) != 0; }

}  // namespace

DataServerProcess::DataServerProcess(const QString& program, const QStringList& arguments) {
    process_.start(program, arguments);
    if (!process_.waitForStarted(10000))
        throw std::runtime_error("the data server does not start: " +
                                 process_.errorString().toStdString());
    const QDeadlineTimer deadline(10000);
    while (!serviceRegistered()) {
        // A server that exits before registering fails at once, with its stderr in the message,
        // instead of after the full ten seconds.
        if (deadline.hasExpired() || process_.state() == QProcess::NotRunning)
            throw std::runtime_error("the data server offers no service: " +
                                     errors().toStdString());
        QThread::msleep(10);
    }
}

DataServerProcess::~DataServerProcess() {
    if (process_.state() == QProcess::NotRunning) return;
    ::kill(pid_t(pid()), SIGCONT);
    askToQuit();
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(3000);
    }
}

void DataServerProcess::signal(int number) {
    ::kill(pid_t(pid()), number);
    if (number == SIGKILL) process_.waitForFinished(3000);
}

QString DataServerProcess::errors() {
    return QString::fromLocal8Bit(process_.readAllStandardError());
}

void EndDataServerOnBus() {
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    const auto pid = bus->servicePid(kService);
    if (!pid.isValid()) return;
    askToQuit();
    const QDeadlineTimer deadline(3000);
    while (!processGone(pid.value()) && !deadline.hasExpired()) QThread::msleep(20);
    if (!processGone(pid.value())) ::kill(pid_t(pid.value()), SIGKILL);
}
