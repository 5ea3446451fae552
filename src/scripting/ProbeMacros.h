#pragma once
// The probing macros behind the Probe Z and Find corner buttons, without the window: the gate
// both buttons pass, the reading of the probe settings typed on the probe page and the jog panel,
// and the script each button launches, which is a generated preamble followed by the shipped
// macro file ("probe_z.lua", "find_corner.lua" in the macros folder).
//
// The preamble hands the probe settings to the macro as locals of the chunk, so the macro files
// hold no machine settings:
//   local PROBE_TOOL_OFFSET_X_MM = <mm>; local PROBE_TOOL_OFFSET_Y_MM = <mm>;
//   local PROBE_TOOL_OFFSET_Z_MM = <mm>; local FIND_CORNER_SAFE_Z_MM = <mm>;
//   local FIND_CORNER_PROBE_Z_MM = <mm>;
// and Find corner adds the global FIND_CORNER_DIAMETER_MM = <mm>;. All of it stands on one line
// in front of the file's first line, without a line break, so that the line numbers in Lua's
// error messages are the file's own (the ";" keeps a file that begins with "(" apart). Numbers
// are written in the C locale with 17 significant digits, so the macro gets the stored value
// exactly.
//
// All lengths are mm; entries are typed in display units. UI thread (no state is kept).

#include <cstdint>
#include <functional>
#include <string>

#include <wx/string.h>

inline constexpr const char* kProbeZMacroFile = "probe_z.lua";
inline constexpr const char* kFindCornerMacroFile = "find_corner.lua";
inline constexpr const char* kProbeZMacroName = "probe_z";
inline constexpr const char* kFindCornerMacroName = "find_corner";

// The settings values the preamble hands over (settings.ini "/Probe/..." keys).
struct ProbeSettings {
    double toolOffsetXMm = 0;         // "/Probe/ToolOffsetXmm"
    double toolOffsetYMm = 0;         // "/Probe/ToolOffsetYmm"
    double toolOffsetZMm = 0;         // "/Probe/ToolOffsetZmm"
    double findCornerSafeZMm = 0;     // "/Probe/FindCornerSafeZmm"
    double findCornerProbeZMm = 0;    // "/Probe/FindCornerProbeZmm"
    double findCornerDiameterMm = 0;  // "/Probe/FindCornerDiameterMm"
};

// ---- Entries ----

// A length typed in display units. Trimmed; empty with allowEmpty gives 0; a text equal to
// FormatLength(current, 2) keeps `current` exactly (an untouched field keeps the stored value's
// full precision); otherwise ParseLength decides.
bool ParseLengthEntry(const wxString& text, bool allowEmpty, double& out, double current);
// The same with allowEmpty true.
bool ParseLengthEntryWrap(const wxString& text, double& out, double current);

// The texts of the probe page's entries.
struct ProbeEntryTexts {
    wxString toolOffsetX, toolOffsetY, toolOffsetZ;
    wxString safeZ, probeZ;
};

enum class ProbeEntriesCheck {
    Ok,
    OffsetsInvalid,  // "message.probe_offsets_invalid": an offset is not a number, or outside
                     // the tool offsets' range (0 to 10000 mm)
    HeightsInvalid,  // "message.probe_heights_invalid": safe Z or probing Z missing or outside
                     // -10000 to 10000 mm, or safe Z not above probing Z
};

// Reads the probe page's entries (offsets may be empty: 0). Ok stores the five values into
// `settings`; any other result leaves it unchanged.
ProbeEntriesCheck ReadProbeEntries(const ProbeEntryTexts& texts, ProbeSettings& settings);

// Reads the corner tool diameter: it must parse and lie in its settings.ini key's range (0.001
// to 1000 mm). True stores it. False: "message.find_corner_bad_diameter".
bool ReadFindCornerDiameter(const wxString& text, ProbeSettings& settings);

// ---- Gate of both buttons ----

enum class ProbeGateResult {
    Pass,
    NotConnected,    // "message.controller_not_connected", caption "caption.no_connection"
    MotionRefused,   // the motion check has shown its own message
    SafetyStop,      // E-stop, its latch, a limit, the dead-man stop or the software E-stop
    Busy,            // a probing macro or any other macro already runs
    ProgramRunning,  // "message.goto_zero_stop_or_pause", caption "caption.program_running"
};

struct ProbeGateState {
    bool connected = false;
    uint8_t boardSafety = 0;  // ControllerStatus safety bits
    bool softEStopLatch = false;
    bool programRunning = false;
    bool programPaused = false;
    bool probeMacroBusy = false;
    bool macroRunning = false;  // the engine's running flag
};

// The checks in order; `motionAllowed` (MyFrame::CheckMotionAllowed without rate limiting) is
// asked only once connected.
ProbeGateResult CheckProbeGate(const ProbeGateState& state,
                               const std::function<bool()>& motionAllowed);

// ---- Scripts ----

// A number as the preamble writes it: C locale, 17 significant digits, default notation.
std::string FormatPreambleNumber(double value);
std::string BuildProbePreamble(const ProbeSettings& settings);
// The Probe Z script: the preamble, then the file's text.
std::string BuildProbeZScript(const ProbeSettings& settings, const std::string& fileText);
// The Find corner script: the preamble, the diameter global, then the file's text.
std::string BuildFindCornerScript(const ProbeSettings& settings, const std::string& fileText);

// The script that a file of the macros folder (named relative to it, "probe_z.lua") runs as:
// a probing macro with the preamble its button gives it, any other file as it stands. The Macros
// tab's test run goes through it, so a probing macro tried there sees what its button gives it.
std::string BuildMacroFileScript(const wxString& relativeName, const ProbeSettings& settings,
                                 const std::string& fileText);

// The diameter as the confirmation shows it: FormatLength(mm, 2), a space and the unit.
wxString FindCornerDiameterText(double mm);

// ---- The shipped macro files ----

// Reads the probing macro `file` ("probe_z.lua") of the macros folder `folder`. False with the
// operator's reason in `problem`: "message.probe_macro_missing" for a file that is not there,
// "message.macro_open_failed" for one that cannot be read as text; `problem` stays empty when
// the name does not resolve into the folder (nothing to tell).
bool ReadProbeMacroFile(const wxString& folder, const char* file, std::string& text,
                        wxString& problem);
