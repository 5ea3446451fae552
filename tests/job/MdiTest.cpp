// One MDI line: what is accepted, how it moves idle and during a pause, and the history.

#include "job/RunControlTable.h"

namespace runcontroltest {
namespace {

// A concrete fixture whose empty TestBody lets each case, and each block of the tests below, build
// a fresh RunControlFixture of its own instead of sharing one gtest-managed instance.
struct Instance : RunControlFixture {
    void TestBody() override {}
};

// The board reports idle and the records are then forgotten, so what the checks see comes from
// ExecuteMdi alone.
void Idle(RunControlFixture& f) {
    f.Status({.flags = kIdle});
    f.Forget();
}
// A four-line job is started, paused, and then held by the board at X1.5, so a paused MDI move
// starts from (1.5,0,0), as in Move(1.5,3,0) below.
void Paused(RunControlFixture& f) {
    f.RunningJob(runtimetest::Line(4));
    f.rc.OnBtnPauseClicked();
    f.Status({.flags = kHeld, .active = 2, .lastExec = 1, .x = 1.5});
    f.Forget();
}

// One row per kind of line; each row gets a fresh Instance and its own setup, so the counts of
// boxes, sends, records and history start at zero.
TEST(Mdi, Lines) {
    struct Case {
        const char* name;
        SetupFn setup;
        const char* text;
        const char* box;     // "" none
        const char* sent;    // single moves and commands
        size_t installed;    // records installed for the feed thread
        double feedMmMin;
        bool inHistory;
    } cases[] = {
        {"lower case is accepted", Idle, "  g1 x10 ", "", "", 1, 10, true},
        {"F sets the feed first", Idle, "G1 X10 F600", "", "", 1, 600, true},
        {"a rapid with XY and Z travel is two legs", Idle, "G0 X50 Z5", "", "", 2, 10, true},
        {"the same rapid in a pause is one packet", Paused, "G0 X50 Z5", "",
         "QueueFlush Move(50,0,5)", 4, 10, true},
        {"an arc", Idle, "G2 X1 Y1 I1", "message.mdi_only_g0_g1", "", 0, 10, false},
        {"an M code", Idle, "G0 X1 M3", "message.mdi_no_mcodes", "", 0, 10, false},
        {"no axis", Idle, "G0", "message.mdi_no_axis", "", 0, 10, false},
        {"no motion mode: refused by the parser", Idle, "X5", "", "", 0, 10, false},
        {"target is the position", Idle, "G1 X0",
         "message.mdi_same_position", "", 0, 10, false},
        {"empty", Idle, "   ", "", "", 0, 10, false},
        {"while running", [](RunControlFixture& f) { f.RunningJob(runtimetest::Line(4)); }, "G0 X1",
         "message.edit_program_running", "", 4, 10, false},
        {"after an E-stop",
         [](RunControlFixture& f) {
             // An E-stop with the board idle still refuses the line with the same box as a running
             // job, and nothing is installed.
             f.Status({.flags = kIdle, .safety = kSafetyEStop});
             f.Forget();
         },
         "G0 X1", "message.edit_program_running", "", 0, 10, false},
    };
    // The feed in force here is 10 mm/min, so a row expecting 10 shows that the line's F was
    // absent or never applied.
    for (const Case& c : cases) {
        Instance f;
        c.setup(f);
        f.view.mdiText = c.text;
        f.rc.ExecuteMdi();
        // Only the last box is compared; with no box the row expects the empty string.
        EXPECT_EQ(f.view.boxes.empty() ? "" : f.view.boxes.back(), c.box) << c.name;
        EXPECT_EQ(Join(f.runLink.sent), c.sent) << c.name;
        // The installed counts: an idle line is one record, or two for a rapid with both XY and Z
        // travel; paused and running rows keep the job's four records.
        EXPECT_EQ(f.Segments().size(), c.installed) << c.name;
        EXPECT_DOUBLE_EQ(f.runtime.feedMmMin.load(), c.feedMmMin) << c.name;
        EXPECT_EQ(f.rc.MdiHistory().size(), c.inHistory ? 1u : 0u) << c.name;
        // The entry is emptied exactly when the line reached the history, so the two checks go
        // together.
        EXPECT_EQ(f.view.mdiText.empty(), c.inHistory)
            << c.name << ": the entry is cleared only after a move";
    }
}

TEST(Mdi, IdleLineIsAJobAndPausedLineKeepsTheJob) {
    {
        Instance f;
        Idle(f);
        f.view.mdiText = "G1 X10";
        f.rc.ExecuteMdi();
        // An idle line runs as a job of its own: run and mdiActive are raised and the move is
        // counted as a move by hand.
        EXPECT_EQ(f.runtime.run.load(), 1);
        EXPECT_EQ(f.rc.mdiActive.load(), 1);
        EXPECT_EQ(f.rc.movedByHand.load(), 1);
        const auto list = f.Segments();
        ASSERT_EQ(list.size(), 1u);
        EXPECT_FLOAT_EQ(list[0].endX, 10);
        // The 10 mm/min feed in force becomes 10/60 ≈ 0.167 mm/s of cruise speed; line -1 shows
        // that the record has no program line.
        EXPECT_FLOAT_EQ(list[0].cruiseSpeed, 10.0f / 60);
        EXPECT_EQ(list[0].line, -1);
        // The records are fed out, then the board reports moving and then idle with the one record
        // executed; that ends the run and takes the state machine through one start and one stop.
        f.Feed();
        f.Status({.flags = kMoving, .active = 1});
        f.Status({.flags = kIdle, .lastExec = 1, .x = 10});
        EXPECT_EQ(f.runtime.run.load(), 0);
        EXPECT_EQ(Join(f.Fsm()), "Parado -> Corriendo Corriendo -> Parado");
    }
    {
        Instance f;
        Paused(f);
        f.view.mdiText = "G1 Y3";
        f.rc.ExecuteMdi();
        // In a pause the queue is flushed and a single move goes from the held X1.5 to Y3; the job
        // stays paused and its four records stay installed.
        EXPECT_EQ(Join(f.runLink.sent), "QueueFlush Move(1.5,3,0)");
        EXPECT_EQ(f.view.waits, std::vector<int>{40});
        EXPECT_EQ(f.runtime.queueFlushed, 1);
        EXPECT_EQ(f.runtime.paused.load(), 1);
        EXPECT_EQ(f.Segments().size(), 4u) << "the job is kept";
        EXPECT_TRUE(f.Logged("MDI en pausa: G1 Y3"));
    }
    {
        // A failed send keeps the text in the entry.
        Instance f;
        Paused(f);
        // The first move fails, so the box names the X movement.
        f.runLink.failMoveAt = 0;
        f.view.mdiText = "G1 Y3";
        f.rc.ExecuteMdi();
        EXPECT_EQ(f.view.boxes.back(), "message.send_x_movement_error");
        EXPECT_EQ(f.view.mdiText, "G1 Y3");
        EXPECT_TRUE(f.rc.MdiHistory().empty());
    }
}

// Both lines run in a pause, so each goes out as a flush and a single move rather than as a job.
TEST(Mdi, HistoryNewestFirstAndReuse) {
    Instance f;
    Paused(f);
    for (const char* line : {"G1 Y3", "G1 Y4"}) {
        f.view.mdiText = line;
        f.rc.ExecuteMdi();
    }
    ASSERT_EQ(f.view.history.size(), 2u);
    EXPECT_EQ(f.view.history[0], "G1 Y4");
    EXPECT_EQ(f.view.history[1], "G1 Y3");
    // Selecting a row only copies its text into the entry; row 5 lies past the two rows, so the
    // entry keeps "G1 Y3".
    f.rc.OnMdiHistorySelect(1);
    EXPECT_EQ(f.view.mdiText, "G1 Y3");
    f.rc.OnMdiHistorySelect(5);
    EXPECT_EQ(f.view.mdiText, "G1 Y3");
    f.runLink.sent.clear();
    // Activating row 0 runs "G1 Y4" again from the held X1.5 and adds it to the front once more,
    // which makes three entries.
    f.rc.OnMdiHistoryActivate(0);
    EXPECT_EQ(Join(f.runLink.sent), "QueueFlush Move(1.5,4,0)");
    EXPECT_EQ(f.view.history.front(), "G1 Y4");
    EXPECT_EQ(f.view.history.size(), 3u);
}

}  // namespace
}  // namespace runcontroltest
