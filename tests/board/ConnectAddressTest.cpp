// Address conversions and the board-address check.
#include <gtest/gtest.h>

#include <cstring>

#include "board/BoardAddress.h"

namespace {

// Packs four octets with the first one in the top byte, so Ip(1, 2, 3, 4) is 0x01020304; an
// argument above 255 would spill into the next octet's bits.
constexpr uint32_t Ip(unsigned a, unsigned b, unsigned c, unsigned d) {
    return (a << 24) | (b << 16) | (c << 8) | d;
}

// The value column is also what ParseIPv4 must return: every refused text carries 0, so the table
// checks that ParseIPv4 gives 0 on failure.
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
        // Seeded with 12345, which no case expects, so a TryParseIPv4 that reported success
        // without writing its result would fail the check below.
        uint32_t value = 12345;
        EXPECT_EQ(c.ok, TryParseIPv4(c.text, value)) << c.text;
        if (c.ok) {
            EXPECT_EQ(c.value, value) << c.text;
        }
        EXPECT_EQ(c.value, ParseIPv4(c.text)) << c.text;
    }
}

// Checks both directions: formatting puts the top byte first, and parsing the formatted text gives
// back the same number for addresses near both ends of the range.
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

}  // namespace
