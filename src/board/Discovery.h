#pragma once
// LAN discovery: the boards that answer the status request on the local IPv4 networks.
//
// For each local interface a socket of its own (never the link socket) is bound to the
// interface's address and sends the 8-byte "RequestStatus" probe (sequence 1) to the subnet's
// broadcast address, to 255.255.255.255 and, on a /24 or smaller, to every host of the subnet
// but this one, for each port of the list. Status replies are collected for 900 ms; a reply with
// the link magic, version 1 and type 9 names a board by the address and port it came from. A
// sender whose address no board can have (0.x, 127.x, multicast, broadcast) is reported and left
// out. Everything done is written into a report.
//
// UI thread; blocks for the collection time.

#include <wx/string.h>

#include <cstdint>
#include <vector>

#include "platform/BroadcastUdpSocket.h"
#include "platform/NetInterfaces.h"

struct DiscoveredBoard {
    uint32_t address = 0;  // host order, first dotted number in the top byte
    uint16_t port = 0;

    bool operator==(const DiscoveredBoard&) const = default;
};

// Sends the probe and counts the outcomes of one interface.
class DiscoverySender {
  public:
    explicit DiscoverySender(BroadcastUdpSocket& socket) : socket_(socket) {}
    // Up to three attempts, 2 ms apart, while the send buffer is full; any other error counts
    // at once as failed.
    void Send(uint32_t address, uint16_t port);
    void ResetCounters();

    int sent = 0;
    int failed = 0;
    int lastError = 0;

  private:
    BroadcastUdpSocket& socket_;
};

// The ports to probe: the configured one when not 0, then 2055 unless already there.
std::vector<uint16_t> DiscoveryPorts(uint16_t configuredPort);

// The whole probe-and-collect on the given interfaces; the boards in the order they first
// answered, each address and port once.
std::vector<DiscoveredBoard> DiscoverControllers(const std::vector<uint16_t>& ports,
                                                 wxString& report,
                                                 const std::vector<IPv4Interface>& interfaces,
                                                 int collectMs = 900);
