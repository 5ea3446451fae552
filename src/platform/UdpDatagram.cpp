/*
 * Converts between Ipv4Endpoint and sockaddr_in and wraps sendto, recvfrom and getsockname. Each
 * reports errno through an out parameter instead of a member.
 */
#include "platform/UdpDatagram.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cerrno>

namespace udpio {

sockaddr_in ToSockaddr(const Ipv4Endpoint& e) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(e.address);
    sa.sin_port = htons(e.port);
    return sa;
}

Ipv4Endpoint FromSockaddr(const sockaddr_in& sa) {
    return Ipv4Endpoint{ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)};
}

int SendTo(int fd, const void* data, size_t length, const Ipv4Endpoint& to, int& error) {
    if (fd < 0) {
        error = EBADF;
        return -1;
    }
    if (to.address == 0 || to.port == 0) {
        error = EDESTADDRREQ;
        return -1;
    }
    const sockaddr_in sa = ToSockaddr(to);
    const ssize_t n =
        ::sendto(fd, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    if (n < 0) {
        error = errno;
        return -1;
    }
    return static_cast<int>(n);
}

int ReceiveFrom(int fd, void* buffer, size_t capacity, Ipv4Endpoint& from, int& error) {
    if (fd < 0) {
        error = EBADF;
        return -1;
    }
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    // MSG_TRUNC makes recvfrom return the datagram's full length even when it is cut. MSG_DONTWAIT
    // gives EAGAIN instead of blocking.
    const ssize_t n = ::recvfrom(fd, buffer, capacity, MSG_TRUNC | MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&sa), &len);
    if (n < 0) {
        error = errno;
        return -1;
    }
    from = FromSockaddr(sa);
    // Example: with capacity 512 and a 600-byte datagram, n is 600, so the datagram, already off
    // the queue, is refused with EMSGSIZE; `from` is still set.
    if (static_cast<size_t>(n) > capacity) {
        error = EMSGSIZE;
        return -1;
    }
    return static_cast<int>(n);
}

Ipv4Endpoint LocalEndpoint(int fd) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (fd < 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return {};
    return FromSockaddr(sa);
}

}  // namespace udpio
