// One range for each value: settings.ini's load, an imported file and the settings tab accept
// exactly the same values (the rows of common/SettingRangeRows.h), so a value the tab accepts
// always loads again; and an Apply is in settings.ini at once, so a crash right after it (the
// store reopened from disk without a close) keeps the value.

#include <gtest/gtest.h>
#include <wx/defs.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "SettingsWindowFake.h"
#include "common/SettingRangeRows.h"
#include "core/ConfigExchange.h"
#include "core/SettingsKeys.h"
#include "core/SettingsStore.h"
#include "core/SettingsTestFakes.h"
#include "platform/NumberText.h"
#include "settings/BoardSettings.h"
#include "settings/SettingsEntries.h"

namespace {

using SC = SettingsControl;

std::pair<std::string, std::string> GroupAndKey(const char* path) {
    const std::string p(path);
    const size_t slash = p.find('/', 1);
    return {p.substr(1, slash - 1), p.substr(slash + 1)};
}

// An ini text holding `values` ("Group/Key" -> text), each group once.
std::string Ini(const std::map<std::string, std::string>& values) {
    std::map<std::string, std::string> groups;
    for (const auto& [path, text] : values) {
        const size_t slash = path.find('/');
        groups[path.substr(0, slash)] += path.substr(slash + 1) + "=" + text + "\n";
    }
    std::string ini;
    for (const auto& [group, lines] : groups)
        ini += "[" + group + "]\n" + lines;
    return ini;
}

// The value of `path` in an ini text.
std::optional<double> ValueIn(const std::string& ini, const char* path) {
    const auto [group, key] = GroupAndKey(path);
    std::istringstream in(ini);
    std::string line, current;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') {
            current = line.substr(1, line.find(']') - 1);
        } else if (current == group && line.rfind(key + "=", 0) == 0) {
            double value = 0;
            if (numtext::ParseDouble(line.substr(key.size() + 1), value))
                return value;
        }
    }
    return std::nullopt;
}

bool Same(std::optional<double> got, double want) {
    return got && std::fabs(*got - want) <= 1e-6 * std::max(1.0, std::fabs(want));
}

std::string Text(double value) { return numtext::FormatG(value); }

class ChosenFile : public IConfigExchangeView {
  public:
    explicit ChosenFile(wxString path) : path_(std::move(path)) {}
    bool ChooseFile(const ConfigFileDialog&, wxString& path) override {
        path = path_;
        return true;
    }
    void ShowMessage(const wxString& text, const wxString&, MessageKind) override { shown = text; }
    wxString shown;

  private:
    wxString path_;
};

class SettingRanges : public SettingsFolder {
  protected:
    // A file holding the row's value as settings.ini: what the next start takes, read back
    // through the save it then makes.
    std::optional<double> LoadedFromFile(const char* path, double value) {
        dir.Write("settings.ini", Ini({{GroupAndKey(path).first + "/" + GroupAndKey(path).second,
                                        Text(value)}}));
        return ValueAfterAStart(path);
    }
    // The same file imported from elsewhere, then the restart the import asks for.
    std::optional<double> LoadedAfterImport(const char* path, double value) {
        std::filesystem::remove(dir.Path() / "settings.ini");
        // An importable file holds every key a save writes (here 1, the X and Y steps 80).
        std::map<std::string, std::string> values;
        for (const wxString& key : MissingSavedKeys(*ReadSettingsFile("no-such-file.ini").config))
            values[std::string(key.utf8_str()).substr(1)] = "1";
        values["Motion/XStepsPerMm"] = values["Motion/YStepsPerMm"] = "80";
        values[GroupAndKey(path).first + "/" + GroupAndKey(path).second] = Text(value);
        dir.Write("chosen.ini", Ini(values));
        {
            MachineConfig running = DefaultMachineConfig();
            SettingsStore store(running);
            ChosenFile view((dir.Path() / "chosen.ini").string());
            ConfigExchange(store, view).ImportConfig(false);
            EXPECT_EQ(view.shown, "message.config_imported_restart") << path;
        }
        return ValueAfterAStart(path);
    }
    std::optional<double> ValueAfterAStart(const char* path) {
        MachineConfig machine = DefaultMachineConfig();
        SettingsStore store(machine);
        WarningCatcher notices;  // the refused values' notice
        store.LoadSettings();
        EXPECT_TRUE(store.SaveSettings()) << path;
        return ValueIn(File(), path);
    }

    // Whether the settings tab takes `value` for the row's key, typed as "%g" writes it.
    bool TabAccepts(const char* path, double value) {
        const std::string p(path);
        const wxString typed = Text(value);
        MachineConfig machine = DefaultMachineConfig();
        SettingsWindowFake window;
        NoBoard board;
        BoardSettingsApply apply(machine, window, board);
        for (const char* axis : {"X", "Y", "Z"}) {
            const struct {
                const char* suffix;
                SC entry;
            } fields[] = {{"StepsPerMm", SC::AxisStepsEntry},
                          {"MaxSpeedMmMin", SC::AxisSpeedEntry},
                          {"MaxAccelMmS2", SC::AxisAccelEntry}};
            for (const auto& f : fields) {
                if (p != std::string("/Motion/") + axis + f.suffix)
                    continue;
                window.selections[SC::AxisChoice] = *axis - 'X';
                apply.ShowAxis(axis);
                window.texts[f.entry] = typed;
                return apply.Apply(kGroupAxis, false, false);
            }
        }
        const std::map<std::string, SC> aAxis = {{"/Motion/AStepsPerDeg", SC::AStepsEntry},
                                                 {"/Motion/AMaxSpeedDegMin", SC::ASpeedEntry},
                                                 {"/Motion/AMaxAccelDegS2", SC::AAccelEntry}};
        if (const auto it = aAxis.find(p); it != aAxis.end()) {
            window.texts[it->second] = typed;
            return apply.Apply(kGroupAAxis, false, false);
        }
        const std::map<std::string, ImmediateEntry> immediate = {
            {"/Motion/SafeZMm", ImmediateEntry::SafeZ},
            {"/Motion/JunctionDeviationMm", ImmediateEntry::JunctionDeviation},
            {"/Motion/JerkMaxMmS3", ImmediateEntry::Jerk},
            {"/Spindle/MaxRpm", ImmediateEntry::MaxRpm},
            {"/Spindle/DwellMs", ImmediateEntry::SpinUpDwell}};
        if (const auto it = immediate.find(p); it != immediate.end()) {
            const std::optional<double> got = ParseImmediateEntry(it->second, typed);
            return Same(got, value);
        }
        if (p == "/Probe/FindCornerDiameterMm") {
            // The jog panel's diameter entry, taken by a save.
            SettingsStore store(machine);
            window.texts[SC::FindCornerDiameterEntry] = typed;
            window.texts[SC::FindCornerSafeZEntry] = "10";
            window.texts[SC::FindCornerProbeZEntry] = "-5";
            store.SetView(&window);
            return store.SaveSettings() && Same(ValueIn(File(), path), value);
        }
        // The probe page: the row's entry typed, the others acceptable.
        ProbeEntryTexts texts{"0", "0", "0", "10", "-5"};
        if (p == "/Probe/ToolOffsetXmm") texts.offsetX = typed;
        if (p == "/Probe/ToolOffsetYmm") texts.offsetY = typed;
        if (p == "/Probe/ToolOffsetZmm") texts.offsetZ = typed;
        if (p == "/Probe/FindCornerSafeZmm") {
            texts.safeZ = typed;
            texts.probeZ = "-10000";
        }
        if (p == "/Probe/FindCornerProbeZmm") {
            texts.probeZ = typed;
            texts.safeZ = "10000";
        }
        SettingsValues values;
        return ReadProbeEntries(texts, values).empty();
    }
};

// The table holds the range of every row and nothing else has one.
TEST_F(SettingRanges, EachValueHasItsOneRangeInTheKeyTable) {
    for (const SettingRangeRow& row : kSettingRangeRows) {
        const SettingKey* key = FindSettingKey(row.path);
        ASSERT_NE(key, nullptr) << row.path;
        EXPECT_EQ(key->lowest, row.lowest) << row.path;
        EXPECT_EQ(key->highest, row.highest) << row.path;
        EXPECT_NE(key->unit, ValueUnit::None) << row.path << ": its range is shown with a unit";
    }
    for (const SettingKey& key : SettingsKeyTable()) {
        if (std::isinf(key.lowest) && std::isinf(key.highest))
            continue;
        const bool listed = std::any_of(std::begin(kSettingRangeRows), std::end(kSettingRangeRows),
                                        [&](const SettingRangeRow& r) {
                                            return std::string(r.path) == key.path;
                                        });
        EXPECT_TRUE(listed) << key.path << " has a range the rows do not check";
    }
    EXPECT_EQ(FindSettingKey("/Motion/NoSuchKey"), nullptr);
}

// Both ends of every range, and one value beyond each: the file, the import and the tab agree
// on every one (whatever the tab takes loads again, and what the tab refuses never loads).
TEST_F(SettingRanges, TheFileTheImportAndTheTabTakeTheSameValues) {
    for (const SettingRangeRow& row : kSettingRangeRows) {
        for (const RangeProbe& probe : RangeProbes(row)) {
            SCOPED_TRACE(std::string(row.path) + "=" + Text(probe.value));
            EXPECT_EQ(Same(LoadedFromFile(row.path, probe.value), probe.value), probe.inside)
                << "the file";
            EXPECT_EQ(Same(LoadedAfterImport(row.path, probe.value), probe.value), probe.inside)
                << "the import";
            // The probe page's heights have a rule of their own besides the range: safe Z above
            // the probing Z. The lowest safe Z and the highest probing Z have no partner.
            const std::string p(row.path);
            const bool pairRefuses =
                (p == "/Probe/FindCornerSafeZmm" && probe.value == row.lowest) ||
                (p == "/Probe/FindCornerProbeZmm" && probe.value == row.highest);
            EXPECT_EQ(TabAccepts(row.path, probe.value), probe.inside && !pairRefuses)
                << "the tab";
        }
    }
}

// The range a refusal names, in the display unit, is one the tab takes at both of its ends.
TEST_F(SettingRanges, TheRangeShownInEitherUnitIsTheOneTheTabTakes) {
    LoadIniIntoTranslations(QUILM_SOURCE_DIR "/resources/ui_en.ini");
    struct Case {
        ImmediateEntry entry;
        bool inches;
        const char* range;
    };
    const Case cases[] = {
        {ImmediateEntry::SafeZ, false, "0.001 to 10000 mm"},
        {ImmediateEntry::SafeZ, true, "0.0000393701 to 393.7 in"},
        {ImmediateEntry::JunctionDeviation, false, "0.0001 to 10 mm"},
        {ImmediateEntry::JunctionDeviation, true, "0.00000393701 to 0.3937 in"},
        {ImmediateEntry::Jerk, true, "0.0393701 to 39370078 in/s\u00b3"},
        {ImmediateEntry::MaxRpm, true, "1 to 1000000 rpm"},
        {ImmediateEntry::SpinUpDwell, false, "a whole number from 0 to 600000 ms"},
    };
    for (const Case& c : cases) {
        inchMode = c.inches ? 1 : 0;
        const wxString range = RangeText(ImmediateEntryKey(c.entry));
        EXPECT_EQ(range, wxString::FromUTF8(c.range));
        // The two numbers of the text, typed as they stand.
        std::istringstream words(std::string(range.utf8_str()));
        std::string word;
        std::vector<std::string> numbers;
        while (words >> word) {
            double ignored = 0;
            if (numtext::ParseDouble(word, ignored))
                numbers.push_back(word);
        }
        ASSERT_EQ(numbers.size(), 2u) << range;
        for (const std::string& n : numbers)
            EXPECT_TRUE(ParseImmediateEntry(c.entry, n).has_value()) << n << " of " << range;
    }
    EXPECT_EQ(RefusalText("Max RPM", " 1e9 ", ImmediateEntryKey(ImmediateEntry::MaxRpm)),
              wxString::FromUTF8("Max RPM: \u201c1e9\u201d is not accepted (allowed: 1 to "
                                 "1000000 rpm)."));
    TranslationTable.clear();
}

// The operator's Apply writes settings.ini at once: a crash right after it (no close, the store
// of the next start reading the file as the crash left it) keeps the value. A probe entry being
// typed elsewhere neither blocks that save nor reaches the file.
TEST_F(SettingRanges, AnAppliedValueSurvivesACrashRightAfterTheApply) {
    dir.Write("settings.ini", "[Motion]\nXStepsPerMm=272\nYStepsPerMm=353\n");
    SettingsStore store(config);
    SettingsWindowFake window;
    window.onSelectFirstAxis = [] {};
    store.SetView(&window);
    store.LoadSettings();
    window.texts[SC::FindCornerSafeZEntry] = "abc";  // half-typed on the probe page

    struct SavingBoard : NoBoard {
        explicit SavingBoard(SettingsStore& s) : store(s) {}
        bool SaveSettings() override {
            return store.SaveSettings(SettingsStore::SaveScope::HeldValues);
        }
        SettingsStore& store;
    } board(store);
    BoardSettingsApply apply(config, window, board);
    apply.ShowAxis("X");
    window.texts[SC::AxisStepsEntry] = "300";
    ASSERT_TRUE(apply.Apply(kGroupAxis, true, false));
    ASSERT_EQ(window.status.size(), 1u);
    EXPECT_TRUE(window.status[0].Contains("settings_stored_saved")) << window.status[0];

    // The crash: nothing more of this process runs; the next start reads the disk.
    MachineConfig next = DefaultMachineConfig();
    SettingsStore restarted(next);
    restarted.LoadSettings();
    EXPECT_FLOAT_EQ(next.xStepsPerMm, 300);
    EXPECT_FLOAT_EQ(next.yStepsPerMm, 353);
    EXPECT_DOUBLE_EQ(restarted.Values().findCornerSafeZmm, 10) << "the half-typed entry";
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "settings.ini.tmp"));
}

}  // namespace
