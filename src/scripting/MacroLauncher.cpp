#include "scripting/MacroLauncher.h"

#include "scripting/MacroFiles.h"

MacroLauncher::MacroLauncher(MacroEngine& engine, MachineRuntime& runtime, IMacroUi& ui,
                             LogFile& diagLog)
    : engine_(engine), runtime_(runtime), ui_(ui), diagLog_(diagLog) {}

MacroLauncher::~MacroLauncher() {
    Shutdown();
}

void MacroLauncher::SetMacroFolder(const wxString& folder) {
    std::lock_guard<std::mutex> lock(folderLock_);
    macroFolder_ = folder;
}

wxString MacroLauncher::MacroFolder() const {
    std::lock_guard<std::mutex> lock(folderLock_);
    return MacroFolderOrDefault(macroFolder_);
}

void MacroLauncher::JoinWorker() {
    if (macroThread_.joinable())
        macroThread_.join();
}

void MacroLauncher::LaunchMacroAsync(const std::string& script, const wxString& name,
                                     Completion completion) {
    if (engine_.running.load() || workerBusy_.load()) {
        ui_.AppendConsole(wxString::Format("[%s] saltado: hay un macro en curso\n", name));
        if (completion)
            completion(false);
        return;
    }
    JoinWorker();  // a finished worker
    workerBusy_ = true;
    macroThread_ = std::thread([this, script, name, completion = std::move(completion)] {
        std::string output;
        const bool ok = engine_.Run(script, output);
        ui_.CallOnUiThread(
            [this, name, output, ok, completion] { DeliverRun(name, output, ok, completion); });
        workerBusy_ = false;
    });
}

void MacroLauncher::DeliverRun(const wxString& name, const std::string& output, bool ok,
                               const Completion& completion) {
    if (Closing())
        return;
    const wxString text = wxString::FromUTF8(output);
    if (!text.empty())
        ui_.AppendConsole(text);
    ui_.AppendConsole(wxString::Format(ok ? "[%s OK]\n" : "[%s ERROR]\n", name));
    if (!ok) {
        wxString details = text;
        details.Trim(true).Trim(false);
        if (details.empty())
            details = wxString::FromUTF8("No se recibieron detalles del error.");
        ui_.Warn(wxString::Format("Error en macro %s:\n\n", name) + details);
    }
    if (completion)
        completion(ok);
}

void MacroLauncher::RunEventMacro(const wxString& name) {
    wxString path;
    std::string script;
    if (!FindEventMacro(MacroFolder(), name, path) || !ReadMacroFile(path, script))
        return;
    LaunchMacroAsync(script, name, nullptr);
}

void MacroLauncher::FireMacroEvents() {
    const bool connected = runtime_.connected.load() != 0;
    const bool running = runtime_.run.load() != 0;
    const bool probe = runtime_.probeInput.load() != 0;
    if (connected && !lastConnectedSeen_)
        RunEventMacro(kEventOnConnect);
    if (running && !lastRunSeen_)
        RunEventMacro(kEventOnProgramStart);
    if (!running && lastRunSeen_)
        RunEventMacro(kEventOnProgramEnd);
    if (probe && !lastProbeSeen_)
        RunEventMacro(kEventOnProbeTrip);
    lastConnectedSeen_ = connected;
    lastRunSeen_ = running;
    lastProbeSeen_ = probe;
}

bool MacroLauncher::RunMcodeMacro(int n, bool* failed) {
    if (failed)
        *failed = false;
    wxString path;
    std::string script;
    if (!FindMcodeMacro(MacroFolder(), n, path) || !ReadMacroFile(path, script))
        return false;

    mcodeMacroActive = true;
    std::string output;
    const bool ok = engine_.Run(script, output);
    mcodeMacroActive = false;
    if (failed)
        *failed = !ok;
    const bool stopped = macroStoppedByOperator.exchange(false);
    ui_.CallOnUiThread([this, n, output, ok, stopped] { DeliverMcode(n, output, ok, stopped); });
    return true;
}

void MacroLauncher::DeliverMcode(int n, const std::string& output, bool ok, bool stopped) {
    if (Closing())
        return;
    if (!output.empty())
        ui_.AppendConsole(wxString::FromUTF8(output));
    const char* line = ok        ? "[M%d OK]\n"
                       : stopped ? "[M%d detenida por el operario]\n"
                                 : "[M%d ERROR]\n";
    ui_.AppendConsole(wxString::Format(wxString::FromUTF8(line), n));
    if (!ok && !stopped)
        ui_.Warn(wxString::Format(wxString::FromUTF8("Macro M%d falló"), n));
}

void MacroLauncher::MacroFallida(int n) {
    ui_.CallOnUiThread([this, n] {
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
    if (mcodeMacroActive.load())
        engine_.abort = true;
}

void MacroLauncher::Shutdown() {
    if (engine_.running.load() || macroThread_.joinable())
        engine_.abort = true;
    JoinWorker();
}
