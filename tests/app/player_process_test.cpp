// The player program itself, started as a user or the collection application would, from
// the build tree and installed.
#include "data/catraxx_link.h"
#include "tests/support/audio_capture.h"
#include "tests/support/dataserver_process.h"
#include "tests/support/fixture_collection.h"
#include "tests/support/player_collection.h"
#include "tests/support/private_services.h"
#include "tests/support/test_environment.h"

#include <csignal>
#include <gtest/gtest.h>
#include <memory>

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QThread>

namespace {

// Only bounds a hang; a test never depends on how fast the player is.
constexpr int kWaitMs = 30000;

// The log the player writes when LogMode=1 is set, which PlayerTest::SetUp does.
QString logFile() {
    return testenv::documentsFolder() + "/QORdatafiles/QORaudioPlayer/QORlogfile.txt";
}

// Rereads the whole file on each call, so it sees lines written since the last read.
QString log() { return QString::fromUtf8(testenv::readFile(logFile())); }

// Polls every 10 ms; gives false after 30 s without the text.
bool waitForLog(const QString& text) {
    const QDeadlineTimer deadline(kWaitMs);
    while (!log().contains(text)) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(10);
    }
    return true;
}

void closePlayer(QProcess& player) {
    // SIGTERM first lets the player close normally and log its exit; it is killed only when still
    // running after 30 s.
    player.terminate();
    if (!player.waitForFinished(kWaitMs)) player.kill();
}

// A player that is closed when the test ends, whatever the test found.
struct PlayerProcess : QProcess {
    // A failed ASSERT returns from the test early, and this still closes a player left running.
    ~PlayerProcess() override {
        if (state() != NotRunning) closePlayer(*this);
    }
};

// The PlayerProcess is returned as a QProcess pointer; QProcess's virtual destructor still runs
// its own. Forwarded channels put the player's output in the test output.
std::unique_ptr<QProcess> startPlayer(const QStringList& arguments,
                                      const QString& program = QStringLiteral(QOR_PLAYER_PATH)) {
    auto player = std::make_unique<PlayerProcess>();
    player->setProcessChannelMode(QProcess::ForwardedChannels);
    player->start(program, arguments);
    player->waitForStarted(kWaitMs);
    return player;
}

// The player's settings with its log on, the test's own bus and sound server; the data
// server that the player starts on the bus ends with the test.
class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Turns on the log that every test waits on, and removes an old log so earlier lines
        // cannot satisfy a wait.
        testenv::writeFile("home/.config/QOR/QORaudioPlayer.ini", "LogMode=1\n");
        QFile::remove(logFile());
    }
    // The player starts the data server on the test's bus, so it is ended here rather than by the
    // player.
    void TearDown() override { EndDataServerOnBus(); }

    PrivateDBus bus;
    PrivatePulseAudio pulse;  // the player cannot start without a sound output
};

// The player with a collection to work on: the data server it starts on the test's own
// bus finds the collection through the collection application's settings.
class PlayerProcessTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        QDir().mkpath(testenv::path("catraxx"));
        // The DataFolder ends in a slash and entry 1 names Music.db, so the two together give the
        // collection's path.
        collection = fixture::makeCollection(testenv::path("catraxx/Music.db"));
        testenv::writeFile("home/.config/Fnp/CATraxx.ini",
                           "[Config]\nDataFolder=" + testenv::path("catraxx/").toUtf8() +
                               "\n[Databases_v9]\n1=Music.db\n");
    }

    QString collection;
};

}  // namespace

TEST_F(PlayerProcessTest, ALaterStartHandsItsRequestToTheRunningPlayer) {
    const QString first =
        playerfixture::writePassedFile("first.m3u", collection, "Playlist", "First", {});
    // The first player takes the passed file with /add and logs it as its first request.
    auto running = startPlayer({first, "/add"});
    ASSERT_TRUE(waitForLog("First request=" + first));

    const QString passed = testenv::writeFile("lists/FNP1.m3u", "#CATraxx\n");
    // A later start with an upper-case /ADD must hand its file to the running player and end with
    // code 0.
    auto later = startPlayer({"/ADD", passed});
    ASSERT_TRUE(later->waitForFinished(kWaitMs));
    EXPECT_EQ(later->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(later->exitCode(), 0);
    // The running player works on a QOR1.m3u copy beside the passed FNP1.m3u; the test expects the
    // copy deleted and the original kept.
    const QString copy = testenv::path("lists/QOR1.m3u");
    ASSERT_TRUE(waitForLog("Request Deleted=" + copy + ",True"));
    EXPECT_EQ(running->state(), QProcess::Running);
    closePlayer(*running);
    EXPECT_EQ(running->exitCode(), 0);

    const QString text = log();
    const QStringList inOrder = {
        "TDM.DataModuleCreate           - Exit",
        "QORaudioPlayer                 - ---------- Program started ----------",
        "frmMain.RemoveOldKeys          - Old registry keys removed",
        "frmMain.ReadProgramOptions     - Enter",
        "frmMain.FormCreate             - First request=" + first + ", add=True",
        "frmMain.AppInstCmdLineReceived - Request added=0-" + copy + ",True",
        "frmMain.ProcessTimer           - Request=" + copy + ",True",
        "frmMain.FormClose              - Exit",
        "TDM.DataModuleDestroy          - Exit",
    };
    // Each line is searched from where the one before was found. qMax keeps a missing line's -1
    // from sending the search back to the start.
    qsizetype at = 0;
    for (const QString& line : inOrder) {
        const qsizetype found = text.indexOf(line, at);
        EXPECT_GE(found, 0) << "missing or out of order: " << line.toStdString();
        at = qMax(at, found);
    }
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_TRUE(QFileInfo::exists(passed));
    const QByteArray settings =
        testenv::readFile(testenv::configFolder() + "/QOR/QORaudioPlayer.ini");
    // The version macro joins the two literals around it into one string.
    EXPECT_TRUE(settings.contains("LatestVersionUsed=" QOR_PROJECT_VERSION "\n"))
        << settings.constData();
    EXPECT_TRUE(settings.contains("[WindowPosition]\nfrmMain.Top="));
}

TEST_F(PlayerProcessTest, TwoStartsAtTheSameMomentGiveOneRunningPlayer) {
    // Five rounds, since which start wins differs from run to run; each round removes the log and
    // uses its own file names, so waits see only this round.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        QFile::remove(logFile());
        const QString a = playerfixture::writePassedFile(QStringLiteral("a%1.m3u").arg(round),
                                                         collection, "Playlist", "A", {});
        const QString b = playerfixture::writePassedFile(QStringLiteral("b%1.m3u").arg(round),
                                                         collection, "Playlist", "B", {});
        auto first = startPlayer({a});
        auto second = startPlayer({b});

        // One of the two hands its list to the other and ends; the other keeps running.
        const QDeadlineTimer deadline(kWaitMs);
        // Waits 5 ms on each in turn so neither blocks the other, until either ends or the
        // deadline passes.
        while (first->state() == QProcess::Running && second->state() == QProcess::Running &&
               !deadline.hasExpired()) {
            first->waitForFinished(5);
            second->waitForFinished(5);
        }
        // If the first still runs, the second is taken as ended; if both still run at the
        // deadline, that choice fails the ASSERT below.
        QProcess* ended = first->state() == QProcess::Running ? second.get() : first.get();
        QProcess* running = ended == first.get() ? second.get() : first.get();
        const QString forwarded = ended == first.get() ? a : b;
        ASSERT_EQ(ended->state(), QProcess::NotRunning);
        EXPECT_EQ(ended->exitCode(), 0);
        // Without an add option the forwarded request is logged with False.
        EXPECT_TRUE(waitForLog("Request added=0-" + forwarded + ",False"));
        EXPECT_EQ(running->state(), QProcess::Running);
        closePlayer(*running);
    }
}

TEST_F(PlayerProcessTest, StartsTheDataServerAndOpensTheCollectionItNames) {
    // Started with no arguments, the player opens the collection named in the collection
    // application's settings.
    auto player = startPlayer({});
    EXPECT_TRUE(waitForLog(collection + " is now open"));
    const QString text = log();
    EXPECT_TRUE(text.contains("Connected to NewInstance"));
    EXPECT_TRUE(text.contains("StartedDataServer with database=" + collection));
    closePlayer(*player);
    EXPECT_TRUE(
        QString::fromUtf8(testenv::readFile(testenv::configFolder() + "/QOR/QORaudioPlayer.ini"))
            .contains("LatestDBname=" + collection));
}

TEST_F(PlayerProcessTest, WithoutACollectionTheStartStops) {
    // With the database file gone, the settings name a collection that does not exist.
    QFile::remove(collection);
    auto player = startPlayer({});
    EXPECT_TRUE(waitForLog("No database open in CATraxx./QORaudioPlayer cannot continue!"));
    closePlayer(*player);
}

namespace {

// The id of a running process of the program, 0 when none runs.
qint64 processOf(const QString& program) {
    // Each /proc entry's exe link is compared with the program path; the entry name is the process
    // id. The first match is returned.
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs))
        if (QFileInfo("/proc/" + entry + "/exe").symLinkTarget() == program)
            return entry.toLongLong();
    return 0;
}

// Waits until a process of the program runs, or with running false until none does.
bool waitForProcessOf(const QString& program, bool running) {
    const QDeadlineTimer deadline(kWaitMs);
    // Loops while whether a process was found differs from what is wanted.
    while ((processOf(program) != 0) != running) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(10);
    }
    return true;
}

// The programs installed with `cmake --install` into a prefix of the test's own, where they
// find one another with nothing of the build tree.
class InstalledProgramsTest : public PlayerProcessTest {
protected:
    void SetUp() override {
        PlayerProcessTest::SetUp();
        QProcess cmake;
        // Install output is discarded and errors forwarded; a failing ASSERT in SetUp stops the
        // test before its body.
        cmake.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        cmake.setStandardOutputFile(QProcess::nullDevice());
        cmake.start(QStringLiteral(QOR_CMAKE_COMMAND),
                    {"--install", QOR_BINARY_DIR, "--prefix", testenv::path("prefix")});
        ASSERT_TRUE(cmake.waitForFinished(kWaitMs));
        ASSERT_EQ(cmake.exitCode(), 0);
    }

    static QString installed(const QString& program) {
        // The canonical path, so it compares equal to /proc exe link targets and found server
        // paths; it is empty when the file is absent.
        return QFileInfo(testenv::path("prefix/bin/" + program)).canonicalFilePath();
    }
};

}  // namespace

TEST_F(InstalledProgramsTest, EveryProgramRunsFromThePrefix) {
    const struct {
        const char* program;
        QStringList arguments;
        int exitCode;
        const char* output;  // in the standard output
    } cases[] = {
        {"catraxx-dataserver", {"--version"}, 0, "catraxx-dataserver "},
        {"qor-audioinfo", {QOR_SOURCE_DIR "/../shared/corpus/audio/adif.aac"}, 0, "{"},
        {"qor-options", {}, 0, "\nLogMode=1\n"},
        {"qor-tag", {}, 2, "Usage: "},
        {"qorplay", {}, 2, ""},
    };
    // For each program, the test checks its exit code and a piece of its standard output.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        QProcess program;
        program.start(installed(c.program), c.arguments);
        ASSERT_TRUE(program.waitForFinished(kWaitMs));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), c.exitCode);
        EXPECT_TRUE(program.readAllStandardOutput().contains(c.output));
    }
}

TEST_F(InstalledProgramsTest, ThePlayerIsInTheDesktopsMenuWithItsIcon) {
    const QString entry = QString::fromUtf8(
        testenv::readFile(testenv::path("prefix/share/applications/QORaudioPlayer.desktop")));
    // The newlines around each line make it match a whole line of the entry rather than part of
    // one.
    for (const char* line : {"[Desktop Entry]\n", "\nType=Application\n", "\nExec=QORaudioPlayer ",
                             "\nIcon=QORaudioPlayer\n", "\nCategories=AudioVideo;Audio;Player;\n"})
        EXPECT_TRUE(entry.contains(QString::fromUtf8(line))) << line;
    // Each icon is loaded and its pixel size compared with its folder's name; a missing file loads
    // as an empty image and does not match.
    for (const char* size : {"48x48", "256x256"}) {
        const QImage icon(testenv::path(QStringLiteral("prefix/share/icons/hicolor/%1/apps/"
                                                       "QORaudioPlayer.png")
                                            .arg(QLatin1String(size))));
        EXPECT_EQ(QStringLiteral("%1x%2").arg(icon.width()).arg(icon.height()),
                  QLatin1String(size));
    }
}

TEST_F(InstalledProgramsTest, ThePlayerStartsTheDataServerInstalledBesideIt) {
    auto player = startPlayer({}, installed("QORaudioPlayer"));
    ASSERT_TRUE(waitForLog(collection + " is now open"));
    // The running server's path must be the installed one beside the player.
    EXPECT_EQ(FindRunningDataServerPath("catraxx-dataserver"), installed("catraxx-dataserver"));
    closePlayer(*player);
}

TEST_F(InstalledProgramsTest, TheDataServerSendsPlaylistsToThePlayerInstalledBesideIt) {
    QProcess server;
    // The server exits with code 0 after passing the playlist on; the player it starts is found by
    // its installed path.
    server.start(installed("catraxx-dataserver"),
                 {"--database", collection, "--play", QString::number(fixture::Empty)});
    ASSERT_TRUE(server.waitForFinished(kWaitMs));
    ASSERT_EQ(server.exitCode(), 0);

    const QString player = installed("QORaudioPlayer");
    ASSERT_TRUE(waitForProcessOf(player, true));
    // The test did not start this player as a QProcess, so it is sent SIGTERM by its process id
    // and then awaited until gone.
    EXPECT_TRUE(waitForLog(collection + " is now open"));
    ::kill(pid_t(processOf(player)), SIGTERM);
    EXPECT_TRUE(waitForProcessOf(player, false));
}

namespace {

// The player with a collection of tones and two of its playlists: "Long tone" (a 440 Hz tone that
// lasts longer than the test) and "Other tone" (660 Hz).
class PlayerPlaysTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        // The 440 Hz track lasts 120 s, longer than the test runs.
        tones = playerfixture::makePlayerCollection({{"long.flac", 440, 120}, {"other.flac", 660}});
        longTone = addPlaylist("Long tone", tones.trackIDs[0]);
        otherTone = addPlaylist("Other tone", tones.trackIDs[1]);
    }

    // Inserts a one-track playlist and returns the new id from RETURNING; "Index" is quoted as it
    // is an SQL keyword.
    int addPlaylist(const QString& title, int trackID) const {
        const QVariant id =
            fixture::query(tones.database,
                           "INSERT INTO Playlist (Title, CreationDate, PlaylistType, CreatedByID, "
                           "NumberOfTracks) VALUES (?, '20240131', 0, 1, 1) RETURNING PlaylistID",
                           {title});
        fixture::query(
            tones.database,
            "INSERT INTO PlaylistTrack (PlaylistID, \"Index\", TrackID) VALUES (?, 1, ?)",
            {id, trackID});
        return id.toInt();
    }

    // Sends a playlist as the collection application does: the data server writes the
    // passed file and hands it to the player.
    static void sendPlaylist(int id, const QStringList& options = {}) {
        // A fatal ASSERT here returns only from this function, not from the test that called it.
        QProcess server;
        server.setProcessChannelMode(QProcess::ForwardedChannels);
        server.start(QStringLiteral(QOR_DATASERVER_PATH),
                     QStringList{"--play", QString::number(id)} + options);
        ASSERT_TRUE(server.waitForFinished(kWaitMs));
        ASSERT_EQ(server.exitCode(), 0);
    }

    playerfixture::PlayerCollection tones;
    int longTone = 0;
    int otherTone = 0;
};

// Whether every 10 ms of [begin, end) holds sound.
bool soundsThroughout(const std::vector<int16_t>& samples, size_t begin, size_t end) {
    // Steps in 441-sample windows, 10 ms at 44100 samples a second; a trailing window shorter than
    // 441 is skipped. For begin 0 and end 1000, it checks [0,441) and [441,882) only. Any window
    // with RMS below 300 counts as silence.
    for (size_t at = begin; at + 441 <= end; at += 441)
        if (audiotest::rms(samples, at, at + 441) < 300) return false;
    return true;
}

}  // namespace

TEST_F(PlayerPlaysTest, APlaylistSentPlaysAndOneAddedGoesToTheEndWithoutInterruptingIt) {
    // Recording starts before the player, so the whole of play is captured.
    audiotest::MonitorRecording recording;
    auto player = startPlayer({});
    ASSERT_TRUE(waitForLog("timStartTimer          - DeActivated"));  // the start is over

    sendPlaylist(longTone);
    ASSERT_TRUE(waitForLog("Before channelplay"));
    sendPlaylist(otherTone, {"--add"});
    ASSERT_TRUE(waitForLog("Add to end of playlist"));
    // Keeps recording for a second after the addition, so a tone that stops or restarts would
    // show.
    QThread::msleep(1000);  // the tone goes on after the addition
    const std::vector<int16_t> played = recording.stop();
    closePlayer(*player);

    const QString text = log();
    // "Track added to Playlist" appears twice, once for each playlist.
    const QStringList inOrder = {"Track added to Playlist", "Clear list and add from beginning",
                                 "Track added to Playlist", "Add to end of playlist"};
    qsizetype at = 0;
    for (const QString& line : inOrder) {
        const qsizetype found = text.indexOf(line, at);
        EXPECT_GE(found, 0) << "missing or out of order: " << line.toStdString();
        // found + 1 makes the second "Track added" match a later line than the first; with found
        // alone the same line would match both.
        at = qMax(at, found + 1);
    }
    // A single channel play shows that the addition did not restart play.
    EXPECT_EQ(text.count("Before channelplay"), 1) << "play started again";
    EXPECT_LT(text.indexOf("Before channelplay"), text.indexOf("Add to end of playlist"));

    const auto [begin, end] = audiotest::loudSpan(played);
    ASSERT_LT(begin, end) << "nothing was heard";
    // The loud span reaching within 441 samples (10 ms) of the end shows the tone was still
    // sounding when recording stopped.
    EXPECT_LT(played.size() - end, 441u) << "the tone stopped";
    EXPECT_TRUE(soundsThroughout(played, begin, end));
    // About 440 Hz and not 660 shows the long tone kept playing rather than the added one.
    EXPECT_NEAR(audiotest::crossingFrequency(played, begin, end), 440, 5);
}
