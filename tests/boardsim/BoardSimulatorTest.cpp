// The simulator over loopback UDP, driven by a plain socket that plays the PC. Packets are built
// and statuses read here by hand from the protocol tables (not with either codec). Waits poll
// with generous deadlines so that a loaded machine only makes the tests slower.
#include "boardsim/BoardSimulator.h"
#include "boardsim/SimSession.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <thread>

using namespace boardsim;
using namespace std::chrono_literals;

namespace {

constexpr auto kWait = 20s;  // deadline of every wait; only a broken simulator reaches it

void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
void PutF32(Bytes& b, size_t at, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    Put32(b, at, u);
}
void PutF64(Bytes& b, size_t at, double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    Put32(b, at, uint32_t(u));
    Put32(b, at + 4, uint32_t(u >> 32));
}
uint32_t Get32(const Bytes& b, size_t at) {
    return b[at] | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) |
           (uint32_t(b[at + 3]) << 24);
}
uint16_t Get16(const Bytes& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }

Bytes Packet(uint8_t type, uint32_t seq, size_t size = 8) {
    Bytes b(size, 0);
    b[0] = 0x9A, b[1] = 0x3C, b[2] = 1, b[3] = type;
    Put32(b, 4, seq);
    return b;
}

struct Entry {
    uint32_t number;
    float from[3], to[3];
    float entry, cruise, exit;
};

void PutEntry(Bytes& b, size_t at, const Entry& e) {
    Put32(b, at, e.number);
    for (int i = 0; i < 3; ++i) {
        PutF32(b, at + 4 + 4 * i, e.from[i]);
        PutF32(b, at + 16 + 4 * i, e.to[i]);
    }
    PutF32(b, at + 36, e.entry);
    PutF32(b, at + 40, e.exit);
    PutF32(b, at + 44, e.cruise);
}

Bytes Batch(uint32_t seq, const std::vector<Entry>& entries) {
    Bytes b = Packet(17, seq, 12 + 52 * entries.size());
    b[8] = uint8_t(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) PutEntry(b, 12 + 52 * i, entries[i]);
    return b;
}

Bytes Move(uint32_t seq, const Entry& e) {
    Bytes b = Packet(1, seq, 60);
    PutEntry(b, 8, e);
    return b;
}

struct Status {
    size_t length = 0;
    uint32_t sequence = 0;
    int32_t steps[4] = {0, 0, 0, 0};
    uint8_t flags = 0, io = 0, safety = 0, dropped = 0;
    uint16_t qFill = 0;
    uint32_t activeSeg = 0, lastExecSeg = 0;
    uint16_t feed = 0;
    uint8_t session = 0;
    bool motion() const { return flags & 1; }
    bool idle() const { return flags & 4; }
    bool held() const { return flags & 8; }
};

// The PC side: one UDP socket on 127.0.0.1 with an ephemeral port.
class PcLink {
public:
    explicit PcLink(uint16_t boardPort) {
        fd_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        board_ = a;
        board_.sin_port = htons(boardPort);
    }
    ~PcLink() { close(fd_); }

    void Send(const Bytes& b) {
        sendto(fd_, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&board_), sizeof board_);
    }
    // The next datagram within the timeout, with its source port.
    std::optional<Bytes> Receive(std::chrono::milliseconds timeout, uint16_t* fromPort = nullptr) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, int(timeout.count())) <= 0) return std::nullopt;
        uint8_t buf[2048];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) return std::nullopt;
        if (fromPort) *fromPort = ntohs(from.sin_port);
        return Bytes(buf, buf + n);
    }
    // The first datagram of this type (and sequence) within the deadline; others are dropped.
    std::optional<Bytes> Await(uint8_t type, uint32_t seq, std::chrono::milliseconds timeout = 3s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            auto d = Receive(50ms);
            if (d && d->size() >= 8 && (*d)[3] == type && Get32(*d, 4) == seq) return d;
        }
        return std::nullopt;
    }
    // RequestStatus and its answer, retried until one arrives.
    std::optional<Status> Poll() {
        for (int attempt = 0; attempt < 20; ++attempt) {
            const uint32_t seq = ++seq_;
            Send(Packet(6, seq));
            if (auto d = Await(9, seq, 250ms)) return Parse(*d);
        }
        return std::nullopt;
    }
    // Polls every 20 ms (which also keeps the dead-man quiet) until the status satisfies pred.
    std::optional<Status> PollUntil(const std::function<bool(const Status&)>& pred) {
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        while (std::chrono::steady_clock::now() < deadline) {
            auto s = Poll();
            if (s && pred(*s)) return s;
            std::this_thread::sleep_for(20ms);
        }
        return std::nullopt;
    }
    uint32_t NextSeq() { return ++seq_; }

    static Status Parse(const Bytes& d) {
        Status s;
        Bytes b = d;
        s.length = b.size();
        b.resize(42, 0);
        s.sequence = Get32(b, 4);
        for (int i = 0; i < 4; ++i) s.steps[i] = int32_t(Get32(b, 8 + 4 * i));
        s.flags = b[24], s.io = b[25], s.safety = b[26], s.dropped = b[27];
        s.qFill = Get16(b, 28);
        s.activeSeg = Get32(b, 30);
        s.lastExecSeg = Get32(b, 34);
        s.feed = Get16(b, 38);
        s.session = b[40];
        return s;
    }

private:
    int fd_ = -1;
    sockaddr_in board_{};
    uint32_t seq_ = 1000;
};

// Defaults: 272 / 353 / 1600 steps per mm, 12000 / 12000 / 4000 mm/min, 60 mm/s^2.
class Sim : public ::testing::Test {
protected:
    void StartBoard(SimOptions o = {}) {
        o.address = "127.0.0.1";
        o.port = 0;
        sim_ = std::make_unique<BoardSimulator>(o);
        std::string error;
        ASSERT_TRUE(sim_->Start(&error)) << error;
        pc_ = std::make_unique<PcLink>(sim_->Port());
    }
    void SetUp() override {
        SimOptions o;
        o.deadManMs = 0;  // tests of other things must not trip it on a loaded machine
        o.timeFactor = 4;
        StartBoard(o);
    }
    std::unique_ptr<BoardSimulator> sim_;
    std::unique_ptr<PcLink> pc_;
};

TEST_F(Sim, ProgramRunsToIdleWithTheLastNumberExecuted) {
    const std::vector<Entry> program = {
        {101, {0, 0, 0}, {10, 0, 0}, 0, 40, 0},    {102, {10, 0, 0}, {10, 10, 0}, 0, 40, 0},
        {103, {10, 10, 0}, {0, 10, 1}, 0, 40, 20}, {104, {0, 10, 1}, {-5, 10, 1.5}, 20, 40, 0},
    };
    pc_->Send(Batch(pc_->NextSeq(), program));
    auto s = pc_->PollUntil([](const Status& s) { return s.motion(); });
    ASSERT_TRUE(s);
    s = pc_->PollUntil([](const Status& s) { return s.idle() && s.lastExecSeg == 104; });
    ASSERT_TRUE(s) << "the program never ended";
    EXPECT_EQ(0u, s->activeSeg);
    EXPECT_EQ(0, s->qFill);
    EXPECT_FALSE(s->motion());
    EXPECT_EQ(std::lround(-5 * 272.0), s->steps[0]);
    EXPECT_EQ(std::lround(10 * 353.0), s->steps[1]);
    EXPECT_EQ(std::lround(1.5 * 1600.0), s->steps[2]);
    EXPECT_EQ(s->steps[0], s->steps[3]) << "A follows X";

    const auto trace = sim_->Trace();
    ASSERT_EQ(4u, trace.size());
    for (size_t i = 0; i < trace.size(); ++i) {
        EXPECT_EQ(program[i].number, trace[i].number);
        EXPECT_TRUE(trace[i].completed);
    }
    const BoardState st = sim_->State();
    for (int a = 0; a < 3; ++a)
        EXPECT_LE(st.stats.maxAcceleration[a], 60 * 1.001) << "axis " << a;
    EXPECT_GT(st.stats.maxAcceleration[0], 30);
    EXPECT_EQ(4, st.diag.maxQueueFill);

    bool batchLogged = false;
    for (const ReceivedPacket& r : sim_->ReceivedLog())
        if (r.type == 17) batchLogged = r.accepted && r.length == 12 + 4 * 52 && !r.tagged;
    EXPECT_TRUE(batchLogged);
}

TEST_F(Sim, PauseHoldsInsideTheEntryAndResumeContinues) {
    pc_->Send(Move(pc_->NextSeq(), {201, {0, 0, 0}, {60, 0, 0}, 0, 25, 0}));
    ASSERT_TRUE(pc_->PollUntil([](const Status& s) { return s.steps[0] > 5 * 272; }));
    pc_->Send(Packet(2, pc_->NextSeq()));
    auto held = pc_->PollUntil([](const Status& s) { return s.held(); });
    ASSERT_TRUE(held);
    EXPECT_EQ(201u, held->activeSeg);
    EXPECT_EQ(0u, held->lastExecSeg);
    EXPECT_FALSE(held->motion());
    EXPECT_FALSE(held->idle());
    EXPECT_LT(held->steps[0], 60 * 272);
    std::this_thread::sleep_for(100ms);
    auto still = pc_->Poll();
    ASSERT_TRUE(still);
    EXPECT_EQ(held->steps[0], still->steps[0]) << "moved while held";

    pc_->Send(Packet(3, pc_->NextSeq()));
    ASSERT_TRUE(pc_->PollUntil([](const Status& s) { return !s.held() && s.motion(); }));
    auto done = pc_->PollUntil([](const Status& s) { return s.idle(); });
    ASSERT_TRUE(done);
    EXPECT_EQ(201u, done->lastExecSeg);
    EXPECT_EQ(60 * 272, done->steps[0]);
}

TEST_F(Sim, NeverReportHeldHidesTheHeldFlagOnly) {
    sim_->SetNeverReportHeld(true);
    pc_->Send(Move(pc_->NextSeq(), {301, {0, 0, 0}, {40, 0, 0}, 0, 25, 0}));
    ASSERT_TRUE(pc_->PollUntil([](const Status& s) { return s.activeSeg == 301; }));
    pc_->Send(Packet(2, pc_->NextSeq()));
    ASSERT_TRUE(sim_->WaitUntil([](const BoardState& b) { return b.held; }, kWait));
    auto s = pc_->Poll();
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->held());
    EXPECT_FALSE(s->motion());
    EXPECT_EQ(301u, s->activeSeg);
}

TEST_F(Sim, QueueFlushStopsAndEmptiesTheQueueAtOnce) {
    std::vector<Entry> program;
    for (uint32_t n = 0; n < 10; ++n)
        program.push_back({401 + n, {float(n), 0, 0}, {float(n + 1), 0, 0}, 0, 5, 0});
    pc_->Send(Batch(pc_->NextSeq(), program));
    ASSERT_TRUE(pc_->PollUntil([](const Status& s) { return s.motion(); }));
    pc_->Send(Packet(27, pc_->NextSeq()));
    auto s = pc_->Poll();  // the flush is handled before this request
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->idle());
    EXPECT_FALSE(s->motion());
    EXPECT_EQ(0, s->qFill);
    EXPECT_EQ(0u, s->activeSeg);
    EXPECT_LT(s->lastExecSeg, 410u);
}

TEST_F(Sim, EStopTripsAndLatchesUntilReset) {
    pc_->Send(Move(pc_->NextSeq(), {501, {0, 0, 0}, {50, 0, 0}, 0, 25, 0}));
    ASSERT_TRUE(pc_->PollUntil([](const Status& s) { return s.motion(); }));
    sim_->SetInputActive(Input::EStop, true);
    auto s = pc_->PollUntil([](const Status& s) { return s.safety & 0x01; });
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->safety & 0x10) << "latched";
    s = pc_->PollUntil([](const Status& s) { return s.idle(); });
    ASSERT_TRUE(s);
    EXPECT_EQ(0, s->qFill);

    // Reset while the button is still pressed keeps the latch.
    pc_->Send(Packet(5, pc_->NextSeq()));
    s = pc_->Poll();
    ASSERT_TRUE(s);
    EXPECT_EQ(0x11, s->safety & 0x11);

    sim_->SetInputActive(Input::EStop, false);
    s = pc_->PollUntil([](const Status& s) { return !(s.safety & 0x01); });
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->safety & 0x10) << "the latch outlives the button";
    // Motion is refused while latched.
    const uint32_t moveSeq = pc_->NextSeq();
    pc_->Send(Move(moveSeq, {502, {0, 0, 0}, {1, 0, 0}, 0, 25, 0}));
    s = pc_->Poll();
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->idle());
    bool refused = false;
    for (const ReceivedPacket& r : sim_->ReceivedLog())
        if (r.sequence == moveSeq) refused = !r.accepted && r.reason == "E-stop latched";
    EXPECT_TRUE(refused);

    pc_->Send(Packet(5, pc_->NextSeq()));
    s = pc_->Poll();
    ASSERT_TRUE(s);
    EXPECT_EQ(0, s->safety);
}

TEST_F(Sim, LimitInputStopsAfterItsDebounce) {
    pc_->Send(Move(pc_->NextSeq(), {601, {0, 0, 0}, {50, 0, 0}, 0, 25, 0}));
    ASSERT_TRUE(pc_->PollUntil([](const Status& s) { return s.motion(); }));
    sim_->SetInputPin(Input::LimitY, false);  // inverted input: low level is active
    auto s = pc_->PollUntil([](const Status& s) { return s.safety & 0x04; });
    ASSERT_TRUE(s);
    s = pc_->PollUntil([](const Status& s) { return s.idle(); });
    ASSERT_TRUE(s);
    EXPECT_EQ(0, s->safety & 0x10) << "a limit does not latch";
    sim_->SetInputPin(Input::LimitY, true);
    ASSERT_TRUE(pc_->PollUntil([](const Status& s) { return s.safety == 0; }));
}

TEST_F(Sim, ProbeReportsContactAtTheSurface) {
    sim_->SetProbeSurface(-2.5);
    Bytes probe = Packet(25, 0x7001, 20);
    probe[8] = 3;     // Z
    probe[9] = 0xFF;  // -1
    PutF32(probe, 12, 3.0f);
    PutF32(probe, 16, 10.0f);
    pc_->Send(probe);
    // The status polls keep going while the probe moves; the result may come between them.
    std::optional<Bytes> result;
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (!result && std::chrono::steady_clock::now() < deadline) {
        pc_->Send(Packet(6, pc_->NextSeq()));
        for (auto d = pc_->Receive(50ms); d; d = pc_->Receive(5ms))
            if (d->size() == 24 && (*d)[3] == 26) result = d;
    }
    ASSERT_TRUE(result) << "no ProbeResult";
    EXPECT_EQ(0x7001u, Get32(*result, 4));
    EXPECT_EQ(1, (*result)[8]) << "contact";
    EXPECT_EQ(std::lround(-2.5 * 1600), int32_t(Get32(*result, 20)));
    auto s = pc_->Poll();
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->io & 0x02) << "the probe input reads active on the surface";
    EXPECT_TRUE(s->idle());
}

TEST(SimDeadMan, StopsASilentPcAndSwitchesTheOutputsOff) {
    SimOptions o;
    o.deadManMs = 300;
    BoardSimulator sim(o);
    ASSERT_TRUE(sim.Start());
    PcLink pc(sim.Port());
    Bytes out1 = Packet(11, 1, 12);
    out1[8] = 1;
    pc.Send(out1);
    pc.Send(Move(2, {701, {0, 0, 0}, {100, 0, 0}, 0, 10, 0}));
    ASSERT_TRUE(sim.WaitUntil([](const BoardState& b) { return b.status.flags & 1; }, kWait));
    ASSERT_TRUE(sim.WaitUntil([](const BoardState& b) { return b.status.safety & 0x20; }, kWait));
    const BoardState b = sim.State();
    EXPECT_TRUE(b.status.flags & 0x04) << "idle";
    EXPECT_EQ(0, b.status.queueFill);
    EXPECT_FALSE(b.outputs[0]);
    EXPECT_LT(b.positionMm[0], 100);

    pc.Send(Packet(5, 3));  // ResetController clears the dead-man bit
    ASSERT_TRUE(sim.WaitUntil([](const BoardState& b) { return b.status.safety == 0; }, kWait));
}

// The board's network thread stands still for a second (descheduled on a loaded machine) while
// the board moves. A PC that goes on sending every 20 ms is not silent: its datagrams have
// reached the board, so the dead-man holds off. A PC that sends nothing is cut as before.
TEST(SimDeadMan, CountsSilenceFromTheDatagramsThatReachedTheBoard) {
    for (const bool pcSends : {true, false}) {
        SCOPED_TRACE(pcSends ? "the PC sends" : "the PC is silent");
        SimOptions o;
        o.deadManMs = 300;
        BoardSimulator sim(o);
        ASSERT_TRUE(sim.Start());
        PcLink pc(sim.Port());
        pc.Send(Move(2, {701, {0, 0, 0}, {100, 0, 0}, 0, 10, 0}));
        ASSERT_TRUE(sim.WaitUntil([](const BoardState& b) { return b.status.flags & 1; }, kWait));
        sim.StallNetworkFor(1000);
        const auto until = std::chrono::steady_clock::now() + 1200ms;
        for (uint32_t seq = 3; std::chrono::steady_clock::now() < until; ++seq) {
            if (pcSends) pc.Send(Packet(6, seq));
            std::this_thread::sleep_for(20ms);
        }
        const BoardState b = sim.State();
        EXPECT_EQ(!pcSends, (b.status.safety & 0x20) != 0);
        EXPECT_EQ(pcSends, (b.status.flags & 1) != 0) << "still moving";
    }
}

// An entry that reached the board in time is in its queue from then on, whichever of the
// simulator's threads reads it: a network thread descheduled for two seconds on a loaded machine
// must not make the board run dry of an entry the PC sent long before the one in progress ended.
// An entry that really came late is an underrun, timed from the last entries' arrival.
TEST(SimReceive, AnEntryCountsFromItsArrivalAndALateOneIsATimedUnderrun) {
    for (const bool late : {false, true}) {
        SCOPED_TRACE(late ? "sent after the first entry ran out" : "sent in time");
        SimOptions o;
        o.deadManMs = 0;
        BoardSimulator sim(o);
        ASSERT_TRUE(sim.Start());
        PcLink pc(sim.Port());
        // 10 mm at 10 mm/s, running on into the next entry: about a second.
        pc.Send(Move(2, {701, {0, 0, 0}, {10, 0, 0}, 0, 10, 10}));
        ASSERT_TRUE(sim.WaitUntil([](const BoardState& b) { return b.status.flags & 1; }, kWait));
        if (late) {
            ASSERT_TRUE(sim.WaitUntil([](const BoardState& b) { return b.status.lastExecSeg == 701; },
                                      kWait));
        } else {
            sim.StallNetworkFor(2000);
            std::this_thread::sleep_for(100ms);
        }
        pc.Send(Move(3, {702, {10, 0, 0}, {15, 0, 0}, 10, 10, 0}));
        ASSERT_TRUE(sim.WaitUntil([](const BoardState& b) { return b.status.lastExecSeg == 702; },
                                  kWait));
        const auto underruns = sim.UnderrunTimes();
        EXPECT_EQ(late ? 1u : 0u, sim.State().stats.underruns);
        ASSERT_EQ(late ? 1u : 0u, underruns.size());
        if (late) {
            EXPECT_LE(underruns[0].after, underruns[0].by);
            EXPECT_GT(underruns[0].after - underruns[0].entriesArrived, 500ms)
                << "it began while the first entry ran out, long after it arrived";
        }
    }
}

TEST_F(Sim, ConfigurationRamSavedCopyAndRestart) {
    const uint32_t seq = pc_->NextSeq();
    pc_->Send(Packet(13, seq));
    auto reply = pc_->Await(13, seq);
    ASSERT_TRUE(reply);
    ASSERT_EQ(92u, reply->size());
    EXPECT_EQ(sim_->Port(), Get16(*reply, 8 + 4));
    EXPECT_EQ(0x7F000001u, Get32(*reply, 8)) << "127.0.0.1";
    EXPECT_EQ(1, (*reply)[8 + 72]);
    EXPECT_EQ(4, (*reply)[8 + 73]);
    EXPECT_EQ(0xC0FFEE01u, Get32(*reply, 8 + 76));

    // SetConfig with 100 steps per mm on X: the RAM copy changes, the saved one does not.
    Bytes set = Packet(14, pc_->NextSeq(), 92);
    std::copy(reply->begin() + 8, reply->end(), set.begin() + 8);
    PutF32(set, 8 + 6, 100.0f);
    set[8 + 76] = 0;  // the board keeps its own identifier
    pc_->Send(set);
    ASSERT_TRUE(sim_->WaitUntil([](const BoardState& b) { return b.config.stepsPerMm[0] == 100; },
                                kWait));
    BoardState b = sim_->State();
    EXPECT_EQ(272.0f, b.savedConfig.stepsPerMm[0]);
    EXPECT_EQ(0xC0FFEE01u, b.config.idLow);

    // Positions count in motor steps.
    Bytes setPos = Packet(10, pc_->NextSeq(), 20);
    setPos[8] = 1;
    PutF64(setPos, 12, 12.5);
    pc_->Send(setPos);
    auto s = pc_->PollUntil([](const Status& s) { return s.steps[0] != 0; });
    ASSERT_TRUE(s);
    EXPECT_EQ(1250, s->steps[0]);

    sim_->Restart();
    b = sim_->State();
    EXPECT_EQ(272.0f, b.config.stepsPerMm[0]) << "an unsaved change is lost";
    EXPECT_EQ(0, b.status.steps[0]);

    pc_->Send(set);
    pc_->Send(Packet(15, pc_->NextSeq()));
    ASSERT_TRUE(sim_->WaitUntil(
        [](const BoardState& b) { return b.savedConfig.stepsPerMm[0] == 100; }, kWait));
    sim_->Restart();
    EXPECT_EQ(100.0f, sim_->State().config.stepsPerMm[0]) << "a saved change survives";
}

TEST_F(Sim, RestartLosesQueueProgressAndCounters) {
    pc_->Send(Move(pc_->NextSeq(), {801, {0, 0, 0}, {1, 0, 0}, 0, 25, 0}));
    ASSERT_TRUE(pc_->PollUntil([](const Status& s) { return s.lastExecSeg == 801; }));
    pc_->Send(Move(pc_->NextSeq(), {802, {1, 0, 0}, {50, 0, 0}, 0, 25, 0}));
    ASSERT_TRUE(pc_->PollUntil([](const Status& s) { return s.activeSeg == 802; }));
    sim_->Restart(4);
    auto s = pc_->Poll();
    ASSERT_TRUE(s);
    EXPECT_EQ(0u, s->lastExecSeg);
    EXPECT_EQ(0u, s->activeSeg);
    EXPECT_TRUE(s->idle());
    const uint32_t seq = pc_->NextSeq();
    pc_->Send(Packet(38, seq));
    auto diag = pc_->Await(39, seq);
    ASSERT_TRUE(diag);
    ASSERT_EQ(46u, diag->size());
    EXPECT_EQ(4, (*diag)[20]) << "reset cause";
    EXPECT_EQ(0u, Get32(*diag, 24)) << "rejected packets since the restart";
}

TEST_F(Sim, DropsRepeatsAndGapsAreCounted) {
    sim_->SetQueueCapacity(3);
    sim_->DropSegment(905);
    // 900 is long, so that the queue behind it stays as the batches leave it.
    std::vector<Entry> program = {{900, {0, 0, 0}, {100, 0, 0}, 0, 5, 0}};
    for (uint32_t n = 901; n <= 906; ++n) program.push_back({n, {100, 0, 0}, {101, 0, 0}, 0, 5, 0});
    const Bytes batch = Batch(pc_->NextSeq(), program);
    // Queue [900 901 902]; 903 and 904 overflow; 905 is lost; 906 (a gap of one) overflows.
    pc_->Send(batch);
    ASSERT_TRUE(pc_->PollUntil([](const Status& s) { return s.activeSeg == 900; }));
    // The same batch again (a duplicated datagram): all but 905 are repeats; 905 now fits.
    Bytes again = batch;
    Put32(again, 4, pc_->NextSeq());
    pc_->Send(again);
    // 910 leaves a gap of 907..909 and finds the queue full.
    pc_->Send(Move(pc_->NextSeq(), {910, {101, 0, 0}, {102, 0, 0}, 0, 5, 0}));
    auto s = pc_->PollUntil([](const Status& s) { return s.dropped >= 4; });
    ASSERT_TRUE(s);
    EXPECT_EQ(4, s->dropped);
    EXPECT_EQ(3, s->qFill);
    const uint32_t seq = pc_->NextSeq();
    pc_->Send(Packet(38, seq));
    auto diag = pc_->Await(39, seq);
    ASSERT_TRUE(diag);
    EXPECT_EQ(4u, Get32(*diag, 28)) << "dropped";
    EXPECT_EQ(6, Get16(*diag, 39)) << "repeated";
    EXPECT_EQ(4, Get16(*diag, 41)) << "skipped: 905, then 907..909";
    EXPECT_EQ(3, Get16(*diag, 32)) << "largest queue fill";
}

// An application started again numbers its job from 1: after ResetController the board takes
// the numbers it has already run as new entries.
TEST_F(Sim, ResetControllerForgetsTheSegmentNumbers) {
    pc_->Send(Move(pc_->NextSeq(), {1, {0, 0, 0}, {1, 0, 0}, 0, 25, 0}));
    ASSERT_TRUE(pc_->PollUntil([](const Status& s) { return s.idle() && s.lastExecSeg == 1; }));
    pc_->Send(Packet(5, pc_->NextSeq()));
    pc_->Send(Move(pc_->NextSeq(), {1, {1, 0, 0}, {3, 0, 0}, 0, 25, 0}));
    // The short move may start and end between two polls: its end position is the evidence.
    EXPECT_TRUE(sim_->WaitUntil(
        [](const BoardState& b) { return std::fabs(b.positionMm[0] - 3.0) < 1e-3; }, kWait))
        << "the second entry 1 ran";
}

TEST_F(Sim, AnswersToTheSourceWhateverTheSequence) {
    // Sequences need not increase; each reply carries its request's.
    for (uint32_t seq : {50u, 7u, 7u, 0xFFFFFFFFu, 1u}) {
        pc_->Send(Packet(6, seq));
        auto d = pc_->Await(9, seq);
        ASSERT_TRUE(d) << seq;
        EXPECT_EQ(42u, d->size());
    }
    struct Case {
        size_t length;
    } cases[] = {{40}, {41}, {42}};
    for (const auto& c : cases) {
        sim_->SetStatusLength(c.length);
        auto s = pc_->Poll();
        ASSERT_TRUE(s);
        EXPECT_EQ(c.length, s->length);
    }
}

TEST_F(Sim, RejectsMalformedAndTaggedPacketsWithAReason) {
    struct Case {
        const char* name;
        Bytes packet;
        const char* reason;
    } cases[] = {
        {"Move of 59 bytes", Packet(1, 11, 59), "wrong length"},
        {"status request with a payload", Packet(6, 12, 9), "wrong length"},
        {"batch claiming 17 entries", [] { Bytes b = Packet(17, 13, 12 + 52 * 17); b[8] = 17; return b; }(),
         "wrong length"},
        {"unknown type", Packet(19, 14), "unknown type"},
        {"tagged without a session", [] { Bytes b = Packet(5, 15, 20); b[2] = 2; return b; }(),
         "tagged packet but no session"},
        {"wrong magic", [] { Bytes b = Packet(6, 16); b[0] = 0x9B; return b; }(), "wrong magic"},
    };
    for (const auto& c : cases) pc_->Send(c.packet);
    ASSERT_TRUE(pc_->Poll());  // handled in order: everything above is logged by now
    const auto log = sim_->ReceivedLog();
    for (const auto& c : cases) {
        bool found = false;
        for (const ReceivedPacket& r : log)
            if (r.length == c.packet.size() && r.reason == c.reason) found = true;
        EXPECT_TRUE(found) << c.name;
    }
    EXPECT_GE(sim_->State().diag.rejected, 6u);

    // A hello is answered by a board without a session: status 1, nothing offered.
    Bytes hello = Packet(41, 0x4141, 88);
    pc_->Send(hello);
    auto reply = pc_->Await(42, 0x4141);
    ASSERT_TRUE(reply);
    EXPECT_EQ(276u, reply->size());
    EXPECT_EQ(1, (*reply)[8]);
    EXPECT_EQ(0, pc_->Poll()->session);
}

TEST_F(Sim, InjectedFaultsAndForeignSender) {
    LinkFaults f;
    f.lossOut = 1.0;
    sim_->SetFaults(f);
    pc_->Send(Packet(6, 0x5001));
    EXPECT_FALSE(pc_->Await(9, 0x5001, 300ms)) << "every reply lost";

    f = LinkFaults{};
    f.duplicateOut = 1.0;
    sim_->SetFaults(f);
    pc_->Send(Packet(6, 0x5002));
    EXPECT_TRUE(pc_->Await(9, 0x5002));
    EXPECT_TRUE(pc_->Await(9, 0x5002)) << "the duplicate";

    f = LinkFaults{};
    f.statusDelayMs = 150;
    sim_->SetFaults(f);
    const auto sent = std::chrono::steady_clock::now();
    pc_->Send(Packet(6, 0x5003));
    ASSERT_TRUE(pc_->Await(9, 0x5003));
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 150ms);

    sim_->SetFaults(LinkFaults{});
    sim_->SetForeignSender(true);
    pc_->Send(Packet(6, 0x5004));
    uint16_t from = 0;
    std::optional<Bytes> d;
    for (int i = 0; i < 20 && !(d && (*d)[3] == 9); ++i) d = pc_->Receive(200ms, &from);
    ASSERT_TRUE(d);
    EXPECT_NE(sim_->Port(), from);
}

// A silenced link loses everything both ways for its time, then answers again; a dropped session
// leaves the board's motion and outputs as they were.
TEST_F(Sim, ASilencedLinkAndADroppedSession) {
    sim_->SilenceLinkFor(400);
    pc_->Send(Packet(6, 0x6001));
    EXPECT_FALSE(pc_->Await(9, 0x6001, 150ms)) << "no reply while silenced";
    ASSERT_TRUE(pc_->Poll()) << "answers again once the silence is over";
    size_t silenced = 0;
    for (const auto& r : sim_->ReceivedLog())
        if (r.sequence == 0x6001) {
            EXPECT_EQ("lost (link silenced)", r.reason);
            ++silenced;
        }
    EXPECT_EQ(1u, silenced);

    Bytes on = Packet(11, pc_->NextSeq(), 12);
    on[8] = 1;
    pc_->Send(on);
    ASSERT_TRUE(pc_->PollUntil([](const Status& st) { return (st.io & 1) != 0; }));
    auto session = std::make_unique<SimSession>();
    SimSession* side = session.get();
    sim_->SetSessionSide(std::move(session));
    side->TakeByOtherComputer();
    ASSERT_TRUE(pc_->PollUntil([](const Status& st) { return st.session != 0; }));
    sim_->DropSession();
    const auto s = pc_->PollUntil([](const Status& st) { return st.session == 0; });
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->io & 1) << "output 1 stays as it was";
    EXPECT_FALSE(side->Active());
}

TEST_F(Sim, ReorderedRepliesArriveOvertaken) {
    LinkFaults f;
    f.reorderOut = 1.0;  // every other reply is held back until the next one has gone
    sim_->SetFaults(f);
    pc_->Send(Packet(6, 0x6001));
    pc_->Send(Packet(6, 0x6002));
    std::vector<uint32_t> order;
    while (order.size() < 2) {
        auto d = pc_->Receive(3000ms);
        ASSERT_TRUE(d) << "a reply went missing";
        order.push_back(Get32(*d, 4));
    }
    EXPECT_EQ((std::vector<uint32_t>{0x6002, 0x6001}), order);
    // A held-back reply with no successor still goes out.
    pc_->Send(Packet(6, 0x6003));
    EXPECT_TRUE(pc_->Await(9, 0x6003));
}

TEST_F(Sim, ExtraHandlerRepliesAndMayRestartTheBoard) {
    sim_->SetHandler(30, [](const Header& h, const Bytes& p, BoardSimulator::HandlerContext& c) {
        if (p.size() != 8) {
            c.reason = "bad end";
            return false;
        }
        c.replies.push_back(WriteFirmwareReply(h.sequence, c.state.status.flags & 0x04 ? 5 : 3,
                                               0, 0));
        c.restartAfter = true;
        c.restartCause = 3;
        return true;
    });
    pc_->Send(Move(pc_->NextSeq(), {1101, {0, 0, 0}, {1, 0, 0}, 0, 25, 0}));
    ASSERT_TRUE(pc_->PollUntil([](const Status& s) { return s.lastExecSeg == 1101; }));
    pc_->Send(Packet(30, 0x7777));
    auto reply = pc_->Await(32, 0x7777);
    ASSERT_TRUE(reply) << "the reply goes out before the restart";
    EXPECT_EQ(5, (*reply)[8]);
    auto s = pc_->Poll();
    ASSERT_TRUE(s);
    EXPECT_EQ(0u, s->lastExecSeg) << "restarted";
    pc_->Send(Packet(31, pc_->NextSeq()));  // no handler: rejected as unknown
    ASSERT_TRUE(pc_->Poll());
    std::string reason = "not received";
    for (const ReceivedPacket& r : sim_->ReceivedLog())
        if (r.type == 31) reason = r.reason;
    EXPECT_EQ("unknown type", reason);
}

TEST_F(Sim, JogsContinuousAndSteppedAlsoWhileHeld) {
    Bytes jog = Packet(7, pc_->NextSeq(), 20);
    jog[8] = 2, jog[9] = 1;
    PutF64(jog, 12, 10.0);
    pc_->Send(jog);
    auto s = pc_->PollUntil([](const Status& s) { return (s.flags & 2) && s.steps[1] > 353; });
    ASSERT_TRUE(s);
    pc_->Send(Packet(8, pc_->NextSeq()));
    s = pc_->PollUntil([](const Status& s) { return s.idle(); });
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->flags & 2);

    pc_->Send(Move(pc_->NextSeq(), {1001, {0, 0, 0}, {0, 0, 40}, 0, 10, 0}));
    ASSERT_TRUE(pc_->PollUntil([](const Status& s) { return s.activeSeg == 1001; }));
    pc_->Send(Packet(2, pc_->NextSeq()));
    auto held = pc_->PollUntil([](const Status& s) { return s.held(); });
    ASSERT_TRUE(held);
    Bytes step = Packet(7, pc_->NextSeq(), 20);
    step[8] = 1, step[9] = 0xFF;
    step[10] = 0x10, step[11] = 0x01;  // 272 steps
    PutF64(step, 12, 5.0);
    pc_->Send(step);
    s = pc_->PollUntil([&](const Status& s) { return s.steps[0] == held->steps[0] - 272; });
    ASSERT_TRUE(s) << "stepped jog while held";
    EXPECT_TRUE(s->held());
    EXPECT_EQ(1001u, s->activeSeg);
}

}  // namespace

// The board's threads stand for its hardware: on a loaded test machine ordinary threads went
// without the processor for up to a second while the PC's status thread went on asking, and the
// PC rightly declared a link lost that a real board would have kept. Where the system grants a
// real-time thread, both of the simulator's threads run at one.
TEST(SimThreads, RunAtARealTimePriorityWhereTheSystemGrantsIt) {
    bool granted = false;
    std::thread probe([&granted] { granted = RunCallingThreadAtRealTime(); });
    probe.join();
    BoardSimulator sim;
    ASSERT_TRUE(sim.Start());
    EXPECT_EQ(granted, sim.RealTimeThreads());
    if (!granted)
        GTEST_SKIP() << "this system grants no real-time thread: the simulator's run as ordinary ones";
    // It still answers and moves as before.
    PcLink pc(sim.Port());
    pc.Send(Move(2, {701, {0, 0, 0}, {100, 0, 0}, 0, 10, 0}));
    EXPECT_TRUE(sim.WaitUntil([](const BoardState& b) { return b.status.flags & 1; }, kWait));
    EXPECT_TRUE(pc.PollUntil([](const Status& s) { return s.activeSeg == 701; }).has_value());
}
