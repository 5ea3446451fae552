#pragma once
// Fakes shared by the settings tests: a window with settings controls, a file system that
// records and fails operations on request, a catcher for the operator warnings, and the
// fixture files.

#include <gtest/gtest.h>
#include <wx/log.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "TempWorkDir.h"
#include "core/MachineConfig.h"
#include "core/SettingsFiles.h"
#include "core/SettingsView.h"
#include "core/Translation.h"
#include "core/Units.h"

inline std::string SettingsFixture(const char* name) {
    return std::string(QUILM_SOURCE_DIR) + "/tests/core/fixtures/settings/" + name;
}

// Each test in a working folder of its own, English, millimetres, no translations loaded (so
// every translated text is its key), the machine at its start values.
class SettingsFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        languageIndex = 0;
        inchMode = 0;
        TranslationTable.clear();
    }
    void TearDown() override {
        languageIndex = 0;
        inchMode = 0;
    }
    std::string File() const { return dir.Read("settings.ini"); }
    bool Exists(const char* name) const { return std::filesystem::exists(dir.Path() / name); }
    void UseFixture(const char* name, const char* as = "settings.ini") {
        std::filesystem::copy_file(SettingsFixture(name), dir.Path() / as,
                                   std::filesystem::copy_options::overwrite_existing);
    }

    TempWorkDir dir;
    MachineConfig config = DefaultMachineConfig();
};

// A window whose controls are the entries of the three maps; a control not in a map does not
// exist. Every call is recorded by name, in order.
class FakeSettingsView : public ISettingsView {
  public:
    // A window with every settings control, entries empty and boxes unchecked.
    static FakeSettingsView WithAllControls() {
        using SC = SettingsControl;
        FakeSettingsView v;
        for (SC c :
             {SC::IpEntry, SC::PortEntry, SC::JunctionDeviationEntry, SC::JerkEntry, SC::SafeZEntry,
              SC::FindCornerDiameterEntry, SC::ToolOffsetXEntry, SC::ToolOffsetYEntry,
              SC::ToolOffsetZEntry, SC::FindCornerSafeZEntry, SC::FindCornerProbeZEntry,
              SC::MaxRpmEntry, SC::DwellEntry, SC::AStepsEntry, SC::ASpeedEntry, SC::AAccelEntry}) {
            v.texts[c] = wxString();
        }
        for (SC c : {SC::SCurveCheck, SC::ASlaveCheck, SC::ADirInvertedCheck, SC::InputEnabledCheck,
                     SC::InputInvertedCheck}) {
            v.checks[c] = false;
        }
        return v;
    }

    bool SetText(SettingsControl c, const wxString& text) override {
        calls.push_back("SetText");
        const auto it = texts.find(c);
        if (it == texts.end())
            return false;
        it->second = text;
        return true;
    }
    bool GetText(SettingsControl c, wxString& text) const override {
        const auto it = texts.find(c);
        if (it == texts.end())
            return false;
        text = it->second;
        return true;
    }
    bool SetCheck(SettingsControl c, bool checked) override {
        calls.push_back("SetCheck");
        const auto it = checks.find(c);
        if (it == checks.end())
            return false;
        it->second = checked;
        return true;
    }
    bool GetCheck(SettingsControl c, bool& checked) const override {
        const auto it = checks.find(c);
        if (it == checks.end())
            return false;
        checked = it->second;
        return true;
    }
    void Select(SettingsControl c, int index) override {
        calls.push_back("Select");
        selections[c] = index;
    }
    void EnableAxisAControls(bool enable) override {
        calls.push_back("EnableAxisAControls");
        axisAEnabled = enable;
    }
    void SelectFirstAxis() override {
        calls.push_back("SelectFirstAxis");
        if (onSelectFirstAxis)
            onSelectFirstAxis();
    }
    void RefreshCaptureButtons() override { calls.push_back("RefreshCaptureButtons"); }
    void UpdateRemoteDeviceLabel() override { calls.push_back("UpdateRemoteDeviceLabel"); }
    void BuildRemoteKeypad() override { calls.push_back("BuildRemoteKeypad"); }
    void RefreshUnitLabels() override { calls.push_back("RefreshUnitLabels"); }
    bool ValidateProbeSettings(SettingsValues& values) override {
        calls.push_back("ValidateProbeSettings");
        if (probeValues)
            probeValues(values);
        return probeAccepted;
    }

    std::map<SettingsControl, wxString> texts;
    std::map<SettingsControl, bool> checks;
    std::map<SettingsControl, int> selections;
    std::vector<std::string> calls;
    int axisAEnabled = -1;  // -1 never called
    bool probeAccepted = true;
    std::function<void(SettingsValues&)> probeValues;
    std::function<void()> onSelectFirstAxis;
};

// The real file system, with every replacing operation recorded as "copy a>b", "sync a",
// "rename a>b", "remove a", and the operations named in `failing` refused.
class SpyFiles : public SettingsFileOps {
  public:
    bool Exists(const wxString& path) override { return disk.Exists(path); }
    bool Remove(const wxString& path) override {
        return Record("remove", path) && disk.Remove(path);
    }
    bool Copy(const wxString& from, const wxString& to) override {
        return Record("copy", from + ">" + to) && disk.Copy(from, to);
    }
    bool SyncToDisk(const wxString& path) override {
        return Record("sync", path) && disk.SyncToDisk(path);
    }
    bool Rename(const wxString& from, const wxString& to) override {
        return Record("rename", from + ">" + to) && disk.Rename(from, to);
    }

    std::vector<std::string> ops;
    std::set<std::string> failing;  // "copy", "sync", "rename", "remove"
    SettingsFileOps& disk = DiskSettingsFiles();

  private:
    bool Record(const char* op, const wxString& args) {
        ops.push_back(std::string(op) + " " + std::string(args.utf8_str()));
        return failing.count(op) == 0;
    }
};

// Collects the warnings raised for the operator while it exists.
class WarningCatcher : public wxLog {
  public:
    WarningCatcher() : previous_(wxLog::SetActiveTarget(this)) {}
    ~WarningCatcher() override { wxLog::SetActiveTarget(previous_); }

    std::vector<wxString> warnings;

  protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override {
        if (level == wxLOG_Warning)
            warnings.push_back(msg);
    }

  private:
    wxLog* previous_;
};
