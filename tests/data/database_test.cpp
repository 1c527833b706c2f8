/*
 * Exercises the Database wrapper and the data-module helpers against a collection file built by
 * the fixture. Each test opens its own Database objects, reads or changes the file through them,
 * and checks the outcome with ask. Because ask reaches the file through fixture::query rather than
 * the Database under test, the checks see what was committed, not what a connection only holds.
 * The tests cover opening and refusing files, schema upgrade, reading recordsets, all-or-nothing
 * writes, literals turned into parameters, lock conflicts between two connections and rollback on
 * close. One test also drives the global OpenDatabase state and its log lines.
 */
#include "data/database.h"

#include "data/catraxx_database.h"
#include "data/catraxx_queries.h"
#include "data/collection_schema.h"
#include "data/data_module.h"
#include "data/log.h"
#include "tests/support/fixture_collection.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

namespace {

// Builds the fixture collection at the test environment's collection.db and returns its path;
// tests that need other files name them separately.
QString collection() { return fixture::makeCollection(testenv::path("collection.db")); }

QVariant ask(const QString& file, const char* sql, const QVariantList& values = {}) {
    return fixture::query(file, QString::fromUtf8(sql), values);
}

}  // namespace

TEST(Database, OpensOnlyCollectionDatabasesAndSaysWhatIsWrong) {
    const QString collectionFile = collection();
    const QString other = testenv::path("other.db");
    // A valid SQLite file whose only table is not one of the collection's, so it reaches the
    // missing-table message.
    fixture::query(other, QStringLiteral("CREATE TABLE Notes (Text TEXT)"));
    const QString incomplete = testenv::path("incomplete.db");
    // A real collection with one required column dropped, so the column check is reached after
    // every table is found.
    CreateCollection(incomplete);
    fixture::query(incomplete, QStringLiteral("ALTER TABLE Track DROP COLUMN PlayCount"));
    // Each case pairs a file with the exact text DatabaseError must carry: SQLite's own message
    // for a missing or non-database file, the collection check's message for the other two.
    const struct {
        QString file;
        const char* message;
    } cases[] = {
        {testenv::path("missing.db"), "unable to open database file"},
        {testenv::writeFile("notes.txt", QByteArray(4096, 'x')), "file is not a database"},
        {other, "The file is not a collection database: it has no table PlaylistCreatedBy."},
        {incomplete, "The collection database's table Track has no column PlayCount."},
    };
    // One Database serves all cases, so each failed open must leave it closed rather than half
    // open for the next case.
    Database db;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        try {
            db.open(c.file);
            // Reached only when open did not throw.
            ADD_FAILURE() << "opened";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.message().toStdString(), c.message);
        }
        EXPECT_FALSE(db.isOpen());
    }
    // After four refusals the same object still opens a real collection, which then runs in
    // write-ahead-log mode at the current schema version.
    db.open(collectionFile);
    EXPECT_TRUE(db.isOpen());
    EXPECT_EQ(ask(collectionFile, "PRAGMA journal_mode").toString(), "wal");
    EXPECT_EQ(ask(collectionFile, "PRAGMA user_version").toInt(), CollectionSchemaVersion);
    // CreateCollection refuses a file that already holds a collection.
    EXPECT_THROW(CreateCollection(collectionFile), DatabaseError);
}

TEST(Database, OpeningAFileOfTheFirstSchemaVersionUpgradesItKeepingItsRecords) {
    const QString file = collection();
    // Takes away everything added after version 1 (a table, an index and four columns) and stamps
    // the file as version 1.
    for (const char* sql :
         {"DROP TABLE ImportedFile", "DROP INDEX AlbumImportKey",
          "ALTER TABLE Album DROP COLUMN Released", "ALTER TABLE Album DROP COLUMN Label",
          "ALTER TABLE Album DROP COLUMN ImportKey", "ALTER TABLE Track DROP COLUMN DiscNumber",
          "PRAGMA user_version = 1"})
        ask(file, sql);
    Database db;
    // Opening runs the upgrade; afterwards the version is current and each re-added column and
    // table accepts a write of exactly one row.
    db.open(file);
    EXPECT_EQ(ask(file, "PRAGMA user_version").toInt(), CollectionSchemaVersion);
    EXPECT_EQ(db.execute("UPDATE Album SET Released = '1999', Label = 'L', ImportKey = 'k' "
                         "WHERE AlbumID = 1"),
              1);
    EXPECT_EQ(db.execute("UPDATE Track SET DiscNumber = 2 WHERE TrackID = 1"), 1);
    EXPECT_EQ(db.execute("INSERT INTO ImportedFile (TrackID, Path, Size, Modified) VALUES (1, "
                         "'/m/a.flac', 1, 1)"),
              1);
    // The track written before the upgrade keeps its title.
    EXPECT_EQ(ask(file, "SELECT Title FROM Track WHERE TrackID = 1").toString(), "Opening");
}

TEST(Database, AFileThatIsNoCollectionLeavesTheOpenOneOpen) {
    const QString collectionFile = collection();
    Database db;
    db.open(collectionFile);
    // A plain text file fails to open, while the file opened earlier stays open and still answers
    // queries.
    EXPECT_THROW(db.open(testenv::writeFile("notes.txt", "no database here")), DatabaseError);
    EXPECT_EQ(db.fileName(), collectionFile);
    EXPECT_EQ(db.openRecordset("SELECT Title FROM Track WHERE TrackID = 1")->asText("Title"),
              "Opening");
}

TEST(Database, OpenDatabaseSetsTheEarlyExitTextsAndTheEngineVersion) {
    // Logging goes to a file in the test folder so the lines written by the open and close calls
    // can be checked at the end.
    APPinformation.LogFilename = testenv::path("log.txt");
    LogMode = true;
    const QString missing = testenv::path("gone.db");
    // A missing file fails before SQLite is asked, and the two texts name the file and ask for
    // another.
    EXPECT_FALSE(OpenDatabase(missing));
    EXPECT_EQ(EarlyExitText1, "Database: \"" + missing + "\" does not exist!");
    EXPECT_EQ(EarlyExitText2, "Please select a correct database.");

    // A file with non-database content gets SQLite's message after "Error: " and a second line
    // about the format.
    EXPECT_FALSE(OpenDatabase(testenv::writeFile("junk.db", "no database here")));
    EXPECT_EQ(EarlyExitText1, "Error: file is not a database");
    EXPECT_EQ(EarlyExitText2, "Unrecognized database format.");

    const QString file = collection();
    // OpenCATraxxDatabase takes its file from CATinformation.DBname, sets DatabaseIsOpen and the
    // global CATdatabase, and puts the engine version into JetVersion.
    CATinformation.DBname = file;
    EXPECT_TRUE(OpenCATraxxDatabase());
    EXPECT_TRUE(DatabaseIsOpen);
    EXPECT_TRUE(CATdatabase.isOpen());
    EXPECT_TRUE(APPinformation.JetVersion.startsWith("SQLite 3."))
        << APPinformation.JetVersion.toStdString();
    EXPECT_EQ(GetPlaylistTitle(CATdatabase, fixture::Favourites), "Favourites");

    // A switch to a database that fails leaves none open.
    CATinformation.DBname = missing;
    EXPECT_FALSE(OpenCATraxxDatabase());
    EXPECT_FALSE(DatabaseIsOpen);
    EXPECT_FALSE(CATdatabase.isOpen());
    // CloseDatabase reports success even with nothing open.
    EXPECT_TRUE(CloseDatabase());
    // Logging is off again before the file is read back.
    LogMode = false;

    // The log holds the failed open with both texts joined by a slash, the successful open with
    // its file name, and the close, each writer name padded to 30 characters.
    const QString log = QString::fromUtf8(testenv::readFile(APPinformation.LogFilename));
    for (const QString& line :
         {QStringLiteral("TDM.OpenDatabase               - Error: file is not a "
                         "database/Unrecognized database format."),
          "TDM.OpenDatabase               - " + file + " is now open",
          QStringLiteral("TDM.CloseDatabase              - Database is now closed")})
        EXPECT_TRUE(log.contains(line)) << line.toStdString();
}

TEST(Database, RecordsReadByNameWithNullsAsZeroAndEmptyText) {
    Database db;
    db.open(collection());
    // Column names are matched without regard to case, so TITLE, length and Title all find their
    // column.
    auto track = db.openRecordset(
        QStringLiteral("SELECT * FROM Track WHERE TrackID = %1").arg(fixture::Unlinked));
    ASSERT_EQ(track->recordCount(), 1);
    EXPECT_EQ(track->asText(QStringLiteral("TITLE")), "Unlinked");
    // A NULL stays null through value, but reads as 0 through asInteger, as an empty string
    // through asText and as false through asBoolean.
    EXPECT_TRUE(track->value(QStringLiteral("Length")).isNull());
    EXPECT_EQ(track->asInteger(QStringLiteral("length")), 0);
    EXPECT_EQ(track->asText(QStringLiteral("LastPlayed")), "");
    EXPECT_FALSE(track->asBoolean(QStringLiteral("PersonalRatingID")));
    // A column named Index reads by name like any other.
    EXPECT_EQ(track->asInteger(QStringLiteral("Index")), 3);
    // A name that is not among the selected columns throws instead of giving null.
    EXPECT_THROW(track->value(QStringLiteral("Artist")), DatabaseError);

    // The records stay with their owner, whatever happens to the database afterwards.
    db.execute(QStringLiteral("UPDATE Track SET Title = 'Renamed' WHERE TrackID = 6"));
    // The update and the close both come after the rows were read, so the recordset still shows
    // the title it read.
    db.close();
    EXPECT_EQ(track->asText(QStringLiteral("Title")), "Unlinked");
    // Moving past the single row sets eof; reading by position there throws, and a closed Database
    // refuses new recordsets.
    track->moveNext();
    EXPECT_TRUE(track->eof());
    EXPECT_THROW(track->value(0), DatabaseError);
    EXPECT_THROW(db.openRecordset(QStringLiteral("SELECT 1")), DatabaseError);
}

TEST(Database, StatementsThatChangeDataChangeAllOrNothing) {
    const QString file = collection();
    Database db;
    db.open(file);
    // Gives playlist 1's track ids in position order as one comma-joined string, so the order can
    // be compared before and after the failed update.
    const char* positions =
        "SELECT group_concat(TrackID) FROM (SELECT TrackID FROM PlaylistTrack WHERE PlaylistID "
        "= 1 ORDER BY \"Index\")";
    const QString before = ask(file, positions).toString();
    // Moving every entry one place up collides with the next entry on the way.
    EXPECT_THROW(
        db.execute(QStringLiteral(
            "UPDATE PlaylistTrack SET PlaylistTrack.Index = Index + 1 WHERE PlaylistID = 1")),
        DatabaseError);
    // The failed update moved no row at all, so a statement either changes everything or nothing.
    EXPECT_EQ(ask(file, positions).toString(), before);

    // execute takes only statements that change data and openRecordset only queries; a text of two
    // statements is refused before any part runs, so all six tracks remain.
    EXPECT_THROW(db.execute(QStringLiteral("SELECT * FROM Track")), DatabaseError);
    EXPECT_THROW(db.openRecordset(QStringLiteral("DELETE FROM Track")), DatabaseError);
    EXPECT_THROW(
        db.execute(QStringLiteral("DELETE FROM Track WHERE TrackID = 1; DELETE FROM Album")),
        DatabaseError);
    EXPECT_EQ(ask(file, "SELECT COUNT(*) FROM Track").toInt(), 6);
    // Deleting a track takes its links along.
    EXPECT_EQ(db.execute(QStringLiteral("DELETE FROM Track WHERE TrackID = 1")), 1);
    EXPECT_EQ(ask(file, "SELECT COUNT(*) FROM ArtistTrackLink WHERE TrackID = 1").toInt(), 0);
    EXPECT_EQ(ask(file, "SELECT COUNT(*) FROM PlaylistTrack WHERE TrackID = 1").toInt(), 0);
}

TEST(Database, StatementsThatDifferOnlyInTheirLiteralsGiveTheirOwnResults) {
    Database db;
    db.open(collection());
    // Ids 1, 2, 3 and 2 again run the same statement shape with different literals; each gives the
    // title at its own index, so id 3 gives Smart Mix and the second 2 still gives Favourites.
    for (int id : {1, 2, 3, 2})
        EXPECT_EQ(GetPlaylistTitle(db, id),
                  QStringList({"", "Favourites", "Empty", "Smart Mix"}).at(id));
    // Another program adding a column does not confuse statements prepared before.
    const QString genre = QStringLiteral("SELECT * FROM Genre WHERE GenreID = %1");
    // Genre has two columns when first read; another connection then adds a third and fills it.
    EXPECT_EQ(db.openRecordset(genre.arg(1))->fieldCount(), 2);
    fixture::query(db.fileName(), QStringLiteral("ALTER TABLE Genre ADD COLUMN Colour TEXT"));
    fixture::query(db.fileName(), QStringLiteral("UPDATE Genre SET Colour = 'blue'"));
    // The same statement shape, run after the change, sees all three columns and the new value.
    const auto jazz = db.openRecordset(genre.arg(2));
    EXPECT_EQ(jazz->fieldCount(), 3);
    EXPECT_EQ(jazz->asText(QStringLiteral("Genre")), "Jazz");
    EXPECT_EQ(jazz->asText(QStringLiteral("Colour")), "blue");
    // A literal where SQLite takes no parameter runs as written.
    auto rows = db.openRecordset(QStringLiteral("SELECT Title FROM 'Track' WHERE TrackID = 2"));
    EXPECT_EQ(rows->asText(QStringLiteral("Title")), "Rock'n'Roll");
}

TEST(Database, AnotherWritersLockGivesAClearErrorAndLeavesNothingHalfDone) {
    const QString file = collection();
    Database player;
    player.open(file);
    // The player waits at most 50 ms for a lock, so the blocked writes below fail quickly instead
    // of hanging.
    player.setBusyTimeout(50);
    Database server;
    server.open(file);
    // A recordset kept open does not stand in the way of anyone's writing.
    std::unique_ptr<Recordset> playlists;
    // This recordset stays open through every write that follows, on both connections.
    ASSERT_TRUE(OpenPlaylists(player, playlists));

    // The server holds an open write transaction, so no other connection can write until it ends.
    server.beginTrans();
    server.execute(QStringLiteral("UPDATE Track SET Title = 'Busy' WHERE TrackID = 6"));
    // Each blocked write helper reports the lock by returning false, or, for AddTracksToPlaylist,
    // through message.
    EXPECT_FALSE(SetTrackRating(player, fixture::Opening, 1));
    EXPECT_FALSE(RegisterTrackPlay(player, QStringLiteral("1"), "me", "pc"));
    QString message;
    AddTracksToPlaylist(player, 0, QStringLiteral("New"), QStringLiteral("Me"),
                        QStringLiteral("1,2"), message);
    EXPECT_EQ(message,
              "The database is locked: another program is changing it. Please try again later.");
    // A failed write leaves the player outside any transaction.
    EXPECT_FALSE(player.inTransaction());
    // Readers are not held up by the writer.
    EXPECT_EQ(GetTrackRating(player, fixture::Opening), 3);
    // Rolling back drops the Busy title and frees the lock; the same calls then succeed, and the
    // server sees the player's committed changes.
    server.rollback();

    AddTracksToPlaylist(player, 0, QStringLiteral("New"), QStringLiteral("Me"),
                        QStringLiteral("1,2"), message);
    EXPECT_EQ(message, "");
    EXPECT_TRUE(SetTrackRating(player, fixture::Opening, 1));
    EXPECT_EQ(GetTrackRating(server, fixture::Opening), 1);
    EXPECT_TRUE(PlaylistTitleExists(server, QStringLiteral("New")));
}

TEST(Database, ATransactionLeftOpenIsRolledBackOnClose) {
    const QString file = collection();
    {
        Database db;
        db.open(file);
        // A second beginTrans inside an open one throws, so transactions do not nest.
        db.beginTrans();
        EXPECT_THROW(db.beginTrans(), DatabaseError);
        // The delete is never committed; when db leaves scope, close rolls the open transaction
        // back and all 9 entries remain.
        db.execute(QStringLiteral("DELETE FROM PlaylistTrack"));
    }
    EXPECT_EQ(ask(file, "SELECT COUNT(*) FROM PlaylistTrack").toInt(), 9);
}
