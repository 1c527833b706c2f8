/*
 * Builds Jet SQL statements as text and runs them on a Database: playlists, ratings, play history,
 * track and album details, artist text and pictures. A value from outside enters a statement in
 * one of three ways: as a number through number(), as text quoted by JetTextLiteral, or as an ID
 * text that isDecimalID has checked. Readers open results through openInto, which leaves the
 * recordset empty when it fails. Writers report success through executes. AddTracksToPlaylist and
 * RegisterTrackPlay group their statements in one transaction and roll it back on any
 * DatabaseError. Pictures are read as blobs in chunks into a QBuffer, which DecompressStream can
 * then inflate in place with zlib.
 */
#include "data/catraxx_queries.h"

#include "data/jet_dialect.h"

#include <algorithm>
#include <zlib.h>

#include <QDate>

namespace {

// Every integer put into a statement goes through here, so it adds only digits and a sign.
QString number(qint64 value) { return QString::number(value); }

// An ID given as text: decimal digits only, so that it cannot change the statement around it.
bool isDecimalID(const QString& text) {
    // toInt rejects text beyond int range, such as "99999999999". The digit test rejects what
    // toInt accepts with a sign, such as "+5" or "-3".
    bool ok = false;
    text.toInt(&ok);
    return ok && !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

// Opens a query into recordset; false when it fails or, with needRecord, finds nothing.
bool openInto(Database& db, std::unique_ptr<Recordset>& recordset, const QString& statement,
              bool needRecord) {
    // Reset first, so after any failure the recordset is empty and callers must check the result
    // before using it.
    recordset.reset();
    try {
        recordset = db.openRecordset(statement);
    } catch (const DatabaseError&) {
        return false;
    }
    // With needRecord, an empty result counts as failure, so callers can read the first row
    // without checking for end of file.
    if (needRecord && recordset->eof()) {
        recordset.reset();
        return false;
    }
    return true;
}

bool executes(Database& db, const QString& statement) {
    try {
        db.execute(statement);
        return true;
    } catch (const DatabaseError&) {
        return false;
    }
}

int countOf(Database& db, const QString& statement) {
    // Not guarded: a DatabaseError reaches the caller. The column must be aliased as [Count] in
    // the statement.
    return int(db.openRecordset(statement)->asInteger(QStringLiteral("Count")));
}

int ratingOf(Database& db, const QString& statement) {
    try {
        // Any database error gives -1, which the rating getters return as "no rating".
        return int(db.openRecordset(statement)->asInteger(QStringLiteral("PersonalRatingID")));
    } catch (const DatabaseError&) {
        return -1;
    }
}

// Ends with WHERE: callers append the condition and ORDER BY. The LEFT JOIN keeps playlists that
// have no creator row.
const QString kPlaylistsSelect = QStringLiteral(
    "SELECT Playlist.*, PlaylistCreatedBy.PlaylistCreatedBy FROM Playlist LEFT JOIN "
    "PlaylistCreatedBy ON Playlist.CreatedByID = PlaylistCreatedBy.PlaylistCreatedByID WHERE ");

QString artistText(Database& db, const QString& statement, const QString& separators) {
    QStringList names;
    QStringList roles;
    try {
        const auto rows = db.openRecordset(statement);
        // Names and roles are read row by row in the same order, so ComposeArtistText sees two
        // lists of equal length.
        for (; !rows->eof(); rows->moveNext()) {
            names.append(rows->asText(QStringLiteral("Name")));
            roles.append(rows->asText(QStringLiteral("ArtistRole")));
        }
    } catch (const DatabaseError&) {
        // An error part way through discards the names read so far and gives empty text.
        return {};
    }
    return ComposeArtistText(names, roles, separators);
}

QString artistStatement(const QString& link, const QString& idColumn, int id) {
    // link and idColumn are fixed table and column names from the two callers; only id comes from
    // outside, through number().
    return u"SELECT " + link + u'.' + idColumn +
           u", ArtistPerson.ArtistPersonID, ArtistPerson.Name, ArtistRole.ArtistRole FROM (" +
           link + u" INNER JOIN ArtistPerson ON " + link +
           u".ArtistPersonID = ArtistPerson.ArtistPersonID) LEFT JOIN ArtistRole ON " + link +
           u".RoleID = ArtistRole.ArtistRoleID WHERE (((" + link + u'.' + idColumn + u")=" +
           number(id) + u"));";
}

// --- AddTracksToPlaylist's steps: each throws DatabaseError with the message to give ---

// A database error turned into the step's own message.
template <typename Step>
auto step(const QString& message, Step&& run) {
    try {
        // Passes run's result through and replaces the database's message with the step's own,
        // which AddTracksToPlaylist hands back to its caller.
        return run();
    } catch (const DatabaseError&) {
        throw DatabaseError(message);
    }
}

QString quoted(const QString& playlistName) { return u'"' + playlistName + u'"'; }

int addPlaylist(Database& db, const QString& playlistName, const QString& createdBy) {
    // Quoted once and used in both the insert and the lookup, so both compare the same text.
    const QString title = JetTextLiteral(playlistName);
    step(QStringLiteral("Error adding new playlist %1.").arg(quoted(playlistName)), [&] {
        // The creation date is stored as eight digits, year then month then day. Type 0 is what
        // OpenEditablePlaylists selects.
        return db.execute(
            QStringLiteral("INSERT INTO Playlist (Title, CreationDate, PlaylistType,CreatedByID) "
                           "VALUES (") +
            title + QStringLiteral(", ") +
            JetTextLiteral(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))) +
            QStringLiteral(", 0, ") + number(GetPlaylistCreatedByID(db, createdBy)) +
            QStringLiteral(");"));
    });
    // Another playlist may have the same title: the new one has the highest ID.
    return step(QStringLiteral("Error finding newly added playlist %1.").arg(quoted(playlistName)),
                [&] {
                    const auto rows = db.openRecordset(
                        QStringLiteral("SELECT PlaylistID FROM Playlist WHERE (((Title)=") + title +
                        QStringLiteral("));"));
                    qint64 id = rows->asInteger(QStringLiteral("PlaylistID"));
                    // The highest ID among rows with this title is taken as the playlist just
                    // added.
                    for (rows->moveNext(); !rows->eof(); rows->moveNext())
                        id = std::max(id, rows->asInteger(QStringLiteral("PlaylistID")));
                    return int(id);
                });
}

qint64 highestIndex(Database& db, int playlistID, const QString& playlistName) {
    // Its result is the starting point for the new tracks, which addPlaylistTracks numbers from
    // one above it.
    return step(QStringLiteral("Error finding nextIx in %1.").arg(quoted(playlistName)), [&] {
        return db
            .openRecordset(
                QStringLiteral(
                    "SELECT MAX(Index) AS [NextIx] FROM PlaylistTrack WHERE PlaylistID = ") +
                number(playlistID))
            ->value(0)
            .toLongLong();
    });
}

void addPlaylistTracks(Database& db, int playlistID, const QString& playlistName,
                       const QString& trackIDs, qint64 index) {
    const QString message =
        QStringLiteral("Error adding PlaylistTracks to %1.").arg(quoted(playlistName));
    // Fields are split on commas and trimmed, so "7, 9" gives "7" and "9". An empty trackIDs gives
    // one empty field, which is rejected.
    for (const QString& field : trackIDs.split(u',')) {
        const QString trackID = field.trimmed();
        // A bad ID throws before its insert; the caller's rollback then also undoes the rows
        // already added.
        if (!isDecimalID(trackID)) throw DatabaseError(message);
        step(message, [&] {
            return db.execute(
                QStringLiteral("INSERT INTO PlaylistTrack (PlaylistID, Index, TrackID) VALUES (") +
                number(playlistID) + QStringLiteral(", ") + number(++index) + QStringLiteral(", ") +
                trackID + QStringLiteral(");"));
        });
    }
}

void updateCounters(Database& db, int playlistID, const QString& playlistName) {
    const QString id = number(playlistID);
    // Read after the inserts, inside the same transaction, so both figures include the new tracks.
    // These two reads are outside step, so their errors keep the database's own message.
    const qint64 count = countOf(
        db, QStringLiteral("SELECT COUNT(*) AS [Count] FROM PlaylistTrack WHERE PlaylistID = ") +
                id + u';');
    const qint64 total =
        db.openRecordset(QStringLiteral("SELECT SUM(Track.Length) AS [TotalTime] FROM "
                                        "PlaylistTrack INNER JOIN Track ON PlaylistTrack.TrackID "
                                        "= Track.TrackID WHERE (((PlaylistID)=") +
                         id + QStringLiteral("));"))
            ->asInteger(QStringLiteral("TotalTime"));
    step(QStringLiteral("Error updating Playlist counters in %1.").arg(quoted(playlistName)), [&] {
        return db.execute(QStringLiteral("UPDATE Playlist SET Playlist.PlayingTime = ") +
                          number(total) + QStringLiteral(", Playlist.NumberOfTracks = ") +
                          number(count) + QStringLiteral(" WHERE (((PlaylistID)= ") + id +
                          QStringLiteral("));"));
    });
}

}  // namespace

// --- Playlists ------------------------------------------------------------------------

bool OpenPlaylists(Database& db, std::unique_ptr<Recordset>& recordset) {
    // Types below 2 are listed here; OpenEditablePlaylists narrows the list to type 0.
    return openInto(
        db, recordset,
        kPlaylistsSelect + QStringLiteral("(((Playlist.PlaylistType)<2)) ORDER BY Playlist.Title;"),
        false);
}

int CountPlaylists(Database& db) {
    return countOf(db, QStringLiteral("SELECT Count(*) AS [Count] FROM Playlist WHERE "
                                      "(Playlist.PlaylistType < 2);"));
}

bool OpenEditablePlaylists(Database& db, std::unique_ptr<Recordset>& recordset) {
    return openInto(
        db, recordset,
        kPlaylistsSelect + QStringLiteral("(((Playlist.PlaylistType)=0)) ORDER BY Playlist.Title;"),
        false);
}

int CountEditablePlaylists(Database& db) {
    return countOf(db, QStringLiteral("SELECT Count(*) AS [Count] FROM Playlist WHERE "
                                      "(((Playlist.PlaylistType)=0));"));
}

bool PlaylistTitleExists(Database& db, const QString& title) {
    try {
        return countOf(db, QStringLiteral("SELECT COUNT(*) AS [Count] FROM Playlist WHERE "
                                          "(((Title)=") +
                               JetTextLiteral(title) + QStringLiteral("));")) == 1;
    } catch (const DatabaseError&) {
        return false;
    }
}

QString GetPlaylistTitle(Database& db, int playlistID) {
    try {
        return db
            .openRecordset(QStringLiteral("SELECT TITLE FROM Playlist WHERE (((PlaylistID)=") +
                           number(playlistID) + QStringLiteral("));"))
            ->asText(QStringLiteral("Title"));
    } catch (const DatabaseError&) {
        // An empty title stands for a failed query.
        return {};
    }
}

int GetPlaylistCreatedByID(Database& db, const QString& name) {
    const QString value = JetTextLiteral(name);
    const QString select = QStringLiteral(
                               "SELECT PlaylistCreatedByID, PlaylistCreatedBy FROM "
                               "PlaylistCreatedBy WHERE (((PlaylistCreatedBy)=") +
                           value + QStringLiteral("));");
    const auto find = [&] {
        std::unique_ptr<Recordset> rows;
        // -1 when the query fails or finds no row.
        return openInto(db, rows, select, true)
                   ? int(rows->asInteger(QStringLiteral("PlaylistCreatedByID")))
                   : -1;
    };
    if (const int id = find(); id != -1) return id;
    // The name is stored as both the value and its sort key. After the insert, a second lookup
    // returns the new ID.
    if (!executes(db, QStringLiteral("INSERT INTO PlaylistCreatedBy (PlaylistCreatedBy, SortBy) "
                                     "VALUES (") +
                          value + QStringLiteral(", ") + value + QStringLiteral(");")))
        return -1;
    return find();
}

void AddTracksToPlaylist(Database& db, int playlistID, const QString& playlistName,
                         const QString& createdBy, const QString& trackIDs, QString& errorMessage) {
    // Cleared first, so an empty message on return means success.
    errorMessage.clear();
    // An ID of 0 means the playlist is new and must be made from its name.
    if (playlistID == 0 && playlistName.isEmpty()) {
        errorMessage = QStringLiteral("No PlaylistID or PlaylistName");
        return;
    }
    try {
        // The transaction starts before the new playlist is added, so a later failure removes that
        // playlist as well.
        db.beginTrans();
        if (playlistID == 0) playlistID = addPlaylist(db, playlistName, createdBy);
        addPlaylistTracks(db, playlistID, playlistName, trackIDs,
                          highestIndex(db, playlistID, playlistName));
        updateCounters(db, playlistID, playlistName);
        db.commitTrans();
    } catch (const DatabaseError& error) {
        // Every step reports through DatabaseError, so one rollback covers a failure at any point.
        db.rollback();
        errorMessage = error.message();
    }
}

// --- Ratings --------------------------------------------------------------------------

int GetTrackRating(Database& db, int trackID) {
    return ratingOf(db, QStringLiteral("SELECT Track.PersonalRatingID FROM Track WHERE "
                                       "Track.TrackID=") +
                            number(trackID) + u';');
}

int GetAlbumRating(Database& db, int albumID) {
    return ratingOf(db, QStringLiteral("SELECT Album.PersonalRatingID FROM Album WHERE "
                                       "Album.AlbumID=") +
                            number(albumID) + u';');
}

bool SetTrackRating(Database& db, int trackID, int ratingID) {
    // LastModified is stamped along with the rating.
    return executes(db, QStringLiteral("UPDATE Track SET Track.PersonalRatingID = ") +
                            number(ratingID) +
                            QStringLiteral(", Track.LastModified = Now() WHERE "
                                           "(((Track.TrackID)=") +
                            number(trackID) + QStringLiteral("));"));
}

bool SetAlbumRating(Database& db, int albumID, int ratingID) {
    return executes(db, QStringLiteral("UPDATE Album SET Album.PersonalRatingID = ") +
                            number(ratingID) +
                            QStringLiteral(", Album.LastModified = Now() WHERE "
                                           "(((Album.AlbumID)=") +
                            number(albumID) + QStringLiteral("));"));
}

bool OpenPersonalRatings(Database& db, std::unique_ptr<Recordset>& recordset) {
    // Ordered by SortBy, the rating list's own order.
    return openInto(db, recordset,
                    QStringLiteral("SELECT * FROM PersonalRating ORDER BY PersonalRating.SortBy;"),
                    false);
}

// --- Play history ---------------------------------------------------------------------

bool RegisterTrackPlay(Database& db, const QString& trackID, const QString& user,
                       const QString& computer) {
    // trackID goes into both statements as raw text, so it must be bare digits.
    if (!isDecimalID(trackID)) return false;
    // The count and the history line are kept together, also when the program is killed
    // between the two.
    try {
        db.beginTrans();
        db.execute(QStringLiteral("UPDATE Track SET Track.LastPlayed = Now(),  "
                                  "Track.LastModified = Now(),  Track.PlayCount = "
                                  "Track.PlayCount + 1 WHERE (((Track.TrackID)=") +
                   trackID + QStringLiteral("));"));
        db.execute(QStringLiteral("INSERT INTO PlayHistory (TrackID, [Date], [User], "
                                  "[Computer]) VALUES (") +
                   trackID + QStringLiteral(", Now(), ") + JetTextLiteral(user) +
                   QStringLiteral(", ") + JetTextLiteral(computer) + QStringLiteral(");"));
        db.commitTrans();
        return true;
    } catch (const DatabaseError&) {
        db.rollback();
        return false;
    }
}

bool RegisterAlbumPlay(Database& db, const QString& albumID) {
    // albumID goes into the statement as raw text, so it must be bare digits.
    if (!isDecimalID(albumID)) return false;
    return executes(db, QStringLiteral("UPDATE Album SET Album.LastPlayed = Now(),  "
                                       "Album.LastModified = Now(),  Album.PlayCount = "
                                       "Album.PlayCount + 1 WHERE (((Album.AlbumID)=") +
                            albumID + QStringLiteral("));"));
}

// --- Track and album details ----------------------------------------------------------

bool OpenTrackDetails(Database& db, std::unique_ptr<Recordset>& recordset, int trackID) {
    // The LEFT JOINs keep a track that has no genre or audio file; needRecord makes an unknown ID
    // return false.
    return openInto(db, recordset,
                    QStringLiteral("SELECT Track.*, Genre.Genre, AudioFileLink.Folder, "
                                   "AudioFileLink.Filename FROM (Track LEFT JOIN Genre ON "
                                   "Track.PrimaryGenreID = Genre.GenreID) LEFT JOIN AudioFileLink "
                                   "ON Track.TrackID = AudioFileLink.TrackID WHERE "
                                   "(((Track.TrackID)=") +
                        number(trackID) + QStringLiteral("));"),
                    true);
}

bool OpenAlbumDetails(Database& db, std::unique_ptr<Recordset>& recordset, int albumID) {
    return openInto(db, recordset,
                    QStringLiteral("SELECT * FROM Album WHERE (((Album.AlbumID)=") +
                        number(albumID) + QStringLiteral("));"),
                    true);
}

QString GetTrackArtistText(Database& db, int trackID, const QString& separators) {
    return artistText(
        db, artistStatement(QStringLiteral("ArtistTrackLink"), QStringLiteral("TrackID"), trackID),
        separators);
}

QString GetAlbumArtistText(Database& db, int albumID, const QString& separators) {
    return artistText(
        db, artistStatement(QStringLiteral("ArtistAlbumLink"), QStringLiteral("AlbumID"), albumID),
        separators);
}

QString ComposeArtistText(const QStringList& names, const QStringList& roles,
                          const QString& separators) {
    // The first character of separators joins list items and the second, padded with spaces,
    // precedes the last. With ",&", names A, B, C and roles "", "feat.", "feat.", the result is "A
    // feat. B & C"; with all roles empty it is "A, B & C".
    const QString listSeparator = separators.left(1);
    const QString lastSeparator = u' ' + separators.mid(1, 1) + u' ';
    const qsizetype rows = names.size();
    QString text;
    // roles must have at least as many entries as names; empty names give empty text.
    for (qsizetype j = 0; j < rows;) {
        if (roles[j].isEmpty()) {
            if (j == 0)
                text = names[j];
            else if (j == rows - 1)
                text += lastSeparator + names[j];
            else
                text += listSeparator + u' ' + names[j];
            ++j;
            continue;
        }
        // A role starts a group: this row and the rows right after it with the same role.
        qsizetype group = 1;
        while (j + group < rows && roles[j + group] == roles[j]) ++group;
        for (qsizetype k = 1; k <= group; ++k) {
            const QString& name = names[j + k - 1];
            if (group == 1 || k == 1)
                text += u' ' + roles[j] + u' ' + name;
            else if (k == group)
                text += lastSeparator + name;
            else
                text += listSeparator + u' ' + name;
        }
        j += group;
    }
    return text;
}

// --- Pictures -------------------------------------------------------------------------

bool OpenAlbumImage(Database& db, std::unique_ptr<Recordset>& recordset, int albumID, int index) {
    return openInto(db, recordset,
                    QStringLiteral("SELECT * FROM AlbumImage WHERE (((AlbumImage.AlbumID)=") +
                        number(albumID) + QStringLiteral(") AND ((AlbumImage.Index)=") +
                        number(index) + QStringLiteral("));"),
                    true);
}

QList<qint64> BlobChunkLengths(qint64 size) {
    // A size of two and a half chunks gives two full lengths and one half. An exact multiple, or a
    // size of 0, ends with a zero length.
    QList<qint64> lengths(size / BlobChunkSize, BlobChunkSize);
    lengths.append(size % BlobChunkSize);
    return lengths;
}

namespace {

void replaceContent(QBuffer& stream, const QByteArray& content) {
    // QBuffer ignores setData while it is open, so it is closed first and then reopened at
    // position 0.
    stream.close();
    stream.setData(content);
    stream.open(QIODevice::ReadWrite);
}

}  // namespace

void ReadBlobToStream(QBuffer& stream, const Recordset& recordset, const QString& column) {
    // Emptied first, so on failure the stream holds only the chunks read before the error.
    replaceContent(stream, {});
    try {
        qint64 offset = 0;
        for (const qint64 length : BlobChunkLengths(recordset.fieldSize(column))) {
            const QByteArray chunk = recordset.getChunk(column, offset, length);
            // A null chunk adds nothing, but the offset still moves on by the chunk's length.
            if (!chunk.isNull()) stream.write(chunk);
            offset += length;
        }
    } catch (const DatabaseError&) {
        // What was read so far stays.
    }
    // Rewound so that readers, such as DecompressStream or a picture loader, start at the first
    // byte.
    stream.seek(0);
}

bool DecompressStream(QBuffer& stream) {
    // Far beyond any picture: a larger result is taken for damaged or hostile data.
    constexpr qint64 kMaxInflated = qint64(256) << 20;
    constexpr int kChunk = 4096;
    // Refers into the stream's own data, which stays valid until replaceContent replaces it after
    // inflate has finished.
    const QByteArray& packed = stream.data();
    z_stream z{};
    // On this and every other failure, the stream is left as it was.
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    z.avail_in = uInt(packed.size());
    QByteArray inflated;
    char chunk[kChunk];
    int result = Z_OK;
    // Stops at stream end, on an error, or past the limit; at the limit the result is still Z_OK,
    // so the function returns false.
    while (result == Z_OK && inflated.size() <= kMaxInflated) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = kChunk;
        result = inflate(&z, Z_NO_FLUSH);
        // Only the bytes inflate produced are appended: kChunk minus the space it left unused.
        inflated.append(chunk, kChunk - qsizetype(z.avail_out));
    }
    inflateEnd(&z);
    // Empty or truncated input ends with an error such as Z_BUF_ERROR instead of Z_STREAM_END, so
    // the function returns false.
    if (result != Z_STREAM_END) return false;
    replaceContent(stream, inflated);
    return true;
}
