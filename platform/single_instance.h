#pragma once

#include <optional>

#include <QLockFile>
#include <QObject>
#include <QStringList>

class QLocalServer;

namespace platform {

// One running instance per user: a lock file names the instance that runs, and a local
// socket beside it carries a later start's arguments to it.
//
// claim() may run before the application object exists; listen() and the signal need
// the main thread's event loop. A later start gets the running instance's answer only
// once that instance has queued the arguments, so two starts at the same moment yield
// one running instance and one forwarded command line.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Role { First, Forwarded, Failed };

    // name: the program's name; the lock and the socket live in the user's runtime folder.
    explicit SingleInstance(const QString& name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Becomes the running instance, or hands arguments to the one that runs. Failed means
    // neither was possible within the waiting time.
    Role claim(const QStringList& arguments);
    // First instance only: starts taking later starts' arguments.
    bool listen();

    QString socketPath() const { return socketPath_; }

signals:
    void commandLineReceived(const QStringList& arguments);

private:
    void acceptConnections();

    QString socketPath_;
    QLockFile lock_;
    QLocalServer* server_ = nullptr;
};

// Sends arguments to the instance listening on socketPath and waits for its answer: true
// when it answered, false when it took the connection but did not answer in time, nothing
// when no instance listens there.
std::optional<bool> forwardArguments(const QString& socketPath, const QStringList& arguments,
                                     int timeoutMs);

}  // namespace platform
