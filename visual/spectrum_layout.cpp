/*
 * Maps frequencies and magnitudes to places from 0 to 1 for drawing the spectrum. axisPosition and
 * frequencyAt share one log scale divided by the visible share, and bandMagnitudes uses
 * frequencyAt to turn each band's span into bin indices. levelHeight and levelMarks share one
 * dB-to-height formula scaled by amplitude over kUnitAmplitude.
 */
#include "visual/spectrum_layout.h"

#include <algorithm>
#include <cmath>

namespace spectrum {

namespace {

// Three decades from 20 Hz to 20 kHz.
const double kDecades = std::log10(kHighestHz / kLowestHz);

// The share of the axis a zoom shows.
double visibleShare(double zoom) { return 100.0 / std::max(zoom, 100.0); }

// The magnitude at a frequency between two bins, read off the straight line between them.
float interpolated(const float* bins, int count, double bin) {
    // Clamping keeps both indices inside the bins, so a centre past the last bin reads the last
    // bin.
    const int below = std::clamp(int(std::floor(bin)), 0, count - 1);
    const int above = std::min(below + 1, count - 1);
    const double t = std::clamp(bin - below, 0.0, 1.0);
    return float(bins[below] * (1 - t) + bins[above] * t);
}

}  // namespace

double axisPosition(double hz, double zoom) {
    if (hz <= 0) return -1;
    // With zoom 200 the share is 0.5, so 632 Hz gives 1.5 / 3 / 0.5 = 1.0, the right edge.
    return std::log10(hz / kLowestHz) / kDecades / visibleShare(zoom);
}

double frequencyAt(double position, double zoom) {
    return kLowestHz * std::pow(10.0, position * visibleShare(zoom) * kDecades);
}

double levelHeight(float magnitude, double amplitude) {
    if (magnitude <= 0) return 0;
    const double db = 20 * std::log10(double(magnitude));
    // At amplitude 3, -37.5 dB gives 37.5 / 75 = 0.5; a larger amplitude pushes loud levels past
    // 1, which the clamp holds at the top.
    const double height = (db - kFloorDb) / -kFloorDb * amplitude / kUnitAmplitude;
    return std::clamp(height, 0.0, 1.0);
}

QList<float> bandMagnitudes(const float* bins, int count, int sampleRate, int bands, double zoom) {
    QList<float> result(bands, 0.0f);
    if (count <= 0 || sampleRate <= 0) return result;
    // The bins span 0 Hz to half the sample rate, so 48000 Hz over 1024 bins gives about 23.4 Hz
    // per bin.
    const double binWidth = sampleRate / (2.0 * count);
    for (int band = 0; band < bands; ++band) {
        const double from = frequencyAt(double(band) / bands, zoom) / binWidth;
        const double to = frequencyAt(double(band + 1) / bands, zoom) / binWidth;
        const int first = int(std::ceil(from));
        const int last = std::min(int(std::ceil(to)) - 1, count - 1);
        float loudest = 0;
        for (int bin = first; bin <= last; ++bin) loudest = std::max(loudest, bins[bin]);
        // Narrow low bands can lie between two bins and then take the value at their centre.
        result[band] = first <= last ? loudest : interpolated(bins, count, (from + to) / 2);
    }
    return result;
}

QList<Mark> frequencyMarks(double zoom) {
    static const struct {
        double hz;
        const char* text;
    } marks[] = {{100, "100Hz"}, {200, "200Hz"}, {500, "500Hz"},   {1000, "1KHz"},
                 {2000, "2KHz"}, {5000, "5KHz"}, {10000, "10KHz"}, {20000, "20KHz"}};
    QList<Mark> result;
    for (const auto& mark : marks) {
        const double position = axisPosition(mark.hz, zoom);
        // The small tolerance keeps the mark that falls exactly on 1 despite rounding.
        if (position <= 1.0 + 1e-9) result.append({QString::fromLatin1(mark.text), position});
    }
    return result;
}

QList<Mark> levelMarks(double amplitude) {
    QList<Mark> result;
    for (int db = 0; db >= int(kFloorDb); db -= 15) {
        const double height = (db - kFloorDb) / -kFloorDb * amplitude / kUnitAmplitude;
        // A width of 3 pads 0 to "  0dB", aligned with "-75dB".
        if (height <= 1.0 + 1e-9) result.append({QStringLiteral("%1dB").arg(db, 3), height});
    }
    return result;
}

}  // namespace spectrum
