/*
 * Starts private dbus-daemon and pulseaudio processes under the test folder, waits until each can
 * be used, then sets the environment variable that points clients at it. The destructors end the
 * process with StopService and unset that variable. A constructor throws std::runtime_error when
 * its daemon does not start or does not answer within kStartTimeoutMs. PrivatePulseAudio tests
 * readiness through its own run(), which is why PULSE_SERVER is set before the polling starts.
 */
#include "tests/support/private_services.h"

#include "tests/support/test_environment.h"

#include <stdexcept>

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

namespace {

// Starting a daemon may take a while on a loaded machine; this only bounds a hang.
constexpr int kStartTimeoutMs = 30000;

}  // namespace

void StopService(QProcess& process) {
    // A process that never started, or has already ended, needs nothing.
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    // It is asked to end first and given 5 s; only then is it killed, with another 5 s wait.
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

PrivateDBus::PrivateDBus() {
    const QString socket = testenv::path(QStringLiteral("runtime/dbus-session"));
    daemon_.setProcessChannelMode(QProcess::SeparateChannels);
    // --print-address=1 writes the bus address to standard output, where it is read below.
    // --nofork keeps the daemon as the QProcess child, so stopping it ends the bus.
    daemon_.start(
        QStringLiteral("dbus-daemon"),
        {QStringLiteral("--session"), QStringLiteral("--nofork"),
         QStringLiteral("--print-address=1"), QStringLiteral("--address=unix:path=") + socket});
    if (!daemon_.waitForStarted(kStartTimeoutMs))
        throw std::runtime_error("dbus-daemon did not start");
    // The address line may come after the start, so the loop waits until a whole line is there or
    // the deadline has passed.
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!daemon_.canReadLine() && !deadline.hasExpired())
        daemon_.waitForReadyRead(int(deadline.remainingTime()));
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    // The address is empty when the deadline passed without a line.
    if (address_.isEmpty()) throw std::runtime_error("dbus-daemon gave no address");
    // The variable is set only after success, so processes started from here on reach this bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
}

PrivateDBus::~PrivateDBus() {
    StopService(daemon_);
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

PrivatePulseAudio::PrivatePulseAudio(int sinks) {
    const QString runtime = testenv::path(QStringLiteral("runtime/pulse"));
    QDir().mkpath(runtime);
    const QString socket = runtime + QStringLiteral("/native");
    // -n loads no default configuration, so only the modules listed here run. Anonymous
    // authentication on the socket lets any client in, and --exit-idle-time=-1 keeps an idle
    // daemon alive.
    QStringList arguments{
        QStringLiteral("-n"),
        QStringLiteral("--daemonize=no"),
        QStringLiteral("--system=no"),
        QStringLiteral("--use-pid-file=no"),
        QStringLiteral("--exit-idle-time=-1"),
        QStringLiteral("--disable-shm=yes"),
        QStringLiteral("--log-target=stderr"),
        QStringLiteral("-L"),
        QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket};
    // One null sink per count: sinks 2 gives qor_null_1 and qor_null_2, and sinks 0 gives none.
    for (int i = 1; i <= sinks; ++i)
        arguments << QStringLiteral("-L")
                  << QStringLiteral(
                         "module-null-sink sink_name=qor_null_%1 "
                         "sink_properties=device.description=QOR-null-%1")
                         .arg(i);
    // The runtime and state paths point into the test folder for the daemon's environment only.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), runtime);
    environment.insert(QStringLiteral("PULSE_STATE_PATH"), runtime);
    daemon_.setProcessEnvironment(environment);
    daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon_.start(QStringLiteral("pulseaudio"), arguments);
    if (!daemon_.waitForStarted(kStartTimeoutMs))
        throw std::runtime_error("pulseaudio did not start");
    // PULSE_SERVER must be set before polling, since pactl inherits this process's environment.
    server_ = QStringLiteral("unix:") + socket;
    qputenv("PULSE_SERVER", server_.toUtf8());
    const QDeadlineTimer deadline(kStartTimeoutMs);
    // pactl info gives empty output until the daemon answers. The loop polls every 20 ms and gives
    // up early if the daemon has exited.
    while (run(QStringLiteral("pactl"), {QStringLiteral("info")}).isEmpty()) {
        if (deadline.hasExpired() || daemon_.state() == QProcess::NotRunning)
            throw std::runtime_error("pulseaudio does not answer");
        QThread::msleep(20);
    }
}

PrivatePulseAudio::~PrivatePulseAudio() {
    StopService(daemon_);
    qunsetenv("PULSE_SERVER");
}

QString PrivatePulseAudio::run(const QString& program, const QStringList& arguments) const {
    QProcess tool;
    tool.start(program, arguments);
    // A timeout and a non-zero exit both return an empty string, the same as empty output.
    if (!tool.waitForFinished(kStartTimeoutMs) || tool.exitCode() != 0) return {};
    return QString::fromUtf8(tool.readAllStandardOutput());
}
