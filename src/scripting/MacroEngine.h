#pragma once
// MacroEngine runs one Lua 5.4 macro at a time, each in a fresh sandboxed state, and compiles
// scripts for a syntax check without running them.
//
// Sandbox: only the base, string, table, math and utf8 libraries are opened (no package,
// coroutine, io, os or debug), and dofile, loadfile, load, loadstring, require and
// collectgarbage are removed, so no script can load code or reach files, processes or the
// interpreter's internals. Scripts are loaded as text only: a precompiled binary chunk can break
// the interpreter's memory safety and is refused.
//
// Stopping: `abort` is set by anyone who wants the running macro to stop (the Stop button, pause
// and cancel during an M-code macro, window close). A count hook every 1000 instructions, the
// watchdog, turns it into the error "macro abortado (watchdog)" while Lua code runs; the machine
// API checks it in every wait. Once abort is set, pcall and xpcall hand the error on instead of
// catching it, so a script cannot swallow the stop and keep the thread (and a closing window)
// waiting. For the same reason setmetatable refuses a metatable with __gc: Lua runs finalizers
// with hooks off, so a looping finalizer could not be stopped.
//
// Threads: Run executes on the thread that calls it (the macro worker thread, or the feed thread
// for an M-code macro). The running flag, claimed by compare-and-set, is the only guard: two
// macros can never run at once, whichever threads start them. abort is written by the UI thread
// and read by the macro's thread. CheckSyntax shares nothing and may run while a macro runs.

#include <atomic>
#include <string>

#include <lua.hpp>

#include "scripting/MacroApi.h"
#include "scripting/MacroHost.h"

class MacroEngine {
  public:
    static constexpr int kWatchdogInstructions = 1000;
    static constexpr const char* kBusyText = "Ya hay un macro en ejecución.\n";

    // The machine side of the API; null until the window has wired it. While null, a run gets
    // only Message and print. Set on the UI thread while no macro runs.
    IMacroHost* host = nullptr;
    // The clock of the API's waits (tests replace it). Same rule as host.
    IMacroClock* clock = &RealMacroClock();

    std::atomic<bool> abort{false};
    std::atomic<bool> running{false};

    // Runs the whole script (UTF-8), appending its output and, on failure, the error text and a
    // newline to `output`. True when the script ran to its end without error. A run while another
    // runs appends kBusyText and returns false, touching nothing else.
    bool Run(const std::string& script, std::string& output);

    // Compiles only. False replaces errorText with the compiler's message (with the line).
    bool CheckSyntax(const std::string& script, std::string& errorText);

    // Releases the running flag (the last step of every run).
    void ReleaseRunFlag();
};

// Opens the allowed libraries, removes the loading functions, replaces pcall and xpcall by
// forms that do not catch an abort and setmetatable by one that refuses finalizers. The abort flag
// read by those and by the watchdog is given with SetWatchdogTarget; without one nothing counts as
// aborted.
void ApplySandbox(lua_State* L);

// The abort flag of the run in progress in this state (null: none). Kept in the state itself,
// so that states of different engines never see each other's flag.
void SetWatchdogTarget(lua_State* L, const std::atomic<bool>* abort);

// The count hook: raises "macro abortado (watchdog)" when the state's abort flag is set.
void WatchdogHook(lua_State* L, lua_Debug* ar);

// Registers Message and print, both appending to `output` (which must outlive the state).
void InstallMinimalApi(lua_State* L, std::string& output);
