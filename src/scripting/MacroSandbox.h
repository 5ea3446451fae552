#pragma once
// The sandbox of a macro's Lua state: what a script may reach, and the guarantee that every
// script stops within moments of its abort flag being set and can take neither the
// application's memory nor its close with it.
//
// Reach: only the base, string, table, math and utf8 libraries are opened (no package,
// coroutine, io, os or debug); dofile, loadfile, load, loadstring, require, collectgarbage and
// string.dump are removed. Scripts are loaded as text only: a precompiled binary chunk can break
// the interpreter's memory safety and is refused.
//
// Stopping. The watchdog, a count hook every 1000 instructions, raises "macro abortado
// (watchdog)" once the state's abort flag is set. Everything that could keep the thread busy
// where the hook cannot reach is closed off:
//   - pcall and xpcall hand an error on instead of catching it once the run is aborted, so a
//     script cannot swallow the stop in a loop;
//   - xpcall's message handler is called after the protected call has returned, as ordinary
//     code: Lua calls a message handler at the point of the error, and for the watchdog's own
//     error that is inside the hook, where hooks are off, so a looping handler could not be
//     stopped;
//   - setmetatable refuses a metatable with __gc: Lua runs finalizers with hooks off, and when
//     the state closes after the script;
//   - no table may be weak (__mode): the collector's last step settles weak keys in one go,
//     quadratic in a chain of them (100,000 chained keys held a stop for 77 s). A metatable is
//     refused with __mode, and sealed when it is set, so that it never gets one (the seal in
//     MacroSandbox.cpp);
//   - the script and every pcall run on threads of their own, so that an error leaves the
//     to-be-closed variables unclosed; once the run is stopped they stay so (a stop never waits
//     for their handlers), otherwise they are closed as Lua closes them;
//   - string.find, match, gmatch and gsub are our own matcher (LuaPatterns.h), which checks the
//     abort flag as it goes: Lua's matcher can backtrack for hours inside one C call;
//   - string.rep refuses a result longer than the memory cap and gives "" for an empty string
//     repeated (Lua's loops 2^62 times doing nothing), and table.insert, table.remove and
//     table.move refuse to shift more elements than a table within the memory cap can hold (a
//     __len metamethod can claim any length, and those loops run inside one C call);
//   - the state's allocator counts every byte and refuses past kMemoryLimitBytes, which Lua
//     reports as a memory error;
//   - a large block (64 KiB or more) is faulted in by the allocator, 256 KiB at a time with the
//     stop looked at in between, and a stopped run gets no large block: the first write to fresh
//     pages is what makes a library call over megabytes slow (30 MiB took up to 400 ms of CPU on
//     a busy machine), and a single `..` or string.sub can ask for one.
//
// Threads: the state's thread only. The abort flag is written by other threads and read here
// with sequentially consistent loads.

#include <atomic>
#include <cstddef>
#include <memory>

#include <lua.hpp>

inline constexpr size_t kMemoryLimitBytes = size_t(64) << 20;  // all of one run's Lua memory
inline constexpr const char* kWatchdogText = "macro abortado (watchdog)";
inline constexpr const char* kMemoryLimitText = "macro: memoria agotada (límite de 64 MiB)";
inline constexpr const char* kTableTooLargeText = "tabla demasiado grande para una macro";

struct SandboxStateCloser {
    void operator()(lua_State* L) const;
};
using SandboxStatePtr = std::unique_ptr<lua_State, SandboxStateCloser>;

// A new state whose allocator counts against kMemoryLimitBytes, with no abort flag yet and no
// warning function (Lua's own warnings go nowhere). Throws std::bad_alloc when Lua cannot even
// start.
SandboxStatePtr NewSandboxState();

// Opens the allowed libraries and replaces the functions named above. Run it protected.
void ApplySandbox(lua_State* L);

// The abort flag of the run in progress in this state (null: none). Kept in the state itself,
// so that states of different engines never see each other's flag.
void SetWatchdogTarget(lua_State* L, const std::atomic<bool>* abort);
// True when the state has an abort flag and it is set.
bool SandboxAborted(lua_State* L);
// Raises kWatchdogText when SandboxAborted.
void RaiseIfSandboxAborted(lua_State* L);

// Calls the function at stack index `first` with the values above it as its arguments, on a new
// thread of the state, protected. Leaves, from `first` on, its results (LUA_OK) or its error
// object (any other status). A to-be-closed variable left by an error is closed before this
// returns, as by a protected call, unless the run is stopped: a stopped run runs no handler.
int ProtectedCall(lua_State* L, int first);

// True when `status` (with the error object on top of the stack) is a memory error of a stopped
// run: a stopped run gets no large block, so that error is the stop and is told as kWatchdogText.
bool IsMemoryErrorOfAStop(lua_State* L, int status);

// The count hook: raises kWatchdogText when the state's abort flag is set.
void WatchdogHook(lua_State* L, lua_Debug* ar);
