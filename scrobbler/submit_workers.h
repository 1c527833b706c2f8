#pragma once

#include "scrobbler/scrobbler_data.h"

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
// thread, makes its own HTTP client in its own thread, and is asked to end and waited for
// (QThread::requestInterruption, wait) only by the scrobbler; a request in progress is
// never cut short, so waiting takes at most one request's time-outs. Both log at the
// location "Scrobbler".

// Announces the play in progress: up to three attempts, one second apart. Nothing is sent
// without a session key.
class TSubmitNowPlaying : public QThread {
public:
    TSubmitNowPlaying(TLastFmAccount account, TScrobblerData play);

protected:
    void run() override;

private:
    // Sleeps, waking early when the scrobbler asks the worker to end.
    void pause(int milliseconds);

    const TLastFmAccount account_;
    const TScrobblerData play_;
};

// Sends the plays of the history, first to last, once each, including plays the main
// thread appends while it runs; it ends when it has tried every play. A play is removed
// from the history (and the cache file) only after Last.fm accepted it. The history is
// read and changed only under the scrobbler's lock; the main thread only appends to it
// while this worker runs, so the positions this worker visits stay valid.
class TSubmitScrobbler : public QThread {
public:
    TSubmitScrobbler(TScrobbler& scrobbler, TLastFmAccount account);

protected:
    void run() override;

private:
    TScrobbler& scrobbler_;
    const TLastFmAccount account_;
};

// The track parameters of a call, unsigned, in the order Last.fm gets them; trackNumber
// only when known, timestamp only for a scrobble.
QStringList TrackParams(const QString& method, const TScrobblerData& play,
                        const TLastFmAccount& account, bool withTimestamp);
