// The spectrum's axes and bands, without a screen.
#include "visual/spectrum_layout.h"

#include <gtest/gtest.h>
#include <vector>

#include <QStringList>

namespace {

// Collects only the labels, so a whole axis can be compared as one list.
QStringList texts(const QList<spectrum::Mark>& marks) {
    QStringList result;
    for (const spectrum::Mark& mark : marks) result.append(mark.text);
    return result;
}

TEST(SpectrumLayoutTest, TheAxesCarryTheirMarksFrom100HzTo20KHzAnd0dBToMinus75dB) {
    // At zoom 101 the marks stop at 10KHz, while at zoom 100 the last one is 20KHz.
    EXPECT_EQ(texts(spectrum::frequencyMarks(101)),
              (QStringList{"100Hz", "200Hz", "500Hz", "1KHz", "2KHz", "5KHz", "10KHz"}));
    EXPECT_EQ(texts(spectrum::frequencyMarks(100)).last(), "20KHz");
    EXPECT_EQ(texts(spectrum::levelMarks(3)),
              (QStringList{"  0dB", "-15dB", "-30dB", "-45dB", "-60dB", "-75dB"}));
    // A larger amplitude stretches the levels: the loudest marks leave the top.
    EXPECT_EQ(texts(spectrum::levelMarks(6)), (QStringList{"-45dB", "-60dB", "-75dB"}));
    // At amplitude 3 the lowest mark, -75dB, sits at the bottom of the axis.
    EXPECT_DOUBLE_EQ(spectrum::levelMarks(3).last().position, 0.0);
}

TEST(SpectrumLayoutTest, TheAxisIsLogarithmicAndTheZoomMagnifiesItsLowEnd) {
    EXPECT_NEAR(spectrum::axisPosition(20, 100), 0.0, 1e-9);
    EXPECT_NEAR(spectrum::axisPosition(20000, 100), 1.0, 1e-9);
    // 632.4555 is the square root of 20 × 20000, the middle of a logarithmic 20 Hz to 20 kHz axis
    // at zoom 100. At zoom 200 the same frequency is already at the right end.
    EXPECT_NEAR(spectrum::axisPosition(632.4555, 100), 0.5, 1e-6);
    EXPECT_NEAR(spectrum::axisPosition(632.4555, 200), 1.0, 1e-6);
    // frequencyAt undoes axisPosition.
    EXPECT_NEAR(spectrum::frequencyAt(spectrum::axisPosition(1000, 350), 350), 1000, 1e-6);
}

TEST(SpectrumLayoutTest, LevelsRunFromMinus75dBToFullScale) {
    EXPECT_DOUBLE_EQ(spectrum::levelHeight(1.0f, 3), 1.0);
    // 0.0056234 is 10^(-45/20). At amplitude 3, (75 − 45) / 75 gives 0.4; at amplitude 6, the same
    // level reaches 0.8.
    EXPECT_NEAR(spectrum::levelHeight(0.0056234f, 3), 0.4, 1e-4);  // -45 dB
    // 0.00001 is -100 dB, below the axis, so it clamps to 0.
    EXPECT_DOUBLE_EQ(spectrum::levelHeight(0.00001f, 3), 0.0);
    EXPECT_DOUBLE_EQ(spectrum::levelHeight(0.0f, 3), 0.0);
    EXPECT_NEAR(spectrum::levelHeight(0.0056234f, 6), 0.8, 1e-4);
}

TEST(SpectrumLayoutTest, AToneLandsInTheBandOfItsFrequency) {
    const int rate = 44100;
    std::vector<float> bins(2048, 0.0f);
    // Each bin is 44100 / 4096 ≈ 10.77 Hz wide, so 1000 Hz falls in bin 92.88, rounded to 93. The
    // 2048 bins are half of a 4096-point transform.
    const int toneBin = int(1000.0 / (rate / 4096.0) + 0.5);
    bins[size_t(toneBin)] = 0.9f;
    for (double zoom : {101.0, 120.0, 150.0}) {
        const QList<float> bands =
            spectrum::bandMagnitudes(bins.data(), int(bins.size()), rate, 160, zoom);
        const auto loudest = std::max_element(bands.begin(), bands.end()) - bands.begin();
        // The centre of the loudest band in axis units; the tolerance is one and a half band
        // widths.
        const double centre = (loudest + 0.5) / 160;
        EXPECT_NEAR(centre, spectrum::axisPosition(1000, zoom), 1.5 / 160) << zoom;
        // The band carries the bin's value unchanged.
        EXPECT_FLOAT_EQ(bands[loudest], 0.9f);
    }
}

}  // namespace
