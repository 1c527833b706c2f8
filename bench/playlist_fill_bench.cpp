// Fills playlist entries the way the player does: for each track its details, its artist
// text, its album and the album's artist text, with statements built as text and run through
// the database layer. The peer does the same four look-ups on the same file with SQLite
// statements prepared once, values bound as parameters.
//
// Usage: playlist_fill_bench [tracks=10000] [runs=5]

#include "data/catraxx_queries.h"
#include "data/collection_schema.h"
#include "data/database.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <sqlite3.h>
#include <stdexcept>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

// One playlist entry as both fill paths produce it; main compares title, artist, album, album
// artist, file name and number between the two lists.
struct Entry {
    QString title, artist, album, albumArtist, folder, filename;
    qint64 number = 0, length = 0;
};

// The same separators go to GetTrackArtistText on the player's path and to ComposeArtistText on
// the peer's, so both paths compose the same artist text.
const QString kSeparators = QStringLiteral(",&");

// SQLITE_DONE and SQLITE_ROW also count as success so that the results of sqlite3_step can pass
// through check; any other code throws with the connection's last message.
void check(sqlite3* db, int result) {
    if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

// A length of -1 makes SQLite read the SQL up to its terminating NUL; the caller owns the
// statement and must finalize it.
sqlite3_stmt* prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    check(db, sqlite3_prepare_v2(db, sql, -1, &statement, nullptr));
    return statement;
}

// A collection of tracks on albums of ten tracks, each with one to three artists, some
// with roles, and an audio file.
void fillCollection(const QString& fileName, int tracks) {
    // CreateCollection makes the schema first; only then does the raw SQLite connection open the
    // same file to fill it.
    CreateCollection(fileName);
    sqlite3* db = nullptr;
    check(db, sqlite3_open(QFile::encodeName(fileName).constData(), &db));
    // The transaction opened here is committed after all inserts, so the whole collection is
    // written in one commit. Two genres are added for PrimaryGenreID to point at, and two roles
    // for RoleID.
    check(db, sqlite3_exec(db,
                           "BEGIN; INSERT INTO Genre (Genre) VALUES ('Rock'), ('Jazz'); "
                           "INSERT INTO ArtistRole (ArtistRole) VALUES ('Vocals'), ('Guitar');",
                           nullptr, nullptr, nullptr));
    sqlite3_stmt* album =
        prepare(db, "INSERT INTO Album (AlbumID, Title) VALUES (?1, 'Album ' || ?1)");
    sqlite3_stmt* person =
        prepare(db, "INSERT INTO ArtistPerson (ArtistPersonID, Name) VALUES (?1, 'Artist ' || ?1)");
    // Every column is derived from the one bound ID: track 23 gets Length 180 + 23 % 120 = 203,
    // Index 4, AlbumID 3 and genre 2.
    sqlite3_stmt* track = prepare(
        db,
        "INSERT INTO Track (TrackID, Title, Length, \"Index\", AlbumID, PrimaryGenreID) "
        "VALUES (?1, 'Track ' || ?1, 180 + ?1 % 120, ?1 % 10 + 1, ?1 / 10 + 1, ?1 % 2 + 1)");
    // Track 23's file becomes folder 'Album 3', file name '23.flac'.
    sqlite3_stmt* file = prepare(db,
                                 "INSERT INTO AudioFileLink (TrackID, Folder, Filename) "
                                 "VALUES (?1, 'Album ' || (?1 / 10 + 1), ?1 || '.flac')");
    sqlite3_stmt* trackArtist = prepare(
        db, "INSERT INTO ArtistTrackLink (TrackID, ArtistPersonID, RoleID) VALUES (?1, ?2, ?3)");
    sqlite3_stmt* albumArtist = prepare(
        db, "INSERT INTO ArtistAlbumLink (AlbumID, ArtistPersonID, RoleID) VALUES (?1, ?2, ?3)");
    // Binds the values to parameters 1, 2, … in order, steps once and resets, so each prepared
    // insert can run again with new values.
    const auto run = [db](sqlite3_stmt* statement, std::initializer_list<qint64> values) {
        int i = 0;
        for (qint64 value : values) sqlite3_bind_int64(statement, ++i, value);
        check(db, sqlite3_step(statement));
        sqlite3_reset(statement);
    };
    // One album more than tracks / 10 covers the highest AlbumID: with 10,000 tracks, track 10,000
    // has AlbumID 10000 / 10 + 1 = 1001.
    const int albums = tracks / 10 + 1;
    // At least ten people, so that the offsets used for track artists land on different people
    // even in a tiny collection.
    const int people = std::max(10, tracks / 5);
    for (int id = 1; id <= people; ++id) run(person, {id});
    for (int id = 1; id <= albums; ++id) {
        run(album, {id});
        run(albumArtist, {id, id % people + 1, 0});
    }
    for (int id = 1; id <= tracks; ++id) {
        run(track, {id});
        run(file, {id});
        // k runs from 0 to id % 3, giving one to three artists; with 10 people, track 5 gets
        // people 6, 3 and 10. Tracks whose ID is a multiple of 4 get role 1.
        for (int k = 0; k <= id % 3; ++k)
            run(trackArtist, {id, (id + k * 7) % people + 1, id % 4 == 0 ? 1 : 0});
    }
    // The statements are finalized before COMMIT.
    for (sqlite3_stmt* s : {album, person, track, file, trackArtist, albumArtist})
        sqlite3_finalize(s);
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
    sqlite3_close(db);
}

// The player's way: statements built as text, through the database layer.
QList<Entry> fillOurs(Database& db, int tracks) {
    QList<Entry> entries;
    entries.reserve(tracks);
    std::unique_ptr<Recordset> track;
    std::unique_ptr<Recordset> album;
    // OpenTrackDetails refills the same recordset for each ID, and a missing track aborts the
    // benchmark; an album that is not found leaves the album title empty.
    for (int id = 1; id <= tracks; ++id) {
        if (!OpenTrackDetails(db, track, id)) throw std::runtime_error("track not found");
        Entry e;
        e.title = track->asText(QStringLiteral("Title"));
        e.length = track->asInteger(QStringLiteral("Length"));
        e.number = track->asInteger(QStringLiteral("Index"));
        e.folder = track->asText(QStringLiteral("Folder"));
        e.filename = track->asText(QStringLiteral("Filename"));
        e.artist = GetTrackArtistText(db, id, kSeparators);
        const int albumID = int(track->asInteger(QStringLiteral("AlbumID")));
        if (OpenAlbumDetails(db, album, albumID)) e.album = album->asText(QStringLiteral("Title"));
        e.albumArtist = GetAlbumArtistText(db, albumID, kSeparators);
        entries.append(e);
    }
    return entries;
}

// Reads the column as UTF-8 with its byte count, so the text is not cut at the first NUL.
QString text(sqlite3_stmt* statement, int column) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                             sqlite3_column_bytes(statement, column));
}

// The ID is bound to the statement's only parameter; names come from column 2 and roles from
// column 3 of every row, and the reset leaves the statement ready for the next ID.
QString artistText(sqlite3_stmt* statement, qint64 id) {
    sqlite3_bind_int64(statement, 1, id);
    QStringList names, roles;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        names.append(text(statement, 2));
        roles.append(text(statement, 3));
    }
    sqlite3_reset(statement);
    return ComposeArtistText(names, roles, kSeparators);
}

// The peer: the same four statements, prepared once, the IDs bound as parameters.
QList<Entry> fillPrepared(sqlite3* db, int tracks) {
    sqlite3_stmt* track = prepare(
        db,
        "SELECT Track.*, Genre.Genre, AudioFileLink.Folder, AudioFileLink.Filename FROM "
        "(Track LEFT JOIN Genre ON Track.PrimaryGenreID = Genre.GenreID) LEFT JOIN "
        "AudioFileLink ON Track.TrackID = AudioFileLink.TrackID WHERE (((Track.TrackID)=?));");
    sqlite3_stmt* album = prepare(db, "SELECT * FROM Album WHERE (((Album.AlbumID)=?));");
    const char* artists =
        "SELECT %1.%2, ArtistPerson.ArtistPersonID, ArtistPerson.Name, ArtistRole.ArtistRole "
        "FROM (%1 INNER JOIN ArtistPerson ON %1.ArtistPersonID = ArtistPerson.ArtistPersonID) "
        "LEFT JOIN ArtistRole ON %1.RoleID = ArtistRole.ArtistRoleID WHERE (((%1.%2)=?));";
    sqlite3_stmt* trackArtists = prepare(
        db, QString::fromLatin1(artists).arg("ArtistTrackLink", "TrackID").toUtf8().constData());
    sqlite3_stmt* albumArtists = prepare(
        db, QString::fromLatin1(artists).arg("ArtistAlbumLink", "AlbumID").toUtf8().constData());
    // Track.* is TrackID, Title, Length, Index, AlbumID, ...; then Genre, Folder, Filename.
    const int filename = sqlite3_column_count(track) - 1, folder = filename - 1;
    QList<Entry> entries;
    entries.reserve(tracks);
    for (int id = 1; id <= tracks; ++id) {
        sqlite3_bind_int64(track, 1, id);
        if (sqlite3_step(track) != SQLITE_ROW) throw std::runtime_error("track not found");
        Entry e;
        // Columns 1 to 4 rely on the order of Track.* given in the comment above.
        e.title = text(track, 1);
        e.length = sqlite3_column_int64(track, 2);
        e.number = sqlite3_column_int64(track, 3);
        const qint64 albumID = sqlite3_column_int64(track, 4);
        e.folder = text(track, folder);
        e.filename = text(track, filename);
        // The track's values are already copied into QStrings, so the statement can be reset
        // before the artist and album statements run.
        sqlite3_reset(track);
        e.artist = artistText(trackArtists, id);
        sqlite3_bind_int64(album, 1, albumID);
        if (sqlite3_step(album) == SQLITE_ROW) e.album = text(album, 1);
        sqlite3_reset(album);
        e.albumArtist = artistText(albumArtists, albumID);
        entries.append(e);
    }
    // The statements are prepared and finalized on every call, so each timed run also pays for
    // preparing them.
    for (sqlite3_stmt* s : {track, album, trackArtists, albumArtists}) sqlite3_finalize(s);
    return entries;
}

// Sorts a copy of the values; with an even count it takes the upper of the two middle values, e.g.
// index 2 of 4.
double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The thread's processor time, so that other programs running at the same time do not count.
double timeMs(const std::function<void()>& work) {
    const auto now = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    };
    const double start = now();
    work();
    return now() - start;
}

}  // namespace

// Both counts are at least 1, so the divisions and the median below never meet an empty list.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int tracks = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    // The temporary folder and the database in it are removed when main returns.
    QTemporaryDir folder;
    const QString fileName = folder.filePath(QStringLiteral("bench.db"));
    fillCollection(fileName, tracks);

    Database db;
    db.open(fileName);
    sqlite3* peer = nullptr;
    // Opened without SQLITE_OPEN_CREATE, so this connection only works on the file that
    // fillCollection has already made.
    check(peer, sqlite3_open_v2(QFile::encodeName(fileName).constData(), &peer,
                                SQLITE_OPEN_READWRITE, nullptr));
    // Both ways must fill the same entries.
    const QList<Entry> ours = fillOurs(db, tracks);
    // This untimed run checks that both paths agree before anything is measured, and it warms the
    // page cache for both.
    const QList<Entry> theirs = fillPrepared(peer, tracks);
    for (int i = 0; i < tracks; ++i)
        if (ours[i].artist != theirs[i].artist || ours[i].title != theirs[i].title ||
            ours[i].albumArtist != theirs[i].albumArtist || ours[i].album != theirs[i].album ||
            ours[i].filename != theirs[i].filename || ours[i].number != theirs[i].number) {
            std::fprintf(stderr, "entry %d differs\n", i + 1);
            return 1;
        }

    QList<double> oursMs, peerMs;
    // Within each run the player's path goes first and the peer's second; the lists they return
    // are thrown away.
    for (int run = 0; run < runs; ++run) {
        oursMs.append(timeMs([&] { fillOurs(db, tracks); }));
        peerMs.append(timeMs([&] { fillPrepared(peer, tracks); }));
    }
    sqlite3_close(peer);
    // A ratio above 1 means the player's path is slower; 10,000 tracks in 250 ms give 40,000
    // tracks a second.
    const double a = median(oursMs), b = median(peerMs);
    std::printf("Tracks a second: ours %.0f, prepared statements %.0f\n", tracks * 1000.0 / a,
                tracks * 1000.0 / b);
    std::printf(
        "Filling %d playlist entries: ours %.1f ms, SQLite prepared statements %.1f ms, "
        "ratio %.2f\n",
        tracks, a, b, a / b);
    return 0;
}
