#pragma once

#include <QColor>
#include <QWidget>

// The playing track's progress: the played part filled left to right, with the percentage or
// a text written over the bar. The fill is stacked in three levels (green to 33 percent,
// yellow to 66, red above) or, in the one-colour look, a pink gradient.
class TrackProgressBar : public QWidget {
    Q_OBJECT

public:
    enum class Look { ThreeLevels, OneColour };

    explicit TrackProgressBar(QWidget* parent = nullptr);

    // percent 0 to 100; with showPercentage the bar writes "<percent>%", else text.
    void setProgress(int percent, bool showPercentage, const QString& text);
    // The fill, and the background and border colour; the text uses the widget's font and
    // its palette's text colour.
    void setLook(Look look, const QColor& background);

    int progress() const { return percent_; }
    // What the bar writes over itself.
    QString shownText() const;

signals:
    // The left button went down at x of a bar width wide.
    void leftPressed(int x, int width);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void paintLevels(class QPainter& painter, const QRect& area) const;

    int percent_ = 0;
    bool showPercentage_ = false;
    QString text_;
    Look look_ = Look::ThreeLevels;
    QColor background_ = Qt::white;
};
