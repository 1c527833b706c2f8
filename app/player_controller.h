#pragma once

#include "app/audio_information.h"
#include "app/player_display.h"
#include "platform/audio_engine.h"

#include <functional>

#include <QList>
#include <QObject>
#include <QTimer>

class PlaylistModel;
class QItemSelectionModel;
class TScrobbler;

// The player: plays the playlist's rows through the audio engine, follows each track with the
// one-second tick timPlay (progress, play registration, end of track), and carries out the
// player's controls. It reaches the window only through display() and its signals.
//
// With ProgramOptions.GaplessPlayback the tick opens the next track's stream a few seconds
// before the current one ends and queues it behind it in the engine; timJoint ends the current
// track when its last sample has been heard, and the next start takes the queued stream, which
// is playing by then. Every other way of leaving the track (stop, seek, another row) drops it.
//
// Main thread only. The playlist and the selection are shared with the window and the other
// controllers; the scrobbler, when set, must outlive the controller.
class PlayerController : public QObject {
    Q_OBJECT

public:
    PlayerController(PlaylistModel& playlist, QItemSelectionModel& selection,
                     QObject* parent = nullptr);

    // Opens the audio output at creation: the engine's version, the devices into
    // ProgramOptions.SoundDevices, the chosen device, the master level into the volume bar.
    // False with EarlyExitText1 and EarlyExitText2 set when the player cannot go on.
    bool SetUpAudioOutput();
    // Closes the audio output at the window's close.
    void FreeAudioOutput();
    // Scrobbler told of each play while ProgramOptions.UseLastFmScrobbling is on; may be null.
    void setScrobbler(TScrobbler* scrobbler) { scrobbler_ = scrobbler; }
    // Switches the player to the data server's database when a play finds it changed.
    std::function<void(const QString& database)> DatabaseChanged;

    // 0 other, 1 stopped (or no stream), 2 paused, 3 playing.
    int GetPlayState() const;
    // Plays position Index: a row in PlayMode 0, a position in SelectionList in PlayMode 1.
    void PlayTheTrack(int Index);
    void StopPlayTheTrack(bool ShowIdle);
    void timPlayTimer();
    void CheckVolumeChange();
    void UpdateControls();
    void ClearTrackDisplay();
    void ReselectSelection();
    // n = -1: the row count and TotalSeconds; otherwise n and SelectionSeconds.
    void ShowTotals(int n);
    // Makes the row that carries the state icon the play position.
    void LocatePlayingTrack();

    // The controls.
    void btnPlayAllClick();
    void PLDblClick();
    void btnPausePlayClick();
    void btnStopPlayClick();
    void btnPlayNextClick();
    void btnPlayprevClick();
    void btnRepeatClick();
    void btnContinueClick();
    void btnIntroPlayClick();
    void btnMuteClick();
    void tbVolumeChange(int position);
    // A left click at x on the progress bar of the given width.
    void barTrackPosMouseDown(int x, int width);
    // Moves play in the current track to the given byte.
    void setPosition(uint64_t bytes);
    // The options dialog chose ProgramOptions.SoundDeviceName: used from the next track on.
    void SoundDeviceChosen();

    const PlayerDisplay& display() const { return display_; }
    // Other controllers change what is shown through this, then call showDisplay().
    PlayerDisplay& displayToChange() { return display_; }
    void showDisplay() { emit displayChanged(); }

    // The player's state.
    HSTREAM CurrentStream = 0;
    HFX ReplayGainFX = 0;
    int PlayMode = 0;
    int PlayIndex = 0;
    int CurrentIndex = -1;
    QList<quint16> SelectionList;
    qint32 SelectionSeconds = 0;
    bool RepeatOn = false;
    bool ContinueOn = false;
    bool IntroOn = false;
    bool PlayCountDone = false;
    int RequestedDevice = 1;
    int ActiveDevice = 1;
    bool Muted = false;
    float SavedVolume = 0;
    int LastVolumePosition = 0;
    bool VolumeFromSystem = false;
    AudioInformation CurrentAudioInfo;
    QTimer timPlay;
    // The next track's stream, queued behind the current one (gapless play).
    struct QueuedTrack {
        HSTREAM stream = 0;
        HFX gain = 0;
        int row = -1;  // -1: not tried yet for the current track
    };
    QueuedTrack Queued;
    QTimer timJoint;  // single shot: the current track's last sample is due
    // Follows the master level while nothing plays (timPlay does it while a track plays).
    QTimer timVolume;

signals:
    void displayChanged();
    // A balloon text for the tray icon (shown only while the icon is visible); play balloons
    // come only with ProgramOptions.ShowPopUp.
    void balloon(const QString& text);
    void scrollToRow(int row);
    // The lower area shows the playing track's page, the idle page, or nothing.
    void showTrackView(const QString& trackIDstr);
    void showIdleView();
    void clearTrackView();

private:
    bool failSetUp(const QString& text1, const QString& text2);
    bool serverDatabaseChanged();
    HSTREAM openStream(const QString& fileName, int audioType) const;
    HFX applyReplayGain(HSTREAM stream, const AudioInformation& info) const;
    int rowOf(int index) const;
    int nextPlayIndex() const;
    void queueNextTrack(qint64 pos, qint64 len);
    void dropQueuedTrack();
    void jointDue();
    void showPlaying();
    void registerPlay(qint64 pos, qint64 len);
    void showProgress(qint64 pos, qint64 len);
    void endOfTrack();
    void stepPlayIndex(int step);
    void playBalloon(const QString& text);
    void setMuteHint();
    void showVolumeFromSystem();

    PlaylistModel& playlist_;
    QItemSelectionModel& selection_;
    TScrobbler* scrobbler_ = nullptr;
    PlayerDisplay display_;
};
