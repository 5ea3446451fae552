#pragma once
// The board configuration record: what the board keeps, what connect pushes and what settings.ini
// persists. This is the in-memory form; the 84-byte little-endian wire form is encoded and decoded
// by the link library (link/WireProtocol.h). It lives here because the settings store, below the
// link in the layers, persists it.
//
// Units are in the field names' comments: steps per mm, mm/min for speeds, mm/s^2 for
// accelerations (degrees for the A axis).

#include <cstdint>

// 192.168.1.50: the board's factory address, also the one LAN discovery suggests.
inline constexpr uint32_t kDefaultBoardAddress = (192u << 24) | (168u << 16) | (1u << 8) | 50u;
inline constexpr uint16_t kDefaultBoardPort = 2055;

struct MachineConfig {
    uint32_t boardAddress = 0;  // IPv4, first dotted number in the most significant byte
    uint16_t boardPort = 0;
    float xStepsPerMm = 0, yStepsPerMm = 0, zStepsPerMm = 0;
    float xMaxSpeedMmMin = 0, yMaxSpeedMmMin = 0, zMaxSpeedMmMin = 0;
    float xMaxAccelMmS2 = 0, yMaxAccelMmS2 = 0, zMaxAccelMmS2 = 0;
    float aStepsPerDeg = 0;
    float aMaxSpeedDegMin = 0;
    float aMaxAccelDegS2 = 0;
    uint8_t xDirInverted = 0, yDirInverted = 0, zDirInverted = 0;
    uint8_t reserved57 = 0;
    uint8_t probeEnabled = 0, probeInverted = 0;
    uint8_t xLimitEnabled = 0, xLimitInverted = 0;
    uint8_t yLimitEnabled = 0, yLimitInverted = 0;
    uint8_t zLimitEnabled = 0, zLimitInverted = 0;
    uint16_t limitDebounceMs = 0;
    uint8_t estopEnabled = 0, estopInverted = 0;
    uint8_t aSlave = 0;  // 0 independent A axis, 1 A follows X as a gantry twin
    uint8_t aSlaveInverted = 0;
    uint8_t fwMajor = 0, fwMinor = 0, fwPatch = 0;  // filled from the board at connect
    uint8_t reserved75 = 0;
    uint32_t boardIdLow = 0;   // filled from the board
    uint32_t boardIdHigh = 0;  // only its low 16 bits are shown: a 48-bit identifier

    bool operator==(const MachineConfig&) const = default;
};

// The values the main window sets before settings.ini is read. The A axis gets usable values
// here too (the same ones the settings load corrects zeros to), so that a first start without
// settings.ini never carries zeros for the A axis.
MachineConfig DefaultMachineConfig();

// True when a and b differ in what the board keeps of the machine: any of the twelve floats
// (steps, speeds, accelerations, the A axis) by more than 0.0001 (computed in float), any flag
// byte of offsets 54..65 or 68..71, or the limit debounce. Address, port, firmware version and
// board identifier are not compared. The connect's rule for a push and a flash write, and the
// read-back's (board/ConfigConfirm.h) for a SetConfig the board took.
bool MachineConfigDiffers(const MachineConfig& a, const MachineConfig& b);
