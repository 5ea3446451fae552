#pragma once
// MacroEngine runs one Lua 5.4 macro at a time, each in a fresh sandboxed state (MacroSandbox.h:
// what a script may reach, the watchdog, the memory cap), and compiles scripts for a syntax check
// without running them.
//
// Stopping: `abort` is set by anyone who wants the running macro to stop (the Stop button, pause
// and cancel during an M-code macro, window close); Stop also switches output 1 off at once when
// the running macro had switched it on. The watchdog turns it into the error "macro abortado
// (watchdog)" while Lua code runs; the machine API checks it in every wait and after every host
// call, and a script that ran to its end with the stop set is reported stopped ("macro
// abortado"), never finished. A stopped run runs no more of the script, no __close handler
// either, so a stop ends it within moments whatever it was doing (MacroSandbox.h).
//
// Strings: the run's thread uses the C locale while the script runs (comparisons are bytewise,
// numbers read with a point), whatever locale the calling thread has. A run's
// output (print, Message, warn) and its error text share kOutputLimitBytes: printing past
// kPrintLimitBytes fails the run, and the error text is cut to the room left (at least
// kErrorRoomBytes), so a run never hands more than kOutputLimitBytes to the window.
//
// Claiming: a run first claims the engine (the running flag, by compare-and-set), which also
// clears `abort`, so a stop asked for before the claim is forgotten, and one asked for after it
// stops the run. A launcher that hands the run to another thread claims on its own thread
// first (Claim, then RunClaimed on the worker), so a stop or a close between the launch and the
// worker's start is not lost. While the window closes (`closing`) no claim succeeds.
//
// Threads: Run and RunClaimed execute on the thread that calls them (the macro worker thread, or
// the feed thread for an M-code macro); Claim on the launching thread. The running flag is the
// only guard: two macros can never run at once, whichever threads start them. abort is written
// by the UI thread and read by the macro's thread. CheckSyntax shares nothing and may run while a
// macro runs.

#include <atomic>
#include <string>

#include <lua.hpp>

#include "scripting/MacroApi.h"
#include "scripting/MacroHost.h"
#include "scripting/MacroSandbox.h"

inline constexpr size_t kOutputLimitBytes = size_t(1) << 20;  // one run's output and error text
inline constexpr size_t kErrorRoomBytes = 4096;               // kept for the error text
inline constexpr size_t kPrintLimitBytes = kOutputLimitBytes - kErrorRoomBytes;
inline constexpr const char* kOutputLimitText = "macro: demasiada salida (límite de 1 MiB)";

class MacroEngine {
  public:
    static constexpr int kWatchdogInstructions = 1000;
    static constexpr const char* kBusyText = "Ya hay un macro en ejecución.\n";
    static constexpr const char* kClosingText = "macro: la ventana se está cerrando\n";

    // The machine side of the API; null until the window has wired it. While null, a run gets
    // only Message and print. Set on the UI thread while no macro runs.
    IMacroHost* host = nullptr;
    // The clock of the API's waits (tests replace it). Same rule as host.
    IMacroClock* clock = &RealMacroClock();

    // The window's closing flag (null: never closing). Set before any macro runs.
    const std::atomic<uint8_t>* closing = nullptr;

    std::atomic<bool> abort{false};
    std::atomic<bool> running{false};

    // Claims the engine for one run and clears abort. False when another run holds it (appends
    // kBusyText, touching nothing else) or the window closes (appends kClosingText).
    bool Claim(std::string& output);
    // Runs the whole script (UTF-8) on a claimed engine, appending its output and, on failure,
    // the error text and a newline to `output`; releases the engine. True when the script ran to
    // its end without error.
    bool RunClaimed(const std::string& script, std::string& output);
    // Claim, then RunClaimed.
    bool Run(const std::string& script, std::string& output);

    // Compiles only. False replaces errorText with the compiler's message (with the line).
    bool CheckSyntax(const std::string& script, std::string& errorText);

    // Appends a failed run's error text and a newline to `output`, cut (with "...") so that the
    // output stays within `limit` bytes; the cut falls between UTF-8 characters.
    static void AppendErrorText(std::string& output, const char* text, size_t length, size_t limit);

    // Releases the running flag (the last step of every run).
    void ReleaseRunFlag();

    // The operator's stop: sets abort and, when the running macro had switched output 1 on,
    // switches it off now, from the calling thread (waiting at most for a switch the macro is
    // sending). Any thread.
    void Stop();

  private:
    MacroTorch torch_;
};

// Registers Message, print and warn, all appending to `output` (which must outlive the state),
// together at most kPrintLimitBytes beyond what it held when they were registered.
void InstallMinimalApi(lua_State* L, std::string& output);
