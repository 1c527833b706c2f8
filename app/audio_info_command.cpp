/*
 * Decides which playlist row the audio information window describes and gathers that row's record.
 * The button path takes the current row when it is inside the selection, else the first selected
 * row, else the playing row. The click path takes the clicked row directly. showRow reuses the
 * player's stored record for the playing row, reads the file for any other row, and hands the
 * result to showDialog.
 */
#include "app/audio_info_command.h"

#include "app/player_controller.h"
#include "app/playlist_model.h"
#include "data/data_module.h"
#include "data/messages.h"

#include <QItemSelectionModel>

AudioInfoCommand::AudioInfoCommand(PlaylistModel& playlist, QItemSelectionModel& selection,
                                   PlayerController& player)
    : playlist_(playlist), selection_(selection), player_(player) {}

bool AudioInfoCommand::playingOrPaused() const {
    const int state = player_.GetPlayState();
    return state == 2 || state == 3;
}

void AudioInfoCommand::btnAudioInfoClick() {
    const QString kContinue = QStringLiteral("Continue");
    if (playlist_.isEmpty()) {
        ShowSMD(4, 0, kContinue, {}, QStringLiteral("Playlist is empty"), {});
        return;
    }
    const QList<int> rows = SelectedRows(selection_);
    int row = selection_.currentIndex().row();
    if (rows.isEmpty()) {
        // With nothing selected, only a playing or paused track with a valid index can be shown.
        if (!playingOrPaused() || player_.CurrentIndex < 0) {
            ShowSMD(4, 0, kContinue, {}, QStringLiteral("No track is selected"), {});
            return;
        }
        row = player_.CurrentIndex;
        // NoUpdate moves the current index to the playing row without selecting it.
        selection_.setCurrentIndex(playlist_.index(row, 0), QItemSelectionModel::NoUpdate);
    } else if (!rows.contains(row)) {
        row = rows.first();
    }
    showRow(row);
}

void AudioInfoCommand::PLLeftClickCell(int row, int column) {
    if (column != 0 || row < 0 || row >= playlist_.count()) return;
    showRow(row);
}

void AudioInfoCommand::showRow(int row) {
    AudioInformation info;
    if (playingOrPaused() && row == player_.CurrentIndex)
        info = player_.CurrentAudioInfo;
    else
        ReadAudioInformation(playlist_.item(row).Filename, info);
    // The title is stored in CallBackInformation as well as being passed to showDialog.
    CallBackInformation.Trackname = playlist_.item(row).TrackTitle;
    // Without a showDialog nothing is shown, although the record has still been read.
    if (showDialog) showDialog(info, CallBackInformation.Trackname);
}
