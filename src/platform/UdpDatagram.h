#pragma once
// The datagram calls shared by the link's UdpSocket and the discovery's BroadcastUdpSocket: one
// body for sending, receiving and naming the local end, so both sockets report errors alike.
// Each returns -1 (or an empty endpoint) on failure and leaves the errno in `error`.

#include <netinet/in.h>

#include <cstddef>

#include "platform/UdpSocket.h"

namespace udpio {

sockaddr_in ToSockaddr(const Ipv4Endpoint& e);
Ipv4Endpoint FromSockaddr(const sockaddr_in& sa);

// Address 0 and port 0 are refused (EDESTADDRREQ); a closed socket gives EBADF.
int SendTo(int fd, const void* data, size_t length, const Ipv4Endpoint& to, int& error);
// Reads one waiting datagram without blocking. A datagram longer than `capacity` is dropped
// (EMSGSIZE): the kernel reports its real length, so a cut-off first part is never taken.
int ReceiveFrom(int fd, void* buffer, size_t capacity, Ipv4Endpoint& from, int& error);
// The bound local address and port, or an empty endpoint.
Ipv4Endpoint LocalEndpoint(int fd);

}  // namespace udpio
