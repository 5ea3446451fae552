#pragma once
// The rules of the settings tab's own values, apart from the board configuration:
// - the immediate entries (safe Z, junction deviation, jerk, maximum rpm, spin-up dwell), which
//   take effect as soon as their text is a usable value;
// - the units and language choices, which take effect at the next start and are saved at once;
// - the probe page's lengths and the preparation hint built from them.
// No controls here: the window reads the texts and forwards. UI thread only.

#include <wx/string.h>

#include <functional>
#include <optional>

#include "core/SettingsKeys.h"

enum class ImmediateEntry { SafeZ, JunctionDeviation, Jerk, MaxRpm, SpinUpDwell };

// Plausible upper bounds: a value above is a typing slip, never a machine's.
inline constexpr double kMaxSafeZMm = 1000;
inline constexpr double kMaxJunctionDeviationMm = 10;
inline constexpr double kMaxJerkMmS3 = 1e8;
inline constexpr double kMaxSpindleRpm = 200000;
inline constexpr int kMaxSpinUpDwellMs = 600000;  // ten minutes

// The value an immediate entry's text stands for (millimetres for the lengths, typed in the
// display unit; rpm; whole milliseconds), or nothing when the text is not usable: not one
// finite number, not above 0 (the dwell: below 0), above the entry's bound, or (the dwell) not
// a whole number.
std::optional<double> ParseImmediateEntry(ImmediateEntry entry, const wxString& text);

// The text an immediate entry shows for `value` (millimetres, rpm or milliseconds): lengths in
// the display unit (safe Z with 1 decimal, junction deviation 3, jerk 0; FormatLength), the rpm
// without decimals, the dwell as a whole number.
wxString ImmediateEntryText(ImmediateEntry entry, double value);

// The value an immediate entry applies when the operator is done with it (Enter, or the focus
// leaves it): nothing when the text still shows `current` (ImmediateEntryText), so an untouched
// entry never turns its value into its rounded inch text, or when the text is not usable
// (ParseImmediateEntry); else the new value. Never applied while the text is being typed: "1.5"
// must not store the 1 typed first.
std::optional<double> CommitImmediateEntry(ImmediateEntry entry, const wxString& text,
                                           double current);

// A probe-page length: blanks around stripped; empty gives 0; otherwise one finite length of 0
// or more in the display unit, in millimetres. `mm` comes in as the stored value: a text that
// still shows it (FormatLength, 2 decimals) gives it back unchanged (ParseShownLength). False
// leaves `mm` as it was.
bool ParseEntryLength(const wxString& text, double& mm);

// The probe page's five entries as typed: the X, Y and Z tool offsets, the find-corner safe Z
// and probing Z.
struct ProbeEntryTexts {
    wxString offsetX, offsetY, offsetZ, safeZ, probeZ;
};
// Reads them into `values` (ParseEntryLength for the offsets, ParseShownLength for the two
// heights, so an untouched entry keeps its stored value exactly). Refused: nothing is stored and
// the result is the message key to show ("message.probe_offsets_invalid" for an offset,
// "message.probe_heights_invalid" when a height is not a length or safe Z is not above the
// probing Z); accepted: empty.
wxString ReadProbeEntries(const ProbeEntryTexts& texts, SettingsValues& values);

// The two lines of the find-corner preparation hint. The distances (diameter + offset + 5 mm on
// each axis) are shown only when the diameter entry exists and holds a length above 0 and both
// offsets are acceptable; otherwise "--".
wxString ProbePrepHint(const std::optional<wxString>& diameterText, const wxString& offsetXText,
                       const wxString& offsetYText);
// One line of the hint with the distance as text.
wxString ProbePrepLine(const wxString& axis, const wxString& distance);

// The units and language choices. Each stores the choice, saves, and shows its notice only
// when the choice differs from what runs and the save went through: a refused or failed save
// has its own message, and the notice would claim a save that did not happen.
class SettingsChoices {
  public:
    using Save = std::function<bool()>;
    using Notice = std::function<void(const wxString& messageKey, const wxString& captionKey)>;

    SettingsChoices(SettingsValues& values, Save save, Notice notice)
        : values_(values), save_(std::move(save)), notice_(std::move(notice)) {}

    // Selection 1 is inches, anything else millimetres. The running unit does not change; the
    // choice is kept as the unit of the next start.
    void OnUnitsChanged(int selection);
    // Selection 1 Spanish, 2 French, anything else English; stored in the language index at
    // once (the loaded texts stay until the next start).
    void OnLanguageChanged(int selection);

  private:
    SettingsValues& values_;
    Save save_;
    Notice notice_;
};
