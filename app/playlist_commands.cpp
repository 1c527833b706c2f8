/*
 * Carries out the playlist's commands on a PlaylistModel, its QItemSelectionModel and the
 * PlayerController, all held by reference, so the three must outlive this object. Commands that
 * remove or reorder rows end by asking the player to find its playing track again when its play
 * state is above 1, since that track's row may have moved; PLRearrange does the same after a drag,
 * through the model's rowsRearranged signal. Export writes the list through QSaveFile and gets its
 * path from askExportFile, which the owner sets.
 */
#include "app/playlist_commands.h"

#include "app/passed_files.h"
#include "app/player_controller.h"
#include "app/playlist_model.h"
#include "data/data_module.h"
#include "data/file_utils.h"
#include "data/messages.h"

#include <algorithm>
#include <chrono>
#include <random>

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QSaveFile>

namespace {

const QString kContinue = QStringLiteral("Continue");

void showInformation(const QString& text) { ShowSMD(4, 0, kContinue, {}, text, {}); }

// The title line of an exported list: the file's name before its first full stop.
QString exportTitle(const QString& fileName) {
    // Example: "Road mix.v2.m3u" gives "Road mix"; the folders are dropped first, so full stops in
    // them do not count.
    return QFileInfo(fileName).fileName().section(u'.', 0, 0).trimmed();
}

QByteArray exportText(const PlaylistModel& playlist, const QString& fileName) {
    // Five header lines come first, then four lines per row (ID, artist, title, file path), so
    // three rows give 17 lines. Every line, the last one too, ends in CR LF, and the UTF-8 text
    // follows a fixed three-byte prefix.
    QStringList lines{QStringLiteral("#CATraxx EXEfile=") + PassedFileInformation.ExeFile,
                      QStringLiteral("#CATraxx Database=") + CATinformation.DBname,
                      QStringLiteral("#CATraxx Type=Playlist"),
                      QStringLiteral("#CATraxx Title=") + exportTitle(fileName),
                      QStringLiteral("#")};
    for (int row = 0; row < playlist.count(); ++row) {
        const TPlaylistItem& entry = playlist.item(row);
        lines << QStringLiteral("#CATraxx ID=") + entry.TrackIDstr
              << QStringLiteral("#CATraxx Artist=") + entry.TrackArtist
              << QStringLiteral("#CATraxx Title=") + entry.TrackTitle << entry.Filename;
    }
    return QByteArray("\xEF\xBB\xBF") + (lines.join(QStringLiteral("\r\n")) + "\r\n").toUtf8();
}

}  // namespace

PlaylistCommands::PlaylistCommands(PlaylistModel& playlist, QItemSelectionModel& selection,
                                   PlayerController& player, QObject* parent)
    : QObject(parent), playlist_(playlist), selection_(selection), player_(player) {
    connect(&playlist_, &PlaylistModel::rowsRearranged, this, &PlaylistCommands::PLRearrange);
}

void PlaylistCommands::DeleteTracks() {
    if (playlist_.isEmpty()) return showInformation(QStringLiteral("Playlist is empty"));
    const QList<int> rows = SelectedRows(selection_);
    if (rows.isEmpty()) return showInformation(QStringLiteral("No track(s) has been selected"));
    if (!ShowSMD(2, 0, QStringLiteral("Yes"), QStringLiteral("No"),
                 QStringLiteral("%1 tracks will be removed").arg(rows.size()),
                 QStringLiteral("Is this what you want?"))) {
        selection_.clearSelection();
        return;
    }
    // SelectedRows gives the rows in ascending order, so walking them from the end deletes higher
    // rows first and the lower indexes still point at their tracks: for {1,3}, row 3 goes before
    // row 1, whereas deleting row 1 first would shift row 3 to 2.
    for (auto row = rows.crbegin(); row != rows.crend(); ++row) {
        if (player_.GetPlayState() > 1 && *row == player_.CurrentIndex)
            player_.StopPlayTheTrack(true);
        playlist_.deleteRow(*row);
    }
    if (player_.GetPlayState() > 1) player_.LocatePlayingTrack();
    player_.UpdateControls();
    player_.ShowTotals(-1);
}

void PlaylistCommands::DeleteAllTracks() {
    if (playlist_.isEmpty()) return showInformation(QStringLiteral("Playlist is empty"));
    if (!ShowSMD(2, 0, QStringLiteral("Yes"), QStringLiteral("No"),
                 QStringLiteral("%1 tracks will be removed").arg(playlist_.count()),
                 QStringLiteral("Is this what you want?")))
        return;
    if (player_.GetPlayState() > 1) player_.StopPlayTheTrack(true);
    playlist_.clear();
    player_.UpdateControls();
    player_.ShowTotals(-1);
}

void PlaylistCommands::btnShuffleClick() {
    const int rows = playlist_.count();
    if (rows == 1) return showInformation(QStringLiteral("Only one track exist in the playlist"));
    if (rows < 2) return;
    // The swap count is twice the last row: five rows give eight swaps. A single-row list is
    // reported, an empty one ignored.
    ShuffleRows(0, rows - 1, 2 * (rows - 1));
    if (player_.GetPlayState() > 1) player_.LocatePlayingTrack();
}

void PlaylistCommands::ShuffleRows(int From, int To, int N) {
    // Seeded from the steady clock at each call, so each shuffle differs; a draw that picks the
    // same row twice is dropped and does not count toward N.
    std::mt19937 random(unsigned(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::uniform_int_distribution<int> draw(From, To);
    for (int swaps = 0; swaps < N;) {
        const int first = draw(random);
        const int second = draw(random);
        if (first == second) continue;
        playlist_.swapRows(first, second);
        ++swaps;
    }
}

void PlaylistCommands::PLClick() {
    const int state = player_.GetPlayState();
    const QList<int> rows = SelectedRows(selection_);
    // In play state 3 with PlayMode 1 the user's selection is replaced by the player's own;
    // otherwise a selection of two or more rows shows their count and summed seconds, and anything
    // else shows the whole list's totals.
    if (state == 3 && player_.PlayMode == 1) {
        selection_.clearSelection();
        player_.ReselectSelection();
    } else if (state != 3 && rows.size() > 1) {
        player_.SelectionSeconds = 0;
        for (int row : rows) player_.SelectionSeconds += playlist_.item(row).TrackSec;
        player_.ShowTotals(int(rows.size()));
    } else {
        player_.ShowTotals(-1);
    }
}

void PlaylistCommands::PLRearrange() {
    if (player_.GetPlayState() > 1) player_.LocatePlayingTrack();
}

void PlaylistCommands::mnuCopyTrackClick() {
    const QList<int> rows = SelectedRows(selection_);
    if (rows.size() == 1)
        QGuiApplication::clipboard()->setText(playlist_.item(rows.first()).Filename);
}

void PlaylistCommands::mnuCopyPlaylistTom3uClick() {
    if (playlist_.isEmpty()) return showInformation(QStringLiteral("Playlist is empty"));
    // With no dialog set, or a cancelled one, the name is empty and nothing is written.
    const QString fileName =
        askExportFile
            ? askExportFile(GetDocumentsFolder(false) + QStringLiteral("/QORplaylist.m3u"))
            : QString();
    if (fileName.isEmpty()) return;
    QSaveFile file(fileName);
    const QByteArray text = exportText(playlist_, fileName);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing file as it was; the message shows the file's own error text.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        ShowSMD(3, 0, kContinue, {}, QStringLiteral("Could not write \"%1\"").arg(fileName),
                QStringLiteral("Error: ") + file.errorString());
        return;
    }
    showInformation(QStringLiteral("Current playlist copied to \"%1\"")
                        .arg(QFileInfo(fileName).absoluteFilePath()));
}

bool PlaylistCommands::PlayListPopupPopup(int rowUnderPointer) {
    // A pointer outside the rows, such as -1, or an existing selection leaves the selection as it
    // is.
    if (rowUnderPointer >= 0 && rowUnderPointer < playlist_.count() && !selection_.hasSelection())
        selection_.select(playlist_.index(rowUnderPointer, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    return SelectedRows(selection_).size() == 1;
}
