/*
 * Runs the two Last.fm senders on their own threads: one announces the track in progress, and the
 * other works through the scrobbler's play history. Both build the track parameters with
 * TrackParams, sign and encode them, and post them with an HTTP client made for the run. Between
 * requests they wait in pause, which requestStop cuts short through a flag and a condition
 * variable. The scrobbling worker asks the scrobbler for the first play, sends it, and reports the
 * answer through settle, which decides whether the play leaves, moves to the rejected plays, or
 * stays while the run ends.
 */
#include "scrobbler/submit_workers.h"

#include "data/log.h"
#include "scrobbler/lastfm_request.h"
#include "scrobbler/scrobbler.h"

#include <chrono>
#include <optional>

namespace {

const QString kLogLocation = QStringLiteral("Scrobbler");
// At most three posts: the first at once, the others one second apart.
constexpr int kNowPlayingAttempts = 3;
// All installs share one API key: a backlog goes out no faster than one request a second.
constexpr int kRequestSpacingMs = 1000;

// "track.Scrobble failed" or "ignored", the reason, a line break and the play; for a play
// that stays, a line "(Will be submitted later.)".
void logScrobble(const TLastFmAnswer& answer, const TScrobblerData& play, bool later) {
    // An Ok answer reaches here only with a nonzero code and is logged as ignored; any other
    // status is logged as failed.
    const QString outcome = answer.Status == TLastFmAnswer::Kind::Ok ? QStringLiteral("ignored")
                                                                     : QStringLiteral("failed");
    QString text = QStringLiteral("track.Scrobble %1 %2\r\n%3")
                       .arg(outcome, answer.reason(), play.DisplayTitle());
    if (later) text += QStringLiteral("\r\n(Will be submitted later.)");
    WriteToLog(kLogLocation, text);
}

}  // namespace

QStringList TrackParams(const QString& method, const TScrobblerData& play,
                        const TLastFmAccount& account, bool withTimestamp) {
    // For example, FTrackNo 0 leaves out trackNumber, and a now-playing call has no timestamp.
    QStringList params{QStringLiteral("method=") + method, QStringLiteral("track=") + play.FTitle};
    if (withTimestamp) params << QStringLiteral("timestamp=") + QString::number(play.FStartTime);
    params << QStringLiteral("artist=") + play.FArtist
           << QStringLiteral("album=") + play.FAlbumTitle
           << QStringLiteral("albumArtist=") + play.FAlbumArtist;
    if (play.FTrackNo > 0)
        params << QStringLiteral("trackNumber=") + QString::number(play.FTrackNo);
    params << QStringLiteral("duration=") + QString::number(play.FDuration)
           << QStringLiteral("api_key=") + QString::fromLatin1(account.ApiKey)
           << QStringLiteral("sk=") + QString::fromLatin1(account.SessionKey);
    return params;
}

void TScrobblerWorker::requestStop() {
    {
        // The flag is set under the mutex before the notification, so a worker between its
        // predicate check and its wait cannot miss the wake-up.
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    wake_.notify_all();
}

bool TScrobblerWorker::pause(int milliseconds) {
    std::unique_lock lock(mutex_);
    // wait_for with a predicate returns the predicate's value, which is true on a stop, so the
    // negation gives false. With 0 ms it only checks the flag.
    return !wake_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                           [this] { return stopRequested_; });
}

TSubmitNowPlaying::TSubmitNowPlaying(TLastFmAccount account, TScrobblerData play)
    : account_(std::move(account)), play_(std::move(play)) {}

void TSubmitNowPlaying::run() {
    // Play starts this worker even without a key; then nothing is posted.
    if (account_.SessionKey.isEmpty()) return;
    QStringList params =
        TrackParams(QStringLiteral("track.updateNowPlaying"), play_, account_, false);
    SignParams(params, account_.ApiSecret);
    EncodeParams(params);
    THttpClient client;
    for (int attempt = 1; attempt <= kNowPlayingAttempts; ++attempt) {
        // A stop before or between attempts ends the run without another post.
        if (!pause(attempt == 1 ? 0 : kRequestSpacingMs)) return;
        const TLastFmAnswer answer = PostLastFmForm(client, account_.Endpoint, params);
        if (answer.Status == TLastFmAnswer::Kind::Ok) return;
        WriteToLog(kLogLocation,
                   QStringLiteral("track.UpdateNowPlaying failed (%1) %2\r\n%3")
                       .arg(QString::number(attempt), answer.reason(), play_.DisplayTitle()));
        if (!answer.serviceDown()) return;  // asking again gets the same answer
    }
}

TSubmitScrobbler::TSubmitScrobbler(TScrobbler& scrobbler, TLastFmAccount account)
    : scrobbler_(scrobbler), account_(std::move(account)) {}

void TSubmitScrobbler::run() {
    THttpClient client;
    for (bool first = true;; first = false) {
        const std::optional<TScrobblerData> play = scrobbler_.nextToSend();
        // The play is taken before the pause, so a stop during the pause leaves it unsent in the
        // history, with scrobbling_ still set.
        if (!play || !pause(first ? 0 : kRequestSpacingMs)) return;
        QStringList params = TrackParams(QStringLiteral("track.scrobble"), *play, account_, true);
        SignParams(params, account_.ApiSecret);
        EncodeParams(params);
        if (!settle(*play, PostLastFmForm(client, account_.Endpoint, params))) return;
    }
}

bool TSubmitScrobbler::settle(const TScrobblerData& play, const TLastFmAnswer& answer) {
    // Both cases keep the play and log it as submitted later; the call that follows decides
    // whether the key is cleared as well.
    if (answer.sessionRevoked() || answer.tryLater()) {
        logScrobble(answer, play, true);
        if (answer.sessionRevoked())
            scrobbler_.revokeSession(account_.SessionKey);
        else
            scrobbler_.endSending();
        return false;
    }
    if (answer.Status == TLastFmAnswer::Kind::Failed) {
        // The run goes on with the next play, which is now first in the history.
        scrobbler_.rejectSent(answer.reason());
        return true;
    }
    // An Ok answer with a nonzero code means Last.fm ignored the play; it is logged, then removed
    // like an accepted one.
    if (answer.Code != 0) logScrobble(answer, play, false);
    scrobbler_.removeSent();
    return true;
}
