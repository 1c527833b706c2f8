/*
 * Runs the playlist commands that work with the collection application through its data server and
 * its database. Track ids come from the selected playlist rows. Choices a person makes arrive
 * through the std::function members, which report back through CallBackInformation. Server errors
 * are caught at each call: a server that is gone gets the shared data-server message, and other
 * errors get a specific one. readActivePlaylist fills the active playlist id and name that
 * AddTracksToCATraxxActivePlaylist uses.
 */
#include "app/catraxx_commands.h"

#include "app/player_controller.h"
#include "app/playlist_model.h"
#include "app/track_view_controller.h"
#include "data/catraxx_database.h"
#include "data/catraxx_link.h"
#include "data/catraxx_queries.h"
#include "data/data_module.h"
#include "data/messages.h"
#include "platform/dataserver_client.h"

#include <QItemSelectionModel>

namespace {

const QString kContinue = QStringLiteral("Continue");
const QString kAskAgain = QStringLiteral("Is this what you want?");

void showInformation(const QString& text) { ShowSMD(4, 0, kContinue, {}, text, {}); }

bool confirmed(const QString& text) {
    return ShowSMD(2, 0, QStringLiteral("Yes"), QStringLiteral("No"), text, kAskAgain);
}

bool serverGone(const platform::DataServerError& error) {
    // A server that is gone is recognised only by this exact message text.
    return QString::fromUtf8(error.what()) == QLatin1String(platform::kServerUnavailable);
}

// Recorded as the creator of the added tracks, for example "QORaudioPlayer/<user>".
QString createdBy() { return QStringLiteral("QORaudioPlayer/") + APPinformation.UserName; }

}  // namespace

CatraxxCommands::CatraxxCommands(PlaylistModel& playlist, QItemSelectionModel& selection,
                                 PlayerController& player, TrackViewController& trackView,
                                 QObject* parent)
    : QObject(parent),
      playlist_(playlist),
      selection_(selection),
      player_(player),
      trackView_(trackView) {}

void CatraxxCommands::PlayListViewTrackInformation() {
    if (playlist_.isEmpty()) return showInformation(QStringLiteral("Playlist is empty"));
    const int row = selection_.currentIndex().row();
    // The current index, not the selection, picks the track; it is -1 when no row is current.
    if (row < 0 || row >= playlist_.count())
        return showInformation(QStringLiteral("Not a valid track"));
    qint64 handle = 0;
    try {
        handle = CATserver().explore(QStringLiteral("Track.xsl"),
                                     QStringLiteral("TrackID=") + playlist_.item(row).TrackIDstr);
    } catch (const platform::DataServerError& error) {
        // A server that is gone gets the shared message; any other failure shows its own text
        // under a specific title.
        if (serverGone(error)) return ShowDataServerError(error);
        ShowSMD(4, 0, kContinue, {}, QStringLiteral("Problem exploring track!"),
                QString::fromUtf8(error.what()));
        return;
    }
    // The explorer's handle is passed to the track view together with the handler name, and the
    // selection is cleared afterwards.
    trackView_.watchExplorer(handle, QStringLiteral("TrackViewHotSpotClick"));
    selection_.clearSelection();
}

QString CatraxxCommands::selectedTrackIDs() {
    QStringList ids;
    // Ids follow SelectedRows' order.
    for (int row : SelectedRows(selection_)) ids.append(playlist_.item(row).TrackIDstr);
    if (ids.isEmpty()) showInformation(QStringLiteral("No track(s) has been selected"));
    return ids.join(u',');
}

void CatraxxCommands::addTracks(int playlistID, const QString& playlistName,
                                const QString& trackIDs) {
    QString error;
    // Failure comes back through the error string, not a return value; when that string is
    // non-empty, it is shown instead of the count.
    AddTracksToPlaylist(CATdatabase, playlistID, playlistName, createdBy(), trackIDs, error);
    // The count is the number of commas plus one, so "12,15,20" gives 3.
    if (!error.isEmpty())
        ShowSMD(3, 0, kContinue, {}, error, {});
    else
        showInformation(QStringLiteral("%1 track(s) added to %2")
                            .arg(trackIDs.count(u',') + 1)
                            .arg(playlistName));
    // The refresh runs even after an error, and any failure of the refresh itself is ignored.
    try {
        CATserver().refreshView(QStringLiteral("Playlist"), true);
    } catch (const platform::DataServerError&) {
        // The collection application shows the added tracks when it next reads the playlist.
    }
}

void CatraxxCommands::AddTracksToCATraxxActivePlaylist() {
    const QString ids = selectedTrackIDs();
    if (!ids.isEmpty())
        addTracks(CATinformation.ActPlaylistID, CATinformation.ActPlaylistName, ids);
}

void CatraxxCommands::AddTracksToCATraxxPlaylist() {
    const QString ids = selectedTrackIDs();
    if (ids.isEmpty()) return;
    const int count = int(ids.count(u',')) + 1;
    // Set before asking, because the dialog takes its count from CallBackInformation.
    CallBackInformation.TracksToAdd = count;
    if (!askPlaylistToAddTo || !askPlaylistToAddTo()) return;
    // A non-zero id is an existing playlist; 0 means a new playlist to be named next.
    if (CallBackInformation.PlaylistIDn != 0) {
        if (confirmed(QStringLiteral("You are adding %1 tracks to \"%2\"")
                          .arg(count)
                          .arg(CallBackInformation.PlaylistName)))
            addTracks(CallBackInformation.PlaylistIDn, CallBackInformation.PlaylistName, ids);
        return;
    }
    const QString name =
        askNewPlaylistName ? askNewPlaylistName().value_or(QString()).trimmed() : QString();
    // A missing name function, a cancel or a blank name all stop here.
    if (name.isEmpty()) return;
    // A duplicate title is refused before any confirmation is asked.
    if (PlaylistTitleExists(CATdatabase, name)) {
        ShowSMD(4, 0, QStringLiteral("Exit"), {},
                QStringLiteral("Playlist \"%1\" already exists").arg(name), {});
        return;
    }
    // Id 0 stands for the new playlist named here.
    if (confirmed(
            QStringLiteral("Playlist \"%1\" will be created (%2 tracks)").arg(name).arg(count)))
        addTracks(0, name, ids);
}

void CatraxxCommands::AddCATraxxPlaylist() {
    if (askPlaylistToPlay && askPlaylistToPlay()) {
        try {
            CATserver().playPlaylist(CallBackInformation.PlaylistIDn, true);
        } catch (const platform::DataServerError& error) {
            ShowDataServerError(error, QStringLiteral("Problem playing playlist"));
        }
    }
    // Totals are refreshed even when the dialog is cancelled or playing fails.
    player_.ShowTotals(-1);
}

void CatraxxCommands::readActivePlaylist() {
    try {
        CATinformation.ActPlaylistID = CATserver().activeRecord(QStringLiteral("Playlist"));
    } catch (const platform::DataServerError&) {
        // -1 marks no active playlist, and the name is then left as it was.
        CATinformation.ActPlaylistID = -1;
    }
    if (CATinformation.ActPlaylistID != -1)
        CATinformation.ActPlaylistName =
            GetPlaylistTitle(CATdatabase, CATinformation.ActPlaylistID);
}
