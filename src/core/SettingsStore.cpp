/*
 * Loads settings.ini into MachineConfig, SettingsValues and the process-wide language index and
 * inch flag, and writes them back. A load gets the file through ReadSettingsAtStart and walks
 * SettingsKeyTable once. For each row, ReadKey dispatches on the row's target to read, correct and
 * range-check the value. It collects refusals in refusedValues_ and shows them in one notice once
 * the walk ends. A save is refused while an imported configuration is pending or a damaged file is
 * held. Otherwise it rewrites the file through RewriteSettingsFile: it drops obsolete groups,
 * optionally takes the latest control values, and writes every row with WriteKey. The axis limits
 * snapshot is guarded by publishedLock_, and the constructor and every completed load republish
 * it.
 */
#include "core/SettingsStore.h"

#include <wx/fileconf.h>
#include <wx/log.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "core/Languages.h"
#include "core/LogFile.h"
#include "core/TrFormat.h"
#include "core/Translation.h"
#include "core/Units.h"
#include "platform/NumberText.h"

namespace {

// Merges several lambdas into one visitor, so std::visit calls the lambda whose parameter matches
// the active alternative of a SettingTarget.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Spelled out: clang before 17 does not deduce an aggregate's template arguments by itself.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// The numtext parsers take UTF-8 std::string, so entry and file text is converted before parsing.
std::string Utf8(const wxString& text) {
    return std::string(text.utf8_str());
}

// Gives nullopt both for a missing key and for text that does not parse; callers tell the two
// apart afterwards with HasEntry.
std::optional<double> ReadReal(const wxFileConfig& file, const char* path) {
    wxString text;
    double value = 0;
    if (!file.Read(path, &text) || !numtext::ParseDouble(Utf8(text), value))
        return std::nullopt;
    return value;
}

std::optional<long> ReadLong(const wxFileConfig& file, const char* path) {
    wxString text;
    long value = 0;
    if (!file.Read(path, &text) || !numtext::ParseLong(Utf8(text), value))
        return std::nullopt;
    return value;
}

// Narrows a read long to int; where long is 64 bits, 3000000000 gives nullopt instead of a wrapped
// value.
std::optional<int> ToInt(std::optional<long> value) {
    if (!value || *value < INT_MIN || *value > INT_MAX)
        return std::nullopt;
    return int(*value);
}

// The same text form the load parses back, so a saved real reads again as the same number.
wxString RealText(double value) {
    return wxString(numtext::FormatG(value));
}
wxString IntText(long value) {
    return wxString::Format("%ld", value);
}

}  // namespace

// Index 0, 1 and 2 of each array hold X, Y and Z; the rotary A axis is not part of the snapshot.
AxisLimitsSnapshot AxisLimitsFromConfig(const MachineConfig& c) {
    AxisLimitsSnapshot s;
    s.stepsPerMm[0] = c.xStepsPerMm;
    s.stepsPerMm[1] = c.yStepsPerMm;
    s.stepsPerMm[2] = c.zStepsPerMm;
    s.maxSpeedMmMin[0] = c.xMaxSpeedMmMin;
    s.maxSpeedMmMin[1] = c.yMaxSpeedMmMin;
    s.maxSpeedMmMin[2] = c.zMaxSpeedMmMin;
    s.maxAccelMmS2[0] = c.xMaxAccelMmS2;
    s.maxAccelMmS2[1] = c.yMaxAccelMmS2;
    s.maxAccelMmS2[2] = c.zMaxAccelMmS2;
    return s;
}

// Publishing here means AxisLimits answers with the configuration's current values even when no
// settings file is ever loaded.
SettingsStore::SettingsStore(MachineConfig& config, SettingsFileOps& files)
    : config_(config), files_(files) {
    PublishAxisLimits();
}

AxisLimitsSnapshot SettingsStore::AxisLimits() const {
    std::lock_guard<std::mutex> g(publishedLock_);
    return axisLimits_;
}

// The snapshot is built before the lock is taken, so the lock is held only for the copy.
void SettingsStore::PublishAxisLimits() {
    const AxisLimitsSnapshot s = AxisLimitsFromConfig(config_);
    std::lock_guard<std::mutex> g(publishedLock_);
    axisLimits_ = s;
}

// ---- Load --------------------------------------------------------------------------------------

void SettingsStore::LoadSettings() {
    // Without a file every value keeps its start value, settingsLoaded_ stays false and the view
    // is not filled.
    if (!files_.Exists(kSettingsFile))
        return;
    const SettingsFileRead read = ReadSettingsAtStart();
    startFileState_ = read.state;
    // Remembered for SaveSettings, which refuses to write over a damaged file while this flag is
    // set.
    holdDamagedFile_ = read.Damaged();
    if (holdDamagedFile_) {
        LogTagged("CONFIG", "settings.ini danado al arrancar (" + SettingsFileProblem(read) +
                                "): no se guarda encima sin permiso del operador");
    }
    // A file that could not be read at all leaves every start value; of one with a bad line or
    // a cut last line the good lines are read.
    if (!read.keptText)
        return;
    const wxFileConfig* file = read.config.get();
    // Cleared so that refusals from an earlier load are not reported again.
    refusedValues_.clear();

    // Old files hold the X limit keys; newer ones "/Safety/Limits*". Both feed one pair (the
    // newer keys read last win), which goes to the X, Y and Z limit inputs alike.
    uint8_t limitPair[2] = {config_.xLimitEnabled, config_.xLimitInverted};
    for (const SettingKey& key : SettingsKeyTable())
        ReadKey(*file, key, limitPair);
    // Applied only after the whole walk, so the last key read (the newer "/Safety/Limits*" one)
    // decides all three axes.
    config_.xLimitEnabled = config_.yLimitEnabled = config_.zLimitEnabled = limitPair[0];
    config_.xLimitInverted = config_.yLimitInverted = config_.zLimitInverted = limitPair[1];

    // Publishing comes after every row is read, so the snapshot holds the loaded steps, speeds and
    // accelerations rather than the start values.
    settingsLoaded_ = true;
    PublishAxisLimits();
    ShowLoadedValues();
    if (!refusedValues_.empty()) {
        wxString list;
        for (const wxString& line : refusedValues_)
            list += "\n" + line;
        WarnAndLog(TrFormat("message.settings_values_refused", list));
    }
    if (!read.duplicates.empty()) {
        wxString list;
        // Each duplicate is logged and named; the value in use is the one from the later line,
        // usedLine.
        for (const SettingsFileRead::Duplicate& d : read.duplicates) {
            LogTagged("CONFIG", wxString::Format("%s repetida en las lineas %zu y %zu: se usa la %zu",
                                                 d.path, d.firstLine, d.usedLine, d.usedLine));
            list += "\n" + TrFormat("message.settings_key_twice", d.path, int(d.firstLine),
                                    int(d.usedLine));
        }
        WarnAndLog(TrFormat("message.settings_keys_twice", list));
    }
}

// Legacy rows are read exactly like Saved rows; only Removed rows are skipped, so a migrated key
// can still feed its target.
void SettingsStore::ReadKey(const wxFileConfig& file, const SettingKey& key, uint8_t limitPair[2]) {
    if (key.role == KeyRole::Removed)
        return;
    const bool reset = key.absent == OnAbsent::Reset;

    // Reals: a missing, unreadable or (for a float field) out-of-range value keeps the field
    // or takes the row's start value; a value that was read is corrected.
    // A corrected value outside the row's meaningful range is refused the same way, with the
    // reason in the log and in the notice after the load.
    // A value that is there but refused (no number, nan, inf, beyond a float for a float field)
    // is named in the notice as an out-of-range one is.
    auto real = [&](auto&& store, bool toFloat) {
        std::optional<double> v = ReadReal(file, key.path);
        // A double can hold what a float cannot: "1e40" parses, but float(1e40) is infinite, so
        // the value is dropped and then refused because the entry exists.
        if (v && toFloat && !std::isfinite(float(*v)))
            v.reset();
        if (v)
            v = CorrectReal(key, *v);
        // A key that is absent is never refused, only kept or reset; a key that is present but
        // unusable is refused, whatever its row's absent rule.
        if ((v && !InMeaningfulRange(key, *v)) || (!v && file.HasEntry(key.path))) {
            RefuseValue(file, key);
            v.reset();
        }
        // Keep rows leave the field untouched; Reset rows store resetValue whenever no usable
        // value came out.
        if (!v && !reset)
            return;
        store(v ? *v : key.resetValue);
    };
    // Whole numbers: one that is there but does not read (or, for an int field, does not fit)
    // is named too.
    auto whole = [&](bool asInt) -> std::optional<long> {
        // With asInt false there is no fit check; the 8- and 16-bit targets keep only the low bits
        // later.
        std::optional<long> v = ReadLong(file, key.path);
        if (v && asInt && !ToInt(v))
            v.reset();
        if (!v && file.HasEntry(key.path))
            RefuseValue(file, key);
        return v;
    };
    // Integer rows get their correction but no meaningful-range check, unlike reals.
    auto integer = [&](auto&& store) {
        if (const std::optional<long> v = whole(false))
            store(CorrectInteger(key, *v));
    };

    std::visit(
        Overloaded{
            [](std::monostate) {},
            [&](float MachineConfig::*f) { real([&](double v) { config_.*f = float(v); }, true); },
            [&](uint8_t MachineConfig::*f) {
                // Only the low byte survives: 300 becomes 300 & 0xFF = 44.
                integer([&](long v) { config_.*f = uint8_t(v & 0xFF); });
            },
            [&](uint16_t MachineConfig::*f) {
                integer([&](long v) { config_.*f = uint16_t(v & 0xFFFF); });
            },
            [&](double SettingsValues::*f) { real([&](double v) { values_.*f = v; }, false); },
            [&](bool SettingsValues::*f) { integer([&](long v) { values_.*f = v != 0; }); },
            [&](int SettingsValues::*f) {
                // The value must fit an int before it is corrected; it is not range-checked.
                if (const auto v = whole(true)) {
                    values_.*f = int(CorrectInteger(key, *v));
                }
            },
            [&](wxString SettingsValues::*f) {
                wxString text;
                // A present entry is taken as written, even when empty; only a missing one under
                // Reset becomes empty text.
                if (file.Read(key.path, &text)) {
                    values_.*f = text;
                } else if (reset) {
                    values_.*f = wxString();
                }
            },
            [&](KeySlot slot) {
                if (const auto v = whole(true)) {
                    // Key codes are stored uncorrected once they fit an int; 0 stays the unbound
                    // code.
                    values_.keyCodes[slot.index] = *v;
                }
            },
            [&](SpecialValue special) {
                wxString text;
                switch (special) {
                    case SpecialValue::Language:
                        // The same rule as the reading at start, so that both agree.
                        if (file.Read(key.path, &text))
                            languageIndex = LanguageIndexFromSetting(text);
                        break;
                    case SpecialValue::Units:
                        if (file.Read(key.path, &text))
                            inchMode = text.IsSameAs("in", false) ? 1 : 0;
                        break;
                    case SpecialValue::BoardAddress:
                        if (file.Read(key.path, &text))
                            ParseBoardAddress(text, config_.boardAddress);
                        break;
                    case SpecialValue::BoardPort:
                        // The port reads ReadLong directly, so "0", "70000" and text that is no
                        // number all get the range message; a missing key logs nothing and keeps
                        // the port.
                        if (const auto v = ReadLong(file, key.path); v && *v >= 1 && *v <= 65535) {
                            config_.boardPort = uint16_t(*v);
                        } else if (file.Read(key.path, &text)) {
                            LogTagged("CONFIG", wxString::Format("%s=%s fuera de rango (1 a 65535)"
                                                                 ": no se usa", key.path, text));
                            refusedValues_.push_back(TrFormat("message.settings_value_range",
                                                              wxString(key.path), text,
                                                              wxString("1"), wxString("65535")));
                        }
                        break;
                    case SpecialValue::LimitsEnabled:
                    case SpecialValue::LimitsInverted:
                        // These go into the shared pair, not into config_, and are masked to a
                        // byte like the other 8-bit fields.
                        if (const auto v = whole(false)) {
                            limitPair[special == SpecialValue::LimitsEnabled ? 0 : 1] =
                                uint8_t(*v & 0xFF);
                        }
                        break;
                    case SpecialValue::SpinUpDwellMs:
                        // The dwell gets the full path: it must fit an int, is corrected, then
                        // must lie in the row's range before it is published.
                        if (const auto v = whole(true)) {
                            const long ms = CorrectInteger(key, *v);
                            if (InMeaningfulRange(key, double(ms)))
                                SetSpinUpDwellMs(int(ms));
                            else
                                RefuseValue(file, key);
                        }
                        break;
                }
            },
        },
        key.target);
}

// Rereads the raw text for the message. A row with either end unbounded is reported as not a
// number; only a row with both ends finite names its range.
void SettingsStore::RefuseValue(const wxFileConfig& file, const SettingKey& key) {
    wxString text;
    file.Read(key.path, &text);
    if (!std::isfinite(key.lowest) || !std::isfinite(key.highest)) {
        // A whole number, or a real without a range of its own.
        LogTagged("CONFIG", wxString::Format("%s=%s no es un numero valido: no se usa", key.path,
                                             text));
        refusedValues_.push_back(
            TrFormat("message.settings_value_not_number", wxString(key.path), text));
        return;
    }
    const wxString lowest = RealText(key.lowest), highest = RealText(key.highest);
    LogTagged("CONFIG", wxString::Format("%s=%s fuera de rango (%s a %s): no se usa", key.path,
                                         text, lowest, highest));
    refusedValues_.push_back(
        TrFormat("message.settings_value_range", wxString(key.path), text, lowest, highest));
}

// Without a view this does nothing; the loaded values still stand in config_ and values_.
void SettingsStore::ShowLoadedValues() {
    if (view_ == nullptr)
        return;
    ISettingsView& v = *view_;
    using SC = SettingsControl;

    v.Select(SC::LanguageChoice, languageIndex);
    v.Select(SC::UnitsChoice, inchMode ? 1 : 0);
    v.SetText(SC::IpEntry, FormatBoardAddress(config_.boardAddress));
    v.SetText(SC::PortEntry, wxString::Format("%u", unsigned(config_.boardPort)));
    v.SetCheck(SC::SCurveCheck, values_.sCurveEnabled);
    v.SetText(SC::MaxRpmEntry, numtext::FormatFixed(values_.maxRpm, 0));
    v.SetText(SC::DwellEntry, wxString::Format("%d", SpinUpDwellMs()));

    v.SetCheck(SC::ASlaveCheck, config_.aSlave != 0);
    v.SetCheck(SC::ADirInvertedCheck, config_.aSlaveInverted != 0);
    bool slaved = false;
    // Reads back the box just set; if the view cannot report it, the A axis is treated as not
    // slaved and its own controls are enabled.
    v.EnableAxisAControls(!(v.GetCheck(SC::ASlaveCheck, slaved) && slaved));
    // Degrees: never converted to inches.
    v.SetText(SC::AStepsEntry, numtext::FormatFixed(config_.aStepsPerDeg, 3));
    v.SetText(SC::ASpeedEntry, numtext::FormatFixed(config_.aMaxSpeedDegMin, 1));
    v.SetText(SC::AAccelEntry, numtext::FormatFixed(config_.aMaxAccelDegS2, 1));
    v.SelectFirstAxis();

    // After a load the X, Y and Z inputs hold one pair, so showing the first input shows all of
    // them.
    v.Select(SC::InputChoice, 0);  // the limit inputs
    v.SetCheck(SC::InputEnabledCheck, config_.xLimitEnabled != 0);
    v.SetCheck(SC::InputInvertedCheck, config_.xLimitInverted != 0);

    v.RefreshCaptureButtons();
    v.Select(SC::RemoteTypeChoice, values_.remoteType);
    v.UpdateRemoteDeviceLabel();
    v.BuildRemoteKeypad();

    // The length entries are shown here, in display units.
    RefreshUnitFields();
}

// The values stay in millimetres; only the shown text changes, formatted by FormatLength with each
// entry's own number of decimals.
void SettingsStore::RefreshUnitFields() {
    if (view_ == nullptr)
        return;
    using SC = SettingsControl;
    view_->RefreshUnitLabels();
    const struct {
        SC control;
        double mm;
        int decimals;
    } lengths[] = {
        {SC::JunctionDeviationEntry, values_.junctionDeviationMm, 3},
        {SC::JerkEntry, values_.jerkMaxMmS3, 0},
        {SC::SafeZEntry, values_.safeZMm, 1},
        {SC::ToolOffsetXEntry, values_.toolOffsetXmm, 2},
        {SC::ToolOffsetYEntry, values_.toolOffsetYmm, 2},
        {SC::ToolOffsetZEntry, values_.toolOffsetZmm, 2},
        {SC::FindCornerSafeZEntry, values_.findCornerSafeZmm, 2},
        {SC::FindCornerProbeZEntry, values_.findCornerProbeZmm, 2},
        {SC::FindCornerDiameterEntry, values_.findCornerDiameterMm, 2},
    };
    for (const auto& l : lengths)
        view_->SetText(l.control, FormatLength(l.mm, l.decimals));
}

// False without a view or when the entry cannot be read; otherwise ParseShownLength decides and
// writes millimetres into mm.
bool SettingsStore::ReadLengthEntry(double& mm) const {
    wxString text;
    if (view_ == nullptr || !view_->GetText(SettingsControl::FindCornerDiameterEntry, text)) {
        return false;
    }
    return ParseShownLength(text, values_.findCornerDiameterMm, 2, mm);
}

// ---- Save --------------------------------------------------------------------------------------

bool SettingsStore::SaveSettings(SaveScope scope, SaveFailureReport report) {
    // The checks run in order: an imported configuration warns the operator; a held damaged file
    // only logs; then entry validation; only then is the file written.
    if (configImported_) {
        // The operator is told, with the way out: the refused change is not silently lost.
        LogTagged("CONFIG",
                  "settings.ini no se guarda: hay una configuracion importada que se "
                  "aplica al reiniciar");
        WarnAndLog(Tr("message.settings_not_saved_imported"));
        return false;
    }
    if (holdDamagedFile_) {
        LogTagged("CONFIG",
                  "settings.ini no se guarda: estaba danado al arrancar y el operador pidio "
                  "conservarlo");
        return false;
    }
    // Only WithEntries validates; a refused validation returns false without marking
    // lastSaveFailed_, since nothing was written.
    if (scope == SaveScope::WithEntries && view_ != nullptr &&
        !view_->ValidateProbeSettings(values_))
        return false;
    if (WriteThroughTemp(scope))
        return true;
    // Nothing half-written stays behind; settings.ini keeps its previous content.
    lastSaveFailed_ = true;
    // The other report mode logs and prints to stderr instead of showing a warning, with the same
    // translated text.
    if (report == SaveFailureReport::Warn) {
        WarnAndLog(Tr("log.ini_write_failed"));
    } else {
        const wxString text = Tr("log.ini_write_failed");
        LogTagged("AVISO", text);
        std::fprintf(stderr, "Quilm: %s\n", static_cast<const char*>(text.utf8_str()));
        std::fflush(stderr);
    }
    return false;
}

bool SettingsStore::WriteThroughTemp(SaveScope scope) {
    // The copy keeps the keys this version does not write; of a file damaged at start that the
    // operator let go, its readable lines.
    const bool written = RewriteSettingsFile(files_, [&](wxFileConfig& file) {
        for (const char* group : ObsoleteSettingsGroups())
            file.DeleteGroup(group);
        if (scope == SaveScope::WithEntries)
            TakeLatestControlValues();
        for (const SettingKey& key : SettingsKeyTable())
            WriteKey(file, key);
    });
    if (!written)
        return false;
    // A successful write clears an earlier failure and marks the file sound, since it was written
    // whole.
    lastSaveFailed_ = false;
    startFileState_ = SettingsFileState::Ok;  // written whole
    return true;
}

// Each value is taken only when its control can be read, parses and is in range; otherwise the
// held value stays, so "abc" in the rpm entry leaves maxRpm unchanged.
void SettingsStore::TakeLatestControlValues() {
    if (view_ == nullptr)
        return;
    using SC = SettingsControl;
    // Each is taken only inside its key's range, so a save never writes what the next load
    // refuses.
    double mm = 0;
    if (ReadLengthEntry(mm) && InMeaningfulRange(SettingKeyOf("/Probe/FindCornerDiameterMm"), mm))
        values_.findCornerDiameterMm = mm;
    bool checked = false;
    if (view_->GetCheck(SC::SCurveCheck, checked))
        values_.sCurveEnabled = checked;
    wxString text;
    double rpm = 0;
    if (view_->GetText(SC::MaxRpmEntry, text) && numtext::ParseDouble(Utf8(text), rpm) &&
        InMeaningfulRange(SettingKeyOf("/Spindle/MaxRpm"), rpm)) {
        values_.maxRpm = rpm;
    }
    long ms = 0;
    if (view_->GetText(SC::DwellEntry, text) && numtext::ParseLong(Utf8(text), ms) &&
        InMeaningfulRange(SettingKeyOf("/Spindle/DwellMs"), double(ms))) {
        SetSpinUpDwellMs(int(ms));
    }
}

// Legacy and Removed rows are deleted; false keeps their group even when it becomes empty, so
// other keys in it stay untouched.
void SettingsStore::WriteKey(wxFileConfig& file, const SettingKey& key) const {
    if (key.role != KeyRole::Saved) {
        file.DeleteEntry(key.path, false);
        return;
    }
    std::optional<wxString> text = std::visit(
        Overloaded{
            [](std::monostate) -> std::optional<wxString> { return std::nullopt; },
            [&](float MachineConfig::*f) -> std::optional<wxString> {
                return RealText(config_.*f);
            },
            [&](uint8_t MachineConfig::*f) -> std::optional<wxString> {
                return IntText(config_.*f);
            },
            [&](uint16_t MachineConfig::*f) -> std::optional<wxString> {
                return IntText(config_.*f);
            },
            [&](double SettingsValues::*f) -> std::optional<wxString> {
                return RealText(values_.*f);
            },
            [&](bool SettingsValues::*f) -> std::optional<wxString> {
                return wxString(values_.*f ? "1" : "0");
            },
            [&](int SettingsValues::*f) -> std::optional<wxString> { return IntText(values_.*f); },
            [&](wxString SettingsValues::*f) -> std::optional<wxString> { return values_.*f; },
            [&](KeySlot slot) -> std::optional<wxString> {
                return IntText(values_.keyCodes[slot.index]);
            },
            [&](SpecialValue special) -> std::optional<wxString> {
                // Without a usable address and port the file keeps what it has.
                const bool linkSet = config_.boardAddress != 0 && config_.boardPort != 0;
                switch (special) {
                    case SpecialValue::Language:
                        return wxString(LanguageAt(languageIndex).code);
                    case SpecialValue::Units: {
                        // A unit picked for the next start is saved in place of the running one,
                        // so the current session keeps its unit until restart.
                        const bool inches = values_.pendingUnits.value_or(inchMode != 0);
                        return wxString(inches ? "in" : "mm");
                    }
                    case SpecialValue::BoardAddress:
                        if (!linkSet)
                            return std::nullopt;
                        return FormatBoardAddress(config_.boardAddress);
                    case SpecialValue::BoardPort:
                        if (!linkSet)
                            return std::nullopt;
                        return IntText(config_.boardPort);
                    case SpecialValue::LimitsEnabled:
                        // Only the X pair is written; a load copies it to all three axes.
                        return IntText(config_.xLimitEnabled);
                    case SpecialValue::LimitsInverted:
                        return IntText(config_.xLimitInverted);
                    case SpecialValue::SpinUpDwellMs:
                        return IntText(SpinUpDwellMs());
                }
                return std::nullopt;
            },
        },
        key.target);
    // A row that yields no text, a monostate row or an unset link, leaves any existing entry as it
    // is.
    if (text)
        file.Write(key.path, *text);
}
