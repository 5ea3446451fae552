#include "settings/SettingsEntries.h"

#include <cmath>

#include "core/TrFormat.h"
#include "core/Translation.h"
#include "core/Units.h"
#include "platform/NumberText.h"

std::optional<double> ParseImmediateEntry(ImmediateEntry entry, const wxString& text) {
    double value = 0;
    switch (entry) {
    case ImmediateEntry::SafeZ:
    case ImmediateEntry::JunctionDeviation:
    case ImmediateEntry::Jerk: {
        if (!ParseLength(text, value) || !std::isfinite(value) || value <= 0)
            return std::nullopt;
        const double bound = entry == ImmediateEntry::SafeZ               ? kMaxSafeZMm
                             : entry == ImmediateEntry::JunctionDeviation ? kMaxJunctionDeviationMm
                                                                          : kMaxJerkMmS3;
        if (value > bound)
            return std::nullopt;
        return value;
    }
    case ImmediateEntry::MaxRpm:
        if (!numtext::ParseDouble(text.ToStdString(), value) || value <= 0 ||
            value > kMaxSpindleRpm)
            return std::nullopt;
        return value;
    case ImmediateEntry::SpinUpDwell: {
        long ms = 0;
        if (!numtext::ParseLong(text.ToStdString(), ms) || ms < 0 || ms > kMaxSpinUpDwellMs)
            return std::nullopt;
        return static_cast<double>(ms);
    }
    }
    return std::nullopt;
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

std::optional<double> CommitImmediateEntry(ImmediateEntry entry, const wxString& text,
                                           double current) {
    wxString trimmed = text;
    trimmed.Trim(true).Trim(false);
    if (trimmed == ImmediateEntryText(entry, current))
        return std::nullopt;
    return ParseImmediateEntry(entry, trimmed);
}

bool ParseEntryLength(const wxString& text, double& mm) {
    wxString t = text;
    t.Trim(true).Trim(false);
    if (t.empty()) {
        mm = 0;
        return true;
    }
    double value = 0;
    if (!ParseShownLength(t, mm, 2, value) || !std::isfinite(value) || value < 0)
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
        !std::isfinite(safeZ) || !std::isfinite(probeZ) || safeZ <= probeZ)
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
    languageIndex = (selection == 1 || selection == 2) ? selection : 0;
    if (save_() && languageIndex != before)
        notice_("dialog.language_saved.message", "dialog.language_saved.caption");
}
