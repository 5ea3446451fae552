// Cancel, MDI cancel, reset after an E-stop, the safety trip in every state, the dead-man, the
// program end, the run from line, the pre-run checklist, and the boxes whose event loop handles a
// trip before the answer arrives.

#include "job/RunControlTable.h"

#include "job/HeldPlanning.h"

namespace runcontroltest {
namespace {

using runtimetest::Line;

struct Instance : RunControlFixture {
    void TestBody() override {}
};

void Idle(RunControlFixture& f) {
    f.Status({.flags = kIdle});
    f.Forget();
}
void Running4(RunControlFixture& f) { f.RunningJob(Line(4)); }
// Installed, nothing sent yet, the job under way.
void Installed4(RunControlFixture& f) {
    f.Install(Line(4));
    f.runtime.run = 1;
    f.rc.CheckRunStateCombo();
    f.Forget();
}
void Pausing(RunControlFixture& f) {
    Running4(f);
    f.rc.OnBtnPauseClicked();
    f.Status({.flags = kMoving, .active = 2, .lastExec = 1});
    f.Forget();
}
void PausedInside2(RunControlFixture& f) {
    Pausing(f);
    f.Status({.flags = kHeld, .active = 2, .lastExec = 1, .x = 1.5});
    f.Forget();
}
void Resuming(RunControlFixture& f) {
    PausedInside2(f);
    f.rc.OnBtnPauseClicked();
    f.Status({.flags = kHeld, .active = 2, .lastExec = 1, .x = 1.5});
    f.Forget();
}
void Reversing(RunControlFixture& f) {
    PausedInside2(f);
    f.rc.OnBtnReverseClicked();
    f.Status({.flags = kMoving, .active = 2, .lastExec = 1, .x = 1.5});
    f.Forget();
}
void MdiRunning(RunControlFixture& f) {
    f.view.mdiText = "G1 X5";
    f.rc.ExecuteMdi();
    f.Feed();
    f.Status({.flags = kMoving, .active = 1});
    f.Forget();
}
void Aborted(RunControlFixture& f) {
    Running4(f);
    f.rc.OnBtnRunClicked();
    f.Status({.flags = kHeld, .active = 2, .lastExec = 1, .x = 1.5});
    f.Status({.flags = kIdle, .lastExec = 1, .x = 1.5});
    f.Forget();
}
void Program5(RunControlFixture& f) {
    f.LoadProgram("G1 X1 F600\nG1 X2\nG1 X3\nG1 X4\nG1 X5\n");
    Idle(f);
}
// Records 0..4 at file lines 1, 2, 3, 6 and 7.
void ProgramWithBlankLines(RunControlFixture& f) {
    f.LoadProgram("G1 X1 F600\nG1 X2\nG1 X3\n\n  \nG1 X4\nG1 X5\n");
    Idle(f);
}
void Program5Running(RunControlFixture& f) {
    Program5(f);
    Running4(f);
}
void Program5Aborted(RunControlFixture& f) {
    Program5(f);
    Aborted(f);
}

const char* kAborted =
    "run=0 stop=1 paused=0 pausePend=0 resumePend=0 stopPend=0 resetPend=0 reverse=0 "
    "feedEnable=0";
const char* kIdleFlags =
    "run=0 stop=0 paused=0 pausePend=0 resumePend=0 stopPend=0 resetPend=0 reverse=0 "
    "feedEnable=1";
const std::vector<std::string> kTripCommands = {"StopMotion", "SetOut1=0", "SetOut2=0",
                                                "SetOut3=0"};
// Outputs 2 and 3 sent off again at a status after a stop (they have no status bit).
const std::string kOffAgain = "SetOut2=0 SetOut3=0";

std::vector<std::string> Plus(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(RunControlJob, CancelWithYesAndNo) {
    const Board held{.flags = kHeld, .active = 2, .lastExec = 1, .x = 1.5};
    const Board idle{.flags = kIdle, .lastExec = 1, .x = 1.5};
    const Row rows[] = {
        {"cancel while running, Yes", Running4, {P(Btn::Run), S(held), S(idle)},
         {"PauseMotion", "SetOut1=0", "SetOut2=0", "SetOut3=0", "ResetController"}, kAborted,
         {"Corriendo -> Pausado", "Pausado -> Abortado"}, "banner.cancelled_restart"},
        {"cancel while running, No resumes", Running4, {P(Btn::Run), S(held)},
         {"PauseMotion", "ResumeMotion"},
         "run=1 stop=0 paused=1 pausePend=0 resumePend=1 stopPend=0 resetPend=0 reverse=0 "
         "feedEnable=1",
         {"Corriendo -> Pausado"}, "banner.resuming", {wxNO}},
        {"cancel while paused asks at once", PausedInside2, {P(Btn::Run), S(idle)},
         {"SetOut1=0", "SetOut2=0", "SetOut3=0", "ResetController"}, kAborted,
         {"Pausado -> Abortado"}, "banner.cancelled_restart"},
        {"a second cancel while pausing does nothing", Running4, {P(Btn::Run), P(Btn::Run)},
         {"PauseMotion"},
         "run=1 stop=0 paused=0 pausePend=1 resumePend=0 stopPend=0 resetPend=0 reverse=0 "
         "feedEnable=0",
         {}, "banner.stopping_to_cancel"},
        {"MDI cancel: pause, then a controller reset, then stopped", MdiRunning,
         {P(Btn::Run), S({.flags = kHeld, .active = 1}), S({.flags = kMoving, .active = 1}),
          S({.flags = kIdle})},
         {"PauseMotion", "ResetController"}, kAborted,
         {"Corriendo -> Parando", "Parando -> Abortado"}, "banner.cancelled_restart"},
    };
    Check(rows[0], [](RunControlFixture& f) {
        EXPECT_EQ(f.SendPosition(), 0u);
        EXPECT_EQ(f.view.boxes.size(), 1u);
        EXPECT_FALSE(f.view.pauseEnabled);
    });
    Check(rows[1], [](RunControlFixture& f) { EXPECT_EQ(f.view.boxes.size(), 1u); });
    for (const Row& row : rows) Check(row);
}

TEST(RunControlJob, ResetAfterEStop) {
    const Board estop{.flags = kIdle, .safety = kSafetyEStop};
    const Board released{.flags = kIdle, .safety = kSafetyEStopLatched};
    const Board clear{.flags = kIdle};
    const Row rows[] = {
        {"E-stop trips, Run resets, a clean status confirms", Running4,
         {S(estop), S(released), P(Btn::Run), S(clear)}, Plus(kTripCommands, {kOffAgain, "ResetController", kOffAgain}),
         kIdleFlags,
         {"Corriendo -> Abortado", "Abortado -> Parado"}, "banner.ready_reset"},
        // A Reset pressed during an active E-stop, repeated by the PC, cleared the latch at the
        // release with no second action of the operator.
        {"Reset while the E-stop is pressed: nothing sent, the operator told", Running4,
         {S(estop), P(Btn::Run), S(estop), S(released), S(released)},
         Plus(kTripCommands, {kOffAgain, kOffAgain}), kAborted, {"Corriendo -> Abortado"},
         "banner.reset_estop_active"},
        // A Reset pending when the E-stop is pressed again is dropped: repeated, it would clear
        // the latch at the release by itself.
        {"E-stop pressed again while a Reset is pending: the Reset is not repeated", Running4,
         {S(estop), S(released), P(Btn::Run), S(estop), S(released), S(released), S(released)},
         Plus(kTripCommands, {kOffAgain, "ResetController", kOffAgain}), kAborted,
         {"Corriendo -> Abortado"}, "banner.reset_estop_active"},
        {"no confirmation while the latch is set", Running4,
         {S(estop), S(released), P(Btn::Run), S({.flags = kIdle, .safety = kSafetyEStopLatched})},
         Plus(kTripCommands, {kOffAgain, "ResetController", kOffAgain}),
         "run=0 stop=1 paused=0 pausePend=0 resumePend=0 stopPend=0 resetPend=1 reverse=0 "
         "feedEnable=0",
         {"Corriendo -> Abortado", "Abortado -> Reseteando"}, "banner.resetting"},
        {"no confirmation while the dead-man bit is set", Running4,
         {S(estop), S(released), P(Btn::Run), S({.flags = kIdle, .safety = kSafetyDeadMan})},
         Plus(kTripCommands, {kOffAgain, "ResetController", kOffAgain}),
         "run=0 stop=1 paused=0 pausePend=0 resumePend=0 stopPend=0 resetPend=1 reverse=0 "
         "feedEnable=0",
         {"Corriendo -> Abortado", "Abortado -> Reseteando"}, "banner.resetting"},
        {"no confirmation on a stale idle", Running4,
         {S(estop), S(released), P(Btn::Run), S({.flags = kIdle, .stale = true})},
         Plus(kTripCommands, {kOffAgain, "ResetController"}),
         "run=0 stop=1 paused=0 pausePend=0 resumePend=0 stopPend=0 resetPend=1 reverse=0 "
         "feedEnable=0",
         {"Corriendo -> Abortado", "Abortado -> Reseteando"}, "banner.resetting"},
        // Outputs 2 and 3 have no status bit: the two statuses after a stop send them off again.
        {"a lasting E-stop trips once", Running4, {S(estop), S(estop), S(estop)},
         Plus(kTripCommands, {kOffAgain, kOffAgain}), kAborted, {"Corriendo -> Abortado"}, ""},
    };
    for (const Row& row : rows) Check(row);

    // The software latch: the trip, then Run clears it at once.
    Instance f;
    Running4(f);
    f.rc.softEStopLatch = 1;
    f.Status({.flags = kIdle});
    f.rc.OnBtnRunClicked();
    EXPECT_EQ(Join(f.runLink.sent), Join(Plus(kTripCommands, {"ResetController"})));
    EXPECT_EQ(f.rc.softEStopLatch.load(), 0);
    EXPECT_EQ(f.Flags(),
              "run=0 stop=0 paused=0 pausePend=0 resumePend=0 stopPend=0 resetPend=0 reverse=0 "
              "feedEnable=0");
    EXPECT_EQ(f.view.LastBanner(), "banner.ready_reset");
    EXPECT_EQ(f.view.colourTimerMs, 2000);
}

TEST(RunControlJob, SafetyTripInEveryState) {
    struct Case {
        const char* name;
        SetupFn setup;
        const char* fsm;
    } cases[] = {
        {"idle", Idle, "Parado -> Abortado"},
        {"running", Running4, "Corriendo -> Abortado"},
        {"pausing", Pausing, "Pausando -> Abortado"},
        {"paused", PausedInside2, "Pausado -> Abortado"},
        {"resuming", Resuming, "Reanudando -> Abortado"},
        {"reversing", Reversing, "Retrocediendo -> Abortado"},
        {"MDI move", MdiRunning, "Corriendo -> Abortado"},
    };
    const uint8_t conditions[] = {kSafetyEStop, kSafetyEStopLatched, kSafetyLimitX, kSafetyLimitY,
                                  kSafetyLimitZ};
    for (const Case& c : cases) {
        for (uint8_t safety : conditions) {
            Instance f;
            c.setup(f);
            f.Status({.flags = kIdle, .safety = safety});
            const std::string name = std::string(c.name) + " safety=" + std::to_string(safety);
            EXPECT_EQ(Join(f.runLink.sent), Join(kTripCommands)) << name;
            EXPECT_EQ(f.Flags(), kAborted) << name;
            EXPECT_EQ(Join(f.Fsm()), c.fsm) << name;
            EXPECT_EQ(f.SendPosition(), 0u) << name;
            EXPECT_EQ(f.Segments().size(), 0u) << name;
            EXPECT_EQ(f.runtime.output2On.load() + f.runtime.output3On.load(), 0) << name;
            EXPECT_EQ(f.rc.mdiActive.load(), 0) << name;
            EXPECT_EQ(f.rc.afterPause != RunControl::AfterPause::Nothing, false) << name;
            EXPECT_EQ(f.runtime.reverse.fromReverse.load() + f.runtime.anchorStartForward.load() +
                          f.runtime.reverse.anchorStart.load() + f.runtime.reverse.AtStart(),
                      0)
                << name;
            EXPECT_EQ(f.view.macroAborts, 1) << name;
        }
    }
}

// A trip during an MDI cancel left the MDI reset pending: the next job's plain Pause reset the
// controller.
TEST(RunControlJob, TripLeavesNoResetBehindForTheNextPause) {
    Instance f;
    MdiRunning(f);
    f.rc.OnBtnRunClicked();  // MDI cancel: pause, reset after it
    f.Status({.flags = kIdle, .safety = kSafetyEStop});
    f.Status({.flags = kIdle, .safety = kSafetyEStopLatched});  // released
    f.rc.OnBtnRunClicked();  // reset
    f.Status({.flags = kIdle});
    ASSERT_EQ(f.Flags(), kIdleFlags);
    f.RunningJob(Line(4));
    f.rc.OnBtnPauseClicked();
    f.Status({.flags = kHeld, .active = 2, .lastExec = 1});
    EXPECT_EQ(Join(f.runLink.sent), "PauseMotion");
    EXPECT_EQ(f.runtime.paused.load(), 1);
}

// The dead-man bit only set a banner: the feed thread kept streaming into a stopped board.
TEST(RunControlJob, DeadManEndsTheJobAsATrip) {
    const Board deadMan{.flags = kIdle, .safety = kSafetyDeadMan};
    const Row rows[] = {
        {"running", Running4, {S(deadMan), S(deadMan)}, Plus(kTripCommands, {kOffAgain}), kAborted,
         {"Corriendo -> Abortado"}, "banner.link_lost"},
        {"paused", PausedInside2, {S(deadMan)}, kTripCommands, kAborted,
         {"Pausado -> Abortado"}, "banner.link_lost"},
        {"no job: nothing to end", Idle, {S(deadMan)}, {}, kIdleFlags, {}, ""},
    };
    for (const Row& row : rows) Check(row);
    Check(rows[0], [](RunControlFixture& f) {
        EXPECT_TRUE(f.Logged("LINK: el firmware corto por perdida de enlace con el PC"));
        EXPECT_EQ(f.Segments().size(), 0u);
    });
}

TEST(RunControlJob, BeforeTheLinksFirstStatusNothingLooksRunning) {
    // The poll timer fires between the connect and the first status round: the empty record has
    // no idle bit, and was once read as a job under way (Parado -> Corriendo -> Parado).
    Instance f;
    for (int poll = 0; poll < 3; ++poll) {
        f.rc.OnStatusPoll();
        f.view.RunQueued();
    }
    f.Status({.flags = kIdle});
    EXPECT_EQ(f.Flags(), kIdleFlags);
    EXPECT_EQ(Join(f.Fsm()), "");
    EXPECT_EQ(Join(f.runLink.sent), "");
}

TEST(RunControlJob, ProgramEnd) {
    const Row rows[] = {
        {"idle with every segment sent", Running4, {S({.flags = kIdle, .lastExec = 4})}, {},
         "run=0 stop=0 paused=0 pausePend=0 resumePend=0 stopPend=0 resetPend=0 reverse=0 "
         "feedEnable=1",
         {"Corriendo -> Parado"}, ""},
        // An idle status asked for before the last batch once ended the job early.
        {"idle in a stale status", Running4, {S({.flags = kIdle, .lastExec = 4, .stale = true})},
         {}, kRunning, {}, ""},
        {"still moving", Running4, {S({.flags = kMoving, .active = 4, .lastExec = 3})}, {},
         kRunning, {}, ""},
        // A lost last batch once ended the job as complete, entries short.
        {"idle short of the last entry sent", Running4, {S({.flags = kIdle, .lastExec = 2})},
         {}, kRunning, {}, ""},
        {"motion outside a program raises run", Idle, {S({.flags = kMoving})}, {},
         "run=1 stop=0 paused=0 pausePend=0 resumePend=0 stopPend=0 resetPend=0 reverse=0 "
         "feedEnable=1",
         {"Parado -> Corriendo"}, ""},
    };
    for (const Row& row : rows) Check(row);

    // The last batch went out between the status request and its handling: the status in hand
    // predates it and must not end the job; the next one does.
    const Row lastBatch = {
        "the round that sees the last batch", Installed4,
        {F(), S({.flags = kIdle}), S({.flags = kIdle, .lastExec = 4})}, {},
        "run=0 stop=0 paused=0 pausePend=0 resumePend=0 stopPend=0 resetPend=0 reverse=0 "
        "feedEnable=1",
        {"Corriendo -> Parado"}, ""};
    Check(lastBatch, [](RunControlFixture& f) {
        EXPECT_EQ(f.Fsm().size(), 1u);
    });
    struct Seen : RunControlFixture {
        void TestBody() override {}
    } seen;
    Installed4(seen);
    seen.Feed();
    seen.Status({.flags = kIdle});
    EXPECT_EQ(seen.runtime.run.load(), 1);

    Instance f;
    f.Install(Line(4));
    f.runtime.run = 1;
    f.runtime.FeedStep(2);
    f.Status({.flags = kIdle, .lastExec = 2});
    f.Status({.flags = kIdle, .lastExec = 2});
    EXPECT_EQ(f.runtime.run.load(), 1) << "unsent entries keep the job";

    // Nothing mends the missing tail: after ten idle statuses the job fails, never completes.
    Instance shortTail;
    Running4(shortTail);
    for (int k = 0; k < MachineRuntime::kIdleStatusesBeforeAbandon - 1; ++k)
        shortTail.Status({.flags = kIdle, .lastExec = 2});
    EXPECT_EQ(shortTail.runtime.run.load(), 1);
    EXPECT_TRUE(shortTail.warnings.empty());
    shortTail.Status({.flags = kIdle, .lastExec = 2});
    EXPECT_EQ(shortTail.runtime.stop.load(), 1);
    EXPECT_EQ(shortTail.runtime.run.load(), 0);
    ASSERT_EQ(shortTail.warnings.size(), 1u);
    EXPECT_NE(shortTail.warnings[0].find("warn.feed_wait_abandoned"), std::string::npos)
        << shortTail.warnings[0];
    EXPECT_EQ(Join(shortTail.Fsm()), "Corriendo -> Abortado");

    Instance m;
    MdiRunning(m);
    m.Status({.flags = kIdle, .lastExec = 1});
    EXPECT_EQ(m.runtime.run.load(), 0);
    EXPECT_EQ(m.rc.mdiActive.load(), 0) << "the MDI move ended with it";
}

TEST(RunControlJob, PlansBelongToTheirJob) {
    {
        // run fell while the plan was still being built (the list looked finished).
        Instance f;
        Program5(f);
        HeldPlan plan(f);
        f.rc.OnBtnRunClicked();
        plan.WaitUntilHeld();
        EXPECT_TRUE(f.rc.Planning());
        f.Status({.flags = kIdle});
        EXPECT_EQ(f.runtime.run.load(), 1);
        EXPECT_EQ(f.Segments().size(), 0u) << "the old list is gone before the plan arrives";
        plan.Release();
        f.rc.JoinPlanning();
        EXPECT_FALSE(f.rc.Planning());
        EXPECT_EQ(f.Segments().size(), 5u);
        EXPECT_EQ(Join(f.Fsm()), "Parado -> Corriendo");
    }
    {
        // A plan started before a trip was installed after it.
        Instance f;
        Program5(f);
        HeldPlan plan(f);
        f.rc.OnBtnRunClicked();
        plan.WaitUntilHeld();
        f.Status({.flags = kIdle, .safety = kSafetyEStop});
        plan.Release();
        f.rc.JoinPlanning();
        EXPECT_EQ(f.Segments().size(), 0u);
        EXPECT_FALSE(f.rc.Planning());
        EXPECT_EQ(f.Flags(), kAborted);
    }
}

TEST(RunControlJob, RunFromLine) {
    struct Case {
        Row row;
        const char* entry;
        int startLine;         // -1: not checked
        int firstRecordLine;   // -1: no plan expected
        const char* box;       // "" none
    };
    const char* started = kRunning;
    const Case cases[] = {
        // The entry is a file line: line 2 of the file is record 1.
        {{"starts at line 2", Program5, {P(Btn::RunFromLine)}, {}, started, {},
          "banner.running_from_line"},
         "2", 1, 1, "message.run_from_line_warning"},
        {{"after an abort no reset is sent", Program5Aborted, {P(Btn::RunFromLine)}, {}, started,
          {}, "banner.running_from_line"},
         " 3 ", 2, 2, "message.run_from_line_warning"},
        {{"the last line", Program5, {P(Btn::RunFromLine)}, {}, started, {},
          "banner.running_from_line"},
         "5", 4, 4, "message.run_from_line_warning"},
        // Blank lines hold no record: file line 6 is record 3 (the list showed row 3 as 6).
        {{"a line after blank lines", ProgramWithBlankLines, {P(Btn::RunFromLine)}, {}, started,
          {}, "banner.running_from_line"},
         "6", 3, 3, "message.run_from_line_warning"},
        {{"a blank line runs from the next line", ProgramWithBlankLines, {P(Btn::RunFromLine)},
          {}, started, {}, "banner.running_from_line"},
         "5", 3, 3, "message.run_from_line_warning"},
        {{"past the last line", Program5, {P(Btn::RunFromLine)}, {}, kIdleFlags, {}, ""},
         "6", 0, -1, "message.run_from_line_out_of_range"},
        {{"line 0 is no file line", Program5, {P(Btn::RunFromLine)}, {}, kIdleFlags, {}, ""},
         "0", 0, -1, "message.run_from_line_out_of_range"},
        {{"negative line", Program5, {P(Btn::RunFromLine)}, {}, kIdleFlags, {}, ""}, "-1", 0, -1,
         "message.run_from_line_out_of_range"},
        {{"not a number", Program5, {P(Btn::RunFromLine)}, {}, kIdleFlags, {}, ""}, "2x", 0, -1,
         "message.run_from_line_invalid_line"},
        {{"refused while running", Program5Running, {P(Btn::RunFromLine)}, {}, kRunning, {}, ""},
         "1", -1, -1, "message.run_from_line_stop_first"},
    };
    for (const Case& c : cases) {
        Instance f;
        f.view.startLineText = c.entry;
        c.row.setup(f);
        Apply(f, c.row.events);
        const std::string name = c.row.name;
        EXPECT_EQ(f.Flags(), c.row.flags) << name;
        if (c.startLine >= 0) {
            EXPECT_EQ(f.rc.StartLine(), c.startLine) << name;
        }
        if (c.firstRecordLine >= 0) {
            const auto list = f.Segments();
            ASSERT_FALSE(list.empty()) << name;
            EXPECT_EQ(list.front().line, c.firstRecordLine) << name;
            EXPECT_EQ(f.view.selectedLine, c.firstRecordLine) << name;
        }
        if (*c.box) {
            ASSERT_FALSE(f.view.boxes.empty()) << name;
            EXPECT_EQ(f.view.boxes.back(), c.box) << name;
        }
        EXPECT_TRUE(f.runLink.sent.empty()) << name;
    }
}

TEST(RunControlJob, PreRunChecklist) {
    struct Case {
        const char* name;
        double x, y;
        bool selfTest;
        std::deque<int> answers;
        int axisLines;  // lines in the box (or logged in self-test); 0: no box
        bool started;
    } cases[] = {
        {"X at 0.12 mm", 0.12, 0, false, {}, 1, true},
        {"both within 0.1 mm", 0.1, -0.1, false, {}, 0, true},
        {"X and Y off", -0.5, 3, false, {}, 2, true},
        {"cancelled", 0.12, 0, false, {wxCANCEL}, 1, false},
        {"self-test accepts and logs", 0.12, 0, true, {}, 1, true},
    };
    for (const Case& c : cases) {
        Instance f;
        Program5(f);
        f.SetPosition(c.x, c.y, 0);
        f.view.selfTest = c.selfTest;
        f.view.answers = c.answers;
        f.rc.OnBtnRunClicked();
        f.rc.JoinPlanning();
        std::string text;
        if (c.selfTest) {
            for (const auto& l : f.logs)
                if (l.rfind("DIALOGO: ", 0) == 0) text = l;
            EXPECT_TRUE(f.view.boxes.empty()) << c.name;
        } else if (!f.view.boxes.empty()) {
            text = f.view.boxes.front();
        }
        int lines = 0;
        for (size_t at = text.find("\n  - "); at != std::string::npos;
             at = text.find("\n  - ", at + 1))
            ++lines;
        EXPECT_EQ(lines, c.axisLines) << c.name;
        EXPECT_EQ(f.runtime.run.load() != 0, c.started) << c.name;
        // Run asks the gate, and so does the planning start.
        EXPECT_EQ(f.view.gateAsked, c.started ? 2 : 1) << c.name;
    }

    // After an abort the controller is reset (and 50 ms waited) before planning; a reset that
    // cannot be sent starts nothing.
    for (bool resetFails : {false, true}) {
        Instance f;
        Program5Aborted(f);
        f.runLink.failReset = resetFails;
        f.rc.OnBtnRunClicked();
        f.rc.JoinPlanning();
        EXPECT_EQ(Join(f.runLink.sent), resetFails ? "ResetController!" : "ResetController");
        EXPECT_EQ(f.runtime.run.load(), resetFails ? 0 : 1);
        EXPECT_EQ(f.view.waits, resetFails ? std::vector<int>{} : std::vector<int>{50});
        if (resetFails) {
            EXPECT_EQ(f.view.boxes.back(), "message.reset_failed");
        }
    }
}

// Each handler asked, the box's event loop handled an E-stop status, then the answer arrived:
// nothing may move after the trip.
TEST(RunControlJob, AnswerAfterATripHandledInsideTheBox) {
    struct Case {
        const char* name;
        SetupFn setup;
        void (*act)(RunControlFixture&);
    } cases[] = {
        {"reverse after a re-zero confirmation", PausedInside2,
         [](RunControlFixture& f) {
             f.runtime.rezeroedInPause = 1;
             f.rc.OnBtnReverseClicked();
         }},
        {"resume after a re-zero confirmation", PausedInside2,
         [](RunControlFixture& f) {
             f.runtime.rezeroedInPause = 1;
             f.rc.OnBtnPauseClicked();
         }},
        {"cancel confirmation", PausedInside2,
         [](RunControlFixture& f) {
             f.rc.OnBtnRunClicked();
             f.view.RunQueued();
         }},
        {"go to zero confirmation", PausedInside2,
         [](RunControlFixture& f) { f.rc.OnBtnGoToZero(); }},
        {"pre-run checklist", Program5,
         [](RunControlFixture& f) {
             f.SetPosition(3, 0, 0);
             f.rc.OnBtnRunClicked();
         }},
        {"run from line warning", Program5,
         [](RunControlFixture& f) {
             f.view.startLineText = "1";
             f.rc.OnBtnRunFromLine();
         }},
    };
    for (const Case& c : cases) {
        Instance f;
        c.setup(f);
        f.view.whileBoxOpen = [&f] { f.Status({.flags = kIdle, .safety = kSafetyEStop}); };
        c.act(f);
        f.rc.JoinPlanning();
        EXPECT_EQ(f.view.boxes.size(), 1u) << c.name;
        EXPECT_EQ(Join(f.runLink.sent), Join(kTripCommands)) << c.name;
        EXPECT_EQ(f.Flags(), kAborted) << c.name;
        EXPECT_EQ(f.Segments().size(), 0u) << c.name;
        EXPECT_TRUE(f.NewEntries().empty()) << c.name;
    }
}

// A jog's motion sets `run`, and a click on the button then cancelled "the job": a pause and
// the cancel question for a job that did not exist. During a jog the button keeps its Run role:
// a click says to wait for the stop and sends nothing; once the board stopped, Run starts.
TEST(RunControlJob, RunDuringAJogsMotionWaitsForTheStop) {
    Instance f;
    Program5(f);
    f.rc.jogMotion = 1;  // as the jog paths set it
    f.Status({.flags = kMoving, .x = 0.5});
    ASSERT_EQ(1, f.runtime.run.load()) << "a jog's motion sets run";
    ASSERT_TRUE(f.rc.JogMoving());
    f.Forget();
    f.rc.OnBtnRunClicked();
    EXPECT_EQ(Join(f.runLink.sent), "");
    EXPECT_EQ(f.view.LastBanner(), "banner.run_wait_stop");
    EXPECT_TRUE(f.view.boxes.empty());
    EXPECT_EQ(f.runtime.pausePend.load(), 0);

    f.Status({.flags = kIdle, .x = 1});
    EXPECT_EQ(f.runtime.run.load(), 0);
    EXPECT_EQ(f.rc.jogMotion.load(), 0) << "the jog's motion ended";
    f.rc.OnBtnRunClicked();
    EXPECT_EQ(f.runtime.programJob.load(), 1) << "Run starts the program once stopped";
    f.rc.JoinPlanning();
}

// The feed field showed the stored feed whatever the override (100 at 85 % stayed 100 at
// 50 %): idle, it shows the feed the next items run at, the override applied.
TEST(RunControlJob, TheFeedReadOutFollowsTheOverride) {
    const struct {
        int percent;
        double stored, shown;
    } cases[] = {{100, 1200, 1200}, {50, 1200, 600}, {85, 100 / 0.85, 100}, {0, 1000, 10}};
    for (const auto& c : cases) {
        Instance f;
        f.runtime.feedMmMin = c.stored;
        f.runtime.feedOverridePercent = c.percent;
        f.Status({.flags = kIdle});
        EXPECT_NEAR(f.view.feedShown, c.shown, 1e-9) << c.percent << " %";
    }
}

}  // namespace
}  // namespace runcontroltest
