/*
 * Tests how the IPv4 interface list is built, once by feeding SelectIPv4Interfaces hand-made raw
 * rows and once by running EnumerateIPv4Interfaces on the live system and inside a test network
 * namespace. The expected results set out the filter's rules. Rows whose first flag is false are
 * dropped, and so are the loopback row and rows with a zero address or zero mask. The rows that
 * remain keep their input order.
 */
#include "platform/NetInterfaces.h"

#include <gtest/gtest.h>

#include "common/NetNamespace.h"

namespace {

// Packs the octets with the first one highest, so Ip(192, 168, 1, 10) is 0xC0A8010A and address >>
// 24 gives back the first octet.
constexpr uint32_t Ip(unsigned a, unsigned b, unsigned c, unsigned d) {
    return (a << 24) | (b << 16) | (c << 8) | d;
}

TEST(NetInterfaces, FilterKeepsUsableIPv4AddressesInOrder) {
    const std::vector<RawInterfaceAddress> raw = {
        {"lo", true, true, Ip(127, 0, 0, 1), Ip(255, 0, 0, 0)},  // loopback
        {"eth0", false, false, 0, 0},                            // an IPv6 or link entry
        {"eth0", true, false, Ip(192, 168, 1, 10), Ip(255, 255, 255, 0)},
        {"wlan0", true, false, 0, Ip(255, 255, 0, 0)},  // no address
        {"tun0", true, false, Ip(10, 8, 0, 2), 0},      // no mask
        {"eth1", true, false, Ip(172, 16, 5, 1), Ip(255, 255, 0, 0)},
    };
    const std::vector<IPv4Interface> expected = {
        {"eth0", Ip(192, 168, 1, 10), Ip(255, 255, 255, 0)},
        {"eth1", Ip(172, 16, 5, 1), Ip(255, 255, 0, 0)},
    };
    // Of the six raw rows only eth0's usable one and eth1 survive, so the result also shows that
    // two rows with the same name are judged separately.
    EXPECT_EQ(expected, SelectIPv4Interfaces(raw));
}

TEST(NetInterfaces, SystemListHasNoLoopbackAndNoZeros) {
    for (const IPv4Interface& i : EnumerateIPv4Interfaces()) {
        // A top octet of 127 marks any loopback address, not only 127.0.0.1.
        EXPECT_NE(127u, i.address >> 24) << i.description;
        EXPECT_NE(0u, i.address) << i.description;
        EXPECT_NE(0u, i.mask) << i.description;
    }
}

TEST(NetInterfaces, NamespaceWithOneVethListsExactlyItsAddress) {
    SKIP_WITHOUT_NAMESPACES();
    nstest::Namespace pc, other;
    ASSERT_TRUE(pc.Ok() && other.Ok());
    ASSERT_TRUE(nstest::Link(pc, "10.77.9.1/24", other, "10.77.9.2/24"));
    const auto list = pc.Run([] { return EnumerateIPv4Interfaces(); });
    // Only the address given to pc's end of the link is expected, and its /24 prefix must arrive
    // as mask 255.255.255.0.
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(Ip(10, 77, 9, 1), list[0].address);
    EXPECT_EQ(Ip(255, 255, 255, 0), list[0].mask);
    EXPECT_FALSE(list[0].description.empty());
}

}  // namespace
