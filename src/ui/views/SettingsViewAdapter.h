#pragma once
// The main window as `ISettingsView` sees it (UI thread).

#include <wx/string.h>

#include "core/SettingsView.h"

class MyFrame;
class wxWindow;

// The settings store's controls, looked up in the window's `settingsControls` by role; a
// role the settings tab has not registered counts as a missing control.
class FrameSettingsView final : public ISettingsView {
  public:
    explicit FrameSettingsView(MyFrame& f) : f_(f) {}
    bool SetText(SettingsControl control, const wxString& text) override;
    bool GetText(SettingsControl control, wxString& text) const override;
    bool SetCheck(SettingsControl control, bool checked) override;
    bool GetCheck(SettingsControl control, bool& checked) const override;
    void Select(SettingsControl control, int index) override;
    void EnableAxisAControls(bool enable) override;
    void SelectFirstAxis() override;
    void RefreshCaptureButtons() override {}
    void UpdateRemoteDeviceLabel() override {}
    void BuildRemoteKeypad() override {}
    void RefreshUnitLabels() override {}
    bool ValidateProbeSettings(SettingsValues& values) override;

  private:
    wxWindow* Find(SettingsControl control) const;
    MyFrame& f_;
};
