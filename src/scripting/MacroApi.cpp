#include "scripting/MacroApi.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "core/Translation.h"
#include "scripting/LuaBind.h"

using luabind::ArgName;
using luabind::RaiseError;
using luabind::RegisterGlobal;

namespace {

constexpr int kPollMs = 5;              // motion, probe and readiness polls
constexpr int kPromptPollMs = 20;       // prompt answer polls
constexpr int kSleepSliceMs = 10;       // Sleep slices
constexpr int kMotionLimitMs = 120000;  // nominal waiting time for a move or a probe result
constexpr auto kReadyAfterMove = std::chrono::seconds(2);

constexpr double kDefaultFeedMmMin = 1000;
constexpr double kDefaultProbeFeedMmMin = 100;
constexpr double kDefaultProbeTravelMm = 50;
constexpr int kDefaultWaitProbeMs = 10000;

class SteadyMacroClock final : public IMacroClock {
  public:
    std::chrono::steady_clock::time_point Now() override {
        return std::chrono::steady_clock::now();
    }
    void SleepMs(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

// Stops the machine when a motion call is left by an error after the motion was requested: the
// send failed, the wait timed out or was aborted. A completed motion disarms it first.
class MoveGuard {
  public:
    explicit MoveGuard(IMacroHost& host) : host_(host) {}
    MoveGuard(const MoveGuard&) = delete;
    MoveGuard& operator=(const MoveGuard&) = delete;
    ~MoveGuard() {
        if (!armed_)
            return;
        try {
            host_.StopMotion();
        } catch (...) {
            // Runs while a Lua error unwinds: a second exception would terminate the process.
        }
    }
    void Arm() { armed_ = true; }
    void Disarm() { armed_ = false; }

  private:
    IMacroHost& host_;
    bool armed_ = false;
};

void RaiseIfAborted(lua_State* L, const std::atomic<bool>& abort) {
    if (abort.load())
        RaiseError(L, macro_text::kAborted);
}

// Everything the globals capture: it outlives the state (the run owns it).
struct ApiContext {
    IMacroHost& host;
    const std::atomic<bool>& abort;
    MacroRunState& run;
    MacroPosition& position;
    IMacroClock& clock;

    void RequireReady(lua_State* L) { RequireMachineReady(L, host, abort, position, clock); }
};

// Raises "<function>: <name> ..." with `format` (one of the macro_text formats).
[[noreturn]] void RaiseArgument(lua_State* L, const char* format, const char* function,
                                const char* name, double bound = 0, const char* unit = "") {
    char text[200];
    if (bound > 0)
        std::snprintf(text, sizeof text, format, function, name, bound, bound, unit);
    else
        std::snprintf(text, sizeof text, format, function, name);
    RaiseError(L, text);
}

// A value for the machine: finite and within +-bound, else it raises.
double Bounded(lua_State* L, const char* function, const char* name, double value, double bound,
               const char* unit) {
    if (!std::isfinite(value))
        RaiseArgument(L, macro_text::kNotFiniteFormat, function, name);
    if (std::fabs(value) > bound)
        RaiseArgument(L, macro_text::kOutOfRangeFormat, function, name, bound, unit);
    return value;
}

double LengthField(lua_State* L, const char* function, const char* name, double fallback) {
    return Bounded(L, function, name, luabind::NumberField(L, 1, {function, name}, fallback),
                   kMaxLengthMm, "mm");
}

double FeedField(lua_State* L, const char* function, double fallback) {
    return Bounded(L, function, "feed", luabind::NumberField(L, 1, {function, "feed"}, fallback),
                   kMaxFeedMmMin, "mm/min");
}

// A number of milliseconds: NaN counts as 0, and the value is rounded half away from zero and
// held to the int range.
int Milliseconds(lua_State* L, int index, ArgName arg, int fallback) {
    return luabind::RoundToInt(luabind::NumberArg(L, index, arg, fallback), 0);
}

// A whole number (NaN and the infinities are not), else it raises. Range checks are the caller's.
double Integral(lua_State* L, const char* function, const char* name, double value) {
    if (!std::isfinite(value) || value != std::trunc(value))
        RaiseArgument(L, macro_text::kNotIntegralFormat, function, name);
    return value;
}

int PushBool(lua_State* L, bool value) {
    lua_pushboolean(L, value ? 1 : 0);
    return 1;
}

int MoveTo(lua_State* L, ApiContext& c) {
    luabind::CheckOptionTable(L, 1, "MoveTo");
    const double fromX = c.position.x, fromY = c.position.y, fromZ = c.position.z;
    const double toX = LengthField(L, "MoveTo", "x", fromX);
    const double toY = LengthField(L, "MoveTo", "y", fromY);
    const double toZ = LengthField(L, "MoveTo", "z", fromZ);
    double feed = FeedField(L, "MoveTo", kDefaultFeedMmMin);
    if (!(feed > 0))
        feed = kDefaultFeedMmMin;
    const bool rapid = luabind::BooleanField(L, 1, {"MoveTo", "rapid"}, false);
    c.RequireReady(L);

    MoveGuard guard(c.host);
    guard.Arm();
    const uint32_t segment = c.host.MoveTo(fromX, fromY, fromZ, toX, toY, toZ, feed / 60.0, rapid);
    if (segment == 0)
        RaiseError(L, macro_text::kMoveSendFailed);
    int waitedMs = 0;
    while (c.host.GetLastExecutedSegment() < segment) {
        RaiseIfAborted(L, c.abort);
        if (waitedMs >= kMotionLimitMs)
            RaiseError(L, macro_text::kMoveTimeout);
        c.clock.SleepMs(kPollMs);
        waitedMs += kPollMs;
    }
    RaiseIfAborted(L, c.abort);
    guard.Disarm();
    c.position = MacroPosition{toX, toY, toZ, true};
    return 0;
}

int ProbeMove(lua_State* L, ApiContext& c) {
    luabind::CheckOptionTable(L, 1, "ProbeMove");
    const double axisValue =
        Integral(L, "ProbeMove", "axis", luabind::NumberField(L, 1, {"ProbeMove", "axis"}, 3));
    const double dir =
        Integral(L, "ProbeMove", "dir", luabind::NumberField(L, 1, {"ProbeMove", "dir"}, -1));
    double feed = FeedField(L, "ProbeMove", kDefaultProbeFeedMmMin);
    if (!(feed > 0))
        feed = kDefaultProbeFeedMmMin;
    const double maxTravel =
        std::max(0.0, LengthField(L, "ProbeMove", "maxtravel", kDefaultProbeTravelMm));
    c.RequireReady(L);
    if (axisValue < 1 || axisValue > 3)
        RaiseError(L, macro_text::kProbeAxis);
    const int axis = static_cast<int>(axisValue);

    MoveGuard guard(c.host);
    guard.Arm();
    if (!c.host.ProbeMove(axis, dir >= 0 ? 1 : -1, feed / 60.0, maxTravel))
        RaiseError(L, macro_text::kProbeStartFailed);
    double x = 0, y = 0, z = 0;
    int code = c.host.GetProbeResult(x, y, z);
    int waitedMs = 0;
    while (code < 0) {
        RaiseIfAborted(L, c.abort);
        if (waitedMs >= kMotionLimitMs)
            RaiseError(L, macro_text::kProbeTimeout);
        c.clock.SleepMs(kPollMs);
        waitedMs += kPollMs;
        code = c.host.GetProbeResult(x, y, z);
    }
    RaiseIfAborted(L, c.abort);
    guard.Disarm();
    c.position = MacroPosition{x, y, z, code == 0 || code == 1};

    lua_createtable(L, 0, 5);
    lua_pushinteger(L, code);
    lua_setfield(L, -2, "result");
    lua_pushboolean(L, code == 1);
    lua_setfield(L, -2, "hit");
    lua_pushnumber(L, x);
    lua_setfield(L, -2, "x");
    lua_pushnumber(L, y);
    lua_setfield(L, -2, "y");
    lua_pushnumber(L, z);
    lua_setfield(L, -2, "z");
    return 1;
}

int Sleep(lua_State* L, ApiContext& c) {
    const int64_t total = std::max(0, Milliseconds(L, 1, {"Sleep", "ms"}, 0));
    int64_t slept = 0;
    while (slept < total) {
        RaiseIfAborted(L, c.abort);
        const int slice = static_cast<int>(std::min<int64_t>(kSleepSliceMs, total - slept));
        c.clock.SleepMs(slice);
        slept += slice;
    }
    return 0;  // the stop is looked at after the last slice too (InstallHostApi)
}

int WaitProbe(lua_State* L, ApiContext& c) {
    const int limitMs = Milliseconds(L, 1, {"WaitProbe", "ms"}, kDefaultWaitProbeMs);
    int waitedMs = 0;
    while (!c.host.GetProbeInput()) {
        RaiseIfAborted(L, c.abort);
        if (waitedMs >= limitMs)
            return PushBool(L, false);
        c.clock.SleepMs(kPollMs);
        waitedMs += kPollMs;
    }
    return PushBool(L, true);
}

int SetAxisZero(lua_State* L, ApiContext& c) {
    // Without an axis, 0, which the range check refuses after the ready check.
    const double axis =
        Integral(L, "SetAxisZero", "axis", luabind::NumberArg(L, 1, {"SetAxisZero", "axis"}, 0));
    const double value =
        Bounded(L, "SetAxisZero", "value", luabind::NumberArg(L, 2, {"SetAxisZero", "value"}, 0),
                kMaxLengthMm, "mm");
    c.RequireReady(L);
    if (axis < 1 || axis > 3)
        RaiseError(L, macro_text::kZeroAxis);
    if (!c.host.SetAxisZero(static_cast<int>(axis), value))
        RaiseError(L, macro_text::kZeroSendFailed);
    (axis == 1 ? c.position.x : axis == 2 ? c.position.y : c.position.z) = value;
    // Paced as every other command that reaches the board: a loop of zeroings must not crowd
    // out the status replies.
    c.clock.SleepMs(kOutputPacingMs);
    return 0;
}

int Prompt(lua_State* L, ApiContext& c, bool retry) {
    const std::string text = luabind::TextArg(
        L, 1, {retry ? "RetryCancel" : "WaitForResume", "text"},
        Tr(retry ? macro_text::kDefaultRetryKey : macro_text::kDefaultResumeKey).utf8_string());
    RaiseIfAborted(L, c.abort);  // a stopped macro asks nothing
    c.host.MacroPromptStart(text, retry);
    // The first poll comes before the first read: an answer given at once (the self-test mode)
    // still costs a poll, so a macro that asks in a loop asks at most 50 times a second.
    int answer = -1;
    while (answer < 0) {
        c.clock.SleepMs(kPromptPollMs);
        if (c.abort.load()) {
            c.host.MacroPromptCancel();
            RaiseError(L, macro_text::kAborted);
        }
        answer = c.host.GetPromptResult();
    }
    return PushBool(L, answer == 1);
}

int Len(lua_State* L, ApiContext& c) {
    const double mm = luabind::NumberArg(L, 1, {"Len", "mm"}, 0);
    // Bounded so that the text of the longest double, with the unit's extra decimals, fits the
    // formatter (1000 decimals gave an empty text).
    const int decimals = std::clamp(
        luabind::RoundToInt(luabind::NumberArg(L, 2, {"Len", "decimals"}, 1), 1), 0,
        kMaxLenDecimals);
    const std::string text = c.host.FormatLength(mm, decimals);
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

}  // namespace

IMacroClock& RealMacroClock() {
    static SteadyMacroClock clock;
    return clock;
}

void RequireMachineReady(lua_State* L, IMacroHost& host, const std::atomic<bool>& abort,
                         const MacroPosition& position, IMacroClock& clock) {
    const auto deadline = clock.Now() + kReadyAfterMove;
    for (;;) {
        RaiseIfAborted(L, abort);
        if (!host.IsConnected())
            RaiseError(L, macro_text::kDisconnected);
        if (host.CanMove())
            return;
        if (!position.moved)
            RaiseError(L, macro_text::kNotReady);
        if (clock.Now() >= deadline)
            RaiseError(L, macro_text::kNoReadyAfterMove);
        clock.SleepMs(kPollMs);
    }
}

bool SwitchTorchOffAfterFailure(IMacroHost& host, MacroTorch& torch) {
    std::lock_guard<std::mutex> hold(torch.lock);
    if (!torch.switchedOn)
        return true;
    try {
        // Kept as switched on when the send failed: the end of the run tries once more.
        if (!host.SetTorch(false))
            return false;
        torch.switchedOn = false;
        return true;
    } catch (...) {
        return false;  // the run's own failure is what its caller reports
    }
}

void InstallHostApi(lua_State* L, IMacroHost& host, const std::atomic<bool>& abort,
                    MacroRunState& run, IMacroClock& clock) {
    // The globals share one context; each closure holds it, so it lives until the state closes.
    auto context = std::make_shared<ApiContext>(ApiContext{host, abort, run, run.position, clock});
    // A global that acts or waits looks at the stop when its host calls are done: a stop that
    // came during a send or the last slice of a wait ends the macro there, never as if it had
    // gone on. The readers (one flag each, nothing waited for or changed) leave it to the next
    // look: the watchdog's, the next call's, or the end of the run's.
    auto bindCall = [&](const char* name, int (*body)(lua_State*, ApiContext&), bool reader) {
        RegisterGlobal(L, name, [context, body, reader](lua_State* s) {
            const int results = body(s, *context);
            if (!reader)
                RaiseIfAborted(s, context->abort);
            return results;
        });
    };
    auto bind = [&](const char* name, int (*body)(lua_State*, ApiContext&)) {
        bindCall(name, body, false);
    };
    auto bindReader = [&](const char* name, int (*body)(lua_State*, ApiContext&)) {
        bindCall(name, body, true);
    };
    bindReader("GetPos", [](lua_State* s, ApiContext& c) {
        lua_pushnumber(s, c.position.x);
        lua_pushnumber(s, c.position.y);
        lua_pushnumber(s, c.position.z);
        return 3;
    });
    bindReader("IsConnected",
         [](lua_State* s, ApiContext& c) { return PushBool(s, c.host.IsConnected()); });
    bindReader("IsRunning", [](lua_State* s, ApiContext& c) { return PushBool(s, c.host.IsRunning()); });
    bindReader("IsPaused", [](lua_State* s, ApiContext& c) { return PushBool(s, c.host.IsPaused()); });
    bindReader("IsTorchOn", [](lua_State* s, ApiContext& c) { return PushBool(s, c.host.IsTorchOn()); });
    bindReader("Probe", [](lua_State* s, ApiContext& c) { return PushBool(s, c.host.GetProbeInput()); });
    bind("Sleep", Sleep);
    bind("SetTorch", [](lua_State* s, ApiContext& c) {
        // Only true or false: SetTorch(0) or SetTorch("off") switched the torch on.
        const bool on = luabind::RequiredBooleanArg(s, 1, {"SetTorch", "on"});
        // Switching off is never held back by the machine's state; only the link can fail it.
        if (on)
            c.RequireReady(s);
        else if (!c.host.IsConnected())
            RaiseError(s, macro_text::kDisconnected);
        bool stopped = false, sent = false;
        {
            // A stop waits for a switch in progress and then switches off itself; one that came
            // first leaves nothing to switch on.
            std::lock_guard<std::mutex> hold(c.run.torch.lock);
            stopped = c.abort.load();
            if (!stopped) {
                // Noted before the send: a switch on whose answer is lost may still have reached
                // the board, and a stop or the end of a failed run must then switch it off.
                if (on)
                    c.run.torch.switchedOn = true;
                sent = c.host.SetTorch(on);
                if (!on && sent)
                    c.run.torch.switchedOn = false;
            }
        }
        if (stopped)
            RaiseError(s, macro_text::kAborted);
        if (!sent)
            RaiseError(s, macro_text::kTorchSendFailed);
        return 0;
    });
    bind("MoveTo", MoveTo);
    bind("WaitProbe", WaitProbe);
    bind("ProbeMove", ProbeMove);
    bindReader("Len", Len);
    bind("SetAxisZero", SetAxisZero);
    bind("WaitForResume", [](lua_State* s, ApiContext& c) { return Prompt(s, c, false); });
    bind("RetryCancel", [](lua_State* s, ApiContext& c) { return Prompt(s, c, true); });
}
