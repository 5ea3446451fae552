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

#include "core/LogFile.h"
#include "core/Translation.h"
#include "ui/BlinkList.h"
#include "ui/FrameControls.h"
#include "ui/MessageBox.h"
#include "ui/MyFrame.h"
#include "ui/MyFrameViews.h"
#include "ui/TrLabel.h"
#include "ui/views/ViewHelpers.h"

wxWindow* FrameSettingsView::Find(SettingsControl control) const {
    const auto it = f_.settingsControls.find(control);
    return it != f_.settingsControls.end() ? it->second : nullptr;
}

bool FrameSettingsView::SetText(SettingsControl control, const wxString& text) {
    if (auto* entry = dynamic_cast<wxTextCtrl*>(Find(control))) {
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
    auto* items = dynamic_cast<wxItemContainer*>(Find(control));
    if (items == nullptr)
        return;
    if (index >= 0 && static_cast<unsigned>(index) < items->GetCount())
        items->SetSelection(index);
    else
        items->SetSelection(wxNOT_FOUND);
}

void FrameSettingsView::EnableAxisAControls(bool enable) {
    for (SettingsControl c : {SettingsControl::ADirInvertedCheck, SettingsControl::AStepsEntry,
                              SettingsControl::ASpeedEntry, SettingsControl::AAccelEntry}) {
        if (wxWindow* w = Find(c))
            w->Enable(enable);
    }
}

void FrameSettingsView::SelectFirstAxis() {
    // The planner's copy follows the loaded values whether or not the axis page exists.
    f_.plannerAxisLimits.StoreFromConfig(f_.runtime.machineConfig);
}

bool FrameSettingsView::ValidateProbeSettings(SettingsValues&) {
    // The probe page's entries are the settings tab's; without them the held values stand.
    return true;
}
