#pragma once

#include "scrobbler/lastfm_request.h"
#include "scrobbler/scrobbler_clock.h"
#include "scrobbler/scrobbler_data.h"
#include "scrobbler/submit_workers.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// The program's own Last.fm API account, fixed when the program is built.
QByteArray DefaultLastFmApiKey();
QByteArray DefaultLastFmApiSecret();

// Where the scrobbler talks to and keeps its things. Empty texts take the defaults.
struct TScrobblerSettings {
    QString Endpoint;     // the web service, default "https://ws.audioscrobbler.com/2.0/"
    QString AuthPage;     // the authorisation page, default "https://www.last.fm/api/auth/"
    QString SessionFile;  // the "Scrobbler" store, default $XDG_CONFIG_HOME/Scrobbler.ini
    QString CacheFile;    // default "ScrobbleCache.xml" in the data folder
    ScrobblerClock* Clock = nullptr;  // the system clock when none
    // The program's windows, asked through hooks that may be empty. Each is called on the
    // main thread with true, and later with false: DisableMainWindow around the authorisation
    // dialogue, ShowHourglass around each wait for Last.fm in it and around the wait for the
    // workers at the end. What they reach must outlive the scrobbler.
    std::function<void(bool)> DisableMainWindow;
    std::function<void(bool)> ShowHourglass;
};

// Tells Last.fm what plays (now-playing notices) and what was played (scrobbles).
//
// Threads: everything public runs on the main thread. At most one TSubmitNowPlaying and
// one TSubmitScrobbler run beside it. The play history is shared with the scrobbling
// worker and guarded by one lock (historyLock_); every change to it is written to the
// cache file at once, under that lock, so a crash loses no counted play.
class TScrobbler {
public:
    // Reads the session key and the cache, and sends cached plays at once.
    TScrobbler(const QByteArray& pApiKey, const QByteArray& pApiSecret,
               TScrobblerSettings settings = {});
    // Waits for the workers, then writes the session key and the cache.
    ~TScrobbler();
    TScrobbler(const TScrobbler&) = delete;
    TScrobbler& operator=(const TScrobbler&) = delete;

    // A track has started; FStartTime of track is not used.
    void Play(const TScrobblerData& track);
    void Pause();
    void Resume();
    // The track has ended; a play that lasted long enough joins the history and is sent.
    void Stop();

    bool Active() const { return FActive; }
    QList<TScrobblerData> PlayHistory() const;
    const TScrobblerData& ScrobblerData() const { return FScrobblerData; }
    const QByteArray& sessionKey() const { return SessionKey; }

    // The authorisation dialogue: run by Play while there is no session key, once a run.
    void Authenticate();
    QByteArray GetToken();
    QByteArray GetSession(const QByteArray& token);

private:
    friend class TSubmitScrobbler;

    void ReadSettings();
    void SaveSettings();
    void readSessionKey();
    void readCache();
    // Writes the history to the cache file, logging a failure; the caller holds
    // historyLock_.
    void writeCacheLocked();
    void startScrobbling();
    TLastFmAccount account() const;
    // Adds the seconds since StartTimeLocal to PlayAmount.
    void addPlayedSeconds();

    // For the scrobbling worker.
    // The play at index, or none when the worker has visited every play: it then counts
    // as finished for Stop, which starts a new one for the next play.
    std::optional<TScrobblerData> nextToSend(int index);
    void removeScrobbled(int index);

    const TScrobblerSettings settings_;
    ScrobblerClock& clock_;

    bool FActive = true;
    QList<TScrobblerData> FPlayHistory;  // guarded by historyLock_
    mutable std::mutex historyLock_;
    bool scrobbling_ = false;  // guarded by historyLock_: a worker will visit new plays
    TScrobblerData FScrobblerData;
    QByteArray ApiKey;
    QByteArray ApiSecret;
    bool Authenticated = false;
    std::unique_ptr<THttpClient> IDHttp;
    qint32 PlayAmount = 0;
    bool Paused = false;
    QByteArray SessionKey;
    QDateTime StartTimeLocal;
    QDateTime StartTimeUTC;
    std::unique_ptr<TSubmitNowPlaying> SubmitNowPlaying;
    std::unique_ptr<TSubmitScrobbler> SubmitScrobbler;
    QByteArray Token;
};
