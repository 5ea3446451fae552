#pragma once
// ControllerClient against the board simulator over loopback, and a raw "board" socket for the
// cases that need hand-made datagrams (sequences the simulator would never send, silence).
//
// Waits poll generously (seconds) so the suite stays green on a loaded machine; nothing asserts
// a duration.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "AskConfig.h"
#include "boardsim/BoardSimulator.h"
#include "boardsim/SimSession.h"
#include "link/ControllerClient.h"
#include "platform/UdpSocket.h"

namespace linktest {

using namespace std::chrono_literals;

inline constexpr uint32_t kLoopback = 0x7F000001;     // 127.0.0.1
inline constexpr uint32_t kOtherLoopback = 0x7F000002;  // 127.0.0.2, another host here
inline constexpr auto kPatience = 5s;

// Polls until a new status is accepted (true) or the patience runs out.
inline bool WaitStatus(ControllerClient& client, ControllerStatus& out,
                       std::chrono::milliseconds patience = kPatience) {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < until) {
        if (client.PollStatus(out) == PollResult::Status) return true;
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

// One status round as the status thread runs it: request, then read until a status arrives.
inline bool StatusRound(ControllerClient& client, ControllerStatus& out) {
    return client.SendSimple(TypeByte(PacketType::RequestStatus)) && WaitStatus(client, out);
}

// Polls `condition` until it holds.
template <class F>
bool Eventually(F condition, std::chrono::milliseconds patience = kPatience) {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < until) {
        if (condition()) return true;
        std::this_thread::sleep_for(2ms);
    }
    return condition();
}

// A status datagram written from the documented layout, not by any codec of ours.
inline std::vector<uint8_t> RawStatus(uint32_t sequence, int32_t x, uint8_t sessionByte = 0) {
    std::vector<uint8_t> p(42, 0);
    p[0] = 0x9A;
    p[1] = 0x3C;
    p[2] = 1;
    p[3] = 9;
    std::memcpy(&p[4], &sequence, 4);  // the test hosts are little-endian, like the wire
    std::memcpy(&p[8], &x, 4);
    p[40] = sessionByte;
    return p;
}

inline std::vector<uint8_t> RawProbeResult(uint32_t sequence, uint8_t code, int32_t z) {
    std::vector<uint8_t> p(24, 0);
    p[0] = 0x9A;
    p[1] = 0x3C;
    p[2] = 1;
    p[3] = 26;
    std::memcpy(&p[4], &sequence, 4);
    p[8] = code;
    std::memcpy(&p[20], &z, 4);
    return p;
}

// The client opened towards the simulator, with the session side installed.
struct SimLink : ::testing::Test {
    void SetUp() override {
        auto side = std::make_unique<boardsim::SimSession>();
        session = side.get();
        sim.SetSessionSide(std::move(side));
        std::string error;
        ASSERT_TRUE(sim.Start(&error)) << error;
        ASSERT_TRUE(client.Open("127.0.0.1", sim.Port()));
    }
    void TearDown() override {
        client.Close();
        sim.Stop();
    }
    // GetConfig and the handshake, as the connect sequence runs them.
    void Connect(ControllerClient& pc) {
        MachineConfig board{};
        ASSERT_TRUE(integrationtest::AskConfig(pc, board));
        ASSERT_TRUE(pc.Handshake());
    }
    void Connect() { Connect(client); }
    // Closed (when open), opened towards the simulator again and connected.
    void Reconnect(ControllerClient& pc) {
        pc.Close();
        ASSERT_TRUE(pc.Open("127.0.0.1", sim.Port()));
        Connect(pc);
    }
    void Reconnect() { Reconnect(client); }
    // The board's receive log entries of one type.
    std::vector<boardsim::ReceivedPacket> Received(PacketType type) const {
        std::vector<boardsim::ReceivedPacket> out;
        for (const auto& r : sim.ReceivedLog())
            if (r.type == TypeByte(type)) out.push_back(r);
        return out;
    }
    // Waits until the board logged `count` packets of the type.
    bool BoardGot(PacketType type, size_t count) const {
        return Eventually([&] { return Received(type).size() >= count; });
    }

    boardsim::BoardSimulator sim;
    boardsim::SimSession* session = nullptr;  // owned by sim
    ControllerClient client;
};

// The client opened towards a plain socket that plays the board by hand.
struct RawLink : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(board.Open({kLoopback, 0}));
        ASSERT_TRUE(client.Open("127.0.0.1", board.LocalEndpoint().port));
        // The client's port is known to the board once it has sent something.
        ASSERT_TRUE(client.SendSimple(TypeByte(PacketType::RequestStatus)));
        ASSERT_EQ(UdpSocket::Wait::Readable, board.WaitReadable(5000));
        uint8_t buf[64];
        ASSERT_EQ(8, board.ReceiveFrom(buf, sizeof buf, pc));
    }
    // The client's RequestStatus as the board reads it; its number.
    uint32_t BoardReadsRequest() {
        EXPECT_TRUE(client.SendSimple(TypeByte(PacketType::RequestStatus)));
        uint8_t buf[64];
        EXPECT_EQ(UdpSocket::Wait::Readable, board.WaitReadable(5000));
        EXPECT_EQ(8, board.ReceiveFrom(buf, sizeof buf, pc));
        uint32_t sequence = 0;
        std::memcpy(&sequence, buf + 4, 4);
        return sequence;
    }
    void BoardSends(const std::vector<uint8_t>& datagram) {
        ASSERT_EQ(static_cast<int>(datagram.size()), board.SendTo(datagram.data(), datagram.size(), pc));
    }
    UdpSocket board;
    Ipv4Endpoint pc;
    ControllerClient client;
};

}  // namespace linktest
