/*
 * Shared by the benchmarks: the median of a set of timings, and the result line each benchmark
 * prints.
 */
#pragma once

#include <algorithm>
#include <cstdio>

#include <QElapsedTimer>
#include <QList>

namespace bench {

inline double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    // An even count averages the two middle values: {1, 2, 3, 4} gives 2.5. The list is sorted as
    // a copy, so the caller's list stays in order.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The closing line every benchmark prints.
inline void printResult(const char* what, double ours, const char* peer, double theirs,
                        const char* unit) {
    std::printf("%s: ours %.2f %s, %s %.2f %s, ratio %.2f\n", what, ours, unit, peer, theirs, unit,
                ours / theirs);
}

}  // namespace bench
