/*
 * Fills a TPlaylistItem from the collection database in four reads: the track's own fields, which
 * also yield its album id, then the track's artists, the album's title and the album's artists;
 * the two titles read are then written to the log.
 */
#include "app/playlist_item.h"

#include "data/catraxx_database.h"
#include "data/catraxx_queries.h"
#include "data/data_module.h"
#include "data/file_utils.h"
#include "data/log.h"
#include "data/messages.h"

namespace {

const QString kArtistSeparators = QStringLiteral(",&");

// Reads the track's own fields; the track's album id, or -1 when the track is not there.
int readTrackFields(qint32 TrackID, TPlaylistItem& entry) {
    std::unique_ptr<Recordset> track;
    if (!OpenTrackDetails(CATdatabase, track, TrackID)) {
        ShowSMD(3, 0, QStringLiteral("Exit Program"), {},
                QStringLiteral("TrackID #%1 not found").arg(TrackID),
                QStringLiteral("No track info available!"));
        // ReadTrack still goes on with album id -1 for the album reads.
        return -1;
    }
    entry.TrackTitle = track->value(QStringLiteral("Title")).toString().trimmed();
    entry.TrackSec = track->value(QStringLiteral("Length")).toInt();
    entry.TrackNo = track->value(QStringLiteral("Index")).toInt();
    entry.TrackID = track->value(QStringLiteral("TrackID")).toInt();
    // The text id is made from the stored TrackID, not from the requested one.
    entry.TrackIDstr = QString::number(entry.TrackID);
    // The file path joins the collection's audio folder with the track's folder and file name.
    entry.Filename =
        JoinPath(CATinformation.AudioFolder, track->value(QStringLiteral("Folder")).toString(),
                 track->value(QStringLiteral("Filename")).toString());
    return track->value(QStringLiteral("AlbumID")).toInt();
}

void readAlbumTitle(int albumID, TPlaylistItem& entry) {
    std::unique_ptr<Recordset> album;
    if (!OpenAlbumDetails(CATdatabase, album, albumID)) {
        ShowSMD(3, 0, QStringLiteral("Exit Program"), {},
                QStringLiteral("AlbumID #%1 not found").arg(albumID),
                QStringLiteral("No album info available!"));
        return;
    }
    entry.AlbumTitle = album->value(QStringLiteral("Title")).toString().trimmed();
}

}  // namespace

void ReadTrack(qint32 TrackID, TPlaylistItem& entry) {
    const int albumID = readTrackFields(TrackID, entry);
    entry.TrackArtist = GetTrackArtistText(CATdatabase, TrackID, kArtistSeparators);
    readAlbumTitle(albumID, entry);
    // Album artists use the same separator text as the track's artists.
    entry.AlbumArtist = GetAlbumArtistText(CATdatabase, albumID, kArtistSeparators);
    WriteToLog(
        QStringLiteral("frmMain.ReadTrack"),
        QStringLiteral("TrackTitle=%1/AlbumTitle=%2").arg(entry.TrackTitle, entry.AlbumTitle));
}
