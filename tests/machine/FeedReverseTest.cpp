// Reverse feeding, the reverse speeds, and the speeds of single moves.

#include <cmath>

#include "machine/FeedSpeeds.h"
#include "machine/RuntimeTestFakes.h"
#include "machine/SingleMove.h"

using namespace runtimetest;

namespace {

PlannerLimits Limits(double speedMmMin, double accel) {
    PlannerLimits l;
    l.xMaxSpeedMmMin = l.yMaxSpeedMmMin = l.zMaxSpeedMmMin = speedMmMin;
    l.xMaxAccelMmS2 = l.yMaxAccelMmS2 = l.zMaxAccelMmS2 = accel;
    return l;
}

struct FeedReverseTest : RuntimeFixture {
    FeedReverseTest() {
        host.limits = Limits(6000, 500);
        runtime.feedMmMin = 1200;  // reverse feed 20 mm/s
        runtime.feedEnable = 0;
        runtime.paused = 1;
    }
    // Starts a reverse at list index `from`, as run control does.
    void StartReverse(uint32_t from) {
        {
            std::lock_guard<std::mutex> lock(runtime.programLock);
            runtime.reverse.PlaceLocked(from);
            runtime.segmentMap.clear();
        }
        runtime.reverse.Go();
    }
};

// A square of side 20 with every side in two chords, and an item between two chords.
std::vector<MotionSegment> Square() {
    std::vector<MotionSegment> list;
    const double p[5][2] = {{0, 0}, {20, 0}, {20, 20}, {0, 20}, {0, 0}};
    for (int side = 0; side < 4; ++side) {
        const double mx = (p[side][0] + p[side + 1][0]) / 2, my = (p[side][1] + p[side + 1][1]) / 2;
        list.push_back(Straight(p[side][0], p[side][1], mx, my));
        if (side == 1) list.push_back(MItem(8));
        list.push_back(Straight(mx, my, p[side + 1][0], p[side + 1][1]));
    }
    return list;
}

TEST_F(FeedReverseTest, ASquareWalksBackToTheStartAndStopsAtEveryCorner) {
    const auto list = Square();
    Install(list);
    StartReverse(static_cast<uint32_t>(list.size() - 1));
    runtime.FeedStep(100);

    const auto sent = link.AllEntries();
    ASSERT_EQ(8u, sent.size()) << "the M item is passed over";
    EXPECT_EQ(8, runtime.itemsConsumed.load());
    EXPECT_FALSE(runtime.reverse.Feeding());
    EXPECT_TRUE(runtime.reverse.AtStart());
    for (size_t k = 0; k < sent.size(); ++k) {
        const auto& e = sent[k];
        if (k > 0) {
            EXPECT_FLOAT_EQ(sent[k - 1].endX, e.startX) << "entry " << k << " continues the path";
            EXPECT_FLOAT_EQ(sent[k - 1].endY, e.startY) << k;
        }
        const bool endsAtCorner = (k % 2) == 1;  // the second chord of each side
        if (endsAtCorner) {
            EXPECT_EQ(0.f, e.exitSpeed) << "entry " << k << " stops at the corner";
        } else {
            EXPECT_GT(e.exitSpeed, 0.f) << "entry " << k << " runs straight on";
        }
        const bool startsAtCorner = (k % 2) == 0;
        if (startsAtCorner) {
            EXPECT_EQ(0.f, e.entrySpeed) << k;
        }
        EXPECT_LE(e.cruiseSpeed, 20.f + 1e-4f) << k;
        EXPECT_NE(0u, e.number) << k;
    }
    EXPECT_FLOAT_EQ(0.f, sent.back().endX);
    EXPECT_FLOAT_EQ(0.f, sent.back().endY);
    // Reverse entries are mapped and counted in lastSentSeg but leave the records' numbers.
    EXPECT_EQ(8u, MapSize());
    EXPECT_EQ(sent.back().number, runtime.lastSentSeg.load());
    for (size_t k = 0; k < list.size(); ++k) EXPECT_EQ(0u, Record(k).segmentNumber) << k;
}

TEST_F(FeedReverseTest, ArcChordsRunThroughWithoutStopping) {
    std::vector<MotionSegment> list;
    const double r = 50, step = 0.1;  // 5.7 degrees per chord
    for (int k = 0; k < 10; ++k)
        list.push_back(Straight(r * std::cos(k * step), r * std::sin(k * step),
                                r * std::cos((k + 1) * step), r * std::sin((k + 1) * step)));
    Install(list);
    StartReverse(9);
    runtime.FeedStep(100);
    const auto sent = link.AllEntries();
    ASSERT_EQ(10u, sent.size());
    for (size_t k = 0; k + 1 < sent.size(); ++k) EXPECT_GT(sent[k].exitSpeed, 0.f) << k;
    EXPECT_EQ(0.f, sent.back().exitSpeed) << "the start of the list has nothing after it";
}

TEST_F(FeedReverseTest, CreditBoundsTheStepAndTheNextStepGoesOn) {
    Install(Line(40));
    StartReverse(39);
    EXPECT_EQ(20, runtime.FeedStep(20));
    EXPECT_EQ((std::vector<size_t>{16, 4}), link.BatchSizes());
    EXPECT_EQ(19u, runtime.reverse.next.load());
    EXPECT_TRUE(runtime.reverse.Feeding());
    EXPECT_EQ(20, runtime.FeedStep(100));
    EXPECT_TRUE(runtime.reverse.AtStart());
    EXPECT_FLOAT_EQ(0.f, link.AllEntries().back().endX);
}

TEST_F(FeedReverseTest, FirstEntryStartsAtTheAnchor) {
    Install(Line(5));
    {
        std::lock_guard<std::mutex> lock(runtime.programLock);
        runtime.pauseAnchor = {3.5, 0.25, 0};
    }
    StartReverse(3);
    runtime.reverse.anchorStart = 1;
    runtime.FeedStep(100);
    const auto sent = link.AllEntries();
    ASSERT_EQ(4u, sent.size());
    EXPECT_FLOAT_EQ(3.5f, sent[0].startX);
    EXPECT_FLOAT_EQ(0.25f, sent[0].startY);
    EXPECT_FLOAT_EQ(3.f, sent[0].endX);
    EXPECT_EQ(0, runtime.reverse.anchorStart.load());
}

TEST_F(FeedReverseTest, AFailedBatchEndsTheReverse) {
    Install(Line(40));
    link.FailBatch(1);
    StartReverse(39);
    runtime.FeedStep(100);
    EXPECT_EQ(1, host.reverseFailures.load());
    EXPECT_FALSE(runtime.reverse.Feeding());
    EXPECT_FALSE(runtime.reverse.AtStart());
    EXPECT_EQ(1u, link.Batches().size());
}

TEST_F(FeedReverseTest, APauseDuringTheReverseHoldsTheRestBack) {
    Install(Line(40));
    link.OnBatch([&] { runtime.reverse.Halt(); });  // the Pause button clears reverse
    StartReverse(39);
    runtime.FeedStep(100);
    EXPECT_EQ(1u, link.Batches().size());
    EXPECT_EQ(0, host.reverseFailures.load());
}

TEST_F(FeedReverseTest, AStopRequestKeepsTheReverseFromRunning) {
    Install(Line(10));
    StartReverse(9);
    runtime.stopPend = 1;
    EXPECT_EQ(0, runtime.FeedStep(100));
    EXPECT_TRUE(link.Batches().empty());
}

TEST(ReverseSpeedsTest, RapidsRunAtTheAxisLimitAndFeedsAtTheReverseFeed) {
    const PlannerLimits limits = Limits(6000, 1000);  // 100 mm/s per axis
    const struct {
        const char* name;
        MotionSegment record;
        double cap;  // mm/s
    } rows[] = {
        {"feed move along X: the reverse feed", Straight(0, 0, 100, 0, 10, 1), 20},
        {"rapid along X: the X limit", Straight(0, 0, 100, 0, 10, 0), 100},
        {"rapid on the diagonal: both axes at their limit", Straight(0, 0, 100, 100, 10, 0),
         100 * std::sqrt(2.0)},
    };
    for (const auto& row : rows) {
        ReverseMemory memory;
        // Walk the record backwards with a long straight-on record after it.
        MotionSegment next = row.record;
        const float dx = row.record.endX - row.record.startX,
                    dy = row.record.endY - row.record.startY;
        next.startX -= dx, next.endX -= dx, next.startY -= dy, next.endY -= dy;
        const auto& r = row.record;
        const ReverseSpeeds v = ComputeReverseSpeeds(r, r.endX, r.endY, 0, r.startX, r.startY, 0,
                                                     &next, 20, limits, memory);
        EXPECT_EQ(0, v.entry) << row.name;
        EXPECT_NEAR(row.cap, v.cruise, 1e-6) << row.name;
        EXPECT_NEAR(row.cap, v.exit, 1e-6) << row.name;
        EXPECT_TRUE(memory.valid) << row.name;
        EXPECT_NEAR(row.cap, memory.exitSpeed, 1e-6) << row.name;
    }
}

// Reverse feeding bounded acceleration only: an entry ran into a short last chord faster than
// that chord could stop from.
TEST(ReverseSpeedsTest, ExitIsBoundedByWhatTheNextEntryCanStopFrom) {
    const PlannerLimits limits = Limits(6000, 100);
    ReverseMemory memory;
    const MotionSegment longOne = Straight(0, 0, 50, 0, 10, 0);  // fed from 50 to 0
    const MotionSegment shortNext = Straight(-0.02, 0, 0, 0, 10, 0);  // then from 0 to -0.02
    const ReverseSpeeds v =
        ComputeReverseSpeeds(longOne, 50, 0, 0, 0, 0, 0, &shortNext, 20, limits, memory);
    const double stopFrom = std::sqrt(2.0 * 100 * 0.02);  // 2 mm/s
    EXPECT_NEAR(stopFrom, v.exit, 1e-4);
    // And the short one, entered at that speed, can stop within itself.
    const ReverseSpeeds w =
        ComputeReverseSpeeds(shortNext, 0, 0, 0, -0.02, 0, 0, nullptr, 20, limits, memory);
    EXPECT_NEAR(v.exit, w.entry, 1e-6);
    EXPECT_EQ(0, w.exit);
}

TEST(ReverseSpeedsTest, ExitRespectsTheAccelerationFromTheEntry) {
    const PlannerLimits limits = Limits(6000, 100);
    ReverseMemory memory;
    const MotionSegment shortOne = Straight(0, 0, 0.5, 0, 10, 0);
    const MotionSegment next = Straight(-50, 0, 0, 0, 10, 0);
    const ReverseSpeeds v =
        ComputeReverseSpeeds(shortOne, 0.5, 0, 0, 0, 0, 0, &next, 20, limits, memory);
    EXPECT_NEAR(std::sqrt(2.0 * 100 * 0.5), v.exit, 1e-6);  // 10 mm/s from standstill
}

TEST(ReverseSpeedsTest, AnEmptyRecordKeepsTheRememberedSpeed) {
    const PlannerLimits limits = Limits(6000, 100);
    ReverseMemory memory;
    const MotionSegment empty = Straight(1, 1, 1, 1);
    ReverseSpeeds v = ComputeReverseSpeeds(empty, 1, 1, 0, 1, 1, 0, nullptr, 20, limits, memory);
    EXPECT_NEAR(kMinSpeedMmS, v.cruise, 1e-12);
    memory.valid = true;
    memory.exitSpeed = 7;
    v = ComputeReverseSpeeds(empty, 1, 1, 0, 1, 1, 0, nullptr, 20, limits, memory);
    EXPECT_EQ(7, v.entry);
    EXPECT_EQ(7, v.exit);
    EXPECT_EQ(7, v.cruise);
}

TEST(SingleMoveTest, MaxFeedForMove) {
    const struct {
        const char* name;
        PlannerLimits limits;
        double dx, dy, dz;
        double mmPerS;
    } rows[] = {
        {"100 mm in X at 12000 mm/min", [] {
             PlannerLimits l;
             l.xMaxSpeedMmMin = 12000;
             return l;
         }(), 100, 0, 0, 200},
        {"every maximum 0", PlannerLimits{}, 100, 50, 0, 0},
        {"no displacement", Limits(6000, 10), 0, 0, 0, 0},
        {"the slowest axis decides", [] {
             PlannerLimits l = Limits(6000, 10);
             l.zMaxSpeedMmMin = 600;
             return l;
         }(), 10, 0, 10, std::sqrt(200.0) / (10.0 / 600) / 60},
    };
    for (const auto& row : rows)
        EXPECT_NEAR(row.mmPerS, MaxFeedForMove(row.limits, row.dx, row.dy, row.dz), 1e-9)
            << row.name;
}

TEST(SingleMoveTest, SpeedsOfASingleMove) {
    FeedInputs feed;
    feed.feedMmMin = 600;
    const struct {
        const char* name;
        MotionSegment record;
        PlannerLimits limits;
        float entry, exit, cruise;
    } rows[] = {
        {"unplanned feed: the programmed feed as cruise", Straight(0, 0, 1, 0, 0), {}, 0, 0, 10},
        {"rapid with no axis maximum: 1/60 mm/s", Straight(0, 0, 1, 0, 0, 0), {}, 0, 0,
         1.f / 60},
        {"rapid at the axis limit", Straight(0, 0, 1, 0, 0, 0), Limits(12000, 10), 0, 0, 200},
        {"planned speeds are kept", [] {
             auto r = Straight(0, 0, 1, 0, 0);
             r.entrySpeed = 2, r.exitSpeed = 3, r.cruiseSpeed = 4;
             return r;
         }(), {}, 2, 3, 4},
    };
    for (const auto& row : rows) {
        const SegmentEntry e =
            SingleMoveEntry(row.record, SingleMoveSpeed(row.record, feed, row.limits));
        EXPECT_FLOAT_EQ(row.entry, e.entrySpeed) << row.name;
        EXPECT_FLOAT_EQ(row.exit, e.exitSpeed) << row.name;
        EXPECT_FLOAT_EQ(row.cruise, e.cruiseSpeed) << row.name;
    }
}

TEST(SingleMoveTest, AClosedLinkFailsAndLeavesTheRecordUnnumbered) {
    ControllerClient client;
    MotionSegment record = Straight(0, 0, 1, 0);
    EXPECT_FALSE(SendSingleSegment(client, record, FeedInputs{}, PlannerLimits{}));
    EXPECT_EQ(0u, record.segmentNumber);
}

}  // namespace

// Output 1 over a reverse and over the start of the forward run after it: a rapid, and the
// region before an M3 or after an M5, never runs with it on.
namespace torch {

// X: rapid 0-5, M3, cuts 5-10 and 10-15, M5, rapid 15-20, M3, cut 20-25.
std::vector<MotionSegment> TwoCuts() {
    return {Straight(0, 0, 5, 0, 100, 0), MItem(3, 800), Straight(5, 0, 10, 0),
            Straight(10, 0, 15, 0),       MItem(5),      Straight(15, 0, 20, 0, 100, 0),
            MItem(3, 900),                Straight(20, 0, 25, 0)};
}

// The board as a status would show it after the session host's M code.
void FollowTheHost(FakeHost& host, MachineRuntime& runtime) {
    host.onMcode = [&] {
        const int code = host.Executed().back().first;
        const uint8_t on = code == 3 || code == 4;
        runtime.output1On = on;
        runtime.boardIo = on ? kIoOutput1 : 0;
    };
}

}  // namespace torch

// A reverse runs dark: output 1 found on (lit by hand in the pause; the pause itself switched
// it off) goes off before the first reverse entry, in a cut as on a rapid.
TEST_F(FeedReverseTest, AReverseSwitchesOutputOneOffBeforeItsFirstEntry) {
    struct Row {
        const char* name;
        uint32_t from;     // list index the reverse starts at
        bool torchOn;      // output 1 as the pause left it
        int entriesBefore; // entries sent before the M5 (-1: no M5 at all)
    } rows[] = {
        {"from the second cut", 7, true, 0},
        {"from the first cut", 3, true, 0},
        {"from the rapid between the cuts", 5, true, 0},
        {"from a cut with the torch already off: nothing to switch", 7, false, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        host.ClearExecuted();
        link.ClearWire();
        const size_t sentBefore = link.AllEntries().size();
        Install(torch::TwoCuts());
        torch::FollowTheHost(host, runtime);
        runtime.output1On = row.torchOn;
        runtime.boardIo = row.torchOn ? kIoOutput1 : 0;
        StartReverse(row.from);
        int entriesAtM5 = -1;
        // Each step after the board executed what went before (the fake board is instant).
        for (int step = 0; step < 20 && runtime.reverse.Feeding(); ++step) {
            const size_t executedBefore = host.Executed().size();
            runtime.FeedStep(100);
            if (host.Executed().size() > executedBefore && entriesAtM5 < 0)
                entriesAtM5 = static_cast<int>(link.AllEntries().size() - sentBefore);
            BoardCaughtUp();
        }
        EXPECT_FALSE(runtime.reverse.Feeding()) << "the reverse reached the start";
        EXPECT_EQ(row.entriesBefore, entriesAtM5);
        for (const auto& m : host.Executed()) EXPECT_EQ(5, m.first) << "a reverse never lights";
        EXPECT_EQ(0, runtime.output1On.load());
    }
}

TEST_F(FeedReverseTest, TheForwardRunAfterAReverseSetsOutputOneAsTheProgramHasIt) {
    runtime.feedEnable = 1;
    runtime.paused = 0;
    struct Row {
        const char* name;
        uint32_t from;
        bool torchOn;
        int expectedM;  // the M code run before the first entry (0: none)
        int expectedS;
    } rows[] = {
        {"inside the second cut, torch off: its own M3 again", 7, false, 3, 900},
        {"inside the first cut, torch off: its own M3 again", 3, false, 3, 800},
        {"inside a cut, torch on: nothing", 2, true, 0, 0},
        {"on the rapid, torch on: off first", 5, true, 5, 0},
        {"on the first rapid, torch off: nothing", 0, false, 0, 0},
        // The M5 ending a cut is where the run starts: lit there, the torch would pierce the
        // part standing, put out at once by the M5.
        {"at the M5 after a cut, torch off: only that M5", 4, false, 5, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        host.ClearExecuted();
        Install(torch::TwoCuts());
        torch::FollowTheHost(host, runtime);
        runtime.output1On = row.torchOn;
        runtime.boardIo = row.torchOn ? kIoOutput1 : 0;
        const size_t sentBefore = link.AllEntries().size();
        size_t entriesAtM = SIZE_MAX;
        host.onMcode = [&, follow = host.onMcode] {
            if (entriesAtM == SIZE_MAX) entriesAtM = link.AllEntries().size() - sentBefore;
            follow();
        };
        {
            std::lock_guard<std::mutex> lock(runtime.programLock);
            runtime.RestartFromLocked(row.from);
            runtime.RequestTorchCheckLocked();
        }
        runtime.FeedStep(1);
        BoardCaughtUp();
        const auto executed = host.Executed();
        if (row.expectedM == 0) {
            EXPECT_TRUE(executed.empty());
        } else {
            ASSERT_FALSE(executed.empty());
            EXPECT_EQ(row.expectedM, executed.front().first);
            EXPECT_EQ(row.expectedS, executed.front().second);
            EXPECT_EQ(0u, entriesAtM) << "before the first entry";
        }
        host.onMcode = nullptr;
    }
}

// The torch check lights output 1 only once a status asked for after it shows the board
// standing with its queue empty: the return to the pause point (Move packets sent just before
// the re-injection) runs dark to its end.
TEST_F(FeedReverseTest, TheTorchCheckLightsOnlyOnceTheBoardStands) {
    runtime.feedEnable = 1;
    runtime.paused = 0;
    const struct {
        const char* name;
        uint32_t sequence;  // of the newest status (the check's mark is 0 on this link)
        uint8_t flags;
        uint16_t qFill;
        bool lights;
    } rows[] = {
        {"a status asked for before the check", 0xFFFFFFF0u, 0, 0, false},
        {"the board still moving", 1, kFlagMotionActive, 0, false},
        {"moves still queued", 1, 0, 3, false},
        {"standing with its queue empty", 1, kFlagIdle, 0, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        host.ClearExecuted();
        Install(torch::TwoCuts());
        torch::FollowTheHost(host, runtime);
        runtime.output1On = 0;
        runtime.boardIo = 0;
        runtime.boardFlags = row.flags;
        runtime.boardQueueFill = row.qFill;
        runtime.boardStatusSequence = row.sequence;
        const size_t sentBefore = link.AllEntries().size();
        {
            std::lock_guard<std::mutex> lock(runtime.programLock);
            runtime.RestartFromLocked(3);
            runtime.RequestTorchCheckLocked();
        }
        runtime.FeedStep(10);
        const auto executed = host.Executed();
        EXPECT_EQ(row.lights, !executed.empty() && executed.front().first == 3);
        if (!row.lights) {
            EXPECT_TRUE(executed.empty());
            EXPECT_EQ(sentBefore, link.AllEntries().size()) << "nothing moves before the torch";
        }
    }
    runtime.boardFlags = 0;
    runtime.boardQueueFill = 0;
    runtime.boardStatusSequence = 0;
}
