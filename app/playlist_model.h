#pragma once

#include "app/playlist_item.h"

#include <vector>

#include <QAbstractTableModel>
#include <QIcon>

class QItemSelectionModel;

// The playlist's rows as a table of three columns: the row's state icon, the track's time
// and "title ♦ artist ♦ album". Each row owns its entry. The model keeps TotalSeconds, the sum
// of the rows' TrackSec. Rows can be moved by dragging (an internal move); the view's
// selection lives in a QItemSelectionModel on this model that the controllers share.
class PlaylistModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { IconColumn, TimeColumn, TextColumn, ColumnCount };
    // State icons of a row: none, playing, playing with ReplayGain applied.
    enum StateIcon { NoIcon = -1, PlayingIcon = 0, ReplayGainIcon = 1 };

    explicit PlaylistModel(QObject* parent = nullptr);

    // The pictures of the state icons 0 and 1.
    void setStateIcons(const QIcon& playing, const QIcon& replayGain);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                  const QModelIndex& destinationParent, int destinationChild) override;

    int count() const { return int(rows_.size()); }
    bool isEmpty() const { return rows_.empty(); }
    const TPlaylistItem& item(int row) const { return rows_.at(size_t(row)).entry; }

    // Inserts a row without icon at position (0 to count()) and adds its TrackSec to
    // TotalSeconds.
    void insertItem(int position, const TPlaylistItem& entry);
    // Removes one row, or all rows, with their entries and their seconds.
    void deleteRow(int row);
    void clear();
    // Puts a newly read entry in the place of the row's entry; TotalSeconds follows.
    void replaceItem(int row, const TPlaylistItem& entry);
    // A length that differs from the stored one: the row's time and TotalSeconds follow.
    void correctTrackSec(int row, qint32 seconds);

    int stateIcon(int row) const { return rows_.at(size_t(row)).icon; }
    void setStateIcon(int row, int icon);
    // The first row that carries a state icon, -1 when none does.
    int iconRow() const;

    // Swaps two rows with their entries and icons.
    void swapRows(int first, int second);

    qint32 TotalSeconds() const { return totalSeconds_; }

signals:
    // Rows were moved by dragging.
    void rowsRearranged();
    // Two rows changed places (shuffle).
    void rowsSwapped(int first, int second);

private:
    struct Row {
        TPlaylistItem entry;
        int icon = NoIcon;
    };
    void changedRow(int row);

    std::vector<Row> rows_;
    qint32 totalSeconds_ = 0;
    QIcon playingIcon_, replayGainIcon_;
};

// The selected rows of the playlist's selection, in row order.
QList<int> SelectedRows(const QItemSelectionModel& selection);

// The text column of an entry: "title ♦ artist ♦ album", each part trimmed.
QString PlaylistRowText(const TPlaylistItem& entry);
