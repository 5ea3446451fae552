/*
 * Converts settings values between their file unit and the display unit (millimetres or inches,
 * chosen by inchMode) and turns each key's range into text that can be shown. A typed number goes
 * through InRange: it is converted back to the file unit and checked against the key's own range,
 * so the tab and the loader agree. The immediate entries are looked up in one table that ties each
 * entry to its settings key, label, decimals and control. The key's target then says whether the
 * value lives in SettingsValues or in the store's spin-up dwell. The probe-page readers parse into
 * copies and write only when every entry passed. SettingsChoices stores a choice and saves it
 * through its callbacks.
 */
#include "settings/SettingsEntries.h"

#include <algorithm>
#include <cmath>

#include "core/Languages.h"
#include "core/SettingsStore.h"
#include "core/TrFormat.h"
#include "core/Translation.h"
#include "core/Units.h"
#include "platform/NumberText.h"

namespace {

// Only length-based units scale with inches; degrees, rpm, milliseconds and unitless values are
// shown as stored.
bool ChangesWithInches(ValueUnit unit) {
    switch (unit) {
    case ValueUnit::Length:
    case ValueUnit::StepsPerLength:
    case ValueUnit::LengthPerMin:
    case ValueUnit::LengthPerS2:
    case ValueUnit::LengthPerS3: return true;
    default: return false;
    }
}

// A range end with six significant digits and no exponent, moved inwards to that precision
// (`up` for a lowest end) so that the number shown is itself inside the range.
wxString RangeEnd(double value, bool up) {
    // Zero would send log10 to minus infinity and a non-finite value has no magnitude, so both are
    // formatted as they are.
    if (value == 0 || !std::isfinite(value))
        return wxString(numtext::FormatG(value));
    // Six significant digits: 1000000 has magnitude 6 and so 0 decimals, giving "1000000". A
    // lowest end of 0.001 has magnitude -3 and so 8 decimals; the scaled 100000 is rounded up,
    // formatted as "0.00100000" and trimmed to "0.001".
    const int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    const int decimals = std::max(0, 5 - magnitude);
    const double scale = std::pow(10.0, decimals);
    // The small slack keeps an end that is exact at this precision (0.001 * 1e8) where it is.
    const double scaled = value * scale;
    // Rounding toward the inside: a lowest end of 1/3 gets 6 decimals, and ceil(333333.33) gives
    // "0.333334", which is at or above the true end. Rounding to nearest could show a value just
    // outside the range.
    const double inward = up ? std::ceil(scaled - 1e-6) : std::floor(scaled + 1e-6);
    wxString text(numtext::FormatFixed(inward / scale, decimals));
    // Zeros are trimmed only after a decimal point, so a whole end such as "1000000" keeps its own
    // zeros.
    if (text.Contains(".")) {
        while (text.EndsWith("0"))
            text.RemoveLast();
        if (text.EndsWith("."))
            text.RemoveLast();
    }
    return text;
}

}  // namespace

wxString LabelWithUnit(const char* labelKey) {
    wxString text = Tr(labelKey);
    // Every "%s" in the translated label becomes the unit suffix; a label without one is returned
    // as translated.
    text.Replace("%s", UnitSuffix());
    return text;
}

double ToDisplayUnit(const SettingKey& key, double value) {
    if (!inchMode || !ChangesWithInches(key.unit))
        return value;
    // A length per time is divided, while steps per length is multiplied: steps per mm times mm
    // per inch gives steps per inch.
    return key.unit == ValueUnit::StepsPerLength ? value * kMmPerInch : value / kMmPerInch;
}

double FromDisplayUnit(const SettingKey& key, double shown) {
    if (!inchMode || !ChangesWithInches(key.unit))
        return shown;
    return key.unit == ValueUnit::StepsPerLength ? shown / kMmPerInch : shown * kMmPerInch;
}

wxString DisplayUnitText(const SettingKey& key) {
    const wxString length = UnitSuffix();
    switch (key.unit) {
    case ValueUnit::None: return wxString();
    case ValueUnit::Length: return length;
    case ValueUnit::StepsPerLength: return Tr("units.steps") + "/" + length;
    case ValueUnit::LengthPerMin: return length + "/min";
    case ValueUnit::LengthPerS2: return length + wxString::FromUTF8("/s\xc2\xb2");
    case ValueUnit::LengthPerS3: return length + wxString::FromUTF8("/s\xc2\xb3");
    case ValueUnit::StepsPerDeg: return Tr("units.steps") + wxString::FromUTF8("/\xc2\xb0");
    case ValueUnit::DegPerMin: return wxString::FromUTF8("\xc2\xb0/min");
    case ValueUnit::DegPerS2: return wxString::FromUTF8("\xc2\xb0/s\xc2\xb2");
    case ValueUnit::Rpm: return "rpm";
    case ValueUnit::Ms: return "ms";
    }
    return wxString();
}

wxString RangeText(const SettingKey& key) {
    // Inches shrink a length and grow a count per length; either way the ends keep their order.
    const wxString lowest = RangeEnd(ToDisplayUnit(key, key.lowest), true);
    const wxString highest = RangeEnd(ToDisplayUnit(key, key.highest), false);
    const wxString unit = DisplayUnitText(key);
    // Integer keys take a message of their own, so their range reads as whole numbers.
    if (key.type == SettingType::Integer)
        return TrFormat("message.setting_range_whole", lowest, highest, unit);
    return TrFormat("message.setting_range", lowest, highest, unit);
}

wxString RefusalText(const wxString& field, const wxString& typed, const SettingKey& key) {
    wxString text = typed;
    text.Trim(true).Trim(false);
    return TrFormat("message.setting_refused", field, text, RangeText(key));
}

std::optional<double> InRange(const SettingKey& key, double shown) {
    // NaN and infinities are refused before the unit conversion, which would otherwise carry them
    // into the range check.
    if (!std::isfinite(shown))
        return std::nullopt;
    const double value = FromDisplayUnit(key, shown);
    // The check runs on the file-unit value, against the same range the settings file is loaded
    // with.
    if (!InMeaningfulRange(key, value))
        return std::nullopt;
    return value;
}

namespace {

// The immediate entries: the settings.ini row of the value (its range, its unit, the
// SettingsValues field it is kept in), the label and the decimals shown. Lengths (and lengths
// per time) are shown in the display unit and their labels hold it; an integer row is typed and
// shown as a whole number.
struct ImmediateEntryRow {
    ImmediateEntry entry;
    const char* path;
    const char* labelKey;
    int decimals;
    SettingsControl control;
};

// The decimals column matters only for non-integer keys; ImmediateEntryText prints an integer key
// with "%d" whatever this column says.
const ImmediateEntryRow kImmediateEntries[] = {
    {ImmediateEntry::SafeZ, "/Motion/SafeZMm", "settings.safe_z", 1, SettingsControl::SafeZEntry},
    {ImmediateEntry::JunctionDeviation, "/Motion/JunctionDeviationMm",
     "settings.junction_deviation", 3, SettingsControl::JunctionDeviationEntry},
    {ImmediateEntry::Jerk, "/Motion/JerkMaxMmS3", "settings.jerk", 0, SettingsControl::JerkEntry},
    {ImmediateEntry::MaxRpm, "/Spindle/MaxRpm", "settings.max_rpm", 0,
     SettingsControl::MaxRpmEntry},
    {ImmediateEntry::SpinUpDwell, "/Spindle/DwellMs", "settings.spin_up", 0,
     SettingsControl::DwellEntry},
};

const ImmediateEntryRow& RowOf(ImmediateEntry entry) {
    for (const ImmediateEntryRow& row : kImmediateEntries) {
        if (row.entry == entry)
            return row;
    }
    // Reached only for an entry missing from the table; it then answers with the safe Z row
    // instead of failing.
    return kImmediateEntries[0];  // every entry has its row (the tests name each one)
}

bool ShownAsLength(const SettingKey& key) { return ChangesWithInches(key.unit); }

}  // namespace

const SettingKey& ImmediateEntryKey(ImmediateEntry entry) {
    return SettingKeyOf(RowOf(entry).path);
}

SettingsControl ImmediateEntryControl(ImmediateEntry entry) {
    return RowOf(entry).control;
}

wxString ImmediateEntryName(ImmediateEntry entry) {
    const ImmediateEntryRow& row = RowOf(entry);
    return ShownAsLength(ImmediateEntryKey(entry)) ? LabelWithUnit(row.labelKey) : Tr(row.labelKey);
}

std::optional<double> ParseImmediateEntry(ImmediateEntry entry, const wxString& text) {
    const SettingKey& key = ImmediateEntryKey(entry);
    // Integer keys go through ParseLong, so "1.5" is refused for them rather than truncated.
    if (key.type == SettingType::Integer) {
        long whole = 0;
        if (!numtext::ParseLong(text.ToStdString(), whole))
            return std::nullopt;
        return InRange(key, static_cast<double>(whole));
    }
    // Typed in the display unit; InRange gives the file unit.
    double shown = 0;
    if (!numtext::ParseDouble(text.ToStdString(), shown))
        return std::nullopt;
    return InRange(key, shown);
}

wxString ImmediateEntryText(ImmediateEntry entry, double value) {
    const SettingKey& key = ImmediateEntryKey(entry);
    if (key.type == SettingType::Integer)
        return wxString::Format("%d", static_cast<int>(value));
    const int decimals = RowOf(entry).decimals;
    return ShownAsLength(key) ? FormatLength(value, decimals)
                              : wxString(numtext::FormatFixed(value, decimals));
}

double ImmediateEntryValue(const SettingsStore& store, ImmediateEntry entry) {
    const SettingTarget& target = ImmediateEntryKey(entry).target;
    // The key's target is a variant; when it holds a pointer to a double member of SettingsValues,
    // the value is read through it. Any other target means the spin-up dwell.
    if (const auto* field = std::get_if<double SettingsValues::*>(&target))
        return store.Values().*(*field);
    return store.SpinUpDwellMs();  // the one immediate value kept outside SettingsValues
}

void SetImmediateEntryValue(SettingsStore& store, ImmediateEntry entry, double value) {
    const SettingTarget& target = ImmediateEntryKey(entry).target;
    if (const auto* field = std::get_if<double SettingsValues::*>(&target))
        store.Values().*(*field) = value;
    else
        store.SetSpinUpDwellMs(static_cast<int>(value));
}

EntryCommit CommitImmediateEntry(ImmediateEntry entry, const wxString& text, double current) {
    wxString trimmed = text;
    trimmed.Trim(true).Trim(false);
    EntryCommit commit;
    // Compared as text first: in inch mode the shown value is rounded, and parsing it back would
    // store a value slightly off the current one even though nothing was typed.
    if (trimmed == ImmediateEntryText(entry, current))
        return commit;
    if (const std::optional<double> value = ParseImmediateEntry(entry, trimmed)) {
        // Exact comparison of the parsed number, so "0.080" against a current 0.08 stays
        // untouched.
        if (*value == current)
            return commit;  // the value in use typed again ("0.08" for "0.080")
        commit.outcome = EntryCommit::Outcome::Accepted;
        commit.value = *value;
        return commit;
    }
    // Refused when the text is not a number, is not whole for an integer key, or is outside the
    // range. The reason quotes the trimmed text.
    commit.outcome = EntryCommit::Outcome::Refused;
    commit.reason = RefusalText(ImmediateEntryName(entry), trimmed, ImmediateEntryKey(entry));
    return commit;
}

bool ParseEntryLength(const wxString& text, double& mm) {
    wxString t = text;
    t.Trim(true).Trim(false);
    // An empty probe entry means no offset, so it stores 0 instead of being refused.
    if (t.empty()) {
        mm = 0;
        return true;
    }
    double value = 0;
    // The stored `mm` is handed in with 2 decimals, so a text still showing it comes back as the
    // exact stored value. All three offsets share the X offset key's range.
    if (!ParseShownLength(t, mm, 2, value) ||
        !InMeaningfulRange(SettingKeyOf("/Probe/ToolOffsetXmm"), value))
        return false;
    mm = value;
    return true;
}

wxString ReadProbeEntries(const ProbeEntryTexts& texts, SettingsValues& values) {
    // Each offset is parsed into a copy seeded with its stored value, so a refusal after the first
    // offset leaves `values` untouched.
    double offsets[3] = {values.toolOffsetXmm, values.toolOffsetYmm, values.toolOffsetZmm};
    const wxString* offsetTexts[3] = {&texts.offsetX, &texts.offsetY, &texts.offsetZ};
    for (int i = 0; i < 3; ++i) {
        if (!ParseEntryLength(*offsetTexts[i], offsets[i]))
            return "message.probe_offsets_invalid";
    }
    double safeZ = 0;
    double probeZ = 0;
    // Equal heights are refused as well: a safe Z of 5 with a probing Z of 5 fails `safeZ <=
    // probeZ`.
    if (!ParseShownLength(texts.safeZ, values.findCornerSafeZmm, 2, safeZ) ||
        !ParseShownLength(texts.probeZ, values.findCornerProbeZmm, 2, probeZ) ||
        !InMeaningfulRange(SettingKeyOf("/Probe/FindCornerSafeZmm"), safeZ) ||
        !InMeaningfulRange(SettingKeyOf("/Probe/FindCornerProbeZmm"), probeZ) || safeZ <= probeZ)
        return "message.probe_heights_invalid";
    // Written only here, after all five entries passed.
    values.toolOffsetXmm = offsets[0];
    values.toolOffsetYmm = offsets[1];
    values.toolOffsetZmm = offsets[2];
    values.findCornerSafeZmm = safeZ;
    values.findCornerProbeZmm = probeZ;
    return {};
}

namespace {
// "8.50" -> "8.5", "8.00" -> "8", then the unit.
wxString ShortDistance(double mm) {
    // A comma is trimmed as well as a point, for display formats that use a decimal comma: "13.00"
    // becomes "13." and then "13".
    wxString text = FormatLength(mm, 2);
    while (text.EndsWith("0"))
        text.RemoveLast();
    if (text.EndsWith(".") || text.EndsWith(","))
        text.RemoveLast();
    return text + " " + UnitSuffix();
}
}  // namespace

wxString ProbePrepLine(const wxString& axis, const wxString& distance) {
    // The axis name fills two places of the translated line.
    return TrFormat("settings.probe_prep_line", axis, distance, axis);
}

wxString ProbePrepHint(const std::optional<wxString>& diameterText, const wxString& offsetXText,
                       const wxString& offsetYText) {
    wxString xText = "--";
    wxString yText = "--";
    double x = 0;
    double y = 0;
    double d = 0;
    // In millimetre mode a diameter of 6 with offsets of 2 and 0 gives 6 + 2 + 5 = 13 and 6 + 0 +
    // 5 = 11, shown as "13 mm" and "11 mm". The isfinite tests on the sums keep huge typed values
    // from showing an infinite distance.
    if (diameterText && ParseEntryLength(offsetXText, x) && ParseEntryLength(offsetYText, y) &&
        ParseLength(*diameterText, d) && std::isfinite(d) && d > 0 &&
        std::isfinite(d + x + 5) && std::isfinite(d + y + 5)) {
        xText = ShortDistance(d + x + 5);
        yText = ShortDistance(d + y + 5);
    }
    return ProbePrepLine("X", xText) + "\n" + ProbePrepLine("Y", yText);
}

void SettingsChoices::OnUnitsChanged(int selection) {
    const bool inches = selection == 1;
    // Choosing the running unit again clears a pending change instead of leaving one that changes
    // nothing.
    const bool differs = inches != (inchMode != 0);
    if (differs)
        values_.pendingUnits = inches;
    else
        values_.pendingUnits.reset();
    // The save runs before the test of `differs`, so the choice is saved even when no notice
    // follows.
    if (save_() && differs)
        notice_("dialog.units_saved.message", "dialog.units_saved.caption");
}

void SettingsChoices::OnLanguageChanged(int selection) {
    const int before = languageIndex;
    // `before` is taken first so the notice compares against the index in use; a selection outside
    // the table is stored as 0.
    languageIndex = IsLanguageIndex(selection) ? selection : 0;
    if (save_() && languageIndex != before)
        notice_("dialog.language_saved.message", "dialog.language_saved.caption");
}
