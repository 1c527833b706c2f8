/*
 * Builds the test collection with raw SQLite: after CreateCollection has run on the file, Writer
 * opens it and every row goes in inside one transaction. Writer::run binds QVariant values and
 * returns the first column of the first row. Albums and tracks go in first, and the later link,
 * playlist and picture rows refer to them by the ids their insertion order gives, from 1 upward.
 * The picture helpers are public so a test can compare what it reads with what was stored, and
 * query reuses Writer for one-off checks.
 */
#include "tests/support/fixture_collection.h"

#include "data/collection_schema.h"

#include <sqlite3.h>
#include <stdexcept>
#include <zlib.h>

#include <QBuffer>
#include <QFile>
#include <QImage>

namespace fixture {
namespace {

// Holds one SQLite connection for its lifetime and throws from the constructor when the file
// cannot be opened.
class Writer {
public:
    explicit Writer(const QString& fileName) {
        if (sqlite3_open(QFile::encodeName(fileName).constData(), &db_) != SQLITE_OK)
            throw std::runtime_error("cannot open " + fileName.toStdString());
    }
    ~Writer() { sqlite3_close(db_); }

    // Binds values to ?1, ?2… in order and steps once, so only the first row is ever read. An
    // INSERT … RETURNING yields its new id, while BEGIN or a plain INSERT yields a null QVariant.
    QVariant run(const QString& sql, const QVariantList& values = {}) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
        for (int i = 0; i < values.size(); ++i) bind(statement, i + 1, values[i]);
        QVariant first;
        const int step = sqlite3_step(statement);
        if (step == SQLITE_ROW) first = column(statement);
        // Finalised before the result is checked, so the throw below does not leave the statement
        // open.
        sqlite3_finalize(statement);
        if (step != SQLITE_ROW && step != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(db_));
        return first;
    }

private:
    // Null QVariants become SQL NULL, byte arrays blobs and strings UTF-8 text. Anything else is
    // bound as a 64-bit integer through toLongLong, which is how the fixture's int ids, counts and
    // flags go in.
    static void bind(sqlite3_stmt* statement, int index, const QVariant& value) {
        if (value.isNull()) {
            sqlite3_bind_null(statement, index);
        } else if (value.typeId() == QMetaType::QByteArray) {
            const QByteArray bytes = value.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because the local
            // array dies when this branch ends, before the statement steps.
            sqlite3_bind_blob(statement, index, bytes.constData(), int(bytes.size()),
                              SQLITE_TRANSIENT);
        } else if (value.typeId() == QMetaType::QString) {
            const QByteArray text = value.toString().toUtf8();
            sqlite3_bind_text(statement, index, text.constData(), int(text.size()),
                              SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_int64(statement, index, value.toLongLong());
        }
    }

    // Reads column 0 only. A NULL value falls to the default case and gives a null QVariant.
    static QVariant column(sqlite3_stmt* statement) {
        switch (sqlite3_column_type(statement, 0)) {
            case SQLITE_INTEGER: return qint64(sqlite3_column_int64(statement, 0));
            case SQLITE_TEXT:
                return QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
            case SQLITE_BLOB:
                return QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, 0)),
                                  sqlite3_column_bytes(statement, 0));
            case SQLITE_FLOAT: return sqlite3_column_double(statement, 0);
            default: return {};
        }
    }

    sqlite3* db_ = nullptr;
};

// compressBound gives worst-case room, compress2 writes the real length back into size, and the
// resize trims the array to that length.
QByteArray compressed(const QByteArray& bytes) {
    uLongf size = compressBound(uLong(bytes.size()));
    QByteArray packed(qsizetype(size), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
              reinterpret_cast<const Bytef*>(bytes.constData()), uLong(bytes.size()), 9);
    packed.resize(qsizetype(size));
    return packed;
}

void addArtists(Writer& w) {
    for (const char* genre : {"Rock", "Jazz"})
        w.run("INSERT INTO Genre (Genre) VALUES (?)", {QString::fromUtf8(genre)});
    for (const char* role : {"Vocals", "Producer"})
        w.run("INSERT INTO ArtistRole (ArtistRole) VALUES (?)", {QString::fromUtf8(role)});
    for (const char* name : {"Alice", "Bob", "Carol", "Dave"})
        w.run("INSERT INTO ArtistPerson (Name) VALUES (?)", {QString::fromUtf8(name)});
    const QVariant none;
    // Each row is the album or track id, the artist id and the role id, with none as NULL; for
    // example {2, 1, 1} links album 2 to Alice as Vocals.
    const struct {
        int id, person;
        QVariant role;
    } albumArtists[] = {{1, 1, none}, {2, 1, 1}, {2, 2, 1}, {2, 3, none}, {3, 4, 2}},
      trackArtists[] = {{1, 1, none}, {1, 2, none}, {1, 3, none}, {2, 1, none}, {3, 1, 1},
                        {3, 2, 1},    {3, 3, none}, {4, 4, 2},    {5, 4, 2}};
    for (const auto& a : albumArtists)
        w.run("INSERT INTO ArtistAlbumLink (AlbumID, ArtistPersonID, RoleID) VALUES (?, ?, ?)",
              {a.id, a.person, a.role});
    for (const auto& a : trackArtists)
        w.run("INSERT INTO ArtistTrackLink (TrackID, ArtistPersonID, RoleID) VALUES (?, ?, ?)",
              {a.id, a.person, a.role});
}

void addAlbumsAndTracks(Writer& w) {
    const QVariant none;
    const struct {
        const char* title;
        QVariant rating;
        int plays;
    } albums[] = {{"First Album", 2, 3}, {"Second Album", none, 0}, {"Third Album", 3, 0}};
    for (const auto& a : albums)
        w.run("INSERT INTO Album (Title, PersonalRatingID, PlayCount) VALUES (?, ?, ?)",
              {QString::fromUtf8(a.title), a.rating, a.plays});
    // Each row holds the title, album, number, length in seconds, genre, rating and play count,
    // then the audio link's folder and file. A null file means no link row is written.
    const struct {
        const char* title;
        int album, number;
        QVariant length, genre, rating;
        int plays;
        const char *folder, *file;
    } tracks[] = {
        {"Opening", 1, 1, 200, 1, 3, 5, "First Album", "01 Opening.flac"},
        {"Rock'n'Roll", 1, 2, 180, 1, none, 0, "First Album", "02 Rock'n'Roll.flac"},
        {"Blue", 2, 1, 240, 2, 1, 0, "Second Album", "01 Blue.ogg"},
        {"Producer's Cut", 3, 1, 300, none, 2, 0, "/music/Third Album", "01.mp3"},
        {"'); DROP TABLE Track; --", 3, 2, 100, none, none, 0, "Third Album", "02.mp3"},
        {"Unlinked", 3, 3, none, none, none, 0, nullptr, nullptr},
    };
    for (const auto& t : tracks) {
        // RETURNING hands back the new TrackID, which the audio link below needs.
        const QVariant id = w.run(
            "INSERT INTO Track (Title, AlbumID, \"Index\", Length, PrimaryGenreID, "
            "PersonalRatingID, PlayCount) VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING TrackID",
            {QString::fromUtf8(t.title), t.album, t.number, t.length, t.genre, t.rating, t.plays});
        if (t.file)
            w.run("INSERT INTO AudioFileLink (TrackID, Folder, Filename) VALUES (?, ?, ?)",
                  {id, QString::fromUtf8(t.folder), QString::fromUtf8(t.file)});
    }
}

void addPlaylists(Writer& w) {
    w.run(
        "INSERT INTO PlaylistCreatedBy (PlaylistCreatedBy, SortBy) VALUES ('CATraxx', "
        "'CATraxx')");
    const struct {
        const char* title;
        int type;
        QList<int> tracks;
    } playlists[] = {{"Favourites", 0, {1, 2, 3, 4, 5, 1, 3}},
                     {"Empty", 0, {}},
                     {"Smart Mix", 1, {3, 4}},
                     {"Hidden", 2, {}},
                     {"Twin", 0, {}},
                     {"Twin", 0, {}}};
    for (const auto& p : playlists) {
        const QVariant id = w.run(
            "INSERT INTO Playlist (Title, CreationDate, PlaylistType, CreatedByID) VALUES (?, "
            "'20240131', ?, 1) RETURNING PlaylistID",
            {QString::fromUtf8(p.title), p.type});
        // Positions start at 1, and tracks may repeat: Favourites holds tracks 1 and 3 again at
        // positions 6 and 7.
        for (int i = 0; i < p.tracks.size(); ++i)
            w.run("INSERT INTO PlaylistTrack (PlaylistID, \"Index\", TrackID) VALUES (?, ?, ?)",
                  {id, i + 1, p.tracks[i]});
        // Derives the totals from the rows just written, with ?1 binding the one id to all three
        // uses. Favourites gets 7 tracks and 200+180+240+300+100+200+240 = 1460 seconds. An empty
        // playlist gets a COUNT of 0, and COALESCE turns its null SUM into 0.
        w.run(
            "UPDATE Playlist SET NumberOfTracks = (SELECT COUNT(*) FROM PlaylistTrack WHERE "
            "PlaylistID = ?1), PlayingTime = (SELECT COALESCE(SUM(Length), 0) FROM "
            "PlaylistTrack JOIN Track USING (TrackID) WHERE PlaylistID = ?1) WHERE "
            "PlaylistID = ?1",
            {id});
    }
}

void addPictures(Writer& w) {
    const char* ratings[] = {"Poor", "Good", "Excellent"};
    // SortBy is 4 - id, so ratings 1, 2 and 3 sort as 3, 2 and 1.
    for (int id = 1; id <= 3; ++id)
        w.run("INSERT INTO PersonalRating (PersonalRating, SortBy, RatingImage) VALUES (?, ?, ?)",
              {QString::fromUtf8(ratings[id - 1]), 4 - id, ratingPicture(id)});
    const QString insert = QStringLiteral(
        "INSERT INTO AlbumImage (AlbumID, \"Index\", ImageType, ImageExternal, "
        "ImageCompressed, Image, ImageFilename) VALUES (?, ?, ?, ?, ?, ?, ?)");
    // Values follow the column list: album, index, image type, external flag, compressed flag,
    // image bytes and file name.
    w.run(insert, {1, 1, 3, 0, 0, albumPicture(), QVariant()});
    w.run(insert, {1, 2, 3, 0, 1, compressed(albumPicture()), QVariant()});
    w.run(insert, {1, 3, 2, 1, 0, QVariant(), QStringLiteral("covers/first-back.jpg")});
    w.run(insert, {2, 1, 0, 0, 0, chunkSizedPicture(), QVariant()});
}

}  // namespace

QString makeCollection(const QString& fileName) {
    CreateCollection(fileName);
    // An exception from any insert skips the COMMIT below.
    Writer w(fileName);
    w.run("BEGIN");
    addAlbumsAndTracks(w);
    addArtists(w);
    addPlaylists(w);
    addPictures(w);
    w.run("COMMIT");
    return fileName;
}

QByteArray ratingPicture(int ratingID) {
    // A 1x1 GIF whose one colour tells the ratings apart.
    QByteArray gif = QByteArray::fromHex(
        "474946383961010001008000000000000000002c00000000010001000002024401003b");
    // Ratings 1, 2 and 3 write 60, 120 and 180 into byte 13, so no two rating pictures are equal.
    gif[13] = char(ratingID * 60);
    return gif;
}

QByteArray albumPicture() {
    // Red is x * 5 and green y * 7, at most 235 and 217, so every channel stays in range and the
    // pixels are the same on every call.
    QImage image(48, 32, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(x * 5, y * 7, 90));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

QByteArray chunkSizedPicture() {
    // Each byte is (i * 7919) >> 5 cut to a char; i = 1 gives 247. The first two bytes are then
    // replaced by "BM".
    QByteArray bytes(262144, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 7919) >> 5);
    bytes.replace(0, 2, "BM");
    return bytes;
}

QVariant query(const QString& fileName, const QString& sql, const QVariantList& values) {
    // The temporary Writer closes its connection as soon as this statement has run.
    return Writer(fileName).run(sql, values);
}

}  // namespace fixture
