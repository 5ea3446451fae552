/*
 * Runs macros for the main window on two paths: scripts launched from the UI go to one worker
 * thread whose output is posted back to the UI thread, and M-code macros run synchronously on the
 * feed thread. Both paths take the engine through Claim, so only one macro holds it at a time. A
 * per-run WorkerState shared with the worker records busy and done, and JoinWorker waits on its
 * condition variable before joining. FireMacroEvents compares the runtime's levels with the
 * previous tick, every delivery first checks the closing flag, and Shutdown sets the engine's
 * abort before its bounded wait.
 */
#include "scripting/MacroLauncher.h"

#include "core/TrFormat.h"
#include "scripting/MacroFiles.h"
#include "scripting/MacroText.h"

MacroLauncher::MacroLauncher(MacroEngine& engine, MachineRuntime& runtime, IMacroUi& ui,
                             LogFile& diagLog)
    : engine_(engine), runtime_(runtime), ui_(ui), diagLog_(diagLog) {
    // The engine gets the address of the runtime's close flag, the same flag that Closing reads.
    engine_.closing = &runtime_.closing;
}

MacroLauncher::~MacroLauncher() {
    Shutdown();
}

void MacroLauncher::SetMacroFolder(const wxString& folder) {
    std::lock_guard<std::mutex> lock(folderLock_);
    macroFolder_ = folder;
}

wxString MacroLauncher::MacroFolder() const {
    std::lock_guard<std::mutex> lock(folderLock_);
    // Read under the lock because the feed thread asks for the folder while the UI thread may set
    // it. An empty setting yields "macros".
    return MacroFolderOrDefault(macroFolder_);
}

bool MacroLauncher::JoinWorker(int waitMs) {
    // No thread at all, or one already joined or detached, counts as ended.
    if (!macroThread_.joinable())
        return true;
    {
        WorkerState& worker = *worker_;
        std::unique_lock<std::mutex> lock(worker.lock);
        // Waits on done, not on busy. On timeout the thread stays joinable and the caller decides
        // what to do.
        if (!worker.wake.wait_for(lock, std::chrono::milliseconds(waitMs),
                                  [&worker] { return worker.done; }))
            return false;
    }
    macroThread_.join();
    return true;
}

void MacroLauncher::LaunchMacroAsync(const std::string& script, const wxString& name,
                                     Completion completion) {
    std::string claimOutput;
    // A worker whose run has ended has only the posting of its result left: wait for it rather
    // than refuse a run pressed as soon as the console showed the end.
    if (!engine_.running.load() && WorkerBusy())
        JoinWorker(kFinishingWaitMs);
    // The claim is taken here on the UI thread, before the thread exists, so an abort or close
    // that arrives before the worker starts finds the engine already claimed.
    if (engine_.running.load() || WorkerBusy() || !engine_.Claim(claimOutput)) {
        ui_.AppendConsole(TrFormat("message.macro_skipped_busy", name) + "\n");
        if (completion)
            completion(false);
        return;
    }
    // Assigning a new thread to a still-joinable std::thread would call std::terminate, so the
    // finished previous worker is joined first.
    JoinWorker(0);  // a finished worker
    // A fresh state for each run means a worker abandoned by Shutdown writes only to its own
    // state.
    auto worker = std::make_shared<WorkerState>();
    worker->busy = true;
    worker->done = false;
    worker_ = worker;
    macroThread_ = std::thread([this, worker, script, name, completion = std::move(completion)] {
        std::string output;
        const bool ok = engine_.RunClaimed(script, output);
        // The delivery is posted before done is set, so WorkerBusy stays true until the result is
        // queued for the UI thread.
        ui_.CallOnUiThread(
            [this, name, output, ok, completion] { DeliverRun(name, output, ok, completion); });
        // done is written under the lock, so the wait_for predicate in JoinWorker cannot miss the
        // notification.
        std::lock_guard<std::mutex> lock(worker->lock);
        worker->done = true;
        worker->busy = false;
        worker->wake.notify_all();
    });
}

void MacroLauncher::DeliverRun(const wxString& name, const std::string& output, bool ok,
                               const Completion& completion) {
    // Skipped while the window closes: no console line, no warning, and the completion is not
    // called.
    if (Closing())
        return;
    const wxString text = FromMacroUtf8(output);
    if (!text.empty())
        ui_.AppendConsole(text);
    ui_.AppendConsole(wxString::Format(ok ? "[%s OK]\n" : "[%s ERROR]\n", name));
    if (!ok) {
        wxString details = text;
        details.Trim(true).Trim(false);
        // Only the last kWarnDetailChars characters are shown, where the error text stands. An
        // output that is blank after trimming becomes the no-details message.
        details = LastChars(details, kWarnDetailChars);
        if (details.empty())
            details = Tr("message.macro_no_error_details");
        ui_.Warn(TrFormat("message.macro_error", name) + "\n\n" + details);
    }
    if (completion)
        completion(ok);
}

void MacroLauncher::RunEventMacro(const wxString& name) {
    wxString path;
    std::string script;
    // A missing event macro is normal and silent; only a file that exists but cannot be read is
    // warned about.
    if (!FindEventMacro(MacroFolder(), name, path))
        return;
    MacroReadError error = MacroReadError::None;
    if (!ReadMacroFile(path, script, &error)) {
        ui_.Warn(TrFormat("message.macro_event_not_run", name, MacroReadErrorText(error)));
        return;
    }
    LaunchMacroAsync(script, name, nullptr);
}

void MacroLauncher::FireMacroEvents() {
    const bool connected = runtime_.connected.load() != 0;
    // A program job, not the run level: jogs, MDI lines and a macro's own moves set `run` too.
    const bool running = runtime_.programJob.load() != 0 && runtime_.run.load() != 0;
    const bool probe = runtime_.probeInput.load() != 0;
    // Each event fires only on a change between ticks. With connected false at one tick and true
    // at the next, onConnect runs once, and not again until the connection drops and returns.
    // onProgramEnd fires on the falling edge of the running level.
    if (connected && !lastConnectedSeen_)
        RunEventMacro(kEventOnConnect);
    if (running && !lastRunSeen_)
        RunEventMacro(kEventOnProgramStart);
    if (!running && lastRunSeen_)
        RunEventMacro(kEventOnProgramEnd);
    if (probe && !lastProbeSeen_)
        RunEventMacro(kEventOnProbeTrip);
    // The levels are stored whether or not a launch was accepted, so a launch refused as busy is
    // not retried on the next tick.
    lastConnectedSeen_ = connected;
    lastRunSeen_ = running;
    lastProbeSeen_ = probe;
}

bool MacroLauncher::RunMcodeMacro(int n, bool* failed) {
    if (failed)
        *failed = false;
    wxString path;
    std::string script;
    // Returning false tells the feed thread that no macro exists for this M-code.
    if (!FindMcodeMacro(MacroFolder(), n, path))
        return false;
    // A macro file that exists but cannot be read is a failed macro, never an empty one.
    MacroReadError error = MacroReadError::None;
    if (!ReadMacroFile(path, script, &error)) {
        if (failed)
            *failed = true;
        const wxString reason = MacroReadErrorText(error);
        ui_.CallOnUiThread([this, n, reason] {
            if (Closing())
                return;
            ui_.AppendConsole(wxString::Format(wxString::FromUTF8("[M%d ERROR] %s\n"), n, reason));
            ui_.Warn(TrFormat("message.mcode_macro_failed_reason", n, reason));
        });
        // Returns true because the macro exists. The failure goes into failed, and the console
        // line and warning are posted to the UI thread.
        return true;
    }

    std::string output;
    bool ok = false;
    // If the engine is already held, for instance by a launched macro, ok stays false and the
    // M-code macro counts as failed without running.
    if (engine_.Claim(output)) {
        // Published only now: a Pause that sees it must abort this macro, and the claim has
        // just cleared the abort flag. A stop mark left from an earlier macro is dropped.
        runtime_.macroStoppedByOperator.store(0);
        runtime_.mcodeMacroActive.store(1);
        ok = engine_.RunClaimed(script, output);
        runtime_.mcodeMacroActive.store(0);
    }
    if (failed)
        *failed = !ok;
    // exchange reads the operator's stop mark and clears it in one step, so the mark applies to
    // this macro only.
    const bool stopped = runtime_.macroStoppedByOperator.exchange(0) != 0;
    ui_.CallOnUiThread([this, n, output, ok, stopped] { DeliverMcode(n, output, ok, stopped); });
    return true;
}

void MacroLauncher::DeliverMcode(int n, const std::string& output, bool ok, bool stopped) {
    if (Closing())
        return;
    if (!output.empty())
        ui_.AppendConsole(FromMacroUtf8(output));
    // A stop by the operator prints the stopped line and raises no warning; any other failure
    // prints ERROR and warns.
    ui_.AppendConsole((ok        ? wxString::Format("[M%d OK]", n)
                       : stopped ? TrFormat("message.mcode_macro_stopped", n)
                                 : wxString::Format("[M%d ERROR]", n)) +
                      "\n");
    if (!ok && !stopped)
        ui_.Warn(TrFormat("message.mcode_macro_failed", n));
}

void MacroLauncher::MacroFallida(int n) {
    ui_.CallOnUiThread([this, n] {
        // The state is checked when the queued call runs on the UI thread. A run that is already
        // paused, pausing or stopped is left as it is.
        if (Closing() || !runtime_.run.load() || runtime_.paused.load() ||
            runtime_.pausePend.load())
            return;  // an operator's pause has already been taken
        diagLog_.Log("MACRO",
                     "M" + std::to_string(n) +
                         " fallo durante el programa -> PAUSA (revisar y reanudar/cancelar)");
        ui_.PauseProgram();
    });
}

void MacroLauncher::ReleaseFeedWaits() {
    // Only an M-code macro on the feed thread is aborted; a macro on the worker thread keeps
    // running.
    if (runtime_.mcodeMacroActive.load())
        engine_.abort = true;
}

bool MacroLauncher::Shutdown() {
    // abort is set only when something runs or a thread remains, so an idle close leaves the
    // engine flag untouched.
    if (engine_.running.load() || macroThread_.joinable())
        engine_.abort = true;
    if (JoinWorker(kStopWaitMs))
        return true;
    FeedCrashLog.LogText("MACRO: el macro no se detuvo en " + std::to_string(kStopWaitMs) +
                         " ms tras abortarlo; se abandona al cerrar");
    // Detaching lets the launcher be destroyed while the thread still runs, since destroying a
    // joinable std::thread calls std::terminate. The worker holds its own WorkerState, and the
    // later call from the destructor finds nothing joinable.
    macroThread_.detach();
    return false;
}
