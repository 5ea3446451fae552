#include "scripting/MacroEngine.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <string_view>

#include <locale.h>

#include "scripting/LuaBind.h"

namespace {

// The chunk name: the first 13 characters of the script, with "..." when it is longer, so that
// Lua's messages begin with [string "<first line>..."]:<line>:.
std::string ChunkName(const std::string& script) {
    constexpr size_t kChars = 13;
    if (script.size() <= kChars)
        return script;
    return script.substr(0, kChars) + "...";
}

int LoadScript(lua_State* L, const std::string& script) {
    // Text only: see MacroSandbox.h on binary chunks.
    return luaL_loadbufferx(L, script.data(), script.size(), ChunkName(script).c_str(), "t");
}

// Appends to a run's output, at most kOutputLimitBytes beyond where it started.
class OutputSink {
  public:
    explicit OutputSink(std::string& output)
        : output_(output), limit_(output.size() + kPrintLimitBytes) {}
    void Append(lua_State* L, const std::string& text) {
        if (text.size() > limit_ - std::min(limit_, output_.size()))
            luabind::RaiseError(L, kOutputLimitText);
        output_ += text;
    }

  private:
    std::string& output_;
    size_t limit_;
};

// The base library's tostring of the state at call time, applied to every argument, joined by
// TAB. Raises like the base print does when tostring returns something that is not a string.
std::string JoinPrintArgs(lua_State* L) {
    const int n = lua_gettop(L);
    lua_getglobal(L, "tostring");
    std::string line;
    for (int i = 1; i <= n; ++i) {
        lua_pushvalue(L, -1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        if (text == nullptr)
            luaL_error(L, "'tostring' must return a string to 'print'");
        if (i > 1)
            line += '\t';
        line.append(text, length);
        lua_pop(L, 1);
        if (line.size() > kPrintLimitBytes)
            luabind::RaiseError(L, kOutputLimitText);
    }
    lua_pop(L, 1);
    return line;
}

// What the protected set-up needs.
struct RunSetup {
    MacroEngine* engine;
    std::string* output;
    MacroRunState* run;
};

// Loads the script and runs it on a thread of its own (ProtectedCall: a stopped run's
// to-be-closed variables stay unclosed). Leaves the error object on top when it fails.
struct ScriptCall {
    const std::string* script;
    int status = LUA_OK;
};

int RunScript(lua_State* L) {
    auto* call = static_cast<ScriptCall*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    call->status = LoadScript(L, *call->script);
    if (call->status == LUA_OK)
        call->status = ProtectedCall(L, 1);
    return lua_gettop(L);
}

// While it lives, the calling thread uses the C locale: Lua compares strings with strcoll and
// reads numbers with strtod, and a user's collation makes a comparison of long strings slow and
// locale-dependent. Per thread, so the window keeps its own.
class CLocaleScope {
  public:
    CLocaleScope() {
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        if (cLocale != static_cast<locale_t>(0))
            previous_ = uselocale(cLocale);
    }
    ~CLocaleScope() {
        if (previous_ != static_cast<locale_t>(0))
            uselocale(previous_);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

  private:
    locale_t previous_ = static_cast<locale_t>(0);
};

int SetUpRun(lua_State* L) {
    auto* setup = static_cast<RunSetup*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    ApplySandbox(L);
    SetWatchdogTarget(L, &setup->engine->abort);
    lua_sethook(L, WatchdogHook, LUA_MASKCOUNT, MacroEngine::kWatchdogInstructions);
    InstallMinimalApi(L, *setup->output);
    if (IMacroHost* host = setup->engine->host) {
        MacroPosition& position = setup->run->position;
        host->GetPos(position.x, position.y, position.z);
        position.moved = false;
        InstallHostApi(L, *host, setup->engine->abort, *setup->run, *setup->engine->clock);
    }
    return 0;
}

}  // namespace

void InstallMinimalApi(lua_State* L, std::string& output) {
    auto sink = std::make_shared<OutputSink>(output);
    luabind::RegisterGlobal(L, "Message", [sink](lua_State* s) {
        size_t length = 0;
        const char* text = lua_type(s, 1) == LUA_TSTRING || lua_type(s, 1) == LUA_TNUMBER
                               ? lua_tolstring(s, 1, &length)
                               : nullptr;
        std::string line;
        if (text != nullptr)
            line.assign(text, length);
        line += '\n';
        sink->Append(s, line);
        return 0;
    });
    luabind::RegisterGlobal(L, "print", [sink](lua_State* s) {
        sink->Append(s, JoinPrintArgs(s) + '\n');
        return 0;
    });
    // Lua's warn writes to the process's error stream; here it is a line of the output. The
    // control messages ("@on", "@off") have nothing to switch.
    luabind::RegisterGlobal(L, "warn", [sink](lua_State* s) {
        const int n = lua_gettop(s);
        luaL_checkstring(s, 1);
        std::string text;
        for (int i = 1; i <= n; ++i) {
            size_t length = 0;
            const char* part = luaL_checklstring(s, i, &length);
            text.append(part, length);
            if (text.size() > kPrintLimitBytes)
                luabind::RaiseError(s, kOutputLimitText);
        }
        if (n == 1 && !text.empty() && text[0] == '@')
            return 0;
        sink->Append(s, "[aviso] " + text + '\n');
        return 0;
    });
}

bool MacroEngine::Claim(std::string& output) {
    bool expected = false;
    if (!running.compare_exchange_strong(expected, true)) {
        output += kBusyText;
        return false;
    }
    abort = false;  // a stop asked for before this claim is forgotten
    // Looked at after abort was cleared: a close sets closing before abort, so a close that
    // raced with the clearing is seen here.
    if (closing != nullptr && closing->load() != 0) {
        ReleaseRunFlag();
        output += kClosingText;
        return false;
    }
    return true;
}

bool MacroEngine::Run(const std::string& script, std::string& output) {
    return Claim(output) && RunClaimed(script, output);
}

bool MacroEngine::RunClaimed(const std::string& script, std::string& output) {
    bool ok = false;
    {
        std::lock_guard<std::mutex> hold(torch_.lock);
        torch_.switchedOn = false;
    }
    MacroRunState run{{}, torch_};  // outlives the state, whose globals refer to it
    const size_t outputLimit = output.size() + kOutputLimitBytes;
    const CLocaleScope cLocale;
    try {
        SandboxStatePtr state = NewSandboxState();
        lua_State* L = state.get();
        RunSetup setup{this, &output, &run};
        lua_pushcfunction(L, SetUpRun);
        lua_pushlightuserdata(L, &setup);
        int status = lua_pcall(L, 1, 0, 0);
        ScriptCall call{&script};
        if (status == LUA_OK) {
            lua_pushcfunction(L, RunScript);
            lua_pushlightuserdata(L, &call);
            status = lua_pcall(L, 1, 1, 0);  // the error object, or the last result
        }
        if (status == LUA_OK)
            status = call.status;
        if (status == LUA_OK && abort.load()) {
            // Ran to its end with the stop set (in its last instructions): stopped all the same.
            AppendErrorText(output, macro_text::kAborted, std::strlen(macro_text::kAborted),
                            outputLimit);
        } else if (status == LUA_OK) {
            ok = true;
        } else if (IsMemoryErrorOfAStop(L, status)) {
            AppendErrorText(output, kWatchdogText, std::strlen(kWatchdogText), outputLimit);
        } else if (status == LUA_ERRMEM) {
            AppendErrorText(output, kMemoryLimitText, std::strlen(kMemoryLimitText), outputLimit);
        } else if (lua_type(L, -1) == LUA_TSTRING) {
            // Taken from the state, not copied whole: an error text may be tens of MiB.
            size_t length = 0;
            const char* text = lua_tolstring(L, -1, &length);
            AppendErrorText(output, text, length, outputLimit);
        } else {
            const std::string text = luabind::ErrorText(L);
            AppendErrorText(output, text.data(), text.size(), outputLimit);
        }
        // The flag stays the state's target while it closes: nothing of the script may run
        // then, and what does must remain stoppable.
    } catch (const std::exception& e) {
        output += e.what();
        output += '\n';
    } catch (...) {
        output += "error desconocido\n";
    }
    if (!ok && host != nullptr)
        SwitchTorchOffAfterFailure(*host, torch_);
    ReleaseRunFlag();
    return ok;
}

void MacroEngine::Stop() {
    abort.exchange(true);
    // Only a run in progress has a torch to switch off: one that has ended switched off its own
    // (or finished, leaving it as it wanted). A run that ends meanwhile finds it done.
    if (host != nullptr && running.load())
        SwitchTorchOffAfterFailure(*host, torch_);
}

void MacroEngine::AppendErrorText(std::string& output, const char* text, size_t length,
                                  size_t limit) {
    constexpr std::string_view kCut = "...";
    const size_t room = limit > output.size() + 1 ? limit - output.size() - 1 : 0;  // 1: '\n'
    if (length <= room) {
        output.append(text, length);
    } else if (room > kCut.size()) {
        size_t keep = room - kCut.size();
        while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80)
            --keep;  // text[keep] would begin the cut-off part inside a character
        output.append(text, keep);
        output += kCut;
    }
    output += '\n';
}

bool MacroEngine::CheckSyntax(const std::string& script, std::string& errorText) {
    try {
        SandboxStatePtr state = NewSandboxState();
        lua_State* L = state.get();
        lua_pushcfunction(L, [](lua_State* s) {
            ApplySandbox(s);
            return 0;
        });
        int status = lua_pcall(L, 0, 0, 0);
        if (status == LUA_OK)
            status = LoadScript(L, script);
        if (status == LUA_OK)
            return true;
        errorText = status == LUA_ERRMEM ? std::string(kMemoryLimitText) : luabind::ErrorText(L);
        return false;
    } catch (const std::exception& e) {
        errorText = e.what();
    } catch (...) {
        errorText = "error desconocido";
    }
    return false;
}

void MacroEngine::ReleaseRunFlag() {
    running.exchange(false);
}
