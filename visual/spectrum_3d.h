#pragma once

#include "platform/audio_engine.h"

#include <deque>
#include <memory>
#include <vector>

#include <QColor>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLWidget>

class QPainter;

// A live three-dimensional spectrum of an engine channel, drawn through OpenGL: the newest
// spectrum in front, the ones before it receding towards the back, over a grid with the
// frequency marks "100Hz" to "20KHz" and the level marks "  0dB" to "-75dB".
//
// Render() takes the channel's current FFT data and draws a frame; it is meant to be called
// from a timer. A channel that is not playing adds nothing, so a paused track keeps its
// picture. The spectra go to OpenGL as vertex arrays (one triangle strip each); the grid and
// the marks are painted over and under them. Main thread only.
class TSpectrum3D : public QOpenGLWidget, protected QOpenGLFunctions {
    Q_OBJECT

public:
    enum class VertexProcessing { Hardware, Software };

    explicit TSpectrum3D(QWidget* parent = nullptr);
    ~TSpectrum3D() override;

    // The stream analysed; 0 for none.
    HSTREAM Channel = 0;
    // Horizontal zoom (101 to 500) and vertical scale (1 to 10).
    float GFXZoom = 101;
    float GFXAmplitude = 3;
    // Software processing keeps fewer spectra in the depth, so a frame costs less.
    VertexProcessing D3DVertexProcessingMode = VertexProcessing::Hardware;
    bool Antialiasing = false;
    // The spectrum's background, and the colour around the drawing.
    QColor BackgroundColor{0, 0, 128};

    // Takes the channel's FFT data (when it plays) and draws one frame.
    void Render();
    // Releases the OpenGL resources, the spectra kept and the channel.
    void Close();

    // Frames drawn since creation.
    qint64 framesDrawn() const { return framesDrawn_; }
    // The horizontal place of a frequency on the front row at the current zoom, in pixels of
    // the widget; where the newest spectrum of that frequency is drawn.
    double frequencyX(double hz) const;
    // The colour of the newest spectrum's outline; drawn nowhere else.
    static QColor frontOutlineColor() { return Qt::white; }

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    struct Plot {
        QRectF front;   // the front row's area: levels 0..1 bottom to top, axis 0..1 left to right
        QPointF depth;  // from the front row to the back row
    };

    int depthRows() const;
    Plot plot() const;
    void drawGrid(QPainter& painter, const Plot& area) const;
    // The rows' vertices: per band a floor and a top vertex, x, y, red, green, blue each.
    std::vector<float> rowVertices(const Plot& area) const;
    void drawRows(const std::vector<float>& vertices);
    void drawFrontOutline(QPainter& painter, const std::vector<float>& vertices) const;

    std::deque<std::vector<float>> spectra_;         // newest first
    std::unique_ptr<QOpenGLShaderProgram> program_;  // made with the context, freed by Close
    int sampleRate_ = 44100;
    qint64 framesDrawn_ = 0;
};
