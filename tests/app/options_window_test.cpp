// The options dialog and the update check as the main window runs them: on the real player
// (the audio engine on a private PulseAudio daemon, the data server on a private session
// bus), with the update location served on 127.0.0.1.
#include "app/frm_main.h"
#include "app/frm_program_options.h"
#include "app/frm_update_info.h"
#include "app/player_toolbars.h"
#include "app/playlist_view.h"
#include "app/track_progress_bar.h"
#include "app/update_windows.h"
#include "data/catraxx_link.h"
#include "data/data_module.h"
#include "platform/ini_store.h"
#include "tests/support/dataserver_process.h"
#include "tests/support/desktop_session.h"
#include "tests/support/player_collection.h"
#include "tests/support/private_services.h"
#include "tests/support/scripted_messages.h"
#include "tests/support/test_environment.h"
#include "tests/support/web_server.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Waits normally end long before this limit.
constexpr int kWaitMs = 30000;  // only bounds a hang

// Polls the condition, processing events for 20 ms between tries, until it holds or kWaitMs
// passes.
bool eventually(const std::function<bool()>& condition) {
    const QDeadlineTimer deadline(kWaitMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(20);
    }
    return true;
}

QString storeFile() { return testenv::configFolder() + "/QOR/QORaudioPlayer.ini"; }

// The settings that make an automatic check due now, asking the local server.
QByteArray dueCheckSettings(const WebServer& server) {
    // A NextCheck of yesterday makes the check due at start-up; CheckDays 4 then moves it to today
    // plus 4.
    const QDateTime yesterday = QDate::currentDate().addDays(-1).startOfDay();
    return "CheckUpdates=1\nCheckDays=4\nNextCheck=" +
           platform::IniStore::dateTimeToText(yesterday).toLatin1() +
           "\nUpdateLocation=" + server.url("/download/").toLatin1() + "\n";
}

// The served version equals the project's own, so the check finds nothing newer and requests
// nothing beyond the .inf.
void serveSameVersion(WebServer& server) {
    server.serve("/download/QORaudioPlayer.inf",
                 {QByteArray(QOR_PROJECT_VERSION) + "\r\nhttps://127.0.0.1/none.tar.gz\r\n"});
}

class OptionsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A one-track collection for the player to open.
        collection = playerfixture::makePlayerCollection({{"a.flac", 440, 30}});
        DataServerProgram = QStringLiteral(QOR_DATASERVER_PATH);
    }
    void TearDown() override {
        // The window is closed and freed before the data module it uses, and the data server is
        // stopped last.
        if (window) window->close();
        window.reset();
        dataModule.reset();
        EndDataServerOnBus();
    }

    void open(const QByteArray& options) {
        // The ini is written before the data module and main window are built so that both read
        // it; StartPlayAutomatically=0 keeps playback from starting.
        testenv::writeFile("home/.config/QOR/QORaudioPlayer.ini",
                           "[Options]\nStartPlayAutomatically=0\n" + options);
        dataModule = std::make_unique<TDM>(QStringLiteral(QOR_PLAYER_PATH));
        window = std::make_unique<TFrmMain>(QStringLiteral("Started with no parameters,False"));
        // On an early exit, EarlyExitText1 gives the reason.
        ASSERT_FALSE(window->earlyExit()) << EarlyExitText1.toStdString();
        window->showAtStart();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    template <typename T>
    T* control(const char* name) const {
        return window->findChild<T*>(QString::fromLatin1(name));
    }

    // Once the options dialog shows: notes its page, makes the change and saves.
    void whenOptionsShow(const std::function<void(TFrmProgramOptions&)>& change) {
        // Polling is needed because opening the options waits until the modal dialog closes, so
        // the change has to run from a timer inside that nested event loop.
        auto* poll = new QTimer(window.get());
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll, change] {
            auto* dialog = qobject_cast<TFrmProgramOptions*>(QApplication::activeModalWidget());
            if (!dialog) return;
            poll->stop();
            // deleteLater is used because the timer is still delivering this timeout.
            poll->deleteLater();
            // The page is noted before the change, while it is still the page the caller opened.
            pageShown = dialog->pages->currentIndex();
            change(*dialog);
            // Saving closes the dialog and lets the caller's open call return.
            QTest::mouseClick(dialog->btnUpdate, Qt::LeftButton);
        });
        poll->start(20);
    }

    PrivateDBus bus;
    PrivatePulseAudio pulse;
    ScriptedMessages messages;
    WebServer server;
    playerfixture::PlayerCollection collection;
    std::unique_ptr<TDM> dataModule;
    std::unique_ptr<TFrmMain> window;
    // -1 means no options dialog was seen.
    int pageShown = -1;
};

template <typename T>
T* in(TFrmProgramOptions& dialog, const char* name) {
    return dialog.findChild<T*>(QString::fromLatin1(name));
}

void rightClick(QWidget* widget) { QTest::mouseClick(widget, Qt::RightButton); }

TEST_F(OptionsWindowTest, EachCallerOpensItsPageAndAppliesTheOptionsOnSave) {
    open("CheckUpdates=0\n");
    PlayerToolbars& bars = *window->findChild<PlayerToolbars*>();
    auto* playlist = window->findChild<PlaylistView*>();
    QAction* trackViewOptions = nullptr;
    for (QAction* action : window->findChild<QWidget*>("TrackView")->findChildren<QAction*>())
        if (action->text() == "Options") trackViewOptions = action;
    ASSERT_NE(trackViewOptions, nullptr);
    // Baseline width: time display 1 widens the bar and hides laElapsed, and time display 0
    // restores both.
    const int barWidth = bars.barTrackPos->width();

    const struct {
        const char* caller;
        std::function<void()> open;
        int page;
        std::function<void(TFrmProgramOptions&)> change;
        std::function<bool()> applied;
    } callers[] = {
        {"player options button", [&] { bars.btnPlayerOptions->click(); }, 0,
         [](TFrmProgramOptions& d) { in<QCheckBox>(d, "cbUseLastFmScrobbling")->setChecked(true); },
         [&] { return bars.imgLastFm->isVisible(); }},
        {"playlist menu", [&] { control<QAction>("mnuOptions")->trigger(); }, 1,
         [](TFrmProgramOptions& d) { in<QSpinBox>(d, "edPlaylistItemHeight")->setValue(25); },
         [&] { return playlist->verticalHeader()->defaultSectionSize() == 25; }},
        {"progress bar", [&] { rightClick(bars.barTrackPos); }, 2,
         [](TFrmProgramOptions& d) { in<QRadioButton>(d, "rgTimeDisplay1")->setChecked(true); },
         [&] { return bars.barTrackPos->width() > barWidth && !bars.laElapsed->isVisible(); }},
        {"status label", [&] { rightClick(bars.laPlayStatus); }, 2,
         [](TFrmProgramOptions& d) { in<QRadioButton>(d, "rgTimeDisplay0")->setChecked(true); },
         [&] { return bars.barTrackPos->width() == barWidth && bars.laElapsed->isVisible(); }},
        {"track view menu", [&] { trackViewOptions->trigger(); }, 3, [](TFrmProgramOptions&) {},
         [] { return true; }},
        {"audio label", [&] { rightClick(bars.laAudioInf2); }, 4,
         [](TFrmProgramOptions& d) {
             auto* colours = in<QComboBox>(d, "cbTextColor");
             const int silver = colours->findText("clSilver");
             colours->setCurrentIndex(silver);
             emit colours->activated(silver);
         },
         [&] {
             // clSilver is expected to give the background QColor(0xC0, 0xC0, 0xC0).
             return bars.laAudioInf2->palette().color(QPalette::Window) == QColor(0xC0, 0xC0, 0xC0);
         }},
    };
    for (const auto& caller : callers) {
        SCOPED_TRACE(caller.caller);
        // Reset so a caller that shows no dialog cannot pass on an earlier caller's page.
        pageShown = -1;
        whenOptionsShow(caller.change);
        caller.open();
        EXPECT_EQ(pageShown, caller.page);
        EXPECT_TRUE(caller.applied());
    }
    // The playlist change was saved to the file as well as applied to the view.
    EXPECT_EQ(platform::IniStore(storeFile()).readString("Playlist", "ItemHeight"), "25");
}

TEST_F(OptionsWindowTest, DueAutomaticCheckRunsOnceAfterTheFirstShowAndMovesTheNextCheck) {
    serveSameVersion(server);
    open(dueCheckSettings(server));
    // Exactly one request: the .inf; the wait for the check to finish follows.
    ASSERT_TRUE(eventually([&] { return server.requestedPaths.size() == 1; }));
    ASSERT_TRUE(eventually([&] { return !window->updateCheck().running(); }));
    const QDateTime next = platform::IniStore(storeFile()).readDateTime("Options", "NextCheck", {});
    // Today plus CheckDays 4.
    EXPECT_EQ(next, QDate::currentDate().addDays(4).startOfDay());
    // The downloaded .inf file is not left on disk.
    EXPECT_FALSE(QFile::exists(APPinformation.INFfileName));

    // Hiding and showing again must not repeat the check, which runs only after the first show.
    window->hide();
    window->show();
    QTest::qWait(2500);
    EXPECT_EQ(server.requestedPaths.size(), 1);
    EXPECT_TRUE(messages.shown.isEmpty());  // DontTell by default
}

TEST_F(OptionsWindowTest, CheckNotDueMakesNoRequest) {
    serveSameVersion(server);
    const QDateTime tomorrow = QDate::currentDate().addDays(1).startOfDay();
    open("CheckUpdates=1\nNextCheck=" + platform::IniStore::dateTimeToText(tomorrow).toLatin1() +
         "\nUpdateLocation=" + server.url("/download/").toLatin1() + "\n");
    // Gives a due check time to fire; none must.
    QTest::qWait(2500);
    EXPECT_TRUE(server.requestedPaths.isEmpty());
}

TEST_F(OptionsWindowTest, ReleaseNotesShowOnTopAndEscapeClosesThem) {
    server.serve("/download/QORaudioPlayer-ReleaseNotes.htm",
                 {"<html><head><title>Notes 9.2.1</title></head><body>New</body></html>"});
    open("CheckUpdates=0\nUpdateLocation=" + server.url("/download/").toLatin1() + "\n");
    UpdateWindows windows(window.get());
    QString title;
    bool onTop = false;
    const QDeadlineTimer deadline(kWaitMs);
    auto* poll = new QTimer(window.get());
    QObject::connect(poll, &QTimer::timeout, poll, [&] {
        auto* notes = qobject_cast<TFrmUpdateInfo*>(QApplication::activeModalWidget());
        // Once the notes show, the poll waits for the page request unless the deadline has passed,
        // so the title is read after loading.
        if (!notes || (server.requestedPaths.isEmpty() && !deadline.hasExpired())) return;
        poll->stop();
        title = notes->windowTitle();
        onTop = notes->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        // Escape closes the notes and lets showReleaseNotes return.
        QTest::keyClick(notes, Qt::Key_Escape);
    });
    poll->start(20);

    // Returns only after the notes window is closed.
    windows.showReleaseNotes(APPinformation.ReleaseNotesURL);

    EXPECT_EQ(title, "Release Notes");
    EXPECT_TRUE(onTop);
    EXPECT_EQ(server.requestedPaths,
              QList<QByteArray>{"/download/QORaudioPlayer-ReleaseNotes.htm"});
}

// The player program started into the tray of a desktop of the test's own.
TEST_F(OptionsWindowTest, StartedInTheTrayTheCheckDoesNotRun) {
    PrivateDisplay display;
    TrayHost tray;
    serveSameVersion(server);
    testenv::writeFile("home/.config/QOR/QORaudioPlayer.ini",
                       "LogMode=1\n[Options]\nStartInSystemTray=1\nStartPlayAutomatically=0\n" +
                           dueCheckSettings(server));
    QProcess player;
    player.setProcessEnvironment(display.environment());
    player.setProcessChannelMode(QProcess::ForwardedChannels);
    player.start(QStringLiteral(QOR_PLAYER_PATH), {});
    ASSERT_TRUE(player.waitForStarted(kWaitMs));
    // The player starts hidden in the tray; clicking the icon must show exactly one window.
    ASSERT_TRUE(eventually([&] { return tray.iconShown(); }));
    tray.click();
    EXPECT_TRUE(eventually([&] { return display.visibleWindows(player.processId()).size() == 1; }));
    QTest::qWait(2500);
    // A due check does not run while starting in the tray, even after the window is shown.
    EXPECT_TRUE(server.requestedPaths.isEmpty());
    player.terminate();
    EXPECT_TRUE(player.waitForFinished(kWaitMs));
}

}  // namespace
