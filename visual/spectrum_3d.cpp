/*
 * Draws a receding 3-D spectrum. Render puts the channel's newest FFT frame at the front of a
 * deque capped at depthRows() entries and asks for a repaint; paintGL paints the grid with
 * QPainter, turns every kept spectrum into a triangle strip, draws the strips with the shader
 * program made in initializeGL, and traces the newest row's tops over them. plot() is the geometry
 * shared by grid, rows and frequencyX: a front rectangle inside the margins and a vector to the
 * back row. Close frees the program with the context current and drops the spectra and channel.
 */
#include "visual/spectrum_3d.h"

#include "visual/spectrum_layout.h"

#include <QMatrix4x4>
#include <QPainter>

namespace {

// BASS_DATA_FFT4096 yields 2048 float magnitudes, the size of each kept spectrum.
constexpr int kFftBins = 2048;
// Spectra kept in the depth; software vertex mode keeps half as many.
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
    // Only a playing channel adds a frame; otherwise the kept spectra stay as they are, yet
    // update() still repaints.
    if (Channel && BASS_ChannelIsActive(Channel) == BASS_ACTIVE_PLAYING) {
        std::vector<float> bins(kFftBins);
        BASS_CHANNELINFO info;
        // A failed read or info query drops this frame. The rate is reread each time, so the bins
        // are mapped with the stream's current rate.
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
    // The program holds GL objects of this widget's context, so that context is made current while
    // it is freed.
    makeCurrent();
    program_.reset();
    doneCurrent();
    spectra_.clear();
    Channel = 0;
}

TSpectrum3D::Plot TSpectrum3D::plot() const {
    // Example: a 480 by 200 widget gives an area at 46,8 of 426 by 170, a depth of (93.72, -64.6),
    // and a front at left 46, top 72.6, 332.28 wide and 105.4 high; the back row then reaches the
    // area's top right corner.
    const QRectF all(kLeftMargin, kTopMargin, width() - kLeftMargin - kRightMargin,
                     height() - kTopMargin - kBottomMargin);
    const QPointF depth(all.width() * kDepthX, -all.height() * kDepthY);
    const QRectF front(all.left(), all.top() - depth.y(), all.width() - depth.x(),
                       all.height() + depth.y());
    return {front, depth};
}

double TSpectrum3D::frequencyX(double hz) const {
    const Plot area = plot();
    // axisPosition gives a share from 0 to 1 across the front row for the zoom, scaled here to
    // pixels.
    return area.front.left() + spectrum::axisPosition(hz, GFXZoom) * area.front.width();
}

void TSpectrum3D::initializeGL() {
    initializeOpenGLFunctions();
    program_ = std::make_unique<QOpenGLShaderProgram>();
    // Positions arrive in widget pixels; the matrix set in drawRows maps them to clip space.
    program_->addShaderFromSourceCode(QOpenGLShader::Vertex, R"(
        attribute vec2 position;
        attribute vec3 colour;
        uniform mat4 matrix;
        varying vec3 shade;
        void main() {
            shade = colour;
            gl_Position = matrix * vec4(position, 0.0, 1.0);
        })");
    program_->addShaderFromSourceCode(QOpenGLShader::Fragment, R"(
        varying vec3 shade;
        void main() { gl_FragColor = vec4(shade, 1.0); })");
    // Binding before link fixes the attributes at 0 and 1, the indices drawRows passes to
    // glVertexAttribPointer.
    program_->bindAttributeLocation("position", 0);
    program_->bindAttributeLocation("colour", 1);
    program_->link();
}

void TSpectrum3D::paintGL() {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, Antialiasing);
    painter.fillRect(rect(), BackgroundColor);
    const Plot area = plot();
    drawGrid(painter, area);
    const std::vector<float> vertices = rowVertices(area);
    // The order sets the layering: background and grid first, the GL strips over them, the outline
    // last on top.
    painter.beginNativePainting();
    drawRows(vertices);
    painter.endNativePainting();
    drawFrontOutline(painter, vertices);
    // Counts every paint, whatever triggered it, not only timer ticks.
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
        // Positions run 0 to 1 from bottom to top: 0.5 on a front 105.4 high with its bottom at
        // 178 gives y = 125.3.
        const double y = front.bottom() - mark.position * front.height();
        painter.setPen(QPen(kGridColor, 0));
        painter.drawLine(QPointF(front.left(), y), QPointF(front.left(), y) + area.depth);
        painter.drawLine(QPointF(front.left(), y), QPointF(front.right(), y));
        painter.setPen(kMarkColor);
        // Level labels sit right-aligned in the left margin, 14 pixels high and centred on their
        // line.
        painter.drawText(QRectF(0, y - 7, kLeftMargin - 4, 14), Qt::AlignRight | Qt::AlignVCenter,
                         mark.text);
    }
    // A mark whose text would run into the one before keeps its line only.
    double textEnd = 0;
    for (const spectrum::Mark& mark : spectrum::frequencyMarks(GFXZoom)) {
        const double x = front.left() + mark.position * front.width();
        painter.setPen(QPen(kGridColor, 0));
        painter.drawLine(QPointF(x, front.bottom()), QPointF(x, front.bottom()) + area.depth);
        // Half the label width plus a 2 pixel gap on each side.
        const double half = painter.fontMetrics().horizontalAdvance(mark.text) / 2.0 + 2;
        // Example: with textEnd at 120, a mark at x 130 with half 15 would start at 115, so only
        // its line is drawn.
        if (x - half < textEnd) continue;
        painter.setPen(kMarkColor);
        painter.drawText(QRectF(x - half, front.bottom() + 3, 2 * half, 14), Qt::AlignCenter,
                         mark.text);
        textEnd = x + half;
    }
}

namespace {

constexpr int kFloats = 5;  // per vertex: x, y, red, green, blue

// The colour at a height (0 to 1), green at the floor through yellow to red at the top, lit
// by light (0 to 1).
void appendVertex(std::vector<float>& vertices, QPointF at, double height, double light) {
    // Example: height 0.3 gives red 0.5 and green 0.835; height 0.8 gives red 1 and green 0.5;
    // blue is always 0.
    const double red = height < 0.6 ? height / 0.6 : 1.0;
    const double green = height < 0.6 ? 0.67 + 0.33 * height / 0.6 : (1 - height) / 0.4;
    vertices.insert(vertices.end(),
                    {float(at.x()), float(at.y()), float(red * light), float(green * light), 0.0f});
}

}  // namespace

// One spectrum as a lit mountain range: the newest in front, older ones further back and
// darker. The rows are listed oldest first, so that newer ones cover them.
std::vector<float> TSpectrum3D::rowVertices(const Plot& area) const {
    const int rows = depthRows();
    const QRectF& front = area.front;
    const double step = front.width() / spectrum::kBands;
    std::vector<float> vertices;
    vertices.reserve(spectra_.size() * spectrum::kBands * 2 * kFloats);
    // Oldest first, so the strips drawn later, the newer ones, cover those behind.
    for (int age = int(spectra_.size()) - 1; age >= 0; --age) {
        const std::vector<float>& bins = spectra_[size_t(age)];
        // Share runs from 0 for the newest to 1 for age rows - 1; with 40 rows, age 39 sits at the
        // full depth with light 0.33.
        const double share = rows > 1 ? double(age) / (rows - 1) : 0;
        const QPointF offset = area.depth * share;
        const double light = 1.0 - 0.67 * share;
        const QList<float> bands = spectrum::bandMagnitudes(bins.data(), int(bins.size()),
                                                            sampleRate_, spectrum::kBands, GFXZoom);
        for (int band = 0; band < spectrum::kBands; ++band) {
            const double x = front.left() + (band + 0.5) * step;
            const double height = spectrum::levelHeight(bands[band], GFXAmplitude);
            // Floor and top vertices alternate, so a triangle strip over them fills the area under
            // the curve.
            appendVertex(vertices, QPointF(x, front.bottom()) + offset, 0, light);
            appendVertex(vertices, QPointF(x, front.bottom() - height * front.height()) + offset,
                         height, light);
        }
    }
    return vertices;
}

void TSpectrum3D::drawRows(const std::vector<float>& vertices) {
    if (vertices.empty() || !program_ || !program_->bind()) return;
    QMatrix4x4 matrix;
    // Top 0 and bottom height map widget pixels, y downwards, to clip space, matching the
    // painter's coordinates.
    matrix.ortho(0, width(), height(), 0, -1, 1);
    program_->setUniformValue("matrix", matrix);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    const GLsizei stride = kFloats * sizeof(float);
    // Client-side arrays pointing into vertices, which outlives the draw calls; each vertex is 20
    // bytes, its colour starting 2 floats in.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, vertices.data());
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, vertices.data() + 2);
    const int perRow = spectrum::kBands * 2;
    // Each row holds kBands * 2 vertices of 5 floats each, so the row count follows from the
    // array's size.
    const int rows = int(vertices.size()) / (perRow * kFloats);
    // One draw per row keeps the strips from joining across rows.
    for (int row = 0; row < rows; ++row) glDrawArrays(GL_TRIANGLE_STRIP, row * perRow, perRow);
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    program_->release();
}

// The newest spectrum's tops as a white line.
void TSpectrum3D::drawFrontOutline(QPainter& painter, const std::vector<float>& vertices) const {
    const int perRow = spectrum::kBands * 2;
    // Less than one row, as before any frame arrives, draws no outline.
    if (vertices.size() < size_t(perRow * kFloats)) return;
    // The newest row is the last in the array, since rows are listed oldest first.
    const float* front = vertices.data() + vertices.size() - size_t(perRow * kFloats);
    QPolygonF tops;
    for (int band = 0; band < spectrum::kBands; ++band) {
        // The odd vertices, 2 * band + 1, are the tops.
        const float* top = front + (2 * band + 1) * kFloats;
        tops.append(QPointF(top[0], top[1]));
    }
    painter.setPen(QPen(frontOutlineColor(), 0));
    painter.drawPolyline(tops);
}
