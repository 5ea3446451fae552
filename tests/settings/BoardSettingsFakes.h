#pragma once
// A window and a machine for BoardSettingsApply. The window is the settings store's fake window
// (core/SettingsTestFakes.h: the controls are the entries of its maps, a control not in a map
// does not exist) with the board boxes' operations: every box and status line is recorded, and
// the machine answers as its fields say.

#include <wx/defs.h>

#include <map>
#include <vector>

#include "core/MachineConfig.h"
#include "core/SettingsTestFakes.h"
#include "settings/BoardSettings.h"

class FakeBoardSettingsView : public FakeSettingsView, public IBoardSettingsView {
  public:
    using SC = SettingsControl;

    FakeBoardSettingsView() = default;
    explicit FakeBoardSettingsView(FakeSettingsView controls) : FakeSettingsView(std::move(controls)) {}

    bool SetText(SC c, const wxString& text) override { return FakeSettingsView::SetText(c, text); }
    bool GetText(SC c, wxString& text) const override { return FakeSettingsView::GetText(c, text); }
    bool SetCheck(SC c, bool on) override { return FakeSettingsView::SetCheck(c, on); }
    bool GetCheck(SC c, bool& on) const override { return FakeSettingsView::GetCheck(c, on); }
    int GetSelection(SC c) const override {
        const auto it = selections.find(c);
        return it == selections.end() ? -1 : it->second;
    }
    int ShowMessageBox(const wxString& key, const wxString& caption, MessageKind) override {
        messages.push_back(key);
        captions.push_back(caption);
        boxes.push_back(key);
        return answer;
    }
    int ShowMessageDirect(const wxString& message, const wxString&, MessageKind) override {
        direct.push_back(message);
        boxes.push_back(message);
        return wxOK;
    }
    void WarnAndLog(const wxString& text) override {
        warnings.push_back(text);
        boxes.push_back(text);
    }
    void MarkRefused(SC c, const wxString& reason) override {
        if (reason.empty())
            marks.erase(c);
        else
            marks[c] = reason;
    }
    void ShowStatus(const wxString& text) override { status.push_back(text); }

    std::map<SC, wxString> marks;  // the entries marked as refused, with the reason
    std::vector<wxString> status;
    std::vector<wxString> messages, captions, direct, warnings;
    std::vector<wxString> boxes;  // the message keys, the direct texts and the warnings, in order
    int answer = wxYES;
};

class FakeBoardSettingsHost : public IBoardSettingsHost {
  public:
    bool Connected() const override { return connected; }
    bool JobActive() const override { return jobActive; }
    bool SendSetConfig(const MachineConfig& c, wxString& why) override {
        sent.push_back(c);
        why = sendOk ? wxString() : refusal;
        return sendOk;
    }
    std::vector<IPv4Interface> Interfaces() override { return interfaces; }
    void AxisValuesChanged() override { ++axisRefreshes; }
    bool SaveSettings() override {
        ++saves;
        savedConfigs.push_back(savedFrom != nullptr ? *savedFrom : MachineConfig{});
        return saveOk;
    }

    bool connected = false;
    bool jobActive = false;
    bool sendOk = true;
    wxString refusal;  // what SendSetConfig says about a refused send
    std::vector<IPv4Interface> interfaces{{"eth0", 0xC0A80105, 0xFFFFFF00}};  // 192.168.1.5/24
    std::vector<MachineConfig> sent;
    int axisRefreshes = 0;
    bool saveOk = true;
    int saves = 0;
    const MachineConfig* savedFrom = nullptr;  // the record a save writes
    std::vector<MachineConfig> savedConfigs;
};

