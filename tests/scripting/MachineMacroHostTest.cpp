// The machine host: rapid speeds, the motion permission, what reaches the wire for macro moves
// and probing, probe results in mm, and length texts.

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "MacroFakes.h"
#include "MacroTempDir.h"
#include "core/Units.h"
#include "machine/RuntimeTestFakes.h"
#include "scripting/MachineMacroHost.h"

namespace {

struct LimitsOnlySession : ISessionHost {
    PlannerLimits limits;
    bool ExecuteMcode(int, int) override { return true; }
    bool RunMcodeMacro(int, bool*) override { return false; }
    void MacroFallida(int) override {}
    void OnCommandSendAbort() override {}
    void OnReverseSendFailed() override {}
    PlannerLimits* GetPlannerLimits(PlannerLimits* out) override {
        *out = limits;
        return out;
    }
    void OnFeedWaitAbandoned(uint32_t, uint32_t) override {}
    void ReleaseFeedWaits() override {}
};

uint32_t ReadU32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
float ReadF32(const uint8_t* p) {
    const uint32_t bits = ReadU32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
void WriteU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

TEST(MachineMacroHost, RapidSpeedIsLimitedByTheSlowestAxis) {
    struct Case {
        const char* name;
        double to[3];
        double maxSpeed[3];  // mm/min
        double speedMmS;
    } cases[] = {
        {"X only, 50 mm at 6000 mm/min", {50, 0, 0}, {6000, 6000, 3000}, 100},
        {"diagonal, Y the slowest", {30, 40, 0}, {6000, 3000, 3000}, 62.5},
        {"an axis without a limit does not count", {30, 40, 0}, {6000, 0, 3000}, 500.0 / 3.0},
        {"zero length", {0, 0, 0}, {6000, 6000, 3000}, 0},
        {"no axis has a limit", {10, 10, 10}, {0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlannerLimits limits;
        limits.xMaxSpeedMmMin = c.maxSpeed[0];
        limits.yMaxSpeedMmMin = c.maxSpeed[1];
        limits.zMaxSpeedMmMin = c.maxSpeed[2];
        EXPECT_NEAR(RapidMoveSpeed(0, 0, 0, c.to[0], c.to[1], c.to[2], limits), c.speedMmS, 1e-9);
    }
}

struct HostFixture : testing::Test {
    MacroTempDir dir;
    // Statuses come from the recording link (StatusThreadRound); sends go through the runtime's client.
    runtimetest::RecordingLink statusLink;
    LogFile crashLog{0, false, false, (dir.root / "crash.txt").string()};
    MachineRuntime runtime{statusLink, crashLog};
    PlannerAxisLimits axisLimits;
    LimitsOnlySession session;
    FakeMacroUi ui;
    LogFile diag{0, false, false, (dir.root / "diag.txt").string()};
    MacroPrompts prompts{ui, runtime.closing, diag};
    std::atomic<uint8_t> softEStopLatch{0};
    MachineMacroHost host{runtime, axisLimits, session, prompts, softEStopLatch};
    UdpSocket board;  // stands in for the board on 127.0.0.1

    void OpenLink() {
        ASSERT_TRUE(board.Open({0x7F000001, 0}));
        ASSERT_TRUE(runtime.client.Open("127.0.0.1", board.LocalEndpoint().port));
        runtime.connected = 1;
    }
    std::vector<uint8_t> Receive() {
        std::vector<uint8_t> bytes(kMaxDatagramSize);
        if (board.WaitReadable(5000) != UdpSocket::Wait::Readable)
            return {};
        Ipv4Endpoint from;
        const int n = board.ReceiveFrom(bytes.data(), bytes.size(), from);
        bytes.resize(n < 0 ? 0 : n);
        return bytes;
    }
};

// Macros (and onProgramEnd right after an E-stop) moved after a trip: every trip and latch
// refuses motion.
TEST_F(HostFixture, CanMoveWhileIdleOrInsideAnMcodeMacroAndNeverUnderATrip) {
    struct Case {
        const char* name;
        uint8_t connected, run, mcode, safety, softLatch;
        bool canMove;
    } cases[] = {
        {"idle", 1, 0, 0, 0, 0, true},
        {"program runs", 1, 1, 0, 0, 0, false},
        {"M-code macro of the program", 1, 1, 1, 0, 0, true},
        {"disconnected", 0, 0, 0, 0, 0, false},
        {"disconnected in an M-code macro", 0, 1, 1, 0, 0, false},
        {"E-stop", 1, 0, 0, kSafetyEStop, 0, false},
        {"E-stop latched", 1, 0, 0, kSafetyEStopLatched, 0, false},
        {"limit X", 1, 0, 0, kSafetyLimitX, 0, false},
        {"limit Y", 1, 0, 0, kSafetyLimitY, 0, false},
        {"limit Z inside an M-code macro", 1, 1, 1, kSafetyLimitZ, 0, false},
        {"dead-man stop", 1, 0, 0, kSafetyDeadMan, 0, false},
        {"software E-stop", 1, 0, 0, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runtime.connected = c.connected;
        runtime.run = c.run;
        runtime.mcodeMacroActive = c.mcode;
        runtime.boardSafety = c.safety;
        softEStopLatch = c.softLatch;
        EXPECT_EQ(host.CanMove(), c.canMove);
    }
}

// An M-code macro started during a job read the position of an older status than the one that
// reported its segment executed (the status thread publishes the segment at once, the position
// follows when the UI thread handles the status): a macro that only raised Z moved X back.
TEST_F(HostFixture, ThePositionIsNeverOlderThanTheExecutedSegment) {
    runtime.SetEventSink([](int) {});
    runtime.connected = 1;
    PlannerAxisValues axes;
    axes.xStepsPerMm = 100;
    axes.yStepsPerMm = 0;  // an axis without steps per mm keeps the window's position
    axes.zStepsPerMm = 400;
    axisLimits.Store(axes);

    // Before any status: the window's position.
    runtime.machineX = 9.4;
    runtime.machineY = 2;
    runtime.machineZ = -1;
    double x = 0, y = 0, z = 0;
    host.GetPos(x, y, z);
    EXPECT_EQ((std::array<double, 3>{x, y, z}), (std::array<double, 3>{9.4, 2, -1}));

    // The status that reports segment 7 executed also carries where segment 7 ended; the UI
    // thread has not handled it yet.
    ControllerStatus status = runtimetest::StatusWith(0, 0, 7);
    status.xSteps = 1000;
    status.ySteps = 555;
    status.zSteps = -400;
    statusLink.QueueStatus(status);
    runtime.StatusThreadRound();
    EXPECT_EQ(runtime.machineX, 9.4) << "the window's copy still lags";
    ASSERT_EQ(host.GetLastExecutedSegment(), 7u);
    host.GetPos(x, y, z);
    EXPECT_EQ((std::array<double, 3>{x, y, z}), (std::array<double, 3>{10, 2, -1}));
}

TEST_F(HostFixture, NothingIsSentWhileDisconnected) {
    const uint32_t before = runtime.client.NextSegmentNumber();
    EXPECT_EQ(host.MoveTo(0, 0, 0, 1, 1, 1, 10, false), 0u);
    EXPECT_FALSE(host.ProbeMove(3, -1, 1, 10));
    EXPECT_FALSE(host.SetAxisZero(1, 0));
    EXPECT_EQ(runtime.client.NextSegmentNumber(), before + 1);

    // The torch flag said on although nothing went out: it follows what was sent.
    EXPECT_FALSE(host.SetTorch(true));
    EXPECT_FALSE(host.IsTorchOn());
}

TEST_F(HostFixture, TorchOnPassesTheOutputGateAndOffAlwaysGoesOut) {
    OpenLink();
    runtime.boardSafety = kSafetyEStopLatched;
    EXPECT_FALSE(host.SetTorch(true));
    EXPECT_FALSE(host.IsTorchOn());
    runtime.boardSafety = 0;
    softEStopLatch = 1;
    EXPECT_FALSE(host.SetTorch(true));
    softEStopLatch = 0;
    ASSERT_TRUE(host.SetTorch(true));
    EXPECT_TRUE(host.IsTorchOn());
    std::vector<uint8_t> packet = Receive();
    ASSERT_FALSE(packet.empty());
    EXPECT_EQ(packet[3], static_cast<uint8_t>(PacketType::SetOut1));

    runtime.boardSafety = kSafetyEStop;
    EXPECT_TRUE(host.SetTorch(false));
    EXPECT_FALSE(host.IsTorchOn());
    packet = Receive();
    ASSERT_FALSE(packet.empty());
    EXPECT_EQ(packet[3], static_cast<uint8_t>(PacketType::SetOut1));
}

// A feed of 1e12 mm/min went out as 1.7e10 mm/s: speeds are held to the axes' limits.
TEST(MachineMacroHost, FeedSpeedIsHeldToTheAxisLimits) {
    PlannerLimits limits;
    limits.xMaxSpeedMmMin = 6000;
    limits.yMaxSpeedMmMin = 3000;
    limits.zMaxSpeedMmMin = 600;
    struct Case {
        const char* name;
        double to[3];
        double speedMmS, expected;
    } cases[] = {
        {"slower than the limit", {50, 0, 0}, 20, 20},
        {"X at most 100 mm/s", {50, 0, 0}, 1e12 / 60, 100},
        {"Z at most 10 mm/s", {0, 0, -5}, 500, 10},
        {"diagonal: Y is the slowest", {30, 40, 0}, 1e6, 62.5},
        {"zero length: the slowest axis", {0, 0, 0}, 1e6, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(ClampMoveSpeed(c.speedMmS, 0, 0, 0, c.to[0], c.to[1], c.to[2], limits),
                    c.expected, 1e-9);
    }
    EXPECT_EQ(ClampMoveSpeed(1e6, 0, 0, 0, 1, 1, 1, PlannerLimits{}), 1e6);  // no limits known
}

TEST_F(HostFixture, RapidMoveGoesOutWithItsOwnSpeed) {
    OpenLink();
    session.limits.xMaxSpeedMmMin = 6000;
    const uint32_t segment = host.MoveTo(0, 0, 0, 50, 0, 0, 1.0, true);
    ASSERT_NE(segment, 0u);
    const std::vector<uint8_t> packet = Receive();
    ASSERT_EQ(packet.size(), 60u);
    EXPECT_EQ(packet[3], static_cast<uint8_t>(PacketType::Move));
    EXPECT_EQ(ReadU32(&packet[8]), segment);
    EXPECT_FLOAT_EQ(ReadF32(&packet[24]), 50.0f);   // end X
    EXPECT_FLOAT_EQ(ReadF32(&packet[44]), 0.0f);    // entry speed
    EXPECT_FLOAT_EQ(ReadF32(&packet[52]), 100.0f);  // cruise speed, mm/s
    EXPECT_EQ(packet[56], 1);                       // rapid

    // A feed move keeps its speed when the axes allow it, even with zero length.
    const uint32_t next = host.MoveTo(5, 5, 5, 5, 5, 5, 12.5, false);
    EXPECT_EQ(next, segment + 1);
    std::vector<uint8_t> feed = Receive();
    ASSERT_EQ(feed.size(), 60u);
    EXPECT_FLOAT_EQ(ReadF32(&feed[52]), 12.5f);
    EXPECT_EQ(feed[56], 0);

    // One far too fast is held to the X limit.
    ASSERT_NE(host.MoveTo(0, 0, 0, 50, 0, 0, 1e12, false), 0u);
    feed = Receive();
    ASSERT_EQ(feed.size(), 60u);
    EXPECT_FLOAT_EQ(ReadF32(&feed[52]), 100.0f);
}

TEST_F(HostFixture, ProbeRequestAndResult) {
    OpenLink();
    PlannerAxisValues axes;
    axes.xStepsPerMm = 100;
    axes.yStepsPerMm = 0;  // reports 0 mm
    axes.zStepsPerMm = 400;
    axisLimits.Store(axes);

    double x = 9, y = 9, z = 9;
    EXPECT_EQ(host.GetProbeResult(x, y, z), -1);
    EXPECT_EQ(x, 9);

    // A request whose reply comes late: only the reply to the latest request is kept.
    ASSERT_TRUE(host.ProbeMove(3, -1, 2.5, 40));
    const std::vector<uint8_t> early = Receive();
    ASSERT_EQ(early.size(), 20u);
    session.limits.zMaxSpeedMmMin = 600;  // 10 mm/s
    ASSERT_TRUE(host.ProbeMove(3, -1, 1e6, 40));  // held to the Z limit
    const std::vector<uint8_t> fast = Receive();
    ASSERT_EQ(fast.size(), 20u);
    EXPECT_FLOAT_EQ(ReadF32(&fast[12]), 10.0f);
    ASSERT_TRUE(host.ProbeMove(3, -1, 2.5, 40));
    const std::vector<uint8_t> request = Receive();
    ASSERT_EQ(request.size(), 20u);
    EXPECT_EQ(request[3], static_cast<uint8_t>(PacketType::ProbeMove));
    EXPECT_EQ(request[8], 3);
    EXPECT_EQ(static_cast<int8_t>(request[9]), -1);
    EXPECT_FLOAT_EQ(ReadF32(&request[12]), 2.5f);
    EXPECT_FLOAT_EQ(ReadF32(&request[16]), 40.0f);

    // The board answers the request's sequence: contact at 1000, 555 and -800 steps.
    uint8_t reply[24] = {0x9A, 0x3C, 1, static_cast<uint8_t>(PacketType::ProbeResult)};
    std::memcpy(&reply[4], &request[4], 4);
    reply[8] = 1;
    WriteU32(&reply[12], 1000);
    WriteU32(&reply[16], 555);
    WriteU32(&reply[20], static_cast<uint32_t>(-800));
    ASSERT_EQ(board.SendTo(reply, sizeof reply, {0x7F000001, runtime.client.LocalEndpoint().port}),
              24);
    ControllerStatus status;
    ASSERT_TRUE(WaitUntil([&] { return runtime.client.PollStatus(status) == PollResult::Other; }));

    std::memcpy(&reply[4], &early[4], 4);  // the earlier request's late reply
    reply[8] = 0;
    ASSERT_EQ(board.SendTo(reply, sizeof reply, {0x7F000001, runtime.client.LocalEndpoint().port}),
              24);
    ASSERT_TRUE(WaitUntil([&] { return runtime.client.PollStatus(status) == PollResult::Other; }));

    EXPECT_EQ(host.GetProbeResult(x, y, z), 1);
    EXPECT_DOUBLE_EQ(x, 10);
    EXPECT_DOUBLE_EQ(y, 0);
    EXPECT_DOUBLE_EQ(z, -2);
    EXPECT_EQ(host.GetProbeResult(x, y, z), -1);  // once only
}

TEST_F(HostFixture, LengthTextsFollowTheDisplayUnit) {
    const uint8_t saved = inchMode;
    inchMode = 0;
    EXPECT_EQ(host.FormatLength(12.345, 1), "12.3 mm");
    inchMode = 1;
    EXPECT_EQ(host.FormatLength(12.345, 1), "0.486 in");
    inchMode = saved;
}

TEST_F(HostFixture, PromptsGoThroughTheQueue) {
    host.MacroPromptStart("x", true);
    EXPECT_EQ(host.GetPromptResult(), -1);
    ui.Drain();
    EXPECT_EQ(host.GetPromptResult(), 1);
    host.MacroPromptCancel();
    ui.Drain();
    EXPECT_EQ(ui.endPromptCalls, 1);
}

}  // namespace
