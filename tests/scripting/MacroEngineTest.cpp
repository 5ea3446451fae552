// The engine: one run at a time, the sandbox, the watchdog, the minimal API and the syntax check.

#include <gtest/gtest.h>

#include <locale.h>

#include <stdexcept>
#include <thread>

#include "MacroFakes.h"
#include "scripting/MacroEngine.h"

namespace {

struct EngineFixture : testing::Test {
    FakeMacroHost host;
    FakeMacroClock clock;
    MacroEngine engine;
    std::string output;

    EngineFixture() {
        engine.host = &host;
        engine.clock = &clock;
    }
    bool Run(const std::string& script) {
        output.clear();
        return engine.Run(script, output);
    }
    // The script's first host call sets the abort flag, as the Stop button would mid-run.
    void AbortOnFirstProbeRead() {
        host.onCall = [this](const char* op) {
            if (std::string(op) == "GetProbeInput")
                engine.abort = true;
        };
    }
};

TEST_F(EngineFixture, SecondRunIsRefusedAndLeavesTheFirstRunsAbortFlag) {
    std::string nestedOutput;
    bool nestedOk = true;
    bool abortAfterNested = true;
    host.onCall = [&](const char* op) {
        if (std::string(op) != "GetProbeInput")
            return;
        nestedOk = engine.Run("Message('never')", nestedOutput);
        abortAfterNested = engine.abort.load();
    };
    ASSERT_TRUE(Run("Probe() Message('first')")) << output;
    EXPECT_FALSE(nestedOk);
    EXPECT_EQ(nestedOutput, "Ya hay un macro en ejecución.\n");
    EXPECT_FALSE(abortAfterNested);
    EXPECT_EQ(output, "first\n");
    EXPECT_FALSE(engine.running.load());
}

TEST_F(EngineFixture, AbortSetBeforeTheRunIsForgotten) {
    engine.abort = true;
    EXPECT_TRUE(Run("local n = 0 for i = 1, 100000 do n = n + i end Message(n)")) << output;
    EXPECT_EQ(output, "5000050000\n");
}

TEST_F(EngineFixture, WatchdogEndsAnEndlessLoop) {
    AbortOnFirstProbeRead();
    EXPECT_FALSE(Run("Probe() while true do end"));
    EXPECT_NE(output.find("macro abortado (watchdog)"), std::string::npos) << output;
    EXPECT_FALSE(engine.running.load());
}

// A script that caught the abort in a loop could never be stopped, and window close would wait
// for it for ever: once aborted, pcall and xpcall hand the error on.
TEST_F(EngineFixture, AbortCannotBeCaught) {
    const char* scripts[] = {
        "Probe() while true do pcall(function() while true do end end) end",
        "Probe() while true do xpcall(function() while true do end end, print) end",
        "Probe() while true do pcall(Sleep, 100) end",
        "Probe() while true do pcall(pcall, Sleep, 100) end",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        AbortOnFirstProbeRead();
        EXPECT_FALSE(Run(script));
        EXPECT_NE(output.find("macro abortado"), std::string::npos) << output;
    }
}

TEST_F(EngineFixture, PcallAndXpcallStillCatchOrdinaryErrors) {
    struct Case {
        const char* script;
        const char* output;
    } cases[] = {
        {"print(pcall(error, 'boom', 0))", "false\tboom\n"},
        {"print(pcall(function(a, b) return a + b, 'x' end, 2, 3))", "true\t5\tx\n"},
        {"print(xpcall(function() error('x', 0) end, function(m) return 'h:' .. m end))",
         "false\th:x\n"},
        {"print(xpcall(function(a, b) return a * b end, print, 4, 5))", "true\t20\n"},
        {"print(select('#', pcall(function() end)))", "1\n"},
        {"print(pcall(MoveTo, {rapid = true}))", "true\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_TRUE(Run(c.script)) << output;
        EXPECT_EQ(output, c.output);
    }
}

TEST_F(EngineFixture, SandboxRemovesLoadersAndLibraries) {
    // Each of these must not exist.
    const char* absent[] = {"dofile",  "loadfile",       "load",     "loadstring",
                            "require", "collectgarbage", "io",       "os",
                            "debug",   "package",        "coroutine"};
    for (const char* name : absent) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(Run(std::string("assert(") + name + " == nil)")) << output;
    }
    const char* calls[] = {"dofile('x.lua')", "load('return 1')", "loadfile('x.lua')",
                           "require('os')",   "collectgarbage()", "loadstring('x')"};
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        EXPECT_FALSE(Run(call));
        EXPECT_NE(output.find("attempt to call a nil value"), std::string::npos) << output;
    }
}

TEST_F(EngineFixture, NothingReachableLeadsBackToTheSystem) {
    // Walks every table reachable from the globals, the string metatable and their metatables.
    const char* walk = R"(
local forbidden = {io = 1, os = 1, debug = 1, package = 1, load = 1, loadfile = 1, dofile = 1,
  require = 1, loadstring = 1, collectgarbage = 1, coroutine = 1, execute = 1, popen = 1,
  getregistry = 1, getupvalue = 1, setupvalue = 1, getenv = 1, exit = 1, loadlib = 1,
  searchpath = 1, sethook = 1}
local seen, found = {}, {}
local function walk(t)
  if seen[t] then return end
  seen[t] = true
  for k, v in pairs(t) do
    if forbidden[k] then found[#found + 1] = tostring(k) end
    if type(v) == "table" then walk(v) end
  end
  local mt = getmetatable(t)
  if type(mt) == "table" then walk(mt) end
end
walk(_G)
walk(getmetatable(""))
print(#found == 0 and "clean" or table.concat(found, ","))
print(getmetatable(print), getmetatable(MoveTo))
)";
    ASSERT_TRUE(Run(walk)) << output;
    EXPECT_EQ(output, "clean\nnil\tnil\n");
}

TEST_F(EngineFixture, BinaryChunksAreRefused) {
    std::string binary = "\x1bLua";
    binary += std::string(40, '\0');
    EXPECT_FALSE(Run(binary));
    EXPECT_NE(output.find("binary chunk"), std::string::npos) << output;

    std::string error;
    EXPECT_FALSE(engine.CheckSyntax(binary, error));
    EXPECT_NE(error.find("binary chunk"), std::string::npos) << error;

    // Nor can a script make one.
    EXPECT_TRUE(Run("print(string.dump, load)")) << output;
    EXPECT_EQ(output, "nil\tnil\n");
}

TEST_F(EngineFixture, PrintAndMessageAppendToTheOutput) {
    struct Case {
        const char* script;
        const char* output;
    } cases[] = {
        {"print(1, nil, 'a')", "1\tnil\ta\n"},
        {"print()", "\n"},
        {"print(2.5, true)", "2.5\ttrue\n"},
        {"tostring = function() return 'T' end print(1, 2)", "T\tT\n"},
        {"Message(12)", "12\n"},
        {"Message('hola')", "hola\n"},
        {"Message({})", "\n"},
        {"Message()", "\n"},
        // warn wrote to the process's error stream.
        {"warn('a', 'b')", "[aviso] ab\n"},
        {"warn('@on') warn('@off')", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_TRUE(Run(c.script)) << output;
        EXPECT_EQ(output, c.output);
    }
}

TEST_F(EngineFixture, ErrorsEndTheRunWithTheirText) {
    EXPECT_FALSE(Run("Message('before')\nerror('boom')"));
    EXPECT_EQ(output.rfind("before\n", 0), 0u) << output;
    EXPECT_NE(output.find(":2: boom\n"), std::string::npos) << output;

    EXPECT_FALSE(Run("x = = 1"));
    EXPECT_NE(output.find(":1:"), std::string::npos) << output;

    EXPECT_FALSE(Run("error({})"));
    EXPECT_EQ(output, "(error object is a table value)\n");
}

TEST_F(EngineFixture, HostExceptionsBecomeLuaErrors) {
    host.onCall = [](const char* op) {
        if (std::string(op) == "IsConnected")
            throw std::runtime_error("host down");
    };
    EXPECT_TRUE(Run("print(pcall(IsConnected))")) << output;
    EXPECT_EQ(output, "false\thost down\n");
    EXPECT_FALSE(Run("IsConnected()"));
    EXPECT_EQ(output, "host down\n");
}

TEST_F(EngineFixture, ClaimClearsTheAbortAndClosingRefuses) {
    std::string claimOutput;
    engine.abort = true;
    ASSERT_TRUE(engine.Claim(claimOutput));
    EXPECT_FALSE(engine.abort.load());
    engine.abort = true;  // a stop after the claim stops the run
    EXPECT_FALSE(engine.RunClaimed("while true do end", output));
    EXPECT_NE(output.find("macro abortado (watchdog)"), std::string::npos) << output;
    EXPECT_FALSE(engine.running.load());

    std::atomic<uint8_t> closing{1};
    engine.closing = &closing;
    EXPECT_FALSE(Run("Message('never')"));
    EXPECT_EQ(output, MacroEngine::kClosingText);
    EXPECT_FALSE(engine.running.load());
    closing = 0;
    EXPECT_TRUE(Run("Message('now')")) << output;
}

TEST_F(EngineFixture, EveryRunStartsAfresh) {
    ASSERT_TRUE(Run("leaked = 5 string.upper = nil"));
    EXPECT_TRUE(Run("assert(leaked == nil) print(string.upper('a'))")) << output;
    EXPECT_EQ(output, "A\n");
}

TEST(MacroEngine, WithoutHostOnlyMessageAndPrintExist) {
    MacroEngine engine;
    std::string output;
    EXPECT_TRUE(engine.Run("Message('m') print('p') print(GetPos, Sleep)", output));
    EXPECT_EQ(output, "m\np\nnil\tnil\n");
    output.clear();
    EXPECT_FALSE(engine.Run("MoveTo({x = 1})", output));
    EXPECT_NE(output.find("attempt to call a nil value (global 'MoveTo')"), std::string::npos)
        << output;
}

TEST(MacroEngine, CheckSyntaxCompilesWithoutRunning) {
    MacroEngine engine;
    FakeMacroHost host;
    engine.host = &host;
    std::string error = "old";
    EXPECT_FALSE(engine.CheckSyntax("x = 1\nif then", error));
    EXPECT_NE(error.find(":2:"), std::string::npos) << error;
    EXPECT_EQ(error.find("old"), std::string::npos);

    EXPECT_TRUE(engine.CheckSyntax("undefinedFunction() MoveTo({x = 1})", error));
    EXPECT_TRUE(host.moves.empty());
    EXPECT_FALSE(engine.running.load());
}

// Lua runs finalizers with hooks off: a looping one could not be stopped and would hold the
// thread when the state closes after the script.
TEST_F(EngineFixture, FinalizersAreRefused) {
    EXPECT_FALSE(Run("setmetatable({}, {__gc = function() while true do end end})"));
    EXPECT_NE(output.find("__gc no está permitido"), std::string::npos) << output;
    // Other metatables work as usual.
    EXPECT_TRUE(Run("local t = setmetatable({}, {__index = function() return 7 end}) print(t.x)"))
        << output;
    EXPECT_EQ(output, "7\n");
}

// Output 1 was switched off only when the stopped run returned (77 s after the Stop, in the
// window, while the collector held the run): Stop switches it off itself, at once.
TEST_F(EngineFixture, StopSwitchesOffTheTorchTheRunningMacroSwitchedOnAtOnce) {
    std::vector<bool> atTheStop;
    bool runningAtTheStop = false;
    host.executeAtOnce = false;  // the move waits: the run is in progress when Stop comes
    clock.onSleep = [&](int total) {
        if (total != 10)
            return;
        engine.Stop();
        atTheStop = host.torchCalls;
        runningAtTheStop = engine.running.load();
    };
    EXPECT_FALSE(Run("SetTorch(true) MoveTo({x = 1})"));
    EXPECT_NE(output.find("macro abortado"), std::string::npos) << output;
    EXPECT_TRUE(runningAtTheStop);
    EXPECT_EQ(atTheStop, (std::vector<bool>{true, false})) << "off before the run has unwound";
    EXPECT_EQ(host.torchCalls, (std::vector<bool>{true, false})) << "and only once";

    // A torch the macro switched off again, or never switched on, is left alone.
    clock.onSleep = [&](int total) {
        if (total == 10)
            engine.Stop();
    };
    host.torchCalls.clear();
    clock.totalMs = 0;
    EXPECT_FALSE(Run("SetTorch(true) SetTorch(false) MoveTo({x = 1})"));
    EXPECT_EQ(host.torchCalls, (std::vector<bool>{true, false}));
    host.torchCalls.clear();
    clock.totalMs = 0;
    EXPECT_FALSE(Run("MoveTo({x = 1})"));
    EXPECT_TRUE(host.torchCalls.empty());
    // Stop with no macro running only stops (the next run forgets it).
    ASSERT_TRUE(Run("SetTorch(true)")) << output;
    engine.Stop();
    EXPECT_EQ(host.torchCalls, (std::vector<bool>{true}));
}

// A Stop from another thread while the macro's SetTorch(true) is being sent: the stop waits for
// that send and then switches off, so the board gets on, then off, and the run is stopped.
TEST_F(EngineFixture, AStopDuringTheSwitchOnSendSwitchesOffAfterIt) {
    std::thread stopper;
    host.onCall = [&](const char* op) {
        if (std::string(op) != "SetTorch" || stopper.joinable())
            return;
        stopper = std::thread([this] { engine.Stop(); });
        // The send goes on while the stop is already asked for.
        WaitUntil([this] { return engine.abort.load(); });
    };
    EXPECT_FALSE(Run("SetTorch(true) Message('siguio')"));
    stopper.join();
    EXPECT_EQ(output, "macro abortado\n");
    EXPECT_EQ(host.torchCalls, (std::vector<bool>{true, false}));
}

// Lua compares strings with strcoll and reads numbers with strtod: under a user's locale a
// comparison followed its collation (and a long one could not be stopped), and "1.5" could read
// as 1. The run uses the C locale, whatever its thread had, and gives the thread its own back.
TEST_F(EngineFixture, StringsCompareBytewiseWhateverTheThreadsLocale) {
    const locale_t user = newlocale(LC_ALL_MASK, "en_US.UTF-8", static_cast<locale_t>(0));
    if (user == static_cast<locale_t>(0))
        GTEST_SKIP() << "no en_US.UTF-8 locale here";
    const locale_t before = uselocale(user);
    EXPECT_TRUE(Run("print('a' < 'B', 'B' < 'a', '1.5' + 0)")) << output;
    EXPECT_EQ(uselocale(static_cast<locale_t>(0)), user) << "the thread's locale is given back";
    uselocale(before);
    freelocale(user);
    EXPECT_EQ(output, "false\ttrue\t1.5\n");
}

}  // namespace
