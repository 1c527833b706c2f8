// A player stand-in for the crash test: makes a scrobbler, counts one play of
// "Crash Course" by "The Killers", says "counted" and waits to be killed.
// Arguments: the cache file and the web-service endpoint.
#include "data/messages.h"
#include "scrobbler/scrobbler.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QThread>

namespace {

class StillClock : public ScrobblerClock {
public:
    QDateTime now() const override { return now_; }
    void advance(int seconds) { now_ = now_.addSecs(seconds); }

private:
    QDateTime now_ = QDateTime(QDate(2026, 5, 1), QTime(20, 15), Qt::UTC);
};

// Closes every dialog, so the authorisation question goes unanswered.
class NoAnswers : public MessageService {
public:
    int show(const MessageText&) override { return -1; }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) return 2;
    NoAnswers noAnswers;
    setMessageService(&noAnswers);
    StillClock clock;
    TScrobblerSettings settings;
    settings.CacheFile = args[1];
    settings.Endpoint = args[2];
    settings.Clock = &clock;
    auto* scrobbler = new TScrobbler("0123456789abcdef0123456789abcdef",
                                     "fedcba9876543210fedcba9876543210", settings);
    TScrobblerData track;
    track.FArtist = QStringLiteral("The Killers");
    track.FTitle = QStringLiteral("Crash Course");
    track.FDuration = 300;
    track.FTrackID = 42;
    scrobbler->Play(track);
    clock.advance(200);
    scrobbler->Stop();
    QTextStream(stdout) << "counted" << Qt::endl;
    for (;;) QThread::sleep(60);
}
