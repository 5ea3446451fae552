#include "scripting/MacroEngine.h"

#include <exception>
#include <memory>

#include "scripting/LuaBind.h"

namespace {

struct StateCloser {
    void operator()(lua_State* L) const { lua_close(L); }
};
using StatePtr = std::unique_ptr<lua_State, StateCloser>;

const std::atomic<bool>*& TargetSlot(lua_State* L) {
    // LUA_EXTRASPACE is the size of a pointer: room for exactly the abort flag's address.
    static_assert(LUA_EXTRASPACE >= sizeof(const std::atomic<bool>*));
    return *static_cast<const std::atomic<bool>**>(lua_getextraspace(L));
}

bool Aborted(lua_State* L) {
    const std::atomic<bool>* target = TargetSlot(L);
    return target != nullptr && target->load();
}

// The chunk name: the first 13 characters of the script, with "..." when it is longer, so that
// Lua's messages begin with [string "<first line>..."]:<line>:.
std::string ChunkName(const std::string& script) {
    constexpr size_t kChars = 13;
    if (script.size() <= kChars)
        return script;
    return script.substr(0, kChars) + "...";
}

// A new state with no abort flag yet; the extra space is not initialised by Lua.
StatePtr NewState() {
    StatePtr state(luaL_newstate());
    if (!state)
        throw std::bad_alloc();
    TargetSlot(state.get()) = nullptr;
    return state;
}

int LoadScript(lua_State* L, const std::string& script) {
    // Text only: see the header on binary chunks.
    return luaL_loadbufferx(L, script.data(), script.size(), ChunkName(script).c_str(), "t");
}

// pcall and xpcall as the base library has them (no coroutines here, so no continuation), except
// that an error while the run is aborted is raised again instead of being returned.
int SandboxPcall(lua_State* L) {
    luaL_checkany(L, 1);
    lua_pushboolean(L, 1);
    lua_insert(L, 1);
    const int status = lua_pcall(L, lua_gettop(L) - 2, LUA_MULTRET, 0);
    if (status != LUA_OK) {
        if (Aborted(L))
            lua_error(L);
        lua_pushboolean(L, 0);
        lua_pushvalue(L, -2);
        return 2;
    }
    return lua_gettop(L);
}

int SandboxXpcall(lua_State* L) {
    const int n = lua_gettop(L);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_pushboolean(L, 1);
    lua_pushvalue(L, 1);
    lua_rotate(L, 3, 2);  // true and the function below the function's arguments
    const int status = lua_pcall(L, n - 2, LUA_MULTRET, 2);
    if (status != LUA_OK) {
        if (Aborted(L))
            lua_error(L);
        lua_pushboolean(L, 0);
        lua_pushvalue(L, -2);
        return 2;
    }
    return lua_gettop(L) - 2;
}

// setmetatable without finalizers: Lua runs __gc with hooks off, so the watchdog could not stop
// a finalizer that loops, and it would run when the state closes, after the script. Only a __gc
// present when the metatable is set makes a finalizer, so checking here is enough.
int SandboxSetmetatable(lua_State* L) {
    if (lua_type(L, 2) == LUA_TTABLE) {
        lua_pushliteral(L, "__gc");
        if (lua_rawget(L, 2) != LUA_TNIL)
            luaL_error(L, "setmetatable: __gc no está permitido en las macros");
        lua_pop(L, 1);
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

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
    }
    lua_pop(L, 1);
    return line;
}

// What the protected set-up needs.
struct RunSetup {
    MacroEngine* engine;
    std::string* output;
    MacroPosition* position;
};

int SetUpRun(lua_State* L) {
    auto* setup = static_cast<RunSetup*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    ApplySandbox(L);
    SetWatchdogTarget(L, &setup->engine->abort);
    lua_sethook(L, WatchdogHook, LUA_MASKCOUNT, MacroEngine::kWatchdogInstructions);
    InstallMinimalApi(L, *setup->output);
    if (IMacroHost* host = setup->engine->host) {
        MacroPosition& position = *setup->position;
        host->GetPos(position.x, position.y, position.z);
        position.moved = false;
        InstallHostApi(L, *host, setup->engine->abort, position, *setup->engine->clock);
    }
    return 0;
}

}  // namespace

void ApplySandbox(lua_State* L) {
    static const luaL_Reg kLibraries[] = {
        {LUA_GNAME, luaopen_base},       {LUA_STRLIBNAME, luaopen_string},
        {LUA_TABLIBNAME, luaopen_table}, {LUA_MATHLIBNAME, luaopen_math},
        {LUA_UTF8LIBNAME, luaopen_utf8},
    };
    for (const luaL_Reg& lib : kLibraries) {
        luaL_requiref(L, lib.name, lib.func, 1);
        lua_pop(L, 1);
    }
    for (const char* name :
         {"dofile", "loadfile", "load", "loadstring", "require", "collectgarbage"}) {
        lua_pushnil(L);
        lua_setglobal(L, name);
    }
    lua_getglobal(L, "setmetatable");
    lua_pushcclosure(L, SandboxSetmetatable, 1);
    lua_setglobal(L, "setmetatable");
    lua_pushcfunction(L, SandboxPcall);
    lua_setglobal(L, "pcall");
    lua_pushcfunction(L, SandboxXpcall);
    lua_setglobal(L, "xpcall");
}

void SetWatchdogTarget(lua_State* L, const std::atomic<bool>* abort) {
    TargetSlot(L) = abort;
}

void WatchdogHook(lua_State* L, lua_Debug*) {
    if (Aborted(L))
        luaL_error(L, "macro abortado (watchdog)");
}

void InstallMinimalApi(lua_State* L, std::string& output) {
    luabind::RegisterGlobal(L, "Message", [&output](lua_State* s) {
        size_t length = 0;
        const char* text = lua_type(s, 1) == LUA_TSTRING || lua_type(s, 1) == LUA_TNUMBER
                               ? lua_tolstring(s, 1, &length)
                               : nullptr;
        if (text != nullptr)
            output.append(text, length);
        output += '\n';
        return 0;
    });
    luabind::RegisterGlobal(L, "print", [&output](lua_State* s) {
        output += JoinPrintArgs(s);
        output += '\n';
        return 0;
    });
}

bool MacroEngine::Run(const std::string& script, std::string& output) {
    bool expected = false;
    if (!running.compare_exchange_strong(expected, true)) {
        output += kBusyText;
        return false;
    }
    abort = false;  // a stop asked for before this run is forgotten

    bool ok = false;
    MacroPosition position;  // outlives the state, whose globals refer to it
    try {
        StatePtr state = NewState();
        lua_State* L = state.get();
        RunSetup setup{this, &output, &position};
        lua_pushcfunction(L, SetUpRun);
        lua_pushlightuserdata(L, &setup);
        int status = lua_pcall(L, 1, 0, 0);
        if (status == LUA_OK)
            status = LoadScript(L, script);
        if (status == LUA_OK)
            status = lua_pcall(L, 0, 0, 0);
        if (status == LUA_OK) {
            ok = true;
        } else {
            output += luabind::ErrorText(L);
            output += '\n';
        }
        // The flag stays the state's target while it closes: finalizers run then and must
        // remain stoppable.
    } catch (const std::exception& e) {
        output += e.what();
        output += '\n';
    } catch (...) {
        output += "error desconocido\n";
    }
    ReleaseRunFlag();
    return ok;
}

bool MacroEngine::CheckSyntax(const std::string& script, std::string& errorText) {
    try {
        StatePtr state = NewState();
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
        errorText = luabind::ErrorText(L);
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
