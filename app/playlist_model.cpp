/*
 * Keeps the playlist as a vector of rows, each an entry with a state icon, and shows it in an icon
 * column, a time column and one text column. Every change goes through the begin/end calls or
 * dataChanged so a view stays in step, and insert, delete, replace, correct and clear also keep
 * totalSeconds_ equal to the sum of the rows' TrackSec. Rows are dragged within the view as a
 * sorted list of row numbers in a private MIME type and moved one at a time on drop.
 */
#include "app/playlist_model.h"

#include "data/file_utils.h"

#include <algorithm>

#include <QDataStream>
#include <QFont>
#include <QIODevice>
#include <QItemSelectionModel>
#include <QMimeData>

namespace {

const QString kRowsMimeType = QStringLiteral("application/x-qor-playlist-rows");
const QString kDiamond = QStringLiteral(" \u2666 ");

}  // namespace

QString PlaylistRowText(const TPlaylistItem& entry) {
    // Gives "Title ♦ Artist ♦ Album" with each part trimmed; the header text has the same shape.
    return entry.TrackTitle.trimmed() + kDiamond + entry.TrackArtist.trimmed() + kDiamond +
           entry.AlbumTitle.trimmed();
}

QList<int> SelectedRows(const QItemSelectionModel& selection) {
    QList<int> rows;
    for (const QModelIndex& index : selection.selectedRows()) rows.append(index.row());
    // Ascending order, which the deletion loop relies on.
    std::sort(rows.begin(), rows.end());
    return rows;
}

PlaylistModel::PlaylistModel(QObject* parent) : QAbstractTableModel(parent) {}

void PlaylistModel::setStateIcons(const QIcon& playing, const QIcon& replayGain) {
    playingIcon_ = playing;
    replayGainIcon_ = replayGain;
}

int PlaylistModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

int PlaylistModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PlaylistModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count()) return {};
    const Row& row = rows_[size_t(index.row())];
    switch (index.column()) {
        case IconColumn:
            if (role != Qt::DecorationRole || row.icon == NoIcon) return {};
            // Any icon value other than NoIcon and ReplayGainIcon shows the playing icon.
            return row.icon == ReplayGainIcon ? replayGainIcon_ : playingIcon_;
        case TimeColumn:
            if (role == Qt::TextAlignmentRole) return int(Qt::AlignRight | Qt::AlignVCenter);
            if (role == Qt::DisplayRole) return SecondsToTimeText(row.entry.TrackSec);
            return {};
        default: return role == Qt::DisplayRole ? PlaylistRowText(row.entry) : QVariant();
    }
}

QVariant PlaylistModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::FontRole) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole) return {};
    if (section == TimeColumn) return QStringLiteral("Time");
    if (section == TextColumn)
        return QStringLiteral("Title") + kDiamond + "Artist" + kDiamond + "Album";
    return {};
}

Qt::ItemFlags PlaylistModel::flags(const QModelIndex& index) const {
    // Only the area outside the rows accepts drops; rows themselves can be dragged.
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

Qt::DropActions PlaylistModel::supportedDropActions() const { return Qt::MoveAction; }

QStringList PlaylistModel::mimeTypes() const { return {kRowsMimeType}; }

QMimeData* PlaylistModel::mimeData(const QModelIndexList& indexes) const {
    QList<int> rows;
    // The indexes hold one entry per column, so each row is kept once before sorting.
    for (const QModelIndex& index : indexes)
        if (!rows.contains(index.row())) rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << rows;
    auto* mime = new QMimeData;
    mime->setData(kRowsMimeType, bytes);
    return mime;
}

// Moves the dragged rows, in their order, to the place of the drop. The move is done here, so
// the answer is false: the view then removes nothing itself.
bool PlaylistModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row,
                                 int /*column*/, const QModelIndex& parent) {
    if (action != Qt::MoveAction || !data->hasFormat(kRowsMimeType)) return false;
    QList<int> rows;
    QDataStream stream(data->data(kRowsMimeType));
    stream >> rows;
    // A drop between rows gives its row; a drop on a row places the rows at that row; a drop below
    // the last row appends.
    int target = row >= 0 ? row : parent.isValid() ? parent.row() : count();
    int movedAbove = 0;
    int movedBelow = 0;
    // Sources are ascending. Each earlier source moved down past the target shifts the later ones
    // up by one, hence movedAbove; each one moved up places the next one a step further down,
    // hence movedBelow. Example with five rows: dragging {1,3} to 0 gives 1,3,0,2,4, and dragging
    // {0,2} to the end gives 1,3,4,0,2.
    for (int source : rows) {
        if (source < 0 || source >= count()) continue;
        if (source < target)
            moveRows({}, source - movedAbove++, 1, {}, target);
        else
            moveRows({}, source, 1, {}, target + movedBelow++);
    }
    emit rowsRearranged();
    return false;
}

bool PlaylistModel::moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                             const QModelIndex& destinationParent, int destinationChild) {
    // Only single top-level rows move. destinationChild counts positions before the move, so
    // moving row 1 to 4 leaves it at index 3; beginMoveRows refuses a row's own place or the one
    // right after it, and then nothing changes.
    if (sourceParent.isValid() || destinationParent.isValid() || count != 1) return false;
    if (!beginMoveRows({}, sourceRow, sourceRow, {}, destinationChild)) return false;
    const auto from = rows_.begin() + sourceRow;
    if (destinationChild > sourceRow)
        std::rotate(from, from + 1, rows_.begin() + destinationChild);
    else
        std::rotate(rows_.begin() + destinationChild, from, from + 1);
    endMoveRows();
    return true;
}

void PlaylistModel::insertItem(int position, const TPlaylistItem& entry) {
    beginInsertRows({}, position, position);
    rows_.insert(rows_.begin() + position, Row{entry, NoIcon});
    totalSeconds_ += entry.TrackSec;
    endInsertRows();
}

void PlaylistModel::deleteRow(int row) {
    beginRemoveRows({}, row, row);
    totalSeconds_ -= rows_[size_t(row)].entry.TrackSec;
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
}

void PlaylistModel::clear() {
    beginResetModel();
    rows_.clear();
    totalSeconds_ = 0;
    endResetModel();
}

void PlaylistModel::replaceItem(int row, const TPlaylistItem& entry) {
    // The total moves by the difference: replacing a 200-second entry with a 180-second one lowers
    // it by 20.
    totalSeconds_ += entry.TrackSec - rows_[size_t(row)].entry.TrackSec;
    rows_[size_t(row)].entry = entry;
    changedRow(row);
}

void PlaylistModel::correctTrackSec(int row, qint32 seconds) {
    TPlaylistItem& entry = rows_[size_t(row)].entry;
    totalSeconds_ += seconds - entry.TrackSec;
    entry.TrackSec = seconds;
    changedRow(row);
}

void PlaylistModel::setStateIcon(int row, int icon) {
    if (row < 0 || row >= count()) return;
    rows_[size_t(row)].icon = icon;
    changedRow(row);
}

int PlaylistModel::iconRow() const {
    // The first row showing any icon, or -1 when none does.
    const auto found =
        std::find_if(rows_.begin(), rows_.end(), [](const Row& row) { return row.icon != NoIcon; });
    return found == rows_.end() ? -1 : int(found - rows_.begin());
}

void PlaylistModel::swapRows(int first, int second) {
    // Swapped in place with dataChanged on both rows rather than a move; rowsSwapped names the two
    // rows, and the total is unchanged.
    std::swap(rows_[size_t(first)], rows_[size_t(second)]);
    changedRow(first);
    changedRow(second);
    emit rowsSwapped(first, second);
}

void PlaylistModel::changedRow(int row) {
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}
