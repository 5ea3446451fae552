#pragma once
// The local IPv4 addresses of this machine with their masks, as the LAN discovery and the
// settings tab's subnet check need them.
//
// Addresses and masks are host-order uint32 with the first dotted number in the most significant
// byte (the form MachineConfig keeps). Loopback interfaces are left out: no board is reached
// through them, and a broadcast there would only come back to this machine.

#include <cstdint>
#include <string>
#include <vector>

struct IPv4Interface {
    std::string description;  // the interface name ("eth0", "enp3s0", ...)
    uint32_t address = 0;
    uint32_t mask = 0;

    bool operator==(const IPv4Interface&) const = default;
};

// One entry of the system's address list, before the filter.
struct RawInterfaceAddress {
    std::string name;
    bool isIPv4 = false;
    bool loopback = false;
    uint32_t address = 0;
    uint32_t mask = 0;
};

// Every IPv4 address of every non-loopback interface, in the system's order; entries whose
// address or mask is 0 are left out. Empty when the list cannot be read. Any thread.
std::vector<IPv4Interface> EnumerateIPv4Interfaces();

// The filter EnumerateIPv4Interfaces applies to the system's list.
std::vector<IPv4Interface> SelectIPv4Interfaces(const std::vector<RawInterfaceAddress>& raw);
