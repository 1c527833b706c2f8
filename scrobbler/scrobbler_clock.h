#pragma once

#include <QDateTime>

// Where the scrobbler takes the time from. The program uses the system clock; tests use a
// clock they advance, so that the play-length rules are checked without waiting.
class ScrobblerClock {
public:
    virtual ~ScrobblerClock() = default;
    virtual QDateTime now() const = 0;

    // The system clock, shared by every scrobbler that is not given another one.
    static ScrobblerClock& system();
};
