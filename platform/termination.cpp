/*
 * Turns termination signals into event-loop callbacks. The signal handler writes one byte into a
 * socket pair, and a QSocketNotifier on the other end runs the handler on the main thread. Bytes
 * written before the notifier exists wait in the socket.
 */
#include "platform/termination.h"

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace platform {
namespace {

int signalPipe[2] = {-1, -1};

void notify(int) {
    const char byte = 1;
    // Only write() is called here, as it is async-signal-safe. The byte goes in at end 0 and comes
    // out at end 1.
    [[maybe_unused]] const auto written = ::write(signalPipe[0], &byte, 1);
}

}  // namespace

void holdTerminationRequests() {
    if (signalPipe[0] >= 0) return;
    // If socketpair fails, no handler is installed and the signals keep their default action.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    struct sigaction action {};
    action.sa_handler = notify;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

void onTerminationRequest(QObject* context, std::function<void()> handler) {
    holdTerminationRequests();
    if (signalPipe[1] < 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [handler] {
        char byte = 0;
        // Reads one byte per activation, so each request runs the handler once.
        [[maybe_unused]] const auto read = ::read(signalPipe[1], &byte, 1);
        handler();
    });
}

}  // namespace platform
