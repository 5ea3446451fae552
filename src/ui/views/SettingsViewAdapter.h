#pragma once
// The main window as `ISettingsView` (the settings store) and `IBoardSettingsView` (the board
// configuration boxes) see it, and the machine as `IBoardSettingsHost` (UI thread).

#include <wx/string.h>

#include "core/SettingsView.h"
#include "settings/BoardSettings.h"

class MyFrame;
class wxWindow;

// The settings controls, looked up in the window's `settingsControls` by role; a role the
// settings tab has not registered counts as a missing control. The refreshes go to the
// settings tab.
class FrameSettingsView final : public ISettingsView, public IBoardSettingsView {
  public:
    explicit FrameSettingsView(MyFrame& f) : f_(f) {}
    bool SetText(SettingsControl control, const wxString& text) override;
    bool GetText(SettingsControl control, wxString& text) const override;
    bool SetCheck(SettingsControl control, bool checked) override;
    bool GetCheck(SettingsControl control, bool& checked) const override;
    void Select(SettingsControl control, int index) override;
    int GetSelection(SettingsControl control) const override;
    void EnableAxisAControls(bool enable) override;
    void SelectFirstAxis() override;
    void RefreshCaptureButtons() override;
    void UpdateRemoteDeviceLabel() override;
    void BuildRemoteKeypad() override;
    void RefreshUnitLabels() override;
    bool ValidateProbeSettings(SettingsValues& values) override;

    int ShowMessageBox(const wxString& messageKey, const wxString& captionKey,
                       MessageKind kind) override;
    int ShowMessageDirect(const wxString& message, const wxString& caption, MessageKind kind) override;
    void WarnAndLog(const wxString& text) override;
    void MarkRefused(SettingsControl entry, const wxString& reason) override;
    void ShowStatus(const wxString& text) override;

  private:
    wxWindow* Find(SettingsControl control) const;
    MyFrame& f_;
};

class FrameBoardSettingsHost final : public IBoardSettingsHost {
  public:
    explicit FrameBoardSettingsHost(MyFrame& f) : f_(f) {}
    bool Connected() const override;
    bool JobActive() const override;
    bool SendSetConfig(const MachineConfig& config, wxString& why) override;
    std::vector<IPv4Interface> Interfaces() override;
    void AxisValuesChanged() override;
    bool SaveSettings() override;

  private:
    MyFrame& f_;
};
