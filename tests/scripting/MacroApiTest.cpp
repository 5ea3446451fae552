// The Lua machine API against a fake host and a fake clock: argument coercions, host calls,
// waits, time limits, readiness and the error texts.

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "MacroFakes.h"
#include "core/Translation.h"
#include "scripting/MacroEngine.h"

namespace {

using Setup = std::function<void(FakeMacroHost&, FakeMacroClock&, MacroEngine&)>;
using Check = std::function<void(const FakeMacroHost&, const FakeMacroClock&)>;

// One table row for RunCases. The setup runs on fresh fakes and a fresh engine before the script.
// `ok` is compared with Run's result. `check` then inspects what the host and clock recorded.
struct ApiCase {
    const char* name;
    Setup setup;
    const char* script;
    bool ok;
    const char* output;  // the exact output, or for a failed run a text the output must hold
    // Runs after the output comparison for successful and failed runs alike, so a failing row can
    // still assert what did or did not reach the host before the error.
    Check check;
};

// Speeds reach the host in mm/s, so a feed in mm/min is divided by 60. The default 1000 mm/min
// gives about 16.667 mm/s, and a script feed of 600 gives exactly 10.0.
constexpr double kFeed1000 = 1000.0 / 60.0;  // mm/s
// The default probing feed: 100 mm/min is about 1.667 mm/s.
constexpr double kFeed100 = 100.0 / 60.0;

// Setup for rows that keep the fakes' defaults: connected, ready, executing moves at once, probe
// answering.
void NoSetup(FakeMacroHost&, FakeMacroClock&, MacroEngine&) {}
// Check for rows where the output text alone is the assertion.
void NoCheck(const FakeMacroHost&, const FakeMacroClock&) {}

// Each row gets its own host, clock and engine, so no flag, position or recorded call carries over
// to the next row.
void RunCases(const ApiCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const ApiCase& c = cases[i];
        // Labels any failure inside this iteration, including those raised in setup and check
        // lambdas, with the row's name.
        SCOPED_TRACE(c.name);
        FakeMacroHost host;
        // The start position (1, 2, 3) is why so many expected outputs print 1.0, 2.0 and 3.0 for
        // untouched axes.
        host.posX = 1;
        host.posY = 2;
        host.posZ = 3;
        FakeMacroClock clock;
        MacroEngine engine;
        // The host and clock are wired before setup runs, so a setup lambda sees a complete engine
        // and may capture it by reference for later abort flags.
        engine.host = &host;
        engine.clock = &clock;
        c.setup(host, clock, engine);
        std::string output;
        // Streams the script's output into the failure message, so an unexpected error text is
        // visible.
        EXPECT_EQ(engine.Run(c.script, output), c.ok) << output;
        // A successful run must print exactly the expected text. A failed run only has to contain
        // it, because prints made before the error precede the message, as in ProbeMove's
        // "2\tfalse\t-7.0\nmáquina no lista".
        if (c.ok) {
            EXPECT_EQ(output, c.output);
        } else {
            EXPECT_NE(output.find(c.output), std::string::npos) << output;
        }
        // Runs even after a failed EXPECT above, so every row reports all its mismatches at once.
        c.check(host, clock);
    }
}

// Runs `script`; with an error, it must be the whole output and nothing but the run's start
// (GetPos) may have reached the host. Without one (nullptr), the run must succeed.
void ExpectRefusedBeforeTheHost(const char* script, const char* error) {
    // The script itself labels each iteration, since these rows have no separate name.
    SCOPED_TRACE(script);
    // Unlike RunCases, the host keeps its own default position. The rows here only check the
    // refusal, not coordinates.
    FakeMacroHost host;
    std::vector<std::string> calls;
    MacroEngine engine;
    FakeMacroClock clock;
    engine.host = &host;
    engine.clock = &clock;
    // Records every host operation name in call order. The lone GetPos entry expected below proves
    // the argument check ran before readiness calls such as CanMove, and before any send.
    host.onCall = [&calls](const char* operation) { calls.push_back(operation); };
    std::string output;
    const bool ok = engine.Run(script, output);
    // An accepted row only has to succeed. Its host calls are not compared, since an accepted
    // script does reach the host.
    if (error == nullptr) {
        EXPECT_TRUE(ok) << output;
        return;
    }
    EXPECT_FALSE(ok);
    // The error plus a newline must be the entire output: no partial print and no second message,
    // such as a torch-off report.
    EXPECT_EQ(output, std::string(error) + "\n");
    EXPECT_EQ(calls, (std::vector<std::string>{"GetPos"}));
    // Len calls land in their own list, so it is checked on its own that none was made.
    EXPECT_TRUE(host.lengthCalls.empty());
}

// The check that the host got exactly these SetTorch calls.
Check TorchCalls(std::vector<bool> expected) {
    // Captures the vector by value, so the returned check stays valid after this call returns and
    // the temporary list is gone.
    return [expected](const FakeMacroHost& h, const FakeMacroClock&) {
        EXPECT_EQ(h.torchCalls, expected);
    };
}

// The setup that sets the stop when the script's call reaches the host `operation`.
Setup AbortAt(const char* operation) {
    // The operation pointer is captured by value. Callers pass string literals, which outlive the
    // run.
    return [operation](FakeMacroHost& h, FakeMacroClock&, MacroEngine& e) {
        // Captures the engine by reference. It lives in RunCases for the whole run, so setting
        // abort from inside the host call is seen by the engine once the call returns.
        h.onCall = [operation, &e](const char* op) {
            // Compares text, not pointers, since `op` comes from the host as a C string.
            if (std::string(op) == operation)
                e.abort = true;
        };
    };
}

// Checks the move at `index` against a target, a speed in mm/s and the rapid flag.
void ExpectMove(const FakeMacroHost& h, size_t index, double tx, double ty, double tz, double speed,
                bool rapid) {
    // A failing ASSERT here returns from this helper only. The caller's following statements, such
    // as further ExpectMove calls, still run.
    ASSERT_GT(h.moves.size(), index);
    const FakeMacroHost::Move& m = h.moves[index];
    EXPECT_DOUBLE_EQ(m.to[0], tx);
    EXPECT_DOUBLE_EQ(m.to[1], ty);
    EXPECT_DOUBLE_EQ(m.to[2], tz);
    EXPECT_DOUBLE_EQ(m.speedMmS, speed);
    EXPECT_EQ(m.rapid, rapid);
}

TEST(MacroApi, ReadersAndPosition) {
    // In the last row, SetAxisZero('3') zeroes Z because the string counts as its number and the
    // value defaults to 0. Axis 2.0 counts as Y, giving 1.0, 4.0, 0.0.
    const ApiCase cases[] = {
        {"GetPos is the start position", NoSetup, "print(GetPos())", true, "1.0\t2.0\t3.0\n",
         NoCheck},
        {"flags are read from the host",
         [](FakeMacroHost& h, FakeMacroClock&, MacroEngine&) {
             // Only these two flags change. IsConnected prints true and IsPaused and Probe print
             // false from the fake's defaults, so the expected line follows the print argument
             // order.
             h.running = true;
             h.torchOn = true;
         },
         "print(IsConnected(), IsRunning(), IsPaused(), IsTorchOn(), Probe())", true,
         "true\ttrue\tfalse\ttrue\tfalse\n", NoCheck},
        {"GetPos follows the macro's move, not the host", NoSetup,
         "MoveTo({x = 10, z = -1}) print(GetPos())", true, "10.0\t2.0\t-1.0\n", NoCheck},
        {"SetAxisZero changes only that coordinate", NoSetup, "SetAxisZero(2, 7.5) print(GetPos())",
         true, "1.0\t7.5\t3.0\n",
         [](const FakeMacroHost& h, const FakeMacroClock&) {
             // The host got exactly one zeroing, with axis 2 and value 7.5, matching the printed
             // position where only the second coordinate changed.
             ASSERT_EQ(h.zeroCalls.size(), 1u);
             EXPECT_EQ(h.zeroCalls[0].first, 2);
             EXPECT_DOUBLE_EQ(h.zeroCalls[0].second, 7.5);
         }},
        {"SetAxisZero value defaults to 0 and the axis may be a numeric string", NoSetup,
         "SetAxisZero('3') SetAxisZero(2.0, 4) print(GetPos())", true, "1.0\t4.0\t0.0\n",
         NoCheck},
    };
    // The GetPos row after MoveTo shows the macro keeps its own position: x and z take the move's
    // values while the untouched y stays 2.
    RunCases(cases, std::size(cases));
}

TEST(MacroApi, MoveTo) {
    // Rows cover defaults, feed coercion, the rapid flag, execution polling, and the failure paths
    // that must call Stop.
    const ApiCase cases[] = {
        {"empty table moves to the macro position at 1000 mm/min", NoSetup, "MoveTo({})", true, "",
         [](const FakeMacroHost& h, const FakeMacroClock&) {
             // An empty table still sends a move. Its target is the macro's current position (1,
             // 2, 3), at the default feed, and not rapid.
             ExpectMove(h, 0, 1, 2, 3, kFeed1000, false);
             // The segment starts from the macro's tracked position, here x = 1.
             EXPECT_DOUBLE_EQ(h.moves[0].from[0], 1);
             // A successful move never calls Stop.
             EXPECT_EQ(h.stopCalls, 0);
         }},
        {"no argument counts as an empty table", NoSetup, "MoveTo()", true, "",
         [](const FakeMacroHost& h, const FakeMacroClock&) {
             ExpectMove(h, 0, 1, 2, 3, kFeed1000, false);
         }},
        {"feed 0 and negative feeds are 1000 mm/min", NoSetup,
         "MoveTo({x = 5, feed = 0}) MoveTo({x = 6, feed = -3}) MoveTo({x = 7, feed = 600})", true,
         "",
         [](const FakeMacroHost& h, const FakeMacroClock&) {
             // feed = 0 and feed = -3 both fall back to the 1000 mm/min default. In each move, y
             // and z keep 2 and 3 because only x is given.
             ExpectMove(h, 0, 5, 2, 3, kFeed1000, false);
             ExpectMove(h, 1, 6, 2, 3, kFeed1000, false);
             // 600 mm/min divided by 60 is exactly 10 mm/s.
             ExpectMove(h, 2, 7, 2, 3, 10.0, false);
         }},
        {"rapid is true or false", NoSetup, "MoveTo({rapid = false}) MoveTo({rapid = true})", true,
         "",
         [](const FakeMacroHost& h, const FakeMacroClock&) {
             // `rapid` only sets the flag. The feed stays the default in both moves.
             ExpectMove(h, 0, 1, 2, 3, kFeed1000, false);
             ExpectMove(h, 1, 1, 2, 3, kFeed1000, true);
         }},
        {"waits 5 ms polls until the segment is executed",
         [](FakeMacroHost& h, FakeMacroClock& c, MacroEngine&) {
             // With immediate execution off, the fake reports the segment as not done, so MoveTo
             // keeps polling.
             h.executeAtOnce = false;
             // The callback gets the cumulative sleep. After the third 5 ms sleep the total is 15,
             // lastExec is set, and the next poll ends the wait.
             c.onSleep = [&h](int total) {
                 if (total >= 15)
                     h.lastExec = 41;
             };
         },
         "MoveTo({x = 9})", true, "",
         [](const FakeMacroHost& h, const FakeMacroClock& c) {
             // Exactly three 5 ms polls: the engine checks before each sleep and stops as soon as
             // the segment is done.
             EXPECT_EQ(c.sleeps, (std::vector<int>{5, 5, 5}));
             EXPECT_EQ(h.stopCalls, 0);
         }},
        {"send failure raises and stops the machine",
         [](FakeMacroHost& h, FakeMacroClock&, MacroEngine&) { h.moveSendFails = true; },
         "MoveTo({x = 9})", false, "MoveTo: no se pudo enviar el movimiento",
         [](const FakeMacroHost& h, const FakeMacroClock&) { EXPECT_EQ(h.stopCalls, 1); }},
        {"never executed: timeout after 120 s of polls, then stop",
         [](FakeMacroHost& h, FakeMacroClock&, MacroEngine&) { h.executeAtOnce = false; },
         "MoveTo({x = 9})", false, "MoveTo: timeout esperando al firmware",
         [](const FakeMacroHost& h, const FakeMacroClock& c) {
             // The timeout is counted on the fake clock: 120000 ms of 5 ms polls, with no real
             // waiting.
             EXPECT_EQ(c.totalMs, 120000);
             // A timed-out move calls Stop once before raising.
             EXPECT_EQ(h.stopCalls, 1);
         }},
        {"abort during the wait raises and stops",
         [](FakeMacroHost& h, FakeMacroClock& c, MacroEngine& e) {
             // Execution never completes, so only the abort ends the wait.
             h.executeAtOnce = false;
             // Abort is raised when the total reaches 50 ms, after the tenth 5 ms poll. The
             // expected total of exactly 50 shows the flag is checked right after each sleep.
             c.onSleep = [&e](int total) {
                 if (total >= 50)
                     e.abort = true;
             };
         },
         "MoveTo({x = 9})", false, "macro abortado",
         [](const FakeMacroHost& h, const FakeMacroClock& c) {
             // No further poll runs once the flag is seen.
             EXPECT_EQ(c.totalMs, 50);
             // An abort during a move's wait also calls Stop.
             EXPECT_EQ(h.stopCalls, 1);
         }},
        {"a failed move leaves the position",
         [](FakeMacroHost& h, FakeMacroClock&, MacroEngine&) { h.moveSendFails = true; },
         "print(pcall(MoveTo, {x = 9})) print(GetPos())", true,
         "false\tMoveTo: no se pudo enviar el movimiento\n1.0\t2.0\t3.0\n", NoCheck},
    };
    // The last row shows the macro position only advances after a successful send: after the
    // caught failure GetPos still prints 1, 2, 3.
    RunCases(cases, std::size(cases));
}

TEST(MacroApi, Readiness) {
    // Readiness is checked before each call that acts on the machine. After a move, a refusal is
    // retried for a time instead of failing at once.
    const ApiCase cases[] = {
        {"not connected",
         [](FakeMacroHost& h, FakeMacroClock&, MacroEngine&) { h.connected = false; },
         "MoveTo({x = 1})", false, "macro: controlador desconectado",
         [](const FakeMacroHost& h, const FakeMacroClock&) { EXPECT_TRUE(h.moves.empty()); }},
        {"refused before any move fails at once",
         [](FakeMacroHost& h, FakeMacroClock&, MacroEngine&) { h.canMove = [] { return false; }; },
         "SetTorch(true)", false, "máquina no lista (conecta y deja la máquina parada)",
         [](const FakeMacroHost& h, const FakeMacroClock& c) {
             // A refusal with no earlier move fails at once: no torch command is sent and no time
             // passes on the clock.
             EXPECT_TRUE(h.torchCalls.empty());
             EXPECT_TRUE(c.sleeps.empty());
         }},
        {"after a move, 1.5 s of refusal is waited out",
         [](FakeMacroHost& h, FakeMacroClock& c, MacroEngine&) {
             // Ready while nothing has moved, then refused until the fake clock reaches 1500 ms.
             // The first move passes at once, and the second waits out the refusal.
             h.canMove = [&h, &c] { return h.moves.empty() || c.totalMs >= 1500; };
         },
         "MoveTo({x = 1}) MoveTo({x = 2})", true, "",
         [](const FakeMacroHost& h, const FakeMacroClock& c) {
             // Both moves were sent, and the wait ended at exactly 1500 ms, the first poll at
             // which the host agreed.
             EXPECT_EQ(h.moves.size(), 2u);
             EXPECT_EQ(c.totalMs, 1500);
         }},
        {"after a move, 2 s of refusal fails",
         [](FakeMacroHost& h, FakeMacroClock&, MacroEngine&) {
             // Ready only before the first move, so the second move's readiness wait can never
             // succeed.
             h.canMove = [&h] { return h.moves.empty(); };
         },
         "MoveTo({x = 1}) MoveTo({x = 2})", false,
         "macro: movimiento terminado, pero no llega el estado listo del controlador",
         [](const FakeMacroHost& h, const FakeMacroClock& c) {
             // The second move is never sent. The wait gives up at 2000 ms with the "move finished
             // but no ready state" text.
             EXPECT_EQ(h.moves.size(), 1u);
             EXPECT_EQ(c.totalMs, 2000);
         }},
        {"SetAxisZero checks readiness before the axis",
         [](FakeMacroHost& h, FakeMacroClock&, MacroEngine&) { h.connected = false; },
         "SetAxisZero(0)", false, "macro: controlador desconectado", NoCheck},
        {"SetAxisZero axis out of range", NoSetup, "SetAxisZero(0)", false,
         "SetAxisZero: axis debe ser 1, 2 o 3",
         [](const FakeMacroHost& h, const FakeMacroClock&) { EXPECT_TRUE(h.zeroCalls.empty()); }},
        {"SetTorch takes true and false", NoSetup, "SetTorch(true) SetTorch(false)", true, "",
         [](const FakeMacroHost& h, const FakeMacroClock&) {
             // SetTorch passes its argument to the host in call order. The two SetAxisZero rows
             // above run the same script and differ only in connection: disconnection wins over
             // the bad axis 0.
             EXPECT_EQ(h.torchCalls, (std::vector<bool>{true, false}));
         }},
    };
    RunCases(cases, std::size(cases));
}

// NaN and infinite coordinates, feeds, travels and zero values reached the board; a failed zero
// was reported as done and the torch flag claimed what was never sent.
TEST(MacroApi, NonFiniteValuesAndFailedSendsRaise) {
    // Shared check for the validation rows: no move, probe or zeroing reached the host.
    const auto nothingSent = [](const FakeMacroHost& h, const FakeMacroClock&) {
        EXPECT_TRUE(h.moves.empty());
        EXPECT_TRUE(h.probes.empty());
        EXPECT_TRUE(h.zeroCalls.empty());
    };
    // In Lua, 0/0 is NaN, and math.huge and 1/0 are infinity. Each is refused with a text naming
    // the function and the field.
    const ApiCase cases[] = {
        {"MoveTo x NaN", NoSetup, "MoveTo({x = 0/0})", false,
         "MoveTo: x debe ser un número finito", nothingSent},
        {"MoveTo y infinite", NoSetup, "MoveTo({y = math.huge})", false,
         "MoveTo: y debe ser un número finito", nothingSent},
        {"MoveTo z minus infinity", NoSetup, "MoveTo({z = -math.huge})", false,
         "MoveTo: z debe ser un número finito", nothingSent},
        {"MoveTo feed infinite", NoSetup, "MoveTo({x = 1, feed = 1/0})", false,
         "MoveTo: feed debe ser un número finito", nothingSent},
        {"ProbeMove feed NaN", NoSetup, "ProbeMove({feed = 0/0})", false,
         "ProbeMove: feed debe ser un número finito", nothingSent},
        {"ProbeMove travel infinite", NoSetup, "ProbeMove({maxtravel = math.huge})", false,
         "ProbeMove: maxtravel debe ser un número finito", nothingSent},
        {"SetAxisZero value NaN", NoSetup, "SetAxisZero(1, 0/0)", false,
         "SetAxisZero: value debe ser un número finito", nothingSent},
        {"a caught error leaves the position", NoSetup,
         "print(pcall(MoveTo, {x = 0/0})) print(GetPos())", true,
         "false\tMoveTo: x debe ser un número finito\n1.0\t2.0\t3.0\n", nothingSent},
        {"SetAxisZero whose send fails raises and keeps the position",
         [](FakeMacroHost& h, FakeMacroClock&, MacroEngine&) { h.zeroSendFails = true; },
         "print(pcall(SetAxisZero, 3, 7)) print(GetPos())", true,
         "false\tSetAxisZero: no se pudo enviar la posición\n1.0\t2.0\t3.0\n", NoCheck},
        {"SetTorch whose send fails raises",
         [](FakeMacroHost& h, FakeMacroClock&, MacroEngine&) { h.torchSendFails = true; },
         "SetTorch(true)", false, "SetTorch: no se pudo enviar la orden", NoCheck},
        {"switching the torch off is not held back by a refusal",
         [](FakeMacroHost& h, FakeMacroClock&, MacroEngine&) { h.canMove = [] { return false; }; },
         "SetTorch(false)", true, "",
         [](const FakeMacroHost& h, const FakeMacroClock&) {
             // Switching off only needs the link: canMove refuses everything, yet the single false
             // still reaches the host.
             EXPECT_EQ(h.torchCalls, (std::vector<bool>{false}));
         }},
        {"switching the torch off still needs the link",
         [](FakeMacroHost& h, FakeMacroClock&, MacroEngine&) { h.connected = false; },
         "SetTorch(false)", false, "macro: controlador desconectado", NoCheck},
    };
    // The pcall rows show a refused value or a failed zeroing leaves the macro position at 1, 2,
    // 3.
    RunCases(cases, std::size(cases));
}

// A finite double beyond float32 (MoveTo{x=1e39}) reached the board as an infinity and the
// machine ran until Stop; math.mininteger mm was accepted; ProbeMove{axis=0/0} probed Z.
TEST(MacroApi, ValuesTheBoardCannotHoldAreRefusedBeforeAnyHostCall) {
    // One script and the exact error it must produce before any host call beyond GetPos. A null
    // error marks a script that must be accepted.
    struct Case {
        const char* script;
        const char* error;  // nullptr: accepted
    };
    // The limits are inclusive: 1000000.001 is refused, and exactly ±1e6 is accepted for lengths
    // and feeds. math.mininteger and math.maxinteger are Lua integers far outside that range. A
    // non-integer or non-finite axis or dir is refused as not whole.
    const Case cases[] = {
        // Lengths: finite, and within 1e6 mm (far inside float32).
        {"MoveTo({x = 1e39})", "MoveTo: x debe estar entre -1000000 y 1000000 mm"},
        {"MoveTo({x = -3.5e38})", "MoveTo: x debe estar entre -1000000 y 1000000 mm"},
        {"MoveTo({y = math.mininteger})", "MoveTo: y debe estar entre -1000000 y 1000000 mm"},
        {"MoveTo({z = math.maxinteger})", "MoveTo: z debe estar entre -1000000 y 1000000 mm"},
        {"MoveTo({z = 1000000.001})", "MoveTo: z debe estar entre -1000000 y 1000000 mm"},
        {"MoveTo({x = 0/0})", "MoveTo: x debe ser un número finito"},
        {"ProbeMove({maxtravel = 1e39})",
         "ProbeMove: maxtravel debe estar entre -1000000 y 1000000 mm"},
        {"ProbeMove({maxtravel = -1e39})",
         "ProbeMove: maxtravel debe estar entre -1000000 y 1000000 mm"},
        {"SetAxisZero(3, 1e39)", "SetAxisZero: value debe estar entre -1000000 y 1000000 mm"},
        {"SetAxisZero(1, -math.huge)", "SetAxisZero: value debe ser un número finito"},
        // Feeds: within 1e6 mm/min.
        {"MoveTo({feed = 1e39})", "MoveTo: feed debe estar entre -1000000 y 1000000 mm/min"},
        {"MoveTo({feed = -1e7})", "MoveTo: feed debe estar entre -1000000 y 1000000 mm/min"},
        {"ProbeMove({feed = 2e6})", "ProbeMove: feed debe estar entre -1000000 y 1000000 mm/min"},
        // Whole numbers: axis and direction.
        {"ProbeMove({axis = 0/0})", "ProbeMove: axis debe ser un número entero"},
        {"ProbeMove({axis = 2.6})", "ProbeMove: axis debe ser un número entero"},
        {"ProbeMove({axis = math.huge})", "ProbeMove: axis debe ser un número entero"},
        {"ProbeMove({dir = -0.4})", "ProbeMove: dir debe ser un número entero"},
        {"ProbeMove({dir = 0/0})", "ProbeMove: dir debe ser un número entero"},
        {"SetAxisZero(2.5)", "SetAxisZero: axis debe ser un número entero"},
        {"SetAxisZero(0/0)", "SetAxisZero: axis debe ser un número entero"},
        {"SetAxisZero('1.5')", "SetAxisZero: axis debe ser un número entero"},
        // The bounds themselves are values the board holds.
        {"MoveTo({x = 1000000, y = -1000000, z = 1e6, feed = 1e6})", nullptr},
        {"ProbeMove({maxtravel = 1e6, feed = 1e6, dir = math.mininteger})", nullptr},
        {"SetAxisZero(3, -1e6)", nullptr},
    };
    // Each row runs on its own fresh engine and host through the helper.
    for (const Case& c : cases)
        ExpectRefusedBeforeTheHost(c.script, c.error);
}

// Stopping a macro that had switched the torch on, or one that failed after SetTorch(true),
// left output 1 on.
TEST(MacroApi, ARunThatDoesNotFinishSwitchesOffTheTorchItSwitchedOn) {
    // The rule these rows pin down: when a run ends in error or abort and the macro's last torch
    // command was on, one SetTorch(false) is sent. That includes an on whose send failed. A
    // finished run, a caught error, a torch already switched off, or a torch the host had on from
    // before gets no extra call.
    const ApiCase cases[] = {
        {"finished: the torch stays as the macro left it", NoSetup, "SetTorch(true)", true, "",
         TorchCalls({true})},
        {"error after switching on", NoSetup, "SetTorch(true) error('boom', 0)", false, "boom",
         TorchCalls({true, false})},
        {"stopped in a wait",
         [](FakeMacroHost&, FakeMacroClock& c, MacroEngine& e) {
             // The first 10 ms slice of Sleep(1000) raises the stop, so the run ends inside the
             // wait.
             c.onSleep = [&e](int) { e.abort = true; };
         },
         "SetTorch(true) Sleep(1000)", false, "macro abortado", TorchCalls({true, false})},
        {"stopped in Lua code", AbortAt("IsPaused"), "SetTorch(true) IsPaused() while true do end",
         false, "macro abortado (watchdog)", TorchCalls({true, false})},
        {"stopped at a prompt",
         [](FakeMacroHost& h, FakeMacroClock& c, MacroEngine& e) {
             // -1 leaves the prompt unanswered, so WaitForResume polls, and the first poll's sleep
             // sets the stop.
             h.promptAnswer = -1;
             c.onSleep = [&e](int) { e.abort = true; };
         },
         "SetTorch(true) WaitForResume()", false, "macro abortado", TorchCalls({true, false})},
        {"a move that timed out",
         [](FakeMacroHost& h, FakeMacroClock&, MacroEngine&) { h.executeAtOnce = false; },
         "SetTorch(true) MoveTo({x = 5})", false, "MoveTo: timeout esperando al firmware",
         TorchCalls({true, false})},
        {"out of memory", NoSetup,
         "SetTorch(true) local t = {} while true do t[#t + 1] = ('x'):rep(4096) .. #t end", false,
         "memoria agotada", TorchCalls({true, false})},
        {"a switch on whose send failed may have reached the board",
         [](FakeMacroHost& h, FakeMacroClock&, MacroEngine&) { h.torchSendFails = true; },
         "SetTorch(true)", false, "SetTorch: no se pudo enviar la orden",
         TorchCalls({true, false})},
        {"switched off again before the error: nothing more is sent", NoSetup,
         "SetTorch(true) SetTorch(false) error('boom', 0)", false, "boom",
         TorchCalls({true, false})},
        {"a caught error does not end the run", NoSetup, "SetTorch(true) pcall(error, 'x')", true,
         "", TorchCalls({true})},
        {"a torch the macro did not switch on is left alone",
         [](FakeMacroHost& h, FakeMacroClock&, MacroEngine&) { h.torchOn = true; },
         "error('boom', 0)", false, "boom", TorchCalls({})},
    };
    // The watchdog row sets abort from IsPaused and then spins in pure Lua, so the stop must be
    // noticed without any further host call. The memory row grows a table of 4096-byte strings
    // until the engine's allocation limit raises the error.
    RunCases(cases, std::size(cases));
}

TEST(MacroApi, ProbeMove) {
    const ApiCase cases[] = {
        {"defaults: Z, negative, 100 mm/min, 50 mm, and the result table",
         [](FakeMacroHost& h, FakeMacroClock&, MacroEngine&) {
             // The point the fake reports for the probe. The result table echoes it, and GetPos
             // takes its Z, -4.5, as the new macro position.
             h.probeAt[0] = 1;
             h.probeAt[1] = 2;
             h.probeAt[2] = -4.5;
         },
         "local r = ProbeMove({}) print(r.result, r.hit, r.x, r.y, r.z) print(GetPos())", true,
         "1\ttrue\t1.0\t2.0\t-4.5\n1.0\t2.0\t-4.5\n",
         [](const FakeMacroHost& h, const FakeMacroClock&) {
             ASSERT_EQ(h.probes.size(), 1u);
             // Defaults: axis 3 (Z), direction -1, 100 mm/min as about 1.667 mm/s, and 50 mm of
             // travel.
             EXPECT_EQ(h.probes[0].axis, 3);
             EXPECT_EQ(h.probes[0].direction, -1);
             EXPECT_DOUBLE_EQ(h.probes[0].speedMmS, kFeed100);
             EXPECT_DOUBLE_EQ(h.probes[0].maxTravelMm, 50);
             // A successful probe never calls Stop.
             EXPECT_EQ(h.stopCalls, 0);
         }},
        {"dir 0 is positive, axis 3.0 is Z, feed 0 is 100, negative travel is 0", NoSetup,
         "ProbeMove({dir = 0, axis = 3.0, feed = 0, maxtravel = -5})", true, "",
         [](const FakeMacroHost& h, const FakeMacroClock&) {
             // dir 0 probes in the positive direction. A float axis 3.0 is accepted as 3. Feed 0
             // falls back to 100 mm/min. A negative travel of -5 is clamped to 0.
             ASSERT_EQ(h.probes.size(), 1u);
             EXPECT_EQ(h.probes[0].axis, 3);
             EXPECT_EQ(h.probes[0].direction, 1);
             EXPECT_DOUBLE_EQ(h.probes[0].speedMmS, kFeed100);
             EXPECT_DOUBLE_EQ(h.probes[0].maxTravelMm, 0);
         }},
        {"axis 2 is Y, only the sign of dir counts", NoSetup,
         "ProbeMove({axis = 2, dir = 7, feed = 60}) ProbeMove({axis = 1, dir = -7.0})", true, "",
         [](const FakeMacroHost& h, const FakeMacroClock&) {
             // Only the sign of dir is used: 7 becomes 1 and -7.0 becomes -1. Feed 60 mm/min is
             // exactly 1.0 mm/s.
             ASSERT_EQ(h.probes.size(), 2u);
             EXPECT_EQ(h.probes[0].axis, 2);
             EXPECT_EQ(h.probes[0].direction, 1);
             EXPECT_DOUBLE_EQ(h.probes[0].speedMmS, 1.0);
             EXPECT_EQ(h.probes[1].axis, 1);
             EXPECT_EQ(h.probes[1].direction, -1);
         }},
        {"axis 4 fails after the ready check", NoSetup, "ProbeMove({axis = 4})", false,
         "ProbeMove: axis debe ser 1, 2 o 3",
         [](const FakeMacroHost& h, const FakeMacroClock&) { EXPECT_TRUE(h.probes.empty()); }},
        {"axis 4 while refused gives the ready text first",
         [](FakeMacroHost& h, FakeMacroClock&, MacroEngine&) { h.canMove = [] { return false; }; },
         "ProbeMove({axis = 4})", false, "máquina no lista", NoCheck},
        {"start refused raises and stops",
         [](FakeMacroHost& h, FakeMacroClock&, MacroEngine&) { h.probeStartFails = true; },
         "ProbeMove({})", false, "ProbeMove: no se pudo iniciar el palpado",
         [](const FakeMacroHost& h, const FakeMacroClock&) { EXPECT_EQ(h.stopCalls, 1); }},
        {"no result: timeout after 120 s, then stop",
         [](FakeMacroHost& h, FakeMacroClock&, MacroEngine&) { h.probeAnswers = false; },
         "ProbeMove({})", false, "ProbeMove: timeout esperando al firmware",
         [](const FakeMacroHost& h, const FakeMacroClock& c) {
             // Like MoveTo, a probe with no result waits 120000 ms on the fake clock, then calls
             // Stop once.
             EXPECT_EQ(c.totalMs, 120000);
             EXPECT_EQ(h.stopCalls, 1);
         }},
        {"code 2: no hit, moved stays false so a refused motion fails at once",
         [](FakeMacroHost& h, FakeMacroClock&, MacroEngine&) {
             // Code 2 is reported as result 2 with hit false. The reported Z of -7 still becomes
             // the macro's Z, as the printed line shows.
             h.probeCode = 2;
             h.probeAt[2] = -7;
             // Ready only until a probe is recorded, so the MoveTo after the probe is refused.
             h.canMove = [&h] { return h.probes.empty(); };
         },
         "local r = ProbeMove({}) print(r.result, r.hit, select(3, GetPos())) MoveTo({})", false,
         "2\tfalse\t-7.0\nmáquina no lista",
         [](const FakeMacroHost& h, const FakeMacroClock& c) {
             // The refused MoveTo neither sent a move nor waited. A no-hit probe does not count as
             // a move, so the 1.5–2 s readiness retry is skipped and the failure comes at once.
             EXPECT_TRUE(h.moves.empty());
             EXPECT_TRUE(c.sleeps.empty());
         }},
    };
    RunCases(cases, std::size(cases));
}

TEST(MacroApi, SleepWaitProbeAndLen) {
    // Sleep works in slices of at most 10 ms and checks the stop between them. WaitProbe polls the
    // probe input.
    const ApiCase cases[] = {
        {"Sleep(25) is 10, 10 and 5 ms", NoSetup, "Sleep(25)", true, "",
         [](const FakeMacroHost&, const FakeMacroClock& c) {
             // 25 ms becomes two full 10 ms slices and a 5 ms remainder.
             EXPECT_EQ(c.sleeps, (std::vector<int>{10, 10, 5}));
         }},
        {"Sleep of a negative or nothing does not sleep", NoSetup,
         "Sleep(-5) Sleep() Sleep(nil) Sleep(0)", true, "",
         [](const FakeMacroHost&, const FakeMacroClock& c) { EXPECT_TRUE(c.sleeps.empty()); }},
        {"Sleep rounds floats and numeric strings", NoSetup, "Sleep(2.5) Sleep('12')", true, "",
         [](const FakeMacroHost&, const FakeMacroClock& c) {
             // 2.5 is rounded to 3 ms. The string '12' counts as 12 and becomes 10 then 2.
             EXPECT_EQ(c.sleeps, (std::vector<int>{3, 10, 2}));
         }},
        {"Sleep(0) sleeps nothing, and a stop ends the run there",
         [](FakeMacroHost& h, FakeMacroClock&, MacroEngine& e) {
             // Any host call raises the stop, so IsConnected sets it. Sleep(0) sleeps no slice but
             // still checks the flag, so Message never runs.
             h.onCall = [&e](const char*) { e.abort = true; };
         },
         "IsConnected() Sleep(0) Message('after')", false, "macro abortado",
         [](const FakeMacroHost&, const FakeMacroClock& c) { EXPECT_TRUE(c.sleeps.empty()); }},
        {"Sleep is aborted between slices",
         [](FakeMacroHost&, FakeMacroClock& c, MacroEngine& e) {
             // Sleep(0) takes no slice. The first 10 ms slice of Sleep(100) sets the flag, and the
             // next check ends the run.
             c.onSleep = [&e](int) { e.abort = true; };
         },
         "Sleep(0) Sleep(100)", false, "macro abortado",
         [](const FakeMacroHost&, const FakeMacroClock& c) {
             // Exactly one slice was slept before the stop was seen.
             EXPECT_EQ(c.sleeps, (std::vector<int>{10}));
         }},
        {"WaitProbe(0) is false at once when the probe is open", NoSetup, "print(WaitProbe(0))",
         true, "false\n",
         [](const FakeMacroHost&, const FakeMacroClock& c) { EXPECT_TRUE(c.sleeps.empty()); }},
        {"WaitProbe with the probe closed is true at once",
         [](FakeMacroHost& h, FakeMacroClock&, MacroEngine&) { h.probeInput = true; },
         "print(WaitProbe(0), WaitProbe())", true, "true\ttrue\n", NoCheck},
        {"WaitProbe(20) gives up after four polls", NoSetup, "print(WaitProbe(20))", true,
         "false\n",
         [](const FakeMacroHost&, const FakeMacroClock& c) { EXPECT_EQ(c.totalMs, 20); }},
        {"WaitProbe default limit is 10 s", NoSetup, "print(WaitProbe())", true, "false\n",
         [](const FakeMacroHost&, const FakeMacroClock& c) { EXPECT_EQ(c.totalMs, 10000); }},
        {"WaitProbe sees the probe close",
         [](FakeMacroHost& h, FakeMacroClock& c, MacroEngine&) {
             // The probe input follows elapsed time and closes once 30 ms have passed, so the wait
             // ends at 30 ms and returns true.
             c.onSleep = [&h](int total) { h.probeInput = total >= 30; };
         },
         "print(WaitProbe())", true, "true\n",
         [](const FakeMacroHost&, const FakeMacroClock& c) { EXPECT_EQ(c.totalMs, 30); }},
        {"Len hands mm and decimals to the host", NoSetup,
         "print(Len(12.345)) Len('3', 2.5) Len() Len(1, -3)", true, "len\n",
         [](const FakeMacroHost& h, const FakeMacroClock&) {
             // Len(12.345) uses 1 decimal by default. '3' counts as 3, and 2.5 decimals round to
             // 3. Len() sends 0 mm with 1 decimal, and -3 decimals are clamped to 0. Only the
             // first result is printed, which gives the single "len" line.
             ASSERT_EQ(h.lengthCalls.size(), 4u);
             EXPECT_EQ(h.lengthCalls[0], (std::pair<double, int>{12.345, 1}));
             EXPECT_EQ(h.lengthCalls[1], (std::pair<double, int>{3, 3}));
             EXPECT_EQ(h.lengthCalls[2], (std::pair<double, int>{0, 1}));
             EXPECT_EQ(h.lengthCalls[3], (std::pair<double, int>{1, 0}));
         }},
        // 1000 decimals overflowed the formatter, which then gave an empty text.
        {"Len gives at most the decimals the formatter holds", NoSetup, "Len(1, 1000)", true, "",
         [](const FakeMacroHost& h, const FakeMacroClock&) {
             // Decimals above kMaxLenDecimals are clamped to it instead of being handed on.
             ASSERT_EQ(h.lengthCalls.size(), 1u);
             EXPECT_EQ(h.lengthCalls[0], (std::pair<double, int>{1, kMaxLenDecimals}));
         }},
    };
    RunCases(cases, std::size(cases));
}

// With the English texts loaded: a prompt without a text of its own shows the interface's
// language; a macro's own text is shown as it stands.
TEST(MacroApi, Prompts) {
    // The translation table is global. The copy is restored at the end so the English texts don't
    // leak into later tests. ASSERTs in the check lambdas return only from the lambda, so the
    // restore still runs.
    const auto savedTexts = TranslationTable;
    // Loads the English interface texts that the default prompt texts below are compared with.
    LoadIniIntoTranslations(QUILM_SOURCE_DIR "/resources/ui_en.ini");
    const ApiCase cases[] = {
        {"WaitForResume with the default text", NoSetup, "print(WaitForResume())", true, "true\n",
         [](const FakeMacroHost& h, const FakeMacroClock&) {
             // With no text, WaitForResume shows the translated default. The flag is false for
             // WaitForResume and true for RetryCancel.
             ASSERT_EQ(h.prompts.size(), 1u);
             EXPECT_EQ(h.prompts[0].first, "Change the tool and press Continue.");
             EXPECT_FALSE(h.prompts[0].second);
         }},
        {"RetryCancel with a text, refused",
         [](FakeMacroHost& h, FakeMacroClock&, MacroEngine&) { h.promptAnswer = 0; },
         "print(RetryCancel('otra vez?'), RetryCancel(5), RetryCancel())", true,
         "false\tfalse\tfalse\n",
         [](const FakeMacroHost& h, const FakeMacroClock&) {
             // Answer 0 makes every RetryCancel return false. The number 5 is shown as the text
             // "5". No argument shows the translated default.
             ASSERT_EQ(h.prompts.size(), 3u);
             EXPECT_EQ(h.prompts[0], (std::pair<std::string, bool>{"otra vez?", true}));
             EXPECT_EQ(h.prompts[1].first, "5");
             EXPECT_EQ(h.prompts[2].first, "The move did not complete.");
         }},
        {"the answer is polled every 20 ms",
         [](FakeMacroHost& h, FakeMacroClock& c, MacroEngine&) {
             // -1 means no answer yet. The answer 1 appears once 60 ms have passed, after three 20
             // ms polls.
             h.promptAnswer = -1;
             c.onSleep = [&h](int total) {
                 if (total >= 60)
                     h.promptAnswer = 1;
             };
         },
         "print(WaitForResume('x'))", true, "true\n",
         [](const FakeMacroHost&, const FakeMacroClock& c) {
             EXPECT_EQ(c.sleeps, (std::vector<int>{20, 20, 20}));
         }},
        {"abort while waiting cancels the prompt",
         [](FakeMacroHost& h, FakeMacroClock& c, MacroEngine& e) {
             // Abort is set at 100 ms while the prompt is still open. The engine must close it on
             // the host, counted as one cancel.
             h.promptAnswer = -1;
             c.onSleep = [&e](int total) {
                 if (total >= 100)
                     e.abort = true;
             };
         },
         "WaitForResume()", false, "macro abortado",
         [](const FakeMacroHost& h, const FakeMacroClock&) { EXPECT_EQ(h.promptCancels, 1); }},
        {"prompts need no ready machine",
         [](FakeMacroHost& h, FakeMacroClock&, MacroEngine&) { h.connected = false; },
         "print(WaitForResume())", true, "true\n", NoCheck},
        // In the self-test mode every prompt is answered at once: a loop logged millions a second.
        {"a prompt answered at once still costs one poll", NoSetup,
         "for i = 1, 100 do WaitForResume('otra') end", true, "",
         [](const FakeMacroHost& h, const FakeMacroClock& c) {
             // Even a prompt the host answers at once costs one 20 ms poll: 100 prompts take 2000
             // ms on the fake clock.
             EXPECT_EQ(h.prompts.size(), 100u);
             EXPECT_EQ(c.totalMs, 100 * 20);
         }},
        // WaitForResume in a __close handler opened its dialog after the stop.
        {"a stopped macro asks nothing, not from a __close handler either",
         [](FakeMacroHost& h, FakeMacroClock&, MacroEngine& e) {
             // The stop is raised inside Probe's host call. The block then exits, and its
             // to-be-closed variable's __close handler calls WaitForResume, which must not open a
             // prompt.
             h.onCall = [&e](const char* op) {
                 if (std::string(op) == "GetProbeInput")
                     e.abort = true;
             };
         },
         "do local x <close> = setmetatable({}, {__close = function() WaitForResume('tras') end})"
         " Probe() end",
         false, "macro abortado",
         [](const FakeMacroHost& h, const FakeMacroClock&) { EXPECT_TRUE(h.prompts.empty()); }},
    };
    RunCases(cases, std::size(cases));
    TranslationTable = savedTexts;
}

// Careless arguments became defaults that moved the machine otherwise: SetTorch(0) and
// SetTorch("off") switched output 1 on, ProbeMove{axis = "1", dir = "1"} probed Z downward,
// maxtravel = "5" probed 50 mm, MoveTo{z = -5, feed = "50"} plunged at 1000 mm/min,
// SetAxisZero(3, "12.5") set Z to 0. A value of the wrong type is an error naming the function
// and the argument, before anything reaches the host; a numeric string is its number.
TEST(MacroApi, AValueOfTheWrongTypeIsAnErrorNeverADefault) {
    // A wrongly typed argument and the exact error naming the function and the argument.
    struct Case {
        const char* script;
        const char* error;
    };
    // SetTorch has no default: nothing, nil, 0 and strings are all refused. Strings that are not
    // numbers, booleans and tables are refused for numeric fields. A non-table options argument is
    // refused before its fields are read.
    const Case cases[] = {
        {"SetTorch(0)", "SetTorch: on debe ser true o false"},
        {"SetTorch('false')", "SetTorch: on debe ser true o false"},
        {"SetTorch('off')", "SetTorch: on debe ser true o false"},
        {"SetTorch()", "SetTorch: on debe ser true o false"},
        {"SetTorch(nil)", "SetTorch: on debe ser true o false"},
        {"SetAxisZero(3, 'doce')", "SetAxisZero: value debe ser un número"},
        {"SetAxisZero(3, true)", "SetAxisZero: value debe ser un número"},
        {"SetAxisZero('z', 0)", "SetAxisZero: axis debe ser un número"},
        {"SetAxisZero({}, 0)", "SetAxisZero: axis debe ser un número"},
        {"ProbeMove({axis = 'Z'})", "ProbeMove: axis debe ser un número"},
        {"ProbeMove({dir = 'down'})", "ProbeMove: dir debe ser un número"},
        {"ProbeMove({maxtravel = 'far'})", "ProbeMove: maxtravel debe ser un número"},
        {"ProbeMove({feed = {}})", "ProbeMove: feed debe ser un número"},
        {"ProbeMove('z')", "ProbeMove: las opciones deben ser una tabla"},
        {"MoveTo({x = 'a'})", "MoveTo: x debe ser un número"},
        {"MoveTo({y = true})", "MoveTo: y debe ser un número"},
        {"MoveTo({z = {}})", "MoveTo: z debe ser un número"},
        {"MoveTo({feed = 'fast'})", "MoveTo: feed debe ser un número"},
        {"MoveTo({rapid = 1})", "MoveTo: rapid debe ser true o false"},
        {"MoveTo({rapid = 'yes'})", "MoveTo: rapid debe ser true o false"},
        {"MoveTo(5)", "MoveTo: las opciones deben ser una tabla"},
        {"Sleep('abc')", "Sleep: ms debe ser un número"},
        {"WaitProbe('x')", "WaitProbe: ms debe ser un número"},
        {"Len({})", "Len: mm debe ser un número"},
        {"Len(1, 'x')", "Len: decimals debe ser un número"},
        {"WaitForResume({})", "WaitForResume: text debe ser un texto"},
        {"RetryCancel(true)", "RetryCancel: text debe ser un texto"},
    };
    // Every row must fail before any host call past GetPos.
    for (const Case& c : cases)
        ExpectRefusedBeforeTheHost(c.script, c.error);

    // Numeric strings count as their numbers, and nil fields count as absent.
    const ApiCase numericStrings[] = {
        {"SetAxisZero(3, '12.5') sets 12.5", NoSetup, "SetAxisZero('3', '12.5') print(GetPos())",
         true, "1.0\t2.0\t12.5\n",
         [](const FakeMacroHost& h, const FakeMacroClock&) {
             // Both string arguments were converted: axis 3 and value 12.5 reached the host.
             EXPECT_EQ(h.zeroCalls, (std::vector<std::pair<int, double>>{{3, 12.5}}));
         }},
        {"ProbeMove{axis = '1', dir = '1', maxtravel = '5', feed = '60'}", NoSetup,
         "ProbeMove({axis = '1', dir = '1', maxtravel = '5', feed = '60'})", true, "",
         [](const FakeMacroHost& h, const FakeMacroClock&) {
             ASSERT_EQ(h.probes.size(), 1u);
             // All four fields came from strings: feed '60' is 1.0 mm/s and maxtravel '5' is 5 mm.
             // The fields are compared through std::tie as tuples.
             const FakeMacroHost::ProbeRequest expected{1, 1, 1.0, 5.0};
             EXPECT_EQ(std::tie(h.probes[0].axis, h.probes[0].direction, h.probes[0].speedMmS,
                                h.probes[0].maxTravelMm),
                       std::tie(expected.axis, expected.direction, expected.speedMmS,
                                expected.maxTravelMm));
         }},
        {"MoveTo{x = '5', z = -5, feed = '50'}", NoSetup, "MoveTo({x = '5', z = -5, feed = '50'})",
         true, "",
         [](const FakeMacroHost& h, const FakeMacroClock&) {
             // The string feed '50' gives 50/60 mm/s, not the 1000 mm/min default. y stays at 2.
             ExpectMove(h, 0, 5, 2, -5, 50.0 / 60.0, false);
         }},
        {"nil is an absent field", NoSetup, "MoveTo({x = nil, feed = nil, rapid = nil})", true, "",
         [](const FakeMacroHost& h, const FakeMacroClock&) {
             // nil fields take the defaults: the current position, 1000 mm/min and not rapid.
             ExpectMove(h, 0, 1, 2, 3, kFeed1000, false);
         }},
    };
    RunCases(numericStrings, std::size(numericStrings));
}

// A Stop that landed during SetTorch(true) (the client's 20 ms send) or in the last slice of a
// Sleep was lost: the run was reported finished with output 1 on. Every global looks at the stop
// when its host calls are done; the torch goes off.
TEST(MacroApi, AStopDuringAHostCallOrTheLastSleepSliceIsNeverLost) {
    // Raises the stop only when the cumulative sleep lands exactly on `ms`. With 25, Sleep(25)'s
    // slices of 10, 10 and 5 reach it in the last one.
    const auto stopAtSleptMs = [](int ms) {
        return [ms](FakeMacroHost&, FakeMacroClock& c, MacroEngine& e) {
            c.onSleep = [ms, &e](int total) {
                if (total == ms)
                    e.abort = true;
            };
        };
    };
    // Nothing after the stop reached the host (the scripts move after it), and the torch calls.
    const auto Stopped = [](std::vector<bool> torch) {
        return [torch](const FakeMacroHost& h, const FakeMacroClock& c) {
            TorchCalls(torch)(h, c);
            EXPECT_TRUE(h.moves.empty()) << "nothing after the stop";
        };
    };
    // In each row the stop lands during or right after a call that itself succeeded, yet the run
    // must report the abort, and a torch it switched on gets its off.
    const ApiCase cases[] = {
        {"during SetTorch(true)", AbortAt("SetTorch"), "SetTorch(true) MoveTo({x = 9})", false,
         "macro abortado", Stopped({true, false})},
        {"in the last Sleep slice", stopAtSleptMs(25), "SetTorch(true) Sleep(25) MoveTo({x = 9})",
         false, "macro abortado", Stopped({true, false})},
        {"the last call of the script", stopAtSleptMs(25), "SetTorch(true) Sleep(25)", false,
         "macro abortado", Stopped({true, false})},
        {"a script that ends with the stop set", AbortAt("IsPaused"), "SetTorch(true) IsPaused()",
         false, "macro abortado", Stopped({true, false})},
        {"in the pause after SetAxisZero", stopAtSleptMs(20), "SetAxisZero(1, 5) MoveTo({x = 9})",
         false, "macro abortado",
         [](const FakeMacroHost& h, const FakeMacroClock&) {
             // The zeroing before the pause was sent. The stop in the pause that follows it keeps
             // the later MoveTo from running.
             EXPECT_EQ(h.zeroCalls.size(), 1u);
             EXPECT_TRUE(h.moves.empty()) << "nothing after the stop";
         }},
        {"before a SetTorch(true): nothing is switched on",
         [](FakeMacroHost& h, FakeMacroClock&, MacroEngine& e) {
             // The stop is raised at SetTorch(true)'s readiness check, before its send. The torch
             // was never switched on, so no call is made at all, not even an off.
             h.onCall = [&e](const char* op) {
                 if (std::string(op) == "CanMove")
                     e.abort = true;
             };
         },
         "SetTorch(true)", false, "macro abortado", Stopped({})},
    };
    RunCases(cases, std::size(cases));
}

// SetAxisZero in a loop sent 1.4 million packets in 6.5 s: it pauses after each send as the
// other commands do.
TEST(MacroApi, SetAxisZeroIsPaced) {
    const ApiCase cases[] = {
        {"one pause after each zeroing", NoSetup, "SetAxisZero(1, 5) SetAxisZero(2)", true, "",
         [](const FakeMacroHost& h, const FakeMacroClock& c) {
             EXPECT_EQ(h.zeroCalls.size(), 2u);
             // Each SetAxisZero is followed by one pause of kOutputPacingMs, the last one
             // included.
             EXPECT_EQ(c.sleeps, (std::vector<int>{kOutputPacingMs, kOutputPacingMs}));
         }},
        {"a loop of them", NoSetup, "for i = 1, 50 do SetAxisZero(3, i) end", true, "",
         [](const FakeMacroHost& h, const FakeMacroClock& c) {
             EXPECT_EQ(h.zeroCalls.size(), 50u);
             // 50 zeroings in a loop cost exactly 50 pauses on the fake clock.
             EXPECT_EQ(c.totalMs, 50 * kOutputPacingMs);
         }},
    };
    RunCases(cases, std::size(cases));
}

}  // namespace
