/*
 * Wraps one socket descriptor: Create opens it, AllowBroadcast and Bind configure it, and SendTo
 * and ReceiveFrom pass lastError_ to the shared udpio helpers. An fd_ of -1 means closed, and
 * Close, the destructor and both move operations keep to that rule.
 */
#include "platform/BroadcastUdpSocket.h"

#include "platform/UdpDatagram.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

BroadcastUdpSocket::~BroadcastUdpSocket() {
    Close();
}

// The moved-from socket is left at -1 so that its destructor does not close the descriptor now
// owned here.
BroadcastUdpSocket::BroadcastUdpSocket(BroadcastUdpSocket&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), lastError_(other.lastError_) {}

BroadcastUdpSocket& BroadcastUdpSocket::operator=(BroadcastUdpSocket&& other) noexcept {
    // Without the self check, Close would drop the descriptor before it is taken back.
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        lastError_ = other.lastError_;
    }
    return *this;
}

bool BroadcastUdpSocket::Create() {
    // Create on an open socket closes the old descriptor first rather than leak it.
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
        // Without a descriptor no system call was made, so EBADF is recorded.
        lastError_ = fd_ < 0 ? EBADF : errno;
        return false;
    }
    return true;
}

bool BroadcastUdpSocket::Bind(const Ipv4Endpoint& local) {
    const sockaddr_in sa = udpio::ToSockaddr(local);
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
    return udpio::LocalEndpoint(fd_);
}

int BroadcastUdpSocket::SendTo(const void* data, size_t length, const Ipv4Endpoint& to) {
    return udpio::SendTo(fd_, data, length, to, lastError_);
}

int BroadcastUdpSocket::ReceiveFrom(void* buffer, size_t capacity, Ipv4Endpoint& from) {
    return udpio::ReceiveFrom(fd_, buffer, capacity, from, lastError_);
}

// ENOBUFS counts as transient for sends only; IsWouldBlock leaves it out.
bool BroadcastUdpSocket::IsTransientSendError(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == ENOBUFS;
}

bool BroadcastUdpSocket::IsWouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}
