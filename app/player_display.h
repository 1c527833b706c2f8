#pragma once

#include <QString>

// What the main window shows of the player and the playlist: the labels, the progress bar,
// the audio label and the enabled states of the controls. The controllers keep it and tell
// the window when it changed (PlayerController::displayChanged); the window only draws it.
struct PlayerDisplay {
    QString PlayStatus = QStringLiteral("Stopped");
    QString Elapsed = QStringLiteral("0:00");
    QString TrackLength = QStringLiteral("0:00");
    QString TracksInPlaylist = QStringLiteral("0");
    QString TotalTime = QStringLiteral("0:00");
    QString TracksHint = QStringLiteral("Play Status");
    QString TotalHint = QStringLiteral("Play Status");

    int Progress = 0;             // percent
    bool ShowPercentage = false;  // the bar draws its percentage
    QString ProgressText;         // text drawn in the bar, when any

    QString PauseHint = QStringLiteral("Pause play (ALT P)");  // "Resume play" while paused

    int Volume = 0;  // the volume bar, 0 to 100
    QString MuteHint;

    // The audio label: the format's picture ("mp3-16.gif", empty for none) and the stream's
    // one-line description; both empty when nothing plays.
    QString AudioPicture;
    QString AudioInfo;

    // The playing track as the lower area shows it until the track view comes.
    QString TrackTitle, TrackArtist, AlbumTitle;

    QString Caption;  // the window's caption

    bool PlayAllEnabled = false;
    bool ShuffleEnabled = false;
    bool StopEnabled = false;
    bool PauseEnabled = false;
    bool NextEnabled = false;
    bool PreviousEnabled = false;
    // "Delete track/tracks", "Delete all tracks", the two items adding tracks to CATraxx
    // playlists and "View track information".
    bool PlaylistItemsEnabled = false;
    // "Copy playlist to folder" and "Copy playlist to CD/DVD".
    bool CopyItemsEnabled = false;
};
