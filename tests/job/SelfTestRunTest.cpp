// The self-test sequence against scripted machine snapshots, with a clock far from zero.

#include "job/SelfTestRun.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr int64_t kStart = 1'765'000'000'000;  // a steady clock that did not start at 0

// Driver plays the machine. Tests edit the snapshot s between ticks, and each Tick advances the
// clock, hands the snapshot to the run and gathers the run's log lines. The run is built with a
// 300 s overall limit and the program path that the missing-file message quotes.
struct Driver {
    SelfTestRun run{300, "/tmp/p.nc"};
    SelfTestSnapshot s;
    std::vector<wxString> logs;

    // The clock starts at kStart, so every timeout below has to be measured from the run's own
    // start rather than from zero. The program file exists unless a case clears it.
    Driver() { s.nowMs = kStart; s.programFileExists = true; }
    // Log lines from every tick are kept in order, so a test can check the whole trail, such as
    // the first two lines of the full sequence.
    SelfTestStep Tick(int64_t advanceMs = 100) {
        s.nowMs += advanceMs;
        SelfTestStep step = run.Tick(s);
        logs.insert(logs.end(), step.logs.begin(), step.logs.end());
        return step;
    }
    // Ticks until a step with an action, at most `limitMs` of clock.
    SelfTestStep TickUntilAction(int64_t limitMs) {
        // The loop ticks in 100 ms steps, so a limit of 30000 allows up to 301 ticks. When no
        // action comes, it returns a default step, which the callers' action checks then reject.
        for (int64_t t = 0; t <= limitMs; t += 100) {
            SelfTestStep step = Tick();
            if (step.action != SelfTestAction::None)
                return step;
        }
        return {};
    }
    // Connected, program loaded and running at (x, y).
    void Running(double x = 10, double y = 0) {
        // The first tick asks to connect, and only after connected is set does the next one ask to
        // load and run. The machine is then marked running at (x, y) with 40 segments sent and 3
        // executed.
        ASSERT_EQ(SelfTestAction::Connect, Tick().action);
        s.connected = true;
        ASSERT_EQ(SelfTestAction::LoadAndRun, Tick().action);
        s.run = true;
        s.x = x;
        s.y = y;
        s.lastSentSeg = 40;
        s.lastExecSeg = 3;
    }
    // A firm pause is paused with neither pending flag set, the settled state the run waits for
    // before its next manoeuvre.
    void PauseFirm() {
        s.paused = true;
        s.pausePend = false;
        s.resumePend = false;
    }
    // The caller's lastExec is compared with the 40 segments sent in Running: 40 means the board
    // executed everything, and anything lower is a shortfall.
    void Ended(uint32_t lastExec) {
        s.run = s.paused = s.pausePend = false;
        s.lastSentSeg = 0;  // the job's list is cleared at its end
        s.lastExecSeg = lastExec;
    }
};

// Six manoeuvres run in order: pause, resume, pause, reverse, pause, resume. After each click the
// phase counter advances by one, and the lambda then makes the machine answer, moving to x=20
// after the first resume and back to x=15 during the reverse.
TEST(SelfTestRun, FullSequenceOfSixManoeuvresPasses) {
    Driver d;
    d.Running();
    const struct {
        SelfTestAction expected;
        int phaseAfter;
        std::function<void(Driver&)> machine;  // what the machine does after the action
    } steps[] = {
        {SelfTestAction::ClickPause, 1, [](Driver& m) { m.PauseFirm(); }},
        {SelfTestAction::ClickPause, 2, [](Driver& m) { m.s.paused = false; m.s.x = 20; }},
        {SelfTestAction::ClickPause, 3, [](Driver& m) { m.PauseFirm(); }},
        {SelfTestAction::ClickReverse, 4, [](Driver& m) { m.s.paused = false; m.s.x = 15; }},
        {SelfTestAction::ClickPause, 5, [](Driver& m) { m.PauseFirm(); }},
        {SelfTestAction::ClickPause, 6, [](Driver& m) { m.s.paused = false; }},
    };
    for (const auto& step : steps) {
        // Each manoeuvre gets up to 30 s of simulated clock to ask for its click.
        const SelfTestStep got = d.TickUntilAction(30000);
        ASSERT_EQ(step.expected, got.action) << "phase " << d.run.Phase();
        EXPECT_EQ(step.phaseAfter, d.run.Phase());
        step.machine(d);
    }
    EXPECT_EQ(6, d.run.Manoeuvres());
    d.Ended(40);
    const SelfTestStep end = d.Tick();
    ASSERT_EQ(SelfTestAction::Finish, end.action);
    EXPECT_TRUE(end.pass);
    EXPECT_TRUE(end.message.StartsWith("MANIOBRAS 6/6 y COMPLETADO en ")) << end.message;
    // P1 and P2 match where the first and second pauses happened, at x=10 and at x=20 after the
    // machine moved.
    EXPECT_NE(wxNOT_FOUND, end.message.Find("P1=(10.0,0.0) P2=(20.0,0.0)")) << end.message;
    EXPECT_EQ("programa en marcha (x=10.00 y=0.00)", d.logs.at(0));
    EXPECT_EQ("maniobra 1: PAUSA en x=10.00 y=0.00", d.logs.at(1));
}

// A program that ends before the first manoeuvre still passes when the board executed all 40
// segments. The message then reports 0/6 manoeuvres instead of the manoeuvre prefix.
TEST(SelfTestRun, ShortProgramPassesWithTheManoeuvresDone) {
    Driver d;
    d.Running();
    // One tick while running, so the run sees the job under way before it ends.
    d.Tick();  // seen running
    d.Ended(40);
    const SelfTestStep end = d.Tick();
    ASSERT_EQ(SelfTestAction::Finish, end.action);
    EXPECT_TRUE(end.pass);
    EXPECT_TRUE(end.message.StartsWith("COMPLETADO en ")) << end.message;
    EXPECT_NE(wxNOT_FOUND, end.message.Find("con 0/6 maniobras")) << end.message;
}

// A job that "ended" without the board's evidence is no pass.
TEST(SelfTestRun, EndWithoutBoardEvidenceFails) {
    // Both rows end the job without a pass. In one the board executed only 24 of 40 segments, and
    // in the other it executed all 40 but the stopped flag says a fault ended it. Each message
    // gives the last executed and last sent numbers.
    struct Case {
        const char* name;
        uint32_t lastExec;
        bool stopped;
        const char* message;
    } cases[] = {
        {"last batch never executed", 24, false, "la placa no ejecuto todo lo enviado (ultimo "
                                                 "ejecutado 24, ultimo enviado 40)"},
        {"stopped by a fault", 40, true, "el trabajo se detuvo por un fallo antes del final "
                                         "(ultimo ejecutado 40, ultimo enviado 40)"},
    };
    for (const Case& c : cases) {
        Driver d;
        d.Running();
        d.Tick();
        d.Ended(c.lastExec);
        d.s.stopped = c.stopped;
        // TickUntilAction is used because the end may be judged only after a grace time, not on
        // the first tick after the job ends.
        const SelfTestStep end = d.TickUntilAction(5000);
        ASSERT_EQ(SelfTestAction::Finish, end.action) << c.name;
        EXPECT_FALSE(end.pass) << c.name;
        EXPECT_EQ(c.message, end.message) << c.name;
    }
}

// The board reports the last executed segment a status or two after the job ended.
TEST(SelfTestRun, LateEvidenceWithinTheGraceTimePasses) {
    // With lastExecSeg at 38 of 40, a tick 500 ms after the end still gives no action, so the run
    // is waiting. Once 40 arrives, the next tick finishes with a pass.
    Driver d;
    d.Running();
    d.Tick();
    d.Ended(38);
    EXPECT_EQ(SelfTestAction::None, d.Tick(500).action);
    d.s.lastExecSeg = 40;
    const SelfTestStep end = d.Tick(500);
    ASSERT_EQ(SelfTestAction::Finish, end.action);
    EXPECT_TRUE(end.pass) << end.message;
}

// Each case drives the run until it finishes with a failure and an exact message. One more tick
// after that must give no action.
TEST(SelfTestRun, Failures) {
    struct Case {
        const char* name;
        std::function<SelfTestStep(Driver&)> drive;
        const char* message;
    } cases[] = {
        {"board unreachable",
         [](Driver& d) {
             // connected is never set, so after asking to connect the run times out with the
             // connection message within 11 s of ticks.
             d.Tick();
             return d.TickUntilAction(11000);
         },
         "timeout conectando a la placa (IP? red? placa encendida?)"},
        {"missing program file",
         [](Driver& d) {
             // The missing file is reported once the board is connected, on the tick that would
             // otherwise ask to load and run.
             d.s.programFileExists = false;
             d.Tick();
             d.s.connected = true;
             return d.Tick();
         },
         "no existe el fichero: /tmp/p.nc"},
        {"program never starts",
         [](Driver& d) {
             d.Running();
             // Clearing run right after the load leaves the start unconfirmed, which fails at 20
             // s.
             d.s.run = false;
             return d.TickUntilAction(21000);
         },
         "el programa no arranco (20 s)"},
        {"position moves in the first pause",
         [](Driver& d) {
             d.Running();
             // This call returns the first pause click. After the pause is firm and one tick
             // passes, a 0.02 mm move in x is enough to fail, and the message gives both positions
             // to two decimals.
             d.TickUntilAction(5000);
             d.PauseFirm();
             d.Tick();
             d.s.x += 0.02;
             return d.TickUntilAction(2000);
         },
         "en PAUSA la posicion se movio: (10.00,0.00) -> (10.02,0.00)"},
        {"first pause never confirmed",
         [](Driver& d) {
             d.Running();
             d.TickUntilAction(5000);
             // pausePend stays set and paused never comes, so the first pause fails after 15 s and
             // reports pend=1.
             d.s.pausePend = true;
             return d.TickUntilAction(16000);
         },
         "la pausa 1 no confirmo (15 s, pend=1)"},
        {"alarm",
         [](Driver& d) {
             d.Running();
             // The latch alone, with the E-stop input clear, is enough to fail phase 0 on a single
             // tick.
             d.s.eStopLatched = true;
             return d.Tick();
         },
         "SETA/alarma fuera de guion en fase 0 (eStop=0 cerrojo=1)"},
        {"overall limit",
         [](Driver& d) {
             d.Running();
             d.Tick();
             // A jump of 300000 ms reaches the 300 s limit the Driver's run was built with. The
             // message reports the phase, the manoeuvres done and the last snapshot.
             d.s.nowMs += 300'000;
             return d.Tick();
         },
         "TOPE de 300 s en fase 0 (0/6 maniobras): isRunning=1 isPaused=0 x=10.0 y=0.0 z=0.0"},
        // The cause, not the phase that ran out of time (these named only the phase before).
        {"program refused at its load",
         [](Driver& d) {
             d.Running();
             d.s.run = false;
             // The refusal text is reported as the cause on the next tick, rather than waiting for
             // the start timeout.
             d.s.programRefused = "line 3: G53 is not supported";
             return d.Tick();
         },
         "programa rechazado al cargar: line 3: G53 is not supported"},
        {"link lost in the first pause",
         [](Driver& d) {
             d.Running();
             d.TickUntilAction(5000);
             // The link drops after the first pause click, so the failure names phase 1 with 1 of
             // 6 manoeuvres done.
             d.s.connected = false;
             d.s.run = false;
             return d.Tick();
         },
         "enlace perdido con la placa en fase 1 (1/6 maniobras)"},
        {"motion blocked before the start",
         [](Driver& d) {
             d.Running();
             d.s.run = false;
             // The motionBlocked reason comes first, followed by the phase and the timeout that
             // phase hit.
             d.s.motionBlocked = "placa con clave fijada que no ofrece sesion";
             return d.TickUntilAction(21000);
         },
         "movimiento bloqueado: placa con clave fijada que no ofrece sesion (fase 0: el programa "
         "no arranco (20 s))"},
        {"session lost in the reverse",
         [](Driver& d) {
             d.Running();
             d.TickUntilAction(5000);
             d.PauseFirm();
             // The following calls walk the run through the resume, the second pause and the
             // reverse click. The reverse then never moves the machine, and after 12 s phase 4
             // fails with the blocked reason in front.
             d.TickUntilAction(2000);  // resume
             d.s.paused = false;
             d.s.x = 12;
             d.TickUntilAction(4000);  // the second pause
             d.PauseFirm();
             d.TickUntilAction(200);   // reverse
             d.s.paused = false;
             d.s.motionBlocked = "sesion perdida: la placa no ofrece una nueva";
             return d.TickUntilAction(13000);
         },
         "movimiento bloqueado: sesion perdida: la placa no ofrece una nueva (fase 4: el reverse "
         "no se movio (12 s))"},
        {"job stopped with the session lost",
         [](Driver& d) {
             d.Running();
             d.Tick();
             d.s.motionBlocked = "sesion perdida: la placa no ofrece una nueva";
             // A stopped job with only 3 of 40 segments executed fails at once, and the blocked
             // reason is again put before the end message.
             d.s.stopped = true;
             d.Ended(3);
             return d.Tick();
         },
         "movimiento bloqueado: sesion perdida: la placa no ofrece una nueva (fase 0: el trabajo "
         "se detuvo por un fallo antes del final (ultimo ejecutado 3, ultimo enviado 40))"},
    };
    for (const Case& c : cases) {
        Driver d;
        const SelfTestStep end = c.drive(d);
        ASSERT_EQ(SelfTestAction::Finish, end.action) << c.name;
        EXPECT_FALSE(end.pass) << c.name;
        EXPECT_EQ(c.message, end.message) << c.name;
        // Once finished, the run asks for nothing more, even though the clock keeps moving.
        EXPECT_EQ(SelfTestAction::None, d.Tick().action) << c.name << ": a finished run stays quiet";
    }
}

}  // namespace
