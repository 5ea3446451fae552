#pragma once
// The limits the planner works with, and the planner's shared copy of the board's axis values.
//
// PlannerAxisLimits holds the X, Y and Z values of MachineConfig (steps per mm, maximum speed in
// mm/min, maximum acceleration in mm/s^2). The UI thread stores into it when the settings load,
// when the axis group is applied and at connect; the status, feed, planning and macro threads read
// it. A small mutex makes every read a consistent copy of all nine values: a reader never sees the
// speed of one store with the acceleration of another.
//
// PlannerLimits is the record handed to one planning call. Its fillers below validate what they
// are given: a junction deviation or jerk that is not a positive finite number gets its default
// (as the settings store does), and an axis value that is negative or not finite makes the filler
// report failure; Planner::PlanMotion refuses such limits too, so no negative or NaN speed can
// reach the board. A zero axis value is valid: an axis whose maximum speed is 0 limits every record
// moving along it to speed 0, and one whose acceleration is 0 makes every junction a stop.

#include "core/MachineConfig.h"

#include <cstdint>
#include <mutex>

// One consistent copy of the nine axis values.
struct PlannerAxisValues {
    float xStepsPerMm = 0, yStepsPerMm = 0, zStepsPerMm = 0;
    float xMaxSpeedMmMin = 0, yMaxSpeedMmMin = 0, zMaxSpeedMmMin = 0;
    float xMaxAccelMmS2 = 0, yMaxAccelMmS2 = 0, zMaxAccelMmS2 = 0;

    bool operator==(const PlannerAxisValues&) const = default;
};

PlannerAxisValues AxisValuesFromConfig(const MachineConfig& config);

// The shared copy; all zero until the first store.
class PlannerAxisLimits {
  public:
    void Store(const PlannerAxisValues& values);
    void StoreFromConfig(const MachineConfig& config) { Store(AxisValuesFromConfig(config)); }
    PlannerAxisValues Snapshot() const;

  private:
    mutable std::mutex lock_;
    PlannerAxisValues values_;
};

struct PlannerLimits {
    double xMaxSpeedMmMin = 0, xMaxAccelMmS2 = 0;
    double yMaxSpeedMmMin = 0, yMaxAccelMmS2 = 0;
    double zMaxSpeedMmMin = 0, zMaxAccelMmS2 = 0;
    double junctionDeviationMm = 0.08;
    uint8_t sCurve = 0;  // 1: run the jerk-limited passes and the smoothing
    double jerkMmS3 = 15000;
    uint8_t bypassJunction = 0;  // always 0; printed by the plan dump
    uint8_t forceFullSpeed = 0;  // always 0; printed by the plan dump
};

inline constexpr double kDefaultJunctionDeviationMm = 0.08;
inline constexpr double kDefaultJerkMmS3 = 15000;

// True when every axis speed and acceleration is finite and not negative and the junction
// deviation and jerk are finite.
bool PlannerLimitsValid(const PlannerLimits& limits);

// Limits of the run and MDI planning: the axis values with the settings' junction deviation,
// S-curve flag and jerk. Returns false when an axis value is invalid (`out` is filled anyway).
bool FillRunPlannerLimits(const PlannerAxisValues& axes, double junctionDeviationMm,
                          bool sCurveEnabled, double jerkMmS3, PlannerLimits& out);
// Limits of the feed-side callers (reverse feed, jogging, macro moves, rapid speeds, safe moves):
// the axis values with junction deviation 0.08, no S-curve and jerk 15000.
bool FillFeedPlannerLimits(const PlannerAxisValues& axes, PlannerLimits& out);
