/*
 * Turns the board's axis values into planner limits and checks them: the two fillers set junction
 * deviation, S-curve flag and jerk first, then FillAxes copies the axes, clears the two dump-only
 * flags and validates the whole record.
 */
#include "gcode/PlannerLimits.h"

#include <cmath>

PlannerAxisValues AxisValuesFromConfig(const MachineConfig& c) {
    PlannerAxisValues v;
    v.xStepsPerMm = c.xStepsPerMm;
    v.yStepsPerMm = c.yStepsPerMm;
    v.zStepsPerMm = c.zStepsPerMm;
    v.xMaxSpeedMmMin = c.xMaxSpeedMmMin;
    v.yMaxSpeedMmMin = c.yMaxSpeedMmMin;
    v.zMaxSpeedMmMin = c.zMaxSpeedMmMin;
    v.xMaxAccelMmS2 = c.xMaxAccelMmS2;
    v.yMaxAccelMmS2 = c.yMaxAccelMmS2;
    v.zMaxAccelMmS2 = c.zMaxAccelMmS2;
    return v;
}

void PlannerAxisLimits::Store(const PlannerAxisValues& values) {
    std::lock_guard<std::mutex> g(lock_);
    values_ = values;
}

PlannerAxisValues PlannerAxisLimits::Snapshot() const {
    std::lock_guard<std::mutex> g(lock_);
    return values_;
}

namespace {

// Zero passes; a negative, NaN or infinite value fails.
bool UsableAxisValue(double v) {
    return std::isfinite(v) && v >= 0;
}
// Stricter than UsableAxisValue: a zero deviation or jerk is replaced by the default rather than
// kept.
bool PositiveFinite(double v) {
    return std::isfinite(v) && v > 0;
}

// The float axis values widen to double here; `out` is filled even when validation then fails.
bool FillAxes(const PlannerAxisValues& axes, PlannerLimits& out) {
    out.xMaxSpeedMmMin = axes.xMaxSpeedMmMin;
    out.xMaxAccelMmS2 = axes.xMaxAccelMmS2;
    out.yMaxSpeedMmMin = axes.yMaxSpeedMmMin;
    out.yMaxAccelMmS2 = axes.yMaxAccelMmS2;
    out.zMaxSpeedMmMin = axes.zMaxSpeedMmMin;
    out.zMaxAccelMmS2 = axes.zMaxAccelMmS2;
    out.bypassJunction = 0;
    out.forceFullSpeed = 0;
    return PlannerLimitsValid(out);
}

}  // namespace

bool PlannerLimitsValid(const PlannerLimits& l) {
    return UsableAxisValue(l.xMaxSpeedMmMin) && UsableAxisValue(l.xMaxAccelMmS2) &&
           UsableAxisValue(l.yMaxSpeedMmMin) && UsableAxisValue(l.yMaxAccelMmS2) &&
           UsableAxisValue(l.zMaxSpeedMmMin) && UsableAxisValue(l.zMaxAccelMmS2) &&
           std::isfinite(l.junctionDeviationMm) && std::isfinite(l.jerkMmS3);
}

bool FillRunPlannerLimits(const PlannerAxisValues& axes, double junctionDeviationMm,
                          bool sCurveEnabled, double jerkMmS3, PlannerLimits& out) {
    // A deviation of 0, -1 or NaN becomes 0.08; a jerk of 0 becomes 15000.
    out.junctionDeviationMm =
        PositiveFinite(junctionDeviationMm) ? junctionDeviationMm : kDefaultJunctionDeviationMm;
    out.sCurve = sCurveEnabled ? 1 : 0;
    out.jerkMmS3 = PositiveFinite(jerkMmS3) ? jerkMmS3 : kDefaultJerkMmS3;
    return FillAxes(axes, out);
}

bool FillFeedPlannerLimits(const PlannerAxisValues& axes, PlannerLimits& out) {
    // The feed side ignores the settings: fixed defaults and no S-curve.
    out.junctionDeviationMm = kDefaultJunctionDeviationMm;
    out.sCurve = 0;
    out.jerkMmS3 = kDefaultJerkMmS3;
    return FillAxes(axes, out);
}
