// Importing music folders: the records an import writes, what a rescan reads and keeps, and
// an import killed halfway. The folders are made at test time by make_music_folders.py.
#include "dataserver/music_import.h"

#include "data/catraxx_queries.h"
#include "data/collection_schema.h"
#include "data/database.h"
#include "data/file_utils.h"
#include "data/jet_dialect.h"
#include "platform/dataserver_client.h"
#include "tests/support/dataserver_process.h"
#include "tests/support/fixture_collection.h"
#include "tests/support/private_services.h"
#include "tests/support/test_environment.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

// Path of the folder-making script, built from the compile-time source directory; makeFolders runs
// it with a target path, a mode word ("tree", "many" or "retag") and that mode's arguments.
const QString kScript = QStringLiteral(QOR_SOURCE_DIR "/tests/dataserver/make_music_folders.py");

// Runs the script to completion, with -1 meaning no timeout, and fails the test on a nonzero exit,
// printing the script's stderr. An ASSERT inside a void helper returns only from the helper, so
// the calling test carries on after a failure here.
void makeFolders(const QStringList& arguments) {
    QProcess script;
    script.start(QStringLiteral("/usr/bin/python3"), QStringList{kScript} + arguments);
    ASSERT_TRUE(script.waitForFinished(-1));
    ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
}

// Each test starts from a freshly created collection file. It imports the Music folder with that
// same folder as the audio folder, so stored folders are relative to it: "Compilation" rather than
// the full path.
class MusicImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        CreateCollection(collection);
        options.folders = {music};
        options.audioFolder = music;
    }

    // Runs the importer on the collection file first and opens db only afterwards, so queries see
    // what the import wrote. Tests that import a second time close db before calling this.
    ImportReport import() {
        const ImportReport report = ImportMusicFolders(collection, options);
        db.open(collection);
        return report;
    }

    // The rows of a query, their columns joined by "|".
    QStringList rows(const QString& sql) {
        QStringList result;
        const auto records = db.openRecordset(sql);
        for (; !records->eof(); records->moveNext()) {
            QStringList columns;
            for (int i = 0; i < records->fieldCount(); ++i)
                columns.append(records->value(i).toString());
            result.append(columns.join(u'|'));
        }
        return result;
    }
    // The first row of the result, or an empty string when the query returns no rows, because
    // QStringList::value gives a default for an index out of range.
    QString one(const QString& sql) { return rows(sql).value(0); }

    // The title is escaped with JetTextLiteral. With no match, one() is empty and toInt() gives 0;
    // with equal titles, the first row returned wins.
    int trackID(const QString& title) {
        return one("SELECT TrackID FROM Track WHERE Title = " + JetTextLiteral(title)).toInt();
    }

    // The track's artists with their roles, in link order.
    QStringList trackArtists(const QString& title) {
        // The LEFT JOIN on roles keeps links that have no role. Ordering by the link table's rowid
        // gives the order in which the links were inserted.
        return rows(
            "SELECT Name, ArtistRole FROM (ArtistTrackLink INNER JOIN ArtistPerson ON "
            "ArtistTrackLink.ArtistPersonID = ArtistPerson.ArtistPersonID) LEFT JOIN ArtistRole "
            "ON RoleID = ArtistRoleID WHERE TrackID = " +
            QString::number(trackID(title)) + " ORDER BY ArtistTrackLink.rowid");
    }

    // Both paths lie under testenv::path, so every test in this fixture uses the same file and
    // folder names.
    const QString collection = testenv::path(QStringLiteral("Collection.db"));
    const QString music = testenv::path(QStringLiteral("Music"));
    ImportOptions options;
    Database db;
};

TEST_F(MusicImportTest, WritesAlbumsTracksArtistsAndCovers) {
    makeFolders({music, "tree"});
    const ImportReport report = import();
    EXPECT_EQ(report.filesFound, 8);  // tone.aiff and notes.txt are no audio files of ours
    EXPECT_EQ(report.tracksAdded, 7);
    // This is an ASSERT, so failures[0] below is read only when there is exactly one failure.
    ASSERT_EQ(report.failures.size(), 1);
    EXPECT_EQ(report.failures[0].path, music + "/Odds/broken.flac");
    EXPECT_FALSE(report.failures[0].error.isEmpty());
    // The report text names each failed file as "path: error", which the command-line and bus
    // tests also look for.
    EXPECT_TRUE(report.text().contains(music + "/Odds/broken.flac: "));

    // The LEFT JOINs keep albums even without an artist link, and ORDER BY 1 sorts by album title.
    // The compilation is credited to "Various Artists", while each of its tracks keeps its own
    // artist, as the check on "Song by Dave" shows.
    EXPECT_EQ(rows("SELECT Album.Title, Name FROM (Album LEFT JOIN ArtistAlbumLink ON "
                   "Album.AlbumID = ArtistAlbumLink.AlbumID) LEFT JOIN ArtistPerson ON "
                   "ArtistAlbumLink.ArtistPersonID = ArtistPerson.ArtistPersonID ORDER BY 1"),
              (QStringList{"First Album|Alice", "Hits|Various Artists", "Second Album|Bob"}));
    // Rows are sorted by the stored Folder, then Filename. Folders are relative to the audio
    // folder, Index counts from 1 within each album, and every generated track has Length 1.
    EXPECT_EQ(rows("SELECT Track.Title, Track.[Index], Length, Genre, Album.Title, Folder, "
                   "Filename FROM ((Track INNER JOIN Album ON Track.AlbumID = Album.AlbumID) "
                   "LEFT JOIN Genre ON PrimaryGenreID = GenreID) INNER JOIN AudioFileLink ON "
                   "Track.TrackID = AudioFileLink.TrackID ORDER BY Folder, Filename"),
              (QStringList{"Song by Carol|1|1|Pop|Hits|Compilation|01 Carol.mp3",
                           "Song by Dave|2|1|Pop|Hits|Compilation|02 Dave.flac",
                           "Song by Erin|3|1|Pop|Hits|Compilation|03 Erin.ogg",
                           "Opening|1|1|Rock|First Album|First Album|01 Opening.flac",
                           "Symphony|2|1|Rock|First Album|First Album|02 Symphony.mp3",
                           "Blue|1|1|Jazz|Second Album|Second Album|01 Blue.ogg",
                           "Green|2|1|Jazz|Second Album|Second Album|02 Green.ogg"}));
    // The role-less main artist comes first, then the two artists that carry Composer and
    // Conductor roles, in link order.
    EXPECT_EQ(trackArtists("Symphony"),
              (QStringList{"Alice|", "Dvořák|Composer", "Karajan|Conductor"}));
    EXPECT_EQ(trackArtists("Song by Dave"), QStringList{"Dave|"});
    // The album's release and label come from whichever of its tracks names them.
    EXPECT_EQ(one("SELECT Released, Label FROM Album WHERE Title = 'First Album'"),
              "2001|Deutsche Grammophon");
    // Both tracks of the first album carry disc number 2.
    EXPECT_EQ(rows("SELECT DiscNumber FROM Track WHERE AlbumID = (SELECT AlbumID FROM Album "
                   "WHERE Title = 'First Album')"),
              (QStringList{"2", "2"}));

    // The embedded PNG of the first album; the folder's JPEG of the second; none for the
    // compilation.
    EXPECT_EQ(rows("SELECT Album.Title, [Index], ImageType, ImageExternal FROM AlbumImage "
                   "INNER JOIN Album ON AlbumImage.AlbumID = Album.AlbumID ORDER BY 1"),
              (QStringList{"First Album|1|3|0", "Second Album|1|2|0"}));
    const auto image = db.openRecordset(
        "SELECT Image FROM AlbumImage INNER JOIN Album ON AlbumImage.AlbumID = Album.AlbumID "
        "WHERE Title = 'Second Album'");
    // Byte-for-byte equality with folder.jpg means the importer stores the picture file's bytes
    // unaltered.
    EXPECT_EQ(image->value(0).toByteArray(), testenv::readFile(music + "/Second Album/folder.jpg"));
    // "\x89PNG" is the PNG file signature, so the embedded picture's bytes begin with it.
    EXPECT_TRUE(one("SELECT Image FROM AlbumImage WHERE ImageType = 3").startsWith("\x89PNG"));
}

// Checks that the player's own query helpers read the rows the importer wrote. The relative Folder
// joined back onto music gives the file's full path.
TEST_F(MusicImportTest, ThePlayersQueriesFindAnImportedTrack) {
    makeFolders({music, "tree"});
    import();
    const int id = trackID("Song by Dave");
    std::unique_ptr<Recordset> track;
    ASSERT_TRUE(OpenTrackDetails(db, track, id));
    EXPECT_EQ(track->asText("Title"), "Song by Dave");
    EXPECT_EQ(JoinPath(music, track->asText("Folder"), track->asText("Filename")),
              music + "/Compilation/02 Dave.flac");
    // ",&" is the separator argument; with a single artist there is nothing to join.
    EXPECT_EQ(GetTrackArtistText(db, id, ",&"), "Dave");
    std::unique_ptr<Recordset> album;
    ASSERT_TRUE(OpenAlbumDetails(db, album, int(track->asInteger("AlbumID"))));
    EXPECT_EQ(album->asText("Title"), "Hits");
    // The album artist text comes from the album's own link, "Various Artists", not from its
    // tracks.
    EXPECT_EQ(GetAlbumArtistText(db, int(track->asInteger("AlbumID")), ",&"), "Various Artists");
}

// Three audio folders are tried, none of which hold the music: an unrelated folder, an empty
// string and "/". Even "/", which every path lies under, must leave Folder as the full path.
TEST_F(MusicImportTest, FilesOutsideTheAudioFolderKeepTheirWholePath) {
    makeFolders({music, "tree"});
    for (const QString& audioFolder :
         {testenv::path("Elsewhere"), QString(), QStringLiteral("/")}) {
        SCOPED_TRACE(audioFolder.toStdString());
        // db is closed and the file replaced, so each import starts from an empty collection
        // rather than rescanning rows from the previous case.
        db.close();
        QFile::remove(collection);
        CreateCollection(collection);
        options.audioFolder = audioFolder;
        import();
        EXPECT_EQ(one("SELECT Folder FROM AudioFileLink INNER JOIN Track ON "
                      "AudioFileLink.TrackID = Track.TrackID WHERE Title = 'Blue'"),
                  music + "/Second Album");
    }
}

// First import, then personal data on two tracks (a rating, a play and a playlist), then three
// changes on disk: a new copy, a retagged file and a deleted file. A second import follows, then a
// third with removeMissing set.
TEST_F(MusicImportTest, ARescanReadsOnlyWhatChangedAndKeepsPlaysRatingsAndPlaylists) {
    makeFolders({music, "tree"});
    import();
    const int opening = trackID("Opening"), green = trackID("Green");
    // The rating table starts empty, so the inserted row is expected to get ID 1, the value
    // SetTrackRating is given and the later "1|1" check reads.
    db.execute("INSERT INTO PersonalRating (PersonalRating) VALUES ('Good')");
    ASSERT_TRUE(SetTrackRating(db, opening, 1));
    ASSERT_TRUE(RegisterTrackPlay(db, QString::number(opening), "u", "c"));
    QString error;
    // The playlist "Mix" receives both track IDs as comma-separated text; error is filled only
    // when adding fails.
    AddTracksToPlaylist(db, 0, "Mix", "me", QStringLiteral("%1,%2").arg(opening).arg(green), error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    db.close();

    QDir().mkpath(music + "/New");
    // A copy of an existing file under a new name counts as a new track, giving tracksAdded 1.
    QFile::copy(music + "/Second Album/01 Blue.ogg", music + "/New/01 Blue again.ogg");
    // The retag mode rewrites the title tag of Opening in place, to Overture.
    makeFolders({music + "/First Album/01 Opening.flac", "retag", "TITLE=Overture"});
    QFile::remove(music + "/Second Album/02 Green.ogg");
    ImportReport report = import();
    // The new file, the changed one, and the broken one again, which no import recorded.
    EXPECT_EQ(report.filesRead, 3);
    EXPECT_EQ(report.tracksAdded, 1);
    EXPECT_EQ(report.tracksUpdated, 1);
    EXPECT_EQ(report.tracksMissing, 1);
    // The retagged file keeps its TrackID, so its play count, rating and play history below all
    // survive the update.
    EXPECT_EQ(trackID("Overture"), opening);
    EXPECT_EQ(one(QStringLiteral("SELECT PlayCount, PersonalRatingID FROM Track WHERE TrackID = "
                                 "%1")
                      .arg(opening)),
              "1|1");
    EXPECT_EQ(
        one(QStringLiteral("SELECT COUNT(*) FROM PlayHistory WHERE TrackID = %1").arg(opening)),
        "1");
    EXPECT_EQ(trackArtists("Overture"), QStringList{"Alice|"});
    // By default a vanished file is not deleted: its ImportedFile row is flagged Missing = 1, and
    // the playlist still counts 2 tracks.
    EXPECT_EQ(one(QStringLiteral("SELECT Missing FROM ImportedFile WHERE TrackID = %1").arg(green)),
              "1");
    EXPECT_EQ(one("SELECT NumberOfTracks FROM Playlist WHERE Title = 'Mix'"), "2");
    db.close();

    // With removeMissing, the missing track is deleted and dropped from the playlist, whose count
    // falls to 1. filesRead is 1 because the broken file is read again, never having been
    // recorded.
    options.removeMissing = true;
    report = import();
    EXPECT_EQ(report.filesRead, 1);
    EXPECT_EQ(report.tracksRemoved, 1);
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM Track WHERE TrackID = %1").arg(green)), "0");
    EXPECT_EQ(rows("SELECT TrackID, NumberOfTracks FROM PlaylistTrack INNER JOIN Playlist ON "
                   "PlaylistTrack.PlaylistID = Playlist.PlaylistID"),
              QStringList{QStringLiteral("%1|1").arg(opening)});
}

TEST_F(MusicImportTest, AKilledImportLeavesWholeAlbumsAndTheNextOneCompletesThem) {
    // The arguments "20" and "15" ask for 20 albums of 15 tracks, as the final checks confirm: 300
    // files in all, so "reading 150 of 300" marks halfway.
    makeFolders({music, "many", "20", "15"});
    // The importer reports each file on stderr into a pipe of one page that the test reads
    // line by line, so that it cannot run far ahead of the kill.
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    ::fcntl(pipe[1], F_SETPIPE_SZ, 4096);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stderr (fd 2) becomes the write end of the pipe, and the child's copy of the
    // read end is closed.
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipe[0]);
    const QByteArray program = QOR_DATASERVER_PATH, file = collection.toUtf8(),
                     folder = music.toUtf8();
    char* const argv[] = {const_cast<char*>(program.data()), const_cast<char*>("--database"),
                          const_cast<char*>(file.data()),    const_cast<char*>("--import"),
                          const_cast<char*>(folder.data()),  nullptr};
    pid_t importer = 0;
    ASSERT_EQ(posix_spawn(&importer, argv[0], &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    FILE* progress = ::fdopen(pipe[0], "r");
    char line[4096];
    // Reading stops at the halfway line or at end of file; the kill follows either way. SIGKILL
    // gives the importer no chance to clean up.
    while (std::fgets(line, sizeof line, progress) && !std::strstr(line, "reading 150 of 300")) {
    }
    ::kill(importer, SIGKILL);
    int status = 0;
    ::waitpid(importer, &status, 0);
    std::fclose(progress);
    // Proves a signal, not a normal exit, ended the importer; if it finished before the kill, this
    // assertion fails.
    ASSERT_TRUE(WIFSIGNALED(status));

    db.open(collection);
    EXPECT_EQ(one("PRAGMA integrity_check"), "ok");
    // One row per album that has tracks. Between 1 and 19 albums, each with all 15 tracks, means
    // only whole albums were committed.
    const QStringList albums = rows("SELECT COUNT(*) FROM Track GROUP BY AlbumID");
    EXPECT_GT(albums.size(), 0);
    EXPECT_LT(albums.size(), 20);
    EXPECT_EQ(albums.count("15"), albums.size());
    db.close();

    // A second run through the command line must complete the import: 20 albums of 15, and all 300
    // file paths recorded in ImportedFile.
    ASSERT_EQ(QProcess::execute(QStringLiteral(QOR_DATASERVER_PATH),
                                {"--database", collection, "--import", music}),
              0);
    db.open(collection);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM Track GROUP BY AlbumID"), QStringList(20, "15"));
    EXPECT_EQ(one("SELECT COUNT(DISTINCT Path) FROM ImportedFile"), "300");
}

// The tree holds one broken file, so the exit status is 1, and its "path: error" line appears on
// stderr.
TEST_F(MusicImportTest, TheCommandsExitStatusCountsTheFilesThatFailed) {
    makeFolders({music, "tree"});
    QProcess importer;
    importer.start(QStringLiteral(QOR_DATASERVER_PATH),
                   {"--database", collection, "--import", music});
    ASSERT_TRUE(importer.waitForFinished(-1));
    EXPECT_EQ(importer.exitCode(), 1);
    EXPECT_TRUE(importer.readAllStandardError().contains("/Odds/broken.flac: "));
}

// The collection tools, --help and --version run on a machine without a display.
TEST_F(MusicImportTest, TheToolsRunWithoutADisplay) {
    // With the display variables removed, Qt finds no display, yet each tool must still exit with
    // status 0.
    QProcessEnvironment headless = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        headless.remove(name);
    const QString created = QDir(QFileInfo(collection).path()).filePath("created.db");
    // Each case holds arguments and a text its stdout must contain. The empty string is always
    // contained, so --create is checked only by its exit status and by the file size at the end.
    const struct {
        QStringList arguments;
        QString inOutput;
    } cases[] = {
        {{"--help"}, "--import"},
        {{"--version"}, "catraxx-dataserver"},
        {{"--create", created}, ""},
    };
    for (const auto& c : cases) {
        QProcess tool;
        tool.setProcessEnvironment(headless);
        tool.start(QStringLiteral(QOR_DATASERVER_PATH), c.arguments);
        ASSERT_TRUE(tool.waitForFinished(-1));
        EXPECT_EQ(tool.exitCode(), 0) << c.arguments.join(' ').toStdString() << ": "
                                      << tool.readAllStandardError().toStdString();
        EXPECT_TRUE(tool.readAllStandardOutput().contains(c.inOutput.toUtf8()))
            << c.arguments.join(' ').toStdString();
    }
    EXPECT_TRUE(QFileInfo(created).size() > 0);
}

// What the server reports of an import on the bus.
class ImportSignals : public QObject {
    Q_OBJECT

public slots:
    // done must equal the number of paths seen so far, so progress signals arrive in order from 0.
    // The total is the 8 files of the "tree" layout.
    void progress(int done, int total, const QString& path) {
        EXPECT_EQ(done, paths.size());
        EXPECT_EQ(total, 8);
        paths.append(path);
    }
    // Storing a nonempty report text ends the event loop in the test below.
    void finished(int filesRead, int failed, const QString& text) {
        read = filesRead;
        failures = failed;
        report = text;
    }

public:
    QStringList paths;
    int read = 0, failures = 0;
    QString report;
};

TEST(ImportOnTheBus, TheServerImportsIntoItsCollectionAndReportsOnTheBus) {
    PrivateDBus bus;
    const QString collection = testenv::path(QStringLiteral("Collection.db"));
    const QString music = testenv::path(QStringLiteral("Music"));
    CreateCollection(collection);
    makeFolders({music, "tree"});
    // The server is started with the collection only; the folder to import is given over the bus.
    DataServerProcess server(QStringLiteral(QOR_DATASERVER_PATH), {"--database", collection});

    ImportSignals seen;
    QDBusConnection session = QDBusConnection::sessionBus();
    // Both signals are connected by name to slots given through the SLOT macro. The test stops if
    // either connection fails.
    for (const auto& [name, slot] :
         {std::pair{"ImportProgress", SLOT(progress(int, int, QString))},
          std::pair{"ImportFinished", SLOT(finished(int, int, QString))}})
        ASSERT_TRUE(session.connect(platform::DataServerClient::kService,
                                    platform::DataServerClient::kPath,
                                    platform::DataServerClient::kInterface, name, &seen, slot));
    QDBusMessage call = QDBusMessage::createMethodCall(
        platform::DataServerClient::kService, platform::DataServerClient::kPath,
        platform::DataServerClient::kInterface, QStringLiteral("Import"));
    // Import takes a list of folders followed by a boolean.
    call << QStringList{music} << false;
    // The reply only confirms the call was accepted. Progress and the finish signal come
    // afterwards, so events are processed until finished() has stored a report.
    const QDBusMessage reply = session.call(call);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    while (seen.report.isEmpty()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    // There are 8 progress signals, one per file found including the broken one. The 7 stored
    // tracks are counted directly in the file through fixture::query.
    EXPECT_EQ(seen.paths.size(), 8);
    EXPECT_EQ(seen.read, 8);
    EXPECT_EQ(seen.failures, 1);
    EXPECT_TRUE(seen.report.contains("/Odds/broken.flac: ")) << seen.report.toStdString();
    EXPECT_EQ(fixture::query(collection, "SELECT COUNT(*) FROM Track").toInt(), 7);
}

}  // namespace

#include "music_import_test.moc"
