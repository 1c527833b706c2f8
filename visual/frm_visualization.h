#pragma once

#include "platform/audio_engine.h"

#include <functional>

#include <QTimer>
#include <QWidget>

class QLabel;
class QSlider;
class TSpectrum3D;
namespace platform {
class IniStore;
}

// The spectrum window "Spektrum Visualization": a small tool window on top of the others with
// the zoom and amplitude bars above the spectrum. The main window opens it, hands it the
// playing stream, starts and stops its timer with play, and closes it; the user cannot close
// it from its title bar. Its place and bars are read from the "WindowPosition" keys at every
// show and written back at close when SaveWindowPositions is on.
class TfrmVisualization : public QWidget {
    Q_OBJECT

public:
    // Where the window's log lines go: location and text.
    using LogWriter = std::function<void(const QString& location, const QString& text)>;

    // Throws std::runtime_error when no OpenGL context can be made on this display.
    TfrmVisualization(platform::IniStore& store, LogWriter log, QWidget* parent = nullptr);
    ~TfrmVisualization() override;

    // Hands the spectrum a stream and starts drawing it.
    void startDrawing(HSTREAM stream);

    TSpectrum3D* Spectrum;
    QSlider* tbZoom;
    QSlider* tbAmplitude;
    QTimer timVisualize;
    // Whether the renderer processes vertices in hardware (not a software rasteriser).
    bool VertexHardware = false;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* trackBarPanel(const QString& caption, QSlider* bar);
    void FormShow();
    void FormClose();

    platform::IniStore& store_;
    LogWriter log_;
};
