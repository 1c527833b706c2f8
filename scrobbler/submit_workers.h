#pragma once

#include "scrobbler/lastfm_request.h"
#include "scrobbler/scrobbler_data.h"

#include <condition_variable>
#include <mutex>

#include <QThread>
#include <QUrl>

class TScrobbler;

// What a worker needs to sign its calls, copied when it starts so that it never reads
// state the main thread may change meanwhile.
struct TLastFmAccount {
    QUrl Endpoint;
    QByteArray ApiKey;
    QByteArray ApiSecret;
    QByteArray SessionKey;
};

// The two kinds of short-lived worker thread. Each is started by the scrobbler on the main
// thread, makes its own HTTP client in its own thread, keeps at least one second between
// two of its requests, and is asked to end (requestStop) and waited for (wait) only by the
// scrobbler. A stop ends a pause between two requests at once; a request in progress is
// never cut short, so waiting takes at most one request's time-outs. Both log at the
// location "Scrobbler".
class TScrobblerWorker : public QThread {
public:
    // Asks the worker to end, waking it from a pause. Called on the main thread.
    void requestStop();

protected:
    // Waits milliseconds, or less when asked to stop; false when asked to stop.
    bool pause(int milliseconds);

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopRequested_ = false;  // guarded by mutex_
};

// Announces the play in progress: up to three attempts while the service is down (no
// answer, error 11 or 16), one second apart. Nothing is sent without a session key.
class TSubmitNowPlaying : public TScrobblerWorker {
public:
    TSubmitNowPlaying(TLastFmAccount account, TScrobblerData play);

protected:
    void run() override;

private:
    const TLastFmAccount account_;
    const TScrobblerData play_;
};

// Sends the plays of the history, always the first, including plays the main thread
// appends while it runs, and after each answer tells the scrobbler what becomes of it:
// - accepted, or ignored for good: it leaves the history;
// - an error that no retry mends: it moves to the rejected plays, and the next one goes;
// - the service down, the rate limit, the daily limit: it stays, and this run ends;
// - the session key revoked: it stays, the key is cleared, and this run ends.
// The history and the cache file change only under the scrobbler's lock; while this worker
// runs, the main thread only appends to the history, so its first play stays the one sent.
class TSubmitScrobbler : public TScrobblerWorker {
public:
    TSubmitScrobbler(TScrobbler& scrobbler, TLastFmAccount account);

protected:
    void run() override;

private:
    // Tells the scrobbler what becomes of the play; false when this run ends.
    bool settle(const TScrobblerData& play, const TLastFmAnswer& answer);

    TScrobbler& scrobbler_;
    const TLastFmAccount account_;
};

// The track parameters of a call, unsigned, in the order Last.fm gets them; trackNumber
// only when known, timestamp only for a scrobble.
QStringList TrackParams(const QString& method, const TScrobblerData& play,
                        const TLastFmAccount& account, bool withTimestamp);
