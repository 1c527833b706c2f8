#pragma once

#include <functional>
#include <optional>

#include <QObject>
#include <QString>

class PlayerController;
class PlaylistModel;
class QItemSelectionModel;
class TrackViewController;

// The playlist menu's commands that work with the collection application: a row's track in
// its explorer, the selected tracks added to its active playlist or to a playlist chosen in a
// dialog (a new one named by the user), and one of its playlists sent to the player. The
// choices a person makes come through the three functions below; the main window puts the
// dialogs there. Main thread only.
class CatraxxCommands : public QObject {
    Q_OBJECT

public:
    CatraxxCommands(PlaylistModel& playlist, QItemSelectionModel& selection,
                    PlayerController& player, TrackViewController& trackView,
                    QObject* parent = nullptr);

    // The playlist to play (TfrmAddCATraxxPlaylist): true on "Transfer", with
    // CallBackInformation.PlaylistIDn set.
    std::function<bool()> askPlaylistToPlay;
    // The playlist to add CallBackInformation.TracksToAdd tracks to (TFrmAddToPlaylist): true
    // on "Transfer", with CallBackInformation.PlaylistIDn (0: a new playlist) and PlaylistName.
    std::function<bool()> askPlaylistToAddTo;
    // A new playlist's name (the input task dialog); nothing when cancelled.
    std::function<std::optional<QString>()> askNewPlaylistName;

    void PlayListViewTrackInformation();
    void AddTracksToCATraxxActivePlaylist();
    void AddTracksToCATraxxPlaylist();
    void AddCATraxxPlaylist();

    // As the playlist menu opens: the collection application's active playlist into
    // CATinformation.ActPlaylistID (-1 when there is none or the server does not answer) and
    // ActPlaylistName.
    void readActivePlaylist();

private:
    // The selected rows' track ids joined with ","; empty (after telling so) when none is
    // selected.
    QString selectedTrackIDs();
    void addTracks(int playlistID, const QString& playlistName, const QString& trackIDs);

    PlaylistModel& playlist_;
    QItemSelectionModel& selection_;
    PlayerController& player_;
    TrackViewController& trackView_;
};
