#pragma once

#include <functional>

#include <QObject>

namespace platform {

// From now on a request to end the process (SIGTERM, SIGINT, SIGHUP) no longer ends it at
// once: it is held until onTerminationRequest gives it a handler. Call it early, so that a
// request that comes while the program is still starting is not lost.
void holdTerminationRequests();

// Runs handler on the main thread's event loop when the process is asked to end (also for a
// request held since holdTerminationRequests), so that the program can close as if the user
// had closed it. Call once, after the application object exists.
void onTerminationRequest(QObject* context, std::function<void()> handler);

}  // namespace platform
