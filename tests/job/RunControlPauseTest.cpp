// Pause, resume, reverse and stop-reverse: one table per group of transitions.

#include <cmath>

#include "common/ScopedLocale.h"
#include "job/RunControlTable.h"

namespace runcontroltest {
namespace {

using runtimetest::Line;
using runtimetest::MItem;
using runtimetest::Straight;

void Running4(RunControlFixture& f) { f.RunningJob(Line(4)); }

// Held inside segment 2 (x 1.5; segment 1 executed).
void PausedInside2(RunControlFixture& f) {
    Running4(f);
    f.rc.OnBtnPauseClicked();
    f.Status({.flags = kHeld, .active = 2, .lastExec = 1, .x = 1.5});
    f.Forget();
}

// Stopped and idle without the held bit (segment 2 executed, x 2.4): confirmed after 800 ms.
void PausedByTime(RunControlFixture& f) {
    Running4(f);
    f.rc.OnBtnPauseClicked();
    f.Status({.flags = kIdle, .active = 0, .lastExec = 2, .x = 2.4});
    f.view.nowMs += 800;
    f.Status({.flags = kIdle, .active = 0, .lastExec = 2, .x = 2.4});
    f.Forget();
}

void PausedInside2JoggedY(RunControlFixture& f) {
    PausedInside2(f);
    f.SetPosition(1.5, 2, 0);
}

void PausedInside2JoggedZ(RunControlFixture& f) {
    PausedInside2(f);
    f.SetPosition(1.5, 0, -0.3);
}

void PausedInside3(RunControlFixture& f) {
    Running4(f);
    f.rc.OnBtnPauseClicked();
    f.Status({.flags = kHeld, .active = 3, .lastExec = 2, .x = 2.5});
    f.Forget();
}

void Reversing(RunControlFixture& f) {
    PausedInside3(f);
    f.rc.OnBtnReverseClicked();
    f.Status({.flags = kMoving, .active = 3, .lastExec = 2, .x = 2.5});
    f.Forget();
}

const char* kPausing =
    "run=1 stop=0 paused=0 pausePend=1 resumePend=0 stopPend=0 resetPend=0 reverse=0 "
    "feedEnable=0";

TEST(RunControlPause, PauseByHeldAndBy800msRule) {
    const Row rows[] = {
        {"held inside a segment", Running4,
         {P(Btn::Pause), S({.flags = kMoving, .active = 2, .lastExec = 1}),
          S({.flags = kHeld, .active = 2, .lastExec = 1, .x = 1.5})},
         {"PauseMotion"}, kPaused, {"Corriendo -> Pausando", "Pausando -> Pausado"},
         "banner.paused_resume"},
        {"held between segments", Running4,
         {P(Btn::Pause), S({.flags = kHeld, .active = 0, .lastExec = 2, .x = 2})},
         {"PauseMotion"}, kPaused, {"Corriendo -> Pausado"}, "banner.paused_resume"},
        {"idle for 800 ms", Running4,
         {P(Btn::Pause), S({.flags = kIdle, .lastExec = 2}), T(500), S({.flags = kIdle, .lastExec = 2}),
          T(300), S({.flags = kIdle, .lastExec = 2})},
         {"PauseMotion"}, kPaused, {"Corriendo -> Pausando", "Pausando -> Pausado"},
         "banner.paused_resume"},
        {"idle for 799 ms", Running4,
         {P(Btn::Pause), S({.flags = kIdle, .lastExec = 2}), T(799), S({.flags = kIdle, .lastExec = 2})},
         {"PauseMotion"}, kPausing, {"Corriendo -> Pausando"}, "banner.pausing"},
        // Idle evidence older than the last motion packet once confirmed pauses early.
        {"idle only in stale statuses", Running4,
         {P(Btn::Pause), S({.flags = kIdle, .lastExec = 2, .stale = true}), T(900),
          S({.flags = kIdle, .lastExec = 2, .stale = true})},
         {"PauseMotion"}, kPausing, {"Corriendo -> Pausando"}, "banner.pausing"},
        {"an idle gap restarts the 800 ms", Running4,
         {P(Btn::Pause), S({.flags = kIdle, .lastExec = 2}), T(500), S({.flags = kMoving}), T(100),
          S({.flags = kIdle, .lastExec = 2}), T(500), S({.flags = kIdle, .lastExec = 2})},
         {"PauseMotion"}, kPausing, {"Corriendo -> Pausando"}, ""},
        {"still moving after 1500 ms", Running4,
         {P(Btn::Pause), S({.flags = kMoving, .active = 3}), T(1500), S({.flags = kMoving, .active = 3})},
         {"PauseMotion"}, kPausing, {"Corriendo -> Pausando"}, "banner.pause_not_confirmed"},
        {"pause twice sends once", Running4,
         {P(Btn::Pause), P(Btn::Pause)}, {"PauseMotion"}, kPausing, {}, "banner.pausing"},
    };
    for (const Row& row : rows) Check(row);
}

TEST(RunControlPause, BoundaryIsTheSegmentHeldIn) {
    struct Case {
        const char* name;
        SetupFn setup;
        uint32_t boundarySeg;
        bool inside;
        int queueFlushed;
    } cases[] = {
        // Held inside segment k: a boundary at k-1 re-cut k backwards from the anchor.
        {"held inside 2", PausedInside2, 2, true, 0},
        {"idle after 800 ms", PausedByTime, 2, false, 1},
    };
    for (const Case& c : cases) {
        struct Instance : RunControlFixture {
            void TestBody() override {}
        } f;
        c.setup(f);
        EXPECT_EQ(f.runtime.boundarySeg, c.boundarySeg) << c.name;
        EXPECT_EQ(f.rc.boundaryInside, c.inside) << c.name;
        EXPECT_EQ(f.runtime.queueFlushed, c.queueFlushed) << c.name;
        EXPECT_EQ(f.view.pauseLabel, "button.resume") << c.name;
    }
}

TEST(RunControlPause, ResumePlainAndByReinjection) {
    struct Case {
        Row row;
        int64_t sendPosition;  // -1: not checked
        double firstStartX;    // start X of the first entry fed after the resume (NAN: none)
        const char* logged;
    };
    const double no = NAN;
    const char* resuming =
        "run=1 stop=0 paused=1 pausePend=0 resumePend=1 stopPend=0 resetPend=0 reverse=0 "
        "feedEnable=1";
    const Board movingIn3{.flags = kMoving, .active = 3, .lastExec = 2};
    const Case cases[] = {
        {{"plain after held", PausedInside2,
          {P(Btn::Pause), S({.flags = kHeld, .active = 2, .lastExec = 1})}, {"ResumeMotion"},
          resuming, {"Pausado -> Reanudando"}, "banner.resuming"},
         -1, no, ""},
        {{"plain resume confirmed when held clears", PausedInside2,
          {P(Btn::Pause), S({.flags = kHeld, .active = 2, .lastExec = 1}),
           S({.flags = kMoving, .active = 2, .lastExec = 1})},
          {"ResumeMotion"}, kRunning, {"Pausado -> Reanudando", "Reanudando -> Corriendo"},
          "banner.running_short"},
         -1, no, ""},
        // The board stopped inside segment 3 and dropped its queue: on from x 2.4 along 3.
        {{"re-inject after the 800 ms rule", PausedByTime, {P(Btn::Pause), F(), S(movingIn3)},
          {"QueueFlush", "ArmResumeAccel"}, kRunning, {"Pausado -> Corriendo"},
          "banner.resuming"},
         4, 2.4, "resume-fwd: boundarySeg=2 boundaryIdx=2"},
        {{"jog 2 mm in Y returns over safe Z, then re-injects along segment 2",
          PausedInside2JoggedY, {P(Btn::Pause), F(), S(movingIn3)},
          {"QueueFlush", "Move(1.5,2,5)", "Move(1.5,0,5)", "Move(1.5,0,0)", "ArmResumeAccel"},
          kRunning, {"Pausado -> Corriendo"}, "banner.resuming"},
         4, 1.5, "resume-fwd: boundarySeg=2 boundaryIdx=1 jogDisplaced=1"},
        {{"Z-only jog keeps its height", PausedInside2JoggedZ,
          {P(Btn::Pause), S({.flags = kHeld, .active = 2, .lastExec = 1, .x = 1.5, .z = -0.3})},
          {"ResumeMotion"}, resuming, {"Pausado -> Reanudando"}, "banner.resuming"},
         -1, no, "jog de SOLO Z en pausa (dz=-0.30 mm)"},
    };
    for (const Case& c : cases) {
        Check(c.row, [&](RunControlFixture& f) {
            if (c.sendPosition >= 0) {
                EXPECT_EQ(f.SendPosition(), c.sendPosition) << c.row.name;
            }
            if (!std::isnan(c.firstStartX)) {
                const auto entries = f.NewEntries();
                ASSERT_FALSE(entries.empty()) << c.row.name;
                EXPECT_FLOAT_EQ(entries.front().startX, c.firstStartX) << c.row.name;
            }
            if (*c.logged) {
                EXPECT_TRUE(f.Logged(c.logged)) << c.row.name << ": " << c.logged;
            }
        });
    }
}

// The resume and reverse log lines printed their millimetres with a decimal comma under a Spanish
// or French locale.
TEST(RunControlPause, LoggedMillimetresUseAPointUnderASpanishLocale) {
    ScopedLocale spanish(LC_ALL, "es_ES.UTF-8");
    ASSERT_TRUE(spanish.Active()) << spanish.Missing();
    const struct {
        const char* name;
        SetupFn setup;
        Btn button;
        const char* logged;
    } rows[] = {
        {"Z-only jog", PausedInside2JoggedZ, Btn::Pause, "(dz=-0.30 mm)"},
        {"resume after a jog in Y", PausedInside2JoggedY, Btn::Pause, "(dxyz=0.00,2.00,0.00)"},
        {"reverse after a jog in Y", PausedInside2JoggedY, Btn::Reverse,
         "cur=(1.50,2.00,0.00) -> ancla=(1.50,0.00,0.00)"},
    };
    for (const auto& row : rows) {
        struct Instance : RunControlFixture {
            void TestBody() override {}
        } f;
        row.setup(f);
        Press(f, row.button);
        EXPECT_TRUE(f.Logged(row.logged)) << row.name << ": " << row.logged;
    }
}

TEST(RunControlPause, ResumeThatCannotGoOnStaysPaused) {
    struct Instance : RunControlFixture {
        void TestBody() override {}
    };
    {
        // Nothing executed yet and the queue gone (a lost first batch): Resume did nothing,
        // finding no boundary. The run starts again from its first record.
        Instance f;
        f.RunningJob(Line(4));
        f.rc.OnBtnPauseClicked();
        f.Status({.flags = kIdle});
        f.view.nowMs += 800;
        f.Status({.flags = kIdle});
        f.Forget();
        f.rc.OnBtnPauseClicked();
        EXPECT_EQ(Join(f.runLink.sent), Join({"QueueFlush", "ArmResumeAccel"}));
        EXPECT_EQ(f.Flags(), kRunning);
        EXPECT_EQ(f.SendPosition(), 0u);
        EXPECT_FALSE(f.Logged("SOSPECHOSO"));
    }
    {
        Instance f;
        PausedInside2(f);
        f.runtime.rezeroedInPause = 1;
        f.view.answers = {wxNO};
        f.rc.OnBtnPauseClicked();
        EXPECT_TRUE(f.runLink.sent.empty());
        EXPECT_EQ(f.Flags(), kPaused);
        EXPECT_EQ(f.runtime.rezeroedInPause, 1);
    }
    {
        // The return's rise failed: no travel below the safe height, no re-injection.
        Instance f;
        PausedInside2(f);
        f.SetPosition(1.5, 2, 0);
        f.runLink.failMoveAt = 0;
        f.rc.OnBtnPauseClicked();
        EXPECT_EQ(Join(f.runLink.sent), "QueueFlush Move(1.5,2,5)!");
        EXPECT_EQ(f.Flags(), kPaused);
        EXPECT_EQ(f.runtime.queueFlushed, 1);
        EXPECT_EQ(f.warnings.size(), 1u);
    }
}

TEST(RunControlPause, ReverseArrivalAndStopReverse) {
    struct Case {
        Row row;
        std::vector<float> reverseStarts;  // start X of every entry fed (empty: not checked)
        int64_t sendPosition;
    };
    const Case cases[] = {
        // Held inside segment 3: back along 3 from the anchor, then 2, 1 (not across a corner).
        {{"reverse from inside segment 3", PausedInside3, {P(Btn::Reverse), F()}, {"QueueFlush"},
          "run=1 stop=0 paused=0 pausePend=0 resumePend=0 stopPend=0 resetPend=0 reverse=0 "
          "feedEnable=0",
          {}, "banner.reversing"},
         {2.5f, 2, 1}, -1},
        // The status in hand when the last batch is seen was asked for before it: one more.
        {{"arrival at the start becomes a pause", Reversing,
          {F(), S({.flags = kIdle, .lastExec = 7}), S({.flags = kIdle, .lastExec = 7})}, {},
          kPaused, {"Retrocediendo -> Corriendo", "Corriendo -> Pausado"},
          "banner.paused_resume"},
         {}, -1},
        // An idle status asked for before the last reverse batch once ended the reverse early.
        {{"arrival not on a stale idle", Reversing,
          {F(), S({.flags = kIdle, .lastExec = 7, .stale = true})}, {},
          "run=1 stop=0 paused=0 pausePend=0 resumePend=0 stopPend=0 resetPend=0 reverse=0 "
          "feedEnable=0",
          {"Retrocediendo -> Corriendo"}, ""},
         {}, -1},
        {{"forward resume after arrival re-injects from the start", Reversing,
          {F(), S({.flags = kIdle, .lastExec = 7}), S({.flags = kIdle, .lastExec = 7}),
           P(Btn::Pause)},
          {"QueueFlush", "ArmResumeAccel"}, kRunning,
          {"Retrocediendo -> Corriendo", "Corriendo -> Pausado"}, "banner.resuming"},
         {}, 0},
        {{"pause stops the reverse", Reversing, {P(Btn::Pause)}, {"PauseMotion"}, kPausing, {},
          "banner.pausing"},
         {}, -1},
        // Stopped inside the second reverse entry (record 1): forward again along record 1.
        {{"forward resume after a stopped reverse", Reversing,
          {F(2), P(Btn::Pause), S({.flags = kHeld, .active = 6, .lastExec = 5, .x = 1.5}),
           P(Btn::Pause)},
          {"PauseMotion", "QueueFlush", "ArmResumeAccel"}, kRunning,
          {"Retrocediendo -> Pausado"}, "banner.resuming"},
         {}, 1},
    };
    for (const Case& c : cases) {
        Check(c.row, [&](RunControlFixture& f) {
            if (!c.reverseStarts.empty()) {
                std::vector<float> starts;
                for (const auto& e : f.NewEntries()) starts.push_back(e.startX);
                EXPECT_EQ(starts, c.reverseStarts) << c.row.name;
            }
            if (c.sendPosition >= 0) {
                EXPECT_EQ(f.SendPosition(), c.sendPosition) << c.row.name;
            }
        });
    }
}

// A pause holds nothing lit: the board stands, output 1 goes off, and only a status asked for
// after the switch that shows it off settles the pause (the switch is sent again while statuses
// still show it on, and the job stops after as many copies as an M code's switch gets).
TEST(RunControlPause, APauseSettlesOnlyOnceOutputOneIsOff) {
    const Board heldLit{.flags = kHeld, .active = 2, .lastExec = 1, .x = 1.5, .io = kIoOutput1};
    const Board heldDark{.flags = kHeld, .active = 2, .lastExec = 1, .x = 1.5};
    const Board idleLit{.flags = kIdle, .lastExec = 2, .x = 2, .io = kIoOutput1};
    const Board idleDark{.flags = kIdle, .lastExec = 2, .x = 2};
    Board staleDark = heldDark;
    staleDark.stale = true;
    const char* stopped =
        "run=0 stop=1 paused=0 pausePend=0 resumePend=0 stopPend=0 resetPend=0 reverse=0 "
        "feedEnable=0";
    const Row rows[] = {
        {"held lit: off, then settled", Running4, {P(Btn::Pause), S(heldLit), S(heldDark)},
         {"PauseMotion", "SetOut1=0"}, kPaused, {"Corriendo -> Pausando", "Pausando -> Pausado"},
         "banner.paused_resume"},
        {"held dark: settled at once", Running4, {P(Btn::Pause), S(heldDark)}, {"PauseMotion"},
         kPaused, {"Corriendo -> Pausado"}, "banner.paused_resume"},
        {"still lit after the off: sent again", Running4,
         {P(Btn::Pause), S(heldLit), S(heldLit)}, {"PauseMotion", "SetOut1=0", "SetOut1=0"},
         kPausing, {"Corriendo -> Pausando"}, "banner.pausing"},
        {"dark only in a status asked for before the off", Running4,
         {P(Btn::Pause), S(heldLit), S(staleDark)}, {"PauseMotion", "SetOut1=0"}, kPausing,
         {"Corriendo -> Pausando"}, "banner.pausing"},
        {"idle 800 ms lit: off, then settled", Running4,
         {P(Btn::Pause), S(idleLit), T(800), S(idleLit), S(idleDark)},
         {"PauseMotion", "SetOut1=0"}, kPaused, {"Corriendo -> Pausando", "Pausando -> Pausado"},
         "banner.paused_resume"},
        {"never off: stopped after five copies", Running4,
         {P(Btn::Pause), S(heldLit), S(heldLit), S(heldLit), S(heldLit), S(heldLit), S(heldLit)},
         {"PauseMotion", "SetOut1=0", "SetOut1=0", "SetOut1=0", "SetOut1=0", "SetOut1=0",
          "StopMotion", "SetOut1=0", "SetOut2=0", "SetOut3=0"},
         stopped, {"Corriendo -> Pausando", "Pausando -> Abortado"}, "banner.pause_output_not_off"},
    };
    for (const Row& row : rows) Check(row);
}

// The resume goes on with output 1 as the program has it where the job goes on: inside an M3
// region through the program's own M3 (its S) before the first entry, by re-injection, since the
// board's queue must not move on dark; in a rapid region the plain resume leaves it off. A
// program stop inside a cut resumes from the send position, lit first the same way.
TEST(RunControlPause, TheResumeLightsThroughTheProgramsM3BeforeTheFirstEntry) {
    // X: rapid 0-1, M3 S800, cuts 1-2, 2-3, 3-4, M5, rapids 4-5, 5-6.
    const std::vector<MotionSegment> cuts = {
        Straight(0, 0, 1, 0, 100, 0), MItem(3, 800),   Straight(1, 0, 2, 0),
        Straight(2, 0, 3, 0),         Straight(3, 0, 4, 0), MItem(5),
        Straight(4, 0, 5, 0, 100, 0), Straight(5, 0, 6, 0, 100, 0)};
    // X: rapid 0-1, M3 S800, cut 1-2, M0, cut 2-3, M5.
    const std::vector<MotionSegment> stop = {Straight(0, 0, 1, 0, 100, 0), MItem(3, 800),
                                             Straight(1, 0, 2, 0),         MItem(0),
                                             Straight(2, 0, 3, 0),         MItem(5)};
    const struct {
        const char* name;
        std::vector<MotionSegment> list;
        int feeds;               // feed steps, each after the board executed what went before
        int stopAt;              // the feed thread stops the program here (-1: the Pause button)
        std::vector<Board> pause;  // the statuses after the pause request
        std::vector<std::string> resumeSent;
        bool lights;             // the program's M3 runs again before the first entry
        float firstStartX;
    } cases[] = {
        {"held inside a cut", cuts, 2, -1,
         {{.flags = kHeld, .active = 3, .lastExec = 2, .x = 2.5, .io = kIoOutput1},
          {.flags = kHeld, .active = 3, .lastExec = 2, .x = 2.5}},
         {"QueueFlush", "ArmResumeAccel"}, true, 2.5f},
        {"held inside a rapid after the M5", cuts, 3, -1,
         {{.flags = kHeld, .active = 5, .lastExec = 4, .x = 4.5}},
         {"ResumeMotion"}, false, NAN},
        {"a program stop inside a cut", stop, 2, 3,
         {{.flags = kIdle, .lastExec = 2, .x = 2, .io = kIoOutput1},
          {.flags = kIdle, .lastExec = 2, .x = 2, .io = kIoOutput1},
          {.flags = kIdle, .lastExec = 2, .x = 2, .io = kIoOutput1},
          {.flags = kIdle, .lastExec = 2, .x = 2}},
         {"ResumeMotion"}, true, 2.f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        struct Instance : RunControlFixture {
            void TestBody() override {}
        } f;
        f.Install(c.list);
        f.runtime.run = 1;
        f.runtime.programJob = 1;
        f.runtime.feedEnable = 1;
        for (int k = 0; k < c.feeds; ++k) {
            f.Feed();
            f.BoardCaughtUp();
        }
        f.Status({.flags = kMoving, .active = 1});
        if (c.stopAt >= 0) {
            uint32_t generation = 0;
            {
                std::lock_guard<std::mutex> lock(f.runtime.programLock);
                generation = f.runtime.listGeneration;
            }
            f.runtime.PauseAtProgramStop(generation, c.stopAt + 1, 0, 3);
        } else {
            f.rc.OnBtnPauseClicked();
        }
        for (size_t k = 0; k < c.pause.size(); ++k) {
            if (k > 0) f.view.nowMs += 800;
            f.Status(c.pause[k]);
        }
        ASSERT_EQ(f.Flags(), kPaused);
        f.Forget();
        f.host.ClearExecuted();
        size_t entriesAtM3 = SIZE_MAX;
        f.host.onMcode = [&] {
            if (entriesAtM3 == SIZE_MAX) entriesAtM3 = f.NewEntries().size();
        };
        f.rc.OnBtnPauseClicked();
        EXPECT_EQ(Join(f.runLink.sent), Join(c.resumeSent));
        f.Status({.flags = kIdle, .lastExec = 2});
        f.Feed();
        const auto executed = f.host.Executed();
        const auto entries = f.NewEntries();
        if (c.lights) {
            ASSERT_FALSE(executed.empty());
            EXPECT_EQ(executed.front(), std::make_pair(3, 800));
            EXPECT_EQ(entriesAtM3, 0u) << "the M3 before the first entry";
            ASSERT_FALSE(entries.empty());
            EXPECT_FLOAT_EQ(entries.front().startX, c.firstStartX);
        } else {
            for (const auto& m : executed) EXPECT_NE(m.first, 3);
        }
        f.host.onMcode = nullptr;
    }
}

// A stop of the program (M0 and the like) found by the feed thread at its item, with the board
// standing after everything sent: run control pauses at its next status round, and the resume
// goes on from the record after the item, not from the board's boundary (the item would stop
// the job again).
TEST(RunControlPause, AProgramStopPausesAndTheResumeGoesOnAfterIt) {
    struct Case {
        const char* name;
        int generationsBack;  // 1: the stop belongs to a list replaced since
        std::vector<std::string> sent;
        const char* flags;
        std::vector<float> resumedStarts;  // start X of the entries fed after the resume
    } cases[] = {
        {"the job's own list", 0, {"PauseMotion", "ResumeMotion"}, kRunning, {2, 3}},
        {"a list replaced since", 1, {}, kRunning, {}},
    };
    for (const Case& c : cases) {
        struct Instance : RunControlFixture {
            void TestBody() override {}
        } f;
        f.LoadProgram("G1 X1\nG1 X2\nM0\nG1 X4");  // the M0 is record 2, file line 3
        auto list = Line(2);
        list.push_back(MItem(0));
        for (const auto& r : Line(2, 2)) list.push_back(r);
        f.RunningJob(list);
        f.BoardCaughtUp();
        uint32_t generation = 0;
        {
            std::lock_guard<std::mutex> lock(f.runtime.programLock);
            generation = f.runtime.listGeneration - c.generationsBack;
        }
        // The feed thread at the M0 (index 2).
        f.runtime.PauseAtProgramStop(generation, 3, 0, 2);
        // The PauseMotion goes out at the first status; the 800 ms run from the next one.
        for (int k = 0; k < 3; ++k) {
            f.Status({.flags = kIdle, .lastExec = 2, .x = 2});
            f.view.nowMs += 800;
        }
        if (c.generationsBack == 0) {
            EXPECT_EQ(f.Flags(), kPaused) << c.name;
            EXPECT_TRUE(f.Logged("M0 en la linea 3")) << c.name;
            f.batchMark = f.link.Batches().size();
            f.rc.OnBtnPauseClicked();
            f.Status({.flags = kIdle, .lastExec = 2, .x = 2});
            f.Feed();
        }
        std::vector<float> starts;
        for (const auto& e : f.NewEntries()) starts.push_back(e.startX);
        EXPECT_EQ(Join(f.runLink.sent), Join(c.sent)) << c.name;
        EXPECT_EQ(f.Flags(), c.flags) << c.name;
        EXPECT_EQ(starts, c.resumedStarts) << c.name;
    }
}

}  // namespace
}  // namespace runcontroltest
