// The main window on the real player: the real audio engine on a private PulseAudio daemon,
// the real data server on a private session bus, a collection of tone tracks.
#include "app/frm_main.h"
#include "app/player_toolbars.h"
#include "app/playlist_view.h"
#include "app/track_progress_bar.h"
#include "app/tray_icon.h"
#include "data/catraxx_database.h"
#include "data/catraxx_link.h"
#include "data/data_module.h"
#include "options/program_options.h"
#include "platform/audio_engine.h"
#include "tests/support/dataserver_process.h"
#include "tests/support/player_collection.h"
#include "tests/support/private_services.h"
#include "tests/support/scripted_messages.h"
#include "tests/support/test_environment.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Waits for what the engine or the sound server does; false when it never happens.
bool eventually(const std::function<bool()>& condition) {
    // Works like the lifecycle helper, with a fixed 30-second limit and 10 ms between polls.
    const QDeadlineTimer deadline(30000);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(10);
    }
    return true;
}

class MainWindowTest : public ::testing::Test {
protected:
    // DataServerProgram is set before the first window is built, so the data module starts the
    // real server program.
    void SetUp() override {
        collection = playerfixture::makePlayerCollection(
            {{"a.flac", 440, 30}, {"b.flac", 660, 30}, {"c.flac", 880, 30}});
        DataServerProgram = QStringLiteral(QOR_DATASERVER_PATH);
        open();
    }

    // The window as the player starts it, with these settings besides; play starts when the
    // test says so.
    void open(const QByteArray& settings = {}) {
        // The old window and data module are closed first, so only one of each exists at a time.
        // Automatic play is always off, and the extra settings are appended in the [Options]
        // section.
        close();
        testenv::writeFile("home/.config/QOR/QORaudioPlayer.ini",
                           "[Options]\nStartPlayAutomatically=0\n" + settings);
        reopen();
    }

    // The window again, with the settings the last one left.
    void reopen() {
        close();
        // The data module is created before the window, and close() destroys them in the reverse
        // order.
        dataModule = std::make_unique<TDM>(QStringLiteral(QOR_PLAYER_PATH));
        window = std::make_unique<TFrmMain>(QStringLiteral("Started with no parameters,False"));
        // On an early exit, the text the player would show is printed with the failure.
        ASSERT_FALSE(window->earlyExit()) << EarlyExitText1.toStdString();
        window->showAtStart();
        // Sizes and visibility are checked only once the window is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    int leftOf(const char* name) const {
        // The control's left edge is given in the window's own coordinates, not its parent's.
        return control<QWidget>(name)->mapTo(window.get(), QPoint(0, 0)).x();
    }
    void TearDown() override {
        close();
        EndDataServerOnBus();
    }

    void close() {
        if (window) window->close();
        window.reset();
        dataModule.reset();
    }

    template <typename T>
    T* control(const char* name) const {
        // findChild returns nullptr when no child has that name;
        // EveryControlShowsWithItsHintInsideTheWindow asserts on that before using the widget.
        return window->findChild<T*>(QString::fromLatin1(name));
    }

    // The collection's tracks as playlist rows, as a passed playlist file puts them there.
    void addTracks() {
        // Each track is read from the database and appended: count() as the index puts it after
        // the last row.
        for (int id : collection.trackIDs) {
            TPlaylistItem entry;
            ReadTrack(id, entry);
            window->playlist().insertItem(window->playlist().count(), entry);
        }
        // After rows are inserted directly, the controls and totals are refreshed. Otherwise the
        // buttons keep the enabled state they had with an empty list.
        window->player().UpdateControls();
        window->player().ShowTotals(-1);
    }

    void play() {
        control<QToolButton>("btnPlayAll")->click();
        // The click alone does not give a playing stream, so the helper waits for GetPlayState to
        // return 3. An ASSERT here ends only play(), not the calling test.
        ASSERT_TRUE(eventually([&] { return window->player().GetPlayState() == 3; }));
    }

    // The private bus and sound server are declared first, so they outlive the window and data
    // module that TearDown and the member destructors end.
    PrivateDBus bus;
    PrivatePulseAudio pulse;
    ScriptedMessages messages;
    playerfixture::PlayerCollection collection;
    std::unique_ptr<TDM> dataModule;
    std::unique_ptr<TFrmMain> window;
};

}  // namespace

TEST_F(MainWindowTest, EveryControlShowsWithItsHintInsideTheWindow) {
    const struct {
        const char* name;
        QString hint;
        bool enabled;  // at start, with an empty playlist
    } controls[] = {
        {"btnPlayAll", "Play from selected track to the end of playlist (CTRL P)", false},
        {"btnPausePlay", "Pause play (ALT P)", false},
        {"btnStopPlay", "Stop Play (ALT S)", false},
        {"btnPlayprev", "Play previous track (ALT B)", false},
        {"btnPlayNext", "Play next track (ALT F)", false},
        {"btnShuffle", "Shuffle playlist (CTRL S)", false},
        {"btnContinue", "Continuous Play", true},
        {"btnRepeat", "Repeat play of current track", true},
        {"btnIntroPlay", "Use Intro Play", true},
        {"btnAudioInfo", "Show audio information", true},
        {"btnSearch", "Search for Music", true},
        {"btnPlayerOptions", "Player Options (ALT O)", true},
        {"btnHelp", "Get help from QOR's website.", true},
        {"btnAbout", "About (ALT A)", true},
        {"btnExit", "Exit program", true},
        {"laPlayStatus", "Play Status", true},
        {"laElapsed", "Play Status", true},
        {"barTrackPos", "Play Progress\nClick to seek\nRight click for options", true},
        {"laTrackLength", "Play Status", true},
        {"laTracksInPlaylist", "Play Status", true},
        {"laTotalTime", "Play Status", true},
        {"btnMute", "Mute speakers (Alt+M)\r\n" + APPinformation.AudioDevice, true},
        {"btnVisualize", "Show Spectrum Visualization", true},
    };
    // Each control must exist, be visible, carry its exact tooltip and enabled state, and lie
    // wholly inside the window's rectangle.
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        const QWidget* widget = control<QWidget>(c.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(widget->isVisible());
        EXPECT_EQ(widget->toolTip(), c.hint);
        EXPECT_EQ(widget->isEnabled(), c.enabled);
        const QRect place(widget->mapTo(window.get(), QPoint(0, 0)), widget->size());
        EXPECT_TRUE(window->rect().contains(place)) << place.x() << "+" << place.width();
    }
    EXPECT_EQ(control<QLabel>("laPlayStatus")->text(), "Stopped");
    EXPECT_EQ(control<QWidget>("barTrackPos")->width(), 200);
    EXPECT_EQ(leftOf("barTrackPos"), 132);
    EXPECT_EQ(control<QSlider>("tbVolume")->width(), 140);
    EXPECT_EQ(control<QSlider>("tbVolume")->maximum(), 100);
    const int label = control<QLabel>("laAudioInf2")->width();
    // The label's width depends on whether the logo is shown: 295 without it and 215 with it, 80
    // pixels less.
    EXPECT_EQ(label, control<QLabel>("imgLastFm")->isVisible() ? 215 : 295);
    EXPECT_EQ(control<PlaylistView>("PL")->columnWidth(PlaylistModel::TimeColumn), 43);
}

TEST_F(MainWindowTest, ElapsedTimeInTheBarGivesTheBarTheLabelsPlace) {
    // With the elapsed time in the bar, laElapsed is hidden. The bar moves left from 132 to 66 and
    // grows from 200 to 266, taking the 66 pixels the label had.
    open("[Progress]\nTimeDisplay=1\n");
    EXPECT_FALSE(control<QWidget>("laElapsed")->isVisible());
    EXPECT_EQ(control<QWidget>("barTrackPos")->width(), 266);
    EXPECT_EQ(leftOf("barTrackPos"), 66);
    // laTrackLength starts 6 pixels after the bar's end: 66 + 266 + 6 = 338.
    EXPECT_EQ(leftOf("laTrackLength"), 66 + 266 + 6);
}

TEST_F(MainWindowTest, KeysClickTheirButtonsWhenEnabled) {
    enum class State { Empty, Stopped, Playing, Paused };
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        State state;
        const char* clicked;  // empty: no button
    } cases[] = {
        {Qt::Key_P, Qt::ControlModifier, State::Empty, ""},
        {Qt::Key_P, Qt::ControlModifier, State::Stopped, "btnPlayAll"},
        {Qt::Key_S, Qt::ControlModifier | Qt::AltModifier, State::Stopped, "btnShuffle"},
        {Qt::Key_S, Qt::AltModifier, State::Stopped, ""},
        {Qt::Key_P, Qt::AltModifier, State::Stopped, ""},
        {Qt::Key_MediaNext, Qt::NoModifier, State::Stopped, ""},
        {Qt::Key_M, Qt::AltModifier, State::Stopped, "btnMute"},
        {Qt::Key_VolumeMute, Qt::NoModifier, State::Stopped, "btnMute"},
        {Qt::Key_O, Qt::AltModifier, State::Stopped, "btnPlayerOptions"},
        {Qt::Key_A, Qt::AltModifier, State::Stopped, "btnAbout"},
        {Qt::Key_P, Qt::ShiftModifier, State::Stopped, ""},
        {Qt::Key_P, Qt::AltModifier, State::Playing, "btnPausePlay"},
        {Qt::Key_MediaTogglePlayPause, Qt::NoModifier, State::Playing, "btnPausePlay"},
        {Qt::Key_S, Qt::AltModifier, State::Playing, "btnStopPlay"},
        {Qt::Key_MediaStop, Qt::NoModifier, State::Playing, "btnStopPlay"},
        {Qt::Key_B, Qt::AltModifier, State::Playing, "btnPlayprev"},
        {Qt::Key_MediaPrevious, Qt::NoModifier, State::Playing, "btnPlayprev"},
        {Qt::Key_F, Qt::AltModifier, State::Playing, "btnPlayNext"},
        {Qt::Key_MediaNext, Qt::ControlModifier, State::Playing, "btnPlayNext"},
        {Qt::Key_P, Qt::AltModifier, State::Paused, "btnPlayAll"},
        {Qt::Key_MediaPlay, Qt::NoModifier, State::Paused, "btnPlayAll"},
    };
    // The options dialog that Alt+O opens is closed again.
    QTimer closer;
    // A dialog opened by a key is rejected within 20 ms, so the key loop is not held up by its
    // modal run.
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    closer.start(20);
    QStringList clicks;
    // The about box answers Alt+A as a modal window: it is closed as soon as it shows.
    QTimer closeModal;
    // Any other modal window, such as the about box, is closed on the same 20 ms beat.
    QObject::connect(&closeModal, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    closeModal.start(20);
    // Every tool button records its name when clicked, so each key press is checked against
    // exactly the buttons it clicked.
    for (QToolButton* button : window->findChildren<QToolButton*>())
        QObject::connect(button, &QToolButton::clicked,
                         [&clicks, button] { clicks.append(button->objectName()); });
    PlayerController& player = window->player();
    for (const auto& c : cases) {
        SCOPED_TRACE(
            QKeySequence(QKeyCombination(c.modifiers, Qt::Key(c.key))).toString().toStdString());
        // Each case first stops play when GetPlayState is above 1, then builds its own state from
        // there.
        if (player.GetPlayState() > 1) player.btnStopPlayClick();
        // The Empty case clears the list. The other cases add the tracks only when the list is
        // empty, so rows are not added twice.
        if (c.state == State::Empty) {
            window->playlist().clear();
            player.UpdateControls();
        } else if (window->playlist().isEmpty()) {
            addTracks();
        }
        if (c.state == State::Playing || c.state == State::Paused) play();
        // Paused is reached by playing first and then clicking pause.
        if (c.state == State::Paused) player.btnPausePlayClick();
        // Clicks made while the state was being set up are dropped before the key is sent.
        clicks.clear();

        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
        // The key goes to the playlist view, as if typed while it has focus.
        QApplication::sendEvent(control<QWidget>("PL"), &press);
        // An empty clicked string means the key must click nothing. Ctrl+P with an empty list is
        // such a case, because btnPlayAll starts disabled.
        EXPECT_EQ(clicks, c.clicked[0] ? QStringList{c.clicked} : QStringList{});
    }
}

TEST_F(MainWindowTest, ALeftClickAtThreeQuartersOfTheBarSeeksThere) {
    addTracks();
    play();
    PlayerController& player = window->player();
    // The seek is checked on a paused stream, so the position read afterwards is the one the click
    // set.
    player.btnPausePlayClick();  // a paused stream holds its position
    auto* bar = control<TrackProgressBar>("barTrackPos");
    // The click lands at three quarters of the bar's width: a 200-pixel bar is clicked at x = 150.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() * 3 / 4, bar->height() / 2));
    const uint64_t length = BASS_ChannelGetLength(player.CurrentStream, BASS_POS_BYTE);
    const uint64_t position = BASS_ChannelGetPosition(player.CurrentStream, BASS_POS_BYTE);
    // Both byte values are turned into seconds and compared within 1 ms: the position must be 75%
    // of the stream's length.
    EXPECT_NEAR(BASS_ChannelBytes2Seconds(player.CurrentStream, position),
                BASS_ChannelBytes2Seconds(player.CurrentStream, length * 75 / 100), 0.001);
}

TEST_F(MainWindowTest, VolumeBarAndSystemLevelFollowEachOther) {
    auto* volume = control<QSlider>("tbVolume");
    PlayerController& player = window->player();
    const auto sinkAt = [&](int percent) {
        // The spaces around the number keep, for example, 30 from matching " 130% ".
        return pulse.run("pactl", {"get-sink-volume", "qor_null_1"})
            .contains(QStringLiteral(" %1% ").arg(percent));
    };

    // The user moves the bar once a tick has seen the level the player started with: the
    // system follows, and the next tick leaves the bar there.
    player.CheckVolumeChange();
    // Moving the bar must change the sink's level.
    volume->setValue(30);
    EXPECT_TRUE(eventually([&] { return sinkAt(30); }));
    // The next tick must leave the bar at 30 rather than setting it back.
    player.CheckVolumeChange();
    player.showDisplay();
    EXPECT_EQ(volume->value(), 30);

    // The level moves outside the program: the bar follows and sets nothing back.
    pulse.run("pactl", {"set-sink-volume", "qor_null_1", "60%"});
    // The engine must report the new level first: 0.6 × 100 rounds to 60.
    ASSERT_TRUE(eventually([] { return std::lround(BASS_GetVolume() * 100) == 60; }));
    // The first tick after the outside change moves the bar to 60.
    player.CheckVolumeChange();
    EXPECT_EQ(volume->value(), 60);
    // A second tick leaves the sink at 60 and records 60 as the last position, so the bar sets
    // nothing back.
    player.CheckVolumeChange();
    EXPECT_TRUE(sinkAt(60));
    EXPECT_EQ(player.LastVolumePosition, 60);
}

TEST_F(MainWindowTest, TheStartTimerLeavesATrackThatPlaysAlreadyAlone) {
    ProgramOptions.StartPlayAutomatically = true;  // read when the timer ticks
    addTracks();
    PlayerController& player = window->player();
    player.PlayIndex = 2;
    // The track at row 2 is started directly, without the play button, before the start timer has
    // ticked.
    player.PlayTheTrack(2);
    const HSTREAM playing = player.CurrentStream;
    QTest::qWait(2500);  // past the start timer's tick
    // The same stream handle and row after the tick show that the start timer did not restart or
    // replace the track.
    EXPECT_EQ(player.CurrentStream, playing);
    EXPECT_EQ(player.CurrentIndex, 2);
    EXPECT_EQ(player.GetPlayState(), 3);
}

TEST_F(MainWindowTest, AStartThatCannotReachTheDataServerShowsOneMessageAndNoWindow) {
    // The server is ended and its program path is pointed at a missing file, so the data module
    // cannot start one.
    close();
    EndDataServerOnBus();
    DataServerProgram = testenv::path("nowhere/catraxx-dataserver");
    dataModule = std::make_unique<TDM>(QStringLiteral(QOR_PLAYER_PATH));
    window = std::make_unique<TFrmMain>(QStringLiteral("Started with no parameters,False"));
    // The early exit is already known once the window has been constructed, before anything is
    // shown.
    ASSERT_TRUE(window->earlyExit());
    // The spy is attached before showAtStart, so a closed signal sent during it is not missed.
    QSignalSpy closed(window.get(), &TFrmMain::closed);
    window->showAtStart();
    ASSERT_TRUE(eventually([&] { return closed.count() == 1; }));
    // The window must never have been both created and visible.
    EXPECT_FALSE(window->testAttribute(Qt::WA_WState_Created) && window->isVisible());
    // Exactly one message, whose only button is Exit Program.
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].buttons, QStringList{"Exit Program"});
    EXPECT_TRUE(messages.shown[0].body.contains(
        "Cannot connect to new instance of CATraxx.Dataserver!<BR>Error: "))
        << messages.shown[0].body.toStdString();
}

TEST_F(MainWindowTest, TheWindowOpensAtTheStoredOrDefaultBoundsWhenPositionsAreNotSaved) {
    const struct {
        QByteArray stored;
        QRect bounds;
    } cases[] = {
        {"", QRect(221, 140, 753, 680)},
        {"[WindowPosition]\nfrmMain.Top=100\nfrmMain.Left=50\nfrmMain.Width=800\n"
         "frmMain.Height=700\n",
         QRect(50, 100, 800, 700)},
    };
    // Each case writes SaveWindowPositions=0 and the stored bounds, moves and resizes the window,
    // and reopens it. The reopened window must come back at the stored bounds, or at 221,140
    // 753×680 when none are stored. It must not take the 300,320 900×750 set before closing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.constData());
        open("SaveWindowPositions=0\n" + c.stored);
        window->setGeometry(300, 320, 900, 750);
        reopen();
        EXPECT_EQ(QRect(window->pos(), window->size()), c.bounds);
    }
}

TEST_F(MainWindowTest, WithoutASystemTrayAStartInTheTrayShowsTheWindow) {
    open("StartInSystemTray=1\n");  // the offscreen desktop has no tray
    EXPECT_TRUE(window->isVisible());
    // Tag is 0 both after the start and after a minimise; with no tray, the minimise leaves it
    // unchanged.
    EXPECT_EQ(window->tray().Tag, 0);
    window->showMinimized();
    QTest::qWait(100);
    EXPECT_EQ(window->tray().Tag, 0);
}

namespace {

// The help button and the Last.fm logo, as a user clicks them.
void clickHelpAndLogo(TFrmMain& window) {
    window.findChild<QToolButton*>(QStringLiteral("btnHelp"))->click();
    QTest::mouseClick(window.findChild<QLabel*>(QStringLiteral("imgLastFm")), Qt::LeftButton);
}

}  // namespace

// The offscreen desktop opens no page: what a desktop without a browser does.
TEST_F(MainWindowTest, WithoutABrowserHelpAndTheLogoSayWhatFailed) {
    open("UseLastFmScrobbling=1\n");
    clickHelpAndLogo(*window);
    // Both messages must appear, in the order of the clicks: help first, then the logo.
    ASSERT_EQ(messages.shown.size(), 2);
    EXPECT_TRUE(messages.shown[0].body.contains("Error opening browser.<BR>"));
    EXPECT_TRUE(messages.shown[1].body.contains("Error opening \"https://www.last.fm\".<BR>"));
}

TEST_F(MainWindowTest, TheInformationControlsOpenTheirWindows) {
    addTracks();
    play();
    QStringList shown;
    QTimer closeModal;
    // Each modal's title is recorded and the modal is then closed, so the code that opened it
    // returns and the next step can run.
    QObject::connect(&closeModal, &QTimer::timeout, [&shown] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            shown.append(modal->windowTitle());
            modal->close();
        }
    });
    closeModal.start(20);
    // The playing row shows the record read when its play began.
    control<QToolButton>("btnAudioInfo")->click();
    // The double click at (5, 5) inside the label must open the audio information too.
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5),
                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(control<QLabel>("laAudioInf2"), &doubleClick);
    // The popup menu's action is triggered directly, without opening the menu.
    window->findChild<QMenu*>("PlayListPopup")
        ->findChild<QAction*>("mnuAudioInformation")
        ->trigger();
    control<QToolButton>("btnAbout")->click();
    EXPECT_EQ(shown, (QStringList{"AudioInformation", "AudioInformation", "AudioInformation",
                                  "About " + APPinformation.Name}));
    // None of the four openings may show a message.
    EXPECT_TRUE(messages.shown.isEmpty());
    // The timer is stopped so that nothing closes what the spectrum button opens.
    closeModal.stop();

    // Offscreen there is no OpenGL: the spectrum button says so, and play goes on.
    control<QToolButton>("btnVisualize")->click();
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown[0].body.contains("An error occurred with Spectrum"));
    // After the spectrum error, the player still returns GetPlayState 3.
    EXPECT_EQ(window->player().GetPlayState(), 3);
}
