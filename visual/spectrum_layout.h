#pragma once

#include <QList>
#include <QString>

// How the spectrum is laid out, apart from any drawing: the frequency axis (logarithmic, from
// 20 Hz to 20 kHz, magnified by the zoom), the level axis (0 dB at the top down to -75 dB,
// stretched by the amplitude), the bands the FFT bins are gathered into, and the marks of both
// axes. The widget draws what these give; tests check them without a screen.
namespace spectrum {

inline constexpr double kLowestHz = 20;
inline constexpr double kHighestHz = 20000;
inline constexpr double kFloorDb = -75;
// The amplitude at which the level axis shows 0 dB at the top and kFloorDb at the bottom.
inline constexpr double kUnitAmplitude = 3;
inline constexpr int kBands = 160;

// A mark on an axis: its text and its place from 0 (left or bottom) to 1.
struct Mark {
    QString text;
    double position;
};

// The place of a frequency along the axis, 0 at kLowestHz and 1 at kHighestHz; a zoom of z
// (101 to 500) shows the lowest 100/z of the axis across the whole width. Outside [0, 1] the
// frequency is not shown.
double axisPosition(double hz, double zoom);
// The frequency at a place along the axis: the inverse of axisPosition.
double frequencyAt(double position, double zoom);
// The height of a magnitude (1.0 = full scale = 0 dB) from 0 to 1 at this amplitude.
double levelHeight(float magnitude, double amplitude);

// The bands' magnitudes from the bins of an FFT (bin i at i * sampleRate / (2 * count) Hz):
// band b spans [b, b + 1) / bands of the visible axis and takes its loudest bin, or the value
// between the two bins around its centre when no bin falls inside it.
QList<float> bandMagnitudes(const float* bins, int count, int sampleRate, int bands, double zoom);

// "100Hz" to "20KHz" at their places for this zoom (those outside the axis left out), and
// "  0dB" to "-75dB" in steps of 15 dB at their heights for this amplitude (those beyond the
// top left out).
QList<Mark> frequencyMarks(double zoom);
QList<Mark> levelMarks(double amplitude);

}  // namespace spectrum
