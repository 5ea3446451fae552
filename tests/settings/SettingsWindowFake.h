#pragma once
// The settings controls of the window for the tests that run the settings store and the board
// boxes together: the store fills them, the board boxes read them and the probe page's save
// reads its five entries, all through the same texts.

#include "settings/BoardSettingsFakes.h"
#include "settings/SettingsEntries.h"

// Every settings control and the axis box; the probe page's save reads its five entries.
class SettingsWindowFake : public FakeBoardSettingsView {
  public:
    SettingsWindowFake() : FakeBoardSettingsView(WithAllControls()) {
        for (SC c : {SC::AxisStepsEntry, SC::AxisSpeedEntry, SC::AxisAccelEntry})
            texts[c] = wxString();
        checks[SC::AxisInvertedCheck] = false;
        selections[SC::AxisChoice] = 0;
        selections[SC::InputChoice] = 0;
    }
    bool ValidateProbeSettings(SettingsValues& values) override {
        return ReadProbeEntries({texts[SC::ToolOffsetXEntry], texts[SC::ToolOffsetYEntry],
                                 texts[SC::ToolOffsetZEntry], texts[SC::FindCornerSafeZEntry],
                                 texts[SC::FindCornerProbeZEntry]},
                                values)
            .empty();
    }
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

