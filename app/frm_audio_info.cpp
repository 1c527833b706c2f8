/*
 * Shows one AudioInformation record in a dialog: a strip with the format's icon and the shortened
 * title and file name, above a two-column Name/Value table built from AudioInfoRows. The
 * constructor builds the widgets and sizes the window for the default row count. FormCreate caps
 * the height at 80 % of the screen and remembers the start heights. On the first show, FormShow
 * fills the strip and the table, fits the columns and row heights, and changes the window height
 * by how far the rows' total differs from the start. It then fits again once the layout has the
 * new size. After that, every resize or move refits the columns.
 */
#include "app/frm_audio_info.h"

#include "app/shared_files.h"
#include "data/data_module.h"
#include "data/log.h"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr int kStripHeight = 60;
constexpr int kIconWidth = 55;
constexpr int kHeaderHeight = 20;
constexpr int kRowHeight = 17;
constexpr int kGridRows = 23;  // the header's included
// Height of the cover row; coverPicture also uses it, less padding, as the bound for the picture.
constexpr int kCoverHeight = 100;
constexpr int kPadding = 4;
constexpr int kWindowWidth = 540;
constexpr int kFileNamePoints = 7;
// Background of section rows in both columns; kNameColor is the background of named cells in other
// rows.
const QColor kSectionColor(0xC0, 0xDC, 0xC0);
const QColor kNameColor(0xFF, 0xFF, 0x93);

// The cover picture shrunk to fit the row, its proportions kept; null when the file holds no
// readable picture.
QPixmap coverPicture(const QString& fileName, int width) {
    QImageReader reader(fileName);
    const QImage picture = reader.read();
    if (picture.isNull()) return {};
    // Room is the given width and the cover height, each less padding on both sides; width 270
    // gives 262×92. A picture that already fits in both directions is kept at its own size; a
    // larger one is shrunk to fit with its proportions kept.
    const QSize room(width - 2 * kPadding, kCoverHeight - 2 * kPadding);
    return QPixmap::fromImage(
        picture.size().boundedTo(room) == picture.size()
            ? picture
            : picture.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

}  // namespace

TFrmAudioInfo::TFrmAudioInfo(const AudioInformation& info, const QString& trackName,
                             QWidget* parent)
    : QDialog(parent), info_(info), trackName_(trackName) {
    setWindowTitle(QStringLiteral("AudioInformation"));
    setObjectName(QStringLiteral("frmAudioInfo"));
    laIcon = new QLabel;
    laIcon->setObjectName(QStringLiteral("laIcon"));
    laIcon->setFixedWidth(kIconWidth);
    laIcon->setAlignment(Qt::AlignCenter);
    laTrackName = new QLabel;
    laTrackName->setObjectName(QStringLiteral("laTrackName"));
    laTrackName->setTextFormat(Qt::RichText);
    QFont titleFont(QStringLiteral("Segoe UI"));
    titleFont.setBold(true);
    titleFont.setItalic(true);
    laTrackName->setFont(titleFont);
    auto* strip = new QWidget;
    strip->setFixedHeight(kStripHeight);
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(2, 2, 2, 2);
    stripLayout->addWidget(laIcon);
    stripLayout->addWidget(laTrackName, 1);

    // One row fewer than kGridRows because the header counts as a row there; fillGrid adds rows
    // when AudioInfoRows returns more.
    STG = new QTableWidget(kGridRows - 1, 2);
    STG->setObjectName(QStringLiteral("STG"));
    STG->setFont(QFont(QStringLiteral("Tahoma"), 8));
    STG->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Value")});
    STG->horizontalHeader()->setFixedHeight(kHeaderHeight);
    STG->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    STG->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    STG->verticalHeader()->hide();
    // A 1-pixel minimum lets fitRowHeights set small heights without the header's default minimum
    // raising them.
    STG->verticalHeader()->setMinimumSectionSize(1);
    STG->verticalHeader()->setDefaultSectionSize(kRowHeight);
    STG->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    STG->setWordWrap(true);
    STG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    STG->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    STG->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    STG->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(strip);
    layout->addWidget(STG, 1);
    // Start height: the strip, the header and 22 rows of 17 pixels, plus the table frame. With a
    // 1-pixel frame that is 60+20+374+2 = 456.
    resize(kWindowWidth,
           kStripHeight + kHeaderHeight + (kGridRows - 1) * kRowHeight + 2 * STG->frameWidth());
    setMinimumSize(500, 200);
    // Centred on the parent's frame; with no parent the window system places it.
    if (parent) move(parent->frameGeometry().center() - rect().center());
    FormCreate();
}

TFrmAudioInfo::~TFrmAudioInfo() {
    WriteToLog(QStringLiteral("frmAudioInfo.FormClose"), QStringLiteral("Closed with caFree"));
}

void TFrmAudioInfo::FormCreate() {
    WriteToLog(QStringLiteral("frmAudioInfo.FormCreate"), QStringLiteral("Enter"));
    // Rounded 80 % of the screen height; FormShow clamps the grown height to this.
    setMaximumHeight(int(std::lround(APPinformation.ScreenHeight * 0.8)));
    rememberedWindowHeight_ = height();
    // The grid height is the window less the strip and the frame, so it includes the header, as
    // gridRowsHeight does. From the start size it is 20+374 = 394.
    rememberedGridHeight_ = height() - kStripHeight - 2 * STG->frameWidth();
}

void TFrmAudioInfo::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TFrmAudioInfo::FormShow() {
    WriteToLog(QStringLiteral("frmAudioInfo.FormShow"),
               QStringLiteral("Enter with TrackTitle=") + trackName_);
    fillHeader();
    fillGrid();
    fitColumns();
    fitRowHeights();
    // The window changes by the difference between the fitted rows and the start grid height. For
    // example, rows totalling 500 against 394 ask for 106 more pixels, and the result is clamped
    // between the minimum and the 80 % cap.
    const int wanted = rememberedWindowHeight_ + gridRowsHeight() - rememberedGridHeight_;
    resize(width(), std::clamp(wanted, minimumHeight(), maximumHeight()));
    // activate applies the new size to the layout at once. The second fit then sees the table's
    // real height and knows whether the scroll bar shows. The changed column width can in turn
    // change the heights of wrapped rows.
    layout()->activate();
    fitColumns();
    fitRowHeights();
}

void TFrmAudioInfo::fillHeader() {
    const QString icon = AudioIconName(info_.AudioType);
    // An empty icon name gives an empty pixmap instead of a path lookup.
    laIcon->setPixmap(icon.isEmpty() ? QPixmap() : QPixmap(PicturePath(icon)));
    // Both lines cut with an ellipsis to the label's width; the hint keeps the whole name.
    layout()->activate();
    // Read after activating the layout so the width is the label's laid-out width, not its width
    // at construction.
    const int room = laTrackName->contentsRect().width();
    QFont small = laTrackName->font();
    small.setPointSize(kFileNamePoints);
    const QString title =
        QFontMetrics(laTrackName->font()).elidedText(trackName_, Qt::ElideRight, room);
    // Eliding in the middle keeps both the start and the end of the path visible.
    const QString file = QFontMetrics(small).elidedText(info_.Filename, Qt::ElideMiddle, room);
    laTrackName->setText(
        QStringLiteral("<P align=\"center\">") + title.toHtmlEscaped() +
        QStringLiteral("<br><FONT style=\"font-size:%1pt\">").arg(kFileNamePoints) +
        file.toHtmlEscaped() + QStringLiteral("</FONT></P>"));
    laTrackName->setToolTip(info_.Filename);
}

void TFrmAudioInfo::fillGrid() {
    STG->clearContents();
    // Resets to the default row count and forgets the last cover row, so data from an earlier fill
    // leaves no extra rows or stale cover height.
    STG->setRowCount(kGridRows - 1);
    coverRow_ = -1;
    const QList<AudioInfoRow> rows = AudioInfoRows(info_);
    for (int row = 0; row < rows.size(); ++row) {
        // Grows the table one row at a time when there are more rows than the default.
        if (row >= STG->rowCount()) STG->setRowCount(row + 1);
        setRow(row, rows[row]);
    }
}

void TFrmAudioInfo::setRow(int row, const AudioInfoRow& shown) {
    auto* name = new QTableWidgetItem(shown.name);
    auto* value = new QTableWidgetItem(shown.value);
    name->setTextAlignment(Qt::AlignRight | Qt::AlignTop);
    value->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
    name->setToolTip(shown.name);
    value->setToolTip(shown.value);
    // Only rows with a name get the bold name cell and its colour; a section row then overwrites
    // that colour below.
    if (!shown.name.isEmpty()) {
        QFont bold = STG->font();
        bold.setBold(true);
        name->setFont(bold);
        name->setBackground(kNameColor);
    }
    if (shown.kind == AudioInfoRow::Kind::Section) {
        QFont font = STG->font();
        font.setBold(true);
        font.setItalic(true);
        value->setFont(font);
        name->setBackground(kSectionColor);
        value->setBackground(kSectionColor);
    }
    // The row is recorded for fitRowHeights. If the picture cannot be read, the cell shows only
    // its text.
    if (shown.kind == AudioInfoRow::Kind::Cover) {
        coverRow_ = row;
        value->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        const QPixmap picture = coverPicture(info_.ImageFn, kWindowWidth / 2);
        if (!picture.isNull()) value->setData(Qt::DecorationRole, picture);
    }
    STG->setItem(row, 0, name);
    STG->setItem(row, 1, value);
}

// Each row as high as its text and the padding; the cover row 100 pixels with its picture.
void TFrmAudioInfo::fitRowHeights() {
    // Empty rows keep the default height. The cover row gets kCoverHeight. Every other row gets
    // its value text wrapped to the column width less 6, at least one line, plus padding. For
    // example, three wrapped lines of 13 pixels give 39+4 = 43.
    const int valueWidth = STG->columnWidth(1);
    for (int row = 0; row < STG->rowCount(); ++row) {
        const QTableWidgetItem* value = STG->item(row, 1);
        if (!value) {
            STG->setRowHeight(row, kRowHeight);
            continue;
        }
        if (row == coverRow_) {
            STG->setRowHeight(row, kCoverHeight);
            continue;
        }
        const QFontMetrics metrics(value->font());
        // The 100000-pixel height keeps the bounding box from being cut short, so the full wrapped
        // height is measured.
        const QRect text = metrics.boundingRect(QRect(0, 0, std::max(valueWidth - 6, 1), 100000),
                                                Qt::TextWordWrap, value->text());
        STG->setRowHeight(row, std::max(text.height(), metrics.height()) + kPadding);
    }
}

int TFrmAudioInfo::gridRowsHeight() const {
    int sum = STG->horizontalHeader()->height();
    for (int row = 0; row < STG->rowCount(); ++row) sum += STG->rowHeight(row);
    return sum;
}

bool TFrmAudioInfo::gridScrolls() const {
    // Compares the rows' total with the table's inside height, both including the header.
    return gridRowsHeight() > STG->height() - 2 * STG->frameWidth();
}

// Column 0 as wide as its texts; column 1 the rest, less room for the scroll bar when shown.
void TFrmAudioInfo::fitColumns() {
    STG->resizeColumnToContents(0);
    // Column 1 gets the table width less column 0, 4 pixels and the scroll bar when it shows, but
    // never under 20. For example, a 540 table with column 0 at 150 and a 17-pixel bar gives 369.
    const int scrollBar = gridScrolls() ? STG->verticalScrollBar()->sizeHint().width() : 0;
    STG->setColumnWidth(1, std::max(STG->width() - STG->columnWidth(0) - 4 - scrollBar, 20));
}

void TFrmAudioInfo::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Before the first show the table is not filled yet, so nothing is fitted.
    if (shown_) fitColumns();
}

void TFrmAudioInfo::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    if (shown_) fitColumns();
}
