// The forward feed step against a recording link and a fake host.

#include <cmath>
#include <limits>

#include "machine/RuntimeTestFakes.h"
#include "machine/SegmentBatcher.h"

using namespace runtimetest;

namespace {

// Tests MachineRuntime::FeedStep, which turns the installed segment list into numbered entries
// sent over a RecordingLink, runs dwells and M codes through a FakeHost, and returns how much of
// the given credit it consumed. Each test installs a list through the fixture and calls FeedStep
// one or more times. It then checks the link's recorded batches, the send position, the segment
// numbering kept in the records and in the map, and the runtime's atomic flags. Dwells and M codes
// run only once the board has executed everything sent, so many tests call BoardCaughtUp between
// steps. Failures are expected to send "stop" and "out1 off", set stop and clear feedEnable, while
// a failed macro only pauses.
struct FeedStepTest : RuntimeFixture {};

// A credit of 40 over a 100-item list is cut into batches of at most 16 (16 + 16 + 8). lastSentSeg
// must equal the number of the last entry put on the wire.
TEST_F(FeedStepTest, CreditFortySendsBatchesOfSixteenSixteenEight) {
    Install(Line(100));
    EXPECT_EQ(40, runtime.FeedStep(40));
    EXPECT_EQ((std::vector<size_t>{16, 16, 8}), link.BatchSizes());
    EXPECT_EQ(40u, SendPosition());
    EXPECT_EQ(40, runtime.itemsConsumed.load());
    EXPECT_EQ(link.LastNumber(), runtime.lastSentSeg.load());
    // Every record sent carries its number and is found again by it.
    const auto sent = link.AllEntries();
    ASSERT_EQ(40u, sent.size());
    // Each sent entry's number must match the one stored in its record, and IndexOfSegment must
    // map that number back to the same index k. The lookup is done with programLock held.
    for (uint32_t k = 0; k < 40; ++k) {
        EXPECT_EQ(sent[k].number, Record(k).segmentNumber) << "record " << k;
        EXPECT_FLOAT_EQ(float(k), sent[k].startX) << "record " << k;
        std::lock_guard<std::mutex> lock(runtime.programLock);
        uint32_t index = 0;
        ASSERT_TRUE(runtime.IndexOfSegment(sent[k].number, index));
        EXPECT_EQ(k, index);
    }
    // Record 40 was never sent, so its number is still 0. This is also why 0 is expected to be
    // unknown in the dwell test.
    EXPECT_EQ(0u, Record(40).segmentNumber);
}

// The list holds only 5 items, so the step returns 5 of its 40 credits. The unused credit is not
// kept: the next step returns 0 and adds no batch.
TEST_F(FeedStepTest, TheListEndsTheStepAndTheRestOfTheCreditStays) {
    Install(Line(5));
    EXPECT_EQ(5, runtime.FeedStep(40));
    EXPECT_EQ((std::vector<size_t>{5}), link.BatchSizes());
    EXPECT_EQ(5u, SendPosition());
    EXPECT_EQ(0, runtime.FeedStep(40));  // nothing left
    EXPECT_EQ(1u, link.Batches().size());
}

// The step stops at the dwell because the board has not yet executed the 30 sent entries. Those
// entries go out as 16 + 14.
TEST_F(FeedStepTest, DwellWaitsForTheBoardThenSleeps) {
    auto list = Line(30);
    list.push_back(Dwell(0.25f));
    list.push_back(Straight(30, 0, 31, 0));
    Install(list);

    EXPECT_EQ(30, runtime.FeedStep(100));
    EXPECT_EQ((std::vector<size_t>{16, 14}), link.BatchSizes());
    EXPECT_EQ(30u, SendPosition()) << "the dwell is not consumed while the board is behind";
    EXPECT_EQ(0, slept.load());

    // Being even one entry behind still holds the dwell back, without sleeping or consuming it.
    runtime.lastExecSeg = runtime.lastSentSeg - 1;  // still one entry behind
    EXPECT_EQ(0, runtime.FeedStep(100));
    EXPECT_EQ(30u, SendPosition());

    const uint32_t earlyNumber = Record(3).segmentNumber;
    // Once the board has caught up, the dwell and the straight after it consume 2 credits. The
    // dwell sleeps 0.25 s = 250 ms, and the position moves to 32.
    BoardCaughtUp();
    EXPECT_EQ(2, runtime.FeedStep(100));
    EXPECT_EQ(250, slept.load());
    EXPECT_EQ(32u, SendPosition());
    // The dwell emptied the map; numbers sent before it are still found through the list.
    EXPECT_EQ(1u, MapSize());
    std::lock_guard<std::mutex> lock(runtime.programLock);
    uint32_t index = 99;
    EXPECT_TRUE(runtime.IndexOfSegment(earlyNumber, index));
    EXPECT_EQ(3u, index);
    EXPECT_FALSE(runtime.IndexOfSegment(0, index));
    EXPECT_FALSE(runtime.IndexOfSegment(999999, index));
}

// Seconds become milliseconds rounded to the nearest integer: 0.0004 s is 0.4 ms, giving 0, and
// 0.0006 s is 0.6 ms, giving 1. Negative and NaN values give 0. Huge and infinite values are
// capped at 86400000 ms, which is 24 × 3600 × 1000.
TEST_F(FeedStepTest, DwellMillisecondsRoundAndClamp) {
    const struct {
        const char* name;
        float seconds;
        int64_t ms;
    } rows[] = {
        {"0.4 ms truncates to 0", 0.0004f, 0},
        {"0.6 ms rounds to 1", 0.0006f, 1},
        {"whole seconds", 1.5f, 1500},
        {"negative", -2.0f, 0},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), 0},
        {"huge: a day at most", 1e30f, 86400000},
        {"infinite: a day at most", std::numeric_limits<float>::infinity(), 86400000},
    };
    for (const auto& row : rows) {
        slept = 0;
        // The lone dwell is consumed in the same step without any BoardCaughtUp call, and each row
        // resets slept first.
        Install({Dwell(row.seconds)});
        EXPECT_EQ(1, runtime.FeedStep(10)) << row.name;
        EXPECT_EQ(row.ms, slept.load()) << row.name;
    }
}

// M5, M8, M3 and M4 consume one credit, while M30, M48 and M2 consume none. Every row still
// executes exactly once and moves the send position to 1. With S 0, the S word comes from
// spindleRpm truncated (1234.9 gives 1234), while an item's own S is rounded (999.6 gives 1000).
// Both are clamped to 24000, and a NaN setting sends 0.
TEST_F(FeedStepTest, McodeCreditAndSpindleWord) {
    const struct {
        const char* name;
        int m;
        float s;
        double spindleRpm;
        int credit;  // consumed
        int sSent;
    } rows[] = {
        {"M5 takes a credit", 5, 0, 0, 1, 0},
        {"M8 takes a credit", 8, 0, 0, 1, 0},
        {"M30 takes none", 30, 0, 0, 0, 0},
        {"M48 takes none", 48, 0, 0, 0, 0},
        {"M2 takes none", 2, 0, 0, 0, 0},
        {"M3 with S 0 uses the spindle setting", 3, 0, 1234.9, 1, 1234},
        {"M3 rounds its own S", 3, 999.6f, 50, 1, 1000},
        {"M4 S beyond int range is clamped to the maximum rpm", 4, 1e20f, 0, 1, 24000},
        {"M3 spindle setting beyond the maximum is clamped", 3, 0, 1e15, 1, 24000},
        {"M3 spindle setting not a number sends 0", 3, 0,
         std::numeric_limits<double>::quiet_NaN(), 1, 0},
    };
    for (const auto& row : rows) {
        host.ClearExecuted();
        runtime.spindleRpm = row.spindleRpm;
        Install({MItem(row.m, row.s)});
        EXPECT_EQ(row.credit, runtime.FeedStep(10)) << row.name;
        const auto executed = host.Executed();
        ASSERT_EQ(1u, executed.size()) << row.name;
        EXPECT_EQ(row.m, executed[0].first) << row.name;
        EXPECT_EQ(row.sSent, executed[0].second) << row.name;
        EXPECT_EQ(1u, SendPosition()) << row.name;
    }
}

// An M code after three moves waits like a dwell. It is not executed until the board has caught
// up, and then it takes one credit.
TEST_F(FeedStepTest, McodeWaitsForTheBoardLikeADwell) {
    auto list = Line(3);
    list.push_back(MItem(5));
    Install(list);
    EXPECT_EQ(3, runtime.FeedStep(10));
    EXPECT_TRUE(host.Executed().empty());
    BoardCaughtUp();
    EXPECT_EQ(1, runtime.FeedStep(10));
    EXPECT_EQ(1u, host.Executed().size());
}

// spinUpDwellMs is slept after M3 and after M4 but not after M5, so 2 × 1500 = 3000 ms in total.
TEST_F(FeedStepTest, SpinUpDwellAfterM3AndM4Only) {
    runtime.spinUpDwellMs = 1500;
    Install({MItem(3, 1000), MItem(5), MItem(4, 1000)});
    EXPECT_EQ(3, runtime.FeedStep(10));
    EXPECT_EQ(3000, slept.load());
}

// The host is asked about a macro for every M code, in list order. M codes with a macro are not
// passed to execution, yet all four still take a credit.
TEST_F(FeedStepTest, McodeMacros) {
    host.macros[7] = {true, false};    // M7 has a macro that runs
    host.macros[101] = {true, false};  // M101 too
    Install({MItem(7), MItem(100), MItem(101), MItem(8)});
    EXPECT_EQ(4, runtime.FeedStep(10)) << "every one of them takes a credit";
    EXPECT_EQ((std::vector<int>{7, 100, 101, 8}), host.macrosAsked);
    const auto executed = host.Executed();
    ASSERT_EQ(1u, executed.size()) << "only M8 has no macro and is executed";
    EXPECT_EQ(8, executed[0].first);
    EXPECT_EQ(4u, SendPosition());
}

// The pair {true, true} makes the M120 macro fail. The runtime then switches "out1 off" and pauses
// through macroPause and feedEnable, but never sends "stop". The send position stays at 2, on the
// M item itself.
TEST_F(FeedStepTest, FailedMacroPausesWithTheItemKept) {
    host.macros[120] = {true, true};
    auto list = Line(2);
    list.push_back(MItem(120));
    list.push_back(Straight(2, 0, 3, 0));
    Install(list);
    runtime.FeedStep(10);
    BoardCaughtUp();
    runtime.FeedStep(10);
    EXPECT_EQ((std::vector<int>{120}), host.failedMacros);
    EXPECT_TRUE(link.Sent("out1 off"));
    EXPECT_FALSE(link.Sent("stop")) << "a failed macro pauses, it does not abort";
    EXPECT_EQ(0, runtime.feedEnable.load());
    EXPECT_EQ(1, runtime.macroPause.load());
    EXPECT_EQ(0, runtime.stop.load());
    EXPECT_EQ(2u, SendPosition()) << "the M item stays at the send position";
}

// When execution of M3 is refused, the wire holds exactly "stop" then "out1 off". No batch is
// sent, because the refused M code is the first item.
TEST_F(FeedStepTest, RefusedMcodeAbortsAndStopsTheBoard) {
    host.executeResult = false;
    Install({MItem(3), Straight(0, 0, 1, 0)});
    runtime.FeedStep(10);
    EXPECT_EQ(1, host.sendAborts.load());
    EXPECT_EQ(1, runtime.stop.load());
    EXPECT_EQ(0, runtime.feedEnable.load());
    EXPECT_EQ((std::vector<std::string>{"stop", "out1 off"}), link.Wire());
    EXPECT_TRUE(link.Batches().empty());
}

// Lost segments reported as success: a failed flush used to be ignored after the send
// position had moved past its entries.
TEST_F(FeedStepTest, EveryFailedFlushAbortsAndStopsTheBoard) {
    // FailBatch counts batches from 0. With credit 40 over 100 items, the batches start at 0, 16
    // and 32, so failing batch 1 or 2 leaves the position at 16 or 32. With credit 100 over a
    // 10-item list, there is only one batch, at 0.
    const struct {
        const char* name;
        int credit;
        int failingBatch;
        uint32_t position;  // first record of the failed batch
    } rows[] = {
        {"a full batch", 40, 1, 16},
        {"the flush at the end of the credit", 40, 2, 32},
        {"the flush at the end of the list", 100, 0, 0},
    };
    for (const auto& row : rows) {
        // Each row builds its own link, runtime and host, so a failure in one row cannot carry
        // into the next. Only crashLog comes from the fixture.
        RecordingLink fresh;
        MachineRuntime rt(fresh, crashLog);
        FakeHost freshHost;
        rt.SetSessionHost(&freshHost);
        fresh.FailBatch(row.failingBatch);
        {
            std::lock_guard<std::mutex> lock(rt.programLock);
            rt.InstallSegmentsLocked(Line(row.credit == 100 ? 10 : 100));
        }
        rt.FeedStep(row.credit);
        EXPECT_EQ(1, freshHost.sendAborts.load()) << row.name;
        EXPECT_EQ(1, rt.stop.load()) << row.name;
        EXPECT_EQ(0, rt.feedEnable.load()) << row.name;
        EXPECT_TRUE(fresh.Sent("stop")) << row.name;
        EXPECT_TRUE(fresh.Sent("out1 off")) << row.name;
        std::lock_guard<std::mutex> lock(rt.programLock);
        EXPECT_EQ(row.position, rt.sendPosition) << row.name;
    }
}

// The step used to check the run flags only at its start: up to 16 entries followed a stop.
TEST_F(FeedStepTest, RunFlagsAreCheckedBeforeEveryBatch) {
    // A pointer to member lets one loop set any of the atomic flags. feedEnable stops the feed at
    // 0, and every other flag stops it at 1.
    const struct {
        const char* name;
        std::atomic<uint8_t> MachineRuntime::*flag;
        uint8_t value;
    } rows[] = {
        {"pause requested", &MachineRuntime::pausePend, 1},
        {"stop requested", &MachineRuntime::stopPend, 1},
        {"reset requested", &MachineRuntime::resetPend, 1},
        {"closing", &MachineRuntime::closing, 1},
        {"feed disabled (cancel, safety trip)", &MachineRuntime::feedEnable, 0},
        {"aborted", &MachineRuntime::stop, 1},
    };
    for (const auto& row : rows) {
        RecordingLink fresh;
        MachineRuntime rt(fresh, crashLog);
        FakeHost freshHost;
        rt.SetSessionHost(&freshHost);
        {
            std::lock_guard<std::mutex> lock(rt.programLock);
            rt.InstallSegmentsLocked(Line(100));
        }
        // The flag is set while the first batch is being sent. The step must notice it before the
        // second batch, leaving 16 consumed and record 16 unnumbered.
        fresh.OnBatch([&] { (rt.*row.flag).store(row.value); });
        EXPECT_EQ(16, rt.FeedStep(100)) << row.name;
        EXPECT_EQ((std::vector<size_t>{16}), fresh.BatchSizes()) << row.name;
        EXPECT_EQ(16, rt.itemsConsumed.load()) << row.name;
        std::lock_guard<std::mutex> lock(rt.programLock);
        EXPECT_EQ(16u, rt.sendPosition) << row.name << ": the held-back entries stay unsent";
        EXPECT_EQ(0u, rt.segments[16].segmentNumber) << row.name;
    }
}

// A pause set during the first batch holds back 4 of the 20 entries. After it is cleared, the next
// step sends exactly those 4, and all 20 arrive in startX order.
TEST_F(FeedStepTest, HeldBackEntriesGoOutAfterTheResume) {
    Install(Line(20));
    link.OnBatch([&] { runtime.pausePend = 1; });
    runtime.FeedStep(20);
    link.OnBatch({});
    runtime.pausePend = 0;
    EXPECT_EQ(4, runtime.FeedStep(20));
    const auto sent = link.AllEntries();
    ASSERT_EQ(20u, sent.size());
    for (size_t k = 0; k < sent.size(); ++k) EXPECT_FLOAT_EQ(float(k), sent[k].startX) << k;
}

// A list replaced in the middle of a step had its send position and numbering corrupted.
TEST(FeedStepReplacedList, AListReplacedMidStepIsLeftAlone) {
    // TestBody is overridden because testing::Test declares it pure virtual, which lets the
    // fixture be built inside a plain TEST. Replace installs a 50-item list whose first entry must
    // start at x 1000, as checked at the end.
    struct Fixture : FeedStepTest {
        void TestBody() override {}
        void Replace() { Install(Line(50, 1000)); }
    };
    const struct {
        const char* name;
        std::vector<MotionSegment> list;
        size_t batches;  // sent before the replacement
        std::function<void(Fixture&)> replaceWhen;
    } rows[] = {
        {"while a batch is sent", Line(100), 1,
         [](Fixture& f) { f.link.OnBatch([&f] { f.Replace(); }); }},
        {"during a dwell",
         {Dwell(1), Straight(0, 0, 1, 0)},
         0,
         [](Fixture& f) {
             f.runtime.SetSleepFunction([&f](std::chrono::milliseconds) { f.Replace(); });
         }},
        {"while an M code runs",
         {MItem(7), Straight(0, 0, 1, 0)},
         0,
         [](Fixture& f) { f.host.onMcode = [&f] { f.Replace(); }; }},
    };
    // In each row, the list is replaced from inside a batch send, a dwell sleep or an M code. The
    // step must then leave the new list untouched: position 0, empty map, lastSentSeg 0 and no
    // record numbers.
    for (const auto& row : rows) {
        Fixture f;
        f.Install(row.list);
        row.replaceWhen(f);
        f.runtime.FeedStep(100);
        EXPECT_EQ(row.batches, f.link.Batches().size())
            << row.name << ": the step stops at the new generation";
        EXPECT_EQ(0u, f.SendPosition()) << row.name;
        EXPECT_EQ(0u, f.MapSize()) << row.name;
        EXPECT_EQ(0u, f.runtime.lastSentSeg.load()) << row.name;
        for (size_t k = 0; k < 50; ++k)
            EXPECT_EQ(0u, f.Record(k).segmentNumber) << row.name << " record " << k;
        // The next step starts the new list from its beginning.
        f.link.OnBatch({});
        f.runtime.SetSleepFunction([](std::chrono::milliseconds) {});
        f.host.onMcode = {};
        f.runtime.FeedStep(16);
        ASSERT_EQ(row.batches + 1, f.link.Batches().size()) << row.name;
        EXPECT_FLOAT_EQ(1000.f, f.link.Batches().back().front().startX) << row.name;
    }
}

// The wait before a dwell used to hang for ever when the board had dropped an entry.
TEST_F(FeedStepTest, WaitBeforeADwellGivesUpWhenTheBoardStandsIdle) {
    // One sent entry is never executed, and every status round reports the board idle at that
    // lastExecSeg.
    auto list = Line(5);
    list.push_back(Dwell(1));
    Install(list);
    runtime.FeedStep(10);
    runtime.lastExecSeg = runtime.lastSentSeg - 1;  // one entry never executed
    link.AnswerEveryRound(StatusWith(0, kFlagIdle, runtime.lastExecSeg));

    // Only distinct status rounds count toward kIdleStatusesBeforeAbandon. After each round,
    // lastExecSeg is set back to one entry behind.
    for (int k = 1; k < MachineRuntime::kIdleStatusesBeforeAbandon; ++k) {
        runtime.StatusThreadRound();
        runtime.lastExecSeg = runtime.lastSentSeg - 1;
        runtime.FeedStep(10);
        runtime.FeedStep(10);  // a second look at the same status does not count
        ASSERT_EQ(0, host.waitsAbandoned.load()) << "after " << k << " idle statuses";
    }
    // The final idle round abandons the wait. It stops the board instead of sleeping for the
    // dwell.
    runtime.StatusThreadRound();
    runtime.lastExecSeg = runtime.lastSentSeg - 1;
    runtime.FeedStep(10);
    EXPECT_EQ(1, host.waitsAbandoned.load());
    EXPECT_EQ(1, runtime.stop.load());
    EXPECT_TRUE(link.Sent("stop"));
    EXPECT_EQ(0, slept.load());
}

// The board reports motion while two entries behind. Even three times the idle threshold of rounds
// must not abandon the wait.
TEST_F(FeedStepTest, WaitBeforeADwellKeepsWaitingWhileTheBoardMoves) {
    auto list = Line(5);
    list.push_back(Dwell(1));
    Install(list);
    runtime.FeedStep(10);
    const uint32_t behind = runtime.lastSentSeg - 2;
    link.AnswerEveryRound(StatusWith(2, kFlagMotionActive, behind));
    for (int k = 0; k < 3 * MachineRuntime::kIdleStatusesBeforeAbandon; ++k) {
        runtime.StatusThreadRound();
        runtime.FeedStep(10);
    }
    EXPECT_EQ(0, host.waitsAbandoned.load());
    EXPECT_EQ(0, runtime.stop.load());
}

// Unplanned speeds (all 0) are per second, derived from mm/min. A feed of 600 gives 10. A feed of
// 0.5 is raised to 1 mm/min, giving 1/60. A per-revolution feed of 1000 rpm × 0.3 mm is 300
// mm/min, giving 5. Negative rpm falls to the same 1/60 floor. Only the X maximum is set, so a
// rapid at 12000 gives 200, while the row with no known axis limit gets 1/60.
TEST_F(FeedStepTest, ForwardSpeeds) {
    host.limits.xMaxSpeedMmMin = 12000;
    const struct {
        const char* name;
        MotionSegment record;
        bool perRev;
        double feedMmMin, rpm, perRevMm;
        float entry, exit, cruise;
    } rows[] = {
        {"planned speeds pass unchanged", [] {
             auto r = Straight(0, 0, 1, 0, 0);
             r.entrySpeed = 1, r.exitSpeed = 2, r.cruiseSpeed = 3;
             return r;
         }(), false, 600, 0, 0, 1, 2, 3},
        {"unplanned feed at the per-minute feed", Straight(0, 0, 1, 0, 0), false, 600, 0, 0, 10,
         10, 10},
        {"per-minute feed 0.5 becomes 1 mm/min", Straight(0, 0, 1, 0, 0), false, 0.5, 0, 0,
         1.f / 60, 1.f / 60, 1.f / 60},
        {"per-revolution feed", Straight(0, 0, 1, 0, 0), true, 600, 1000, 0.3, 5, 5, 5},
        {"per-revolution with negative rpm", Straight(0, 0, 1, 0, 0), true, 600, -5, 0.3,
         1.f / 60, 1.f / 60, 1.f / 60},
        {"unplanned rapid at the axis limit", Straight(0, 0, 100, 0, 0, 0), false, 600, 0, 0,
         200, 200, 200},
        {"unplanned rapid with no axis limit known", Straight(0, 0, 0, 100, 0, 0), false, 600,
         0, 0, 1.f / 60, 1.f / 60, 1.f / 60},
    };
    for (const auto& row : rows) {
        RecordingLink fresh;
        MachineRuntime rt(fresh, crashLog);
        rt.SetSessionHost(&host);
        rt.feedPerRevMode = row.perRev;
        rt.feedMmMin = row.feedMmMin;
        rt.commandedSpindleRpm = row.rpm;
        rt.feedPerRevMm = row.perRevMm;
        {
            std::lock_guard<std::mutex> lock(rt.programLock);
            rt.InstallSegmentsLocked({row.record});
        }
        rt.FeedStep(1);
        const auto sent = fresh.AllEntries();
        ASSERT_EQ(1u, sent.size()) << row.name;
        EXPECT_FLOAT_EQ(row.entry, sent[0].entrySpeed) << row.name;
        EXPECT_FLOAT_EQ(row.exit, sent[0].exitSpeed) << row.name;
        EXPECT_FLOAT_EQ(row.cruise, sent[0].cruiseSpeed) << row.name;
        // Entries are expected to be flagged rapid exactly when the record's code is 0.
        EXPECT_EQ(row.record.code == 0 ? 1 : 0, sent[0].rapid) << row.name;
    }
}

// RestartFromLocked(3) resends records 3 to 19, which is 17 entries. anchorStartForward makes only
// the first entry start at pauseAnchor instead of its own start. The second entry keeps its own
// startX of 4, and the flag is cleared after use.
TEST_F(FeedStepTest, FirstEntryAfterReinjectionStartsAtTheAnchor) {
    Install(Line(20));
    {
        std::lock_guard<std::mutex> lock(runtime.programLock);
        runtime.pauseAnchor = {0.25, 0.5, 0.75};
        runtime.RestartFromLocked(3);
    }
    runtime.anchorStartForward = 1;
    runtime.FeedStep(20);
    const auto sent = link.AllEntries();
    ASSERT_EQ(17u, sent.size());
    EXPECT_FLOAT_EQ(0.25f, sent[0].startX);
    EXPECT_FLOAT_EQ(0.5f, sent[0].startY);
    EXPECT_FLOAT_EQ(0.75f, sent[0].startZ);
    EXPECT_FLOAT_EQ(4.f, sent[1].startX);
    EXPECT_EQ(0, runtime.anchorStartForward.load());
}

// Being paused blocks the feed, and so does a credit of 0. Neither call sends anything.
TEST_F(FeedStepTest, NothingMovesForwardUnlessTheFlagsAllowIt) {
    Install(Line(10));
    runtime.paused = 1;
    EXPECT_EQ(0, runtime.FeedStep(10));
    runtime.paused = 0;
    EXPECT_EQ(0, runtime.FeedStep(0));
    EXPECT_TRUE(link.Batches().empty());
}

// The batcher is bound to the current listGeneration. Index 7 lies past the 3-item list, so only
// index 1 enters the map. lastSentSeg takes the number just before the last one, which is the last
// entry still in the list. A flush of an empty batch returns true.
TEST_F(FeedStepTest, BatcherMapsOnlyIndexesStillInTheList) {
    Install(Line(3));
    SegmentBatcher batch(runtime, runtime.listGeneration);
    SegmentEntry e;
    batch.Append(e, 1);
    batch.Append(e, 7);  // past the end of the list
    EXPECT_TRUE(batch.FlushReverse());
    EXPECT_TRUE(batch.Empty());
    EXPECT_EQ(1u, MapSize());
    EXPECT_EQ(0u, Record(1).segmentNumber) << "a reverse flush leaves the records' numbers";
    EXPECT_EQ(link.LastNumber() - 1, runtime.lastSentSeg.load())
        << "the last entry still in the list: the wait before a torch switch in reverse reads it";
    EXPECT_TRUE(batch.Flush()) << "an empty batch";
}

}  // namespace
