#pragma once

#include <functional>

#include <QObject>

namespace platform {

// Runs handler on the main thread's event loop when the process is asked to end (SIGTERM,
// SIGINT, SIGHUP), so that the program can close as if the user had closed it.
// Call once, after the application object exists.
void onTerminationRequest(QObject* context, std::function<void()> handler);

}  // namespace platform
