#pragma once

#include <QMenu>

struct PlayerDisplay;

// The playlist's pop-up menu, its items in their order. Items of commands still to come are
// shown disabled. Each item's object name is its name below.
class PlaylistMenu : public QMenu {
    Q_OBJECT

public:
    explicit PlaylistMenu(QWidget* parent = nullptr);

    // The enabled states as the menu opens: from what the player shows, and whether a track
    // can be copied to the clipboard.
    void prepare(const PlayerDisplay& display, bool copyTrackEnabled);
    // The item that adds to the collection application's active playlist, named after it;
    // disabled when there is none (playlistID -1).
    void showActivePlaylist(int playlistID, const QString& playlistName);

    QAction* mnuDeleteTracks;
    QAction* mnuDeleteAllTracks;
    QAction* mnuAddToActivePlaylist;
    QAction* mnuAddToPlaylist;
    QAction* mnuAddCATraxxPlaylist;
    QAction* mnuCopyPlaylistToFolder;
    QAction* mnuCopyPlaylistToCD;
    QAction* mnuCopyPlaylistTom3u;
    QAction* mnuCopyTrack;
    QAction* mnuViewTrackInformation;
    QAction* mnuAudioInformation;
    QAction* mnuOptions;

private:
    QAction* item(const char* name, const QString& caption);
};
