#pragma once
// Records and limits for planner tests, and the rule every planned record must satisfy.

#include "gcode/MotionSegment.h"
#include "gcode/PlannerLimits.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace plantest {

inline MotionSegment Straight(double x0, double y0, double z0, double x1, double y1, double z1,
                              double cruise, int line, int code = 1) {
    MotionSegment s;
    s.kind = MotionSegment::kStraight;
    s.code = code;
    s.line = line;
    s.startX = float(x0), s.startY = float(y0), s.startZ = float(z0);
    s.endX = float(x1), s.endY = float(y1), s.endZ = float(z1);
    s.cruiseSpeed = float(cruise);
    return s;
}

inline PlannerLimits Limits(double speedMmMin, double accelX, double accelY, double accelZ,
                            double deviation = 0.08) {
    PlannerLimits l;
    l.xMaxSpeedMmMin = l.yMaxSpeedMmMin = l.zMaxSpeedMmMin = speedMmMin;
    l.xMaxAccelMmS2 = accelX;
    l.yMaxAccelMmS2 = accelY;
    l.zMaxAccelMmS2 = accelZ;
    l.junctionDeviationMm = deviation;
    return l;
}

inline double Length(const MotionSegment& s) {
    return std::sqrt(std::pow(double(s.endX) - s.startX, 2) +
                     std::pow(double(s.endY) - s.startY, 2) +
                     std::pow(double(s.endZ) - s.startZ, 2));
}

// min over the moving axes of (axis value / |u_axis|): the path acceleration for accelerations,
// the speed cap (mm/min) for speeds.
inline double AlongPath(const MotionSegment& s, double x, double y, double z) {
    const double length = Length(s);
    const double d[3] = {std::fabs(double(s.endX) - s.startX), std::fabs(double(s.endY) - s.startY),
                         std::fabs(double(s.endZ) - s.startZ)};
    const double v[3] = {x, y, z};
    double best = std::numeric_limits<double>::infinity();
    for (int k = 0; k < 3; ++k) {
        if (d[k] / length > 1e-9)
            best = std::min(best, v[k] * length / d[k]);
    }
    return best;
}

inline double PathAccel(const MotionSegment& s, const PlannerLimits& l) {
    return AlongPath(s, l.xMaxAccelMmS2, l.yMaxAccelMmS2, l.zMaxAccelMmS2);
}

// Empty when the record's planned speeds keep within its path acceleration; else what is wrong.
inline std::string AccelerationFault(const MotionSegment& s, const PlannerLimits& l) {
    const double length = Length(s);
    const double a = PathAccel(s, l);
    const double v0 = s.entrySpeed, v1 = s.exitSpeed;
    const double needed = std::fabs(v1 * v1 - v0 * v0) / (2 * length);
    // Speeds are stored in single precision: allow its rounding of the squares.
    const double rounding = 1e-6 * std::max(v0 * v0, v1 * v1) / (2 * length);
    if (needed <= a * (1 + 1e-9) + rounding)
        return "";
    return "needs " + std::to_string(needed) + " mm/s^2 over " + std::to_string(length) +
           " mm (entry " + std::to_string(v0) + ", exit " + std::to_string(v1) + "), limit " +
           std::to_string(a);
}

}  // namespace plantest
