#pragma once

#include <QString>

// One playlist entry: the track's details as the collection database gives them. Each
// playlist row owns one.
struct TPlaylistItem {
    QString TrackTitle;
    QString TrackArtist;  // the track's artists as one text, separators ",&"
    QString AlbumArtist;  // the album's artists as one text, separators ",&"
    QString AlbumTitle;
    qint32 TrackNo = 0;  // the track's position on its album
    qint32 TrackSec = 0;
    qint32 TrackID = 0;
    QString TrackIDstr;
    QString Filename;  // full path of the audio file
};

// Fills entry from the open collection database. A track or album that is not there is
// reported ("No track info available!", "No album info available!"); the fields that could
// not be read keep what entry held.
void ReadTrack(qint32 TrackID, TPlaylistItem& entry);
