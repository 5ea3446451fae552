/*
 * Turns the probe page's typed entries into ProbeSettings, decides whether a probing button may
 * start, and assembles the script text a probing macro runs. The entry readers parse through
 * ParseLengthEntry and write into the caller's ProbeSettings only after every check passes. The
 * Build functions read those settings to put the preamble in front of the file text that
 * ReadProbeMacroFile supplies. CheckProbeGate depends only on the state snapshot and callback it
 * is given.
 */
#include "scripting/ProbeMacros.h"

#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

#include <wx/filefn.h>

#include "core/SettingsKeys.h"
#include "core/TrFormat.h"
#include "core/Units.h"
#include "link/WireProtocol.h"
#include "scripting/MacroFiles.h"

bool ParseLengthEntry(const wxString& text, bool allowEmpty, double& out, double current) {
    wxString trimmed = text;
    trimmed.Trim(true).Trim(false);
    if (trimmed.empty() && allowEmpty) {
        out = 0;
        return true;
    }
    // Comparing the trimmed text with the two-decimal form of `current` lets an untouched field
    // keep full precision: when FormatLength(12.3456, 2) gives "12.35", reading "12.35" back
    // returns 12.3456 rather than 12.35.
    if (trimmed == FormatLength(current, 2)) {
        out = current;
        return true;
    }
    return ParseLength(trimmed, out);
}

bool ParseLengthEntryWrap(const wxString& text, double& out, double current) {
    return ParseLengthEntry(text, true, out, current);
}

ProbeEntriesCheck ReadProbeEntries(const ProbeEntryTexts& texts, ProbeSettings& settings) {
    // Each value within its settings.ini key's range, the one range the file and the settings
    // tab check too.
    double x = 0, y = 0, z = 0;
    // All three offsets are checked against the range of the X offset's key.
    auto offsetOk = [](const wxString& text, double& out, double current) {
        return ParseLengthEntryWrap(text, out, current) &&
               InMeaningfulRange(SettingKeyOf("/Probe/ToolOffsetXmm"), out);
    };
    // Every value is parsed into locals and `settings` is written only after all pass. Offsets are
    // checked before heights, so a bad offset reports OffsetsInvalid even when a height is bad
    // too.
    if (!offsetOk(texts.toolOffsetX, x, settings.toolOffsetXMm) ||
        !offsetOk(texts.toolOffsetY, y, settings.toolOffsetYMm) ||
        !offsetOk(texts.toolOffsetZ, z, settings.toolOffsetZMm))
        return ProbeEntriesCheck::OffsetsInvalid;

    double safeZ = 0, probeZ = 0;
    // Heights may not be empty, and safe Z must lie strictly above probing Z: safe 5 with probing
    // 5 gives HeightsInvalid.
    if (!ParseLengthEntry(texts.safeZ, false, safeZ, settings.findCornerSafeZMm) ||
        !ParseLengthEntry(texts.probeZ, false, probeZ, settings.findCornerProbeZMm) ||
        !InMeaningfulRange(SettingKeyOf("/Probe/FindCornerSafeZmm"), safeZ) ||
        !InMeaningfulRange(SettingKeyOf("/Probe/FindCornerProbeZmm"), probeZ) ||
        !(safeZ > probeZ))
        return ProbeEntriesCheck::HeightsInvalid;

    settings.toolOffsetXMm = x;
    settings.toolOffsetYMm = y;
    settings.toolOffsetZMm = z;
    settings.findCornerSafeZMm = safeZ;
    settings.findCornerProbeZMm = probeZ;
    return ProbeEntriesCheck::Ok;
}

bool ReadFindCornerDiameter(const wxString& text, ProbeSettings& settings) {
    double diameter = 0;
    if (!ParseLengthEntry(text, false, diameter, settings.findCornerDiameterMm) ||
        !InMeaningfulRange(SettingKeyOf("/Probe/FindCornerDiameterMm"), diameter))
        return false;
    settings.findCornerDiameterMm = diameter;
    return true;
}

ProbeGateResult CheckProbeGate(const ProbeGateState& state,
                               const std::function<bool()>& motionAllowed) {
    // The order decides which reason the operator sees, and an empty `motionAllowed` skips the
    // motion check.
    if (!state.connected)
        return ProbeGateResult::NotConnected;
    if (motionAllowed && !motionAllowed())
        return ProbeGateResult::MotionRefused;
    constexpr uint8_t kStopsProbing = kSafetyEStop | kSafetyEStopLatched | kSafetyLimitX |
                                      kSafetyLimitY | kSafetyLimitZ | kSafetyDeadMan;
    if ((state.boardSafety & kStopsProbing) != 0 || state.softEStopLatch)
        return ProbeGateResult::SafetyStop;
    // A paused program does not block probing; only a running, unpaused one does.
    if (state.programRunning && !state.programPaused)
        return ProbeGateResult::ProgramRunning;
    if (state.probeMacroBusy || state.macroRunning)
        return ProbeGateResult::Busy;
    return ProbeGateResult::Pass;
}

std::string FormatPreambleNumber(double value) {
    std::ostringstream out;
    // The classic locale keeps "." as the decimal separator whatever the UI locale is, and 17
    // significant digits round-trip a double: 0.1 prints as "0.10000000000000001".
    out.imbue(std::locale::classic());
    out << std::setprecision(17) << value;
    return out.str();
}

std::string BuildProbePreamble(const ProbeSettings& settings) {
    const std::pair<const char*, double> lines[] = {
        {"PROBE_TOOL_OFFSET_X_MM", settings.toolOffsetXMm},
        {"PROBE_TOOL_OFFSET_Y_MM", settings.toolOffsetYMm},
        {"PROBE_TOOL_OFFSET_Z_MM", settings.toolOffsetZMm},
        {"FIND_CORNER_SAFE_Z_MM", settings.findCornerSafeZMm},
        {"FIND_CORNER_PROBE_Z_MM", settings.findCornerProbeZMm},
    };
    std::string text;
    for (const auto& [name, value] : lines)
        text += std::string("local ") + name + " = " + FormatPreambleNumber(value) + "; ";
    return text;
}

std::string BuildProbeZScript(const ProbeSettings& settings, const std::string& fileText) {
    return BuildProbePreamble(settings) + fileText;
}

std::string BuildFindCornerScript(const ProbeSettings& settings, const std::string& fileText) {
    return BuildProbePreamble(settings) +
           "FIND_CORNER_DIAMETER_MM = " + FormatPreambleNumber(settings.findCornerDiameterMm) +
           "; " + fileText;
}

std::string BuildMacroFileScript(const wxString& relativeName, const ProbeSettings& settings,
                                 const std::string& fileText) {
    // Names are compared exactly with the two shipped file names, so any other name, one in a
    // subfolder included, runs its text without a preamble.
    if (relativeName == kProbeZMacroFile)
        return BuildProbeZScript(settings, fileText);
    if (relativeName == kFindCornerMacroFile)
        return BuildFindCornerScript(settings, fileText);
    return fileText;
}

wxString FindCornerDiameterText(double mm) {
    return FormatLength(mm, 2) + " " + UnitSuffix();
}

bool ReadProbeMacroFile(const wxString& folder, const char* file, std::string& text,
                        wxString& problem) {
    // Cleared first, so a name that does not resolve returns false with `problem` empty.
    problem.clear();
    wxString path;
    if (!ResolveMacroPath(folder, file, path))
        return false;
    if (!wxFileExists(path)) {
        problem = TrFormat("message.probe_macro_missing", path);
        return false;
    }
    MacroReadError error = MacroReadError::None;
    if (ReadMacroFile(path, text, &error))
        return true;
    problem = MacroOpenFailedText(path, error);
    return false;
}
