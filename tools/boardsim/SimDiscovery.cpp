/*
 * Answers discovery requests sent to broadcast addresses on the simulator's port with the board's
 * current status. Start binds one socket to the subnet broadcast address and one to the limited
 * broadcast address, then a thread polls both and answers each status request. Stop must be called
 * before the simulator goes away; the destructor does so.
 */
#include "boardsim/SimDiscovery.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace boardsim {

namespace {

// Returns a non-blocking socket bound to the given broadcast address, or -1 when it cannot be
// bound. SO_REUSEADDR lets the two sockets share one port.
int BindBroadcast(uint32_t address, uint16_t port, std::string* error) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    a.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (error)
            *error = std::string("bind broadcast: ") + std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

SimDiscovery::SimDiscovery(BoardSimulator& sim, uint32_t boardAddress, uint32_t mask)
    : sim_(sim), address_(boardAddress), mask_(mask) {}

SimDiscovery::~SimDiscovery() {
    Stop();
}

bool SimDiscovery::Start(std::string* error) {
    if (running_)
        return true;
    // Subnet broadcast is the board's address with every host bit set: a mask of 0xFFFFFF00 gives
    // ~mask 0x000000FF, so the low byte becomes all ones.
    const uint32_t targets[2] = {address_ | ~mask_, 0xFFFFFFFFu};
    for (int i = 0; i < 2; ++i) {
        sockets_[i] = BindBroadcast(targets[i], sim_.Port(), error);
        if (sockets_[i] < 0) {
            // Closes whichever socket was already opened; no thread is running yet, so Stop only
            // closes sockets here.
            Stop();
            return false;
        }
    }
    running_ = true;
    thread_ = std::thread(&SimDiscovery::Run, this);
    return true;
}

void SimDiscovery::Stop() {
    running_ = false;
    if (thread_.joinable())
        thread_.join();
    for (int& fd : sockets_) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
}

void SimDiscovery::Run() {
    while (running_) {
        pollfd p[2] = {{sockets_[0], POLLIN, 0}, {sockets_[1], POLLIN, 0}};
        // The 20 ms timeout bounds how long Stop waits before the loop sees running_ cleared and
        // the join returns.
        if (poll(p, 2, 20) <= 0)
            continue;
        for (int i = 0; i < 2; ++i)
            if (p[i].revents & POLLIN)
                Answer(sockets_[i]);
    }
}

void SimDiscovery::Answer(int fd) {
    uint8_t buf[1500];
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    const ssize_t n =
        recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    Header h;
    // Reads one datagram per ready socket; anything that is not a status request with a valid
    // header is read and dropped.
    if (n < 0 || !ReadHeader(buf, size_t(n), h) || h.type != wire::kRequestStatus)
        return;

    const Bytes status = WriteStatus(h.sequence, sim_.State().status);
    // Sent from the board's own address: the socket is bound to a broadcast address, which must
    // never appear as a sender.
    iovec iov{const_cast<uint8_t*>(status.data()), status.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr m{};
    m.msg_name = &from;
    m.msg_namelen = sizeof from;
    m.msg_iov = &iov;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&m);
    c->cmsg_level = IPPROTO_IP;
    c->cmsg_type = IP_PKTINFO;
    c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    // IP_PKTINFO's ipi_spec_dst sets the reply's source address to the board's own.
    info.ipi_spec_dst.s_addr = htonl(address_);
    std::memcpy(CMSG_DATA(c), &info, sizeof info);
    // answered_ counts only replies sent in full.
    if (sendmsg(fd, &m, 0) == ssize_t(status.size()))
        ++answered_;
}

}  // namespace boardsim
