// The demo that the program's start script plays on a machine without a collection: the
// script itself, on the test's own bus and sound server, without a display.
#include "tests/support/audio_capture.h"
#include "tests/support/fixture_collection.h"
#include "tests/support/private_services.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>

namespace {

// Runs the start script on the player's build folder; its exit status.
int runStartScript(QProcess& script) {
    script.start(QStringLiteral(QOR_SOURCE_DIR "/scripts/start-player"),
                 {QFileInfo(QStringLiteral(QOR_PLAYER_PATH)).absolutePath()});
    return script.waitForFinished(600000) ? script.exitCode() : -1;
}

QString playerLog() {
    return QString::fromUtf8(testenv::readFile(testenv::documentsFolder() +
                                               "/QORdatafiles/QORaudioPlayer/QORlogfile.txt"));
}

}  // namespace

TEST(Demo, TheStartScriptMakesImportsAndPlaysTheDemoLibrary) {
    PrivateDBus bus;
    PrivatePulseAudio pulse;
    audiotest::MonitorRecording recording;
    QProcess script;
    script.setProcessChannelMode(QProcess::ForwardedChannels);
    EXPECT_EQ(runStartScript(script), 0);
    const std::vector<int16_t> heard = recording.stop();

    const QString database = testenv::path("home/.local/share/Fnp/CATraxx/Demo.db");
    EXPECT_EQ(fixture::query(database, "SELECT COUNT(*) FROM Track").toInt(), 12);
    EXPECT_EQ(fixture::query(database, "SELECT COUNT(*) FROM PlaylistTrack").toInt(), 12);
    const QString log = playerLog();
    EXPECT_TRUE(log.contains("Clear list and add from beginning"));
    EXPECT_TRUE(log.contains("TrackTitle=First Light/AlbumTitle=Harbour Lights"));
    EXPECT_TRUE(log.contains("frmMain.PlayTheTrack           - ActIx=0"));
    const auto [begin, end] = audiotest::loudSpan(heard);
    EXPECT_GT(end - begin, 44100u * 2) << "the first track is heard for seconds";
    EXPECT_GT(audiotest::rms(heard, begin, end), 300);
}

// A machine without a sound server: the script brings a silent one of its own, so the demo
// still plays instead of stopping at "No sound devices found!".
TEST(Demo, WithoutASoundServerTheDemoPlaysToASilentSink) {
    PrivateDBus bus;
    QProcess script;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PULSE_SERVER", "unix:" + testenv::path("runtime/no-such-server"));
    script.setProcessEnvironment(environment);
    EXPECT_EQ(runStartScript(script), 0);
    EXPECT_TRUE(script.readAllStandardError().contains("silent sink"));
    const QString log = playerLog();
    EXPECT_FALSE(log.contains("No sound devices found!"));
    EXPECT_TRUE(log.contains("frmMain.PlayTheTrack           - ActIx=0"));
}
