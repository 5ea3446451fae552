#include "core/MachineConfig.h"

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
    c.probeEnabled = c.probeInverted = 1;
    c.xLimitEnabled = c.xLimitInverted = 1;
    c.yLimitEnabled = c.yLimitInverted = 1;
    c.zLimitEnabled = c.zLimitInverted = 1;
    c.limitDebounceMs = 20;
    c.estopEnabled = c.estopInverted = 1;
    c.aSlave = 1;
    return c;
}
