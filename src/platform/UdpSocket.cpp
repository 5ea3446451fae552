#include "platform/UdpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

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

}  // namespace

bool ParseIpv4Text(const char* text, uint32_t& out) {
    if (!text) return false;
    in_addr a{};
    if (inet_pton(AF_INET, text, &a) != 1) return false;
    out = ntohl(a.s_addr);
    return true;
}

std::string FormatIpv4Text(uint32_t address) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", (address >> 24) & 0xFFu, (address >> 16) & 0xFFu,
                  (address >> 8) & 0xFFu, address & 0xFFu);
    return buf;
}

UdpSocket::~UdpSocket() { Close(); }

bool UdpSocket::Open(Ipv4Endpoint local) {
    if (IsOpen()) return false;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) {
        lastError_ = errno;
        return false;
    }
    const sockaddr_in sa = ToSockaddr(local);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        lastError_ = errno;
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void UdpSocket::Close() {
    const int fd = fd_.exchange(-1);
    if (fd >= 0) ::close(fd);
}

Ipv4Endpoint UdpSocket::LocalEndpoint() const {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return {};
    return FromSockaddr(sa);
}

int UdpSocket::SendTo(const void* data, size_t length, const Ipv4Endpoint& to) {
    if (fd_ < 0) {
        lastError_ = EBADF;
        return -1;
    }
    if (to.address == 0 || to.port == 0) {
        lastError_ = EDESTADDRREQ;
        return -1;
    }
    const sockaddr_in sa = ToSockaddr(to);
    const ssize_t n = ::sendto(fd_, data, length, MSG_NOSIGNAL,
                               reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    if (n < 0) {
        lastError_ = errno;
        return -1;
    }
    return static_cast<int>(n);
}

int UdpSocket::ReceiveFrom(void* buffer, size_t capacity, Ipv4Endpoint& from) {
    if (fd_ < 0) {
        lastError_ = EBADF;
        return -1;
    }
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    // MSG_TRUNC makes the kernel report the datagram's real length, so that an oversized one is
    // recognised instead of being taken as its cut-off first part.
    const ssize_t n = ::recvfrom(fd_, buffer, capacity, MSG_TRUNC | MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&sa), &len);
    if (n < 0) {
        lastError_ = errno;
        return -1;
    }
    from = FromSockaddr(sa);
    if (static_cast<size_t>(n) > capacity) {
        lastError_ = EMSGSIZE;
        return -1;
    }
    return static_cast<int>(n);
}

UdpSocket::Wait UdpSocket::WaitReadable(int timeoutMs) {
    if (fd_ < 0) {
        lastError_ = EBADF;
        return Wait::Error;
    }
    pollfd p{};
    p.fd = fd_;
    p.events = POLLIN;
    for (;;) {
        const int r = ::poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
        if (r > 0) return (p.revents & POLLIN) ? Wait::Readable : Wait::Error;
        if (r == 0) return Wait::Timeout;
        if (errno != EINTR) {
            lastError_ = errno;
            return Wait::Error;
        }
    }
}

bool UdpSocket::LastErrorWouldBlock() const {
    const int e = lastError_;
    return e == EAGAIN || e == EWOULDBLOCK;
}
