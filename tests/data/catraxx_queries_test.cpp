/*
 * Tests the playlist, rating, play-count, artist-text and picture queries against a freshly built
 * collection database per case. Each Collection records every SQL statement its Database runs, so
 * a test can compare the exact text of what a function sent as well as the rows it left behind.
 * Checks read the data back through a separate query path, so those reads never appear among the
 * recorded statements. The tests cover quoting of titles, all-or-nothing playlist appends, missing
 * records, a closed database, local time stamps and chunked, compressed pictures.
 */
#include "data/catraxx_queries.h"

#include <gtest/gtest.h>
#include <time.h>

#include <QDate>
#include <QImage>
#include <functional>

#include "tests/support/fixture_collection.h"
#include "tests/support/test_environment.h"

namespace {

// A fresh fixture collection, opened, recording every statement it runs.
struct Collection {
    // Each Collection gets its own numbered file (c1.db, c2.db, …) from the shared counter, so no
    // case sees another's changes. The statement hook is installed after open(), so statements run
    // while opening are never recorded.
    Collection() : file(fixture::makeCollection(testenv::path(QStringLiteral("c%1.db").arg(++made)))) {
        db.open(file);
        db.onStatement = [this](const QString& statement) { statements.append(statement); };
    }
    // Reads through fixture::query on the file path rather than through db, so the check's own
    // statements never reach the onStatement hook and never disturb the recorded list.
    QVariant ask(const char* sql, const QVariantList& values = {}) const {
        return fixture::query(file, QString::fromUtf8(sql), values);
    }
    // Every playlist, creator and playlist entry, as text.
    QString playlists() const {
        // Flattens all three playlist tables into one string, so one comparison before and after a
        // call shows that nothing in them changed.
        return ask("SELECT group_concat(row, ' | ') FROM (SELECT PlaylistID || ':' || Title || "
                   "':' || PlayingTime || ':' || NumberOfTracks AS row FROM Playlist UNION ALL "
                   "SELECT PlaylistCreatedByID || ':' || PlaylistCreatedBy FROM PlaylistCreatedBy "
                   "UNION ALL SELECT PlaylistID || '@' || \"Index\" || '=' || TrackID FROM "
                   "PlaylistTrack)")
            .toString();
    }
    // Lists one playlist's entries as "Index=TrackID" in position order, e.g. "1=3" for an empty
    // playlist that received track 3.
    QString entries(int playlistID) const {
        return ask("SELECT group_concat(\"Index\" || '=' || TrackID, ' ') FROM (SELECT * FROM "
                   "PlaylistTrack WHERE PlaylistID = ? ORDER BY \"Index\")",
                   {playlistID})
            .toString();
    }

    // Shared by every test in the process, so file names stay unique across tests as well as
    // across cases.
    static inline int made = 0;
    QString file;
    Database db;
    QStringList statements;
};

// Starts with moveFirst(), so the titles are complete even if the record set was moved beforehand.
QStringList titles(std::unique_ptr<Recordset>& rows) {
    QStringList result;
    for (rows->moveFirst(); !rows->eof(); rows->moveNext())
        result.append(rows->asText(QStringLiteral("Title")));
    return result;
}

// Common prefix of the two playlist listings; each case appends only its WHERE clause and
// ordering.
const QString kPlaylists = QStringLiteral(
    "SELECT Playlist.*, PlaylistCreatedBy.PlaylistCreatedBy FROM Playlist LEFT JOIN "
    "PlaylistCreatedBy ON Playlist.CreatedByID = PlaylistCreatedBy.PlaylistCreatedByID WHERE ");
// Prefix of the total-length query; a case appends the playlist ID and the closing brackets, e.g.
// kSum + "1));".
const QString kSum = QStringLiteral(
    "SELECT SUM(Track.Length) AS [TotalTime] FROM PlaylistTrack INNER JOIN Track ON "
    "PlaylistTrack.TrackID = Track.TrackID WHERE (((PlaylistID)=");

}  // namespace

// Every statement of the collection queries, run as written against the fixture.
TEST(CatraxxQueries, EveryFunctionRunsItsStatementsAsWritten) {
    // The new-playlist INSERT writes the creation date as yyyyMMdd text, so the expected statement
    // is built from today's date in that format.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    // Shared by the lambdas that capture by reference; each case overwrites them, so no case
    // relies on a value left by another.
    std::unique_ptr<Recordset> rows;
    QString message;
    // Each case pairs a call, run against a fresh collection, with the exact statements it must
    // send, in order.
    const struct {
        const char* name;
        std::function<void(Collection&)> call;
        QStringList statements;
    } cases[] = {
        {"OpenPlaylists",
         [&](Collection& c) {
             // PlaylistType below 2 also admits "Smart Mix", and the two playlists titled "Twin"
             // both appear, ordered by title.
             ASSERT_TRUE(OpenPlaylists(c.db, rows));
             EXPECT_EQ(titles(rows), QStringList({"Empty", "Favourites", "Smart Mix", "Twin", "Twin"}));
             // The second row by title is "Favourites"; its creator name comes from the left join
             // on CreatedByID.
             rows->moveFirst();
             rows->moveNext();
             EXPECT_EQ(rows->asText(QStringLiteral("PlaylistCreatedBy")), "CATraxx");
             EXPECT_EQ(rows->asInteger(QStringLiteral("NumberOfTracks")), 7);
         },
         {kPlaylists + "(((Playlist.PlaylistType)<2)) ORDER BY Playlist.Title;"}},
        {"CountPlaylists", [](Collection& c) { EXPECT_EQ(CountPlaylists(c.db), 5); },
         {"SELECT Count(*) AS [Count] FROM Playlist WHERE (Playlist.PlaylistType < 2);"}},
        {"OpenEditablePlaylists",
         [&](Collection& c) {
             // Only PlaylistType 0 is editable, so "Smart Mix" drops out and four of the five
             // remain.
             ASSERT_TRUE(OpenEditablePlaylists(c.db, rows));
             EXPECT_EQ(titles(rows), QStringList({"Empty", "Favourites", "Twin", "Twin"}));
         },
         {kPlaylists + "(((Playlist.PlaylistType)=0)) ORDER BY Playlist.Title;"}},
        {"CountEditablePlaylists", [](Collection& c) { EXPECT_EQ(CountEditablePlaylists(c.db), 4); },
         {"SELECT Count(*) AS [Count] FROM Playlist WHERE (((Playlist.PlaylistType)=0));"}},
        {"PlaylistTitleExists",
         [](Collection& c) { EXPECT_TRUE(PlaylistTitleExists(c.db, QStringLiteral("Favourites"))); },
         {"SELECT COUNT(*) AS [Count] FROM Playlist WHERE (((Title)='Favourites'));"}},
        {"GetPlaylistTitle",
         [](Collection& c) { EXPECT_EQ(GetPlaylistTitle(c.db, fixture::SmartMix), "Smart Mix"); },
         {"SELECT TITLE FROM Playlist WHERE (((PlaylistID)=3));"}},
        {"GetPlaylistCreatedByID",
         [](Collection& c) {
             // The name is not yet stored, so the function looks it up, inserts it and looks it up
             // again, which gives the three statements below. The apostrophe is doubled in each,
             // and SortBy receives the same text as the name.
             EXPECT_EQ(GetPlaylistCreatedByID(c.db, QStringLiteral("Jo's player")), 2);
             EXPECT_EQ(c.ask("SELECT SortBy FROM PlaylistCreatedBy WHERE PlaylistCreatedByID = 2"),
                       "Jo's player");
         },
         {"SELECT PlaylistCreatedByID, PlaylistCreatedBy FROM PlaylistCreatedBy WHERE "
          "(((PlaylistCreatedBy)='Jo''s player'));",
          "INSERT INTO PlaylistCreatedBy (PlaylistCreatedBy, SortBy) VALUES ('Jo''s player', "
          "'Jo''s player');",
          "SELECT PlaylistCreatedByID, PlaylistCreatedBy FROM PlaylistCreatedBy WHERE "
          "(((PlaylistCreatedBy)='Jo''s player'));"}},
        {"GetTrackRating", [](Collection& c) { EXPECT_EQ(GetTrackRating(c.db, fixture::Opening), 3); },
         {"SELECT Track.PersonalRatingID FROM Track WHERE Track.TrackID=1;"}},
        {"GetAlbumRating",
         [](Collection& c) { EXPECT_EQ(GetAlbumRating(c.db, fixture::FirstAlbum), 2); },
         {"SELECT Album.PersonalRatingID FROM Album WHERE Album.AlbumID=1;"}},
        {"SetTrackRating",
         [](Collection& c) {
             // The update also stamps LastModified, which must start with today's ISO date.
             EXPECT_TRUE(SetTrackRating(c.db, fixture::RockNRoll, 3));
             EXPECT_EQ(c.ask("SELECT PersonalRatingID FROM Track WHERE TrackID = 2"), 3);
             EXPECT_TRUE(c.ask("SELECT LastModified FROM Track WHERE TrackID = 2")
                             .toString()
                             .startsWith(QDate::currentDate().toString(Qt::ISODate)));
         },
         {"UPDATE Track SET Track.PersonalRatingID = 3, Track.LastModified = Now() WHERE "
          "(((Track.TrackID)=2));"}},
        {"SetAlbumRating",
         [](Collection& c) {
             EXPECT_TRUE(SetAlbumRating(c.db, fixture::SecondAlbum, 1));
             EXPECT_EQ(c.ask("SELECT PersonalRatingID FROM Album WHERE AlbumID = 2"), 1);
         },
         {"UPDATE Album SET Album.PersonalRatingID = 1, Album.LastModified = Now() WHERE "
          "(((Album.AlbumID)=2));"}},
        {"OpenPersonalRatings",
         [&](Collection& c) {
             // No moveFirst() here: the loop relies on the record set being on its first row
             // straight after opening.
             ASSERT_TRUE(OpenPersonalRatings(c.db, rows));
             QStringList names;
             for (; !rows->eof(); rows->moveNext())
                 names.append(rows->asText(QStringLiteral("PersonalRating")));
             EXPECT_EQ(names, QStringList({"Excellent", "Good", "Poor"}));
         },
         {"SELECT * FROM PersonalRating ORDER BY PersonalRating.SortBy;"}},
        {"RegisterTrackPlay",
         [](Collection& c) {
             // The track ID arrives as text. Track 1's PlayCount goes from 5 to 6, and one
             // PlayHistory row holds the user and the computer, the latter with its apostrophe
             // kept.
             EXPECT_TRUE(RegisterTrackPlay(c.db, QStringLiteral("1"), QStringLiteral("Jo"),
                                           QStringLiteral("Jo's PC")));
             EXPECT_EQ(c.ask("SELECT PlayCount FROM Track WHERE TrackID = 1"), 6);
             EXPECT_EQ(c.ask("SELECT TrackID || [User] || Computer FROM PlayHistory"),
                       "1JoJo's PC");
         },
         {"UPDATE Track SET Track.LastPlayed = Now(),  Track.LastModified = Now(),  "
          "Track.PlayCount = Track.PlayCount + 1 WHERE (((Track.TrackID)=1));",
          "INSERT INTO PlayHistory (TrackID, [Date], [User], [Computer]) VALUES (1, Now(), "
          "'Jo', 'Jo''s PC');"}},
        {"RegisterAlbumPlay",
         [](Collection& c) {
             // Album 1's PlayCount goes from 3 to 4; unlike a track play, no history row is
             // written.
             EXPECT_TRUE(RegisterAlbumPlay(c.db, QStringLiteral("1")));
             EXPECT_EQ(c.ask("SELECT PlayCount FROM Album WHERE AlbumID = 1"), 4);
         },
         {"UPDATE Album SET Album.LastPlayed = Now(),  Album.LastModified = Now(),  "
          "Album.PlayCount = Album.PlayCount + 1 WHERE (((Album.AlbumID)=1));"}},
        {"OpenTrackDetails",
         [&](Collection& c) {
             // Genre, Folder and Filename come from the two left joins on the track.
             ASSERT_TRUE(OpenTrackDetails(c.db, rows, fixture::Opening));
             EXPECT_EQ(rows->asText(QStringLiteral("Title")), "Opening");
             EXPECT_EQ(rows->asText(QStringLiteral("Genre")), "Rock");
             EXPECT_EQ(rows->asText(QStringLiteral("Folder")), "First Album");
             EXPECT_EQ(rows->asText(QStringLiteral("Filename")), "01 Opening.flac");
             EXPECT_EQ(rows->asInteger(QStringLiteral("Length")), 200);
             EXPECT_EQ(rows->asInteger(QStringLiteral("Index")), 1);
             EXPECT_EQ(rows->asInteger(QStringLiteral("AlbumID")), 1);
         },
         {"SELECT Track.*, Genre.Genre, AudioFileLink.Folder, AudioFileLink.Filename FROM (Track "
          "LEFT JOIN Genre ON Track.PrimaryGenreID = Genre.GenreID) LEFT JOIN AudioFileLink ON "
          "Track.TrackID = AudioFileLink.TrackID WHERE (((Track.TrackID)=1));"}},
        {"OpenAlbumDetails",
         [&](Collection& c) {
             ASSERT_TRUE(OpenAlbumDetails(c.db, rows, fixture::ThirdAlbum));
             EXPECT_EQ(rows->asText(QStringLiteral("Title")), "Third Album");
         },
         {"SELECT * FROM Album WHERE (((Album.AlbumID)=3));"}},
        {"GetTrackArtistText",
         [](Collection& c) {
             // With roles the text starts with " Role " before the names; here the second
             // separator character joins every name.
             EXPECT_EQ(GetTrackArtistText(c.db, fixture::Blue, QStringLiteral(",&")),
                       " Vocals Alice & Bob & Carol");
         },
         {"SELECT ArtistTrackLink.TrackID, ArtistPerson.ArtistPersonID, ArtistPerson.Name, "
          "ArtistRole.ArtistRole FROM (ArtistTrackLink INNER JOIN ArtistPerson ON "
          "ArtistTrackLink.ArtistPersonID = ArtistPerson.ArtistPersonID) LEFT JOIN ArtistRole ON "
          "ArtistTrackLink.RoleID = ArtistRole.ArtistRoleID WHERE (((ArtistTrackLink.TrackID)=3));"}},
        {"GetAlbumArtistText",
         [](Collection& c) {
             // A single producer gives one role prefix and no separator.
             EXPECT_EQ(GetAlbumArtistText(c.db, fixture::ThirdAlbum, QStringLiteral(",&")),
                       " Producer Dave");
         },
         {"SELECT ArtistAlbumLink.AlbumID, ArtistPerson.ArtistPersonID, ArtistPerson.Name, "
          "ArtistRole.ArtistRole FROM (ArtistAlbumLink INNER JOIN ArtistPerson ON "
          "ArtistAlbumLink.ArtistPersonID = ArtistPerson.ArtistPersonID) LEFT JOIN ArtistRole ON "
          "ArtistAlbumLink.RoleID = ArtistRole.ArtistRoleID WHERE (((ArtistAlbumLink.AlbumID)=3));"}},
        {"OpenAlbumImage",
         [&](Collection& c) {
             // Picture 2 of album 1 is stored compressed; the picture test inflates it.
             ASSERT_TRUE(OpenAlbumImage(c.db, rows, fixture::FirstAlbum, 2));
             EXPECT_TRUE(rows->asBoolean(QStringLiteral("ImageCompressed")));
         },
         {"SELECT * FROM AlbumImage WHERE (((AlbumImage.AlbumID)=1) AND ((AlbumImage.Index)=2));"}},
        {"AddTracksToPlaylist to a playlist",
         [&](Collection& c) {
             // Playlist 1 already holds positions 1 to 7, so MAX(Index) is 7 and the tracks go to
             // 8 and 9. COUNT then gives 9, and the summed lengths, 1940, are written to the
             // playlist.
             AddTracksToPlaylist(c.db, fixture::Favourites, QStringLiteral("Favourites"),
                                 QStringLiteral("CATraxx"), QStringLiteral("2, 4"), message);
             EXPECT_EQ(message, "");
         },
         {"SELECT MAX(Index) AS [NextIx] FROM PlaylistTrack WHERE PlaylistID = 1",
          "INSERT INTO PlaylistTrack (PlaylistID, Index, TrackID) VALUES (1, 8, 2);",
          "INSERT INTO PlaylistTrack (PlaylistID, Index, TrackID) VALUES (1, 9, 4);",
          "SELECT COUNT(*) AS [Count] FROM PlaylistTrack WHERE PlaylistID = 1;", kSum + "1));",
          "UPDATE Playlist SET Playlist.PlayingTime = 1940, Playlist.NumberOfTracks = 9 WHERE "
          "(((PlaylistID)= 1));"}},
        {"AddTracksToPlaylist to a new playlist",
         [&](Collection& c) {
             // ID 0 creates the playlist: the creator is found with ID 1, the playlist is inserted
             // and read back as ID 7, and MAX(Index) on an empty playlist yields position 1. A
             // single track of length 100 gives the totals 100/1.
             AddTracksToPlaylist(c.db, 0, QStringLiteral("Rock'n'Roll"), QStringLiteral("CATraxx"),
                                 QStringLiteral("5"), message);
             EXPECT_EQ(message, "");
         },
         {"SELECT PlaylistCreatedByID, PlaylistCreatedBy FROM PlaylistCreatedBy WHERE "
          "(((PlaylistCreatedBy)='CATraxx'));",
          "INSERT INTO Playlist (Title, CreationDate, PlaylistType,CreatedByID) VALUES "
          "('Rock''n''Roll', '" + today + "', 0, 1);",
          "SELECT PlaylistID FROM Playlist WHERE (((Title)='Rock''n''Roll'));",
          "SELECT MAX(Index) AS [NextIx] FROM PlaylistTrack WHERE PlaylistID = 7",
          "INSERT INTO PlaylistTrack (PlaylistID, Index, TrackID) VALUES (7, 1, 5);",
          "SELECT COUNT(*) AS [Count] FROM PlaylistTrack WHERE PlaylistID = 7;", kSum + "7));",
          "UPDATE Playlist SET Playlist.PlayingTime = 100, Playlist.NumberOfTracks = 1 WHERE "
          "(((PlaylistID)= 7));"}},
    };
    // The joined statement lists are compared as std::string, so a mismatch prints the whole
    // expected and actual text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Collection collection;
        c.call(collection);
        EXPECT_EQ(collection.statements.join(u'\n').toStdString(),
                  c.statements.join(u'\n').toStdString());
    }
}

// A failing append must leave the message set, no transaction open and every playlist table
// unchanged.
TEST(CatraxxQueries, AddTracksToPlaylistAppendsAllOrNothing) {
    const struct {
        const char* name;
        int playlistID;
        const char* playlistName;
        const char* trackIDs;
        const char* message;
        // A null value here makes the loop compare the whole playlists() snapshot instead of one
        // playlist's entries.
        const char* entries;  // of the playlist afterwards; null when nothing may change
    } cases[] = {
        {"after the highest position", fixture::Favourites, "Favourites", "2,4", "",
         "1=1 2=2 3=3 4=4 5=5 6=1 7=3 8=2 9=4"},
        {"to an empty playlist", fixture::Empty, "Empty", " 3 ", "", "1=3"},
        {"with neither ID nor name", 0, "", "1", "No PlaylistID or PlaylistName", nullptr},
        {"a failing second insert", fixture::Favourites, "Favourites", "3,999,4",
         "Error adding PlaylistTracks to \"Favourites\".", nullptr},
        {"a failing second insert into a new playlist", 0, "Brand New", "3,999,4",
         "Error adding PlaylistTracks to \"Brand New\".", nullptr},
        {"a hidden statement", fixture::Favourites, "Favourites", "12); DELETE FROM Track; --",
         "Error adding PlaylistTracks to \"Favourites\".", nullptr},
        {"an empty field", fixture::Favourites, "Favourites", "3,,4",
         "Error adding PlaylistTracks to \"Favourites\".", nullptr},
        {"a playlist that does not exist", 99, "Gone", "1",
         "Error adding PlaylistTracks to \"Gone\".", nullptr},
    };
    // Checks that hold in every case: the track table keeps its 6 rows, and no recorded statement
    // contains DELETE, so text in the ID list never becomes a statement of its own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Collection collection;
        const QString before = collection.playlists();
        // Starting from "stale" shows that success clears the message rather than leaving it
        // untouched.
        QString message = QStringLiteral("stale");
        AddTracksToPlaylist(collection.db, c.playlistID, QString::fromUtf8(c.playlistName),
                            QStringLiteral("Newcomer"), QString::fromUtf8(c.trackIDs), message);
        EXPECT_EQ(message.toStdString(), c.message);
        EXPECT_FALSE(collection.db.inTransaction());
        // Success cases check the order of the positions: " 3 " is accepted with its spaces, and
        // "2,4" follows the highest existing position, 7.
        if (c.entries) {
            EXPECT_EQ(collection.entries(c.playlistID).toStdString(), c.entries);
        } else {
            // For the new-playlist failure this also proves the inserted Playlist row was undone
            // along with the entries.
            EXPECT_EQ(collection.playlists(), before);
        }
        EXPECT_EQ(collection.ask("SELECT COUNT(*) FROM Track"), 6);
        for (const QString& statement : collection.statements)
            EXPECT_FALSE(statement.contains(QStringLiteral("DELETE"))) << statement.toStdString();
    }
    // An empty ID list fails even for a new playlist. The next call on the same connection must
    // still succeed and give the same totals as in the first test, 1940/9.
    Collection collection;
    QString message;
    AddTracksToPlaylist(collection.db, 0, QStringLiteral("Trip"), QStringLiteral("CATraxx"),
                        QStringLiteral(""), message);
    EXPECT_EQ(message, "Error adding PlaylistTracks to \"Trip\".");
    AddTracksToPlaylist(collection.db, fixture::Favourites, QStringLiteral("Favourites"),
                        QStringLiteral("CATraxx"), QStringLiteral("2,4"), message);
    EXPECT_EQ(collection.ask("SELECT PlayingTime || '/' || NumberOfTracks FROM Playlist WHERE "
                             "PlaylistID = 1"),
              "1940/9");
}

// Quotes, semicolons and comment marks in a title or creator name must be stored and found exactly
// as given.
TEST(CatraxxQueries, TitlesWithQuotesAndStatementsInThemAreKeptVerbatim) {
    Collection collection;
    Database& db = collection.db;
    const QString title = QStringLiteral("Rock'n'Roll; '); DROP TABLE Track; --");
    QString message;
    AddTracksToPlaylist(db, 0, title, QStringLiteral("Jo's \"player\""), QStringLiteral("1,2"),
                        message);
    EXPECT_EQ(message, "");
    EXPECT_TRUE(PlaylistTitleExists(db, title));
    // The title lookup also matches an upper-cased copy of the title.
    EXPECT_TRUE(PlaylistTitleExists(db, title.toUpper()));
    // The new playlist takes ID 7, as in the statement test, and its creator with quotes becomes
    // creator 2.
    EXPECT_EQ(GetPlaylistTitle(db, 7), title);
    EXPECT_EQ(GetPlaylistCreatedByID(db, QStringLiteral("Jo's \"player\"")), 2);
    EXPECT_EQ(collection.entries(7), "1=1 2=2");
    std::unique_ptr<Recordset> track;
    // The fixture track whose title holds SQL text reads back unchanged.
    ASSERT_TRUE(OpenTrackDetails(db, track, fixture::Injection));
    EXPECT_EQ(track->asText(QStringLiteral("Title")), "'); DROP TABLE Track; --");

    // A new playlist named like an existing one gets the tracks itself.
    AddTracksToPlaylist(db, 0, QStringLiteral("Favourites"), QStringLiteral("CATraxx"),
                        QStringLiteral("6"), message);
    // Giving ID 0 always makes a new playlist, here ID 8, even when the title matches an existing
    // one; the old "Favourites" keeps its seven entries.
    EXPECT_EQ(message, "");
    EXPECT_EQ(collection.entries(8), "1=6");
    EXPECT_EQ(collection.entries(fixture::Favourites), "1=1 2=2 3=3 4=4 5=5 6=1 7=3");
}

// Lookups report absence through their return values, with no exception.
TEST(CatraxxQueries, LookUpsReportMissingRecordsThroughTheirResults) {
    Collection collection;
    Database& db = collection.db;
    // Two playlists share the title "Twin", and the lookup still answers false, just as it does
    // for a title no playlist has.
    EXPECT_FALSE(PlaylistTitleExists(db, QStringLiteral("Twin")));
    EXPECT_FALSE(PlaylistTitleExists(db, QStringLiteral("Nothing")));
    EXPECT_EQ(GetPlaylistTitle(db, 99), "");
    // A record without a rating gives 0, while a missing record gives -1, so callers can tell the
    // two apart.
    EXPECT_EQ(GetTrackRating(db, fixture::RockNRoll), 0);
    EXPECT_EQ(GetTrackRating(db, 99), -1);
    EXPECT_EQ(GetAlbumRating(db, fixture::SecondAlbum), 0);
    EXPECT_EQ(GetAlbumRating(db, 99), -1);
    std::unique_ptr<Recordset> rows;
    // Failure also resets the record set to null, so a stale record set is not left for the caller
    // to read.
    EXPECT_FALSE(OpenTrackDetails(db, rows, 99));
    EXPECT_EQ(rows, nullptr);
    EXPECT_FALSE(OpenAlbumDetails(db, rows, 99));
    EXPECT_FALSE(OpenAlbumImage(db, rows, fixture::FirstAlbum, 9));
    ASSERT_TRUE(OpenTrackDetails(db, rows, fixture::Unlinked));
    // An unlinked track still opens, and its left-joined columns read as empty text.
    EXPECT_EQ(rows->asText(QStringLiteral("Filename")), "");
    EXPECT_EQ(rows->asText(QStringLiteral("Genre")), "");
    EXPECT_EQ(GetTrackArtistText(db, fixture::Unlinked, QStringLiteral(",&")), "");
    // With no roles the first separator character joins the middle names and the second joins the
    // last one.
    EXPECT_EQ(GetTrackArtistText(db, fixture::Opening, QStringLiteral(",&")), "Alice, Bob & Carol");
    EXPECT_EQ(GetAlbumArtistText(db, fixture::SecondAlbum, QStringLiteral(";+")),
              " Vocals Alice + Bob + Carol");

    // Play registration takes decimal IDs of tracks that exist only.
    for (const char* id : {"1 OR 1=1", "", "99", "1)); DELETE FROM Track; --"})
        EXPECT_FALSE(RegisterTrackPlay(db, QString::fromUtf8(id), "Jo", "PC")) << id;
    EXPECT_FALSE(RegisterAlbumPlay(db, QStringLiteral("1 OR 1=1")));
    EXPECT_EQ(collection.ask("SELECT SUM(PlayCount) FROM Track"), 5);
    EXPECT_EQ(collection.ask("SELECT SUM(PlayCount) FROM Album"), 3);
    EXPECT_EQ(collection.ask("SELECT COUNT(*) FROM PlayHistory"), 0);
}

// On a never-opened Database only the two counts throw DatabaseError; every other function reports
// failure through its result or, for the append, through the message.
TEST(CatraxxQueries, OnAClosedDatabaseEveryFunctionFailsAsItReports) {
    Database db;
    std::unique_ptr<Recordset> rows;
    QString message;
    EXPECT_THROW(CountPlaylists(db), DatabaseError);
    EXPECT_THROW(CountEditablePlaylists(db), DatabaseError);
    EXPECT_FALSE(OpenPlaylists(db, rows));
    EXPECT_FALSE(OpenEditablePlaylists(db, rows));
    EXPECT_FALSE(PlaylistTitleExists(db, QStringLiteral("Favourites")));
    EXPECT_EQ(GetPlaylistTitle(db, 1), "");
    EXPECT_EQ(GetPlaylistCreatedByID(db, QStringLiteral("CATraxx")), -1);
    AddTracksToPlaylist(db, 1, QStringLiteral("Favourites"), {}, QStringLiteral("1"), message);
    EXPECT_EQ(message, "The database is not open.");
    EXPECT_EQ(GetTrackRating(db, 1), -1);
    EXPECT_EQ(GetAlbumRating(db, 1), -1);
    EXPECT_FALSE(SetTrackRating(db, 1, 1));
    EXPECT_FALSE(SetAlbumRating(db, 1, 1));
    EXPECT_FALSE(OpenPersonalRatings(db, rows));
    EXPECT_FALSE(RegisterTrackPlay(db, QStringLiteral("1"), {}, {}));
    EXPECT_FALSE(RegisterAlbumPlay(db, QStringLiteral("1")));
    EXPECT_FALSE(OpenTrackDetails(db, rows, 1));
    EXPECT_FALSE(OpenAlbumDetails(db, rows, 1));
    EXPECT_EQ(GetTrackArtistText(db, 1, QStringLiteral(",&")), "");
    EXPECT_EQ(GetAlbumArtistText(db, 1, QStringLiteral(",&")), "");
    EXPECT_FALSE(OpenAlbumImage(db, rows, 1, 1));
}

// Local and universal time fall on different dates here, so a stamp taken in UTC would miss the
// 60-second window.
TEST(CatraxxQueries, PlaysAreStampedWithTheLocalDateAndTime) {
    // Fourteen hours ahead of UTC, so that local and universal time differ in the date.
    qputenv("TZ", "QOR-14");
    tzset();
    Collection collection;
    ASSERT_TRUE(RegisterTrackPlay(collection.db, QStringLiteral("3"), "Jo", "PC"));
    // The stamp must parse as "yyyy-MM-dd HH:mm:ss"; PlayHistory.Date must carry the same value as
    // Track.LastPlayed.
    const QString played = collection.ask("SELECT LastPlayed FROM Track WHERE TrackID = 3").toString();
    const QDateTime stamp = QDateTime::fromString(played, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    ASSERT_TRUE(stamp.isValid()) << played.toStdString();
    EXPECT_LE(std::abs(stamp.secsTo(QDateTime::currentDateTime())), 60) << played.toStdString();
    EXPECT_EQ(collection.ask("SELECT [Date] FROM PlayHistory"), played);
}

// The ",&" argument supplies the list separator and the final separator, each written with spaces:
// "A, B & C".
TEST(CatraxxQueries, ArtistTextFollowsRolesAndSeparators) {
    const struct {
        QStringList names, roles;
        const char* text;
    } cases[] = {
        {{"A", "B", "C"}, {"", "", ""}, "A, B & C"},
        {{"A", "B", "C"}, {"Vocals", "Vocals", ""}, " Vocals A & B & C"},
        {{"A"}, {"Producer"}, " Producer A"},
        {{"A", "B"}, {"", ""}, "A & B"},
        {{"A", "B", "C", "D"}, {"", "Vocals", "Vocals", "Vocals"}, "A Vocals B, C & D"},
        {{"A", "B", "C"}, {"Vocals", "Producer", ""}, " Vocals A Producer B & C"},
        {{}, {}, ""},
    };
    // The names go into the failure message, so a failing case can be identified.
    for (const auto& c : cases)
        EXPECT_EQ(ComposeArtistText(c.names, c.roles, QStringLiteral(",&")).toStdString(), c.text)
            << c.names.join(u',').toStdString();
}

TEST(CatraxxQueries, PicturesAreReadInChunksAndInflated) {
    // Blobs are read in chunks of at most 262144 bytes. An exact multiple ends with a zero-length
    // chunk, e.g. 262144 gives {262144, 0}, and 524289 gives two full chunks plus 1.
    EXPECT_EQ(BlobChunkLengths(0), QList<qint64>({0}));
    EXPECT_EQ(BlobChunkLengths(262143), QList<qint64>({262143}));
    EXPECT_EQ(BlobChunkLengths(262144), QList<qint64>({262144, 0}));
    EXPECT_EQ(BlobChunkLengths(524289), QList<qint64>({262144, 262144, 1}));

    Collection collection;
    Database& db = collection.db;
    std::unique_ptr<Recordset> image;
    QBuffer stream;
    ASSERT_TRUE(OpenAlbumImage(db, image, fixture::SecondAlbum, 1));
    // Reading replaces the stream's contents and rewinds it to position 0, which also lets the
    // same stream be reused for the following pictures.
    ReadBlobToStream(stream, *image, QStringLiteral("Image"));
    EXPECT_EQ(stream.data(), fixture::chunkSizedPicture());
    EXPECT_EQ(stream.pos(), 0);

    // The compressed picture only matches the original after DecompressStream, which also rewinds
    // the stream.
    ASSERT_TRUE(OpenAlbumImage(db, image, fixture::FirstAlbum, 2));
    ReadBlobToStream(stream, *image, QStringLiteral("Image"));
    EXPECT_NE(stream.data(), fixture::albumPicture());
    ASSERT_TRUE(DecompressStream(stream));
    EXPECT_EQ(stream.data(), fixture::albumPicture());
    EXPECT_EQ(stream.pos(), 0);
    EXPECT_FALSE(QImage::fromData(stream.data()).isNull());

    ASSERT_TRUE(OpenAlbumImage(db, image, fixture::FirstAlbum, 3));
    EXPECT_TRUE(image->asBoolean(QStringLiteral("ImageExternal")));
    EXPECT_EQ(image->asText(QStringLiteral("ImageFilename")), "covers/first-back.jpg");
    // An externally stored picture has only a file name, so reading its Image column empties the
    // stream rather than keeping the previous picture.
    ReadBlobToStream(stream, *image, QStringLiteral("Image"));
    EXPECT_TRUE(stream.data().isEmpty());
    // An unknown column leaves an empty stream.
    ReadBlobToStream(stream, *image, QStringLiteral("Thumbnail"));
    EXPECT_TRUE(stream.data().isEmpty());

    // Any record set works as the source; here a rating picture is read from the ratings table.
    ASSERT_TRUE(OpenPersonalRatings(db, image));
    ReadBlobToStream(stream, *image, QStringLiteral("RatingImage"));
    EXPECT_EQ(stream.data(), fixture::ratingPicture(3));

    // What does not inflate stays as it was, where it was.
    const QByteArray packed = qCompress(fixture::albumPicture()).mid(4);  // zlib data
    // Both uncompressed bytes and truncated zlib data are refused, and the data and the position 7
    // are kept, so a caller can still use the stream as it was.
    for (const QByteArray& bad : {fixture::albumPicture(), packed.left(packed.size() / 2)}) {
        stream.close();
        stream.setData(bad);
        stream.open(QIODevice::ReadWrite);
        stream.seek(7);
        EXPECT_FALSE(DecompressStream(stream));
        EXPECT_EQ(stream.data(), bad);
        EXPECT_EQ(stream.pos(), 7);
    }
}
