#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QVariant>

class Database;
class QGroupBox;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;

// The two small windows that pick one of the collection's playlists and hand the choice back
// through CallBackInformation; the commands that open them do the work. Each lists the
// playlists in a grid sorted by title (a click on a column's header sorts by it, a further
// click the other way, a third undoes the sort) and closes with "Transfer" (OK, enabled
// while a row is selected; a double-click on a row does the same) or "Cancel", Escape and
// the close box (Cancel). A list that cannot be read closes the window with Cancel.
class TCATraxxPlaylistDialog : public QDialog {
    Q_OBJECT

public:
    enum class Column { ID, Name, Type, Tracks, Length, Date, CreatedBy };
    ~TCATraxxPlaylistDialog() override;

    QTableView* grid() const { return grid_; }
    QPushButton* transferButton() const { return transfer_; }
    // The text of a cell as shown, rows in their shown order.
    QString cellText(int row, int column) const;
    int rowCount() const;

protected:
    // name: the window's name in the log; columns and their header texts.
    TCATraxxPlaylistDialog(Database& db, const QString& name,
                           const QList<QPair<Column, QString>>& columns, QWidget* parent);
    // Adds the rows the window lists; false when the list cannot be read.
    virtual bool fillRows() = 0;
    // Hands the chosen row (in the shown order) back.
    virtual void transfer(int row) = 0;

    // Appends one row of the playlist recordset's current record, or of the given cells.
    bool addPlaylists(bool editableOnly);
    void addRow(const QList<QPair<QString, QVariant>>& cells);
    // The ID of a shown row.
    int rowID(int row) const;

    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void done(int result) override;

    Database& db_;

private:
    void fitToColumns();
    int selectedRow() const;

    QString name_;
    QList<Column> columns_;
    QStandardItemModel* rows_;
    QSortFilterProxyModel* sorted_;
    QTableView* grid_;
    QGroupBox* action_;
    QPushButton* transfer_;
    QPushButton* cancel_;
    int frameWidth_ = 0;  // the window's width beside the grid's, once laid out
};

// "Transfer CATraxx playlist to player": the playlists that can be played. "Transfer" sets
// CallBackInformation.PlaylistIDn to the current row's ID.
class TfrmAddCATraxxPlaylist : public TCATraxxPlaylistDialog {
    Q_OBJECT

public:
    explicit TfrmAddCATraxxPlaylist(Database& db, QWidget* parent = nullptr);

protected:
    bool fillRows() override;
    void transfer(int row) override;
};

// "Add n tracks to CATraxx playlist" (CallBackInformation.TracksToAdd): the row "New
// Playlist" (ID 0), then the playlists tracks can be added to. "Transfer" sets
// CallBackInformation.PlaylistIDn and PlaylistName from the first selected row.
class TFrmAddToPlaylist : public TCATraxxPlaylistDialog {
    Q_OBJECT

public:
    explicit TFrmAddToPlaylist(Database& db, QWidget* parent = nullptr);

protected:
    bool fillRows() override;
    void transfer(int row) override;
};
