// Requests carried out on the real player: the audio engine on a private PulseAudio, the data
// server on a private session bus, a collection whose tracks are tone files.
#include "app/passed_files.h"

#include "app/playlist_commands.h"
#include "app/request_intake.h"
#include "data/catraxx_database.h"
#include "data/catraxx_link.h"
#include "data/log.h"
#include "options/program_options.h"
#include "tests/app/player_fixture.h"
#include "tests/support/fixture_collection.h"
#include "tests/support/test_environment.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace {

// Seven tones, long enough to be playing still whenever a test looks.
QList<playerfixture::ToneTrack> sevenTones() {
    QList<playerfixture::ToneTrack> tones;
    // Tone i sounds at 300 + 100·i Hz for 60 seconds, so tone 0 is 300 Hz and tone 6 is 900 Hz;
    // the 60 seconds are what the tests count per row when they check the playlist's total.
    for (int i = 0; i < 7; ++i) tones.append(tone(300 + 100 * i, 60));
    return tones;
}

// The header of a passed file naming database, without its end line.
QByteArray header(const QString& database) {
    // Three CRLF lines with no "#" line after them, so each caller appends its own body: good
    // files add a title and the "#" end line, bad ones leave it out or break what follows.
    return "#CATraxx EXEfile=/usr/bin/catraxx\r\n#CATraxx Database=" + database.toUtf8() +
           "\r\n#CATraxx Type=Playlist\r\n";
}

// The player with the request intake and the passed files as the main window wires them;
// the playlist starts empty.
class PassedFilesTest : public PlayerFixture {
protected:
    void SetUp() override {
        // The tests take collection.trackIDs[i] as the ID of tone i, both when writing files and
        // when reading rows back.
        start(sevenTones());
        // Logging is on so that log() finds the lines ProcessRequest writes.
        LogMode = true;
        playlist.clear();
        // Each test also expects the intake to be ready again after every request it carried out.
        intake.ReadyForRequest = true;
    }
    // LogMode outlives the fixture, so it is reset for the tests that follow.
    void TearDown() override { LogMode = false; }

    // Tones are named by their digits: "305" is tones 3, 0 and 5.
    QList<int> trackIDs(const QString& tones) const {
        QList<int> ids;
        // digitValue picks the index: "305" gives trackIDs[3], trackIDs[0] and trackIDs[5], in
        // that order.
        for (QChar tone : tones) ids.append(collection.trackIDs.at(tone.digitValue()));
        return ids;
    }
    // The playlist's rows as tones; "-" for a track that is not a tone.
    QString rows() const {
        QString tones;
        for (int row = 0; row < playlist.count(); ++row) {
            // indexOf turns a row's TrackID back into its tone number; an ID outside the
            // collection gives -1 and shows as "-", as for a track line read before any ID.
            const qsizetype tone = collection.trackIDs.indexOf(playlist.item(row).TrackID);
            tones += tone < 0 ? QStringLiteral("-") : QString::number(tone);
        }
        return tones;
    }
    QString passedFile(const QString& name, const QString& tones,
                       const QString& what = QStringLiteral("Playlist"),
                       const QString& title = QStringLiteral("Evening")) const {
        // Returns the path of the written file, which a request then names; the IDs come from
        // trackIDs, so the file lists the tones in the order given.
        return playerfixture::writePassedFile(name, collection.database, what, title,
                                              trackIDs(tones), collection.albumID);
    }
    // Fills an empty playlist from a passed file as the first request does, stopped.
    void load(const QString& file) {
        // Play states 2 and 3 are paused and playing, so a paused or playing track is stopped
        // before the list is cleared.
        if (player.GetPlayState() > 1) player.StopPlayTheTrack(false);
        playlist.clear();
        // LoadPassedFile reads the file named in PassedFileInformation, so the name is set first;
        // the header is read before ExtractPFdata fills the rows.
        PassedFileInformation.Filename = file;
        ASSERT_TRUE(passedFiles.LoadPassedFile());
        passedFiles.ReadPassedFileHeader();
        passedFiles.ExtractPFdata(-1);
    }
    void play(int row) {
        // PlayIndex and the row played are set to the same row; the assertion ends a case at once
        // when the engine did not start.
        player.PlayIndex = row;
        player.PlayTheTrack(row);
        ASSERT_EQ(player.GetPlayState(), 3);
    }
    // Queues a request and lets the intake carry it out.
    void request(const QString& text) {
        // ProcessTimer carries out the queued text at once through the intake's callback, which is
        // ProcessRequest; the tests then check the queue is empty.
        intake.RequestQueue.append(text);
        intake.ProcessTimer();
    }
    QString caption(const QString& suffix) const {
        // With suffix " - Playlist: Evening" this gives "Name (Version)  - Playlist: Evening",
        // with two spaces, and with an empty suffix it ends in one space.
        return QStringLiteral("%1 (%2) %3")
            .arg(APPinformation.Name, APPinformation.Version, suffix);
    }
    static QString log() {
        // The whole log file is read on every call, so contains() also finds lines written by
        // earlier cases of the same test.
        return QString::fromUtf8(testenv::readFile(APPinformation.LogFilename));
    }

    // Members are built in this order: the timer exists before the intake takes it, and the intake
    // before the passed files take it; the lambda reaches passedFiles only when a request is
    // processed, after all three exist.
    QTimer process;
    RequestIntake intake{process, [this] { return passedFiles.ProcessRequest(); }};
    PassedFiles passedFiles{playlist, selection, player, intake};
};

}  // namespace

TEST_F(PassedFilesTest, TracksArePlacedByTheAddFlagTheInsertOptionAndThePlayState) {
    struct Case {
        const char* what;
        const char* file;
        const char* flag;
        bool enqueueInsert;
        int playing;  // the row playing before the request; -1: stopped
        const char* requested;
        const char* rows;  // afterwards
        int playsRow;
        bool playGoesOn;  // the track that played before plays on undisturbed
        const char* logText;
    };
    // "True" or "-1" adds at the end; "False" and "0" insert when EnqueueInsert is set, and
    // "False" without it replaces the list. Inserting while row 4 plays puts 56 before the playing
    // 4, giving 0123564, and row 4, now tone 5, starts; inserting while stopped puts 5 on top and
    // plays row 0; adding while stopped plays the first added row, 5.
    const Case cases[] = {
        {"adding while playing", "add.m3u", "True", false, 1, "56", "0123456", 1, true,
         "Add to end of playlist"},
        {"adding while stopped, two commas in the name", "Live, Vol. 2, Disc 1.m3u", "-1", true, -1,
         "56", "0123456", 5, false, "Add to end of playlist"},
        {"inserting while row 4 plays", "insert.m3u", "False", true, 4, "56", "0123564", 4, false,
         "Insert at play position"},
        {"inserting while stopped", "top.m3u", "0", true, -1, "5", "501234", 0, false,
         "Insert at beginning of playlist"},
        {"replacing while playing", "replace.m3u", "False", false, 2, "56", "56", 0, false,
         "Clear list and add from beginning"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from tones 0 to 4 loaded and stopped, then plays the row given, so the
        // cases do not depend on one another.
        load(passedFile(QStringLiteral("start.m3u"), "01234"));
        if (c.playing >= 0) play(c.playing);
        // The stream handle tells whether the track that played before is still the one playing;
        // only adding while playing keeps it.
        const HSTREAM before = player.CurrentStream;
        ProgramOptions.EnqueueInsert = c.enqueueInsert;
        const QString file = passedFile(QString::fromUtf8(c.file), QString::fromUtf8(c.requested));
        // The request is the path, a comma and the flag; the case whose name holds two commas
        // passes only when the flag is taken after the last comma.
        request(file + u',' + QString::fromUtf8(c.flag));

        EXPECT_EQ(rows(), QString::fromUtf8(c.rows));
        EXPECT_EQ(player.GetPlayState(), 3);
        EXPECT_EQ(player.CurrentIndex, c.playsRow);
        EXPECT_EQ(player.CurrentStream == before, c.playGoesOn);
        // Every tone lasts 60 s, so seven rows total 420 and the replaced list of two rows 120.
        EXPECT_EQ(playlist.TotalSeconds(), 60 * rows().size());
        EXPECT_TRUE(log().contains("frmMain.ProcessRequest         - " + QString(c.logText)));
        // A request's passed file is deleted once carried out, unlike the first request's file.
        EXPECT_FALSE(QFileInfo::exists(file));
        EXPECT_TRUE(intake.ReadyForRequest);
    }
}

TEST_F(PassedFilesTest, AHeaderNamingAnotherDatabaseSwitchesToItWithItsMessage) {
    // The cases run in order and build on each other: the first opens the lower-case copy, the
    // second finds it already open and does not switch, the third moves on to a different file.
    const QString lower = testenv::path("catraxx/music.db");
    const QString other = testenv::path("catraxx/Other.db");
    QFile::copy(collection.database, lower);
    QFile::copy(collection.database, other);
    const struct {
        const char* what;
        QString database;
        bool switches;
    } cases[] = {
        {"the same path in small letters", lower, true},
        {"the open database", lower, false},
        {"another file", other, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        load(passedFile(QStringLiteral("start.m3u"), "01"));
        play(1);
        messages.shown.clear();
        CATserver().setDatabase(c.database);  // the collection application switched first
        request(playerfixture::writePassedFile("switch.m3u", c.database, "Playlist", "Switch",
                                               trackIDs("2"), 0) +
                ",True");

        // A switch shows one message, clears the list and plays the file's single row from row 0;
        // without one, tone 2 is added behind 01 and row 1 plays on.
        ASSERT_EQ(messages.shown.size(), c.switches ? 1 : 0);
        if (c.switches) {
            EXPECT_TRUE(messages.shown[0].body.contains("The CATraxx database has changed!"));
            EXPECT_TRUE(messages.shown[0].body.contains(
                "Play will stop and the playlist will be cleared."));
        }
        // Both the recorded name and the open database file follow the path named in the header.
        EXPECT_EQ(CATinformation.DBname, c.database);
        EXPECT_EQ(CATdatabase.fileName(), c.database);
        EXPECT_EQ(rows(), c.switches ? "2" : "012");
        EXPECT_EQ(player.GetPlayState(), 3);
        EXPECT_EQ(player.CurrentIndex, c.switches ? 0 : 1);
    }
}

TEST_F(PassedFilesTest, AnAlbumCountsOnePlayAndTheKindOfListShowsInTheCaption) {
    // Only an album request with counting allowed raises the album's PlayCount, by one; a playlist
    // or a search adds nothing, and a search sets no caption suffix.
    const struct {
        const char* what;
        bool noAlbumPlayCount;
        int plays;
        const char* suffix;
    } cases[] = {
        {"Album", false, 1, " - Album: Tones"},
        {"Album", true, 0, " - Album: Tones"},
        {"Playlist", false, 0, " - Playlist: Tones"},
        {"Search", false, 0, ""},
    };
    // Reads PlayCount straight from the database file, not from anything the player holds.
    const auto playCount = [this] {
        return fixture::query(collection.database, "SELECT PlayCount FROM Album WHERE AlbumID = ?",
                              {collection.albumID})
            .toInt();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (c.noAlbumPlayCount ? " not counted" : ""));
        ProgramOptions.NoAlbumPlayCount = c.noAlbumPlayCount;
        const int before = playCount();
        // Requests use the True flag and the list is not cleared between cases, so rows pile up;
        // only counts and captions are checked.
        request(passedFile("list.m3u", "01", c.what, "Tones") + ",True");
        EXPECT_EQ(playCount() - before, c.plays);
        EXPECT_EQ(passedFiles.CaptionSuffix, QString::fromUtf8(c.suffix));
        EXPECT_EQ(player.display().Caption, caption(QString::fromUtf8(c.suffix)));
    }
}

TEST_F(PassedFilesTest, EachTrackLineAddsTheTrackOfTheIDInForce) {
    const QByteArray id0 = QByteArray::number(collection.trackIDs[0]);
    const QByteArray id1 = QByteArray::number(collection.trackIDs[1]);
    // Each body follows the header, a Title line and the "#" end line. An ID line sets the track
    // for the track lines after it; its value ends at the next "=", so "=7" is dropped; Artist,
    // Title and other "#" lines add no row. A track line before any ID gives a row that is no tone
    // and two messages, and the empty line after the ID still adds a tone-1 row.
    const struct {
        const char* what;
        QByteArray body;
        const char* rows;
        int messages;
    } cases[] = {
        {"one id, two track lines", "#CATraxx ID=" + id0 + "\r\n/a.flac\r\n/b.flac\r\n", "00", 0},
        {"a value cut at its second =",
         "#CATraxx ID=" + id1 + "=7\r\n#CATraxx Artist=A\r\n#CATraxx Title=T\r\n#note\r\n/b\r\n",
         "1", 0},
        {"a track line before any id", "/first.flac\r\n#CATraxx ID=" + id1 + "\r\n\r\n", "-1", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.shown.clear();
        const QByteArray content =
            header(collection.database) + "#CATraxx Title=Body\r\n#\r\n" + c.body;
        load(testenv::writeFile("body.m3u", content));
        EXPECT_EQ(rows(), QString::fromUtf8(c.rows));
        EXPECT_EQ(messages.shown.size(), c.messages);  // the track and its album not found
        // The last playlist file keeps the passed content byte for byte, after the three bytes of
        // a UTF-8 byte order mark.
        EXPECT_EQ(testenv::readFile(passedFiles.LastPlayListFile()), "\xEF\xBB\xBF" + content);
    }
}

TEST_F(PassedFilesTest, ABadRequestIsDroppedAndTheNextOneIsCarriedOut) {
    // Each file fails at a different check: missing, fewer than three lines, no "#" ending the
    // header, or an ID that is no integer in the header or in the body; the log names the file and
    // the reason.
    const struct {
        const char* file;
        const char* content;  // null: no such file
        bool withHeader;      // the content follows a good header's first three lines
        const char* logText;  // after "File=" and the file's path
    } cases[] = {
        {"missing.m3u", nullptr, false, " does not exist"},
        {"empty.m3u", "", false, " rejected: the file has fewer than three lines"},
        {"short.m3u", "#CATraxx EXEfile=x\r\n#\r\n", false,
         " rejected: the file has fewer than three lines"},
        {"open.m3u", "#CATraxx Title=x\r\n#CATraxx ID=1\r\n/a.flac\r\n", true,
         " rejected: no \"#\" line ends the header"},
        {"id.m3u", "#CATraxx ID=abc\r\n#\r\n", true,
         " rejected: the \"#CATraxx ID\" value \"abc\" is no integer"},
        {"body.m3u", "#\r\n#CATraxx ID=12x\r\n/a.flac\r\n", true,
         " rejected: the \"#CATraxx ID\" value \"12x\" is no integer"},
    };
    // A playing list of tones 0 and 1 is the state every bad request must leave as it is.
    load(passedFile(QStringLiteral("start.m3u"), "01", "Playlist", "Start"));
    play(0);
    const HSTREAM playing = player.CurrentStream;
    // Read now so each case can check that a rejected request did not overwrite the last list.
    const QByteArray lastList = testenv::readFile(passedFiles.LastPlayListFile());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString file =
            c.content ? testenv::writeFile(
                            c.file,
                            (c.withHeader ? header(collection.database) : QByteArray()) + c.content)
                      : testenv::path(QString::fromUtf8(c.file));
        // Carried out, this request would change the list, so an unchanged "01" shows it was
        // dropped whole.
        request(file + ",False");
        EXPECT_TRUE(log().contains("File=" + file + QString::fromUtf8(c.logText)));
        EXPECT_EQ(rows(), "01");
        EXPECT_EQ(player.CurrentStream, playing);
        EXPECT_EQ(player.GetPlayState(), 3);
        EXPECT_EQ(testenv::readFile(passedFiles.LastPlayListFile()), lastList);
        EXPECT_TRUE(intake.RequestQueue.isEmpty());
        EXPECT_TRUE(intake.ReadyForRequest);
    }
    // A good request after the bad ones still adds tone 2, so no rejection left the intake stuck.
    request(passedFile(QStringLiteral("good.m3u"), "2") + ",True");
    EXPECT_EQ(rows(), "012");
}

TEST_F(PassedFilesTest, TheFirstRequestFillsTheListAndAStartWithoutOneBringsTheLastListBack) {
    const QString passed = passedFile(QStringLiteral("first.m3u"), "34", "Playlist", "Evening");
    const QString missing = testenv::path(QStringLiteral("gone.m3u"));
    const QString malformed = testenv::writeFile("bad.m3u", "#CATraxx EXEfile=x\r\n");
    // The text queued when the player starts without a file; cases run in order, so the third
    // finds the list the second left as the last list.
    const QString none = QStringLiteral("Started with no parameters,False");
    const struct {
        const char* what;
        QString request;
        bool starts;
        const char* rows;
        QString caption;
    } cases[] = {
        {"no file and no last list", none, true, "", QString()},
        {"a passed file", passed + ",-1", true, "34", caption(" - Playlist: Evening")},
        {"no file: the last list", none, true, "34", caption(" - Playlist: Evening")},
        {"a missing file", missing + ",0", true, "", QString()},
        {"a file without a header", malformed + ",0", false, "", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        playlist.clear();
        // Cleared so each case sees only the caption its own request set.
        player.displayToChange().Caption.clear();
        intake.RequestQueue = {c.request};
        // Only the file without a header stops the start: ReadFirstRequest returns false and fills
        // the early exit texts, while a missing file still starts with an empty list.
        ASSERT_EQ(passedFiles.ReadFirstRequest(), c.starts);
        if (c.starts) passedFiles.FillFirstRequest();
        EXPECT_TRUE(intake.RequestQueue.isEmpty());
        EXPECT_EQ(rows(), QString::fromUtf8(c.rows));
        EXPECT_EQ(player.display().Caption, c.caption);
        EXPECT_LT(player.GetPlayState(), 2);  // whether to play is the start timer's choice
    }
    // The early exit texts hold what the malformed case left: the path in quotes, then the reason.
    EXPECT_EQ(EarlyExitText1, "Problem reading the passed playlistfile!\r\n\"" + malformed + "\"");
    EXPECT_EQ(EarlyExitText2, "ErrorMsg: the file has fewer than three lines");
    EXPECT_TRUE(QFileInfo::exists(passed));  // the first request's file is kept
}

TEST_F(PassedFilesTest, AtStartAFileOfAnotherDatabaseChoosesItWhenTheCollectionAppIsNotRunning) {
    const QString other = testenv::path("catraxx/Other.db");
    QFile::copy(collection.database, other);
    const QString file =
        playerfixture::writePassedFile("other.m3u", other, "Playlist", "Other", trackIDs("0"), 0);
    const struct {
        bool running;
        QString database;
    } cases[] = {{true, collection.database}, {false, other}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.running ? "running" : "not running");
        // With the collection application running the open database stays; otherwise the player
        // takes the database the file names.
        CATinformation.Running = c.running;
        intake.RequestQueue = {file + ",0"};
        ASSERT_TRUE(passedFiles.ReadFirstRequest());
        EXPECT_EQ(CATinformation.DBname, c.database);
        EXPECT_EQ(CATserver().database(), c.database);
    }
    // The database folder is taken from the path of the database the file named.
    EXPECT_EQ(CATinformation.Dir, testenv::path("catraxx"));
    EXPECT_TRUE(log().contains("StartedWithParmFile Database=" + other));
}

TEST_F(PassedFilesTest, AnExportedPlaylistPassedBackYieldsTheSameTracksInTheSameOrder) {
    load(passedFile(QStringLiteral("start.m3u"), "3150"));
    PlaylistCommands commands{playlist, selection, player};
    const QString exported = testenv::path("exported.m3u");
    // The file dialog is replaced by a function returning a fixed path, so the export needs no
    // user.
    commands.askExportFile = [&](const QString&) { return exported; };
    commands.mnuCopyPlaylistTom3uClick();
    playlist.clear();
    ProgramOptions.EnqueueInsert = false;
    // With EnqueueInsert off, "False" fills the cleared list with the exported tracks and play
    // starts at row 0.
    request(exported + ",False");
    // The order 3150 is not sorted, so a match shows the row order survives export and import.
    EXPECT_EQ(rows(), "3150");
    EXPECT_EQ(player.CurrentIndex, 0);
}
