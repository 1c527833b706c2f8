/*
 * Builds and drives the main player window. The constructor creates the timers and lays out the
 * toolbars and a vertical splitter with the playlist over the track view. It then wires each group
 * of controls to controller members such as player_, commands_ and trackViewControl_. FormCreate
 * reads the settings, opens audio output and the database and readies the request intake; a failed
 * step returns with EarlyExit still true, so the first show or the start timer closes the program
 * through timEarlyExitTimer. After a good start the start timer begins playback or shows the idle
 * view. An application-wide event filter routes key presses, right clicks and some label clicks.
 * Closing runs FormClose once; destruction removes the widgets before FormDestroy.
 */
#include "app/frm_main.h"

#include "app/frm_about.h"
#include "app/frm_audio_info.h"
#include "app/frm_view_images.h"
#include "app/player_toolbars.h"
#include "app/playlist_menu.h"
#include "app/playlist_view.h"
#include "app/shared_files.h"
#include "app/track_progress_bar.h"
#include "app/track_templates.h"
#include "app/track_view_widget.h"
#include "app/tray_icon.h"
#include "audio/audio_file.h"
#include "data/catraxx_database.h"
#include "data/catraxx_link.h"
#include "data/data_module.h"
#include "data/file_utils.h"
#include "data/log.h"
#include "data/messages.h"
#include "data/update_check.h"
#include "export/burner_module.h"
#include "export/frm_burn_playlist.h"
#include "export/frm_copy_playlist.h"
#include "options/old_keys.h"
#include "options/program_options.h"
#include "options/settings_keys.h"
#include "scrobbler/lastfm_api_keys.h"
#include "scrobbler/scrobbler.h"
#include "ui/catraxx_playlist_dialogs.h"
#include "ui/input_dialog.h"

#include <algorithm>
#include <stdexcept>

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Location names written with each log line by FormCreate, FormShow and timStartTimer.
const QString kCreateLocation = QStringLiteral("frmMain.FormCreate");
const QString kShowLocation = QStringLiteral("frmMain.FormShow");
const QString kStartLocation = QStringLiteral("frmMain.timStartTimer");
const QString kLastFmSite = QStringLiteral("https://www.last.fm");
// Width of the handle between the playlist and the track view.
constexpr int kSplitterWidth = 3;
constexpr int kStatusBarHeight = 25;

// The file version of our own executable, as its version block holds it.
QString fileVersionText() {
    // A runtime_error while reading the version block gives an empty string instead of escaping
    // from FormClose, which writes this value.
    try {
        return GetFileVersionText(QCoreApplication::applicationFilePath());
    } catch (const std::runtime_error&) {
        return {};
    }
}

// The media keys act as the Alt key of their button.
int mediaKeyAsLetter(int key) {
    // Play, toggle and pause all become P, so FormKeyDown treats each as Alt+P. A result of 0
    // means no media key, and the key stays as it is.
    switch (key) {
        case Qt::Key_MediaPlay:
        case Qt::Key_MediaTogglePlayPause:
        case Qt::Key_MediaPause: return Qt::Key_P;
        case Qt::Key_MediaStop: return Qt::Key_S;
        case Qt::Key_MediaPrevious: return Qt::Key_B;
        case Qt::Key_MediaNext: return Qt::Key_F;
        case Qt::Key_VolumeMute: return Qt::Key_M;
        default: return 0;
    }
}

}  // namespace

TFrmMain::TFrmMain(const QString& firstRequest, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      intake_(Process, [this] { return passedFiles_.ProcessRequest(); }) {
    // The request given at start is queued before any timer runs. FormCreate later sets
    // ReadyForRequest and clears ReceivingCommandLine on the intake.
    intake_.RequestQueue.append(firstRequest);
    // Process ticks every second, the start timer after two seconds, and the early-exit timer once
    // after 100 ms. The update check starts one second after FormShow starts it.
    Process.setInterval(1000);
    connect(&Process, &QTimer::timeout, &intake_, &RequestIntake::ProcessTimer);
    timStart.setInterval(2000);
    connect(&timStart, &QTimer::timeout, this, &TFrmMain::timStartTimer);
    timEarlyExit.setInterval(100);
    timEarlyExit.setSingleShot(true);
    connect(&timEarlyExit, &QTimer::timeout, this, &TFrmMain::timEarlyExitTimer);
    timCheckUpdates.setInterval(1000);
    connect(&timCheckUpdates, &QTimer::timeout, this, &TFrmMain::timCheckUpdatesTimer);

    // buildWindow must come first: the wire methods reach toolbars_, PL, trackView_ and
    // playlistMenu_. wireDesktop makes tray_ and mpris_, which FormCreate uses later.
    buildWindow();
    wireControls();
    wirePlayer();
    wirePlaylist();
    wireDesktop();
    wireExport();
    wireTrackView();
    wireCatraxxCommands();
    wireOptions();
    wireInfoWindows();
    // Installed on the application, so eventFilter sees events of every object, not only this
    // window's.
    qApp->installEventFilter(this);
    // Runs last, after all wiring, because it drives the player, the tray and mpris_.
    FormCreate();
}

// The views go before the playlist and the selection they show.
TFrmMain::~TFrmMain() {
    // The widgets go first; the filter must not see their last events through half-destroyed
    // members.
    destroying_ = true;
    // The filter goes first so no event reaches eventFilter while members are being torn down.
    qApp->removeEventFilter(this);
    // mpris_ holds the player, the playlist and the toolbars, so it goes before the central
    // widget, which owns the toolbars.
    mpris_.reset();
    // takeCentralWidget releases the window's ownership; the delete then destroys the toolbars, PL
    // and the track view while the playlist and selection they show still exist.
    delete takeCentralWidget();
    FormDestroy();
}

void TFrmMain::buildWindow() {
    setWindowTitle(QStringLiteral("QORaudioPlayer"));
    setWindowIcon(ProgramIcon());
    // A default place and size; FormShow applies the stored geometry on the first show.
    move(221, 140);
    resize(737, 645);
    setMinimumSize(753, 680);
    playlist_.setStateIcons(QIcon(PicturePath(QStringLiteral("playing.png"))),
                            QIcon(PicturePath(QStringLiteral("playing-replaygain.png"))));

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    toolbars_ = new PlayerToolbars(central);
    layout->addWidget(toolbars_);
    splitter_ = new QSplitter(Qt::Vertical, central);
    splitter_->setHandleWidth(kSplitterWidth);
    splitter_->setChildrenCollapsible(false);
    PL = new PlaylistView(playlist_, selection_, splitter_);
    PL->setContextMenuPolicy(Qt::CustomContextMenu);
    trackView_ = new TrackViewWidget(trackViewControl_, splitter_);
    splitter_->addWidget(PL);
    splitter_->addWidget(trackView_);
    splitter_->setStretchFactor(0, 0);  // the track view takes what the window gains
    splitter_->setStretchFactor(1, 1);
    // Initial heights of the playlist and the track view; SetPlaylistOptions sets them again from
    // the options.
    splitter_->setSizes({230, 300});
    layout->addWidget(splitter_, 1);
    setCentralWidget(central);
    statusBar()->setFixedHeight(kStatusBarHeight);
    statusBar()->setSizeGripEnabled(false);
    playlistMenu_ = new PlaylistMenu(this);
}

void TFrmMain::wireControls() {
    // Every button wired here refreshes the player display after its handler, so its state shows
    // at once.
    const auto onClick = [this](QToolButton* button, auto handler) {
        connect(button, &QToolButton::clicked, this, [this, handler] {
            handler();
            showPlayer();
        });
    };
    PlayerToolbars& bars = *toolbars_;
    onClick(bars.btnPlayAll, [this] { player_.btnPlayAllClick(); });
    onClick(bars.btnPausePlay, [this] { player_.btnPausePlayClick(); });
    onClick(bars.btnStopPlay, [this] { player_.btnStopPlayClick(); });
    onClick(bars.btnPlayprev, [this] { player_.btnPlayprevClick(); });
    onClick(bars.btnPlayNext, [this] { player_.btnPlayNextClick(); });
    onClick(bars.btnShuffle, [this] { commands_.btnShuffleClick(); });
    onClick(bars.btnContinue, [this] { player_.btnContinueClick(); });
    onClick(bars.btnRepeat, [this] { player_.btnRepeatClick(); });
    onClick(bars.btnIntroPlay, [this] { player_.btnIntroPlayClick(); });
    onClick(bars.btnMute, [this] { player_.btnMuteClick(); });
    // Exit goes through close, so closeEvent and FormClose run as for the window's own close
    // button.
    connect(bars.btnExit, &QToolButton::clicked, this, &TFrmMain::close);
    bars.btnHelp->setEnabled(true);
    connect(bars.btnHelp, &QToolButton::clicked, this, &TFrmMain::btnHelpClick);
    bars.imgLastFm->setCursor(Qt::PointingHandCursor);
    // The image has no click signal; eventFilter handles its left release.
    bars.imgLastFm->installEventFilter(this);
    // The player gets the click's x and the bar's width to work out the position to jump to.
    connect(bars.barTrackPos, &TrackProgressBar::leftPressed, this,
            [this](int x, int width) { player_.barTrackPosMouseDown(x, width); });
    connect(bars.tbVolume, &QSlider::valueChanged, this,
            [this](int position) { player_.tbVolumeChange(position); });
}

void TFrmMain::wirePlayer() {
    connect(&player_, &PlayerController::displayChanged, this, &TFrmMain::showPlayer);
    connect(&player_, &PlayerController::scrollToRow, this,
            [this](int row) { PL->scrollTo(playlist_.index(row, 0)); });
    connect(&player_, &PlayerController::showTrackView, &trackViewControl_,
            &TrackViewController::ShowTrackView);
    connect(&player_, &PlayerController::showIdleView, this, &TFrmMain::showIdle);
    connect(&player_, &PlayerController::clearTrackView, trackView_, &TrackViewWidget::clearPage);
}

void TFrmMain::wireTrackView() {
    // The track view controller asks through these callbacks for the window frame and for a print
    // range.
    trackViewControl_.mainWindowFrame = [this] { return frameGeometry(); };
    trackViewControl_.askPrintRange = [this](int pages) { return askPrintRange(pages); };
    connect(&trackViewControl_, &TrackViewController::statusText, statusBar(),
            [this](const QString& text) { statusBar()->showMessage(text); });
    connect(toolbars_->btnSearch, &QToolButton::clicked, &trackViewControl_,
            &TrackViewController::btnSearchClick);
}

void TFrmMain::wireCatraxxCommands() {
    CatraxxCommands& commands = catraxxCommands_;
    connect(playlistMenu_->mnuViewTrackInformation, &QAction::triggered, &commands,
            &CatraxxCommands::PlayListViewTrackInformation);
    connect(playlistMenu_->mnuAddToActivePlaylist, &QAction::triggered, &commands,
            &CatraxxCommands::AddTracksToCATraxxActivePlaylist);
    connect(playlistMenu_->mnuAddToPlaylist, &QAction::triggered, &commands,
            &CatraxxCommands::AddTracksToCATraxxPlaylist);
    connect(playlistMenu_->mnuAddCATraxxPlaylist, &QAction::triggered, &commands,
            &CatraxxCommands::AddCATraxxPlaylist);
    // Each dialog runs modally, and only whether the user accepted is passed back.
    commands.askPlaylistToPlay = [this] {
        return TfrmAddCATraxxPlaylist(CATdatabase, this).exec() == QDialog::Accepted;
    };
    commands.askPlaylistToAddTo = [this] {
        return TFrmAddToPlaylist(CATdatabase, this).exec() == QDialog::Accepted;
    };
    commands.askNewPlaylistName = [this] {
        return ITD(this, QStringLiteral("Playlist Name"),
                   QStringLiteral("Please enter the new playlist name"));
    };
}

// The audio information, album picture, spectrum and about windows.
void TFrmMain::wireInfoWindows() {
    PlayerToolbars& bars = *toolbars_;
    for (QToolButton* button : {bars.btnAudioInfo, bars.btnAbout, bars.btnVisualize})
        button->setEnabled(true);
    playlistMenu_->mnuAudioInformation->setEnabled(true);
    // The dialog lives on the stack for one modal run; returning destroys it, which writes its
    // close to the log.
    audioInfo_.showDialog = [this](const AudioInformation& info, const QString& trackName) {
        TFrmAudioInfo(info, trackName, this).exec();
    };
    connect(bars.btnAudioInfo, &QToolButton::clicked, this,
            [this] { audioInfo_.btnAudioInfoClick(); });
    connect(playlistMenu_->mnuAudioInformation, &QAction::triggered, this,
            [this] { audioInfo_.btnAudioInfoClick(); });
    bars.laAudioInf2->installEventFilter(this);
    // PL's clicked signal also goes to commands_.PLClick in wirePlaylist. That connection was made
    // earlier, so on a click it runs before this one.
    connect(PL, &PlaylistView::clicked, this, [this](const QModelIndex& index) {
        audioInfo_.PLLeftClickCell(index.row(), index.column());
    });
    connect(&trackViewControl_, &TrackViewController::viewImageRequested, this,
            [this](int albumID, int index) { TfrmViewImages(albumID, index, this).exec(); });
    connect(bars.btnAbout, &QToolButton::clicked, this, [this] { TFrmAbout(this).exec(); });
    // The visualization control gets this window as its owner through a callback.
    visualization_.owner = [this] { return this; };
    connect(bars.btnVisualize, &QToolButton::clicked, &visualization_,
            &VisualizationControl::btnVisualizeClick);
    connect(&player_, &PlayerController::displayChanged, &visualization_,
            &VisualizationControl::followPlayer);
}

std::optional<PrintChoice> TFrmMain::askPrintRange(int pages) {
    // The dialog uses the track view's printer, starts at all pages and allows any range from 1 to
    // pages. Cancel gives nullopt. The first field is true unless a page range was chosen; for
    // example, pages 2 to 3 of 5 give {false, 2, 3}.
    QPrintDialog dialog(&trackView_->printer(), this);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange);
    dialog.setMinMax(1, pages);
    dialog.setFromTo(1, pages);
    dialog.setPrintRange(QAbstractPrintDialog::AllPages);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return PrintChoice{dialog.printRange() != QAbstractPrintDialog::PageRange, dialog.fromPage(),
                       dialog.toPage()};
}

void TFrmMain::wirePlaylist() {
    connect(PL, &PlaylistView::clicked, this, [this] { commands_.PLClick(); });
    connect(PL, &PlaylistView::doubleClicked, this, [this] { player_.PLDblClick(); });
    connect(PL, &PlaylistView::customContextMenuRequested, this, &TFrmMain::PlayListPopupPopup);
    // Dragging rows into a new order lets the playlist commands bring their own state into line.
    connect(&playlist_, &PlaylistModel::rowsRearranged, this, [this] { commands_.PLRearrange(); });
    connect(playlistMenu_->mnuDeleteTracks, &QAction::triggered, this,
            [this] { commands_.DeleteTracks(); });
    connect(playlistMenu_->mnuDeleteAllTracks, &QAction::triggered, this,
            [this] { commands_.DeleteAllTracks(); });
    connect(playlistMenu_->mnuCopyPlaylistTom3u, &QAction::triggered, this,
            [this] { commands_.mnuCopyPlaylistTom3uClick(); });
    connect(playlistMenu_->mnuCopyTrack, &QAction::triggered, this,
            [this] { commands_.mnuCopyTrackClick(); });
    // The playlist commands ask for the m3u file name through this callback; an empty result means
    // cancelled.
    commands_.askExportFile = [this](const QString& proposed) { return askExportFile(proposed); };
    connect(&passedFiles_, &PassedFiles::SetPlaylistOptions, this, &TFrmMain::SetPlaylistOptions);
}

// The playlist's copy commands open their windows, modal, on the playlist's entries.
void TFrmMain::wireExport() {
    // The entries are copied from the playlist each time a command runs, so a window gets the
    // playlist as it is at that moment, each length also given as time text.
    auto entries = [this] {
        QList<ExportEntry> list;
        for (int row = 0; row < playlist_.rowCount(); ++row) {
            const TPlaylistItem& item = playlist_.item(row);
            list.append({item.Filename, item.TrackTitle, item.TrackArtist, item.AlbumTitle,
                         item.TrackSec, SecondsToTimeText(item.TrackSec)});
        }
        return list;
    };
    // Their Options buttons open the options dialog on their own page.
    auto options = [this](int page) { return ShowOptionsAndApply(OptionsPage(page)); };
    connect(playlistMenu_->mnuCopyPlaylistToFolder, &QAction::triggered, this,
            [this, entries, options] {
                // An empty playlist only shows the message; no window opens.
                if (playlist_.isEmpty()) return ShowPlaylistIsEmpty();
                auto* window = new TFrmCopyPlaylist(entries(), this);
                window->openOptions = options;
                window->exec();
            });
    connect(playlistMenu_->mnuCopyPlaylistToCD, &QAction::triggered, this,
            [this, entries, options] {
                if (playlist_.isEmpty()) return ShowPlaylistIsEmpty();
                // The burner's module is made at start-up, before this window.
                TDM2* module = TDM2::instance();
                // Without the burner module the command does nothing.
                if (!module) return;
                auto* window = new TFrmBurnPlaylist(module->DVDCD, entries(), this);
                window->openOptions = options;
                window->exec();
            });
}

// The tray and the desktop's media controls drive the same buttons as the user.
void TFrmMain::wireDesktop() {
    tray_ = std::make_unique<PlayerTray>(*this);
    PlayerToolbars& bars = *toolbars_;
    // Tray commands click the toolbar buttons, so the same handlers and the display refresh from
    // wireControls run.
    connect(tray_.get(), &PlayerTray::nextClicked, bars.btnPlayNext, &QToolButton::click);
    connect(tray_.get(), &PlayerTray::previousClicked, bars.btnPlayprev, &QToolButton::click);
    connect(tray_.get(), &PlayerTray::pauseClicked, bars.btnPausePlay, &QToolButton::click);
    connect(tray_.get(), &PlayerTray::exitClicked, this, &TFrmMain::close);
    connect(&player_, &PlayerController::balloon, tray_.get(), &PlayerTray::showBalloon);
    connect(&passedFiles_, &PassedFiles::balloon, tray_.get(), &PlayerTray::showBalloon);

    mpris_ = std::make_unique<MprisService>(player_, playlist_, bars);
    mpris_->raise = [this] {
        // When the tray's Tag is 1 the window is brought back through the tray; otherwise it is
        // raised and activated directly.
        if (tray_->Tag == 1) {
            tray_->ShowApplication();
        } else {
            raise();
            activateWindow();
        }
    };
    mpris_->quit = [this] { close(); };
    // Each display change passes the play state and the enabled commands to the tray, and tells
    // the media service that its state changed.
    connect(&player_, &PlayerController::displayChanged, this, [this] {
        const PlayerDisplay& shown = player_.display();
        tray_->showPlayState(shown.PlayStatus);
        tray_->setCommandsEnabled(shown.NextEnabled, shown.PreviousEnabled, shown.PauseEnabled);
        mpris_->stateChanged();
    });
}

QString TFrmMain::askExportFile(const QString& proposed) {
    // The dialog opens in the proposed file's folder with its name selected. It adds m3u when no
    // suffix is typed. Cancel gives an empty string, and value(0) also gives an empty string when
    // nothing is selected.
    const QFileInfo place(proposed);
    QFileDialog dialog(this, QStringLiteral("Enter filename"), place.path(),
                       QStringLiteral("Playlist files (*.m3u)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("m3u"));
    dialog.selectFile(place.fileName());
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles().value(0);
}

// EarlyExit stays true until the last step. Each failed step returns early, so FormShow or
// timStartTimer starts the early-exit timer.
void TFrmMain::FormCreate() {
    EarlyExit = true;
    platform::IniStore& store = TDM::instance()->programStore();
    LogMode = settings::read(store, settings::LogMode);
    WriteToLog(APPinformation.Name, QStringLiteral("---------- Program started ----------"));
    // Old keys are removed before the options are read, so reading sees only the current keys.
    RemoveOldKeys(store);
    ReadProgramOptions(store);
    if (const QString location = settings::read(store, settings::UpdateLocation);
        !location.isEmpty())
        SetUpdateLocation(location);
    // No audio output, no data server, no start database, an unreadable first request or a failed
    // open all end start-up here with EarlyExit set.
    if (!player_.SetUpAudioOutput()) return;
    ReadCATregistry();
    if (!ConnectToDataServer(0) ||
        !ChooseStartDatabase(settings::read(store, settings::LatestDBname)))
        return;
    TDM::instance()->MoveOlderData();
    if (!passedFiles_.ReadFirstRequest()) return;
    WriteToLog(kCreateLocation, QStringLiteral("Open database"));
    // Cleared before the open attempt; FormClose closes the database only when this is true.
    DatabaseIsOpen = false;
    if (!OpenCATraxxDatabase()) return;

    SetUpTrackViewFiles();
    APPinformation.AGversion = TagLibraryVersionText();
    passedFiles_.FillFirstRequest();
    // Repeat, continue and intro start off, no track is current, and the display and totals are
    // reset before the first show.
    player_.RepeatOn = player_.ContinueOn = player_.IntroOn = false;
    player_.CurrentIndex = -1;
    player_.ClearTrackDisplay();
    player_.ShowTotals(-1);
    player_.UpdateControls();
    FirstShow = true;
    // Only from here on does the intake treat itself as ready, so requests queued earlier wait for
    // this point.
    intake_.ReadyForRequest = true;
    intake_.ReceivingCommandLine = false;
    createScrobbler();
    SetProgramOptions();
    trackViewControl_.BuildRatingMenu();
    tray_->setProgramName(APPinformation.Name);
    // Starting in the tray hides the window; the log line is written only when the tray set its
    // Tag to 1.
    if (ProgramOptions.StartInSystemTray) {
        tray_->HideApplication();
        if (tray_->Tag == 1) WriteToLog(kCreateLocation, QStringLiteral("Started in system tray"));
    }
    mpris_->publish();
    // Cleared only after every step succeeded; only then is the start timer begun.
    EarlyExit = false;
    timStart.start();
    WriteToLog(kCreateLocation, QStringLiteral("Exit"));
}

void TFrmMain::createScrobbler() {
    TScrobblerSettings settings;
    // The scrobbler disables the window and sets a wait cursor during its work. Override cursors
    // stack, so each wait call needs a matching call that ends it.
    settings.DisableMainWindow = [this](bool disable) { setEnabled(!disable); };
    settings.ShowHourglass = [](bool wait) {
        if (wait)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    const TLastFmApiKeys keys = ReadLastFmApiKeys(DefaultScrobblerSessionFile());
    scrobbler_ = std::make_unique<TScrobbler>(keys.ApiKey, keys.ApiSecret, std::move(settings));
    // The player holds a plain pointer; FormDestroy clears it before the scrobbler is destroyed.
    player_.setScrobbler(scrobbler_.get());
}

void TFrmMain::commandLineReceived(const QStringList& arguments) {
    // A command line from another launch brings the window forward unless the tray's Tag is 1,
    // then hands the arguments to the intake.
    if (tray_->Tag != 1) {
        if (isMinimized()) showNormal();
        raise();
        activateWindow();
    }
    intake_.AppInstCmdLineReceived(arguments);
}

void TFrmMain::showAtStart() {
    // After a failed start, FormShow is called directly, so the early-exit timer starts without
    // showing the window. Otherwise the window shows unless the tray's Tag is 1.
    if (EarlyExit)
        FormShow();
    else if (tray_->Tag != 1)
        show();
}

void TFrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Every show calls FormShow; FirstShow keeps its geometry and update steps to the first one.
    FormShow();
}

void TFrmMain::FormShow() {
    WriteToLog(kShowLocation, QStringLiteral("Enter"));
    if (EarlyExit) {
        timEarlyExit.start();
        return;
    }
    if (!FirstShow) return;
    // The stored geometry is applied only on the first show, so later shows keep whatever the user
    // changed.
    move(GlobalOptions.MainLeft, GlobalOptions.MainTop);
    resize(GlobalOptions.MainWidth, GlobalOptions.MainHeight);
    // The check runs only when updates are enabled, the tray icon is not visible and today has
    // reached the next check date.
    if (ProgramOptions.CheckUpdates && !tray_->isVisible() &&
        QDate::currentDate() >= ProgramOptions.NextCheck.date())
        timCheckUpdates.start();
    FirstShow = false;
    WriteToLog(kShowLocation, QStringLiteral("Exit"));
}

void TFrmMain::timStartTimer() {
    WriteToLog(kStartLocation, QStringLiteral("Enter"));
    // Stopped at once so the start step runs only one time.
    timStart.stop();
    if (EarlyExit) {
        timEarlyExit.start();
        return;
    }
    WriteToLog(kStartLocation, QStringLiteral("Activated"));
    // A request carried out before this tick may already play: it goes on undisturbed.
    if (player_.GetPlayState() > 1) {
        WriteToLog(kStartLocation, QStringLiteral("Already playing"));
    } else if (ProgramOptions.StartPlayAutomatically && !playlist_.isEmpty()) {
        // Clicking the button runs the play-all handler and the display refresh wired in
        // wireControls.
        toolbars_->btnPlayAll->click();
    } else {
        showIdle();
    }
    WriteToLog(kStartLocation, QStringLiteral("DeActivated"));
}

void TFrmMain::timEarlyExitTimer() {
    timEarlyExit.stop();
    // The user is shown the reason for leaving before the window closes.
    ShowSMD(3, 0, QStringLiteral("Exit Program"), {}, EarlyExitText1, EarlyExitText2);
    close();
}

// The next check is due CheckDays from today, whatever this one found.
void TFrmMain::timCheckUpdatesTimer() {
    timCheckUpdates.stop();
    // Marked as scheduled, as opposed to a check the user asks for from the options.
    updateCheck_.CheckForUpdates(TUpdateCheck::Start::Scheduled);
    ScheduleNextUpdateCheck(TDM::instance()->programStore(), QDate::currentDate());
}

void TFrmMain::btnHelpClick() {
    QString error;
    // On failure ShellOpen fills error, which the message shows under its own line.
    if (!ShellOpen(QStringLiteral("open"), APPinformation.WebName, error))
        ShowSMD(3, 0, QStringLiteral("Continue"), {}, QStringLiteral("Error opening browser."),
                error);
}

void TFrmMain::imgLastFmClick() {
    QString error;
    if (!ShellOpen(QStringLiteral("open"), kLastFmSite, error))
        ShowSMD(3, 0, QStringLiteral("Continue"), {},
                QStringLiteral("Error opening \"") + kLastFmSite + QStringLiteral("\"."), error);
}

void TFrmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // The playlist's text column is fitted again to the new window width.
    PL->fitTextColumn(width());
}

void TFrmMain::closeEvent(QCloseEvent* event) {
    // closed_ makes FormClose and closed() run only once, even if close comes again; the event is
    // always accepted.
    if (!closed_) {
        FormClose();
        closed_ = true;
        emit closed();
    }
    event->accept();
}

// Minimising goes into the tray, where the desktop has one.
void TFrmMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Hiding is deferred with a zero-delay timer until the state change has been handled; it
    // happens only when a tray is available.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && PlayerTray::available())
        QTimer::singleShot(0, tray_.get(), &PlayerTray::HideApplication);
}

void TFrmMain::FormClose() {
    // A play state above 1 is stopped before the output is freed below.
    if (player_.GetPlayState() > 1) player_.StopPlayTheTrack(false);
    visualization_.closeWindow();
    // The early-exit timer is not in this list; it is single-shot and stops itself.
    for (QTimer* timer : {&Process, &timStart, &timCheckUpdates}) timer->stop();
    passedFiles_.PassedFileLines.clear();
    intake_.RequestQueue.clear();
    ProgramOptions.SoundDevices.clear();
    if (DatabaseIsOpen) CloseDatabase();
    DatabaseIsOpen = false;
    player_.FreeAudioOutput();
    // The file version, the open database's name and the window's geometry are written for the
    // next start.
    WriteOnMainWindowClose(TDM::instance()->programStore(), fileVersionText(),
                           CATinformation.DBname, QRect(pos(), size()));
    WriteToLog(QStringLiteral("frmMain.FormClose"), QStringLiteral("Exit"));
}

// The scrobbler writes its cache as it goes.
void TFrmMain::FormDestroy() {
    // The playlist is emptied, and the scrobbler is detached from the player before it is
    // destroyed, so the player keeps no pointer to it. The temporary folder is removed if it
    // exists.
    playlist_.clear();
    player_.setScrobbler(nullptr);
    scrobbler_.reset();
    if (FolderExists(APPinformation.TempDir)) DeleteFolder(APPinformation.TempDir);
}

bool TFrmMain::eventFilter(QObject* watched, QEvent* event) {
    // Once destruction has begun, every event passes on untouched.
    if (destroying_) return false;
    // Right clicks that open the options are checked before anything else and are consumed.
    if (optionsOnRightClick(watched, event)) return true;
    if (watched == toolbars_->imgLastFm && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        imgLastFmClick();
        return true;
    }
    if (watched == toolbars_->laAudioInf2 && event->type() == QEvent::MouseButtonDblClick) {
        audioInfo_.btnAudioInfoClick();
        return true;
    }
    // Key presses from any widget inside this window go to FormKeyDown, whose result decides
    // whether the key is consumed. Keys in other windows, such as modal dialogs, pass on.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        const auto* key = static_cast<QKeyEvent*>(event);
        return FormKeyDown(key->key(), key->modifiers());
    }
    return QMainWindow::eventFilter(watched, event);
}

// The rules are tried in order; the first whose key and held modifier match takes the key,
// and clicks its button unless that is disabled.
bool TFrmMain::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    PlayerToolbars& bars = *toolbars_;
    const struct {
        Qt::KeyboardModifier held;
        int key;
        QToolButton* button;
    } rules[] = {
        {Qt::ControlModifier, Qt::Key_P, bars.btnPlayAll},
        {Qt::ControlModifier, Qt::Key_S, bars.btnShuffle},
        {Qt::AltModifier, Qt::Key_S, bars.btnStopPlay},
        {Qt::AltModifier, Qt::Key_P, bars.btnPausePlay},
        {Qt::AltModifier, Qt::Key_B, bars.btnPlayprev},
        {Qt::AltModifier, Qt::Key_F, bars.btnPlayNext},
        {Qt::AltModifier, Qt::Key_M, bars.btnMute},
        {Qt::AltModifier, Qt::Key_O, bars.btnPlayerOptions},
        {Qt::AltModifier, Qt::Key_A, bars.btnAbout},
    };
    // A media key becomes its letter with Alt alone, whatever modifiers were actually held.
    if (const int letter = mediaKeyAsLetter(key)) {
        key = letter;
        modifiers = Qt::AltModifier;
    }
    for (const auto& rule : rules) {
        // testFlag only needs the rule's modifier to be held; others may be held too. So
        // Ctrl+Alt+S matches Ctrl+S, the earlier rule, and shuffles.
        if (key != rule.key || !modifiers.testFlag(rule.held)) continue;
        // A disabled button still takes the key, so it goes no further.
        if (!rule.button->isEnabled()) return true;
        // A paused track answers with Play all, which starts again at the selected row.
        const bool playAll = rule.button == bars.btnPausePlay && player_.GetPlayState() != 3;
        (playAll ? bars.btnPlayAll : rule.button)->click();
        return true;
    }
    return false;
}

void TFrmMain::SetProgramOptions() {
    // Player, playlist, progress, track view and text options are applied in this order every
    // time.
    SetPlayerOptions();
    SetPlaylistOptions();
    SetProgressOptions();
    SetTrackViewOptions();
    SetTextOptions();
}

void TFrmMain::SetPlayerOptions() { toolbars_->SetPlayerOptions(); }
void TFrmMain::SetProgressOptions() { toolbars_->SetProgressOptions(); }
void TFrmMain::SetTextOptions() { toolbars_->SetTextOptions(); }
void TFrmMain::SetTrackViewOptions() { trackView_->SetTrackViewOptions(); }

void TFrmMain::SetPlaylistOptions() {
    PL->SetPlaylistOptions();
    // The playlist gets the height its options ask for and the track view the rest, at least 1
    // pixel. For example, 530 total and 200 give 200 and 330.
    const int total = splitter_->height();
    const int playlistHeight = PL->optionsHeight();
    splitter_->setSizes({playlistHeight, std::max(total - playlistHeight, 1)});
}

void TFrmMain::showPlayer() {
    toolbars_->showPlayer(player_);
    const QString caption = player_.display().Caption;
    // An empty caption keeps the previous title.
    if (!caption.isEmpty()) setWindowTitle(caption);
}

void TFrmMain::showIdle() { trackViewControl_.ShowIdleView(); }

void TFrmMain::PlayListPopupPopup(const QPoint& position) {
    // The playlist commands decide for the row under the pointer whether Copy Track is offered.
    // The menu is then prepared from the player display and the active playlist, read fresh for
    // each popup.
    const bool copyTrack = commands_.PlayListPopupPopup(PL->rowAt(position.y()));
    playlistMenu_->prepare(player_.display(), copyTrack);
    catraxxCommands_.readActivePlaylist();
    playlistMenu_->showActivePlaylist(CATinformation.ActPlaylistID, CATinformation.ActPlaylistName);
    // The position comes in viewport coordinates and is mapped to the screen for the popup.
    playlistMenu_->popup(PL->viewport()->mapToGlobal(position));
}

// Every way into the options dialog, and what each applies after "Save changes".
void TFrmMain::wireOptions() {
    PlayerToolbars& bars = *toolbars_;
    bars.btnPlayerOptions->setEnabled(true);
    connect(bars.btnPlayerOptions, &QToolButton::clicked, this, [this] {
        // The General page also applies the chosen sound device and refreshes the display, besides
        // all options.
        if (!showProgramOptions(OptionsPage::General)) return;
        player_.SoundDeviceChosen();
        SetProgramOptions();
        showPlayer();
    });
    playlistMenu_->mnuOptions->setEnabled(true);
    connect(playlistMenu_->mnuOptions, &QAction::triggered, this,
            [this] { ShowOptionsAndApply(OptionsPage::Playlist); });
    connect(&trackViewControl_, &TrackViewController::optionsRequested, this,
            [this] { ShowOptionsAndApply(OptionsPage::TrackView); });
}

// Returns whether the options were saved; all options are applied only then.
bool TFrmMain::ShowOptionsAndApply(OptionsPage page) {
    if (!showProgramOptions(page)) return false;
    SetProgramOptions();
    return true;
}

bool TFrmMain::showProgramOptions(OptionsPage page) {
    ProgramOptionsContext context;
    context.store = &TDM::instance()->programStore();
    context.deviceInUse = player_.RequestedDevice;
    context.templateFolder = CATinformation.TemplateFolder;
    // Burner device names are passed only when the burner module exists.
    if (const TDM2* module = TDM2::instance()) {
        for (int i = 0; i < module->DVDCD.GetDeviceCount(); ++i)
            context.burnDeviceNames.append(module->DVDCD.GetDeviceName(i));
    }
    context.checkNow = [this] { updateCheck_.CheckForUpdates(); };
    context.viewReleaseNotes = [this] { updateCheck_.ShowReleaseNotes(); };
    return ShowProgramOptions(page, context, this);
}

// A right click on the progress bar, a status label or the audio label opens the options.
bool TFrmMain::optionsOnRightClick(QObject* watched, QEvent* event) {
    // Only right button presses are considered; any other event is left to the rest of
    // eventFilter.
    if (event->type() != QEvent::MouseButtonPress ||
        static_cast<QMouseEvent*>(event)->button() != Qt::RightButton)
        return false;
    PlayerToolbars& bars = *toolbars_;
    if (watched == bars.barTrackPos) {
        // The progress bar applies only the progress options, while the status labels apply all of
        // them.
        if (showProgramOptions(OptionsPage::Progress)) SetProgressOptions();
        return true;
    }
    const QList<QObject*> statusLabels = {bars.laPlayStatus, bars.laElapsed, bars.laTrackLength,
                                          bars.laTracksInPlaylist, bars.laTotalTime};
    if (statusLabels.contains(watched)) {
        ShowOptionsAndApply(OptionsPage::Progress);
        return true;
    }
    if (watched == bars.laAudioInf2) {
        ShowOptionsAndApply(OptionsPage::Text);
        return true;
    }
    return false;
}
