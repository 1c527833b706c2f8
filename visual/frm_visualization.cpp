/*
 * Builds the spectrum tool window, ties its zoom and amplitude sliders to the TSpectrum3D it
 * holds, and restores and saves its place. The constructor probes OpenGL first and throws when no
 * context can be made; the renderer's hardware flag picks the spectrum's vertex mode. startDrawing
 * sets the channel and starts the timer whose ticks call Render. A program-initiated show reads
 * place and slider values from the store; a program-initiated close stops the timer and writes
 * them back; the destructor stops the timer and releases the spectrum's OpenGL resources.
 */
#include "visual/frm_visualization.h"

#include "options/program_options.h"
#include "visual/opengl_renderer.h"
#include "visual/spectrum_3d.h"

#include <stdexcept>

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

namespace {

const QString kLocation = QStringLiteral("frmVisualization");
// Milliseconds between frames, about 33 frames a second.
constexpr int kTimerInterval = 30;

QSlider* trackBar(int minimum, int maximum) {
    auto* bar = new QSlider(Qt::Horizontal);
    bar->setRange(minimum, maximum);
    return bar;
}

}  // namespace

TfrmVisualization::TfrmVisualization(platform::IniStore& store, LogWriter log, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint),
      store_(store),
      log_(std::move(log)) {
    // The probe comes before any child widget is created, so a throw leaves no half-built layout
    // behind.
    const OpenGLRenderer renderer = ProbeOpenGLRenderer();
    if (!renderer.available)
        throw std::runtime_error("No OpenGL context could be made for the spectrum");
    VertexHardware = renderer.hardware;
    log_(kLocation, QStringLiteral("VertexHardware=") +
                        (VertexHardware ? QStringLiteral("True") : QStringLiteral("False")));

    setWindowTitle(QStringLiteral("Spektrum Visualization"));
    setObjectName(QStringLiteral("frmVisualization"));
    setMinimumSize(488, 248);
    // These ranges are the ones TSpectrum3D documents for GFXZoom and GFXAmplitude.
    tbZoom = trackBar(101, 500);
    tbZoom->setObjectName(QStringLiteral("tbZoom"));
    tbAmplitude = trackBar(1, 10);
    tbAmplitude->setObjectName(QStringLiteral("tbAmplitude"));
    Spectrum = new TSpectrum3D;
    Spectrum->D3DVertexProcessingMode = VertexHardware ? TSpectrum3D::VertexProcessing::Hardware
                                                       : TSpectrum3D::VertexProcessing::Software;
    Spectrum->Antialiasing = true;

    auto* bars = new QHBoxLayout;
    bars->addWidget(trackBarPanel(QStringLiteral("Zoom"), tbZoom));
    bars->addWidget(trackBarPanel(QStringLiteral("Amplitude"), tbAmplitude));
    auto* frame = new QFrame;
    frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(1, 1, 1, 1);
    frameLayout->addWidget(Spectrum);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(bars);
    layout->addWidget(frame, 1);

    // Each change reaches the spectrum and repaints at once, without waiting for a tick, so it
    // shows even while the timer is stopped.
    connect(tbZoom, &QSlider::valueChanged, this, [this](int position) {
        Spectrum->GFXZoom = float(position);
        Spectrum->update();
    });
    connect(tbAmplitude, &QSlider::valueChanged, this, [this](int position) {
        Spectrum->GFXAmplitude = float(position);
        Spectrum->update();
    });
    timVisualize.setInterval(kTimerInterval);
    // A precise timer keeps closer to the 30 ms interval than the default coarse timer.
    timVisualize.setTimerType(Qt::PreciseTimer);
    // Render runs only while the timer runs: it starts in startDrawing and stops in FormClose and
    // the destructor.
    connect(&timVisualize, &QTimer::timeout, Spectrum, &TSpectrum3D::Render);
    log_(kLocation + QStringLiteral(".FormCreate"), QStringLiteral("Created"));
}

TfrmVisualization::~TfrmVisualization() {
    timVisualize.stop();
    // Releases the spectrum's shader program before the child widget and its context are
    // destroyed.
    Spectrum->Close();
    log_(kLocation + QStringLiteral(".FormDestroy"), QStringLiteral("Enter"));
}

// A panel with its caption, the bar and the bar's position as "Pos: n".
QWidget* TfrmVisualization::trackBarPanel(const QString& caption, QSlider* bar) {
    auto* panel = new QFrame;
    panel->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    auto* position = new QLabel;
    position->setMinimumWidth(
        position->fontMetrics().horizontalAdvance(QStringLiteral("Pos: 500")));
    connect(bar, &QSlider::valueChanged, position,
            [position](int value) { position->setText(QStringLiteral("Pos: %1").arg(value)); });
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(new QLabel(caption));
    layout->addWidget(bar, 1);
    layout->addWidget(position);
    position->setText(QStringLiteral("Pos: %1").arg(bar->value()));
    return panel;
}

void TfrmVisualization::startDrawing(HSTREAM stream) {
    // Spectra of a previous stream stay in the depth until newer frames push them out.
    Spectrum->Channel = stream;
    timVisualize.start();
}

void TfrmVisualization::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only a show the program asked for rereads the stored place, not one the window system
    // triggers, such as restoring from minimised.
    if (!event->spontaneous()) FormShow();
}

void TfrmVisualization::FormShow() {
    log_(kLocation + QStringLiteral(".FormShow"), QStringLiteral("Enter"));
    const TVisualizationPosition place = ReadVisualizationPosition(store_);
    move(place.Left, place.Top);
    resize(place.Width, place.Height);
    // Setting the bars passes the values on to the spectrum, also when they are unchanged.
    tbZoom->setValue(place.ZoomPos);
    tbAmplitude->setValue(place.AmplPos);
    // Needed when a stored value equals the bar's current one, such as a zoom of 101 on a bar that
    // starts at its minimum 101; setValue also clamps, so a stored 600 becomes 500.
    Spectrum->GFXZoom = float(tbZoom->value());
    Spectrum->GFXAmplitude = float(tbAmplitude->value());
}

// The title bar offers no close: only the main window closes the window.
void TfrmVisualization::closeEvent(QCloseEvent* event) {
    // Spontaneous closes come from the window system, such as the title bar or a close shortcut;
    // close() called by the program is not spontaneous.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    FormClose();
    QWidget::closeEvent(event);
}

void TfrmVisualization::FormClose() {
    // Stopping first ends the Render calls before the place is saved.
    timVisualize.stop();
    WriteVisualizationPosition(
        store_, {y(), x(), width(), height(), tbZoom->value(), tbAmplitude->value()});
    log_(kLocation + QStringLiteral(".FormClose"), QStringLiteral("Closed"));
}
