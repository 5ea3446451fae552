#include "platform/BroadcastUdpSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

sockaddr_in ToSockaddr(const Ipv4Endpoint& e) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(e.address);
    sa.sin_port = htons(e.port);
    return sa;
}

}  // namespace

BroadcastUdpSocket::~BroadcastUdpSocket() {
    Close();
}

BroadcastUdpSocket::BroadcastUdpSocket(BroadcastUdpSocket&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), lastError_(other.lastError_) {}

BroadcastUdpSocket& BroadcastUdpSocket::operator=(BroadcastUdpSocket&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        lastError_ = other.lastError_;
    }
    return *this;
}

bool BroadcastUdpSocket::Create() {
    Close();
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd_ < 0) {
        lastError_ = errno;
        return false;
    }
    return true;
}

bool BroadcastUdpSocket::AllowBroadcast() {
    const int on = 1;
    if (fd_ < 0 || ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        lastError_ = fd_ < 0 ? EBADF : errno;
        return false;
    }
    return true;
}

bool BroadcastUdpSocket::Bind(const Ipv4Endpoint& local) {
    const sockaddr_in sa = ToSockaddr(local);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        lastError_ = fd_ < 0 ? EBADF : errno;
        return false;
    }
    return true;
}

void BroadcastUdpSocket::Close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

Ipv4Endpoint BroadcastUdpSocket::LocalEndpoint() const {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return {};
    return Ipv4Endpoint{ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)};
}

int BroadcastUdpSocket::SendTo(const void* data, size_t length, const Ipv4Endpoint& to) {
    if (fd_ < 0 || to.address == 0 || to.port == 0) {
        lastError_ = fd_ < 0 ? EBADF : EDESTADDRREQ;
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

int BroadcastUdpSocket::ReceiveFrom(void* buffer, size_t capacity, Ipv4Endpoint& from) {
    if (fd_ < 0) {
        lastError_ = EBADF;
        return -1;
    }
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    const ssize_t n = ::recvfrom(fd_, buffer, capacity, MSG_TRUNC | MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&sa), &len);
    if (n < 0) {
        lastError_ = errno;
        return -1;
    }
    from = Ipv4Endpoint{ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)};
    if (static_cast<size_t>(n) > capacity) {
        lastError_ = EMSGSIZE;
        return -1;
    }
    return static_cast<int>(n);
}

bool BroadcastUdpSocket::IsTransientSendError(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == ENOBUFS;
}

bool BroadcastUdpSocket::IsWouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}
