#pragma once

#include <QTableView>

class PlaylistModel;
class QItemSelectionModel;

// The playlist as the window shows it: one row per track with the state icon, the time and
// "title ♦ artist ♦ album"; several whole rows can be selected, and stay shown selected when
// the view loses the focus; rows are dragged to a new place; nothing is edited and the
// headers do not react to clicks.
class PlaylistView : public QTableView {
    Q_OBJECT

public:
    // The view shares selection with the controllers; selection must be on playlist.
    PlaylistView(PlaylistModel& playlist, QItemSelectionModel& selection,
                 QWidget* parent = nullptr);

    // The look of the playlist options (ProgramOptions): line height, colour and font.
    void SetPlaylistOptions();
    // The height that shows the options' number of lines and the header.
    int optionsHeight() const;
    // The text column takes the window's width but for the other columns and 20 pixels.
    void fitTextColumn(int windowWidth);
};
