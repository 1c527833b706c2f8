/*
 * Creates, upgrades and checks the SQLite collection file from one embedded schema script and a
 * list of upgrade steps. CreateCollection runs the schema and then every step in one transaction,
 * so a new file starts at the current version. UpgradeCollection reads the file's user_version and
 * runs only the steps above it. CollectionSchemaProblem compares a file's tables and columns with
 * those of the base script, built once in an in-memory database, so only the version-1 layout is
 * required of a file. Every failure surfaces as DatabaseError carrying SQLite's message.
 */
#include "data/collection_schema.h"

#include "data/database_error.h"

#include <algorithm>
#include <iterator>
#include <sqlite3.h>
#include <utility>

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringList>

namespace {

// Link tables follow their track, album or playlist when it is deleted; PlayCount cannot be
// null, so that adding 1 always counts.
constexpr const char* kSchema = R"sql(
CREATE TABLE PlaylistCreatedBy (
    PlaylistCreatedByID INTEGER PRIMARY KEY AUTOINCREMENT,
    PlaylistCreatedBy TEXT COLLATE NOCASE,
    SortBy TEXT COLLATE NOCASE
);
CREATE TABLE Playlist (
    PlaylistID INTEGER PRIMARY KEY AUTOINCREMENT,
    Title TEXT COLLATE NOCASE,
    CreationDate TEXT,
    PlaylistType INTEGER NOT NULL DEFAULT 0,
    CreatedByID INTEGER,
    PlayingTime INTEGER NOT NULL DEFAULT 0,
    NumberOfTracks INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX PlaylistTitle ON Playlist (Title);
CREATE TABLE Genre (
    GenreID INTEGER PRIMARY KEY AUTOINCREMENT,
    Genre TEXT COLLATE NOCASE
);
CREATE TABLE PersonalRating (
    PersonalRatingID INTEGER PRIMARY KEY AUTOINCREMENT,
    PersonalRating TEXT COLLATE NOCASE,
    SortBy INTEGER,
    RatingImage BLOB
);
CREATE TABLE Album (
    AlbumID INTEGER PRIMARY KEY AUTOINCREMENT,
    Title TEXT COLLATE NOCASE,
    PersonalRatingID INTEGER,
    PlayCount INTEGER NOT NULL DEFAULT 0,
    LastPlayed TEXT,
    LastModified TEXT
);
CREATE TABLE Track (
    TrackID INTEGER PRIMARY KEY AUTOINCREMENT,
    Title TEXT COLLATE NOCASE,
    Length INTEGER,
    "Index" INTEGER,
    AlbumID INTEGER,
    PrimaryGenreID INTEGER,
    PersonalRatingID INTEGER,
    PlayCount INTEGER NOT NULL DEFAULT 0,
    LastPlayed TEXT,
    LastModified TEXT
);
CREATE INDEX TrackAlbumID ON Track (AlbumID);
CREATE TABLE PlaylistTrack (
    PlaylistID INTEGER NOT NULL REFERENCES Playlist (PlaylistID) ON DELETE CASCADE,
    "Index" INTEGER NOT NULL,
    TrackID INTEGER NOT NULL REFERENCES Track (TrackID) ON DELETE CASCADE,
    PRIMARY KEY (PlaylistID, "Index")
);
CREATE INDEX PlaylistTrackTrackID ON PlaylistTrack (TrackID);
CREATE TABLE AudioFileLink (
    TrackID INTEGER NOT NULL REFERENCES Track (TrackID) ON DELETE CASCADE,
    Folder TEXT,
    Filename TEXT
);
CREATE INDEX AudioFileLinkTrackID ON AudioFileLink (TrackID);
CREATE TABLE AlbumImage (
    AlbumID INTEGER NOT NULL REFERENCES Album (AlbumID) ON DELETE CASCADE,
    "Index" INTEGER NOT NULL,
    ImageType INTEGER NOT NULL DEFAULT 2,
    ImageExternal INTEGER NOT NULL DEFAULT 0,
    ImageCompressed INTEGER NOT NULL DEFAULT 0,
    Image BLOB,
    ImageFilename TEXT,
    PRIMARY KEY (AlbumID, "Index")
);
CREATE TABLE ArtistPerson (
    ArtistPersonID INTEGER PRIMARY KEY AUTOINCREMENT,
    Name TEXT COLLATE NOCASE
);
CREATE INDEX ArtistPersonName ON ArtistPerson (Name);
CREATE TABLE ArtistRole (
    ArtistRoleID INTEGER PRIMARY KEY AUTOINCREMENT,
    ArtistRole TEXT COLLATE NOCASE
);
CREATE TABLE ArtistTrackLink (
    TrackID INTEGER NOT NULL REFERENCES Track (TrackID) ON DELETE CASCADE,
    ArtistPersonID INTEGER NOT NULL REFERENCES ArtistPerson (ArtistPersonID) ON DELETE CASCADE,
    RoleID INTEGER
);
CREATE INDEX ArtistTrackLinkTrackID ON ArtistTrackLink (TrackID);
CREATE INDEX ArtistTrackLinkArtistPersonID ON ArtistTrackLink (ArtistPersonID);
CREATE TABLE ArtistAlbumLink (
    AlbumID INTEGER NOT NULL REFERENCES Album (AlbumID) ON DELETE CASCADE,
    ArtistPersonID INTEGER NOT NULL REFERENCES ArtistPerson (ArtistPersonID) ON DELETE CASCADE,
    RoleID INTEGER
);
CREATE INDEX ArtistAlbumLinkAlbumID ON ArtistAlbumLink (AlbumID);
CREATE INDEX ArtistAlbumLinkArtistPersonID ON ArtistAlbumLink (ArtistPersonID);
CREATE TABLE PlayHistory (
    TrackID INTEGER NOT NULL REFERENCES Track (TrackID) ON DELETE CASCADE,
    "Date" TEXT,
    "User" TEXT,
    Computer TEXT
);
CREATE INDEX PlayHistoryTrackID ON PlayHistory (TrackID);
)sql";

// The steps from each version to the next: kUpgrades[0] makes version 2 of version 1. A new
// version adds a step here and raises CollectionSchemaVersion.
constexpr const char* kUpgrades[] = {R"sql(
ALTER TABLE Album ADD COLUMN Released TEXT;
ALTER TABLE Album ADD COLUMN Label TEXT COLLATE NOCASE;
ALTER TABLE Album ADD COLUMN ImportKey TEXT;
CREATE INDEX AlbumImportKey ON Album (ImportKey);
ALTER TABLE Track ADD COLUMN DiscNumber INTEGER;
CREATE TABLE ImportedFile (
    TrackID INTEGER PRIMARY KEY REFERENCES Track (TrackID) ON DELETE CASCADE,
    Path TEXT NOT NULL UNIQUE,
    Size INTEGER NOT NULL,
    Modified INTEGER NOT NULL,
    Missing INTEGER NOT NULL DEFAULT 0
);
)sql"};
// The array must hold exactly one step per version after 1: with version 2 that is one step, and
// raising the version without adding a step stops the build.
static_assert(std::size(kUpgrades) == CollectionSchemaVersion - 1);

// The script that takes a file of version `from` to the current one.
QByteArray upgradeScript(int from) {
    QByteArray script;
    for (int version = std::max(from, 1); version < CollectionSchemaVersion; ++version)
        script += kUpgrades[version - 1];
    // The version is written at the end of the script, so callers that wrap it in a transaction
    // record it only together with the steps.
    return script + "PRAGMA user_version = " + QByteArray::number(CollectionSchemaVersion) + ";";
}

using TableColumns = QList<std::pair<QString, QStringList>>;

// Reads the connection's latest error, so it is only useful directly after the failing call.
[[noreturn]] void fail(sqlite3* db) { throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db))); }

// Rows of a query with one text column and at most one text parameter.
QStringList queryTexts(sqlite3* db, const char* sql, const QString& parameter = {}) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) fail(db);
    // SQLITE_STATIC makes SQLite use these bytes without copying them, so bound must stay alive
    // until the statement is finalized, which happens before it leaves scope.
    const QByteArray bound = parameter.toUtf8();
    // An empty parameter leaves ?1 unbound, which SQLite treats as NULL.
    if (!parameter.isEmpty())
        sqlite3_bind_text(statement, 1, bound.constData(), int(bound.size()), SQLITE_STATIC);
    QStringList texts;
    int step;
    // A NULL value in the column comes back as an empty text.
    while ((step = sqlite3_step(statement)) == SQLITE_ROW)
        texts.append(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
    if (step != SQLITE_DONE) {
        // The message is taken before finalizing, so it describes the failing step, and the
        // statement is released before the throw.
        const DatabaseError error(QString::fromUtf8(sqlite3_errmsg(db)));
        sqlite3_finalize(statement);
        throw error;
    }
    sqlite3_finalize(statement);
    return texts;
}

QStringList columnsOf(sqlite3* db, const QString& table) {
    return queryTexts(db, "SELECT name FROM pragma_table_info(?1)", table);
}

// The tables and columns of the schema, read once from a database made from it in memory.
const TableColumns& schemaColumns() {
    // A function-local static, so the in-memory database is built on the first call only.
    static const TableColumns columns = [] {
        sqlite3* db = nullptr;
        sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        TableColumns result;
        if (sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK) {
            // AUTOINCREMENT makes SQLite add sqlite_sequence, which the name filter drops so files
            // are not required to have it. Ordering by rowid keeps the tables in creation order.
            const QStringList tables =
                queryTexts(db,
                           "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE "
                           "'sqlite%' ORDER BY rowid");
            for (const QString& table : tables) result.append({table, columnsOf(db, table)});
        }
        sqlite3_close_v2(db);
        return result;
    }();
    return columns;
}

}  // namespace

void CreateCollection(const QString& fileName) {
    // Checked first, so an existing file is never opened or removed by the cleanup below.
    if (QFileInfo::exists(fileName))
        throw DatabaseError(QStringLiteral("The file \"%1\" exists already.").arg(fileName));
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(QFile::encodeName(fileName).constData(), &db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // The journal mode comes before BEGIN because SQLite cannot switch to WAL inside a
    // transaction. upgradeScript(1) adds every step and the final user_version, so the new file is
    // current.
    const QByteArray script =
        QByteArray("PRAGMA journal_mode = WAL; BEGIN;") + kSchema + upgradeScript(1) + "COMMIT;";
    // The short circuit keeps exec from running on a connection that failed to open.
    if (opened != SQLITE_OK ||
        sqlite3_exec(db, script.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        // db stays null only when SQLite could not allocate a connection at all, hence the fixed
        // text.
        const DatabaseError error(db ? QString::fromUtf8(sqlite3_errmsg(db))
                                     : QStringLiteral("out of memory"));
        sqlite3_close_v2(db);
        // The file and its WAL side files are removed so a failed creation leaves nothing behind.
        for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(fileName + suffix);
        throw error;
    }
    sqlite3_close_v2(db);
}

void UpgradeCollection(sqlite3* db) {
    // With no row, value(0) is empty and toInt gives 0, which upgradeScript treats as 1.
    const int version = queryTexts(db, "PRAGMA user_version").value(0).toInt();
    // sqlite3_db_readonly returns 1 for read-only, 0 for writable and -1 for an unknown name, so
    // only 1 skips. A read-only older file stays as it is.
    if (version >= CollectionSchemaVersion || sqlite3_db_readonly(db, "main") == 1) return;
    // IMMEDIATE takes the write lock at the start, so a busy file fails before any step runs.
    const QByteArray script = "BEGIN IMMEDIATE;" + upgradeScript(version) + "COMMIT;";
    if (sqlite3_exec(db, script.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        const DatabaseError error(QString::fromUtf8(sqlite3_errmsg(db)));
        // The message is kept before rolling back, because the rollback would replace it. A script
        // that stops midway leaves its transaction open, and this undoes the steps already run.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw error;
    }
}

// Returns the first problem found, in table order. Extra tables and columns are accepted. A table
// with no columns cannot exist in SQLite, so an empty list means the table is missing. Columns are
// compared without case, as SQLite identifiers are.
QString CollectionSchemaProblem(sqlite3* db) {
    for (const auto& [table, expected] : schemaColumns()) {
        const QStringList present = columnsOf(db, table);
        if (present.isEmpty())
            return QStringLiteral("The file is not a collection database: it has no table %1.")
                .arg(table);
        for (const QString& column : expected)
            if (!present.contains(column, Qt::CaseInsensitive))
                return QStringLiteral("The collection database's table %1 has no column %2.")
                    .arg(table, column);
    }
    return {};
}
