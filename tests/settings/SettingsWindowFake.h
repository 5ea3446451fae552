#pragma once
// The settings controls of the window for the tests that run the settings store and the board
// boxes together: the store fills them, the board boxes read them and the probe page's save
// reads its five entries, all through the same texts.

#include <wx/defs.h>

#include <map>
#include <vector>

#include "core/SettingsTestFakes.h"
#include "settings/BoardSettings.h"
#include "settings/SettingsEntries.h"

class SettingsWindowFake : public FakeSettingsView, public IBoardSettingsView {
  public:
    using SC = SettingsControl;

    SettingsWindowFake() : FakeSettingsView(WithAllControls()) {
        for (SC c : {SC::AxisStepsEntry, SC::AxisSpeedEntry, SC::AxisAccelEntry})
            texts[c] = wxString();
        checks[SC::AxisInvertedCheck] = false;
        selections[SC::AxisChoice] = 0;
        selections[SC::InputChoice] = 0;
    }
    bool SetText(SC c, const wxString& text) override { return FakeSettingsView::SetText(c, text); }
    bool GetText(SC c, wxString& text) const override { return FakeSettingsView::GetText(c, text); }
    bool SetCheck(SC c, bool on) override { return FakeSettingsView::SetCheck(c, on); }
    bool GetCheck(SC c, bool& on) const override { return FakeSettingsView::GetCheck(c, on); }
    int GetSelection(SC c) const override {
        const auto it = selections.find(c);
        return it == selections.end() ? -1 : it->second;
    }
    int ShowMessageBox(const wxString& key, const wxString&, MessageKind) override {
        boxes.push_back(key);
        return wxYES;
    }
    int ShowMessageDirect(const wxString& text, const wxString&, MessageKind) override {
        boxes.push_back(text);
        return wxOK;
    }
    void WarnAndLog(const wxString& text) override { boxes.push_back(text); }
    void MarkRefused(SC c, const wxString& reason) override {
        if (reason.empty())
            marks.erase(c);
        else
            marks[c] = reason;
    }
    void ShowStatus(const wxString& text) override { status.push_back(text); }
    bool ValidateProbeSettings(SettingsValues& values) override {
        return ReadProbeEntries({texts[SC::ToolOffsetXEntry], texts[SC::ToolOffsetYEntry],
                                 texts[SC::ToolOffsetZEntry], texts[SC::FindCornerSafeZEntry],
                                 texts[SC::FindCornerProbeZEntry]},
                                values)
            .empty();
    }
    std::vector<wxString> boxes;
    std::map<SC, wxString> marks;  // entries marked as refused, with the reason
    std::vector<wxString> status;
};

// A machine that is not connected; an Apply's save is the test's own business.
class NoBoard : public IBoardSettingsHost {
  public:
    bool Connected() const override { return false; }
    bool JobActive() const override { return false; }
    bool SendSetConfig(const MachineConfig&, wxString&) override { return false; }
    std::vector<IPv4Interface> Interfaces() override { return {}; }
    void AxisValuesChanged() override {}
    bool SaveSettings() override { return true; }
};

