#pragma once

#include <functional>

#include <QList>
#include <QObject>
#include <QString>

class PlaylistModel;
class PlayerController;
class QItemSelectionModel;

// The playlist's own commands: deleting rows, shuffling, copying a track's path, exporting
// the list as a playlist file, and what a click or a drag of rows changes. Each command on an
// empty or unselected playlist answers with its information message and changes nothing.
class PlaylistCommands : public QObject {
    Q_OBJECT

public:
    PlaylistCommands(PlaylistModel& playlist, QItemSelectionModel& selection,
                     PlayerController& player, QObject* parent = nullptr);

    // Asks for the export file (the proposed full path given); empty when cancelled.
    std::function<QString(const QString& proposed)> askExportFile;

    void DeleteTracks();
    void DeleteAllTracks();
    void btnShuffleClick();
    // N swaps of two different rows drawn from From to To.
    void ShuffleRows(int From, int To, int N);
    void PLClick();
    // After the view moved dragged rows.
    void PLRearrange();
    void mnuCopyTrackClick();
    void mnuCopyPlaylistTom3uClick();
    // Whether "Copy track to clipboard" is offered when the menu opens: exactly one row is
    // selected (a row under the pointer is selected first when nothing is).
    bool PlayListPopupPopup(int rowUnderPointer);

private:
    PlaylistModel& playlist_;
    QItemSelectionModel& selection_;
    PlayerController& player_;
};
