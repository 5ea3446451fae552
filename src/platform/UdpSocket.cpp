/*
 * Wraps a non-blocking IPv4 UDP socket. Open creates and binds it, and Connect may restrict it to
 * one peer. SendTo and ReceiveFrom go through udpio and retry once when the call only carried an
 * ICMP report about an earlier datagram. WaitReadable polls until data, time-out or error, taking
 * such reports inside its loop. The descriptor and the last error are atomics, so a sending thread
 * and a receiving thread can share the object.
 */
#include "platform/UdpSocket.h"

#include "platform/UdpDatagram.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

bool ParseIpv4Text(const char* text, uint32_t& out) {
    if (!text)
        return false;
    in_addr a{};
    if (inet_pton(AF_INET, text, &a) != 1)
        return false;
    out = ntohl(a.s_addr);
    return true;
}

std::string FormatIpv4Text(uint32_t address) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", (address >> 24) & 0xFFu, (address >> 16) & 0xFFu,
                  (address >> 8) & 0xFFu, address & 0xFFu);
    return buf;
}

UdpSocket::~UdpSocket() {
    Close();
}

bool UdpSocket::Open(Ipv4Endpoint local) {
    // Refuses a second Open without touching the present socket; lastError_ keeps its former
    // value.
    if (IsOpen())
        return false;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) {
        lastError_ = errno;
        return false;
    }
    const sockaddr_in sa = udpio::ToSockaddr(local);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        lastError_ = errno;
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

namespace {

// An ICMP report about an earlier datagram, which a connected socket hands to the next call:
// that call did nothing and the report is taken with it.
bool IsEarlierDatagramReport(int error) {
    return error == ECONNREFUSED || error == EHOSTUNREACH || error == ENETUNREACH ||
           error == EHOSTDOWN;
}

}  // namespace

bool UdpSocket::Connect(const Ipv4Endpoint& peer) {
    if (fd_ < 0) {
        lastError_ = EBADF;
        return false;
    }
    const sockaddr_in sa = udpio::ToSockaddr(peer);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        lastError_ = errno;
        return false;
    }
    return true;
}

void UdpSocket::Close() {
    // The atomic exchange hands the descriptor to exactly one caller, so it is closed once.
    const int fd = fd_.exchange(-1);
    if (fd >= 0)
        ::close(fd);
}

Ipv4Endpoint UdpSocket::LocalEndpoint() const {
    return udpio::LocalEndpoint(fd_);
}

int UdpSocket::SendTo(const void* data, size_t length, const Ipv4Endpoint& to) {
    int error = 0;
    int n = udpio::SendTo(fd_, data, length, to, error);
    if (n < 0 && IsEarlierDatagramReport(error))
        n = udpio::SendTo(fd_, data, length, to, error);  // this one was not sent: once more
    if (n < 0)
        lastError_ = error;
    return n;
}

int UdpSocket::ReceiveFrom(void* buffer, size_t capacity, Ipv4Endpoint& from) {
    int error = 0;
    int n = udpio::ReceiveFrom(fd_, buffer, capacity, from, error);
    if (n < 0 && IsEarlierDatagramReport(error))
        n = udpio::ReceiveFrom(fd_, buffer, capacity, from, error);
    if (n < 0)
        lastError_ = error;
    return n;
}

UdpSocket::Wait UdpSocket::WaitReadable(int timeoutMs) {
    if (fd_ < 0) {
        lastError_ = EBADF;
        return Wait::Error;
    }
    pollfd p{};
    p.fd = fd_;
    p.events = POLLIN;
    // The deadline is fixed once, so EINTR and taken reports shorten the later polls instead of
    // restarting the wait. A 100 ms wait that takes a report at 30 ms polls again for about 70 ms.
    // A negative time-out polls once with 0.
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        const int r = ::poll(&p, 1, static_cast<int>(std::max<int64_t>(0, left.count())));
        if (r > 0) {
            if (p.revents & POLLIN)
                return Wait::Readable;
            // A report about an earlier datagram (connected socket): taken, and the wait goes on.
            int error = 0;
            socklen_t size = sizeof error;
            // Reading SO_ERROR also clears the pending error.
            if ((p.revents & POLLERR) &&
                ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) == 0 &&
                IsEarlierDatagramReport(error))
                continue;
            return Wait::Error;
        }
        if (r == 0)
            return Wait::Timeout;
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
