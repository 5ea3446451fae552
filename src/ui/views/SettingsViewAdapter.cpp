/*
 * Maps settings roles to the window's controls and passes settings work on to the main window.
 * `FrameSettingsView` looks up each `SettingsControl` in the frame's `settingsControls` map and
 * then checks the control's concrete type with `dynamic_cast`. A missing role or a control of the
 * wrong kind therefore yields false, -1 or no effect instead of a bad cast. Work that belongs to
 * the settings tab is passed on only while `settingsTab` exists. `FrameBoardSettingsHost` answers
 * the board configuration boxes from the runtime: connection state, job use, confirmed
 * configuration pushes and saving the held values.
 */
#include "ui/views/SettingsViewAdapter.h"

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

#include "board/ConfigConfirm.h"
#include "core/LogFile.h"
#include "core/Translation.h"
#include "ui/BlinkList.h"
#include "ui/FrameControls.h"
#include "ui/MessageBox.h"
#include "ui/MyFrame.h"
#include "ui/MyFrameViews.h"
#include "ui/TrLabel.h"
#include "ui/views/ViewHelpers.h"
#include "ui/SettingsTab.h"
#include "ui/controls/RoundedChoice.h"
#include "ui/controls/RoundedEntry.h"

// Returns nullptr for an unregistered role; every accessor below relies on that null failing its
// `dynamic_cast`, so no caller has to check for null first.
wxWindow* FrameSettingsView::Find(SettingsControl control) const {
    const auto it = f_.settingsControls.find(control);
    return it != f_.settingsControls.end() ? it->second : nullptr;
}

bool FrameSettingsView::SetText(SettingsControl control, const wxString& text) {
    if (auto* entry = dynamic_cast<wxTextCtrl*>(Find(control))) {
        // `ChangeValue`, unlike `SetValue`, sends no text-change event, so filling in a loaded
        // value does not look like an operator edit.
        entry->ChangeValue(text);
        return true;
    }
    return false;
}

bool FrameSettingsView::GetText(SettingsControl control, wxString& text) const {
    if (auto* entry = dynamic_cast<wxTextCtrl*>(Find(control))) {
        text = entry->GetValue();
        return true;
    }
    return false;
}

bool FrameSettingsView::SetCheck(SettingsControl control, bool checked) {
    if (auto* box = dynamic_cast<wxCheckBox*>(Find(control))) {
        box->SetValue(checked);
        return true;
    }
    return false;
}

bool FrameSettingsView::GetCheck(SettingsControl control, bool& checked) const {
    if (auto* box = dynamic_cast<wxCheckBox*>(Find(control))) {
        checked = box->GetValue();
        return true;
    }
    return false;
}

void FrameSettingsView::Select(SettingsControl control, int index) {
    wxWindow* window = Find(control);
    // The rounded choice is tried before the generic item container and gets the index unchecked,
    // as the comment at the call says.
    if (auto* choice = dynamic_cast<RoundedChoice*>(window)) {
        choice->SetSelection(index);  // beyond the items: no selection
        return;
    }
    auto* items = dynamic_cast<wxItemContainer*>(window);
    if (items == nullptr)
        return;
    // Range check for plain containers: with 3 items, index 3 or -1 becomes `wxNOT_FOUND`, which
    // clears the selection.
    if (index >= 0 && static_cast<unsigned>(index) < items->GetCount())
        items->SetSelection(index);
    else
        items->SetSelection(wxNOT_FOUND);
}

// Returns -1 both for a missing or unsuitable control and for a control with nothing selected,
// because `wxNOT_FOUND` is also -1; callers cannot tell the two apart.
int FrameSettingsView::GetSelection(SettingsControl control) const {
    wxWindow* window = Find(control);
    if (auto* choice = dynamic_cast<RoundedChoice*>(window))
        return choice->GetSelection();
    if (auto* items = dynamic_cast<wxItemContainer*>(window))
        return items->GetSelection();
    return -1;
}

void FrameSettingsView::EnableAxisAControls(bool enable) {
    if (f_.settingsTab != nullptr)
        f_.settingsTab->EnableAxisAControls(enable);
}

void FrameSettingsView::SelectFirstAxis() {
    // The planner's copy follows the loaded values whether or not the axis page exists.
    f_.plannerAxisLimits.StoreFromConfig(f_.runtime.machineConfig);
    if (f_.settingsTab == nullptr)
        return;
    // The axis is reset to the first entry on every call, whatever the operator had picked before.
    Select(SettingsControl::AxisChoice, 0);
    f_.settingsTab->ShowSelectedAxis();
    // The input choice is reset only when it has no selection, so an input the operator already
    // chose is kept.
    if (GetSelection(SettingsControl::InputChoice) < 0)
        Select(SettingsControl::InputChoice, 0);
    f_.settingsTab->ShowSelectedInput();
}

void FrameSettingsView::RefreshCaptureButtons() {
    if (f_.settingsTab != nullptr)
        f_.settingsTab->RefreshCaptureButtons();
}

void FrameSettingsView::UpdateRemoteDeviceLabel() {
    if (f_.settingsTab != nullptr)
        f_.settingsTab->UpdateRemoteDeviceLabel();
}

void FrameSettingsView::BuildRemoteKeypad() {
    if (f_.settingsTab != nullptr)
        f_.settingsTab->BuildRemoteKeypad();
}

void FrameSettingsView::RefreshUnitLabels() {
    if (f_.settingsTab != nullptr)
        f_.settingsTab->RefreshUnitLabels();
}

bool FrameSettingsView::ValidateProbeSettings(SettingsValues& values) {
    // Without the probe page the held values stand.
    return f_.settingsTab == nullptr || f_.settingsTab->ValidateProbeSettings(values);
}

int FrameSettingsView::ShowMessageBox(const wxString& messageKey, const wxString& captionKey,
                                      MessageKind kind) {
    return ::ShowMessageBox(&f_, messageKey, captionKey, kind);
}

int FrameSettingsView::ShowMessageDirect(const wxString& message, const wxString& caption,
                                         MessageKind kind) {
    return ShowMessageText(&f_, message, caption, kind);
}

void FrameSettingsView::WarnAndLog(const wxString& text) { ::WarnAndLog(text); }

void FrameSettingsView::MarkRefused(SettingsControl control, const wxString& reason) {
    // Entries are registered by their inner field; the mark is the rounded frame's.
    wxWindow* field = Find(control);
    // A role that is not registered, or a field whose parent is not a `RoundedEntry`, gets no mark
    // and no error.
    if (auto* entry = field != nullptr ? dynamic_cast<RoundedEntry*>(field->GetParent()) : nullptr)
        entry->SetRefused(reason);
}

// The status is dropped when `runDisplay` is not set; it stays up for the settings tab's
// `kStatusLineMs`.
void FrameSettingsView::ShowStatus(const wxString& text) {
    if (f_.runDisplay)
        f_.runDisplay->ShowStatus(text, SettingsTab::kStatusLineMs);
}

// ---------------------------------------------------------------------------------------------

bool FrameBoardSettingsHost::Connected() const { return f_.runtime.connected.load() != 0; }

bool FrameBoardSettingsHost::JobActive() const {
    return f_.runControl->BusyFor(JobUse::Board);
}

bool FrameBoardSettingsHost::SendSetConfig(const MachineConfig& config, wxString& why) {
    // Confirmed by reading it back through the status thread; the caller restores the previous
    // values and tells the operator, with `why`, when it was not.
    const ConfigConfirmation pushed =
        PushConfigConfirmed(PolledConfigLink(f_.runtime.client), config);
    // `why` is overwritten on every call. An empty text means there is nothing to report, and then
    // nothing goes to the diagnostic log.
    why = UnconfirmedConfigText(pushed);
    if (!why.empty())
        GetDiagLog().Log("CONN", UnconfirmedConfigLog(pushed));
    // Only `Confirmed` counts as success; any other outcome returns false, even when `why` came
    // out empty.
    return pushed.outcome == ConfigConfirmation::Outcome::Confirmed;
}

std::vector<IPv4Interface> FrameBoardSettingsHost::Interfaces() { return EnumerateIPv4Interfaces(); }

bool FrameBoardSettingsHost::SaveSettings() {
    return f_.settingsStore.SaveSettings(SettingsStore::SaveScope::HeldValues);
}

// The limits are published first, and then the planner's copy is refreshed from the same runtime
// config that `SelectFirstAxis` keeps it in step with.
void FrameBoardSettingsHost::AxisValuesChanged() {
    f_.settingsStore.PublishAxisLimits();
    f_.plannerAxisLimits.StoreFromConfig(f_.runtime.machineConfig);
}
