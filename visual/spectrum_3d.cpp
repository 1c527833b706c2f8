#include "visual/spectrum_3d.h"

#include "visual/spectrum_layout.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kFftBins = 2048;
constexpr int kHardwareRows = 40;
constexpr int kSoftwareRows = 20;
constexpr int kLeftMargin = 46;
constexpr int kBottomMargin = 22;
constexpr int kTopMargin = 8;
constexpr int kRightMargin = 8;
// How far the back row lies from the front one, as a share of the drawing's width and height.
constexpr double kDepthX = 0.22;
constexpr double kDepthY = 0.38;
const QColor kGridColor(70, 90, 170);
const QColor kMarkColor(200, 200, 210);

}  // namespace

TSpectrum3D::TSpectrum3D(QWidget* parent) : QOpenGLWidget(parent) { setMinimumSize(120, 80); }

TSpectrum3D::~TSpectrum3D() = default;

int TSpectrum3D::depthRows() const {
    return D3DVertexProcessingMode == VertexProcessing::Hardware ? kHardwareRows : kSoftwareRows;
}

void TSpectrum3D::Render() {
    if (Channel && BASS_ChannelIsActive(Channel) == BASS_ACTIVE_PLAYING) {
        std::vector<float> bins(kFftBins);
        BASS_CHANNELINFO info;
        if (BASS_ChannelGetData(Channel, bins.data(), BASS_DATA_FFT4096) > 0 &&
            BASS_ChannelGetInfo(Channel, &info)) {
            sampleRate_ = int(info.freq);
            spectra_.push_front(std::move(bins));
            while (int(spectra_.size()) > depthRows()) spectra_.pop_back();
        }
    }
    update();
}

void TSpectrum3D::Close() {
    spectra_.clear();
    Channel = 0;
}

TSpectrum3D::Plot TSpectrum3D::plot() const {
    const QRectF all(kLeftMargin, kTopMargin, width() - kLeftMargin - kRightMargin,
                     height() - kTopMargin - kBottomMargin);
    const QPointF depth(all.width() * kDepthX, -all.height() * kDepthY);
    const QRectF front(all.left(), all.top() - depth.y(), all.width() - depth.x(),
                       all.height() + depth.y());
    return {front, depth};
}

double TSpectrum3D::frequencyX(double hz) const {
    const Plot area = plot();
    return area.front.left() + spectrum::axisPosition(hz, GFXZoom) * area.front.width();
}

void TSpectrum3D::paintGL() {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, Antialiasing);
    painter.fillRect(rect(), BackgroundColor);
    const Plot area = plot();
    drawGrid(painter, area);
    const int rows = depthRows();
    for (int age = int(spectra_.size()) - 1; age >= 0; --age)
        drawRow(painter, area, spectra_[size_t(age)], age, rows);
    ++framesDrawn_;
}

void TSpectrum3D::drawGrid(QPainter& painter, const Plot& area) const {
    const QRectF& front = area.front;
    painter.setPen(QPen(kGridColor, 0));
    // The floor and the back wall give the depth.
    painter.drawLine(front.bottomLeft(), front.bottomLeft() + area.depth);
    painter.drawLine(front.bottomRight(), front.bottomRight() + area.depth);
    painter.drawLine(front.bottomLeft() + area.depth, front.bottomRight() + area.depth);
    painter.drawLine(front.topLeft() + area.depth, front.bottomLeft() + area.depth);
    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    for (const spectrum::Mark& mark : spectrum::levelMarks(GFXAmplitude)) {
        const double y = front.bottom() - mark.position * front.height();
        painter.setPen(QPen(kGridColor, 0));
        painter.drawLine(QPointF(front.left(), y), QPointF(front.left(), y) + area.depth);
        painter.drawLine(QPointF(front.left(), y), QPointF(front.right(), y));
        painter.setPen(kMarkColor);
        painter.drawText(QRectF(0, y - 7, kLeftMargin - 4, 14), Qt::AlignRight | Qt::AlignVCenter,
                         mark.text);
    }
    // A mark whose text would run into the one before keeps its line only.
    double textEnd = 0;
    for (const spectrum::Mark& mark : spectrum::frequencyMarks(GFXZoom)) {
        const double x = front.left() + mark.position * front.width();
        painter.setPen(QPen(kGridColor, 0));
        painter.drawLine(QPointF(x, front.bottom()), QPointF(x, front.bottom()) + area.depth);
        const double half = painter.fontMetrics().horizontalAdvance(mark.text) / 2.0 + 2;
        if (x - half < textEnd) continue;
        painter.setPen(kMarkColor);
        painter.drawText(QRectF(x - half, front.bottom() + 3, 2 * half, 14), Qt::AlignCenter,
                         mark.text);
        textEnd = x + half;
    }
}

// One spectrum as a lit mountain range: the newest in front with a white outline, older
// ones further back and darker.
void TSpectrum3D::drawRow(QPainter& painter, const Plot& area, const std::vector<float>& bins,
                          int age, int rows) const {
    const double share = rows > 1 ? double(age) / (rows - 1) : 0;
    const QPointF offset = area.depth * share;
    const QRectF& front = area.front;
    const QList<float> bands = spectrum::bandMagnitudes(bins.data(), int(bins.size()), sampleRate_,
                                                        spectrum::kBands, GFXZoom);
    QPainterPath outline;
    const double step = front.width() / spectrum::kBands;
    for (int band = 0; band < spectrum::kBands; ++band) {
        const double x = front.left() + (band + 0.5) * step;
        const double y =
            front.bottom() - spectrum::levelHeight(bands[band], GFXAmplitude) * front.height();
        if (band == 0) outline.moveTo(QPointF(front.left(), y) + offset);
        outline.lineTo(QPointF(x, y) + offset);
    }
    outline.lineTo(QPointF(front.right(), outline.currentPosition().y() - offset.y()) + offset);
    QPainterPath filled = outline;
    filled.lineTo(front.bottomRight() + offset);
    filled.lineTo(front.bottomLeft() + offset);
    filled.closeSubpath();
    const int light = 255 - int(170 * share);
    QLinearGradient gradient(front.bottomLeft() + offset, front.topLeft() + offset);
    gradient.setColorAt(0, QColor(0, light * 2 / 3, 0));
    gradient.setColorAt(0.6, QColor(light, light, 0));
    gradient.setColorAt(1, QColor(light, 0, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawPath(filled);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(age == 0 ? frontOutlineColor() : QColor(0, 0, 60), 0));
    painter.drawPath(outline);
}
