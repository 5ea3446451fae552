#pragma once
// What the settings store needs from the window: put values into the settings controls, read
// the few controls a save takes its latest values from, and run the window operations the load
// ends with. The main window implements it; tests fake it. UI thread only.
//
// A control the window does not have is reported by returning false (or by doing nothing), and
// the store skips it. Texts are set without raising the control's text-changed event, so no
// immediate handler runs while the store fills the controls.

#include <wx/string.h>

#include "core/SettingsKeys.h"

enum class SettingsControl {
    LanguageChoice,
    UnitsChoice,
    IpEntry,
    PortEntry,
    JunctionDeviationEntry,
    SCurveCheck,
    JerkEntry,
    SafeZEntry,
    FindCornerDiameterEntry,  // the "D" entry of the jog panel
    ToolOffsetXEntry,
    ToolOffsetYEntry,
    ToolOffsetZEntry,
    FindCornerSafeZEntry,
    FindCornerProbeZEntry,
    MaxRpmEntry,
    DwellEntry,
    ASlaveCheck,
    ADirInvertedCheck,
    AStepsEntry,
    ASpeedEntry,
    AAccelEntry,
    InputChoice,
    InputEnabledCheck,
    InputInvertedCheck,
    RemoteTypeChoice,
    // The axis box of the board configuration, read by its Apply.
    AxisChoice,
    AxisStepsEntry,
    AxisSpeedEntry,
    AxisAccelEntry,
    AxisInvertedCheck,
};

class ISettingsView {
  public:
    virtual ~ISettingsView() = default;

    // Each returns false when the window has no such control.
    virtual bool SetText(SettingsControl control, const wxString& text) = 0;
    virtual bool GetText(SettingsControl control, wxString& text) const = 0;
    virtual bool SetCheck(SettingsControl control, bool checked) = 0;
    virtual bool GetCheck(SettingsControl control, bool& checked) const = 0;
    // Selects an item of a choice; no selection when the index is beyond its items.
    virtual void Select(SettingsControl control, int index) = 0;

    // Enables or greys out the A-axis entries (`MyFrame::EnableAxisAControls`).
    virtual void EnableAxisAControls(bool enable) = 0;
    // Selects the first item of the axis choice (none when it is empty) and shows that axis the
    // way `MyFrame::OnAxisChoice` does. The store's axis snapshot (`SettingsStore::AxisLimits`)
    // already holds the loaded values; the window copies it into the planner's axis limits
    // before it shows them.
    virtual void SelectFirstAxis() = 0;
    // Re-captions every capture button from its slot of `SettingsValues::keyCodes`.
    virtual void RefreshCaptureButtons() = 0;
    virtual void UpdateRemoteDeviceLabel() = 0;
    virtual void BuildRemoteKeypad() = 0;
    // Re-labels every unit-dependent label with `UnitSuffix` in place of its "%s".
    virtual void RefreshUnitLabels() = 0;

    // Reads the probe page's offset and find-corner entries into `values`
    // (`MyFrame::ValidateProbeSettings`); false, after the window's own message, when they are
    // not acceptable. A save is refused then.
    virtual bool ValidateProbeSettings(SettingsValues& values) = 0;
};
