#pragma once

#include <cmath>
#include <cstdint>

#include <QLocale>
#include <QString>

// Rounding and number texts shared by the display texts of a read.

// A value rounded (ties to even) as a 32-bit integer; values out of its range (from a damaged
// file) give 0.
inline int32_t RoundedInt(double value) {
    const double rounded = std::nearbyint(value);
    return rounded >= INT32_MIN && rounded <= INT32_MAX ? static_cast<int32_t>(rounded) : 0;
}

// value rounded to four significant digits.
inline double Significant4(double value) {
    if (value == 0 || !std::isfinite(value)) return 0;
    const double scale = std::pow(10.0, 3 - std::floor(std::log10(std::fabs(value))));
    return std::nearbyint(value * scale) / scale;
}

// value in the locale's number format with `decimals` decimals.
inline QString NumberText(double value, int decimals) {
    // Whole numbers take the shorter integer path; the text is the same.
    if (decimals == 0 && value == std::trunc(value) && std::fabs(value) < 1e15)
        return QLocale().toString(qlonglong(value));
    return QLocale().toString(value, 'f', decimals);
}
