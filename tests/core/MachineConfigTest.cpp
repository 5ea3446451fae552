// The comparison of two board configurations that decides a push, a flash write and a read-back.
#include <gtest/gtest.h>

#include "core/MachineConfig.h"

namespace {

// Two copies of the defaults, one changed by a row, are compared. Floats differ only beyond a
// tolerance (0.00005 and 0.00009 do not count, 0.01 does), and changes to address, port, firmware
// version, byte 75 or identifier never count.
TEST(MachineConfigDiffers, OnlyWhatTheBoardKeepsCounts) {
    const MachineConfig base = DefaultMachineConfig();
    struct Case {
        const char* what;
        // A lambda that captures nothing converts to this plain function pointer.
        void (*change)(MachineConfig&);
        // Whether the changed copy must count as different.
        bool differs;
    } cases[] = {
        {"identical", [](MachineConfig&) {}, false},
        {"steps within 0.00005", [](MachineConfig& c) { c.xStepsPerMm += 0.00005f; }, false},
        {"accel below 0.0001", [](MachineConfig& c) { c.zMaxAccelMmS2 -= 0.00009f; }, false},
        {"steps by 0.01", [](MachineConfig& c) { c.yStepsPerMm += 0.01f; }, true},
        {"A max speed", [](MachineConfig& c) { c.aMaxSpeedDegMin += 1; }, true},
        {"A accel (last float)", [](MachineConfig& c) { c.aMaxAccelDegS2 += 0.5f; }, true},
        {"Z direction", [](MachineConfig& c) { c.zDirInverted ^= 1; }, true},
        {"reserved byte 57", [](MachineConfig& c) { c.reserved57 = 7; }, true},
        {"Z limit inverted", [](MachineConfig& c) { c.zLimitInverted ^= 1; }, true},
        {"debounce", [](MachineConfig& c) { c.limitDebounceMs += 1; }, true},
        {"E-stop enabled", [](MachineConfig& c) { c.estopEnabled ^= 1; }, true},
        {"A slave direction", [](MachineConfig& c) { c.aSlaveInverted ^= 1; }, true},
        {"address", [](MachineConfig& c) { c.boardAddress = 0x0A000001; }, false},
        {"port", [](MachineConfig& c) { c.boardPort = 9999; }, false},
        {"firmware version", [](MachineConfig& c) { c.fwMinor = 9; }, false},
        {"byte 75", [](MachineConfig& c) { c.reserved75 = 1; }, false},
        {"identifier", [](MachineConfig& c) { c.boardIdHigh = 0xBEEF; }, false},
    };
    // Each row starts from a fresh copy, so changes never add up.
    for (const Case& c : cases) {
        MachineConfig other = base;
        c.change(other);
        EXPECT_EQ(c.differs, MachineConfigDiffers(base, other)) << c.what;
        // Run both ways round, so every row also shows that the comparison gives the same answer
        // whatever the argument order.
        EXPECT_EQ(c.differs, MachineConfigDiffers(other, base)) << c.what << " (swapped)";
    }
}

}  // namespace
