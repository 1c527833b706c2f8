/*
 * Builds the playlist pop-up menu in display order, giving each action its object name through
 * item, and sets the enabled states the menu starts with; prepare refreshes them each time the
 * menu opens. Actions that neither prepare nor showActivePlaylist touch keep their start state:
 * the m3u export stays enabled, Options and AudioInformation stay disabled.
 */
#include "app/playlist_menu.h"

#include "app/player_display.h"

PlaylistMenu::PlaylistMenu(QWidget* parent) : QMenu(parent) {
    setObjectName(QStringLiteral("PlayListPopup"));
    setToolTipsVisible(true);
    mnuDeleteTracks = item("mnuDeleteTracks", QStringLiteral("Delete track/tracks"));
    mnuDeleteAllTracks = item("mnuDeleteAllTracks", QStringLiteral("Delete all tracks"));
    // Hidden, so the delete items run straight into the add items.
    addSeparator()->setVisible(false);
    mnuAddToActivePlaylist = item("mnuAddToActivePlaylist", {});
    // Gives the active-playlist item its default caption, disabled, until a playlist is shown.
    showActivePlaylist(-1, {});
    mnuAddToPlaylist = item("mnuAddToPlaylist", QStringLiteral("Add tracks to CATraxx playlist"));
    mnuAddCATraxxPlaylist =
        item("mnuAddCATraxxPlaylist", QStringLiteral("Add CATraxx playlist to current playlist"));
    mnuCopyPlaylistToFolder =
        item("mnuCopyPlaylistToFolder", QStringLiteral("Copy playlist to folder"));
    mnuCopyPlaylistToCD = item("mnuCopyPlaylistToCD", QStringLiteral("Copy playlist to CD/DVD"));
    mnuCopyPlaylistTom3u =
        item("mnuCopyPlaylistTom3u", QStringLiteral("Copy playlist to m3u-file"));
    mnuCopyTrack = item("mnuCopyTrack", QStringLiteral("Copy track to clipboard"));
    addSeparator();
    mnuViewTrackInformation =
        item("mnuViewTrackInformation", QStringLiteral("View track information"));
    addSeparator();
    mnuAudioInformation = item("mnuAudioInformation", QStringLiteral("View AudioInformation"));
    mnuAudioInformation->setToolTip(QStringLiteral("Show info + tag values."));
    addSeparator();
    mnuOptions = item("mnuOptions", QStringLiteral("Options"));
    // These start disabled; prepare enables several of them again as the menu opens.
    for (QAction* later :
         {mnuAddToActivePlaylist, mnuAddToPlaylist, mnuAddCATraxxPlaylist, mnuCopyPlaylistToFolder,
          mnuCopyPlaylistToCD, mnuViewTrackInformation, mnuAudioInformation, mnuOptions})
        later->setEnabled(false);
}

QAction* PlaylistMenu::item(const char* name, const QString& caption) {
    QAction* action = addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

void PlaylistMenu::prepare(const PlayerDisplay& display, bool copyTrackEnabled) {
    mnuDeleteTracks->setEnabled(display.PlaylistItemsEnabled);
    mnuDeleteAllTracks->setEnabled(display.PlaylistItemsEnabled);
    mnuCopyTrack->setEnabled(copyTrackEnabled);
    mnuAddToPlaylist->setEnabled(display.PlaylistItemsEnabled);
    // Adding a CATraxx playlist is enabled whatever the player shows.
    mnuAddCATraxxPlaylist->setEnabled(true);
    mnuViewTrackInformation->setEnabled(display.PlaylistItemsEnabled);
    mnuCopyPlaylistToFolder->setEnabled(display.CopyItemsEnabled);
    mnuCopyPlaylistToCD->setEnabled(display.CopyItemsEnabled);
}

void PlaylistMenu::showActivePlaylist(int playlistID, const QString& playlistName) {
    mnuAddToActivePlaylist->setText(
        playlistID == -1 ? QStringLiteral("Add tracks to CATraxx active playlist")
                         : QStringLiteral("Add tracks to playlist [%1]")
                               .arg(QString(playlistName).replace(u'&', QStringLiteral("&&"))));
    mnuAddToActivePlaylist->setEnabled(playlistID != -1);
}
