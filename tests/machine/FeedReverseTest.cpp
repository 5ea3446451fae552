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
            runtime.reverseMemory = {};
            runtime.segmentMap.clear();
        }
        runtime.reverseStart = from;
        runtime.reverse = 1;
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
    EXPECT_EQ(0, runtime.reverse.load());
    EXPECT_EQ(1, runtime.reverseAtStart.load());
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
    // Reverse entries are mapped but leave the records' numbers and lastSentSeg alone.
    EXPECT_EQ(8u, MapSize());
    EXPECT_EQ(0u, runtime.lastSentSeg.load());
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
    EXPECT_EQ(19u, runtime.reverseStart.load());
    EXPECT_EQ(1, runtime.reverse.load());
    EXPECT_EQ(20, runtime.FeedStep(100));
    EXPECT_EQ(1, runtime.reverseAtStart.load());
    EXPECT_FLOAT_EQ(0.f, link.AllEntries().back().endX);
}

TEST_F(FeedReverseTest, FirstEntryStartsAtTheAnchor) {
    Install(Line(5));
    {
        std::lock_guard<std::mutex> lock(runtime.programLock);
        runtime.pauseAnchor = {3.5, 0.25, 0};
    }
    StartReverse(3);
    runtime.anchorStartReverse = 1;
    runtime.FeedStep(100);
    const auto sent = link.AllEntries();
    ASSERT_EQ(4u, sent.size());
    EXPECT_FLOAT_EQ(3.5f, sent[0].startX);
    EXPECT_FLOAT_EQ(0.25f, sent[0].startY);
    EXPECT_FLOAT_EQ(3.f, sent[0].endX);
    EXPECT_EQ(0, runtime.anchorStartReverse.load());
}

TEST_F(FeedReverseTest, AFailedBatchEndsTheReverse) {
    Install(Line(40));
    link.FailBatch(1);
    StartReverse(39);
    runtime.FeedStep(100);
    EXPECT_EQ(1, host.reverseFailures.load());
    EXPECT_EQ(0, runtime.reverse.load());
    EXPECT_EQ(0, runtime.reverseAtStart.load());
    EXPECT_EQ(1u, link.Batches().size());
}

TEST_F(FeedReverseTest, APauseDuringTheReverseHoldsTheRestBack) {
    Install(Line(40));
    link.OnBatch([&] { runtime.reverse = 0; });  // the Pause button clears reverse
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
