/*
 * Writes scanned audio files into the collection's SQLite database through cached prepared
 * statements; rows() and run() bind QVariants and read results, and the other methods build on
 * them. writeTrack() files one track: it finds or makes the album by an import key and reuses or
 * adds genre, role and person rows through case-folded caches. It then updates or inserts the
 * track with its file records and links its people. knownFiles() returns what earlier scans
 * recorded, and setMissing, removeTrack and removeEmptyAlbums tidy up. Writes go between begin()
 * and commit(), and the destructor rolls back a transaction left open.
 */
#include "dataserver/collection_writer.h"

#include "data/database.h"
#include "data/database_error.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The roles of the people a track's tags name beside its artists; the artists themselves
// (of the track and of the album) are linked without a role.
const QString kComposer = QStringLiteral("Composer");
const QString kConductor = QStringLiteral("Conductor");
const QString kLyricist = QStringLiteral("Lyricist");
const QString kOrchestra = QStringLiteral("Orchestra");

// Pictures beside the tracks that serve as the album's front cover, in order of preference.
const char* const kCoverFiles[] = {"folder", "cover", "front", "album"};

// AlbumImage.ImageType of a picture file's extension; -1 for other files.
int imageTypeOf(const QString& suffix) {
    // Extensions compare without regard to case, so "JPG" and "jpeg" both give 2.
    const QString lower = suffix.toLower();
    if (lower == u"bmp") return 0;
    if (lower == u"gif") return 1;
    if (lower == u"jpg" || lower == u"jpeg") return 2;
    if (lower == u"png") return 3;
    return -1;
}

void bind(sqlite3_stmt* statement, int index, const QVariant& value) {
    switch (value.typeId()) {
        // A null QVariant binds SQL NULL; every type without its own case is bound as a 64-bit
        // integer, so a bool stores as 0 or 1.
        case QMetaType::UnknownType: sqlite3_bind_null(statement, index); break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            sqlite3_bind_blob64(statement, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                                SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QString: {
            // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because the local
            // QByteArray dies at the end of the block.
            const QByteArray text = value.toString().toUtf8();
            sqlite3_bind_text64(statement, index, text.constData(), sqlite3_uint64(text.size()),
                                SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        default: sqlite3_bind_int64(statement, index, value.toLongLong());
    }
}

QVariant columnValue(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
        // Integers come back as qint64; NULL and any other column type give an invalid QVariant.
        case SQLITE_INTEGER: return qint64(sqlite3_column_int64(statement, column));
        case SQLITE_TEXT:
            return QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                sqlite3_column_bytes(statement, column));
        case SQLITE_BLOB:
            return QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)),
                              sqlite3_column_bytes(statement, column));
        default: return {};
    }
}

// A null value for an empty text or a zero number, as the collection keeps unknown facts.
QVariant orNull(const QString& text) { return text.isEmpty() ? QVariant() : QVariant(text); }
// Used for optional numbers such as seconds, track number and disc, so that 0 stores as NULL.
QVariant orNull(int number) { return number == 0 ? QVariant() : QVariant(number); }

}  // namespace

CollectionWriter::CollectionWriter(const QString& fileName)
    : db_(OpenCollectionFile(fileName, 10000)) {
    // A commit reaches the disk at the next checkpoint: a crash may lose the latest
    // transactions, never corrupt the file.
    try {
        run("PRAGMA synchronous = NORMAL");
    } catch (...) {
        // A destructor does not run when the constructor throws, so the handle is closed here
        // before the error goes on.
        sqlite3_close_v2(db_);
        throw;
    }
}

CollectionWriter::~CollectionWriter() {
    rollback();
    // Statements are finalized before the connection is closed.
    for (sqlite3_stmt* prepared : std::as_const(statements_)) sqlite3_finalize(prepared);
    sqlite3_close_v2(db_);
}

sqlite3_stmt* CollectionWriter::statement(const char* sql) {
    // The lookup creates the cache entry. If preparing fails the entry stays null, so a later call
    // tries again.
    sqlite3_stmt*& prepared = statements_[sql];
    if (!prepared && sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &prepared,
                                        nullptr) != SQLITE_OK)
        throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db_)));
    return prepared;
}

QList<QVariantList> CollectionWriter::rows(const char* sql, const QVariantList& values) {
    sqlite3_stmt* prepared = statement(sql);
    // Parameters are bound by position from 1, matching ?1, ?2 in the SQL.
    for (int i = 0; i < values.size(); ++i) bind(prepared, i + 1, values[i]);
    QList<QVariantList> result;
    int step;
    while ((step = sqlite3_step(prepared)) == SQLITE_ROW) {
        QVariantList row;
        for (int column = 0; column < sqlite3_column_count(prepared); ++column)
            row.append(columnValue(prepared, column));
        result.append(row);
    }
    // The statement is reset and its bindings cleared before the error check, so a cached
    // statement stays usable after a failure.
    sqlite3_reset(prepared);
    sqlite3_clear_bindings(prepared);
    if (step != SQLITE_DONE) throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db_)), step);
    return result;
}

QVariant CollectionWriter::run(const char* sql, const QVariantList& values) {
    const QList<QVariantList> result = rows(sql, values);
    // Returns the first column of the first row, or an invalid QVariant when there is no row; a
    // RETURNING clause yields the new id this way.
    return result.isEmpty() || result.first().isEmpty() ? QVariant() : result.first().first();
}

// Read without the general rows(): a rescan of a large collection starts with this.
QHash<QString, KnownFile> CollectionWriter::knownFiles() {
    QHash<QString, KnownFile> known;
    // The count only sizes the hash in advance.
    known.reserve(run("SELECT COUNT(*) FROM ImportedFile").toInt());
    sqlite3_stmt* files =
        statement("SELECT Path, TrackID, Size, Modified, Missing FROM ImportedFile");
    int step;
    while ((step = sqlite3_step(files)) == SQLITE_ROW)
        known.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(files, 0)),
                                       sqlite3_column_bytes(files, 0)),
                     {sqlite3_column_int(files, 1), sqlite3_column_int64(files, 2),
                      sqlite3_column_int64(files, 3), sqlite3_column_int(files, 4) != 0});
    // Reset without clearing bindings, since this statement takes no parameters.
    sqlite3_reset(files);
    if (step != SQLITE_DONE) throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db_)), step);
    return known;
}

// IMMEDIATE takes the write lock at once, so a conflict shows at begin() rather than at a later
// write.
void CollectionWriter::begin() { run("BEGIN IMMEDIATE"); }

void CollectionWriter::commit() { run("COMMIT"); }

void CollectionWriter::rollback() noexcept {
    // Rolls back only when a transaction is open, since autocommit is off inside one; errors are
    // ignored to keep this noexcept.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

int CollectionWriter::idOf(QHash<QString, int>& cache, const char* find, const char* add,
                           const QString& text) {
    // The cache key is case-folded, so "Beatles" and "beatles" share whichever id was cached
    // first, without a query. The database lookup uses the text as given.
    const QString key = text.toCaseFolded();
    auto known = cache.constFind(key);
    if (known != cache.constEnd()) return *known;
    QVariant id = run(find, {text});
    // When no row is found, one is inserted and RETURNING gives its id.
    if (id.isNull()) id = run(add, {text});
    cache.insert(key, id.toInt());
    return id.toInt();
}

// Tracks with an album artist group by album title and album artist; tracks without one by
// album title within their folder; untitled ones by their folder, whose name the album takes.
int CollectionWriter::albumFor(const ImportedTrack& track) {
    const QString folder = QFileInfo(track.path).path();
    const QString albumArtist = track.albumArtists.join(u';');
    const QStringList parts =
        track.albumTitle.isEmpty() ? QStringList{QStringLiteral("folder"), folder}
        : albumArtist.isEmpty()
            ? QStringList{QStringLiteral("album"), track.albumTitle, {}, folder}
            : QStringList{QStringLiteral("album"), track.albumTitle, albumArtist};
    // The parts are joined with the 0x1f separator. Title "X" with no album artist in "/m/a" gives
    // the four parts album, X, empty and /m/a, while an album artist gives three parts, so the two
    // kinds never collide.
    const QString key = parts.join(u'\x1f');
    // Cache keys are case-folded and the database compares with NOCASE, so keys that differ only
    // in case name one album.
    auto known = albums_.constFind(key.toCaseFolded());
    if (known != albums_.constEnd()) return *known;
    QVariant id = run("SELECT AlbumID FROM Album WHERE ImportKey = ?1 COLLATE NOCASE", {key});
    if (id.isNull()) {
        // An untitled album takes the folder's last name: "/m/Live 1999" gives "Live 1999".
        const QString title =
            track.albumTitle.isEmpty() ? QFileInfo(folder).fileName() : track.albumTitle;
        id = run(
            "INSERT INTO Album (Title, ImportKey, LastModified) VALUES (?1, ?2, datetime('now', "
            "'localtime')) RETURNING AlbumID",
            {title, key});
        // Without album artists, the track's own artists are linked to the new album; an album
        // found again gets no new links.
        const QStringList& artists =
            track.albumArtists.isEmpty() ? track.artists : track.albumArtists;
        for (const QString& name : artists)
            run("INSERT INTO ArtistAlbumLink (AlbumID, ArtistPersonID) VALUES (?1, ?2)",
                {id, idOf(artists_, "SELECT ArtistPersonID FROM ArtistPerson WHERE Name = ?1",
                          "INSERT INTO ArtistPerson (Name) VALUES (?1) RETURNING ArtistPersonID",
                          name)});
    }
    // Cached for found and new albums alike.
    albums_.insert(key.toCaseFolded(), id.toInt());
    return id.toInt();
}

void CollectionWriter::linkArtists(const ImportedTrack& track, int trackID) {
    // The track's artists come first and carry a NULL role.
    const std::pair<const QStringList*, QString> groups[] = {{&track.artists, {}},
                                                             {&track.composers, kComposer},
                                                             {&track.conductors, kConductor},
                                                             {&track.lyricists, kLyricist},
                                                             {&track.orchestras, kOrchestra}};
    for (const auto& [names, role] : groups) {
        const QVariant roleID =
            role.isEmpty()
                ? QVariant()
                : QVariant(idOf(roles_, "SELECT ArtistRoleID FROM ArtistRole WHERE ArtistRole = ?1",
                                "INSERT INTO ArtistRole (ArtistRole) VALUES (?1) RETURNING "
                                "ArtistRoleID",
                                role));
        for (const QString& name : *names)
            run("INSERT INTO ArtistTrackLink (TrackID, ArtistPersonID, RoleID) VALUES (?1, ?2, "
                "?3)",
                {trackID,
                 idOf(artists_, "SELECT ArtistPersonID FROM ArtistPerson WHERE Name = ?1",
                      "INSERT INTO ArtistPerson (Name) VALUES (?1) RETURNING ArtistPersonID", name),
                 roleID});
    }
}

int CollectionWriter::writeTrack(const ImportedTrack& track, int trackID,
                                 const QString& audioFolder) {
    const int albumID = albumFor(track);
    // COALESCE keeps the first release date and label an album gets, so later tracks only fill
    // gaps; an empty value binds NULL and changes nothing.
    if (!track.released.isEmpty() || !track.label.isEmpty())
        run("UPDATE Album SET Released = COALESCE(Released, ?2), Label = COALESCE(Label, ?3) "
            "WHERE AlbumID = ?1",
            {albumID, orNull(track.released), orNull(track.label)});
    const QVariant genreID =
        track.genre.isEmpty()
            ? QVariant()
            : QVariant(idOf(genres_, "SELECT GenreID FROM Genre WHERE Genre = ?1",
                            "INSERT INTO Genre (Genre) VALUES (?1) RETURNING GenreID",
                            track.genre));
    // ?7 is the track id and is used only by the update; the insert takes the first six values.
    const QVariantList facts = {track.title, orNull(track.seconds), orNull(track.number), albumID,
                                genreID,     orNull(track.disc),    QVariant(trackID)};
    if (trackID != 0) {
        run("UPDATE Track SET Title = ?1, Length = ?2, \"Index\" = ?3, AlbumID = ?4, "
            "PrimaryGenreID = ?5, DiscNumber = ?6, LastModified = datetime('now', 'localtime') "
            "WHERE TrackID = ?7",
            facts);
        // The old people links are removed so that linkArtists below writes the current set.
        run("DELETE FROM ArtistTrackLink WHERE TrackID = ?1", {trackID});
        run("UPDATE ImportedFile SET Size = ?2, Modified = ?3, Missing = 0 WHERE TrackID = ?1",
            {trackID, track.size, track.modified});
    } else {
        trackID = run("INSERT INTO Track (Title, Length, \"Index\", AlbumID, PrimaryGenreID, "
                      "DiscNumber, LastModified) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
                      "datetime('now', 'localtime')) RETURNING TrackID",
                      facts.mid(0, 6))
                      .toInt();
        const QFileInfo file(track.path);
        const QString base = QDir::cleanPath(audioFolder) + u'/';
        // Paths inside audioFolder are stored relative to it: audioFolder "/music" and
        // "/music/a/b.mp3" give folder "a". An empty audioFolder gives base "/", which the size
        // test excludes, so the full folder is kept.
        const QString folder = base.size() > 1 && file.path().startsWith(base)
                                   ? file.path().mid(base.size())
                                   : file.path();
        run("INSERT INTO AudioFileLink (TrackID, Folder, Filename) VALUES (?1, ?2, ?3)",
            {trackID, folder, file.fileName()});
        run("INSERT INTO ImportedFile (TrackID, Path, Size, Modified) VALUES (?1, ?2, ?3, ?4)",
            {trackID, track.path, track.size, track.modified});
    }
    linkArtists(track, trackID);
    // An embedded picture becomes the cover only when the album has none yet.
    if (!track.cover.isEmpty()) addCover(albumID, track.cover, track.coverType);
    return albumID;
}

void CollectionWriter::addCover(int albumID, const QByteArray& picture, int type) {
    // The NOT EXISTS guard makes this do nothing for an album that already has an image; a new
    // image always gets index 1.
    run("INSERT INTO AlbumImage (AlbumID, \"Index\", ImageType, Image) SELECT ?1, 1, ?2, ?3 "
        "WHERE NOT EXISTS (SELECT 1 FROM AlbumImage WHERE AlbumID = ?1)",
        {albumID, type, picture});
}

void CollectionWriter::addFolderCover(int albumID, const QString& folder) {
    if (!run("SELECT 1 FROM AlbumImage WHERE AlbumID = ?1", {albumID}).isNull()) return;
    // The names in kCoverFiles are tried in order, each against all pictures, so "cover.png" loses
    // to "Folder.jpg". The part before the last dot must equal the name, ignoring case.
    const QFileInfoList pictures = QDir(folder).entryInfoList(QDir::Files | QDir::Readable);
    for (const char* name : kCoverFiles)
        for (const QFileInfo& picture : pictures) {
            const int type = imageTypeOf(picture.suffix());
            if (type < 0 ||
                picture.completeBaseName().compare(QLatin1String(name), Qt::CaseInsensitive) != 0)
                continue;
            QFile file(picture.filePath());
            // The first readable match becomes the cover; a file that cannot be opened is passed
            // over for the next candidate.
            if (file.open(QIODevice::ReadOnly)) return addCover(albumID, file.readAll(), type);
        }
}

void CollectionWriter::setMissing(int trackID, bool missing) {
    run("UPDATE ImportedFile SET Missing = ?2 WHERE TrackID = ?1", {trackID, int(missing)});
}

void CollectionWriter::removeTrack(int trackID) {
    const auto playlists =
        rows("SELECT DISTINCT PlaylistID FROM PlaylistTrack WHERE TrackID = ?1", {trackID});
    run("DELETE FROM Track WHERE TrackID = ?1", {trackID});
    for (const QVariantList& playlist : playlists)
        run("UPDATE Playlist SET NumberOfTracks = (SELECT COUNT(*) FROM PlaylistTrack WHERE "
            "PlaylistID = ?1), PlayingTime = (SELECT COALESCE(SUM(Length), 0) FROM "
            "PlaylistTrack JOIN Track USING (TrackID) WHERE PlaylistID = ?1) WHERE "
            "PlaylistID = ?1",
            {playlist.first()});
}

void CollectionWriter::removeEmptyAlbums() {
    // Only albums with an ImportKey, which albumFor sets, can be removed here.
    run("DELETE FROM Album WHERE ImportKey IS NOT NULL AND NOT EXISTS (SELECT 1 FROM Track "
        "WHERE Track.AlbumID = Album.AlbumID)");
    // The album cache is cleared because it may hold ids of deleted albums.
    albums_.clear();
}
