// The sandbox's promise: every script either ends once it is aborted or ends by itself with a
// capped error, whatever it does; and the pattern functions, which are our own, behave as Lua's.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "MacroFakes.h"
#include "scripting/MacroEngine.h"

namespace {

// Scripts tried against the engine that kept their thread for ever (or took the process's
// memory) before the sandbox closed each way out.
struct EscapeCase {
    const char* name;
    const char* script;  // begins with Probe() where the test aborts it once it runs
    bool abort;          // set the abort flag once the script has called Probe()
    const char* error;   // a text the failed run's output holds
};

const EscapeCase kEscapes[] = {
    {"endless loop", "Probe() while true do end", true, "macro abortado (watchdog)"},
    {"xpcall handler that loops after the watchdog's error",
     "Probe() xpcall(function() while true do end end, function() while true do end end)", true,
     "macro abortado (watchdog)"},
    {"xpcall handler that loops on an ordinary error",
     "Probe() xpcall(error, function() while true do end end)", true, "macro abortado (watchdog)"},
    {"loop that swallows every error",
     "Probe() while true do pcall(function() while true do end end) end", true,
     "macro abortado (watchdog)"},
    {"__close handler that loops",
     "Probe() do local x <close> = setmetatable({}, {__close = function() while true do end end})"
     " while true do end end",
     true, "macro abortado (watchdog)"},
    {"empty string repeated 2^62 times, then a loop",
     "Probe() local s = (''):rep(1 << 62) .. ('' ):rep(1 << 62, '') while #s == 0 do end", true,
     "macro abortado (watchdog)"},
    {"string repeated far beyond memory", "Probe() local s = ('x'):rep(1 << 40)", false,
     "resulting string too large"},
    {"string.rep with a separator", "Probe() local s = string.rep('ab', 1e9, ',')", false,
     "resulting string too large"},
    {"table.move of 2^62 empty slots", "Probe() table.move({}, 1, 1 << 62, 2)", false,
     "tabla demasiado grande"},
    {"table.insert under a lying __len",
     "Probe() table.insert(setmetatable({}, {__len = function() return 1 << 62 end}), 1, 'x')",
     false, "tabla demasiado grande"},
    {"table.remove under a lying __len",
     "Probe() table.remove(setmetatable({}, {__len = function() return 1 << 62 end}), 1)", false,
     "tabla demasiado grande"},
    {"backtracking find", "Probe(); (('a'):rep(60)):find('.-.-.-.-.-.-.-.-.-.-.-.-b')", true,
     "macro abortado (watchdog)"},
    {"backtracking match", "Probe(); (('a'):rep(60)):match('(.*)(.*)(.*)(.*)(.*)(.*)(.*)b')", true,
     "macro abortado (watchdog)"},
    {"backtracking gsub", "Probe(); (('a'):rep(60)):gsub('a*a*a*a*a*a*a*a*a*a*b', '')", true,
     "macro abortado (watchdog)"},
    {"backtracking gmatch",
     "Probe() for _ in (('a'):rep(60)):gmatch('.-.-.-.-.-.-.-.-.-.-.-.-b') do end", true,
     "macro abortado (watchdog)"},
    {"quadratic plain find",
     "Probe() local s = ('a'):rep(3000000) s:find(('a'):rep(1000000) .. 'b', 1, true)", true,
     "macro abortado (watchdog)"},
    {"allocation bomb",
     "Probe() local t = {} while true do t[#t + 1] = ('x'):rep(1000000) .. #t end", false,
     kMemoryLimitText},
    {"table growth", "Probe() local t = {} for i = 1, 1e12 do t[i] = i end", false,
     kMemoryLimitText},
    {"print bomb", "Probe() local s = ('x'):rep(100000) while true do print(s) end", false,
     kOutputLimitText},
    {"one huge print", "Probe() print(('x'):rep(2000000))", false, kOutputLimitText},
    {"Message bomb", "Probe() local s = ('x'):rep(100000) while true do Message(s) end", false,
     kOutputLimitText},
    {"warn bomb", "Probe() while true do warn(('x'):rep(100000)) end", false, kOutputLimitText},
    {"error text of 20 MiB", "Probe() error(('E'):rep(20 << 20))", false, "EEE..."},
    {"coroutine-wrapped loop", "Probe() coroutine.wrap(function() while true do end end)()", false,
     "coroutine"},
    {"endless recursion", "Probe() local function f() return f() + 1 end f()", false, ""},
    {"gsub callback that loops", "Probe(); ('abc'):gsub('.', function() while true do end end)",
     true, "macro abortado (watchdog)"},
    // The collector settles weak keys in one step nothing interrupts, quadratic in a chain:
    // 100,000 chained keys held a stop for 77 s in the window.
    {"weak-key chain, then a loop that allocates",
     "Probe() local w = setmetatable({}, {__mode = 'k'}) local k = {} "
     "for i = 1, 100000 do local n = {} w[k] = n k = n end while true do local t = {} end",
     false, "__mode (tablas débiles) no está permitido"},
    {"150,000 nested to-be-closed handlers that loop",
     "local mt = {__close = function() while true do end end} "
     "local function f(n) local x <close> = setmetatable({}, mt) "
     "if n > 0 then return (f(n - 1)) end Probe() while true do end end f(150000)",
     true, "macro abortado (watchdog)"},
};

TEST(MacroSandbox, EveryEscapeEndsOnAbortOrWithACappedError) {
    for (const EscapeCase& c : kEscapes) {
        SCOPED_TRACE(c.name);
        // Owned jointly with the run's thread: a script that escaped leaves the thread behind,
        // and the failure below must not free what it still uses.
        struct Run {
            FakeMacroHost host;
            MacroEngine engine;
            std::atomic<bool> started{false}, done{false};
            std::string output;
            bool ok = true;
        };
        auto run = std::make_shared<Run>();
        run->engine.host = &run->host;
        run->host.onCall = [raw = run.get()](const char* op) {
            if (std::string(op) == "GetProbeInput")
                raw->started = true;
        };
        std::thread worker([run, script = std::string(c.script)] {
            run->ok = run->engine.Run(script, run->output);
            run->done = true;
        });
        ASSERT_TRUE(WaitUntil([&] { return run->started.load() || run->done.load(); }))
            << run->output;
        if (c.abort)
            run->engine.abort = true;
        if (!WaitUntil([&] { return run->done.load(); })) {
            worker.detach();
            ADD_FAILURE() << "the script did not end";
            continue;
        }
        worker.join();
        EXPECT_FALSE(run->ok);
        EXPECT_NE(run->output.find(c.error), std::string::npos) << run->output.substr(0, 300);
        EXPECT_LE(run->output.size(), kOutputLimitBytes);
        EXPECT_FALSE(run->engine.running.load());
    }
}

// A weak table (__mode) lets the collector's last step, which nothing can interrupt, grow with
// the square of a chain of weak keys. No table can be made weak, however the script goes about
// it, and the metatables scripts use otherwise work as in Lua.
TEST(MacroSandbox, NoTableCanBeMadeWeak) {
    struct Case {
        const char* name;
        const char* script;
        const char* error;  // nullptr: runs, printing `output`
        const char* output;
    };
    const char* kRefused = "__mode (tablas débiles) no está permitido en las macros";
    const char* kSealed = "una tabla que sirve de metatabla no puede tener metatabla propia";
    const char* kOwn = "una metatabla no puede tener metatabla propia";
    const Case cases[] = {
        {"weak keys", "setmetatable({}, {__mode = 'k'})", kRefused, nullptr},
        {"weak values", "setmetatable({}, {__mode = 'v'})", kRefused, nullptr},
        {"weak keys added afterwards", "local mt = {} setmetatable({}, mt) mt.__mode = 'k'",
         kRefused, nullptr},
        {"rawset afterwards", "local mt = {} setmetatable({}, mt) rawset(mt, '__mode', 'k')",
         kRefused, nullptr},
        {"through another table's __newindex",
         "local mt = {} setmetatable({}, mt) "
         "local p = setmetatable({}, {__newindex = mt}) p.__mode = 'k'",
         kRefused, nullptr},
        {"the string metatable, used, then changed",
         "local s = getmetatable('') setmetatable({}, s) s.__mode = 'k'", kRefused, nullptr},
        {"the string metatable, changed, then used",
         "getmetatable('').__mode = 'k' setmetatable({}, getmetatable(''))", kRefused, nullptr},
        {"a metatable given a metatable afterwards",
         "local mt = {} setmetatable({}, mt) setmetatable(mt, {})", kSealed, nullptr},
        {"a metatable's seal taken off", "local mt = {} setmetatable({}, mt) setmetatable(mt, nil)",
         kSealed, nullptr},
        {"a table with a metatable as a metatable", "setmetatable({}, setmetatable({}, {}))", kOwn,
         nullptr},
        {"a table as its own metatable", "local t = {} setmetatable(t, t)", kOwn, nullptr},
        {"a class whose methods come after its objects",
         "local C = {} C.__index = C local o = setmetatable({v = 2}, C) "
         "function C:twice() return self.v * 2 end C.extra = 1 "
         "print(o:twice(), getmetatable(o) == C, getmetatable(C), rawget(C, 'extra'))",
         nullptr, "4\ttrue\tnil\t1\n"},
        {"a metatable shared, replaced and removed",
         "local a, b = {}, {__index = function() return 'b' end} local o = setmetatable({}, a) "
         "setmetatable({}, a) setmetatable(o, b) print(o.x) setmetatable(o, nil) print(o.x)",
         nullptr, "b\nnil\n"},
        {"a protected metatable", "print(getmetatable(setmetatable({}, {__metatable = 'no'})))",
         nullptr, "no\n"},
        {"a sealed metatable's keys", "local mt = {} setmetatable({}, mt) mt.a = 1 mt.a = nil "
         "rawset(mt, 'b', 2) local n = 0 for k in pairs(mt) do n = n + 1 end print(n, mt.b)",
         nullptr, "1\t2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MacroEngine engine;
        std::string output;
        const bool ok = engine.Run(c.script, output);
        if (c.error == nullptr) {
            EXPECT_TRUE(ok) << output;
            EXPECT_EQ(output, c.output);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_NE(output.find(c.error), std::string::npos) << output;
        }
    }
}

// Once stopped, no __close handler runs: 150,000 nested handlers took over a second to stop,
// each being called and stopped in turn. An ordinary error still closes them as Lua does. The
// handlers count themselves through IsTorchOn.
TEST(MacroSandbox, AStoppedRunRunsNoCloseHandler) {
    const std::string nested =
        "local mt = {__close = function() IsTorchOn() end} "
        "local function f(n) local x <close> = setmetatable({}, mt) "
        "if n > 0 then return (f(n - 1)) end END end ";
    struct Case {
        const char* name;
        std::string script;
        bool stop;           // the stop is set inside Probe()
        bool ok;
        const char* output;  // a text the output holds
        int handlers;        // IsTorchOn calls
    };
    const auto with = [&nested](const char* end, const char* call) {
        std::string s = nested;
        s.replace(s.find("END"), 3, end);
        return s + call;
    };
    const Case cases[] = {
        {"150,000 handlers, stopped", with("Probe() while true do end", "f(150000)"), true, false,
         kWatchdogText, 0},
        {"150,000 handlers inside a pcall, stopped",
         with("Probe() while true do end", "pcall(f, 150000)"), true, false, kWatchdogText, 0},
        {"inside nested pcalls, stopped",
         with("Probe() while true do end", "pcall(pcall, pcall, f, 1000)"), true, false,
         kWatchdogText, 0},
        {"an error: every handler runs", with("error('boom', 0)", "f(999)"), false, false, "boom",
         1000},
        {"a caught error: every handler runs before pcall returns",
         with("error('boom', 0)", "print(pcall(f, 999)) print(IsTorchOn())"), false, true,
         "false\tboom\nfalse\n", 1001},
        {"a normal end closes them", with("return", "f(9)"), false, true, "", 10},
        {"an error in a handler becomes the error",
         "print(pcall(function() local x <close> = setmetatable({}, {__close = function() "
         "error('h', 0) end}) error('e', 0) end))",
         false, true, "false\th\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMacroHost host;
        MacroEngine engine;
        engine.host = &host;
        int handlers = 0;
        host.onCall = [&](const char* op) {
            if (std::string(op) == "GetProbeInput" && c.stop)
                engine.abort = true;
            if (std::string(op) == "IsTorchOn")
                ++handlers;
        };
        std::string output;
        EXPECT_EQ(engine.Run(c.script, output), c.ok) << output.substr(0, 300);
        EXPECT_NE(output.find(c.output), std::string::npos) << output.substr(0, 300);
        EXPECT_EQ(handlers, c.handlers);
    }
}

// Runs `script` with the stop set inside its call of Probe(); the output of the failed run.
std::string RunStoppedAtProbe(const std::string& script) {
    FakeMacroHost host;
    MacroEngine engine;
    engine.host = &host;
    host.onCall = [&engine](const char* op) {
        if (std::string(op) == "GetProbeInput")
            engine.abort = true;
    };
    std::string output;
    EXPECT_FALSE(engine.Run(script, output));
    return output;
}

// The output of a run that printed 1 and was then stopped: the number, then the watchdog's error
// (after the position of the call that raised it).
void ExpectStoppedAfterOneRound(const std::string& output) {
    const std::string stop = std::string(kWatchdogText) + "\n";
    EXPECT_EQ(output.rfind("1\n", 0), 0u) << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 2) << output;
    ASSERT_GE(output.size(), stop.size());
    EXPECT_EQ(output.substr(output.size() - stop.size()), stop) << output;
}

// `prepare`, then the stop, then a loop that prints its round and runs `body`.
void ExpectALoopStoppedInItsFirstRound(const char* prepare, const char* body) {
    ExpectStoppedAfterOneRound(RunStoppedAtProbe(
        std::string(prepare) + " Probe() local n = 0 while true do n = n + 1 Message(n) " + body +
        " end"));
}

// A stop was honoured only between Lua instructions: a loop around a slow library call ran for
// the 1000 instructions' worth of calls before the watchdog looked (string.rep of 30 MiB: 23 s;
// string.pack of 30 MB: 172 s). The stop is set inside Probe(), so the loop's first round sees
// it: the slow call of that round must refuse to start, and only one number is ever printed.
TEST(MacroSandbox, AStopEndsALoopAroundASlowLibraryCallAtTheNextCall) {
    struct Case {
        const char* name;
        const char* prepare;  // runs before the stop
        const char* call;     // the slow call in the loop
    };
    const Case cases[] = {
        {"string.rep", "", "local s = ('x'):rep(30 << 20)"},
        {"string.pack padding", "", "local s = string.pack('c30000000', '')"},
        {"string.format of a long string", "local big = ('x'):rep(8 << 20)",
         "local s = string.format('%s%s', big, big)"},
        {"string.upper", "local big = ('x'):rep(16 << 20)", "local s = big:upper()"},
        {"string.reverse", "local big = ('x'):rep(16 << 20)", "local s = big:reverse()"},
        {"string.byte", "local big = ('x'):rep(100000)", "local s = big:byte(1, -1)"},
        {"utf8.len", "local big = ('x'):rep(16 << 20)", "local n = utf8.len(big)"},
        {"table.concat", "local t = {} for i = 1, 200000 do t[i] = 'abcdefgh' end",
         "local s = table.concat(t)"},
        {"table.unpack", "local t = {} for i = 1, 100000 do t[i] = i end",
         "local a = table.unpack(t)"},
        {"table.sort", "local t = {} for i = 1, 200000 do t[i] = (i * 7919) % 200000 end",
         "table.sort(t)"},
        {"table.insert", "local t = {} for i = 1, 200000 do t[i] = i end", "table.insert(t, 1, 0)"},
        {"a caught slow call", "", "pcall(string.rep, 'x', 30 << 20)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectALoopStoppedInItsFirstRound(c.prepare, c.call);
    }
}

// The first write to fresh pages is what makes a call over megabytes slow, and one `..` or
// string.sub asks for such a block without a library call the stop could be looked at in. A
// stopped run gets no large block: the loop ends in its first round, told as the stop, not as a
// memory error (without it the loop ran some 150 rounds to the watchdog's next look).
TEST(MacroSandbox, AStopEndsALoopThatMakesLargeBlocksAtItsNextBlock) {
    struct Case {
        const char* name;
        const char* prepare;
        const char* make;
    };
    const Case cases[] = {
        {"'..' of long strings", "local big = ('x'):rep(8 << 20)", "local s = big .. big"},
        {"string.sub of a long string", "local big = ('x'):rep(16 << 20) .. 'y'",
         "local s = big:sub(2)"},
        {"a caught '..'", "local big = ('x'):rep(8 << 20)",
         "pcall(function() return big .. big end)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectALoopStoppedInItsFirstRound(c.prepare, c.make);
    }
}

// What the stop leaves a run: small blocks (an error's text needs them), shrinking and freeing.
TEST(MacroSandbox, AStoppedStateGetsOnlySmallBlocks) {
    SandboxStatePtr state = NewSandboxState();
    lua_State* L = state.get();
    std::atomic<bool> stop{false};
    SetWatchdogTarget(L, &stop);
    void* ud = nullptr;
    const lua_Alloc alloc = lua_getallocf(L, &ud);
    void* large = alloc(ud, nullptr, LUA_TSTRING, 1 << 20);
    ASSERT_NE(large, nullptr) << "before the stop";
    stop = true;
    EXPECT_EQ(alloc(ud, nullptr, LUA_TSTRING, 1 << 20), nullptr);
    EXPECT_EQ(alloc(ud, large, 1 << 20, 2 << 20), nullptr) << "a large block does not grow";
    void* small = alloc(ud, nullptr, LUA_TSTRING, 100);
    EXPECT_NE(small, nullptr);
    large = alloc(ud, large, 1 << 20, 1000);
    EXPECT_NE(large, nullptr) << "shrinking never fails";
    alloc(ud, large, 1000, 0);
    alloc(ud, small, 100, 0);
    SetWatchdogTarget(L, nullptr);
}

// Lua's sort compares inside one C call, where the watchdog never runs: the default order looks
// at the stop on every comparison. The elements' __lt stops the run at its first comparison
// and counts them all; without the check the sort went on for some 100 more.
TEST(MacroSandbox, AStopEndsTableSortAtTheNextComparison) {
    const std::string script =
        "local count = 0 "
        "local meta = {__lt = function(a, b) count = count + 1 "
        "  if count == 1 then Probe() end Message(count) return a.v < b.v end} "
        "local t = {} for i = 1, 1000 do t[i] = setmetatable({v = (i * 7919) % 1000}, meta) end "
        "table.sort(t)";
    ExpectStoppedAfterOneRound(RunStoppedAtProbe(script));
}

// One line froze the window for minutes: error(("E"):rep(20 << 20)) put 20 MiB of error text
// past the output's cap. The error text shares the cap; a cut one ends with "...".
TEST(MacroSandbox, TheErrorTextSharesTheOutputCap) {
    struct Case {
        const char* name;
        const char* script;
        const char* tail;  // what the output ends with
    };
    const Case cases[] = {
        {"a 20 MiB error", "error(('E'):rep(20 << 20), 0)", "EEE...\n"},
        {"a long error after nearly a MiB of output",
         "for i = 1, 1000 do print(('p'):rep(1000)) end error(('E'):rep(1 << 20), 0)", "EEE...\n"},
        {"the output limit's own error after a full output",
         "while true do print(('p'):rep(1000)) end", "(límite de 1 MiB)\n"},
        {"a cut error keeps whole UTF-8 characters", "error(('ñ'):rep(1 << 20), 0)", "ñ...\n"},
        {"a short error is whole", "print('x') error('boom', 0)", "x\nboom\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MacroEngine engine;
        std::string output = "before\n";
        EXPECT_FALSE(engine.Run(c.script, output));
        EXPECT_LE(output.size(), std::string("before\n").size() + kOutputLimitBytes);
        ASSERT_GE(output.size(), std::string(c.tail).size());
        EXPECT_EQ(output.substr(output.size() - std::string(c.tail).size()), c.tail);
        EXPECT_EQ(output.rfind("before\n", 0), 0u);
    }
}

TEST(MacroSandbox, AnAbortedRunDoesNotLeaveItsMemoryToTheNext) {
    MacroEngine engine;
    std::string output;
    for (int i = 0; i < 3; ++i) {
        output.clear();
        EXPECT_FALSE(engine.Run("local t = {} while true do t[#t + 1] = ('x'):rep(1000000) .. #t end",
                                output));
        EXPECT_NE(output.find(kMemoryLimitText), std::string::npos) << output;
    }
    output.clear();
    EXPECT_TRUE(engine.Run("local s = ('x'):rep(30000000) print(#s)", output)) << output;
    EXPECT_EQ(output, "30000000\n");
}

// ---- The pattern functions ----

struct PatternCase {
    const char* script;
    const char* output;  // print's output; for a failure, a text of the error
    bool ok = true;
};

const PatternCase kPatterns[] = {
    // find
    {"print(('hello world'):find('o w'))", "5\t7\n"},
    {"print(('hello'):find('l+'))", "3\t4\n"},
    {"print(('hello'):find('(l)(l)'))", "3\t4\tl\tl\n"},
    {"print(('hello'):find('xyz'))", "nil\n"},
    {"print(('a.b'):find('.', 1, true))", "2\t2\n"},
    {"print(('a.b'):find('%.'))", "2\t2\n"},
    {"print(('hello'):find(''))", "1\t0\n"},
    {"print(('hello'):find('', 10))", "nil\n"},
    {"print(('hello'):find('', 6))", "6\t5\n"},
    {"print(('hello'):find('l', -2))", "4\t4\n"},
    {"print(('abc'):find('b', -10))", "2\t2\n"},
    {"print(('hello'):find('lo$'))", "4\t5\n"},
    {"print(('hello'):find('^el'))", "nil\n"},
    {"print((' x'):find('^%s*x'))", "1\t2\n"},
    {"print(('a]b'):find('[]]'))", "2\t2\n"},
    {"print(('a]b'):find('[%]]'))", "2\t2\n"},
    {"print(('a$b'):find('$b'))", "2\t3\n"},
    {"print(('THE (quick) fox'):find('%f[%a]%a+', 5))", "6\t10\n"},
    // match
    {"print(('key = value'):match('(%w+)%s*=%s*(%w+)'))", "key\tvalue\n"},
    {"print(('  trim  '):match('^%s*(.-)%s*$'))", "trim\n"},
    {"print(('f(a(b)c)d'):match('%b()'))", "(a(b)c)\n"},
    {"print(('hello'):match('()ll()'))", "3\t5\n"},
    {"print(('abcabc'):match('(abc)%1'))", "abc\n"},
    {"print(('_id9 x'):match('[%a_][%w_]*'))", "_id9\n"},
    {"print(('  ab c'):match('[^%s]+'))", "ab\n"},
    {"print(('xxabcabd'):match('[a-c]+'))", "abcab\n"},
    {"print(('ac'):match('ab?c'))", "ac\n"},
    {"print(('<a><b>'):match('<(.-)>'))", "a\n"},
    {"print(('<a><b>'):match('<(.*)>'))", "a><b\n"},
    {"print(('v12.5'):match('%d+%.%d+'))", "12.5\n"},
    {"print(('2024-01-05'):match('(%d+)-(%d+)-(%d+)'))", "2024\t01\t05\n"},
    {"print(('x=1'):match('^(%a)=(%d)$'))", "x\t1\n"},
    {"print(('ABC'):match('%u+'), ('abc'):match('%U+'), ('a1!'):match('%p'))", "ABC\tabc\t!\n"},
    {"print(('hello'):match('.', 2), ('hello'):match('(h)(e)', 1))", "e\th\te\n"},
    {"print(('THE END'):match('%f[%w]%w+$'))", "END\n"},
    // gsub
    {"print(string.gsub('hello world', 'o', '0'))", "hell0 w0rld\t2\n"},
    {"print(string.gsub('hello world', '(%w+)', '<%1>'))", "<hello> <world>\t2\n"},
    {"print(string.gsub('abc', '%w', '%0%0'))", "aabbcc\t3\n"},
    {"print(string.gsub('abc', '', '-'))", "-a-b-c-\t4\n"},
    {"print(string.gsub('hello world', '%w+', {hello = 'HI'}))", "HI world\t2\n"},
    {"print(string.gsub('$x + $y', '%$(%w+)', function(v) return v == 'x' and 1 or nil end))",
     "1 + $y\t2\n"},
    {"print(string.gsub('abc', 'b', '%%'))", "a%c\t1\n"},
    {"print(string.gsub('aaa', 'a', 'b', 2))", "bba\t2\n"},
    {"print(string.gsub('hello', '^h', 'J'))", "Jello\t1\n"},
    {"print(string.gsub('hello', '^x', 'J'))", "hello\t0\n"},
    {"print(string.gsub('x', '()', '%1'))", "1x2\t2\n"},
    {"print(string.gsub('abc', 'b', 5))", "a5c\t1\n"},
    // gmatch
    {"local t = {} for k, v in ('a=1, b=2'):gmatch('(%w+)=(%w+)') do t[#t+1] = k .. v end "
     "print(table.concat(t, ','))",
     "a1,b2\n"},
    {"local n = 0 for w in ('abc'):gmatch('') do n = n + 1 end print(n)", "4\n"},
    {"for w in ('one two three'):gmatch('%a+', 5) do print(w) end", "two\nthree\n"},
    {"for w in ('one'):gmatch('%a+', 10) do print(w) end print('none')", "none\n"},
    {"for a, b in ('ab'):gmatch('()(.)') do print(a, b) end", "1\ta\n2\tb\n"},
    // Other string functions still work beside them.
    {"print(('x'):rep(3, ','), ('ab'):rep(0), ('ab'):rep(2))", "x,x,x\t\tabab\n"},
    {"local t = {1, 2, 3} table.insert(t, 1, 0) table.remove(t) print(table.concat(t, ','))",
     "0,1,2\n"},
    {"print(table.concat(table.move({1, 2, 3}, 1, 3, 2), ','))", "1,1,2,3\n"},
    // Errors, with Lua's texts
    {"('x'):find('[a')", "malformed pattern (missing ']')", false},
    {"('x'):find('%')", "malformed pattern (ends with '%')", false},
    {"('x'):match('(()')", "unfinished capture", false},
    {"('x'):find('%1')", "invalid capture index %1", false},
    {"('x'):match('x)')", "invalid pattern capture", false},
    {"('x'):gsub('x', '%2')", "invalid capture index %2", false},
    {"('x'):gsub('x', '%z')", "invalid use of '%' in replacement string", false},
    {"('x'):gsub('x', {x = true})", "invalid replacement value (a boolean)", false},
    {"('x'):gsub('x', true)", "string/function/table expected", false},
    {"('x'):find('%bx')", "missing arguments to '%b'", false},
    {"('x'):find('%fx')", "missing '[' after '%f' in pattern", false},
    {"('x'):match(('()'):rep(33))", "too many captures", false},
    {"(('a'):rep(300)):match(('a?'):rep(300) .. ('a'):rep(300))", "pattern too complex", false},
};

TEST(MacroSandbox, PatternFunctionsBehaveAsLuas) {
    MacroEngine engine;
    for (const PatternCase& c : kPatterns) {
        SCOPED_TRACE(c.script);
        std::string output;
        EXPECT_EQ(engine.Run(c.script, output), c.ok) << output;
        if (c.ok) {
            EXPECT_EQ(output, c.output);
        } else {
            EXPECT_NE(output.find(c.output), std::string::npos) << output;
        }
    }
}

}  // namespace
