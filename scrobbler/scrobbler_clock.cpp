/*
 * Supplies the shared default clock, made on first use, reading the current UTC time.
 */
#include "scrobbler/scrobbler_clock.h"

namespace {

class SystemClock : public ScrobblerClock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
};

}  // namespace

ScrobblerClock& ScrobblerClock::system() {
    static SystemClock clock;
    return clock;
}
