/*
 * Builds a fixed-size dialog with the product name, a version line and a list of caption/value
 * entries. The constructor only makes the widgets and leaves them empty. On the first show,
 * showEvent calls FormShow, which places the dialog from the stored main-window position, fills
 * the labels from APPinformation and calls fillList. fillList turns each AboutEntry into a list
 * row holding a rich-text label, then sizes the list so every row shows without scrolling.
 */
#include "app/frm_about.h"

#include "app/about_entries.h"
#include "data/data_module.h"
#include "data/log.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Height of every list row; fillList uses it both as each item's size hint and to compute the
// list's fixed height.
constexpr int kEntryHeight = 40;
// Fixed width of the list; the dialog's width follows from it through the fixed-size layout.
constexpr int kWidth = 440;

// Builds one row's widget: the caption in bold over the value. Both are HTML-escaped so characters
// such as < or & show as typed instead of being read as markup. The label has no parent here;
// setItemWidget in fillList gives it to the list.
QLabel* entryLabel(const AboutEntry& entry) {
    auto* label = new QLabel(QStringLiteral("<b>") + entry.caption.toHtmlEscaped() +
                             QStringLiteral("</b><br>") + entry.value.toHtmlEscaped());
    label->setTextFormat(Qt::RichText);
    label->setContentsMargins(4, 0, 4, 0);
    // Entries flagged smallFont are drawn at 8 points; the row height stays kEntryHeight either
    // way.
    if (entry.smallFont) {
        QFont font = label->font();
        font.setPointSize(8);
        label->setFont(font);
    }
    label->setToolTip(entry.hint);
    return label;
}

}  // namespace

TFrmAbout::TFrmAbout(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About ") + APPinformation.Name);
    laProduct = new QLabel;
    QFont productFont = laProduct->font();
    productFont.setPointSize(productFont.pointSize() + 4);
    productFont.setBold(true);
    laProduct->setFont(productFont);
    laVersion = new QLabel;
    laVersion->setWordWrap(true);
    laOnlyForCATraxx = new QLabel(QStringLiteral("Only for use with CATraxx"));
    lvProgramInformation = new QListWidget;
    lvProgramInformation->setObjectName(QStringLiteral("lvProgramInformation"));
    // The list only displays: no selection and no scroll bars, because fillList makes it tall
    // enough for all rows.
    lvProgramInformation->setSelectionMode(QAbstractItemView::NoSelection);
    lvProgramInformation->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lvProgramInformation->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* group = new QGroupBox(QStringLiteral("Program Information"));
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(lvProgramInformation);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(laProduct);
    layout->addWidget(laVersion);
    layout->addWidget(group);
    layout->addWidget(laOnlyForCATraxx);
    layout->addWidget(buttons);
    // SetFixedSize makes the dialog take its layout's size hint and forbids resizing, so the
    // window grows when fillList enlarges the list.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

TFrmAbout::~TFrmAbout() {
    WriteToLog(QStringLiteral("frmAbout.FormClose"), QStringLiteral("Closed with caFree"));
}

void TFrmAbout::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // shown_ limits FormShow to the first show, so showing again after a hide keeps the filled
    // contents.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TFrmAbout::FormShow() {
    WriteToLog(QStringLiteral("frmAbout.FormShow"), QStringLiteral("Enter"));
    // Offset 50 pixels right of and below the stored main-window position, not the window's
    // current place.
    move(GlobalOptions.MainLeft + 50, GlobalOptions.MainTop + 50);
    laProduct->setText(APPinformation.ProdName);
    laVersion->setText(AboutVersionLine(APPinformation));
    fillList();
}

void TFrmAbout::fillList() {
    // Cleared first so that filling again cannot duplicate rows.
    lvProgramInformation->clear();
    const QList<AboutEntry> entries = AboutEntries(APPinformation, CATinformation);
    for (const AboutEntry& entry : entries) {
        auto* item = new QListWidgetItem(lvProgramInformation);
        // Only the height of the hint matters; the width comes from the list.
        item->setSizeHint(QSize(0, kEntryHeight));
        item->setToolTip(entry.hint);
        lvProgramInformation->setItemWidget(item, entryLabel(entry));
    }
    // One kEntryHeight per entry plus the frame above and below. For example, 5 entries with a
    // 1-pixel frame give 5*40+2 = 202 pixels; with no entries only the frame remains.
    lvProgramInformation->setFixedSize(
        kWidth, int(entries.size()) * kEntryHeight + 2 * lvProgramInformation->frameWidth());
}
