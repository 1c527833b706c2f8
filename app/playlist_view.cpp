/*
 * Sets up the playlist table for whole-row selection and internal drag moves, sizes its rows from
 * ProgramOptions and keeps the text column filling the window's width. The constructor fixes the
 * icon and time columns. SetPlaylistOptions sets the line height, optionsHeight turns the same
 * options into a widget height, and fitTextColumn gives the rest of the window to the text column.
 */
#include "app/playlist_view.h"

#include "app/playlist_model.h"
#include "export/export_list_view.h"
#include "options/program_options.h"

#include <algorithm>

#include <QHeaderView>

namespace {

// Fixed widths of the icon and time columns; fitTextColumn subtracts both, plus the margin, from
// the window width.
constexpr int kIconColumnWidth = 20;
constexpr int kTimeColumnWidth = 43;
constexpr int kWindowMargin = 20;
// Lower bound of the text column: a 900-pixel window gives 900-20-43-20 = 817, while a 600-pixel
// one would give 517 and gets 653 instead.
constexpr int kNarrowestTextColumn = 653;

}  // namespace

PlaylistView::PlaylistView(PlaylistModel& playlist, QItemSelectionModel& selection, QWidget* parent)
    : QTableView(parent) {
    setObjectName(QStringLiteral("PL"));
    setModel(&playlist);
    // Must come after setModel, because Qt only accepts a selection model built on the view's own
    // model, and setModel replaces any earlier selection model with a default one.
    setSelectionModel(&selection);
    setSelectionBehavior(SelectRows);
    setSelectionMode(ExtendedSelection);
    setEditTriggers(NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setDragDropMode(InternalMove);
    // Drops land between rows and move them there, instead of overwriting the row under the
    // cursor.
    setDragDropOverwriteMode(false);
    setDefaultDropAction(Qt::MoveAction);
    setDropIndicatorShown(true);
    verticalHeader()->hide();

    // Copying the active highlight colours into the inactive group keeps the selection visible
    // after the focus leaves the view.
    QPalette colours = palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
    setPalette(colours);

    QHeaderView* header = horizontalHeader();
    header->setSectionsClickable(false);
    header->setSectionsMovable(false);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignCenter);
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    // With fixed sections the user cannot resize columns; only fitTextColumn changes the text
    // column.
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->resizeSection(PlaylistModel::IconColumn, kIconColumnWidth);
    header->resizeSection(PlaylistModel::TimeColumn, kTimeColumnWidth);
    header->setStretchLastSection(false);
}

void PlaylistView::SetPlaylistOptions() {
    const int lineHeight = std::max(ProgramOptions.PlaylistItemHeight, 1);
    // Without lowering the minimum, line heights below the header's default minimum section size
    // would be raised to it.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(lineHeight);
    ApplyPlaylistLook(*this);
}

// Example: a line height of 16 and 10 lines give 17 * 10 = 170, plus the header and both frame
// edges; option values below 1 count as 1.
int PlaylistView::optionsHeight() const {
    return (std::max(ProgramOptions.PlaylistItemHeight, 1) + 1) *
               std::max(ProgramOptions.PlaylistItems, 1) +
           horizontalHeader()->sizeHint().height() + 2 * frameWidth();
}

void PlaylistView::fitTextColumn(int windowWidth) {
    horizontalHeader()->resizeSection(
        PlaylistModel::TextColumn,
        std::max(windowWidth - kIconColumnWidth - kTimeColumnWidth - kWindowMargin,
                 kNarrowestTextColumn));
}
