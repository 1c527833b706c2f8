#include "scrobbler/submit_workers.h"

#include "data/log.h"
#include "scrobbler/lastfm_request.h"
#include "scrobbler/scrobbler.h"

#include <optional>

namespace {

const QString kLogLocation = QStringLiteral("Scrobbler");
constexpr int kNowPlayingAttempts = 3;
constexpr int kRetryPauseMs = 1000;

}  // namespace

QStringList TrackParams(const QString& method, const TScrobblerData& play,
                        const TLastFmAccount& account, bool withTimestamp) {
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

TSubmitNowPlaying::TSubmitNowPlaying(TLastFmAccount account, TScrobblerData play)
    : account_(std::move(account)), play_(std::move(play)) {}

void TSubmitNowPlaying::run() {
    if (account_.SessionKey.isEmpty()) return;
    QStringList params =
        TrackParams(QStringLiteral("track.updateNowPlaying"), play_, account_, false);
    SignParams(params, account_.ApiSecret);
    EncodeParams(params);
    THttpClient client;
    for (int attempt = 1; attempt <= kNowPlayingAttempts; ++attempt) {
        if (isInterruptionRequested()) return;
        QString reason;
        if (PostLastFmForm(client, account_.Endpoint, params, reason)) return;
        WriteToLog(kLogLocation, QStringLiteral("track.UpdateNowPlaying failed (%1) %2\r\n%3")
                                     .arg(attempt)
                                     .arg(reason, play_.DisplayTitle()));
        if (attempt < kNowPlayingAttempts) pause(kRetryPauseMs);
    }
}

void TSubmitNowPlaying::pause(int milliseconds) {
    constexpr int kStepMs = 20;
    for (int waited = 0; waited < milliseconds && !isInterruptionRequested(); waited += kStepMs)
        msleep(kStepMs);
}

TSubmitScrobbler::TSubmitScrobbler(TScrobbler& scrobbler, TLastFmAccount account)
    : scrobbler_(scrobbler), account_(std::move(account)) {}

void TSubmitScrobbler::run() {
    THttpClient client;
    // Plays before index failed in this run and stay for a later one; the plays from index
    // on have not been tried yet, including those the main thread appended meanwhile.
    int index = 0;
    while (!isInterruptionRequested()) {
        const std::optional<TScrobblerData> play = scrobbler_.nextToSend(index);
        if (!play) return;
        QStringList params = TrackParams(QStringLiteral("track.scrobble"), *play, account_, true);
        SignParams(params, account_.ApiSecret);
        EncodeParams(params);
        QString reason;
        if (PostLastFmForm(client, account_.Endpoint, params, reason)) {
            scrobbler_.removeScrobbled(index);
        } else {
            WriteToLog(
                kLogLocation,
                QStringLiteral("track.Scrobble failed %1\r\n%2\r\n(Will be submitted later.)")
                    .arg(reason, play->DisplayTitle()));
            ++index;
        }
    }
}
