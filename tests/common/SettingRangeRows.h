#pragma once
// The one range of every settings value that has one, as the tests expect it: each row a
// settings.ini key with its lowest and highest value (both included, in the file's units). The
// suites of every reader check their reader against these rows: the file's load, the import,
// the settings tab (tests/settings) and the probing macros (tests/scripting).

#include <vector>

struct SettingRangeRow {
    const char* path;
    double lowest;
    double highest;
};

inline constexpr SettingRangeRow kSettingRangeRows[] = {
    {"/Motion/XStepsPerMm", 0.001, 1e6},
    {"/Motion/YStepsPerMm", 0.001, 1e6},
    {"/Motion/ZStepsPerMm", 0.001, 1e6},
    {"/Motion/XMaxSpeedMmMin", 0.01, 1e7},
    {"/Motion/YMaxSpeedMmMin", 0.01, 1e7},
    {"/Motion/ZMaxSpeedMmMin", 0.01, 1e7},
    {"/Motion/XMaxAccelMmS2", 0.01, 1e7},
    {"/Motion/YMaxAccelMmS2", 0.01, 1e7},
    {"/Motion/ZMaxAccelMmS2", 0.01, 1e7},
    {"/Motion/AStepsPerDeg", 0.001, 1e6},
    {"/Motion/AMaxSpeedDegMin", 0.01, 1e7},
    {"/Motion/AMaxAccelDegS2", 0.01, 1e7},
    {"/Motion/JunctionDeviationMm", 0.0001, 10},
    {"/Motion/JerkMaxMmS3", 1, 1e9},
    {"/Motion/SafeZMm", 0.001, 1e4},
    {"/Probe/FindCornerDiameterMm", 0.001, 1000},
    {"/Probe/ToolOffsetXmm", 0, 1e4},
    {"/Probe/ToolOffsetYmm", 0, 1e4},
    {"/Probe/ToolOffsetZmm", 0, 1e4},
    {"/Probe/FindCornerSafeZmm", -1e4, 1e4},
    {"/Probe/FindCornerProbeZmm", -1e4, 1e4},
    {"/Spindle/MaxRpm", 1, 1e6},
    {"/Spindle/DwellMs", 0, 600000},
};

// A value a row is checked with, and whether it lies in the range.
struct RangeProbe {
    double value;
    bool inside;
};

// Both ends, and one value beyond each: above the highest, and below the lowest (between 0 and
// the lowest end when that is above 0, since zero and below are corrections of their own).
inline std::vector<RangeProbe> RangeProbes(const SettingRangeRow& row) {
    const double below = row.lowest > 0 ? row.lowest / 2 : row.lowest - 1;
    return {{row.lowest, true}, {row.highest, true}, {below, false}, {row.highest * 2, false}};
}
