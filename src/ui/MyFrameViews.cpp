/*
 * Groups the small view and host objects that the frame's logic classes talk to: run, program,
 * connect view, connect host, motion gate, settings, config and macro UI. Each holds the frame and
 * turns a call into work on the frame's widgets, its runtime flags, its run control or its
 * settings store. Most widget calls check the control pointer first and do nothing when that
 * control was never built. The settings view finds controls by SettingsControl key in the frame's
 * map and uses dynamic_cast, so a control of the wrong kind counts as absent. ConnectView owns at
 * most one progress dialog at a time, and MacroUi keeps a pointer to its open prompt so that
 * EndPrompt can close it.
 */
#include "ui/MyFrameViews.h"

#include <wx/checkbox.h>
#include <wx/choicdlg.h>
#include <wx/ctrlsub.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/settings.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "core/LogFile.h"
#include "core/Translation.h"
#include "ui/BlinkList.h"
#include "ui/MessageBox.h"
#include "ui/MyFrame.h"
#include "ui/TrLabel.h"
#include "ui/FrameControls.h"

// Every view is built from the same frame and calls into it, so the frame must outlive all eight
// of them.
MyFrameViews::MyFrameViews(MyFrame& frame)
    : run(frame), program(frame), connectView(frame), connectHost(frame), gate(frame), settings(frame),
      config(frame), macroUi(frame) {}

MyFrameViews::~MyFrameViews() = default;

namespace {

// Refresh only queues a repaint and Update paints it at once, so the change shows now rather than
// at the next idle paint; a null window is skipped.
void Repaint(wxWindow* w) {
    if (w == nullptr)
        return;
    w->Refresh();
    w->Update();
}

// Sets the background and queues a repaint; a null window is skipped, so callers can pass controls
// that may not exist.
void SetColours(wxWindow* w, const wxColour& background) {
    if (w == nullptr)
        return;
    w->SetBackgroundColour(background);
    w->Refresh();
}

// The preview only repaints from its current data; nothing is recomputed here.
void RefreshPreviewCanvas(wxWindow* canvas) {
    if (canvas != nullptr)
        canvas->Refresh();
}

}  // namespace

// ---- Run view --------------------------------------------------------------------------------

void MyFrameViews::RunView::SetBannerKey(const char* key) { SetLabelTr(f_.bannerText, key); }

// The immediate Update runs only when SetLabelIfChanged reports a change, so setting the same text
// again costs no forced paint.
void MyFrameViews::RunView::SetBannerText(const wxString& text) {
    if (SetLabelIfChanged(f_.bannerText, text))
        f_.bannerText->Update();
}

// Only the text colour changes; the panel behind it is set by SetBannerPanelColour.
void MyFrameViews::RunView::SetBannerTextColour(uint8_t r, uint8_t g, uint8_t b) {
    if (f_.bannerText == nullptr)
        return;
    f_.bannerText->SetForegroundColour(wxColour(r, g, b));
    f_.bannerText->Refresh();
}

// The banner's blink is stopped first, so the solid colour set here is not taken over by a blink
// on the same panel.
void MyFrameViews::RunView::SetBannerPanelColour(uint8_t r, uint8_t g, uint8_t b) {
    BlinkList::Stop("banner", false);
    SetColours(f_.bannerPanel, wxColour(r, g, b));
}

// StartOnce fires the timer a single time after ms milliseconds; statusColourHold stays set until
// other code clears it.
void MyFrameViews::RunView::StartStatusColourTimer(int ms) {
    f_.statusColourHold = true;
    f_.statusColourTimer.StartOnce(ms);
}

void MyFrameViews::RunView::SetPauseLabel(const char* key) { SetLabelTr(f_.pauseButton, key); }

void MyFrameViews::RunView::EnablePauseButton(bool on) {
    if (f_.pauseButton != nullptr)
        f_.pauseButton->Enable(on);
}

void MyFrameViews::RunView::EnableRunButton(bool on) {
    if (f_.runButton != nullptr)
        f_.runButton->Enable(on);
}

// The cast to unsigned runs only after line >= 0, so -1 is rejected and not turned into a huge
// index; an out-of-range line keeps the current selection.
void MyFrameViews::RunView::SelectProgramLine(int line) {
    if (f_.gcodeList != nullptr && line >= 0 &&
        static_cast<unsigned>(line) < f_.gcodeList->GetCount())
        f_.gcodeList->SetSelection(line);
}

// Gives an empty string when the entry does not exist, so callers parse it as they would an empty
// field.
wxString MyFrameViews::RunView::StartLineText() {
    return f_.startLineEntry != nullptr ? f_.startLineEntry->GetValue() : wxString();
}

// %.0f rounds to a whole number: 1234.6 mm/min shows as 1235.
void MyFrameViews::RunView::ShowFeed(double mmMin) {
    SetLabelIfChanged(f_.feedEntry, wxString::Format("%.0f", mmMin));
}

int MyFrameViews::RunView::ShowMessageBox(const char* messageKey, const char* captionKey,
                                          long style) {
    return ::ShowMessageBox(&f_, messageKey, captionKey, style);
}

int MyFrameViews::RunView::ShowTextBox(const wxString& text, const wxString& caption,
                                       long style) {
    // Takes text that is already translated, unlike ShowMessageBox, which takes translation keys.
    return wxMessageBox(text, caption, style, &f_);
}

bool MyFrameViews::RunView::SelfTestMode() const { return selfTestMode; }

// The call is queued on the frame's event loop and runs later on the UI thread, not before this
// returns.
void MyFrameViews::RunView::CallAfter(std::function<void()> call) {
    f_.CallAfter(std::move(call));
}

bool MyFrameViews::RunView::CheckMotionAllowed(bool rateLimited) {
    return f_.CheckMotionAllowed(rateLimited);
}

// Uses the steady clock, so changes to the wall clock never shift the measured intervals.
int64_t MyFrameViews::RunView::SteadyNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Blocks the calling thread; called on the UI thread it holds the window for the whole wait.
void MyFrameViews::RunView::WaitMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

wxString MyFrameViews::RunView::MdiText() {
    return f_.mdiEntry != nullptr ? f_.mdiEntry->GetValue() : wxString();
}

// ChangeValue sets the text without sending a text-changed event; the cursor goes to the end and
// focus to the entry so the operator can go on typing.
void MyFrameViews::RunView::SetMdiText(const wxString& text) {
    if (f_.mdiEntry == nullptr)
        return;
    f_.mdiEntry->ChangeValue(text);
    f_.mdiEntry->SetInsertionPointEnd();
    f_.mdiEntry->SetFocus();
}

// The list is replaced wholesale, keeping the newest-first order given, and left with no selection
// so no old entry stays highlighted.
void MyFrameViews::RunView::ShowMdiHistory(const std::vector<wxString>& newestFirst) {
    if (f_.mdiHistoryList == nullptr)
        return;
    wxArrayString items;
    for (const wxString& line : newestFirst)
        items.Add(line);
    f_.mdiHistoryList->Set(items);
    f_.mdiHistoryList->SetSelection(wxNOT_FOUND);
}

// Only raises the engine's abort flag; the running macro must see it and stop by itself.
void MyFrameViews::RunView::AbortMacro() { f_.macroEngine.abort.store(true); }

void MyFrameViews::RunView::FireMacroEvents() { f_.macroLauncher->FireMacroEvents(); }

void MyFrameViews::RunView::BlinkTick() { f_.BlinkTick(); }

void MyFrameViews::RunView::RefreshPreview() { RefreshPreviewCanvas(f_.previewCanvas); }

bool MyFrameViews::RunView::LogParseWarnings(const GcodeParser& parser) {
    return f_.programFile->LogParseWarnings(parser);
}

// ---- Program file view -----------------------------------------------------------------------

int MyFrameViews::ProgramView::ShowMessageBox(const char* messageKey, const char* captionKey,
                                              long style) {
    return ::ShowMessageBox(&f_, messageKey, captionKey, style);
}

int MyFrameViews::ProgramView::ShowTextBox(const wxString& text, const wxString& caption,
                                           long style) {
    return wxMessageBox(text, caption, style, &f_);
}

void MyFrameViews::ProgramView::ShowStatus(const char* key, int ms) { f_.ShowStatus(key, ms); }

void MyFrameViews::ProgramView::WarnAndLog(const wxString& text) { ::WarnAndLog(text); }

void MyFrameViews::ProgramView::LogDiag(const char* tag, const wxString& text) {
    LogTagged(tag, text);
}

// The list is rebuilt from scratch, each line converted from UTF-8; reserve avoids regrowing the
// array for large programs.
void MyFrameViews::ProgramView::FillGcodeList(const std::vector<ProgramLine>& lines) {
    if (f_.gcodeList == nullptr)
        return;
    wxArrayString items;
    items.reserve(lines.size());
    for (const ProgramLine& line : lines)
        items.Add(wxString::FromUTF8(line.text));
    f_.gcodeList->Set(items);
}

void MyFrameViews::ProgramView::SetFileNameText(const wxString& name) {
    SetLabelIfChanged(f_.fileNameText, name);
}

// ChangeValue, so filling the feed from a loaded program sends no text-changed event back into the
// handlers.
void MyFrameViews::ProgramView::SetFeedText(const wxString& text) {
    if (f_.feedEntry != nullptr)
        f_.feedEntry->ChangeValue(text);
}

void MyFrameViews::ProgramView::InvalidatePreview() { RefreshPreviewCanvas(f_.previewCanvas); }

// Unlike RunView::SelectProgramLine, this also repaints the preview, even when the line is out of
// range and the selection stays as it was.
void MyFrameViews::ProgramView::SelectLine(int line) {
    if (f_.gcodeList != nullptr && line >= 0 &&
        static_cast<unsigned>(line) < f_.gcodeList->GetCount())
        f_.gcodeList->SetSelection(line);
    RefreshPreviewCanvas(f_.previewCanvas);
}

void MyFrameViews::ProgramView::SetStartLineText(const wxString& text) {
    if (f_.startLineEntry != nullptr)
        f_.startLineEntry->ChangeValue(text);
}

// Read live from the settings store on each call, so a changed safe height is used at once.
double MyFrameViews::ProgramView::SafeZMm() { return f_.settingsStore.Values().safeZMm; }

void MyFrameViews::ProgramView::DiscardJob() { f_.runControl->ResetJob(); }

void MyFrameViews::ProgramView::ResetLineIndexes() {
    // Run control keeps the two indexes and sets both when a job starts.
}

// ---- Connect view ----------------------------------------------------------------------------

MyFrameViews::ConnectView::~ConnectView() { EndProgress(); }

// With relabelButton false the button keeps its current label; both windows are painted at once so
// the connecting state shows straight away.
void MyFrameViews::ConnectView::ShowConnecting(bool relabelButton) {
    if (relabelButton)
        SetLabelTr(f_.connectButton, "button.connecting");
    SetLabelTr(f_.bannerText, "banner.connecting");
    Repaint(f_.connectButton);
    Repaint(f_.bannerText);
}

// The firmware numbers are cast to int to match the format the translated banner expects; the
// banner blink is stopped so the connected text stays steady.
void MyFrameViews::ConnectView::ShowConnected(unsigned fwMajor, unsigned fwMinor) {
    SetLabelTr(f_.connectButton, "button.disconnect_spaced");
    SetColours(f_.connectButton, ThemePalette::StateGreen);
    SetLabelTrFormat(f_.bannerText, "banner.connected_firmware", static_cast<int>(fwMajor),
                     static_cast<int>(fwMinor));
    BlinkList::Stop("banner", false);
    f_.PublishLogHeaderBoard();
}

// The banner is emptied rather than given a failure text; the button goes back to its connect
// label.
void MyFrameViews::ConnectView::ShowConnectFailed() {
    SetLabelTr(f_.connectButton, "button.connect_spaced");
    SetLabelIfChanged(f_.bannerText, wxString());
    f_.PublishLogHeaderBoard();
}

// Puts every run control back to idle: blinks stopped, Run green with its label, Pause disabled
// with its label and the system face colour, banner grey and empty. The closing loop then paints
// each touched window at once; Repaint skips any that is null.
void MyFrameViews::ConnectView::ShowDisconnected() {
    BlinkList::Stop("btnRun", false);
    BlinkList::Stop("btnPause", false);
    BlinkList::Stop("banner", false);
    SetLabelTr(f_.runButton, "button.run");
    SetColours(f_.runButton, ThemePalette::StateGreen);
    SetColours(f_.out1Button, ThemePalette::Accent);
    SetColours(f_.bannerPanel, wxColour(200, 200, 200));
    SetLabelTr(f_.connectButton, "button.connect_spaced");
    SetColours(f_.connectButton, ThemePalette::Accent);
    if (f_.pauseButton != nullptr) {
        f_.pauseButton->Enable(false);
        SetLabelTr(f_.pauseButton, "button.pause");
        SetColours(f_.pauseButton, wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    }
    SetLabelIfChanged(f_.bannerText, wxString());
    for (wxWindow* w : {f_.runButton, f_.out1Button, f_.bannerPanel, f_.connectButton,
                        f_.pauseButton, f_.bannerText})
        Repaint(w);
    f_.PublishLogHeaderBoard();
}

// The port is formatted with %u; the uint16_t is promoted to unsigned int when passed, so e.g.
// 8080 shows as 8080.
void MyFrameViews::ConnectView::ShowBoardAddress(uint32_t address, uint16_t port) {
    f_.views->settings.SetText(SettingsControl::IpEntry, FormatIPv4(address));
    f_.views->settings.SetText(SettingsControl::PortEntry, wxString::Format("%u", port));
    f_.PublishLogHeaderBoard();
}

void MyFrameViews::ConnectView::ShowBoardIdentity(const wxString&, const wxString&) {
    // The serial-number and firmware-version entries belong to the settings tab, which shows
    // them once it exists.
}

// Only refreshes the planner's axis limits from the machine config, through SelectFirstAxis.
void MyFrameViews::ConnectView::RefreshSyncedSettings() { f_.views->settings.SelectFirstAxis(); }

int MyFrameViews::ConnectView::ShowMessageBox(const wxString& messageKey,
                                              const wxString& captionKey, long style) {
    return ::ShowMessageBox(&f_, messageKey, captionKey, style);
}

int MyFrameViews::ConnectView::ShowMessageDirect(const wxString& message, const wxString& caption,
                                                 long style) {
    return wxMessageBox(message, caption, style, &f_);
}

// Starts with the first choice selected; wxGetSingleChoiceIndex returns -1 when the operator
// cancels.
int MyFrameViews::ConnectView::ChooseOne(const wxString& message, const wxString& caption,
                                         const wxArrayString& choices) {
    return wxGetSingleChoiceIndex(message, caption, choices, 0, &f_);
}

// busy_ keeps begin and end calls paired: wxBeginBusyCursor nests, so two begins would need two
// ends before the normal cursor came back.
void MyFrameViews::ConnectView::SetBusyCursor(bool busy) {
    if (busy == busy_)
        return;
    busy_ = busy;
    if (busy)
        wxBeginBusyCursor();
    else
        wxEndBusyCursor();
}

void MyFrameViews::ConnectView::WarnAndLog(const wxString& text) { ::WarnAndLog(text); }

// Gives an empty path when the dialog is cancelled; only existing .bin or .trq files can be
// picked.
wxString MyFrameViews::ConnectView::ChooseFirmwareFile() {
    wxFileDialog dialog(&f_, Tr("caption.update_firmware"), wxString(), wxString(),
                        "Firmware (*.bin;*.trq)|*.bin;*.trq", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

// Any dialog already open is closed first, so at most one exists; its range is 0 to 100, matching
// the percent given to UpdateProgress.
void MyFrameViews::ConnectView::BeginProgress(const wxString& message) {
    EndProgress();
    progress_ = new wxProgressDialog(Tr("caption.update_firmware"), message, 100, &f_,
                                     wxPD_APP_MODAL | wxPD_CAN_ABORT | wxPD_ELAPSED_TIME |
                                         wxPD_AUTO_HIDE);
}

// Returns true when no dialog exists, so the caller carries on; otherwise Update returns false
// once the operator has pressed abort.
bool MyFrameViews::ConnectView::UpdateProgress(int percent, const wxString& text) {
    if (progress_ == nullptr)
        return true;
    return progress_->Update(percent, text);
}

// The pointer is nulled after Destroy, so repeated calls and the destructor do nothing more.
void MyFrameViews::ConnectView::EndProgress() {
    if (progress_ == nullptr)
        return;
    progress_->Destroy();
    progress_ = nullptr;
}

void MyFrameViews::ConnectView::ShowFirmwareRebooting() {
    SetLabelTr(f_.bannerText, "banner.ota_rebooting");
}

wxString MyFrameViews::ConnectView::SelectedResetPort() {
    // The reset-port choice is the settings tab's; without it no port is selected.
    return wxString();
}

// Greys the banner, shows the port in it, puts the start line back to 0 and repaints the preview.
void MyFrameViews::ConnectView::ShowSerialResetDone(const wxString& port) {
    SetColours(f_.bannerPanel, wxColour(200, 200, 200));
    if (f_.bannerText != nullptr) {
        SetLabelIfChanged(f_.bannerText,
                          wxString::FromUTF8(" Reset por serie enviado (") + port +
                              wxString::FromUTF8(") — reconecta "));
        f_.bannerText->SetForegroundColour(*wxBLACK);
    }
    if (f_.startLineEntry != nullptr)
        f_.startLineEntry->ChangeValue("0");
    if (f_.previewCanvas != nullptr)
        f_.previewCanvas->Refresh();
}

// ---- Connect host ----------------------------------------------------------------------------

bool MyFrameViews::ConnectHost::Connected() const { return f_.runtime.connected.load() != 0; }

// The connection flag is atomic and read by other threads; the log header is republished so it
// shows the new state.
void MyFrameViews::ConnectHost::SetConnected(bool connected) {
    f_.runtime.connected.store(connected ? 1 : 0);
    f_.PublishLogHeaderBoard();
}

bool MyFrameViews::ConnectHost::SelfTestMode() const { return selfTestMode; }

// A job moving in reverse counts as running as well.
bool MyFrameViews::ConnectHost::JobRunning() const {
    return f_.runtime.run.load() != 0 || f_.runtime.reverse.load() != 0;
}

bool MyFrameViews::ConnectHost::JobPaused() const { return f_.runtime.paused.load() != 0; }

// True when any of the three outputs is on or the commanded spindle speed is above zero.
bool MyFrameViews::ConnectHost::OutputsOn() const {
    const MachineRuntime& rt = f_.runtime;
    return rt.output1On.load() != 0 || rt.output2On.load() != 0 || rt.output3On.load() != 0 ||
           rt.commandedSpindleRpm.load() > 0;
}

// The firmware update is refused while any of these holds: running, paused, pause pending, e-stop
// active or latched, any of the three limit inputs, the soft e-stop latch, or output 1 on.
bool MyFrameViews::ConnectHost::MachineBusyForFirmware() const {
    const MachineRuntime& rt = f_.runtime;
    const RunControl& rc = *f_.runControl;
    return rt.run.load() != 0 || rt.paused.load() != 0 || rt.pausePend.load() != 0 ||
           rc.eStopActive || rc.eStopLatched || rc.limitActive[0] || rc.limitActive[1] ||
           rc.limitActive[2] || rc.softEStopLatch.load() != 0 || rt.output1On.load() != 0;
}

// Each run flag is set to 0 first; the segment queue is then emptied under programLock, the lock
// ClearSegmentsLocked expects to be held.
void MyFrameViews::ConnectHost::ClearRunFlags() {
    MachineRuntime& rt = f_.runtime;
    for (std::atomic<uint8_t>* flag :
         {&rt.feedEnable, &rt.pausePend, &rt.resumePend, &rt.stopPend, &rt.resetPend, &rt.run,
          &rt.paused, &rt.stop, &rt.reverse, &rt.fromRev, &rt.reverseAtStart,
          &rt.anchorStartForward, &rt.anchorStartReverse})
        flag->store(0);
    std::lock_guard<std::mutex> lock(rt.programLock);
    rt.ClearSegmentsLocked();
}

// Besides the run flags, output 1, the probe input and the board jogging flag are cleared.
void MyFrameViews::ConnectHost::ClearRunState() {
    ClearRunFlags();
    f_.runtime.output1On.store(0);
    f_.runtime.probeInput.store(0);
    f_.runControl->boardJogging = false;
}

// After a serial reset the soft e-stop latch is also released, the planning thread joined and the
// job discarded.
void MyFrameViews::ConnectHost::ClearRunStateAfterSerialReset() {
    ClearRunFlags();
    f_.runControl->softEStopLatch.store(0);
    f_.runControl->JoinPlanning();
    f_.runControl->ResetJob();
}

void MyFrameViews::ConnectHost::StartThreads() { f_.runtime.StartThreads(); }

// The runtime threads stop first, then the planning thread is joined.
void MyFrameViews::ConnectHost::StopThreads() {
    f_.runtime.StopThreads();
    f_.runControl->JoinPlanning();
}

// The store publishes its axis limits before the planner's copy is taken from the machine config.
void MyFrameViews::ConnectHost::RefreshPlannerAxisLimits() {
    f_.settingsStore.PublishAxisLimits();
    f_.plannerAxisLimits.StoreFromConfig(f_.runtime.machineConfig);
}

bool MyFrameViews::ConnectHost::SaveSettings() { return f_.SaveSettings(); }

// A negative override reads as 0.
uint16_t MyFrameViews::ConnectHost::FeedOverridePercent() const {
    const int32_t percent = f_.runtime.feedOverridePercent.load();
    return static_cast<uint16_t>(percent < 0 ? 0 : percent);
}

// ---- Motion gate view ------------------------------------------------------------------------

int MyFrameViews::GateView::ShowMessageBox(const char* messageKey, const char* captionKey,
                                           long style) {
    return ::ShowMessageBox(&f_, messageKey, captionKey, style);
}

// ---- Settings view ---------------------------------------------------------------------------

wxWindow* MyFrameViews::SettingsView::Find(SettingsControl control) const {
    // A key with no control gives nullptr, which every dynamic_cast below treats as a missing
    // control.
    const auto it = f_.settingsControls.find(control);
    return it != f_.settingsControls.end() ? it->second : nullptr;
}

// True only when the control exists and is a wxTextCtrl; ChangeValue sends no text-changed event.
bool MyFrameViews::SettingsView::SetText(SettingsControl control, const wxString& text) {
    if (auto* entry = dynamic_cast<wxTextCtrl*>(Find(control))) {
        entry->ChangeValue(text);
        return true;
    }
    return false;
}

// On false the text argument is left as it was.
bool MyFrameViews::SettingsView::GetText(SettingsControl control, wxString& text) const {
    if (auto* entry = dynamic_cast<wxTextCtrl*>(Find(control))) {
        text = entry->GetValue();
        return true;
    }
    return false;
}

// True only for an existing wxCheckBox; SetValue changes the box without a click event.
bool MyFrameViews::SettingsView::SetCheck(SettingsControl control, bool checked) {
    if (auto* box = dynamic_cast<wxCheckBox*>(Find(control))) {
        box->SetValue(checked);
        return true;
    }
    return false;
}

bool MyFrameViews::SettingsView::GetCheck(SettingsControl control, bool& checked) const {
    if (auto* box = dynamic_cast<wxCheckBox*>(Find(control))) {
        checked = box->GetValue();
        return true;
    }
    return false;
}

// An index outside the list clears the selection: index 5 in a three-item list selects nothing.
void MyFrameViews::SettingsView::Select(SettingsControl control, int index) {
    auto* items = dynamic_cast<wxItemContainer*>(Find(control));
    if (items == nullptr)
        return;
    if (index >= 0 && static_cast<unsigned>(index) < items->GetCount())
        items->SetSelection(index);
    else
        items->SetSelection(wxNOT_FOUND);
}

// Each of the four A-axis controls that exists is switched; missing ones are skipped.
void MyFrameViews::SettingsView::EnableAxisAControls(bool enable) {
    for (SettingsControl c : {SettingsControl::ADirInvertedCheck, SettingsControl::AStepsEntry,
                              SettingsControl::ASpeedEntry, SettingsControl::AAccelEntry}) {
        if (wxWindow* w = Find(c))
            w->Enable(enable);
    }
}

void MyFrameViews::SettingsView::SelectFirstAxis() {
    // The planner's copy follows the loaded values whether or not the axis page exists.
    f_.plannerAxisLimits.StoreFromConfig(f_.runtime.machineConfig);
}

// Returns true without looking at the values it is given.
bool MyFrameViews::SettingsView::ValidateProbeSettings(SettingsValues&) {
    // The probe page's entries are the settings tab's; without them the held values stand.
    return true;
}

// ---- Configuration export and import ---------------------------------------------------------

bool MyFrameViews::ConfigView::ChooseFile(const ConfigFileDialog& dialog, wxString& path) {
    // Saving asks before overwriting a file; opening accepts only a file that exists.
    const long style = dialog.save ? (wxFD_SAVE | wxFD_OVERWRITE_PROMPT)
                                   : (wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    wxFileDialog box(&f_, dialog.message, wxString(), dialog.defaultFile, dialog.filter, style);
    if (box.ShowModal() != wxID_OK)
        return false;
    path = box.GetPath();
    return true;
}

void MyFrameViews::ConfigView::ShowMessage(const wxString& text, const wxString& caption,
                                           long style) {
    wxMessageBox(text, caption, style, &f_);
}

// ---- Macro UI --------------------------------------------------------------------------------

void MyFrameViews::MacroUi::CallOnUiThread(std::function<void()> call) {
    f_.CallAfter(std::move(call));
}

// Two dialogs: with retry, Yes/No relabelled Retry and Cancel with No as default; otherwise
// OK/Cancel labelled Continuar and Cancelar. prompt_ points at the dialog on the stack only while
// ShowModal runs and is cleared before it goes out of scope.
bool MyFrameViews::MacroUi::ShowPrompt(const wxString& text, bool retry) {
    if (retry) {
        wxMessageDialog dialog(&f_, text, "Find corner",
                               wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
        dialog.SetYesNoLabels("Retry", "Cancel");
        prompt_ = &dialog;
        const int answer = dialog.ShowModal();
        prompt_ = nullptr;
        return answer == wxID_YES;
    }
    wxMessageDialog dialog(&f_, text, "Aviso de macro", wxOK | wxCANCEL | wxICON_INFORMATION);
    dialog.SetOKCancelLabels("Continuar", "Cancelar");
    prompt_ = &dialog;
    const int answer = dialog.ShowModal();
    prompt_ = nullptr;
    return answer == wxID_OK;
}

// Closes an open prompt as if Cancel were pressed, so ShowPrompt returns false; with no prompt
// open it does nothing.
void MyFrameViews::MacroUi::EndPrompt() {
    if (prompt_ != nullptr && prompt_->IsModal())
        prompt_->EndModal(wxID_CANCEL);
}

// The text is dropped here.
void MyFrameViews::MacroUi::AppendConsole(const wxString&) {
    // The macros tab's console shows macro output once that tab exists; until then the
    // launcher's warnings still reach the operator.
}

void MyFrameViews::MacroUi::Warn(const wxString& text) { ::WarnAndLog(text); }

// Pause is pressed only while a program runs, is not paused and has no pause pending, so a call
// during a pause or a pending pause does not press it again.
void MyFrameViews::MacroUi::PauseProgram() {
    const MachineRuntime& rt = f_.runtime;
    if (rt.run.load() != 0 && rt.paused.load() == 0 && rt.pausePend.load() == 0)
        f_.runControl->OnBtnPauseClicked();
}
