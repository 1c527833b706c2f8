#pragma once

#include "platform/ini_store.h"

#include <functional>
#include <optional>

#include <QComboBox>

// A colour list: the named colours with a swatch each, and "More Colors..." last, which asks
// for any colour. A colour that is not listed shows as an extra first item with its code.
class ColorSelector : public QComboBox {
    Q_OBJECT

public:
    explicit ColorSelector(QWidget* parent = nullptr);

    void setColor(platform::IniColor color);
    platform::IniColor color() const { return color_; }

    // Asks for a colour other than the listed ones; a colour dialog unless a test says
    // otherwise. Nothing when the user cancels.
    std::function<std::optional<QColor>(const QColor& current)> askColor;

signals:
    // The user chose a colour.
    void colorChosen(platform::IniColor color);

private:
    void itemChosen(int index);
    void addColorItem(int index, platform::IniColor color);
    void showColor();

    platform::IniColor color_;
    int moreIndex_ = 0;
    bool hasExtraItem_ = false;
};
