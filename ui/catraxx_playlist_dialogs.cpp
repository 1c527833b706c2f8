/*
 * Shows CATraxx playlists from the database in a sortable, single-selection table and hands the
 * chosen one back through CallBackInformation. The base dialog builds the table from a list of
 * columns it is given. On each show it clears the rows, calls the subclass's fillRows, widens
 * itself to fit the columns and selects the first row. Transfer, or a double-click, calls the
 * subclass's transfer(row) and then accepts. Each cell keeps its shown text plus a sort value
 * under kSortRole, and the proxy sorts by that value. TfrmAddCATraxxPlaylist lists every playlist;
 * TFrmAddToPlaylist lists the editable ones below a "New Playlist" row with ID 0.
 */
#include "ui/catraxx_playlist_dialogs.h"

#include "data/catraxx_queries.h"
#include "data/data_module.h"
#include "data/database.h"
#include "data/file_utils.h"
#include "data/log.h"

#include <algorithm>

#include <QDate>
#include <QGroupBox>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Role that holds each cell's sort value; rowID also reads the ID from it.
constexpr int kSortRole = Qt::UserRole + 1;
constexpr int kWidth = 360;
constexpr int kMinimumHeight = 414;
// "Cancel" stays this far left of the window's right edge.
constexpr int kCancelFromRight = 139;

// Numbers are right-aligned, Type and Date centred, and text left. The switch has no default, so a
// new Column value without a case here can draw a compiler warning.
Qt::Alignment alignmentOf(TCATraxxPlaylistDialog::Column column) {
    using Column = TCATraxxPlaylistDialog::Column;
    switch (column) {
        case Column::ID:
        case Column::Tracks:
        case Column::Length: return Qt::AlignRight | Qt::AlignVCenter;
        case Column::Type:
        case Column::Date: return Qt::AlignCenter;
        case Column::Name:
        case Column::CreatedBy: break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

// "yyyymmdd" in the locale's short form; empty when the column is empty or no date.
QString dateText(const QString& yyyymmdd) {
    // Only the first eight characters are parsed, so anything after the date is ignored; an empty
    // or malformed value gives an invalid QDate and an empty string.
    const QDate date = QDate::fromString(yyyymmdd.left(8), QStringLiteral("yyyyMMdd"));
    return date.isValid() ? QLocale::system().toString(date, QLocale::ShortFormat) : QString();
}

// A cell's shown text and the value it sorts by.
QPair<QString, QVariant> cell(TCATraxxPlaylistDialog::Column column, const Recordset& r) {
    using Column = TCATraxxPlaylistDialog::Column;
    switch (column) {
        case Column::ID: {
            const qint64 id = r.asInteger(QStringLiteral("PlaylistID"));
            return {QString::number(id), id};
        }
        case Column::Name: {
            const QString title = r.asText(QStringLiteral("Title"));
            // Sorting by case-folded text puts "abc" and "ABC" side by side.
            return {title, title.toCaseFolded()};
        }
        case Column::Type: {
            // PlaylistType 0 shows as Manual; any other value shows as Dynamic.
            const QString type = r.asInteger(QStringLiteral("PlaylistType")) == 0
                                     ? QStringLiteral("Manual")
                                     : QStringLiteral("Dynamic");
            return {type, type};
        }
        case Column::Tracks: {
            const qint64 tracks = r.asInteger(QStringLiteral("NumberOfTracks"));
            return {QString::number(tracks), tracks};
        }
        case Column::Length: {
            const qint64 seconds = r.asInteger(QStringLiteral("PlayingTime"));
            // The cell shows formatted time but sorts by raw seconds, so 600 s sorts after 599 s
            // whatever the text looks like.
            return {SecondsToTimeText(int(seconds)), seconds};
        }
        case Column::Date: {
            const QString date = r.asText(QStringLiteral("CreationDate"));
            // The cell shows the locale's short date but sorts by the raw yyyymmdd text, which
            // orders chronologically as a string.
            return {dateText(date), date};
        }
        case Column::CreatedBy: {
            const QString name = r.asText(QStringLiteral("PlaylistCreatedBy"));
            return {name, name.toCaseFolded()};
        }
    }
    // Reached only for a value outside the enum; gives an empty text and an invalid sort value.
    return {};
}

}  // namespace

// The columns list fixes each column's order and header text; columns_ keeps the Column for each
// index so that addRow and addPlaylists can look up alignment and cell content.
TCATraxxPlaylistDialog::TCATraxxPlaylistDialog(Database& db, const QString& name,
                                               const QList<QPair<Column, QString>>& columns,
                                               QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::WindowTitleHint),
      db_(db),
      name_(name) {
    setObjectName(name);
    // Closing only hides the dialog, so it can be shown again; showEvent reloads the rows each
    // time.
    setAttribute(Qt::WA_DeleteOnClose, false);
    rows_ = new QStandardItemModel(0, int(columns.size()), this);
    for (int i = 0; i < columns.size(); ++i) {
        columns_.append(columns[i].first);
        rows_->setHorizontalHeaderItem(i, new QStandardItem(columns[i].second));
    }
    sorted_ = new QSortFilterProxyModel(this);
    sorted_->setSourceModel(rows_);
    // The proxy sorts by the stored sort values rather than by the shown text.
    sorted_->setSortRole(kSortRole);

    auto* layout = new QVBoxLayout(this);
    auto* list = new QGroupBox(QStringLiteral("List of CATraxx playlists"), this);
    auto* listLayout = new QVBoxLayout(list);
    grid_ = new QTableView(list);
    grid_->setModel(sorted_);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid_->verticalHeader()->setMinimumSectionSize(17);
    grid_->verticalHeader()->setDefaultSectionSize(17);
    grid_->verticalHeader()->setFixedWidth(25);
    grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView* header = grid_->horizontalHeader();
    header->setFixedHeight(20);
    header->setDefaultAlignment(Qt::AlignCenter);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicatorClearable(true);
    // The rows arrive ordered by title.
    header->setSortIndicator(1, Qt::AscendingOrder);
    // A cleared indicator reports section -1, and sort(-1) returns the proxy to source order,
    // which is title order. The indicator was set before this connection, so that first setting
    // triggers no sort.
    connect(header, &QHeaderView::sortIndicatorChanged, this,
            [this](int section, Qt::SortOrder order) {
                sorted_->sort(section, order);
                grid_->resizeColumnsToContents();
            });
    listLayout->addWidget(grid_);
    layout->addWidget(list, 1);

    action_ = new QGroupBox(QStringLiteral("Action"), this);
    action_->setFixedHeight(64);
    transfer_ = new QPushButton(QStringLiteral("Transfer"), action_);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), action_);
    for (QPushButton* button : {transfer_, cancel_}) {
        button->setFixedSize(100, 28);
        // The bevel lights up under the mouse.
        button->setStyleSheet(QStringLiteral(
            "QPushButton { border: 2px solid rgb(128, 128, 128); border-radius: 4px; "
            "padding: 2px 10px; } QPushButton:hover { border-color: rgb(255, 0, 255); } "
            "QPushButton:disabled { color: rgb(128, 128, 128); }"));
    }
    transfer_->move(16, 26);
    transfer_->setDefault(true);
    // Transfer starts disabled and is enabled only while a row is selected, through the
    // selectionChanged connection below.
    transfer_->setEnabled(false);
    layout->addWidget(action_);
    // transfer runs before accept, so CallBackInformation is filled by the time exec returns.
    connect(transfer_, &QPushButton::clicked, this, [this] {
        const int row = selectedRow();
        if (row < 0) return;
        transfer(row);
        accept();
    });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // A double-click goes through the same handler as the button.
    connect(grid_, &QTableView::doubleClicked, transfer_, &QPushButton::click);
    connect(grid_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { transfer_->setEnabled(selectedRow() >= 0); });

    // The width stays fixed at kWidth until fitToColumns raises the maximum.
    setMinimumSize(kWidth, kMinimumHeight);
    setMaximumWidth(kWidth);
    resize(kWidth, kMinimumHeight);
    WriteToLog(name_ + QStringLiteral(".FormCreate"), QStringLiteral("Created"));
}

TCATraxxPlaylistDialog::~TCATraxxPlaylistDialog() = default;

// row and column are in the proxy's sorted order, the same order selectedRow returns.
QString TCATraxxPlaylistDialog::cellText(int row, int column) const {
    return sorted_->index(row, column).data().toString();
}

int TCATraxxPlaylistDialog::rowCount() const { return sorted_->rowCount(); }

// Reads the sort value of column 0, which both dialogs give to ID; the "New Playlist" row yields
// 0.
int TCATraxxPlaylistDialog::rowID(int row) const {
    return sorted_->index(row, 0).data(kSortRole).toInt();
}

// Returns a proxy row, or -1 when nothing is selected; with single selection there is at most one
// row, and the lowest is taken regardless.
int TCATraxxPlaylistDialog::selectedRow() const {
    const QModelIndexList rows = grid_->selectionModel()->selectedRows();
    int first = -1;
    for (const QModelIndex& index : rows)
        if (first < 0 || index.row() < first) first = index.row();
    return first;
}

// cells must follow columns_ order and must not outnumber it, since columns_[i] is indexed for
// each cell.
void TCATraxxPlaylistDialog::addRow(const QList<QPair<QString, QVariant>>& cells) {
    QList<QStandardItem*> items;
    for (int i = 0; i < cells.size(); ++i) {
        auto* item = new QStandardItem(cells[i].first);
        item->setData(cells[i].second, kSortRole);
        item->setTextAlignment(alignmentOf(columns_[i]));
        if (columns_[i] == Column::Name) {
            QFont bold = item->font();
            bold.setBold(true);
            item->setFont(bold);
        }
        items.append(item);
    }
    rows_->appendRow(items);
    // The fixed column stays empty.
    rows_->setVerticalHeaderItem(rows_->rowCount() - 1, new QStandardItem());
}

// Returns false when the query cannot be opened; otherwise reads every record up to eof, one row
// per record.
bool TCATraxxPlaylistDialog::addPlaylists(bool editableOnly) {
    std::unique_ptr<Recordset> r;
    if (!(editableOnly ? OpenEditablePlaylists(db_, r) : OpenPlaylists(db_, r))) return false;
    for (; !r->eof(); r->moveNext()) {
        QList<QPair<QString, QVariant>> cells;
        for (Column column : std::as_const(columns_)) cells.append(cell(column, *r));
        addRow(cells);
    }
    return true;
}

void TCATraxxPlaylistDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Shows the system causes, such as restoring from minimised, are skipped, so the list is
    // reloaded only when the program shows the dialog.
    if (event->spontaneous()) return;
    WriteToLog(name_ + QStringLiteral(".FormShow"), QStringLiteral("Enter"));
    // Laid out by now at the width it was made with.
    if (frameWidth_ == 0) frameWidth_ = width() - grid_->width();
    // Clearing the rows on each show lets a reopened dialog reflect the current database instead
    // of stacking duplicates.
    rows_->removeRows(0, rows_->rowCount());
    grid_->clearSelection();
    if (!fillRows()) {
        // The reject is queued to the event loop so that the show in progress finishes before the
        // dialog closes.
        QTimer::singleShot(0, this, &QDialog::reject);
        return;
    }
    fitToColumns();
    // Selecting the first row fires selectionChanged, which enables Transfer.
    grid_->selectRow(0);
    grid_->setFocus();
}

// Widens the window to show every column whole and centres it on the main window.
void TCATraxxPlaylistDialog::fitToColumns() {
    grid_->resizeColumnsToContents();
    int columns = grid_->verticalHeader()->width();
    for (int i = 0; i < rows_->columnCount(); ++i) columns += grid_->columnWidth(i);
    // A positive VerScrollBarWidth in APPinformation takes precedence over the style's hint.
    const int scrollBar = APPinformation.VerScrollBarWidth > 0
                              ? APPinformation.VerScrollBarWidth
                              : grid_->verticalScrollBar()->sizeHint().width();
    // For example, a 25 px vertical header, 300 px of columns, a 20 px frame and a 17 px scroll
    // bar give 25+300+20+17+20 = 382.
    const int needed = columns + frameWidth_ + scrollBar + 20;
    // The maximum never drops below the minimum width, and the window only grows, never shrinks,
    // to fit.
    setMaximumWidth(std::max(minimumWidth(), needed));
    if (needed > width()) resize(needed, height());
    if (const QWidget* owner = parentWidget())
        move(owner->window()->frameGeometry().center() - rect().center());
}

void TCATraxxPlaylistDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Subtracting action_->x() converts the dialog-based x into action_'s coordinates; at width
    // 400 with action_ at x 9, Cancel goes to 400-139-9 = 252.
    cancel_->move(width() - kCancelFromRight - action_->x(), transfer_->y());
}

// Every close, whether accept or reject, passes through here and is logged.
void TCATraxxPlaylistDialog::done(int result) {
    WriteToLog(name_ + QStringLiteral(".FormClose"), QStringLiteral("Closed with caFree"));
    QDialog::done(result);
}

TfrmAddCATraxxPlaylist::TfrmAddCATraxxPlaylist(Database& db, QWidget* parent)
    : TCATraxxPlaylistDialog(db, QStringLiteral("frmAddCATraxxPlaylist"),
                             {{Column::ID, QStringLiteral("ID")},
                              {Column::Name, QStringLiteral("Name")},
                              {Column::Type, QStringLiteral("Type")},
                              {Column::Tracks, QStringLiteral("Tracks")},
                              {Column::Length, QStringLiteral("Length")},
                              {Column::Date, QStringLiteral("Date")},
                              {Column::CreatedBy, QStringLiteral("Created by")}},
                             parent) {
    setWindowTitle(QStringLiteral("Transfer CATraxx playlist to player"));
}

bool TfrmAddCATraxxPlaylist::fillRows() {
    // PlaylistID is cleared before listing; the chosen ID comes back in PlaylistIDn.
    CallBackInformation.PlaylistID.clear();
    return addPlaylists(false);
}

void TfrmAddCATraxxPlaylist::transfer(int row) { CallBackInformation.PlaylistIDn = rowID(row); }

TFrmAddToPlaylist::TFrmAddToPlaylist(Database& db, QWidget* parent)
    : TCATraxxPlaylistDialog(db, QStringLiteral("FrmAddToPlaylist"),
                             {{Column::ID, QStringLiteral("ID")},
                              {Column::Name, QStringLiteral("Playlist Name")},
                              {Column::Tracks, QStringLiteral("Tracks")},
                              {Column::Length, QStringLiteral("Length")},
                              {Column::Date, QStringLiteral("Date")},
                              {Column::CreatedBy, QStringLiteral("Created by")}},
                             parent) {}

bool TFrmAddToPlaylist::fillRows() {
    const int count = CallBackInformation.TracksToAdd;
    // Any count below 2, 0 included, gets the singular title.
    setWindowTitle(count < 2 ? QStringLiteral("Add 1 track to CATraxx playlist")
                             : QStringLiteral("Add %1 tracks to CATraxx playlist").arg(count));
    // A pseudo-row with ID 0: its empty name and the -1 sort values for Tracks and Length put it
    // first in ascending sorts of those columns.
    addRow({{QStringLiteral("0"), 0},
            {QStringLiteral("New Playlist"), QString()},
            {QString(), -1},
            {QString(), -1},
            {QStringLiteral("New"), QString()},
            {QString(), QString()}});
    return addPlaylists(true);
}

void TFrmAddToPlaylist::transfer(int row) {
    CallBackInformation.PlaylistIDn = rowID(row);
    // Column 1 holds the playlist name; for the pseudo-row it gives "New Playlist".
    CallBackInformation.PlaylistName = cellText(row, 1);
}
