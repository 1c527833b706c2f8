#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A data server run by a test on the test's private session bus (PrivateDBus must live
// longer). The constructor returns once the server offers its service and throws
// std::runtime_error when it does not within ten seconds; the destructor ends it.
class DataServerProcess {
public:
    DataServerProcess(const QString& program, const QStringList& arguments);
    ~DataServerProcess();
    qint64 pid() const { return process_.processId(); }
    // Sends a signal (SIGKILL, SIGSTOP, SIGCONT, ...) and, for SIGKILL, waits for the end.
    void signal(int number);
    // What the server wrote to stderr so far.
    QString errors();

private:
    QProcess process_;
};

// Ends whatever data server owns the service name on the session bus, such as one the
// player started: asks it to quit, then kills it when it does not go within three seconds.
void EndDataServerOnBus();
