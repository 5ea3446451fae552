#include "settings/SettingsEntries.h"

#include <algorithm>
#include <cmath>

#include "core/Languages.h"
#include "core/TrFormat.h"
#include "core/Translation.h"
#include "core/Units.h"
#include "platform/NumberText.h"

namespace {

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
    if (value == 0 || !std::isfinite(value))
        return wxString(numtext::FormatG(value));
    const int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    const int decimals = std::max(0, 5 - magnitude);
    const double scale = std::pow(10.0, decimals);
    // The small slack keeps an end that is exact at this precision (0.001 * 1e8) where it is.
    const double scaled = value * scale;
    const double inward = up ? std::ceil(scaled - 1e-6) : std::floor(scaled + 1e-6);
    wxString text(numtext::FormatFixed(inward / scale, decimals));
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
    text.Replace("%s", UnitSuffix());
    return text;
}

double ToDisplayUnit(const SettingKey& key, double value) {
    if (!inchMode || !ChangesWithInches(key.unit))
        return value;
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
    if (!std::isfinite(shown))
        return std::nullopt;
    const double value = FromDisplayUnit(key, shown);
    if (!InMeaningfulRange(key, value))
        return std::nullopt;
    return value;
}

const SettingKey& ImmediateEntryKey(ImmediateEntry entry) {
    switch (entry) {
    case ImmediateEntry::SafeZ: return SettingKeyOf("/Motion/SafeZMm");
    case ImmediateEntry::JunctionDeviation: return SettingKeyOf("/Motion/JunctionDeviationMm");
    case ImmediateEntry::Jerk: return SettingKeyOf("/Motion/JerkMaxMmS3");
    case ImmediateEntry::MaxRpm: return SettingKeyOf("/Spindle/MaxRpm");
    case ImmediateEntry::SpinUpDwell: return SettingKeyOf("/Spindle/DwellMs");
    }
    return SettingKeyOf("");
}

wxString ImmediateEntryName(ImmediateEntry entry) {
    switch (entry) {
    case ImmediateEntry::SafeZ: return LabelWithUnit("settings.safe_z");
    case ImmediateEntry::JunctionDeviation: return LabelWithUnit("settings.junction_deviation");
    case ImmediateEntry::Jerk: return LabelWithUnit("settings.jerk");
    case ImmediateEntry::MaxRpm: return Tr("settings.max_rpm");
    case ImmediateEntry::SpinUpDwell: return Tr("settings.spin_up");
    }
    return wxString();
}

std::optional<double> ParseImmediateEntry(ImmediateEntry entry, const wxString& text) {
    const SettingKey& key = ImmediateEntryKey(entry);
    if (entry == ImmediateEntry::SpinUpDwell) {
        long ms = 0;
        if (!numtext::ParseLong(text.ToStdString(), ms))
            return std::nullopt;
        return InRange(key, static_cast<double>(ms));
    }
    // The lengths are typed in the display unit; ParseLength gives millimetres. The rpm is
    // not a length.
    double shown = 0;
    if (!numtext::ParseDouble(text.ToStdString(), shown))
        return std::nullopt;
    return InRange(key, shown);
}

wxString ImmediateEntryText(ImmediateEntry entry, double value) {
    switch (entry) {
    case ImmediateEntry::SafeZ: return FormatLength(value, 1);
    case ImmediateEntry::JunctionDeviation: return FormatLength(value, 3);
    case ImmediateEntry::Jerk: return FormatLength(value, 0);
    case ImmediateEntry::MaxRpm: return numtext::FormatFixed(value, 0);
    case ImmediateEntry::SpinUpDwell: return wxString::Format("%d", static_cast<int>(value));
    }
    return {};
}

EntryCommit CommitImmediateEntry(ImmediateEntry entry, const wxString& text, double current) {
    wxString trimmed = text;
    trimmed.Trim(true).Trim(false);
    EntryCommit commit;
    if (trimmed == ImmediateEntryText(entry, current))
        return commit;
    if (const std::optional<double> value = ParseImmediateEntry(entry, trimmed)) {
        if (*value == current)
            return commit;  // the value in use typed again ("0.08" for "0.080")
        commit.outcome = EntryCommit::Outcome::Accepted;
        commit.value = *value;
        return commit;
    }
    commit.outcome = EntryCommit::Outcome::Refused;
    commit.reason = RefusalText(ImmediateEntryName(entry), trimmed, ImmediateEntryKey(entry));
    return commit;
}

bool ParseEntryLength(const wxString& text, double& mm) {
    wxString t = text;
    t.Trim(true).Trim(false);
    if (t.empty()) {
        mm = 0;
        return true;
    }
    double value = 0;
    if (!ParseShownLength(t, mm, 2, value) ||
        !InMeaningfulRange(SettingKeyOf("/Probe/ToolOffsetXmm"), value))
        return false;
    mm = value;
    return true;
}

wxString ReadProbeEntries(const ProbeEntryTexts& texts, SettingsValues& values) {
    double offsets[3] = {values.toolOffsetXmm, values.toolOffsetYmm, values.toolOffsetZmm};
    const wxString* offsetTexts[3] = {&texts.offsetX, &texts.offsetY, &texts.offsetZ};
    for (int i = 0; i < 3; ++i) {
        if (!ParseEntryLength(*offsetTexts[i], offsets[i]))
            return "message.probe_offsets_invalid";
    }
    double safeZ = 0;
    double probeZ = 0;
    if (!ParseShownLength(texts.safeZ, values.findCornerSafeZmm, 2, safeZ) ||
        !ParseShownLength(texts.probeZ, values.findCornerProbeZmm, 2, probeZ) ||
        !InMeaningfulRange(SettingKeyOf("/Probe/FindCornerSafeZmm"), safeZ) ||
        !InMeaningfulRange(SettingKeyOf("/Probe/FindCornerProbeZmm"), probeZ) || safeZ <= probeZ)
        return "message.probe_heights_invalid";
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
    wxString text = FormatLength(mm, 2);
    while (text.EndsWith("0"))
        text.RemoveLast();
    if (text.EndsWith(".") || text.EndsWith(","))
        text.RemoveLast();
    return text + " " + UnitSuffix();
}
}  // namespace

wxString ProbePrepLine(const wxString& axis, const wxString& distance) {
    return TrFormat("settings.probe_prep_line", axis, distance, axis);
}

wxString ProbePrepHint(const std::optional<wxString>& diameterText, const wxString& offsetXText,
                       const wxString& offsetYText) {
    wxString xText = "--";
    wxString yText = "--";
    double x = 0;
    double y = 0;
    double d = 0;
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
    const bool differs = inches != (inchMode != 0);
    if (differs)
        values_.pendingUnits = inches;
    else
        values_.pendingUnits.reset();
    if (save_() && differs)
        notice_("dialog.units_saved.message", "dialog.units_saved.caption");
}

void SettingsChoices::OnLanguageChanged(int selection) {
    const int before = languageIndex;
    languageIndex = IsLanguageIndex(selection) ? selection : 0;
    if (save_() && languageIndex != before)
        notice_("dialog.language_saved.message", "dialog.language_saved.caption");
}
