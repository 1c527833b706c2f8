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
// one TSubmitScrobbler run beside it. The play history, the rejected plays and the session
// key are shared with the scrobbling worker and guarded by one lock (sharedLock_); every
// change to the plays is written to the cache file at once, under that lock, so a crash
// loses no counted play.
//
// Plays are sent only while there is a session key; without one they are counted and
// kept, and sent once the authorisation dialogue got a key. A key Last.fm no longer
// accepts is cleared, so the next Play offers the dialogue (once a run, as for no key).
class TScrobbler {
public:
    // Reads the session key and the cache, and sends cached plays at once when it can.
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
    QByteArray sessionKey() const;
    // A scrobbling worker goes through the history; it reaches plays counted meanwhile.
    bool sending() const;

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
    // Writes the history and the rejected plays to the cache file, logging a failure; the
    // caller holds sharedLock_.
    void writeCacheLocked();
    // Moves the play at index to the rejected plays and logs it, leaving the cache file to
    // the caller, who holds sharedLock_.
    void rejectLocked(qsizetype index, const QString& reason);
    // Rejects the plays Last.fm no longer takes for their age; the caller holds sharedLock_.
    void rejectTooOldLocked();
    // Starts a scrobbling worker for the history, unless one is at work or there is no
    // session key; plays too old for Last.fm move to the rejected plays first. True when
    // one was started.
    bool startScrobbling();
    TLastFmAccount account() const;
    // Adds the seconds since StartTimeLocal to PlayAmount.
    void addPlayedSeconds();

    // For the scrobbling worker, about the first play of the history.
    // The first play, or none when the history is empty: the worker's run then ends, and
    // the next counted play starts a new one.
    std::optional<TScrobblerData> nextToSend();
    // Last.fm took it, or ignored it for good.
    void removeSent();
    // Last.fm refused it for a reason no retry mends.
    void rejectSent(const QString& reason);
    // It stays for a later run, and this run ends.
    void endSending();
    // As endSending; Last.fm refused the session key, which is cleared unless it has
    // changed since the worker started.
    void revokeSession(const QByteArray& refusedKey);

    const TScrobblerSettings settings_;
    ScrobblerClock& clock_;

    bool FActive = true;
    mutable std::mutex sharedLock_;
    QList<TScrobblerData> FPlayHistory;  // guarded by sharedLock_
    QList<TRejectedPlay> FRejected;      // guarded by sharedLock_
    bool scrobbling_ = false;            // guarded by sharedLock_: a worker will visit new plays
    TScrobblerData FScrobblerData;
    QByteArray ApiKey;
    QByteArray ApiSecret;
    bool Authenticated = false;
    std::unique_ptr<THttpClient> IDHttp;
    qint32 PlayAmount = 0;
    bool Paused = false;
    QByteArray SessionKey;  // guarded by sharedLock_
    QDateTime StartTimeLocal;
    QDateTime StartTimeUTC;
    std::unique_ptr<TSubmitNowPlaying> SubmitNowPlaying;
    std::unique_ptr<TSubmitScrobbler> SubmitScrobbler;
    QByteArray Token;
};
