// Address conversions, the board-address check and the configuration comparison of the connect
// sequence.
#include <gtest/gtest.h>

#include <cstring>

#include "board/ConnectSequence.h"

namespace {

constexpr uint32_t Ip(unsigned a, unsigned b, unsigned c, unsigned d) {
    return (a << 24) | (b << 16) | (c << 8) | d;
}

TEST(ParseIPv4, Table) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t value;
    } cases[] = {
        {"192.168.1.50", true, Ip(192, 168, 1, 50)},
        {"  10.0.0.1\t", true, Ip(10, 0, 0, 1)},
        {"0.0.0.0", true, 0},
        {"255.255.255.255", true, 0xFFFFFFFFu},
        {"1.2.3.4", true, 0x01020304u},
        // Regression: a number above 255 was taken modulo 256 (0.0.0.300 became 0.0.0.44).
        {"0.0.0.300", false, 0},
        {"192.168.1.256", false, 0},
        {"1.2.3", false, 0},
        {"1.2.3.4.5", false, 0},
        {"1.2.3.4x", false, 0},
        {"1..2.3", false, 0},
        {"-1.2.3.4", false, 0},
        {"+1.2.3.4", false, 0},
        {"0001.2.3.4", false, 0},
        {"", false, 0},
        {"a.b.c.d", false, 0},
    };
    for (const Case& c : cases) {
        uint32_t value = 12345;
        EXPECT_EQ(c.ok, TryParseIPv4(c.text, value)) << c.text;
        if (c.ok) {
            EXPECT_EQ(c.value, value) << c.text;
        }
        EXPECT_EQ(c.value, ParseIPv4(c.text)) << c.text;
    }
}

TEST(FormatIPv4, MostSignificantByteFirstAndRoundTrip) {
    EXPECT_EQ("1.2.3.4", FormatIPv4(0x01020304u));
    EXPECT_EQ("0.0.0.0", FormatIPv4(0));
    for (uint32_t a : {Ip(192, 168, 1, 50), Ip(10, 255, 0, 7), 0xFFFFFFFFu})
        EXPECT_EQ(a, ParseIPv4(FormatIPv4(a))) << a;
}

TEST(IsUsableBoardAddress, Table) {
    const std::vector<IPv4Interface> local = {
        {"eth0", Ip(192, 168, 1, 10), Ip(255, 255, 255, 0)},
        {"eth1", Ip(10, 1, 0, 1), Ip(255, 255, 0, 0)},
        {"p2p", Ip(172, 16, 0, 1), 0xFFFFFFFEu},  // a /31 has no broadcast address
    };
    struct Case {
        uint32_t address;
        AddressOrigin origin;
        bool usable;
        const char* why;
    } cases[] = {
        {Ip(192, 168, 1, 50), AddressOrigin::Discovered, true, "a host of a local network"},
        {Ip(8, 8, 8, 8), AddressOrigin::Configured, true, "a routed unicast address"},
        {Ip(172, 16, 0, 1), AddressOrigin::Discovered, true, "on a /31"},
        {0, AddressOrigin::Configured, false, "0.0.0.0"},
        {Ip(0, 1, 2, 3), AddressOrigin::Discovered, false, "0.x"},
        {Ip(127, 0, 0, 1), AddressOrigin::Configured, true, "the simulator, configured"},
        {Ip(127, 0, 0, 5), AddressOrigin::Discovered, false, "127.x from the network"},
        {Ip(224, 0, 0, 1), AddressOrigin::Configured, false, "multicast"},
        {Ip(239, 255, 255, 250), AddressOrigin::Discovered, false, "multicast"},
        {Ip(240, 0, 0, 1), AddressOrigin::Configured, false, "reserved"},
        {0xFFFFFFFFu, AddressOrigin::Configured, false, "limited broadcast"},
        {Ip(192, 168, 1, 255), AddressOrigin::Configured, false, "subnet broadcast of eth0"},
        {Ip(10, 1, 255, 255), AddressOrigin::Discovered, false, "subnet broadcast of eth1"},
        {Ip(10, 1, 0, 255), AddressOrigin::Discovered, true, "a host of the /16"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.usable, IsUsableBoardAddress(c.address, c.origin, local))
            << FormatIPv4(c.address) << ": " << c.why;
}

TEST(MachineConfigDiffers, OnlyWhatTheBoardKeepsCounts) {
    const MachineConfig base = DefaultMachineConfig();
    struct Case {
        const char* what;
        void (*change)(MachineConfig&);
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
    for (const Case& c : cases) {
        MachineConfig other = base;
        c.change(other);
        EXPECT_EQ(c.differs, MachineConfigDiffers(base, other)) << c.what;
        EXPECT_EQ(c.differs, MachineConfigDiffers(other, base)) << c.what << " (swapped)";
    }
}

}  // namespace
