#pragma once

#include "app/audio_information.h"

#include <functional>

class PlaylistModel;
class PlayerController;
class QItemSelectionModel;

// Opens the audio information window for a playlist row: from the menu, the toolbar button
// and the audio label (the current row), or from a click on a row's icon cell. The playing
// row shows the record read when its play began; any other row's file is read now.
class AudioInfoCommand {
public:
    AudioInfoCommand(PlaylistModel& playlist, QItemSelectionModel& selection,
                     PlayerController& player);

    // Shows the window modally with the record and the row's title.
    std::function<void(const AudioInformation& info, const QString& trackName)> showDialog;

    void btnAudioInfoClick();
    // A left click on a cell: column 0 holds the row's icon.
    void PLLeftClickCell(int row, int column);

private:
    bool playingOrPaused() const;
    void showRow(int row);

    PlaylistModel& playlist_;
    QItemSelectionModel& selection_;
    PlayerController& player_;
};
