#pragma once
// A non-blocking IPv4 UDP socket: the board link, and later the discovery and firmware sockets.
//
// Addresses are host-order uint32 with the first dotted number in the most significant byte, the
// same form MachineConfig keeps. Nothing here blocks except WaitReadable, which waits at most the
// given time.
//
// Threads: one object may be sent on by one thread while another receives on it (the kernel
// serialises the datagrams); Close must not race with either, its owner guarantees that.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

struct Ipv4Endpoint {
    uint32_t address = 0;  // first dotted number in the most significant byte
    uint16_t port = 0;

    bool operator==(const Ipv4Endpoint&) const = default;
};

// Strict dotted-quad text ("192.168.1.50"); false for anything else, `out` unchanged.
bool ParseIpv4Text(const char* text, uint32_t& out);
// "a.b.c.d"
std::string FormatIpv4Text(uint32_t address);

class UdpSocket {
public:
    enum class Wait { Readable, Timeout, Error };

    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Creates the socket, makes it non-blocking and binds it to `local` (address 0: every local
    // address; port 0: an ephemeral port). False when any step fails; the socket is then closed.
    // Must be closed when called.
    bool Open(Ipv4Endpoint local = {});
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    // Connects the socket to `peer`: the kernel then drops datagrams from every other address
    // and port before they are queued, so a stranger's traffic costs the reader nothing and
    // cannot fill the receive queue. SendTo still names its destination. A connected socket
    // learns of a datagram that found no listener (ICMP port unreachable) and reports it on a
    // later call; SendTo, ReceiveFrom and WaitReadable take that report and go on, as an
    // unconnected socket never sees it. False (the socket stays open, unconnected) when the
    // system refuses.
    bool Connect(const Ipv4Endpoint& peer);
    // The bound address and port (the ephemeral port chosen by the system), or {} when closed.
    Ipv4Endpoint LocalEndpoint() const;

    // Sends one datagram. Returns the bytes sent, or -1 (see LastError). Destination address 0
    // or port 0 is refused: on Linux 0.0.0.0 reaches this machine itself.
    int SendTo(const void* data, size_t length, const Ipv4Endpoint& to);

    // Reads one datagram without waiting. Returns its length (0 is a valid empty datagram) and
    // the sender, or -1: nothing to read (LastErrorWouldBlock) or an error (LastError). A
    // datagram longer than `capacity` is dropped as an error (EMSGSIZE).
    int ReceiveFrom(void* buffer, size_t capacity, Ipv4Endpoint& from);

    // Waits until a datagram can be read or `timeoutMs` passed.
    Wait WaitReadable(int timeoutMs);

    // errno of the latest failed call on this object (0 before any failure).
    int LastError() const { return lastError_; }
    bool LastErrorWouldBlock() const;

private:
    std::atomic<int> fd_{-1};
    std::atomic<int> lastError_{0};
};
