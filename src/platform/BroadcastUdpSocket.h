#pragma once
// A non-blocking IPv4 UDP socket that may send to broadcast addresses: the LAN discovery's probe
// socket, one per local interface. The link's UdpSocket has no broadcast option on purpose; the
// link never broadcasts.
//
// Addresses are host-order uint32 (first dotted number in the top byte). Each failing call keeps
// its errno, which the discovery writes into its report.
//
// Threads: one owner thread.

#include <cstddef>
#include <cstdint>

#include "platform/UdpSocket.h"

class BroadcastUdpSocket {
  public:
    BroadcastUdpSocket() = default;
    ~BroadcastUdpSocket();
    BroadcastUdpSocket(const BroadcastUdpSocket&) = delete;
    BroadcastUdpSocket& operator=(const BroadcastUdpSocket&) = delete;
    BroadcastUdpSocket(BroadcastUdpSocket&& other) noexcept;
    BroadcastUdpSocket& operator=(BroadcastUdpSocket&& other) noexcept;

    // Creates the non-blocking socket. False (LastError) when the system refuses it.
    bool Create();
    // SO_BROADCAST on. False (LastError) when refused; the socket stays usable for unicast.
    bool AllowBroadcast();
    // Binds to a local address (port 0: an ephemeral port). False (LastError) when refused.
    bool Bind(const Ipv4Endpoint& local);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    Ipv4Endpoint LocalEndpoint() const;

    // Sends one datagram; the bytes sent, or -1 (LastError). Address 0 and port 0 are refused.
    int SendTo(const void* data, size_t length, const Ipv4Endpoint& to);
    // Reads one waiting datagram without blocking; its length, or -1 (nothing waiting: would
    // block; or an error). A datagram longer than `capacity` is dropped (EMSGSIZE).
    int ReceiveFrom(void* buffer, size_t capacity, Ipv4Endpoint& from);

    int LastError() const { return lastError_; }
    // The error is "try again later": the send buffer was full or the call would block.
    static bool IsTransientSendError(int error);
    static bool IsWouldBlock(int error);

  private:
    int fd_ = -1;
    int lastError_ = 0;
};
