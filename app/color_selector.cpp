/*
 * A combo box of named colours that keeps its shown item in step with one IniColor value. Each
 * item stores its colour code in the user role, which showColor and itemChosen use to find and
 * read it. A colour not in the list takes an extra item at index 0, which moves the "More
 * Colors..." index down by one. Choosing that last entry asks for a colour through askColor.
 */
#include "app/color_selector.h"

#include <QColorDialog>
#include <QPixmap>

using platform::IniColor;

namespace {

// The listed colours: the plain ones, then the desktop's that the options use.
const char* const kListedColors[] = {
    "clBlack", "clMaroon",   "clGreen",  "clOlive",      "clNavy",       "clPurple",
    "clTeal",  "clGray",     "clSilver", "clRed",        "clLime",       "clYellow",
    "clBlue",  "clFuchsia",  "clAqua",   "clWhite",      "clMoneyGreen", "clSkyBlue",
    "clCream", "clMedGray",  "clWindow", "clWindowText", "clBtnFace",    "clBtnHighlight",
    "clMenu",  "clMenuText", "clInfoBk", "clInfoText",   "clHighlight",  "clHighlightText",
};

const QString kMoreColors = QStringLiteral("More Colors...");
constexpr int kCodeRole = Qt::UserRole;

QIcon swatch(const QColor& color) {
    QPixmap picture(16, 12);
    picture.fill(color);
    return QIcon(picture);
}

}  // namespace

ColorSelector::ColorSelector(QWidget* parent) : QComboBox(parent) {
    askColor = [this](const QColor& current) -> std::optional<QColor> {
        const QColor chosen = QColorDialog::getColor(current, this);
        if (!chosen.isValid()) return std::nullopt;
        return chosen;
    };
    // Each listed name is dereferenced without a check, so every name here must parse.
    for (const char* name : kListedColors)
        addColorItem(count(), *IniColor::fromText(QString::fromLatin1(name)));
    moreIndex_ = count();
    addItem(kMoreColors);
    connect(this, &QComboBox::activated, this, &ColorSelector::itemChosen);
}

void ColorSelector::addColorItem(int index, IniColor color) {
    // The code in the user role is what showColor and itemChosen look up; the item's text is the
    // colour's own text form.
    insertItem(index, swatch(color.rgb()), color.toText(), QVariant::fromValue(color.code()));
}

void ColorSelector::setColor(IniColor color) {
    color_ = color;
    showColor();
}

// The colour's item is selected; a colour not listed takes the extra first item.
void ColorSelector::showColor() {
    int index = findData(QVariant::fromValue(color_.code()), kCodeRole);
    if (index < 0) {
        // At most one extra item exists, so a new unlisted colour replaces the old one.
        if (hasExtraItem_) {
            removeItem(0);
        } else {
            hasExtraItem_ = true;
            // The first extra item moves every listed item, and "More Colors...", down by one.
            ++moreIndex_;
        }
        addColorItem(0, color_);
        index = 0;
    }
    setCurrentIndex(index);
}

void ColorSelector::itemChosen(int index) {
    if (index == moreIndex_) {
        const std::optional<QColor> chosen = askColor(color_.rgb());
        if (chosen) color_ = IniColor::fromRgb(*chosen);
        // Even on cancel, the selection returns to the current colour and leaves "More Colors...".
        showColor();
        // A cancel emits nothing.
        if (!chosen) return;
    } else {
        // Listed items and the extra item alike give back their stored code.
        color_ = IniColor(itemData(index, kCodeRole).toUInt());
    }
    emit colorChosen(color_);
}
