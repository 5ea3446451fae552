// The main window's side of the Macros tab (its setting and checkbox) and the Probe Z and Find
// corner buttons. The tab's own logic is MacrosTab; the probing rules are scripting/ProbeMacros.

#include <wx/fileconf.h>
#include <wx/textentry.h>

#include "core/SettingsFiles.h"
#include "core/TrFormat.h"
#include "core/Translation.h"
#include "core/Units.h"
#include "scripting/MacroFiles.h"
#include "scripting/ProbeMacros.h"
#include "ui/MessageBox.h"
#include "ui/MyFrame.h"
#include "ui/MyFrameViews.h"
#include "ui/TrLabel.h"

namespace {

// Settings key of the Macros tab switch; ReadMacroEditorSetting and OnMacroEditorCheck both use
// it, so the stored choice and the start-up read always meet.
constexpr const char* kMacroEditorKey = "/UI/MacroEditor";

// The settings values the probing macros read, in the form the preamble takes.
ProbeSettings ProbeSettingsOf(const SettingsValues& v) {
    // Only the six probing fields are copied; whatever else ProbeSettings holds keeps its
    // default-constructed value.
    ProbeSettings s;
    s.toolOffsetXMm = v.toolOffsetXmm;
    s.toolOffsetYMm = v.toolOffsetYmm;
    s.toolOffsetZMm = v.toolOffsetZmm;
    s.findCornerSafeZMm = v.findCornerSafeZmm;
    s.findCornerProbeZMm = v.findCornerProbeZmm;
    s.findCornerDiameterMm = v.findCornerDiameterMm;
    return s;
}

// Reverse of ProbeSettingsOf: writes back the same six fields and leaves every other settings
// value alone.
void StoreProbeSettings(const ProbeSettings& s, SettingsValues& v) {
    v.toolOffsetXmm = s.toolOffsetXMm;
    v.toolOffsetYmm = s.toolOffsetYMm;
    v.toolOffsetZmm = s.toolOffsetZMm;
    v.findCornerSafeZmm = s.findCornerSafeZMm;
    v.findCornerProbeZmm = s.findCornerProbeZMm;
    v.findCornerDiameterMm = s.findCornerDiameterMm;
}

}  // namespace

bool MyFrame::ReadMacroEditorSetting() { return ReadSettingsSwitch(kMacroEditorKey); }

// The tab is built only on the first request to show it; a hide before that returns without
// building anything. Its two callbacks read the connection flag and the store's probe values each
// time they run, not a copy taken here.
void MyFrame::ShowMacrosTab(bool show) {
    if (!macrosTab) {
        if (!show)
            return;
        macrosTab = std::make_unique<MacrosTab>(
            *this, *mainNotebook, macroEngine, *macroLauncher,
            [this] { return runtime.connected.load() != 0; },
            [this] { return ProbeSettingsOf(settingsStore.Values()); });
    }
    // From here the tab itself adds or removes its page.
    macrosTab->ShowMacrosTab(show);
    // The optional tabs keep one order (Macros, Logs, About), whichever was switched on first:
    // the start-up shows them in that order, so a session must not show them otherwise.
    if (show && logsPanel != nullptr && macrosTab->Page() != nullptr) {
        // GetPageIndex gives wxNOT_FOUND for a page not in the notebook, which the test below
        // excludes.
        const int logs = mainNotebook->GetPageIndex(logsPanel);
        const int macros = mainNotebook->GetPageIndex(macrosTab->Page());
        // Example: Logs at index 1 and Macros at 2 puts Logs before Macros, so Logs is taken out
        // and added again with AddTabPage. RemovePage keeps the window alive, so the same panel is
        // reused.
        if (logs != wxNOT_FOUND && macros != wxNOT_FOUND && logs < macros) {
            mainNotebook->RemovePage(static_cast<size_t>(logs));
            AddTabPage(logsPanel, Tr("tab.logs"));
        }
    }
}

// Shows or hides the tab first, then stores the choice so the next start-up matches it.
void MyFrame::OnMacroEditorCheck(wxCommandEvent& event) {
    const bool on = event.IsChecked();
    ShowMacrosTab(on);
    WriteSettingsSwitch(kMacroEditorKey, on);
}

// True when the typed probe entries parse, or when no probe page exists; on success the parsed
// values replace the held ones in the store. On failure a warning box is shown and nothing is
// stored.
bool MyFrame::ValidateProbeSettings() {
    ProbeEntryTexts texts;
    // Without the probe page there is nothing typed: the held values stand.
    if (!views->settings.GetText(SettingsControl::ToolOffsetXEntry, texts.toolOffsetX))
        return true;
    // Only the X offset entry's presence is tested; the other four reads go ahead without checking
    // their result.
    views->settings.GetText(SettingsControl::ToolOffsetYEntry, texts.toolOffsetY);
    views->settings.GetText(SettingsControl::ToolOffsetZEntry, texts.toolOffsetZ);
    views->settings.GetText(SettingsControl::FindCornerSafeZEntry, texts.safeZ);
    views->settings.GetText(SettingsControl::FindCornerProbeZEntry, texts.probeZ);
    // The reading starts from the held values, and StoreProbeSettings then writes all six back,
    // including the diameter, which has no entry among the texts.
    ProbeSettings probe = ProbeSettingsOf(settingsStore.Values());
    switch (ReadProbeEntries(texts, probe)) {
        case ProbeEntriesCheck::Ok:
            StoreProbeSettings(probe, settingsStore.Values());
            return true;
        case ProbeEntriesCheck::OffsetsInvalid:
            ShowMessageText(this, Tr("message.probe_offsets_invalid"), Tr("caption.probe"),
                            wxOK | wxICON_WARNING);
            return false;
        case ProbeEntriesCheck::HeightsInvalid:
            ShowMessageText(this, Tr("message.probe_heights_invalid"), Tr("caption.probe"),
                            wxOK | wxICON_WARNING);
            return false;
    }
    // Reached only for a value outside the three cases; it counts as a failure.
    return false;
}

namespace {

// The gate's answer shown; true only for Pass.
bool ShowProbeGateResult(MyFrame& frame, ProbeGateResult result) {
    // Each refusal reaches the operator one way: a modal box, a 4-second status banner, or nothing
    // for MotionRefused.
    switch (result) {
    case ProbeGateResult::Pass:
        return true;
    case ProbeGateResult::NotConnected:
        ShowMessageBox(&frame, "message.controller_not_connected", "caption.no_connection",
                       wxOK | wxICON_WARNING);
        return false;
    case ProbeGateResult::MotionRefused:
        return false;  // the motion check has shown its own message
    case ProbeGateResult::SafetyStop:
        frame.ShowStatus("banner.probe_refused_safety", 4000);
        return false;
    case ProbeGateResult::ProgramRunning:
        ShowMessageBox(&frame, "message.goto_zero_stop_or_pause", "caption.program_running",
                       wxOK | wxICON_WARNING);
        return false;
    case ProbeGateResult::Busy:
        frame.ShowStatus("banner.probe_refused_busy", 4000);
        return false;
    }
    return false;
}

// The shipped macro `file` of the macros folder, or the box that says why it cannot be had.
bool ReadProbeMacro(MyFrame& frame, const wxString& folder, const char* file,
                    const char* captionKey, std::string& text) {
    wxString problem;
    if (ReadProbeMacroFile(folder, file, text, problem))
        return true;
    // An empty problem means there is no text to show, so no box appears; false still stops the
    // caller.
    if (!problem.empty())
        ShowMessageText(&frame, problem, Tr(captionKey), wxOK | wxICON_WARNING);
    return false;
}

}  // namespace

// The gate decides from a snapshot of the connection, board safety, the soft e-stop latch, the run
// flags, the probe-busy flag and the macro engine. The motion check is passed as a callback so it
// runs only when CheckProbeGate reaches it.
bool MyFrame::PassProbeGate() {
    ProbeGateState state;
    state.connected = runtime.connected.load() != 0;
    state.boardSafety = runtime.boardSafety.load();
    state.softEStopLatch = runControl->softEStopLatch.load() != 0;
    const RunFlags flags = runControl->ReadFlags();
    state.programRunning = flags.run;
    state.programPaused = flags.paused;
    state.probeMacroBusy = probeMacroBusy;
    state.macroRunning = macroEngine.running.load();
    return ShowProbeGateResult(
        *this, CheckProbeGate(state, [this] { return CheckMotionAllowed(false); }));
}

void MyFrame::LaunchProbeMacro(const std::string& script, const char* name) {
    // Set before the launch and cleared only in the launcher's completion callback, whatever its
    // result, so a second click while the macro runs gets Busy from the gate.
    probeMacroBusy = true;
    if (bannerText != nullptr) {
        SetLabelTr(bannerText, "banner.probing");
        bannerText->SetForegroundColour(*wxBLACK);
        bannerText->Refresh();
    }
    macroLauncher->LaunchMacroAsync(script, name, [this](bool) { probeMacroBusy = false; });
}

// Order: gate, macro file, typed settings, confirmation; the script is then built from the store
// that ValidateProbeSettings has just updated.
void MyFrame::OnBtnProbeZClicked(wxCommandEvent&) {
    if (!PassProbeGate())
        return;
    std::string file;
    if (!ReadProbeMacro(*this, macroLauncher->MacroFolder(), kProbeZMacroFile, "button.probe_z",
                        file) ||
        !ValidateProbeSettings())
        return;
    // No is the default, so Enter alone never starts the probe.
    if (ShowMessageBox(this, "message.probe_z_confirm", "button.probe_z",
                       wxYES_NO | wxNO_DEFAULT | wxICON_WARNING) != wxYES)
        return;
    const std::string script = BuildProbeZScript(ProbeSettingsOf(settingsStore.Values()), file);
    LaunchProbeMacro(script, kProbeZMacroName);
}

void MyFrame::OnBtnFindCornerClicked(wxCommandEvent&) {
    if (!PassProbeGate())
        return;
    // The diameter comes from its own entry; a missing control or one that is not a text entry
    // counts as a bad diameter.
    ProbeSettings probe = ProbeSettingsOf(settingsStore.Values());
    auto* diameterEntry = dynamic_cast<wxTextEntry*>(findCornerDiameterEntry);
    if (diameterEntry == nullptr || !ReadFindCornerDiameter(diameterEntry->GetValue(), probe)) {
        ShowMessageText(this, Tr("message.find_corner_bad_diameter"), Tr("button.find_corner"),
                        wxOK | wxICON_WARNING);
        return;
    }
    // Stored before ValidateProbeSettings, which starts from the held values, so its write-back
    // keeps the new diameter.
    settingsStore.Values().findCornerDiameterMm = probe.findCornerDiameterMm;
    if (!ValidateProbeSettings())
        return;
    std::string file;
    if (!ReadProbeMacro(*this, macroLauncher->MacroFolder(), kFindCornerMacroFile,
                        "button.find_corner", file))
        return;
    const wxString message =
        TrFormat("message.find_corner_confirm",
                 FindCornerDiameterText(settingsStore.Values().findCornerDiameterMm));
    // In self-test mode no dialog appears: the message goes to the diagnostic log and the answer
    // stays Yes.
    int answer = wxYES;
    if (selfTest.active)
        GetDiagLog().Log("DIALOGO", std::string(message.utf8_str()));
    else
        answer = ShowMessageText(this, message, Tr("button.find_corner"),
                                 wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
    if (answer != wxYES)
        return;
    // Built after the confirmation from the store's current values.
    const std::string script =
        BuildFindCornerScript(ProbeSettingsOf(settingsStore.Values()), file);
    LaunchProbeMacro(script, kFindCornerMacroName);
}
