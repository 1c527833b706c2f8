/*
 * Keeps one running instance per user with a lock file and a Unix local socket. claim() tries the
 * lock first. While another process holds it, forwardArguments sends that process the
 * length-prefixed argument list and waits for a one-byte answer. The first instance calls
 * listen(), and each incoming connection becomes a Connection. That Connection reads one message,
 * emits commandLineReceived on the owner and answers only afterwards.
 */
#include "platform/single_instance.h"

#include <cstring>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

namespace platform {
namespace {

// Message: a 4-byte big-endian length, then the arguments in UTF-8, each ended by NUL.
// The running instance answers one byte once it has handled them.
constexpr char kAnswer = '1';
constexpr int kClaimTimeoutMs = 10000;
constexpr int kRetryMs = 5;

// Uses XDG_RUNTIME_DIR when it names an existing folder, else a per-uid folder under the temp
// path, which is created if missing.
QString runtimeFolder() {
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::tempPath() + QStringLiteral("/qor-runtime-%1").arg(getuid());
    QDir().mkpath(folder);
    return folder;
}

// Example: {"a", "bc"} gives the 5-byte body "a\0bc\0", so the header bytes are 00 00 00 05.
QByteArray encode(const QStringList& arguments) {
    QByteArray body;
    for (const QString& argument : arguments) body += argument.toUtf8() + '\0';
    const quint32 size = quint32(body.size());
    const char header[4] = {char(size >> 24), char(size >> 16), char(size >> 8), char(size)};
    return QByteArray(header, 4) + body;
}

// MSG_NOSIGNAL makes a peer that has closed yield a failed send instead of SIGPIPE. Interrupted
// sends are retried, and a zero or failing send ends with false.
bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

// False on time-out or poll error, or when the one byte read is not kAnswer.
bool waitForAnswer(int fd, int timeoutMs) {
    pollfd waiting{fd, POLLIN, 0};
    if (::poll(&waiting, 1, timeoutMs) != 1) return false;
    char answer = 0;
    return ::recv(fd, &answer, 1, 0) == 1 && answer == kAnswer;
}

// Reads one message from a connection; the connection deletes itself when done.
class Connection : public QObject {
public:
    Connection(QLocalSocket* socket, SingleInstance* owner)
        : QObject(owner), socket_(socket), owner_(owner) {
        socket_->setParent(this);
        connect(socket_, &QLocalSocket::readyRead, this, &Connection::read);
        connect(socket_, &QLocalSocket::disconnected, this, &QObject::deleteLater);
        // Reads at once any bytes that arrived before the readyRead connection was made.
        read();
    }

private:
    void read() {
        buffer_ += socket_->readAll();
        // Waits until the 4-byte header and the whole body are buffered; each readyRead appends
        // more.
        if (buffer_.size() < 4) return;
        const auto* header = reinterpret_cast<const uchar*>(buffer_.constData());
        const quint32 size = quint32(header[0]) << 24 | quint32(header[1]) << 16 |
                             quint32(header[2]) << 8 | quint32(header[3]);
        if (quint64(buffer_.size()) < 4 + quint64(size)) return;
        QStringList arguments;
        const QByteArray body = buffer_.mid(4, qsizetype(size));
        qsizetype start = 0;
        // Each argument ends at a NUL, and bytes after the last NUL are dropped.
        for (qsizetype end; (end = body.indexOf('\0', start)) >= 0; start = end + 1)
            arguments.append(QString::fromUtf8(body.mid(start, end - start)));
        buffer_.clear();
        // Only one message per connection is taken; later data is ignored.
        disconnect(socket_, &QLocalSocket::readyRead, this, &Connection::read);
        // The answer is written only after the signal, so with direct connections the sender's
        // success means the slots have run.
        emit owner_->commandLineReceived(arguments);
        socket_->write(&kAnswer, 1);
        socket_->flush();
        socket_->disconnectFromServer();
    }

    QLocalSocket* socket_;
    SingleInstance* owner_;
    QByteArray buffer_;
};

}  // namespace

std::optional<bool> forwardArguments(const QString& socketPath, const QStringList& arguments,
                                     int timeoutMs) {
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path too long for sun_path yields false, which claim turns into Failed rather than a
    // retry.
    if (size_t(path.size()) >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    std::optional<bool> delivered;
    // A refused connect leaves delivered empty, meaning no one listens yet, so claim retries.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        delivered = writeAll(fd, encode(arguments)) && waitForAnswer(fd, timeoutMs);
    ::close(fd);
    return delivered;
}

SingleInstance::SingleInstance(const QString& name, QObject* parent)
    : QObject(parent),
      socketPath_(runtimeFolder() + u'/' + name + QStringLiteral(".socket")),
      lock_(runtimeFolder() + u'/' + name + QStringLiteral(".lock")) {
    lock_.setStaleLockTime(0);  // only a lock whose process has gone is stale
}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();
}

// Loops for up to 10 seconds: take the lock without waiting, else forward. A lock holder that has
// not called listen yet refuses the connection, and the loop retries every 5 ms.
SingleInstance::Role SingleInstance::claim(const QStringList& arguments) {
    const QDeadlineTimer deadline(kClaimTimeoutMs);
    while (!deadline.hasExpired()) {
        if (lock_.tryLock(0)) return Role::First;
        const auto delivered =
            forwardArguments(socketPath_, arguments, int(deadline.remainingTime()));
        if (delivered) return *delivered ? Role::Forwarded : Role::Failed;
        QThread::msleep(kRetryMs);
    }
    return Role::Failed;
}

bool SingleInstance::listen() {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Removes a socket file left behind by an ended instance; the caller holds the lock, so no
    // running instance owns it.
    QLocalServer::removeServer(socketPath_);
    if (!server_->listen(socketPath_)) return false;
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return true;
}

// Drains every pending connection. Each Connection is a child of this object and deletes itself on
// disconnect.
void SingleInstance::acceptConnections() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) new Connection(socket, this);
}

}  // namespace platform
