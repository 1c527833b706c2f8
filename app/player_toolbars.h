#pragma once

#include <QWidget>

class PlayerController;
class QLabel;
class QSlider;
class QToolButton;
class TrackProgressBar;

// The two toolbar rows above the playlist with every control of the player, and how they show
// the player's state. They hold no logic: the window connects their clicks to the
// controllers. Each control's object name is its name below.
class PlayerToolbars : public QWidget {
    Q_OBJECT

public:
    explicit PlayerToolbars(QWidget* parent = nullptr);

    // Draws what the player shows, its toggles and its mute state.
    void showPlayer(const PlayerController& player);
    // The appliers of the options (ProgramOptions) that concern the toolbars.
    void SetPlayerOptions();
    void SetProgressOptions();
    void SetTextOptions();

    // First row.
    QToolButton* btnPlayAll;
    QToolButton* btnPausePlay;
    QToolButton* btnStopPlay;
    QToolButton* btnPlayprev;
    QToolButton* btnPlayNext;
    QToolButton* btnShuffle;
    QToolButton* btnContinue;
    QToolButton* btnRepeat;
    QToolButton* btnIntroPlay;
    QLabel* laAudioInf2;
    QLabel* imgLastFm;
    QToolButton* btnAudioInfo;
    QToolButton* btnSearch;
    QToolButton* btnPlayerOptions;
    QToolButton* btnHelp;
    QToolButton* btnAbout;
    QToolButton* btnExit;
    // Second row.
    QLabel* laPlayStatus;
    QLabel* laElapsed;
    QWidget* sepElapsed;  // the separator after laElapsed
    TrackProgressBar* barTrackPos;
    QLabel* laTrackLength;
    QLabel* laTracksInPlaylist;
    QLabel* laTotalTime;
    QSlider* tbVolume;
    QToolButton* btnMute;
    QToolButton* btnVisualize;

private:
    QWidget* firstRow();
    QWidget* secondRow();
    void showAudioLabel(const QString& picture, const QString& info);

    int shownVolume_ = -1;  // the player's level the volume bar was last set to
};
