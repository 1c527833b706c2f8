#pragma once

#include <QBuffer>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

#include "data/database.h"

// Every read and write of the collection database. Each function builds its statements as
// Jet text (text values quoted by JetTextLiteral, numbers in decimal), runs them on db and
// keeps no state. Database errors are reported only through the result: false, -1, empty
// text or the error message; CountPlaylists and CountEditablePlaylists alone throw
// DatabaseError. None writes to the log or shows a message. A recordset handed out belongs
// to the caller; it is reset when the function fails.

// --- Playlists ------------------------------------------------------------------------
// Playlists of type below 2 (0 for the editable ones), by title, with their creator's name.
bool OpenPlaylists(Database& db, std::unique_ptr<Recordset>& recordset);
int CountPlaylists(Database& db);
bool OpenEditablePlaylists(Database& db, std::unique_ptr<Recordset>& recordset);
int CountEditablePlaylists(Database& db);
// True only when exactly one playlist has this title.
bool PlaylistTitleExists(Database& db, const QString& title);
QString GetPlaylistTitle(Database& db, int playlistID);
// The creator's ID, added when it is new; -1 on error.
int GetPlaylistCreatedByID(Database& db, const QString& name);
// Appends the tracks of trackIDs (IDs separated by ",") to a playlist after its highest
// position, creating it as playlistName when playlistID is 0, and recounts its tracks and
// playing time. All or nothing: errorMessage is empty on success, else says what failed and
// the collection is as it was.
void AddTracksToPlaylist(Database& db, int playlistID, const QString& playlistName,
                         const QString& createdBy, const QString& trackIDs,
                         QString& errorMessage);

// --- Ratings --------------------------------------------------------------------------
// The rating ID; 0 when not rated, -1 on error or when there is no such track or album.
int GetTrackRating(Database& db, int trackID);
int GetAlbumRating(Database& db, int albumID);
bool SetTrackRating(Database& db, int trackID, int ratingID);
bool SetAlbumRating(Database& db, int albumID, int ratingID);
bool OpenPersonalRatings(Database& db, std::unique_ptr<Recordset>& recordset);

// --- Play history ---------------------------------------------------------------------
// Counts a play of the track and adds it to the play history. IDs are decimal text; other
// text is refused.
bool RegisterTrackPlay(Database& db, const QString& trackID, const QString& user,
                       const QString& computer);
bool RegisterAlbumPlay(Database& db, const QString& albumID);

// --- Track and album details ----------------------------------------------------------
// True only when the record was found.
bool OpenTrackDetails(Database& db, std::unique_ptr<Recordset>& recordset, int trackID);
bool OpenAlbumDetails(Database& db, std::unique_ptr<Recordset>& recordset, int albumID);
// The artists as one text: separators holds the list separator and the last one (",&").
QString GetTrackArtistText(Database& db, int trackID, const QString& separators);
QString GetAlbumArtistText(Database& db, int albumID, const QString& separators);
// The artist text of parallel lists of names and roles (empty for no role), in row order.
QString ComposeArtistText(const QStringList& names, const QStringList& roles,
                          const QString& separators);

// --- Pictures -------------------------------------------------------------------------
bool OpenAlbumImage(Database& db, std::unique_ptr<Recordset>& recordset, int albumID,
                    int index);

// Long binary columns are read in chunks of this size.
constexpr qint64 BlobChunkSize = 262144;
// The chunk lengths for a column of size bytes: all full but the last, which holds the rest
// and may be empty.
QList<qint64> BlobChunkLengths(qint64 size);
// Replaces the stream's content by the column's bytes of the current record and rewinds it.
// A failing read leaves what was read so far.
void ReadBlobToStream(QBuffer& stream, const Recordset& recordset, const QString& column);
// Replaces the stream's content by its zlib-inflated form and rewinds it. False when the
// content does not inflate; it is then left as it was.
bool DecompressStream(QBuffer& stream);
