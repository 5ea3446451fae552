/*
 * Supplies the default machine record and the comparison that decides whether two records differ
 * in what the board keeps. The twelve floats are compared with an absolute tolerance, the sixteen
 * flag bytes as one block, and the debounce exactly. Address, port, firmware version and board
 * identifier never take part.
 */
#include "core/MachineConfig.h"

#include <cmath>
#include <cstring>
#include <iterator>

namespace {

bool FloatDiffers(float a, float b) {
    // The tolerance is absolute: near 12000 neighbouring floats are about 0.001 apart, so any two
    // distinct values there differ, while near 1 changes below 0.0001 are ignored.
    return std::fabs(a - b) > 0.0001f;
}

}  // namespace

MachineConfig DefaultMachineConfig() {
    MachineConfig c;
    c.boardAddress = kDefaultBoardAddress;
    c.boardPort = kDefaultBoardPort;
    c.xStepsPerMm = 272;
    c.yStepsPerMm = 353;
    c.zStepsPerMm = 1600;
    c.xMaxSpeedMmMin = 12000;
    c.yMaxSpeedMmMin = 12000;
    c.zMaxSpeedMmMin = 4000;
    c.xMaxAccelMmS2 = 60;
    c.yMaxAccelMmS2 = 60;
    c.zMaxAccelMmS2 = 60;
    c.aStepsPerDeg = 17.778f;
    c.aMaxSpeedDegMin = 3600;
    c.aMaxAccelDegS2 = 2000;
    // The chained assignment sets both the enable and the invert flag to 1.
    c.probeEnabled = c.probeInverted = 1;
    c.xLimitEnabled = c.xLimitInverted = 1;
    c.yLimitEnabled = c.yLimitInverted = 1;
    c.zLimitEnabled = c.zLimitInverted = 1;
    c.limitDebounceMs = 20;
    c.estopEnabled = c.estopInverted = 1;
    c.aSlave = 1;
    return c;
}

bool MachineConfigDiffers(const MachineConfig& a, const MachineConfig& b) {
    // The two float arrays, and the two byte arrays below, must list the fields in the same order;
    // a new field goes into both arrays at the same position.
    const float fa[] = {a.xStepsPerMm,    a.yStepsPerMm,    a.zStepsPerMm,     a.xMaxSpeedMmMin,
                        a.yMaxSpeedMmMin, a.zMaxSpeedMmMin, a.xMaxAccelMmS2,   a.yMaxAccelMmS2,
                        a.zMaxAccelMmS2,  a.aStepsPerDeg,   a.aMaxSpeedDegMin, a.aMaxAccelDegS2};
    const float fb[] = {b.xStepsPerMm,    b.yStepsPerMm,    b.zStepsPerMm,     b.xMaxSpeedMmMin,
                        b.yMaxSpeedMmMin, b.zMaxSpeedMmMin, b.xMaxAccelMmS2,   b.yMaxAccelMmS2,
                        b.zMaxAccelMmS2,  b.aStepsPerDeg,   b.aMaxSpeedDegMin, b.aMaxAccelDegS2};
    for (size_t i = 0; i < std::size(fa); ++i)
        if (FloatDiffers(fa[i], fb[i]))
            return true;
    const uint8_t ba[] = {a.xDirInverted,  a.yDirInverted,   a.zDirInverted,  a.reserved57,
                          a.probeEnabled,  a.probeInverted,  a.xLimitEnabled, a.xLimitInverted,
                          a.yLimitEnabled, a.yLimitInverted, a.zLimitEnabled, a.zLimitInverted,
                          a.estopEnabled,  a.estopInverted,  a.aSlave,        a.aSlaveInverted};
    const uint8_t bb[] = {b.xDirInverted,  b.yDirInverted,   b.zDirInverted,  b.reserved57,
                          b.probeEnabled,  b.probeInverted,  b.xLimitEnabled, b.xLimitInverted,
                          b.yLimitEnabled, b.yLimitInverted, b.zLimitEnabled, b.zLimitInverted,
                          b.estopEnabled,  b.estopInverted,  b.aSlave,        b.aSlaveInverted};
    // Compares the sixteen flag values byte by byte in one call.
    if (std::memcmp(ba, bb, sizeof ba) != 0)
        return true;
    // Checked last and exactly, with no tolerance.
    return a.limitDebounceMs != b.limitDebounceMs;
}
