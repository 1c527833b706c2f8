#pragma once

#include "app/audio_info_command.h"
#include "app/catraxx_commands.h"
#include "app/frm_program_options.h"
#include "app/mpris_adaptor.h"
#include "app/passed_files.h"
#include "app/player_controller.h"
#include "app/playlist_commands.h"
#include "app/playlist_model.h"
#include "app/request_intake.h"
#include "app/track_view_controller.h"
#include "app/update_windows.h"
#include "app/visualization_control.h"
#include "data/data_module.h"

#include <memory>

#include <QItemSelectionModel>
#include <QMainWindow>
#include <QTimer>

class PlayerToolbars;
class PlaylistMenu;
class PlaylistView;
class PlayerTray;
class QSplitter;
class TScrobbler;
class TrackViewWidget;

// The player's main window. It owns the widgets, the timers, the playlist with its selection
// and the controllers, and wires them: the widgets hand clicks to the controllers, and the
// window draws what the player shows whenever it changes.
class TFrmMain : public QMainWindow {
    Q_OBJECT

public:
    // firstRequest: the request text the program entry made of its own command line.
    explicit TFrmMain(const QString& firstRequest, QWidget* parent = nullptr);
    ~TFrmMain() override;

    RequestIntake& intake() { return intake_; }
    PlayerController& player() { return player_; }
    PlaylistModel& playlist() { return playlist_; }
    bool earlyExit() const { return EarlyExit; }
    PlayerTray& tray() { return *tray_; }

    // Shows the window as the start-up left it: not at all after a failed creation (the
    // fatal message comes alone) or a start in the tray.
    void showAtStart();

    // A later start's arguments: the window comes forward and the request is queued.
    void commandLineReceived(const QStringList& arguments);

    // The options dialog on page, as the copy and burn windows open it: on OK every option
    // is applied and true returned, for the window to refresh its lists.
    bool ShowOptionsAndApply(OptionsPage page);
    TUpdateCheck& updateCheck() { return updateCheck_; }

signals:
    // The window has closed: the program ends.
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildWindow();
    void wireControls();
    void wirePlayer();
    void wirePlaylist();
    void wireDesktop();
    void wireExport();
    void wireOptions();
    bool showProgramOptions(OptionsPage page);
    bool optionsOnRightClick(QObject* watched, QEvent* event);
    QString askExportFile(const QString& proposed);

    void FormCreate();
    void createScrobbler();
    void FormShow();
    void FormClose();
    void FormDestroy();
    // True when a rule of the key table took the key.
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void timStartTimer();
    void timEarlyExitTimer();
    void timCheckUpdatesTimer();
    void btnHelpClick();
    void imgLastFmClick();

    void SetProgramOptions();
    void SetPlayerOptions();
    void SetPlaylistOptions();
    void SetProgressOptions();
    void SetTrackViewOptions();
    void SetTextOptions();
    void showPlayer();
    void showIdle();
    void wireTrackView();
    void wireCatraxxCommands();
    void wireInfoWindows();
    std::optional<PrintChoice> askPrintRange(int pages);
    void PlayListPopupPopup(const QPoint& position);

    // The scrobbler is made at creation and outlives the player that tells it of plays.
    std::unique_ptr<TScrobbler> scrobbler_;
    QTimer Process;
    RequestIntake intake_;
    PlaylistModel playlist_;
    QItemSelectionModel selection_{&playlist_};
    PlayerController player_{playlist_, selection_};
    PlaylistCommands commands_{playlist_, selection_, player_};
    PassedFiles passedFiles_{playlist_, selection_, player_, intake_};
    TrackViewController trackViewControl_{playlist_, player_};
    CatraxxCommands catraxxCommands_{playlist_, selection_, player_, trackViewControl_};
    AudioInfoCommand audioInfo_{playlist_, selection_, player_};
    VisualizationControl visualization_{player_, TDM::instance()->programStore()};
    QTimer timStart;
    QTimer timEarlyExit;
    QTimer timCheckUpdates;
    UpdateWindows updateWindows_{this};
    TUpdateCheck updateCheck_{updateWindows_};

    PlayerToolbars* toolbars_ = nullptr;
    PlaylistView* PL = nullptr;
    PlaylistMenu* playlistMenu_ = nullptr;
    QSplitter* splitter_ = nullptr;
    TrackViewWidget* trackView_ = nullptr;
    std::unique_ptr<PlayerTray> tray_;
    bool destroying_ = false;  // the event filter leaves the widgets' last events alone
    std::unique_ptr<MprisService> mpris_;

    bool EarlyExit = true;
    bool FirstShow = false;
    bool closed_ = false;
};
