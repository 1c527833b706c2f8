/*
 * Reads the primary screen's size and the style's scroll-bar extent. Both size getters give 0
 * without a screen; FillScreenFacts writes the one extent to both scroll-bar widths and leaves
 * them untouched without a style.
 */
#include "ui/screen_facts.h"

#include "data/data_module.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>

int GetScreenWidth() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().width() : 0;
}

int GetScreenHeight() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 0;
}

void FillScreenFacts(TAPPinformation& info) {
    if (const QStyle* style = QApplication::style()) {
        info.VerScrollBarWidth = style->pixelMetric(QStyle::PM_ScrollBarExtent);
        info.HorScrollBarWidth = style->pixelMetric(QStyle::PM_ScrollBarExtent);
    }
    info.ScreenWidth = GetScreenWidth();
    info.ScreenHeight = GetScreenHeight();
}
