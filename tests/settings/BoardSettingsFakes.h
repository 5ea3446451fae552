#pragma once
// A window and a machine for BoardSettingsApply: the controls are the entries of the maps (a
// control not in a map does not exist), every box and status line is recorded, and the machine
// answers as its fields say.

#include <wx/defs.h>

#include <map>
#include <vector>

#include "core/MachineConfig.h"
#include "settings/BoardSettings.h"

class FakeBoardSettingsView : public IBoardSettingsView {
  public:
    bool GetText(SettingsControl c, wxString& text) const override {
        const auto it = texts.find(c);
        if (it == texts.end())
            return false;
        text = it->second;
        return true;
    }
    bool SetText(SettingsControl c, const wxString& text) override {
        if (texts.count(c) == 0)
            return false;
        texts[c] = text;
        return true;
    }
    bool GetCheck(SettingsControl c, bool& checked) const override {
        const auto it = checks.find(c);
        if (it == checks.end())
            return false;
        checked = it->second;
        return true;
    }
    bool SetCheck(SettingsControl c, bool checked) override {
        if (checks.count(c) == 0)
            return false;
        checks[c] = checked;
        return true;
    }
    int GetSelection(SettingsControl c) const override {
        const auto it = selections.find(c);
        return it == selections.end() ? -1 : it->second;
    }
    int ShowMessageBox(const wxString& key, const wxString& caption, MessageKind) override {
        messages.push_back(key);
        captions.push_back(caption);
        return answer;
    }
    int ShowMessageDirect(const wxString& message, const wxString&, MessageKind) override {
        direct.push_back(message);
        return wxOK;
    }
    void WarnAndLog(const wxString& text) override { warnings.push_back(text); }
    void MarkRefused(SettingsControl c, const wxString& reason) override {
        if (reason.empty())
            marks.erase(c);
        else
            marks[c] = reason;
    }
    void ShowStatus(const wxString& text) override { status.push_back(text); }

    std::map<SettingsControl, wxString> texts;
    std::map<SettingsControl, wxString> marks;  // the entries marked as refused, with the reason
    std::vector<wxString> status;
    std::map<SettingsControl, bool> checks;
    std::map<SettingsControl, int> selections;
    std::vector<wxString> messages, captions, direct, warnings;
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

