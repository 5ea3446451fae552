// The status and feed threads streaming planned programs to the board simulator.

#include <cstdio>

#include "integration/RuntimeSimFixture.h"
#include "machine/SingleMove.h"

using namespace runtimesim;

namespace {

struct RuntimeStreamTest : RuntimeSim {};

TEST_F(RuntimeStreamTest, APlannedProgramRunsToTheEndEveryEntryOnceInOrder) {
    sim.SetTimeFactor(4);
    auto list = Circle(360, 15, 60);  // 360 chords of 0.26 mm
    for (int k = 0; k < 40; ++k) list.push_back(Chord(k, 0, k + 1, 0, 80));
    const auto planned = Planned(list);
    Install(planned);
    runtime.StartThreads();
    ASSERT_TRUE(RunsToTheEnd(planned.size())) << "sent " << SendPosition() << " of "
                                              << planned.size();

    const auto records = Segments();
    const auto trace = MovesTraced();
    ASSERT_EQ(records.size(), trace.size()) << "every entry executed exactly once";
    EXPECT_EQ(records.size() + 1, sim.Trace().size()) << "and the run's marker before them";
    for (size_t k = 0; k < trace.size(); ++k) {
        ASSERT_NE(0u, records[k].segmentNumber) << "record " << k;
        EXPECT_EQ(records[k].segmentNumber, trace[k].number) << "entry " << k << " in order";
        EXPECT_TRUE(trace[k].completed) << "entry " << k;
        EXPECT_NEAR(records[k].endX, trace[k].end[0], 1e-4) << "entry " << k;
        EXPECT_NEAR(records[k].endY, trace[k].end[1], 1e-4) << "entry " << k;
    }
    const uint32_t last = records.back().segmentNumber;
    EXPECT_EQ(last, runtime.lastSentSeg.load());
    EXPECT_TRUE(Eventually([&] { return runtime.lastExecSeg.load() == last; }))
        << "the status thread reports the last number executed";
    EXPECT_GT(statusEvents.load(), 0);
    EXPECT_EQ(0u, sim.State().diag.dropped);
}

TEST_F(RuntimeStreamTest, AReverseFromTheMiddleWalksBackToTheStartAndStopsAtCorners) {
    sim.SetTimeFactor(4);
    // A square of side 20, four chords per side.
    std::vector<MotionSegment> square;
    const double corner[5][2] = {{0, 0}, {20, 0}, {20, 20}, {0, 20}, {0, 0}};
    for (int side = 0; side < 4; ++side)
        for (int k = 0; k < 4; ++k) {
            const double t0 = k / 4.0, t1 = (k + 1) / 4.0;
            const double* a = corner[side];
            const double* b = corner[side + 1];
            square.push_back(Chord(a[0] + (b[0] - a[0]) * t0, a[1] + (b[1] - a[1]) * t0,
                                   a[0] + (b[0] - a[0]) * t1, a[1] + (b[1] - a[1]) * t1, 40));
        }
    const auto planned = Planned(square);

    // Forward up to the middle of the third side (records 0..9), where the job "paused".
    Install(Planned(std::vector<MotionSegment>(square.begin(), square.begin() + 10)));
    runtime.StartThreads();
    ASSERT_TRUE(RunsToTheEnd(10));
    const size_t forwardEntries = sim.Trace().size();

    runtime.paused = 1;
    runtime.feedEnable = 0;
    runtime.feedMmMin = 2400;  // the reverse feed, 40 mm/s
    Install(planned);
    runtime.reverse.next = 9;
    runtime.reverse.Go();
    ASSERT_TRUE(Eventually([&] { return runtime.reverse.AtStart(); }));
    ASSERT_TRUE(Eventually([&] { return BoardIdle() && sim.Trace().size() == forwardEntries + 10; }))
        << "trace " << sim.Trace().size() << " forward " << forwardEntries << " idle " << BoardIdle()
        << " queue " << sim.State().status.queueFill << " diag rejected " << sim.State().diag.rejected
        << " dropped " << sim.State().diag.dropped;

    const auto trace = sim.Trace();
    for (size_t k = 0; k < 10; ++k) {
        const auto& e = trace[forwardEntries + k];
        const auto& record = planned[9 - k];
        EXPECT_TRUE(e.completed) << "reverse entry " << k;
        EXPECT_NEAR(record.startX, e.end[0], 1e-4) << "reverse entry " << k;
        EXPECT_NEAR(record.startY, e.end[1], 1e-4) << "reverse entry " << k;
        const bool endsAtCorner = (9 - k) % 4 == 0;  // record starts a side
        if (endsAtCorner) {
            EXPECT_EQ(0, e.plannedExit) << "reverse entry " << k;
            EXPECT_LT(e.actualEnd, 1e-3) << "reverse entry " << k << " stops at the corner";
        } else {
            EXPECT_GT(e.plannedExit, 0) << "reverse entry " << k << " runs on";
        }
    }
    const auto state = sim.State();
    EXPECT_NEAR(0, state.positionMm[0], 1e-3);
    EXPECT_NEAR(0, state.positionMm[1], 1e-3);
    EXPECT_FALSE(runtime.reverse.Feeding());
    for (const auto& e : trace)
        EXPECT_FALSE(e.underrun) << "entry " << e.number << " planned " << e.plannedEntry << "/"
                                 << e.plannedCruise << "/" << e.plannedExit << " actual "
                                 << e.actualStart << "/" << e.actualMax << "/" << e.actualEnd;
}

TEST_F(RuntimeStreamTest, AQueueFillAbove255GivesCreditZero) {
    sim.SetQueueCapacity(400);
    runtime.feedEnable = 0;  // only the status thread works here
    // 300 slow entries, sent by hand so that they stay queued.
    std::vector<SegmentEntry> entries(16);
    for (int batch = 0; batch < 19; ++batch) {
        for (int k = 0; k < 16; ++k) {
            const int n = batch * 16 + k;
            SegmentEntry e;
            e.startX = float(n) * 0.1f;
            e.endX = float(n + 1) * 0.1f;
            e.entrySpeed = e.exitSpeed = e.cruiseSpeed = 0.5f;
            entries[k] = e;
        }
        ASSERT_TRUE(runtime.client.SendSegmentBatch(entries.data(), 16));
    }
    ASSERT_TRUE(Eventually([&] { return sim.State().status.queueFill > 255; }));
    runtime.StartThreads();
    const uint32_t rounds = runtime.statusRounds.load();
    ASSERT_TRUE(Eventually([&] { return runtime.statusRounds.load() >= rounds + 2; }));
    EXPECT_GT(runtime.boardQueueFill.load(), 255);
    EXPECT_EQ(0, runtime.sendCredit.load());
    runtime.client.SendSimple(TypeByte(PacketType::StopMotion));
}

// The wait before a dwell used to hang for ever when the board lost an entry.
TEST_F(RuntimeStreamTest, ADroppedEntryBeforeADwellAbortsTheJob) {
    auto list = Planned({Chord(0, 0, 1, 0, 20), Chord(1, 0, 2, 0, 20), Chord(2, 0, 3, 0, 20)});
    list.push_back(runtimetest::Dwell(0.1f));
    list.push_back(Chord(3, 0, 4, 0, 20));
    // The client numbers from 1 and nothing else takes numbers here: the run's marker is 1 (the
    // board forgot its numbers at the handshake), the third entry 4.
    sim.DropSegment(4);
    Install(list);
    runtime.StartThreads();
    ASSERT_TRUE(Eventually([&] { return host.waitsAbandoned.load() == 1; }));
    EXPECT_EQ(1, runtime.stop.load());
    EXPECT_EQ(3u, SendPosition()) << "the dwell was never passed";
    EXPECT_EQ(2u, MovesTraced().size());
}

TEST_F(RuntimeStreamTest, ASingleMoveGoesOutAsOneMovePacketWithItsNumber) {
    sim.SetTimeFactor(4);
    MotionSegment move = runtimetest::Straight(0, 0, 5, 0, 0);  // unplanned feed move
    FeedInputs feed;
    feed.feedMmMin = 600;
    ASSERT_TRUE(SendSingleSegment(runtime.client, move, feed, host.limits));
    ASSERT_NE(0u, move.segmentNumber);
    ASSERT_TRUE(Eventually([&] { return sim.Trace().size() == 1 && BoardIdle(); }));
    const auto e = sim.Trace()[0];
    EXPECT_EQ(move.segmentNumber, e.number);
    EXPECT_EQ(0, e.plannedEntry);
    EXPECT_NEAR(10, e.plannedCruise, 1e-4);
    EXPECT_NEAR(5, e.end[0], 1e-4);
}

// Small holes at a plasma table's acceleration: chords of 0.025 mm that the arc's own limit,
// sqrt(a R) = 22 mm/s, would run at about 890 entries a second, more than the link carries. The
// plan holds them to what the feed sustains, and every entry the board had in time runs at the
// speed planned for it.
//
// The board runs in real time, at half speed. Whether it ever runs dry is the PC's timing, not
// the plan's: a PC whose threads do not run (a heavily loaded machine stalls a process for 50 to
// 800 ms now and then) lets any board run dry, and the rate the
// feed sustains in real time is measured by quilm_feed_rate_bench. An underrun is reported with
// how late the next batch came, beyond the link's 20 ms pacing after the last entries reached the
// board; the entries after it speed up again from rest and are not held to the planned speed
// until one starts at it. The dead-man is off: a PC starved for half a second is cut by a real
// board by its own rule (SimDeadMan), which is not what this test is about.
TEST_F(RuntimeStreamTest, DenseTinyArcsAtAHighAccelerationRunAtThePlannedSpeedWhenFedInTime) {
    sim.SetTimeFactor(0.5);
    sim.SetDeadManMs(0);
    board.xMaxAccelMmS2 = board.yMaxAccelMmS2 = board.zMaxAccelMmS2 = 1000;
    board.xMaxSpeedMmMin = board.yMaxSpeedMmMin = 12000;
    ASSERT_TRUE(runtime.client.SendSetConfig(board));
    std::vector<MotionSegment> holes;
    for (int k = 0; k < 12; ++k) {  // full circles of radius 0.5 about (0.5, 0)
        MotionSegment arc;
        arc.kind = MotionSegment::kArc;
        arc.code = 3;
        arc.i = 0.5f;
        arc.r = 0.5f;
        arc.cruiseSpeed = 50;
        arc.line = k;
        holes.push_back(arc);
    }
    const auto planned = Planned(Planner::BuildSegments(holes));
    ASSERT_EQ(12u * 126u, planned.size());
    Install(planned);
    runtime.StartThreads();
    ASSERT_TRUE(RunsToTheEnd(planned.size(), 60s))
        << "sent " << SendPosition() << " executed " << sim.Trace().size() << " idle "
        << BoardIdle() << " queue " << sim.State().status.queueFill << " dropped "
        << sim.State().diag.dropped << " stop " << int(runtime.stop.load());
    EXPECT_EQ(0u, sim.State().diag.dropped) << "the credit never overfills the board's queue";

    const auto underruns = sim.UnderrunTimes();
    EXPECT_EQ(sim.State().stats.underruns, underruns.size());
    for (const auto& u : underruns)
        std::printf("underrun: the next batch came %.1f ms later than the link's pacing allowed\n",
                    std::chrono::duration<double, std::milli>(u.after - u.entriesArrived - 20ms)
                        .count());

    const auto trace = MovesTraced();
    ASSERT_EQ(planned.size(), trace.size());
    size_t cruising = 0, checked = 0;
    bool recovering = false;  // after an underrun, until the board is back at the planned speed
    for (size_t k = 0; k < trace.size(); ++k) {
        const auto& e = trace[k];
        EXPECT_LE(e.plannedCruise / planned[k].length, Planner::kMaxEntriesPerSecond * 1.0001)
            << "entry " << k;
        // Chords at full speed: their planned speeds differ only by the rounding of the
        // lengths they are capped by.
        const double steady = 1e-3 * e.plannedCruise;
        if (e.underrun) {
            recovering = true;
            continue;
        }
        if (recovering && std::fabs(e.plannedEntry - e.actualStart) < 2 * steady) recovering = false;
        if (recovering) continue;
        ++checked;
        if (std::fabs(e.plannedEntry - e.plannedCruise) < steady &&
            std::fabs(e.plannedExit - e.plannedCruise) < steady) {
            ++cruising;
            EXPECT_NEAR(e.plannedCruise, e.actualStart, 2 * steady) << "entry " << k;
            EXPECT_NEAR(e.plannedCruise, e.actualMax, 2 * steady) << "entry " << k;
            EXPECT_NEAR(e.plannedCruise, e.actualEnd, 2 * steady) << "entry " << k;
        }
    }
    EXPECT_GT(checked, trace.size() / 2) << underruns.size() << " underruns";
    EXPECT_GT(cruising, checked * 9 / 10) << "the holes run at their planned speed";
}

}  // namespace
