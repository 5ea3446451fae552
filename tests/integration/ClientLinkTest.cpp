// ControllerClient's link without a session: configuration, statuses, numbering, probe slot,
// sender checks and deadlines.

#include <atomic>
#include <cstring>
#include <thread>

#include "LinkFixture.h"

using namespace linktest;

TEST_F(SimLink, GetConfigReadsTheBoardsRecord) {
    MachineConfig board{};
    ASSERT_TRUE(integrationtest::AskConfig(client, board));
    const boardsim::BoardIdentity id = sim.Identity();
    EXPECT_EQ(id.idLow, board.boardIdLow);
    EXPECT_EQ(id.idHigh, board.boardIdHigh);
    EXPECT_EQ(id.fw[0], board.fwMajor);
    EXPECT_EQ(id.fw[1], board.fwMinor);
    EXPECT_EQ(id.fw[2], board.fwPatch);
    const boardsim::SimConfig want = sim.State().config;
    EXPECT_FLOAT_EQ(want.stepsPerMm[1], board.yStepsPerMm);
    EXPECT_FLOAT_EQ(want.maxSpeedMmMin[2], board.zMaxSpeedMmMin);
    EXPECT_EQ(want.debounceMs, board.limitDebounceMs);
}

TEST_F(SimLink, RepeatedStatusIsDropped) {
    boardsim::LinkFaults faults;
    faults.duplicateOut = 1.0;  // every reply arrives twice
    sim.SetFaults(faults);
    ControllerStatus st;
    ASSERT_TRUE(StatusRound(client, st));
    // The copy is read but not accepted; the drain goes on past it.
    EXPECT_TRUE(Eventually([&] { return client.PollStatus(st) == PollResult::Other; }));
    EXPECT_EQ(PollResult::Nothing, client.PollStatus(st));
}

// A status is kept when it is newer than the last one kept, and only when it answers a request
// this PC could have sent: the board echoes the request's number, so one after the newest
// RequestStatus is not the board's (a forged status far ahead made every real one count as
// older).
TEST_F(RawLink, StatusAcceptanceFollowsTheSequenceRule) {
    const auto request = [&] { return BoardReadsRequest(); };  // the newest status request
    const uint32_t newest = request();
    struct Step {
        const char* name;
        uint32_t sequence;
        bool accepted;
    } steps[] = {
        {"first status, whatever its number", newest - 10, true},
        {"repeat", newest - 10, false},
        {"older", newest - 11, false},
        {"next", newest - 9, true},
        {"the newest request's reply", newest, true},
        {"one after the newest request", newest + 1, false},
        {"far ahead", newest + 1'000'000, false},
        {"2^31 - 1 ahead", newest + 0x7FFFFFFFu, false},
        {"2^31 ahead", newest + 0x80000000u, false},
    };
    int32_t x = 0;
    for (const auto& s : steps) {
        BoardSends(RawStatus(s.sequence, ++x));
        ControllerStatus st;
        PollResult r = PollResult::Nothing;
        Eventually([&] { return (r = client.PollStatus(st)) != PollResult::Nothing; });
        EXPECT_EQ(s.accepted ? PollResult::Status : PollResult::Other, r) << s.name;
        if (s.accepted) {
            EXPECT_EQ(x, client.LastStatus().xSteps) << s.name;
        }
    }
    // A later request makes its reply acceptable.
    const uint32_t later = request();
    BoardSends(RawStatus(later, 99));
    ControllerStatus st;
    ASSERT_TRUE(WaitStatus(client, st));
    EXPECT_EQ(99, st.xSteps);

    // After Close the first status is accepted whatever its number, once a request went out.
    client.Close();
    ASSERT_TRUE(client.Open("127.0.0.1", board.LocalEndpoint().port));
    EXPECT_EQ(0, client.LastStatus().xSteps) << "Close forgets the last status";
    const uint32_t again = request();
    BoardSends(RawStatus(again - 1000, 77));
    ASSERT_TRUE(WaitStatus(client, st));
    EXPECT_EQ(77, st.xSteps);
}

TEST_F(SimLink, FirstPacketAfterReconnectCarriesTheNextNumber) {
    Connect();
    ASSERT_TRUE(client.SendFeedOverride(90));
    ASSERT_TRUE(BoardGot(PacketType::FeedOverride, 1));
    const uint32_t before = Received(PacketType::FeedOverride).back().sequence;
    client.Close();
    ASSERT_TRUE(client.Open("127.0.0.1", sim.Port()));
    ASSERT_TRUE(client.SendSimple(TypeByte(PacketType::StopMotion)));
    ASSERT_TRUE(BoardGot(PacketType::StopMotion, 1));
    EXPECT_EQ(before + 1, Received(PacketType::StopMotion).back().sequence);
}

TEST_F(RawLink, ProbeResultOfAnOlderProbeMoveIsIgnored) {
    client.SetPendingProbeSequence(41);
    ProbeResult probe;
    BoardSends(RawProbeResult(40, 1, -300));
    ControllerStatus st;
    EXPECT_TRUE(Eventually([&] { return client.PollStatus(st) == PollResult::Other; }));
    EXPECT_FALSE(client.TakeProbeResult(probe));

    BoardSends(RawProbeResult(41, 1, -500));
    EXPECT_TRUE(Eventually([&] { return client.PollStatus(st) == PollResult::Other; }));
    ASSERT_TRUE(client.TakeProbeResult(probe));
    EXPECT_EQ(1, probe.resultCode);
    EXPECT_EQ(-500, probe.zSteps);
    EXPECT_FALSE(client.TakeProbeResult(probe)) << "taking the result clears it";
}

TEST_F(SimLink, BatchOfTwentySendsSixteenAndNumbersOnlyThose) {
    std::vector<SegmentEntry> entries(20);
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i].endX = static_cast<float>(i + 1);
        entries[i].cruiseSpeed = 50;
    }
    const uint32_t first = client.NextSegmentNumber() + 1;
    ASSERT_TRUE(client.SendSegmentBatch(entries.data(), entries.size()));
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(first + i, entries[i].number) << "entry " << i;
    for (size_t i = 16; i < 20; ++i) EXPECT_EQ(0u, entries[i].number) << "entry " << i;
    EXPECT_EQ(first + 16, client.NextSegmentNumber());
    ASSERT_TRUE(BoardGot(PacketType::SegmentBatch, 1));
    const auto batch = Received(PacketType::SegmentBatch).back();
    EXPECT_EQ(12u + 16u * 52u, batch.length);
    EXPECT_TRUE(batch.accepted) << batch.reason;
}

// The feed thread checks its run flags, then sends; a trip on another thread can send its stop
// in between. With the fence opened before the check, a batch or output 1 on that would follow
// a StopMotion or a ResetController onto the wire is refused and numbers nothing; output 1 off
// still goes out, and closing the fence ends the refusals.
TEST_F(SimLink, AStopFenceRefusesWhatWouldFollowAStop) {
    Connect();
    for (const PacketType stop : {PacketType::StopMotion, PacketType::ResetController}) {
        SCOPED_TRACE(static_cast<int>(TypeByte(stop)));
        sim.ClearRecords();
        std::vector<SegmentEntry> entries(4);
        for (size_t i = 0; i < entries.size(); ++i) {
            entries[i].endX = static_cast<float>(i + 1);
            entries[i].cruiseSpeed = 50;
        }
        client.OpenStopFence();
        ASSERT_TRUE(client.SendSegmentBatch(entries.data(), entries.size())) << "no stop yet";
        const uint32_t last = entries.back().number;
        std::thread([&] { client.SendSimple(TypeByte(stop)); }).join();  // the trip
        EXPECT_TRUE(client.StopFenceCrossed());
        for (auto& e : entries) e.number = 0;
        EXPECT_FALSE(client.SendSegmentBatch(entries.data(), entries.size()));
        EXPECT_EQ(0u, entries[0].number) << "a refused batch takes no numbers";
        EXPECT_FALSE(client.SendSetOut1(true));
        EXPECT_TRUE(client.SendSetOut1(false)) << "off is never refused";
        client.CloseStopFence();
        EXPECT_FALSE(client.StopFenceCrossed());
        ASSERT_TRUE(client.SendSegmentBatch(entries.data(), entries.size()));
        EXPECT_EQ(last + 1, entries[0].number) << "no number skipped";

        ASSERT_TRUE(BoardGot(PacketType::SegmentBatch, 2));
        EXPECT_EQ(2u, Received(PacketType::SegmentBatch).size());
        const auto out1 = Received(PacketType::SetOut1);
        ASSERT_EQ(1u, out1.size()) << "only the off";
        client.SendSimple(TypeByte(PacketType::StopMotion));
    }
}

// No receiver compared a datagram's source with the board: any host could inject statuses. The
// link's socket is connected to the board, so the kernel drops another host's or port's
// datagrams before they are queued; the check by address stays behind it.
TEST_F(SimLink, DatagramsFromAnotherAddressOrPortAreIgnored) {
    ControllerStatus st;
    ASSERT_TRUE(StatusRound(client, st));
    const int32_t realX = client.LastStatus().xSteps;

    UdpSocket intruder;
    ASSERT_TRUE(intruder.Open({kOtherLoopback, 0}));
    const Ipv4Endpoint pc{kLoopback, client.LocalEndpoint().port};
    const auto forged = RawStatus(st.header.sequence + 1, realX + 12345);
    ASSERT_EQ(42, intruder.SendTo(forged.data(), forged.size(), pc));
    sim.SendForeign(RawStatus(st.header.sequence + 2, realX + 54321));  // same host, other port

    // The next status taken is the board's answer to the next request.
    ASSERT_TRUE(StatusRound(client, st));
    EXPECT_EQ(realX, st.xSteps);
    EXPECT_EQ(realX, client.LastStatus().xSteps);
    EXPECT_EQ(PollResult::Nothing, client.PollStatus(st)) << "nothing else was queued";
}

// Steady foreign traffic reset nothing but the silence count, so it held GetConfig for ever.
TEST_F(RawLink, ForeignFloodCannotHoldGetConfigPastItsDeadline) {
    std::atomic<bool> stop{false}, flooding{true};
    const Ipv4Endpoint pc{kLoopback, client.LocalEndpoint().port};
    std::thread flood([&] {
        UdpSocket intruder;
        if (!intruder.Open({kOtherLoopback, 0})) return;
        const auto junk = RawStatus(1, 1);
        // Bounded, so that a regression fails instead of hanging the suite.
        for (int i = 0; i < 3000 && !stop; ++i) {
            intruder.SendTo(junk.data(), junk.size(), pc);
            std::this_thread::sleep_for(10ms);
        }
        flooding = false;
    });
    MachineConfig config{};
    const bool got = client.GetConfig(config);
    const bool floodStillRunning = flooding;
    stop = true;
    flood.join();
    EXPECT_FALSE(got);
    EXPECT_TRUE(floodStillRunning) << "GetConfig only returned when the flood ended";
}

// GetConfig took a well-formed reply from any sender; only the board's own may give the record.
TEST_F(RawLink, ConfigReplyFromAnyoneButTheBoardIsNotTaken) {
    // A full GetConfigReply written from the documented layout; the port field marks its sender.
    const auto reply = [](uint32_t sequence, uint16_t port) {
        std::vector<uint8_t> p(8 + 84, 0);
        p[0] = 0x9A;
        p[1] = 0x3C;
        p[2] = 1;
        p[3] = 13;
        std::memcpy(&p[4], &sequence, 4);
        std::memcpy(&p[12], &port, 2);  // MachineConfig offset 4: the board's port
        return p;
    };
    const struct {
        const char* name;
        uint32_t address;
    } senders[] = {
        {"another host", kOtherLoopback},
        {"another port of the board's host", kLoopback},
    };
    for (const auto& sender : senders) {
        MachineConfig config{};
        bool got = false;
        std::jthread connect([&] { got = client.GetConfig(config); });  // joined on any exit
        uint8_t buf[64];
        Ipv4Endpoint from;
        ASSERT_EQ(UdpSocket::Wait::Readable, board.WaitReadable(5000)) << sender.name;
        ASSERT_EQ(8, board.ReceiveFrom(buf, sizeof buf, from)) << sender.name;
        uint32_t sequence = 0;
        std::memcpy(&sequence, buf + 4, 4);

        UdpSocket intruder;
        ASSERT_TRUE(intruder.Open({sender.address, 0})) << sender.name;
        const auto forged = reply(sequence, 1111);
        // Loopback queues a datagram at the send: the forged reply is there first.
        ASSERT_EQ(92, intruder.SendTo(forged.data(), forged.size(), pc)) << sender.name;
        BoardSends(reply(sequence, 2222));
        connect.join();
        EXPECT_TRUE(got) << sender.name;
        EXPECT_EQ(2222, config.boardPort) << sender.name << ": the record came from the intruder";
    }
}

TEST_F(RawLink, HeaderOnlyConfigReplyFailsAtOnce) {
    std::atomic<bool> done{false};
    MachineConfig config{};
    bool got = true;
    std::thread connect([&] {
        got = client.GetConfig(config);
        done = true;
    });
    uint8_t buf[64];
    Ipv4Endpoint from;
    ASSERT_EQ(UdpSocket::Wait::Readable, board.WaitReadable(5000));
    ASSERT_EQ(8, board.ReceiveFrom(buf, sizeof buf, from));
    ASSERT_EQ(13, buf[3]);
    BoardSends(std::vector<uint8_t>(buf, buf + 8));  // the request's header echoed, no record
    connect.join();
    EXPECT_FALSE(got);
}

TEST_F(SimLink, OpenRefusesAddressesThatReachNoBoard) {
    client.Close();
    const struct {
        const char* ip;
        uint16_t port;
    } cases[] = {{"0.0.0.0", 2055}, {"127.0.0.1", 0}, {"localhost", 2055}, {"1.2.3", 2055}};
    for (const auto& c : cases) {
        EXPECT_FALSE(client.Open(c.ip, c.port)) << c.ip << ":" << c.port;
        EXPECT_FALSE(client.IsOpen());
    }
}

TEST_F(SimLink, ClosedLinkFailsEverySend) {
    client.Close();
    SegmentEntry e;
    EXPECT_FALSE(client.SendSimple(TypeByte(PacketType::StopMotion)));
    EXPECT_FALSE(client.SendJog(Axis::X, 1, 600));
    EXPECT_FALSE(client.SendSetAxisPosition(Axis::Z, 1.5));
    EXPECT_FALSE(client.SendSetOut1(false));
    EXPECT_FALSE(client.SendSegmentBatch(&e, 1));
    EXPECT_EQ(-1, client.Send("\x9A\x3C\x01\x06\x01\x00\x00\x00", 8));
    ControllerStatus st;
    EXPECT_EQ(PollResult::Nothing, client.PollStatus(st));
}

TEST_F(SimLink, SetAxisPositionReachesTheBoardForTheNamedAxis) {
    ASSERT_TRUE(client.SendSetAxisPosition(Axis::Y, 12.5));
    EXPECT_TRUE(sim.WaitUntil([](const boardsim::BoardState& s) { return s.positionMm[1] == 12.5; },
                              kPatience));
    EXPECT_EQ(0.0, sim.State().positionMm[0]);
}

TEST_F(SimLink, DiagnosticsRepliesReadInOneDrainAreAllKeptOldestFirst) {
    // Two requests answered before the status thread drains: the older reply is the lost-entry
    // watch's baseline at a run's start and must not be replaced by the newer one.
    std::vector<uint32_t> asked;
    for (int k = 0; k < 2; ++k) {
        asked.push_back(client.TakePacketNumbers(0));
        ASSERT_TRUE(client.SendDiagRequest());
    }
    ASSERT_TRUE(BoardGot(PacketType::DiagRequest, 2));
    ControllerStatus st;
    int replies = 0;
    ASSERT_TRUE(Eventually([&] {
        if (client.PollStatus(st) == PollResult::Other) ++replies;
        return replies == 2;
    }));
    std::vector<uint32_t> taken;
    for (BoardDiag diag; client.TakeDiag(diag);) taken.push_back(diag.header.sequence);
    EXPECT_EQ(asked, taken);
}
