/*
 * Shapes the file list of the copy and burn windows. ApplyPlaylistLook copies the playlist colours
 * and font from ProgramOptions. ExportListView shows an ExportFileList with every column from
 * FilenameColumn on hidden, and refits the visible columns whenever the list is reset, loses rows
 * or the view is resized. On the Delete key it hands the selected rows to DeleteRows.
 */
#include "export/export_list_view.h"

#include "export/file_list.h"
#include "options/program_options.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QToolBar>

void ApplyPlaylistLook(QWidget& view) {
    QPalette colours = view.palette();
    colours.setColor(QPalette::Base, ProgramOptions.PlaylistColor.rgb());
    colours.setColor(QPalette::Text, ProgramOptions.PlaylistFontColor.rgb());
    view.setPalette(colours);
    QFont font(ProgramOptions.PlaylistFontName);
    // A size of 0 or less keeps the font's default point size.
    if (ProgramOptions.PlaylistFontSize > 0) font.setPointSize(ProgramOptions.PlaylistFontSize);
    font.setBold(ProgramOptions.PlaylistFontStyle.bold);
    font.setItalic(ProgramOptions.PlaylistFontStyle.italic);
    view.setFont(font);
}

QAction* AddToolAction(QToolBar* toolbar, QStyle::StandardPixmap icon, const QString& text,
                       const QString& hint) {
    QAction* item = toolbar->addAction(toolbar->style()->standardIcon(icon), text);
    item->setToolTip(hint);
    return item;
}

ExportListView::ExportListView(ExportFileList& list, QWidget* parent)
    : QTreeView(parent), list_(list) {
    setObjectName(QStringLiteral("PLX"));
    setModel(&list);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setToolTip(QStringLiteral("Use the DELETE key to delete items from the list."));
    // Columns from FilenameColumn to the last stay hidden, though the model still serves them.
    for (int column = ExportFileList::FilenameColumn; column < ExportFileList::ColumnCount;
         ++column)
        setColumnHidden(column, true);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Fixed);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ApplyPlaylistLook(*this);
    connect(&list, &ExportFileList::modelReset, this, &ExportListView::fitColumns);
    connect(&list, &ExportFileList::rowsRemoved, this, &ExportListView::fitColumns);
}

void ExportListView::fitColumns() {
    resizeColumnToContents(ExportFileList::TimeColumn);
    resizeColumnToContents(ExportFileList::SizeColumn);
    // The viewport leaves out the frame and a shown vertical scroll bar.
    const int rest = viewport()->width() - columnWidth(ExportFileList::TimeColumn) -
                     columnWidth(ExportFileList::SizeColumn);
    // The target column takes the remaining width, never under 50 pixels: a 400-pixel viewport
    // with Time 60 and Size 90 wide leaves 250.
    setColumnWidth(ExportFileList::TargetColumn, std::max(rest, 50));
}

void ExportListView::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Delete) {
        QTreeView::keyPressEvent(event);
        return;
    }
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows()) rows.append(index.row());
    // An empty selection still reaches DeleteRows, which reports it to the user.
    list_.DeleteRows(rows);
}

void ExportListView::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    fitColumns();
}
