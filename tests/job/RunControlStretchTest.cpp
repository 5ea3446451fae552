// A plan that goes into the list in stretches: the job runs its first stretch while the rest is
// planned and appended behind it. The planning thread is held before a chosen stretch, so the
// feed, a pause, a reverse and a cancel meet the list at that stretch's end.

#include "job/RunControlTable.h"

#include <cstring>
#include <string>

#include "gcode/Planner.h"
#include "job/HeldPlanning.h"

namespace runcontroltest {
namespace {

struct Instance : RunControlFixture {
    void TestBody() override {}
};

// Rapids in X and Z from (0, 0, 0): each splits into two legs, the second stopping before it
// starts, so the plan comes to rest before records 1, 3, 5 and 7 and at the end (8 records).
// With stretches of one record: [0] [1 2] [3 4] [5 6] [7], then the end.
const char* kRapids = "G0 X1 Z1\nG0 X2 Z0\nG0 X3 Z1\nG0 X4 Z0\n";
constexpr size_t kRecords = 8;


// Run pressed with one-record stretches; the planning thread held before `holdAt`.
void StartHeld(Instance& f, HeldPlan& plan) {
    f.LoadProgram(kRapids);
    f.rc.SetStretchRecords(1, 1);
    f.Status({.flags = kIdle});
    f.rc.OnBtnRunClicked();
    plan.WaitUntilHeld();
    f.Forget();
}

std::vector<float> StartXs(const std::vector<SegmentEntry>& entries) {
    std::vector<float> xs;
    for (const SegmentEntry& e : entries) xs.push_back(e.startX);
    return xs;
}

TEST(RunControlStretch, TheFeedRunsTheFirstStretchWhileTheRestIsPlanned) {
    Instance f;
    HeldPlan plan(f, 2);
    StartHeld(f, plan);
    ASSERT_EQ(f.Segments().size(), 3u) << "stretches [0] and [1 2] are in";
    EXPECT_TRUE(f.rc.Planning());
    f.Feed();
    EXPECT_EQ(f.SendPosition(), 3u);
    EXPECT_EQ(f.NewEntries().size(), 3u);

    // The board executed all of it and stands idle at the stretch's end: the job goes on.
    f.Status({.flags = kIdle, .lastExec = 3, .x = 2, .z = 1});
    f.Status({.flags = kIdle, .lastExec = 3, .x = 2, .z = 1});
    EXPECT_EQ(f.Flags(), kRunning);
    EXPECT_EQ(Join(f.Fsm()), "Parado -> Corriendo");

    // Paused right there; the rest arrives while the job is paused.
    f.rc.OnBtnPauseClicked();
    f.Status({.flags = kHeld, .lastExec = 3, .x = 2, .z = 1});
    EXPECT_EQ(f.Flags(), kPaused);
    plan.Release();
    f.rc.JoinPlanning();
    EXPECT_FALSE(f.rc.Planning());
    EXPECT_EQ(plan.Seen(), (std::vector<size_t>{0, 1, 2, 3, 4, 5}));
    ASSERT_EQ(f.Segments().size(), kRecords);
    EXPECT_EQ(f.Segments().back().endX, 4.0f);

    // The resume goes on from the stretch's end through the records appended behind it.
    f.Forget();
    f.rc.OnBtnPauseClicked();
    f.Status({.flags = kIdle, .lastExec = 3, .x = 2, .z = 1});  // no longer held
    EXPECT_EQ(f.Flags(), kRunning);
    f.Feed();
    EXPECT_EQ(StartXs(f.NewEntries()), (std::vector<float>{2, 2, 2, 3, 4}));
    f.Status({.flags = kMoving, .active = 5, .lastExec = 4});
    f.Status({.flags = kIdle, .lastExec = 8, .x = 4});
    f.Status({.flags = kIdle, .lastExec = 8, .x = 4});
    EXPECT_EQ(f.runtime.run.load(), 0) << "the whole program ran";
    EXPECT_EQ(f.runtime.stop.load(), 0);
}

TEST(RunControlStretch, AReverseFromTheStretchsEndCrossesNothingMissingAndTheRunGoesOnAfterIt) {
    Instance f;
    HeldPlan plan(f, 2);
    StartHeld(f, plan);
    f.Feed();
    f.Status({.flags = kMoving, .active = 3, .lastExec = 2, .x = 1.5, .z = 1});
    // Held inside the last record of the stretch (2: X 1 to 2 at Z 1).
    f.rc.OnBtnPauseClicked();
    f.Status({.flags = kHeld, .active = 3, .lastExec = 2, .x = 1.5, .z = 1});
    EXPECT_EQ(f.Flags(), kPaused);
    f.Forget();
    f.rc.OnBtnReverseClicked();
    plan.Release();  // the rest is appended while the reverse feeds
    f.Feed();
    f.rc.JoinPlanning();
    EXPECT_EQ(StartXs(f.NewEntries()), (std::vector<float>{1.5f, 1, 0}))
        << "back along 2 from the anchor, then 1 and 0";
    ASSERT_EQ(f.Segments().size(), kRecords);

    // Arrived at the start: the forward resume runs the whole program from there.
    f.Status({.flags = kIdle, .lastExec = 6});
    f.Status({.flags = kIdle, .lastExec = 6});
    EXPECT_EQ(f.Flags(), kPaused);
    f.Forget();
    f.rc.OnBtnPauseClicked();
    f.Feed();
    EXPECT_EQ(f.NewEntries().size(), kRecords);
    EXPECT_EQ(f.SendPosition(), kRecords);
}

TEST(RunControlStretch, ACancelWhilePlanningGoesOnStopsThePlanAndAppendsNothing) {
    Instance f;
    HeldPlan plan(f, 1);
    StartHeld(f, plan);
    ASSERT_EQ(f.Segments().size(), 1u);
    f.Feed();
    f.Status({.flags = kMoving, .active = 1, .x = 0, .z = 0.5});
    f.rc.OnBtnRunClicked();  // Cancel, answered Yes
    f.Status({.flags = kHeld, .active = 1, .z = 0.5});
    f.Status({.flags = kIdle, .z = 0.5});
    EXPECT_EQ(f.runtime.stop.load(), 1);
    EXPECT_EQ(f.runtime.run.load(), 0);
    plan.Release();
    f.rc.JoinPlanning();
    EXPECT_FALSE(f.rc.Planning());
    EXPECT_TRUE(f.Segments().empty());
    EXPECT_EQ(plan.Seen(), (std::vector<size_t>{0, 1})) << "the build stopped at the refusal";
}

// A zigzag of 20,000 lines at one feed is one run with no rest: its first stretch goes out as far
// as its speeds are settled, mid-run and at speed, and the whole list is the one-pass plan.
TEST(RunControlStretch, ALongRunWithoutARestIsSentAsFarAsItsSpeedsAreSettled) {
    Instance f;
    std::string program = "G1 F1200\n";
    for (int k = 1; k <= 20000; ++k)
        program += "G1 X" + std::to_string(k * 0.5) + " Y" + std::to_string((k % 2) * 0.5) + "\n";
    f.LoadProgram(program);
    PlannerLimits limits;
    const RunSettings settings;
    ASSERT_TRUE(FillRunPlannerLimits(f.axes.Snapshot(), settings.junctionDeviationMm, false,
                                     settings.jerkMmS3, limits));
    SegmentList expected;
    {
        FeedState feed;
        feed.feedMmMin = f.runtime.feedMmMin.load();
        std::lock_guard<std::mutex> lock(f.runtime.programLinesLock);
        ASSERT_TRUE(Planner::BuildPlan(*f.runtime.programLines.Share(), 0, 0, 0, 0, 0, limits,
                                       feed, expected));
    }
    HeldPlan plan(f, 1);
    f.Status({.flags = kIdle});
    f.rc.OnBtnRunClicked();
    plan.WaitUntilHeld();
    const std::vector<MotionSegment> first = f.Segments();
    ASSERT_GE(first.size(), RunControl::kFirstStretchRecords);
    ASSERT_LT(first.size(), expected.size());
    EXPECT_GT(first.back().exitSpeed, 0) << "the stretch ends inside the run, at speed";
    f.Feed();
    EXPECT_GT(f.SendPosition(), 0u);
    plan.Release();
    f.rc.JoinPlanning();
    const std::vector<MotionSegment> got = f.Segments();
    const std::vector<MotionSegment> want = expected.ToVector();
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) {
        MotionSegment w = want[k];
        w.segmentNumber = got[k].segmentNumber;  // the numbers of the records already sent
        ASSERT_EQ(std::memcmp(&got[k], &w, sizeof w), 0) << "record " << k;
    }
}

// A program shorter than a stretch is installed whole with the end of the planning, as one
// stretch; with one-record stretches the same program comes in pieces and ends the same.
TEST(RunControlStretch, AProgramShorterThanAStretchComesInOnePiece) {
    struct Case {
        const char* name;
        size_t first, later;
        std::vector<size_t> stretches;
    };
    const Case cases[] = {
        {"default sizes", RunControl::kFirstStretchRecords, RunControl::kStretchRecords, {0}},
        {"one record", 1, 1, {0, 1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        Instance f;
        std::vector<size_t> seen;
        f.rc.SetBeforePublish([&](size_t stretch) { seen.push_back(stretch); });
        f.rc.SetStretchRecords(c.first, c.later);
        f.LoadProgram(kRapids);
        f.Status({.flags = kIdle});
        f.rc.OnBtnRunClicked();
        f.rc.JoinPlanning();
        EXPECT_EQ(seen, c.stretches) << c.name;
        EXPECT_FALSE(f.rc.Planning()) << c.name;
        EXPECT_EQ(f.Segments().size(), kRecords) << c.name;
        f.Feed();
        EXPECT_EQ(f.NewEntries().size(), kRecords) << c.name;
    }
}

}  // namespace
}  // namespace runcontroltest
