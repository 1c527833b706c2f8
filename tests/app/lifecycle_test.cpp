// The player program's life as a user's desktop sees it: the start-up and the close, the fatal
// start, the tray, the desktop's media controls (MPRIS through playerctl) and a kill in the
// middle of play. Each test runs the program on the test's own bus, sound server and, where
// windows matter, X display with a window manager.
#include "data/catraxx_link.h"
#include "platform/ini_store.h"
#include "tests/support/dataserver_process.h"
#include "tests/support/desktop_session.h"
#include "tests/support/fixture_collection.h"
#include "tests/support/player_collection.h"
#include "tests/support/private_services.h"
#include "tests/support/test_environment.h"

#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

namespace {

// Only bounds a hang; a test never depends on how fast the player is.
constexpr int kWaitMs = 30000;

QString logFile() {
    return testenv::documentsFolder() + "/QORdatafiles/QORaudioPlayer/QORlogfile.txt";
}

QString log() { return QString::fromUtf8(testenv::readFile(logFile())); }

// Polls the condition every 20 ms until it holds or kWaitMs has passed. The condition is tested
// before the deadline on each pass, so one that holds on the last poll still returns true. qWait
// keeps the event loop turning, so QProcess and D-Bus work goes on between polls.
bool eventually(const std::function<bool()>& condition) {
    const QDeadlineTimer deadline(kWaitMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(20);
    }
    return true;
}

// Every poll reads the whole log file again, so the text may be in any line written since the
// start.
bool waitForLog(const QString& text) {
    return eventually([&] { return log().contains(text); });
}

// Each line of lines appears in text after the one before it.
void expectInOrder(const QString& text, const QStringList& lines) {
    // at moves to one past each match, so the next line must begin later in the text. For example,
    // if the first line is found at 10, the second is searched from 11. A missing line leaves at
    // where it was, so the lines after it are still checked in order.
    qsizetype at = 0;
    for (const QString& line : lines) {
        const qsizetype found = text.indexOf(line, at);
        EXPECT_GE(found, 0) << "missing or out of order: " << line.toStdString();
        if (found >= 0) at = found + 1;
    }
}

// A log line's writer and text as the log writes them.
QString entry(const QString& writer, const QString& text) {
    // The writer is padded with spaces to 30 characters: entry("TDM", "Exit") gives "TDM", then 27
    // spaces, then " - Exit". A name longer than 30 is kept whole, because leftJustified does not
    // cut it by default.
    return writer.leftJustified(30) + QStringLiteral(" - ") + text;
}

// The query goes to whatever session bus this test process uses. value() of a failed reply is a
// default bool, false, so a call that fails reads as no server.
bool dataServerOnBus() {
    return QDBusConnection::sessionBus()
        .interface()
        ->isServiceRegistered(QStringLiteral("CATraxx.Dataserver"))
        .value();
}

// The player with a collection of tones, its log on.
class LifecycleTest : public ::testing::Test {
protected:
    // makePlayerCollection uses toneTracks, which a derived fixture may replace in its constructor
    // before SetUp runs. The playlist file lists the collection's track IDs. The log is removed so
    // that counts and order checks see only this test's run.
    void SetUp() override {
        tones = playerfixture::makePlayerCollection(toneTracks);
        playlist = playerfixture::writePassedFile("tones.m3u", tones.database, "Playlist", "Tones",
                                                  tones.trackIDs);
        QFile::remove(logFile());
    }
    void TearDown() override {
        // A player still running at the end is killed rather than asked to close, so teardown
        // never waits on a close that hangs. The data server is then ended, so the next test
        // starts with none on the bus.
        if (player.state() != QProcess::NotRunning) {
            player.kill();
            player.waitForFinished(kWaitMs);
        }
        EndDataServerOnBus();
    }

    // Every settings file turns logging on and update checks off. The extra lines are appended
    // after CheckUpdates, so they land in the [Options] section.
    void writeSettings(const QByteArray& more = {}) {
        testenv::writeFile("home/.config/QOR/QORaudioPlayer.ini",
                           "LogMode=1\n[Options]\nCheckUpdates=0\n" + more);
    }

    void start(const QStringList& arguments,
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
        // When no environment is given, the player gets this test process's own environment.
        player.setProcessEnvironment(environment);
        // ForwardedChannels sends the player's output to the test's own stdout and stderr, so the
        // player's messages appear in the test output.
        player.setProcessChannelMode(QProcess::ForwardedChannels);
        player.start(QStringLiteral(QOR_PLAYER_PATH), arguments);
        // An ASSERT in a void helper returns only from start. The calling test goes on and fails
        // at its next wait instead.
        ASSERT_TRUE(player.waitForStarted(kWaitMs));
    }

    // Asks the player to end as the desktop does at log-out; its exit code.
    int closePlayer() {
        // On Unix, terminate sends SIGTERM. The exit code is read even when the wait failed; in
        // that case the EXPECT has already marked the test failed.
        player.terminate();
        EXPECT_TRUE(player.waitForFinished(kWaitMs));
        return player.exitCode();
    }

    // Limits playerctl to the player named QORaudioPlayer and trims the trailing newline from its
    // output. A client that fails or times out returns an empty string, which every polled
    // comparison treats as not yet.
    QString playerctl(const QStringList& arguments) const {
        QProcess client;
        client.start(QStringLiteral("playerctl"),
                     QStringList{QStringLiteral("--player=QORaudioPlayer")} + arguments);
        client.waitForFinished(kWaitMs);
        return QString::fromUtf8(client.readAllStandardOutput()).trimmed();
    }

    QString settingsText() const {
        return QString::fromUtf8(
            testenv::readFile(testenv::configFolder() + "/QOR/QORaudioPlayer.ini"));
    }

    // Long tones: play goes on as long as a test needs.
    QList<playerfixture::ToneTrack> toneTracks = {
        {"a.flac", 440, 120}, {"b.flac", 660, 120}, {"c.flac", 880, 120}};
    // bus and pulse are declared before tones and player, so they are built first and destroyed
    // last. The QProcess player is destroyed before the services it ran on.
    PrivateDBus bus;
    PrivatePulseAudio pulse;
    playerfixture::PlayerCollection tones;
    QString playlist;
    // One QProcess is reused: KillTest starts it again in each round after the last run was
    // killed.
    QProcess player;
};

}  // namespace

TEST_F(LifecycleTest, TheStartRunsItsStepsInOrderAndTheCloseWritesWhatItKeeps) {
    // With automatic play off, the start must fill the list and then stop, which the check below
    // the ordered list relies on.
    writeSettings("StartPlayAutomatically=0\n");
    start({playlist});
    // The start timer's DeActivated line is the last step of the start sequence checked below.
    ASSERT_TRUE(waitForLog(entry("frmMain.timStartTimer", "DeActivated")));
    EXPECT_TRUE(dataServerOnBus());
    EXPECT_EQ(closePlayer(), 0);

    // The log is read once, after the player has ended, so the close lines are in it.
    const QString text = log();
    // Only the order is checked. Other lines may come between these, and each text may appear
    // elsewhere too.
    expectInOrder(text, {
                            entry("TDM.DataModuleCreate", "Exit"),
                            entry("QORaudioPlayer", "---------- Program started"),
                            entry("frmMain.RemoveOldKeys", "Old registry keys removed"),
                            entry("frmMain.ReadProgramOptions", "Enter"),
                            entry("frmMain.FormCreate", "BASS audio has been initilialized"),
                            entry("TDM.ConnectToDataServer", "Connected to NewInstance"),
                            entry("frmMain.FormCreate", "StartedDataServer with database="),
                            entry("frmMain.FormCreate", "First request=") + playlist,
                            entry("frmMain.FormCreate", "Open database"),
                            tones.database + " is now open",
                            "Track added to Playlist",
                            entry("frmMain.MPRIS", "Media controls offered"),
                            entry("frmMain.FormCreate", "Exit"),
                            entry("frmMain.FormShow", "Enter"),
                            entry("frmMain.FormShow", "Exit"),
                            entry("frmMain.timStartTimer", "Enter"),
                            entry("frmMain.timStartTimer", "Activated"),
                            entry("frmMain.timStartTimer", "DeActivated"),
                            entry("frmMain.FormClose", "Exit"),
                            entry("TDM.DataModuleDestroy", "Exit"),
                        });
    // Play does not start by itself: the list is filled and waits.
    EXPECT_FALSE(text.contains("Before channelplay"));

    const QString settings = settingsText();
    // Each key ends with its newline, so a value with more text after it does not match. The
    // window-position entry also requires frmMain.Top to be the first key of its section. The
    // version is joined into the string at compile time.
    for (const QString& line : QStringList{
             "LatestVersionUsed=" QOR_PROJECT_VERSION "\n", "LatestDBname=" + tones.database + "\n",
             QStringLiteral("LogMode=1\n"), QStringLiteral("[WindowPosition]\nfrmMain.Top=")})
        EXPECT_TRUE(settings.contains(line)) << line.toStdString() << " in\n"
                                             << settings.toStdString();
    // The data server the player started ends with it.
    EXPECT_TRUE(eventually([] { return !dataServerOnBus(); }));
}

TEST_F(LifecycleTest, ADataServerTheUserStartedKeepsRunningAfterThePlayer) {
    writeSettings();
    // The server is started before the player, so the player finds it already on the bus rather
    // than starting its own.
    DataServerProcess server(QStringLiteral(QOR_DATASERVER_PATH), {"--database", tones.database});
    start({});
    ASSERT_TRUE(waitForLog(entry("frmMain.FormCreate", "Exit")));
    // RunningInstance here, against NewInstance in the test above, marks that the player used the
    // server the test started.
    EXPECT_TRUE(log().contains("Connected to RunningInstance"));
    EXPECT_EQ(closePlayer(), 0);
    QTest::qWait(500);  // a request to quit would have come by now
    // The server is still registered after the player's close and the wait.
    EXPECT_TRUE(dataServerOnBus());
}

TEST_F(LifecycleTest, MediaControlsReadAndDriveThePlayer) {
    writeSettings("StartPlayAutomatically=1\n");
    // The follower starts before the player, so it sees every status change from the first one on.
    QProcess follower;  // what a desktop's media applet sees: the changes as they are signalled
    follower.start(QStringLiteral("playerctl"), {"--player=QORaudioPlayer", "--follow", "status"});
    start({playlist});
    // The status is polled because the player needs time to register on the bus and begin play.
    ASSERT_TRUE(eventually([&] { return playerctl({"status"}) == "Playing"; }));
    // mpris:length is given in microseconds: the 120-second tone gives 120 × 1,000,000 =
    // 120000000.
    EXPECT_EQ(
        playerctl({"metadata", "--format", "{{title}}|{{artist}}|{{album}}|{{mpris:length}}"}),
        "Tone 440 Hz|Tone Maker|Tones|120000000");

    // Each command is followed by a poll of the result, not a single read, so the player has time
    // to act.
    playerctl({"play-pause"});
    EXPECT_TRUE(eventually([&] { return playerctl({"status"}) == "Paused"; }));
    playerctl({"play-pause"});
    EXPECT_TRUE(eventually([&] { return playerctl({"status"}) == "Playing"; }));
    playerctl({"next"});
    EXPECT_TRUE(eventually([&] { return playerctl({"metadata", "title"}) == "Tone 660 Hz"; }));
    playerctl({"previous"});
    EXPECT_TRUE(eventually([&] { return playerctl({"metadata", "title"}) == "Tone 440 Hz"; }));
    // The position is set in seconds. Any value from 60 up to 90 passes, so play moving on while
    // the poll runs still counts, and a reading from before the seek does not.
    playerctl({"position", "60"});
    EXPECT_TRUE(eventually([&] {
        const double at = playerctl({"position"}).toDouble();
        return at >= 60 && at < 90;
    }));
    playerctl({"stop"});
    EXPECT_TRUE(eventually([&] { return playerctl({"status"}) == "Stopped"; }));
    // readAll drains what has come, so each poll looks only at output from the follower since the
    // last poll.
    EXPECT_TRUE(
        eventually([&] { return QString::fromUtf8(follower.readAll()).contains("Stopped"); }));
    // The follower is ended before the player closes, so it is not left waiting on a player that
    // is gone.
    follower.kill();
    follower.waitForFinished(kWaitMs);
    EXPECT_EQ(closePlayer(), 0);
}

namespace {

// Short tones that count as played after a second each, one after the other.
class KillTest : public LifecycleTest {
protected:
    // The constructor runs before SetUp, so makePlayerCollection builds these four one-second
    // tones instead of the long ones.
    KillTest() {
        toneTracks = {
            {"a.flac", 440, 1}, {"b.flac", 660, 1}, {"c.flac", 880, 1}, {"d.flac", 990, 1}};
    }
};

}  // namespace

TEST_F(KillTest, AKillInTheMiddleOfPlayLeavesEveryFileWholeAndEveryPlayRegistered) {
    // The passed playlist's bytes are read before any run, to compare with what the player keeps
    // after each kill.
    const QByteArray passed = testenv::readFile(playlist);
    QStringList ids;
    for (int id : tones.trackIDs) ids.append(QString::number(id));
    // This restricts both sums to the collection's tracks: IDs 3 and 4, for example, give " WHERE
    // TrackID IN (3,4)".
    const QString tracks = " WHERE TrackID IN (" + ids.join(u',') + ')';
    // All three rounds use the same database and the same log, which is removed only once, in
    // SetUp. Round n therefore waits for at least n "Update playcount" lines, so each round has at
    // least one new play before its kill.
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        writeSettings("StartPlayAutomatically=1\n");
        start({playlist});
        ASSERT_TRUE(eventually([&] { return log().count("Update playcount") >= round; }));
        ::kill(pid_t(player.processId()), SIGKILL);
        // SIGKILL ends the player without its close, so the checks below see only what was written
        // during play.
        ASSERT_TRUE(player.waitForFinished(kWaitMs));
        // The lines are counted after the kill, so every registration the player logged before it
        // dies is included.
        const qsizetype registered = log().count("Update playcount");

        EXPECT_EQ(fixture::query(tones.database, "PRAGMA integrity_check", {}).toString(), "ok");
        const int counted =
            fixture::query(tones.database, "SELECT SUM(PlayCount) FROM Track" + tracks).toInt();
        const int history =
            fixture::query(tones.database, "SELECT COUNT(*) FROM PlayHistory" + tracks).toInt();
        // The database must hold at least as many plays as the log registered. The history must
        // have exactly one row for each counted play.
        EXPECT_GE(counted, registered);
        EXPECT_EQ(history, counted);
        // The kept playlist must be the passed file's bytes with a three-byte prefix in front.
        EXPECT_EQ(testenv::readFile(testenv::documentsFolder() +
                                    "/QORdatafiles/QORaudioPlayer/LastPlayList.m3u"),
                  "\xEF\xBB\xBF" + passed);
        platform::IniStore settings(testenv::configFolder() + "/QOR/QORaudioPlayer.ini", false);
        // Both reads default to false, so a key lost from the settings file fails the check.
        EXPECT_TRUE(settings.readBool({}, QStringLiteral("LogMode"), false));
        EXPECT_TRUE(settings.readBool(QStringLiteral("Options"),
                                      QStringLiteral("StartPlayAutomatically"), false));
        // Each round ends the data server, so the next round's start finds none on the bus.
        EndDataServerOnBus();
    }
}

namespace {

// The player on a desktop of the test's own.
class DesktopTest : public LifecycleTest {
protected:
    // The display's environment puts the player's windows on the test's own X display.
    void startOnDisplay(const QStringList& arguments) { start(arguments, display.environment()); }
    // Only windows owned by the player's process ID are listed, so windows of the window manager
    // or tray are not counted.
    QStringList windows() const { return display.visibleWindows(player.processId()); }

    PrivateDisplay display;
};

}  // namespace

TEST_F(DesktopTest, AStartWithoutDataServerShowsOneMessageAndEndsWithAnErrorStatus) {
    writeSettings();
    QProcessEnvironment environment = display.environment();
    // The session bus address is replaced by a socket path inside the test folder, so the player
    // cannot reach the test's bus.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       "unix:path=" + testenv::path("runtime/no-bus"));
    start({}, environment);
    ASSERT_TRUE(eventually([&] { return !windows().isEmpty(); }));
    QTest::qWait(500);  // anything else would show by now
    const QStringList shown = windows();
    // Exactly one window must show: the message, with no main window beside it.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(display.xdotool({"getwindowname", shown[0]}).trimmed(), "QORaudioPlayer");
    EXPECT_TRUE(log().contains("Cannot connect to new instance of CATraxx.Dataserver!/Error: "));
    // A message with the button "Exit Program" is the only one that writes no log line.
    EXPECT_FALSE(log().contains("TDM.ShowSMD"));

    // The window is focused with --sync before the key is sent, so Return goes to the message
    // window and not to a window focused earlier.
    display.xdotool({"windowfocus", "--sync", shown[0]});
    display.xdotool({"key", "Return"});
    ASSERT_TRUE(player.waitForFinished(kWaitMs));
    // A normal exit with a nonzero code means the player ended itself with an error status, not by
    // a signal.
    EXPECT_EQ(player.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(player.exitCode(), 0);
    // The close still runs its logged steps after the fatal message.
    EXPECT_TRUE(log().contains(entry("frmMain.FormClose", "Exit")));
}

TEST_F(DesktopTest, StartedInTheTrayTheWindowComesWithAClickAndGoesBackWhenMinimised) {
    // The tray host exists before the player starts, so the player finds a tray on this desktop.
    TrayHost tray;
    writeSettings("StartInSystemTray=1\nStartPlayAutomatically=1\n");
    startOnDisplay({playlist});
    ASSERT_TRUE(waitForLog(entry("frmMain.FormCreate", "Started in system tray")));
    ASSERT_TRUE(eventually([&] { return tray.iconShown(); }));
    EXPECT_TRUE(windows().isEmpty());
    // The labels are compared as a list, in order. "Pause" is expected because automatic play is
    // on; on failure, the labels found are printed.
    ASSERT_TRUE(eventually([&] {
        return tray.menuLabels() ==
               QStringList{"Next track", "Previous track", "Pause", "Exit player"};
    })) << tray.menuLabels().join(u',').toStdString();
    ASSERT_TRUE(waitForLog("Before channelplay"));

    tray.click();
    // A click on the icon shows the one window, and the icon then goes away.
    ASSERT_TRUE(eventually([&] { return windows().size() == 1; }));
    EXPECT_TRUE(eventually([&] { return !tray.iconShown(); }));
    // The screenshot is saved under the test folder for inspection only; nothing compares it.
    display.screenshot(testenv::path("playing.png"));

    // value(0) gives an empty string if the window is already gone, so xdotool gets no valid
    // window, and the check below fails rather than crashing.
    display.xdotool({"windowminimize", windows().value(0)});
    EXPECT_TRUE(eventually([&] { return windows().isEmpty() && tray.iconShown(); }));
    EXPECT_TRUE(waitForLog(entry("frmMain.HideApplication", "Hidden")));

    tray.clickMenu("Pause");
    // After Pause, the same menu offers Resume.
    EXPECT_TRUE(eventually([&] { return tray.menuLabels().contains("Resume"); }));
    tray.clickMenu("Exit player");
    // Exit through the tray menu must end the player with code 0.
    ASSERT_TRUE(player.waitForFinished(kWaitMs));
    EXPECT_EQ(player.exitCode(), 0);
}

TEST_F(DesktopTest, WithoutASystemTrayTheWindowStaysOnTheDesktop) {
    // No TrayHost is made here, so the player starts on a desktop without a tray.
    writeSettings("StartInSystemTray=1\n");
    startOnDisplay({});
    ASSERT_TRUE(waitForLog(entry("frmMain.FormCreate", "Exit")));
    EXPECT_TRUE(log().contains("No system tray on this desktop: the window stays"));
    EXPECT_TRUE(eventually([&] { return windows().size() == 1; }));
    display.xdotool({"windowminimize", windows().value(0)});
    // The wait gives a hide time to be logged before the check that none was.
    QTest::qWait(500);
    EXPECT_FALSE(log().contains(entry("frmMain.HideApplication", "Hidden")));
    EXPECT_EQ(closePlayer(), 0);
}
