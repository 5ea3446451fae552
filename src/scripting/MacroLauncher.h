#pragma once
// MacroLauncher: the main window's side of running macros, without the window. It starts macros
// on the macro worker thread and delivers their output to the UI thread, turns changes of the
// connection, run and probe-input levels into event macros, runs M-code macros on the feed
// thread for ISessionHost::RunMcodeMacro, and reports a failed M-code macro.
//
// One macro at a time: a launch is refused while the engine runs or the previous worker has not
// finished (it may not have claimed the engine yet), and the engine's compare-and-set settles a
// race between a launch and an M-code macro. A refused launch is not retried.
//
// Console lines: "[<name> OK]", "[<name> ERROR]", "[M<n> OK]", "[M<n> ERROR]", and in the
// interface's language "message.macro_skipped_busy" and "message.mcode_macro_stopped"; warnings
// "message.macro_error" followed by the details (the output's last kWarnDetailChars characters:
// the error text stands at its end, and a message box cannot show a MiB), and
// "message.mcode_macro_failed".
//
// Threads:
// - LaunchMacroAsync, RunEventMacro, FireMacroEvents, Shutdown and the deliveries: UI thread.
// - The worker runs MacroEngine::Run on its own thread; RunMcodeMacro and MacroFallida run on
//   the feed thread. Everything handed to the UI goes through IMacroUi::CallOnUiThread with
//   copies (name, output, flags); the UI never reads the worker's variables.
// - The runtime's mcodeMacroActive is written by the feed thread (after the engine is claimed,
//   so a Pause that sees it aborts this very macro) and read by the macro's and UI threads;
//   macroStoppedByOperator is set by run control's Pause (UI thread) and exchanged by the feed
//   thread. The macro folder is guarded by a small lock.
// - The engine is claimed on the launching thread, before the worker starts, so a stop or a
//   close that comes before the worker runs is not forgotten.
// - Shutdown waits a bounded time for the worker (kStopWaitMs). A macro that has not stopped by
//   then is reported in the crash log and abandoned: the window closes, and every later macro
//   is refused because the engine stays claimed.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <wx/string.h>

#include "core/LogFile.h"
#include "machine/MachineRuntime.h"
#include "scripting/MacroEngine.h"
#include "scripting/MacroUi.h"

inline constexpr const char* kEventOnConnect = "onConnect";
inline constexpr const char* kEventOnProgramStart = "onProgramStart";
inline constexpr const char* kEventOnProgramEnd = "onProgramEnd";
inline constexpr const char* kEventOnProbeTrip = "onProbeTrip";

class MacroLauncher {
  public:
    using Completion = std::function<void(bool ok)>;

    MacroLauncher(MacroEngine& engine, MachineRuntime& runtime, IMacroUi& ui, LogFile& diagLog);
    // Aborts and joins a running worker.
    ~MacroLauncher();
    MacroLauncher(const MacroLauncher&) = delete;
    MacroLauncher& operator=(const MacroLauncher&) = delete;

    // The folder of the macro files; empty means "macros".
    void SetMacroFolder(const wxString& folder);
    wxString MacroFolder() const;

    // Starts `script` (UTF-8) on the worker thread under `name`; `completion` (may be empty)
    // gets the outcome on the UI thread. Busy: the "saltado" console line and completion(false)
    // at once. UI thread.
    void LaunchMacroAsync(const std::string& script, const wxString& name, Completion completion);
    // Launches the event macro `name` when its file exists. UI thread.
    void RunEventMacro(const wxString& name);
    // Called on every status tick: onConnect, onProgramStart, onProgramEnd, onProbeTrip on the
    // rising (or, for the run flag, falling) edges since the previous tick. UI thread.
    void FireMacroEvents();

    // ISessionHost::RunMcodeMacro: runs macros/M<n>.lua synchronously when it exists. False when
    // there is no such file (the feed thread executes the code itself). Feed thread.
    bool RunMcodeMacro(int n, bool* failed);
    // ISessionHost::MacroFallida: pauses the running program as the Pause button does. Feed
    // thread; the work is queued to the UI thread.
    void MacroFallida(int n);
    // ISessionHost::ReleaseFeedWaits: an M-code macro blocking the feed thread (in a prompt, a
    // motion wait) is aborted so the feed thread can be joined. Any thread; does not block.
    void ReleaseFeedWaits();

    static constexpr int kStopWaitMs = 2000;
    // How long a launch waits for a worker that has ended its run to post the result.
    static constexpr int kFinishingWaitMs = 1000;
    static constexpr size_t kWarnDetailChars = 2000;

    // Window close: aborts a running macro and joins the worker, waiting at most kStopWaitMs;
    // false when the worker did not end (it is reported and left behind). UI thread.
    bool Shutdown();

    // True from the start of a worker until it has handed over its delivery.
    bool WorkerBusy() const { return worker_->busy.load(); }

  private:
    void DeliverRun(const wxString& name, const std::string& output, bool ok,
                    const Completion& completion);
    void DeliverMcode(int n, const std::string& output, bool ok, bool stopped);
    bool Closing() const { return runtime_.closing.load() != 0; }
    // Joins a worker that has ended, or waits up to `waitMs` for it; false when it is still
    // running then.
    bool JoinWorker(int waitMs);

    MacroEngine& engine_;
    MachineRuntime& runtime_;
    IMacroUi& ui_;
    LogFile& diagLog_;

    mutable std::mutex folderLock_;
    wxString macroFolder_;

    // What a worker signals when it has finished. Shared with the worker, so that one left
    // behind by Shutdown touches nothing of the launcher once its run has returned.
    struct WorkerState {
        std::atomic<bool> busy{false};
        std::mutex lock;
        std::condition_variable wake;
        bool done = true;
    };

    std::thread macroThread_;
    std::shared_ptr<WorkerState> worker_ = std::make_shared<WorkerState>();

    // Levels at the previous FireMacroEvents (UI thread).
    bool lastConnectedSeen_ = false;
    bool lastRunSeen_ = false;
    bool lastProbeSeen_ = false;
};
