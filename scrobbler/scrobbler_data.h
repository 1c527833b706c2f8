#pragma once

#include <QString>

// One play: what the scrobbler tells Last.fm about a track. The player fills one from its
// playlist entry for TScrobbler::Play; the play history holds one per play waiting to be
// accepted by Last.fm.
struct TScrobblerData {
    QString FAlbumArtist;
    QString FAlbumTitle;
    QString FArtist;
    qint32 FDuration = 0;   // track length in seconds
    qint32 FStartTime = 0;  // start of the play, UTC seconds since 1970 (history entries only)
    QString FTitle;
    qint32 FTrackID = -1;  // -1: not a collection track, never announced nor scrobbled
    qint32 FTrackNo = 0;   // 0 or less: unknown

    void Assign(const TScrobblerData& other) { *this = other; }
    // "artist-title", as the log lines show a play.
    QString DisplayTitle() const { return FArtist + u'-' + FTitle; }

    bool operator==(const TScrobblerData&) const = default;
};

// A play Last.fm will never accept, kept with the reason so that none is lost unseen: a
// user or a later version can look at it in the cache file.
struct TRejectedPlay {
    TScrobblerData Play;
    QString Reason;  // as the log line gave it, e.g. "error 6: Invalid parameters"

    bool operator==(const TRejectedPlay&) const = default;
};
