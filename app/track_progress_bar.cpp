/*
 * Paints a progress bar whose stored percentage, clamped by setProgress, decides how far the fill
 * reaches. Left clicks are reported together with the widget width, so a receiver can turn them
 * into a position. Every setter calls update(), and paintEvent draws the background, fill, border
 * and text in that order from the stored state.
 */
#include "app/track_progress_bar.h"

#include <algorithm>

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

namespace {

struct Level {
    int from;  // percent
    QColor colour;
};
// Each level starts at its percent and ends where the next one begins; the last level runs to the
// current percentage.
const Level kLevels[] = {
    {0, QColor(0, 255, 0)}, {33, QColor(255, 255, 0)}, {66, QColor(255, 0, 0)}};

const QColor kGradientStart(254, 218, 249);
const QColor kGradientEnd(253, 189, 243);

// Integer division: with an area left of 1, a width of 200 and 33 percent, x is 1 + 6600 / 100 =
// 67.
int xOf(const QRect& area, int percent) { return area.left() + area.width() * percent / 100; }

}  // namespace

TrackProgressBar::TrackProgressBar(QWidget* parent) : QWidget(parent) {}

void TrackProgressBar::setProgress(int percent, bool showPercentage, const QString& text) {
    percent_ = std::clamp(percent, 0, 100);
    showPercentage_ = showPercentage;
    text_ = text;
    update();
}

void TrackProgressBar::setLook(Look look, const QColor& background) {
    look_ = look;
    background_ = background;
    update();
}

QString TrackProgressBar::shownText() const {
    return showPercentage_ ? QString::number(percent_) + u'%' : text_;
}

void TrackProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // One pixel smaller, because drawRect with a one-pixel pen covers one pixel beyond the
    // rectangle's right and bottom edges; the fill area starts inside the border.
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    painter.fillRect(rect(), background_);
    const QRect area = frame.adjusted(1, 1, 0, 0);
    if (look_ == Look::ThreeLevels) {
        paintLevels(painter, area);
    } else {
        QLinearGradient gradient(area.topLeft(), area.bottomLeft());
        gradient.setColorAt(0, kGradientStart);
        gradient.setColorAt(1, kGradientEnd);
        painter.fillRect(QRect(area.topLeft(), QPoint(xOf(area, percent_), area.bottom())),
                         gradient);
    }
    painter.setPen(background_.darker(150));
    painter.drawRect(frame);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignCenter, shownText());
}

// The played part in the colour of each level it passed.
void TrackProgressBar::paintLevels(QPainter& painter, const QRect& area) const {
    // At 50 percent: green fills 0 to 33, yellow fills 33 to 50, and red is skipped because 66 is
    // not below 50.
    for (size_t i = 0; i < std::size(kLevels) && kLevels[i].from < percent_; ++i) {
        const int to =
            i + 1 < std::size(kLevels) ? std::min(kLevels[i + 1].from, percent_) : percent_;
        // Ending at xOf(to) - 1 keeps neighbouring levels from overlapping.
        painter.fillRect(QRect(QPoint(xOf(area, kLevels[i].from), area.top()),
                               QPoint(xOf(area, to) - 1, area.bottom())),
                         kLevels[i].colour);
    }
}

void TrackProgressBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        emit leftPressed(event->position().toPoint().x(), width());
}
