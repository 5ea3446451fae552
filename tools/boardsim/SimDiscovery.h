#pragma once
// The board's answer to the LAN discovery's broadcast probe.
//
// The simulator's own socket is bound to the board's address and only hears datagrams sent to
// that address (the discovery's host-by-host sweep). This responder listens on the broadcast
// addresses of the board's network (the subnet's and 255.255.255.255) on the same port, and
// answers each "RequestStatus" there with a status sent from the board's address and port, as a
// board with a single address does. Meant for a network namespace of its own (tests).
//
// Threads: one receive thread; Start and Stop from the owner's thread.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "boardsim/BoardSimulator.h"

namespace boardsim {

class SimDiscovery {
  public:
    // `boardAddress` and `mask` in host order (first dotted number in the top byte); the port is
    // the simulator's. The simulator must outlive this object.
    SimDiscovery(BoardSimulator& sim, uint32_t boardAddress, uint32_t mask);
    ~SimDiscovery();
    SimDiscovery(const SimDiscovery&) = delete;
    SimDiscovery& operator=(const SimDiscovery&) = delete;

    // Binds the two broadcast sockets (the simulator must be started). False with a reason.
    bool Start(std::string* error = nullptr);
    void Stop();
    // Broadcast probes answered so far.
    int Answered() const { return answered_; }

  private:
    void Run();
    void Answer(int fd);

    BoardSimulator& sim_;
    uint32_t address_;
    uint32_t mask_;
    int sockets_[2] = {-1, -1};
    std::atomic<bool> running_{false};
    std::atomic<int> answered_{0};
    std::thread thread_;
};

}  // namespace boardsim
