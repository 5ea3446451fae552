/*
 * Computes an arc's signed sweep from its start, its end and its centre offset, and the number of
 * chords the arc is split into under given limits.
 */
#include "gcode/ArcChords.h"

#include <algorithm>
#include <numbers>

double ArcSweepAngle(double startX, double startY, double endX, double endY, bool clockwise,
                     double i, double j) {
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    const double r = std::sqrt(i * i + j * j);
    // This also returns 0 for a NaN radius.
    if (!(r > 0))
        return 0;
    if (std::fabs(endX - startX) < 1e-6 && std::fabs(endY - startY) < 1e-6) {
        return clockwise ? -kTwoPi : kTwoPi;
    }
    const double cx = startX + i, cy = startY + j;
    const double a1 = std::atan2(endY - cy, endX - cx);
    const double a0 = std::atan2(startY - cy, startX - cx);
    double sweep = a1 - a0;
    // The atan2 difference lies within plus or minus 2 pi; these steps force its sign to match the
    // direction.
    if (clockwise && sweep >= 0)
        sweep -= kTwoPi;
    if (!clockwise && sweep <= 0)
        sweep += kTwoPi;
    return sweep;
}

int ArcChordCount(double sweep, double radius, const ChordLimits& limits) {
    const double a = std::fabs(sweep);
    const double n = std::max(
        {2.0, std::ceil(a / limits.maxAngleRad), std::ceil(a * radius / limits.maxArcMm)});
    // For a quarter circle of radius 10 under kCutChords, ceil(1.571 / 0.05) = 32 beats ceil(15.71
    // / 5) = 4, giving 32. A NaN count fails the comparison and gives maxChords.
    return n < limits.maxChords ? static_cast<int>(n) : limits.maxChords;
}
