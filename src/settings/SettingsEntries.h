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
#include "core/SettingsView.h"

class SettingsStore;

// ---- The one range of each value, as the operator sees it ----
// The ranges are the settings file's (core/SettingsKeys.h): the tab refuses what the next load
// would refuse, so whatever it accepts loads again.

// A value of `key` in its file unit (mm, steps/mm, mm/min, ...) shown in the display unit, and
// back. Only lengths and what is measured per length or in lengths per time change with inches.
double ToDisplayUnit(const SettingKey& key, double value);
double FromDisplayUnit(const SettingKey& key, double shown);
// The key's unit as shown: "mm" or "in", "steps/mm" or "steps/in", "mm/min", "°/min", "rpm"...
wxString DisplayUnitText(const SettingKey& key);
// The key's range in the display unit, e.g. "0.001 to 1000000 steps/mm"; the ends shown are
// inside the range, so a value typed as shown is accepted.
wxString RangeText(const SettingKey& key);
// Why a typed value is refused, told where it was typed: the field, the text as typed and the
// range in the display unit.
wxString RefusalText(const wxString& field, const wxString& typed, const SettingKey& key);
// The translated text of `labelKey` with the display unit in its "%s" ("Steps/mm").
wxString LabelWithUnit(const char* labelKey);
// A typed number (in the display unit) inside `key`'s range; the value in the file unit.
std::optional<double> InRange(const SettingKey& key, double shown);

// The immediate entries. Each has one row in the table of SettingsEntries.cpp: its settings.ini
// key (whose row gives the range, the unit and the SettingsValues field that holds the value),
// its label and the decimals it shows, and its control.
enum class ImmediateEntry { SafeZ, JunctionDeviation, Jerk, MaxRpm, SpinUpDwell };

// The settings.ini row of an immediate entry's value.
const SettingKey& ImmediateEntryKey(ImmediateEntry entry);
// The control the entry is typed in.
SettingsControl ImmediateEntryControl(ImmediateEntry entry);
// The value in use: its key's SettingsValues field, or the store's spin-up dwell (kept apart
// for the feed thread). The setter stores a value the entry accepted.
double ImmediateEntryValue(const SettingsStore& store, ImmediateEntry entry);
void SetImmediateEntryValue(SettingsStore& store, ImmediateEntry entry, double value);
// The entry's name as its label shows it, with the display unit ("Junction dev. (mm)").
wxString ImmediateEntryName(ImmediateEntry entry);

// The value an immediate entry's text stands for (millimetres for the lengths, typed in the
// display unit; rpm; whole milliseconds), or nothing when the text is not usable: not one
// finite number, outside its key's range, or (the dwell) not a whole number.
std::optional<double> ParseImmediateEntry(ImmediateEntry entry, const wxString& text);

// The text an immediate entry shows for `value` (millimetres, rpm or milliseconds): lengths in
// the display unit (safe Z with 1 decimal, junction deviation 3, jerk 0; FormatLength), the rpm
// without decimals, the dwell as a whole number.
wxString ImmediateEntryText(ImmediateEntry entry, double value);

// What an immediate entry does when the operator is done with it (Enter, or the focus leaves
// it). Never while the text is being typed: "1.5" must not store the 1 typed first.
struct EntryCommit {
    enum class Outcome {
        Untouched,  // the text still shows the value in use (ImmediateEntryText), so an
                    // untouched entry never turns its value into its rounded inch text; or it
                    // is that value typed again
        Accepted,   // `value` is the new value
        Refused,    // `reason` says why (RefusalText), the value in use stays
    };
    Outcome outcome = Outcome::Untouched;
    double value = 0;
    wxString reason;
};
EntryCommit CommitImmediateEntry(ImmediateEntry entry, const wxString& text, double current);

// A probe-page length: blanks around stripped; empty gives 0; otherwise one finite length in
// the display unit inside the tool offsets' range, in millimetres. `mm` comes in as the stored value: a text that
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
// "message.probe_heights_invalid" when a height is not a length inside its range or safe Z is
// not above the probing Z); accepted: empty.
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
    // The selection is a row of Languages() (one outside the table is English); stored in the
    // language index at once (the loaded texts stay until the next start).
    void OnLanguageChanged(int selection);

  private:
    SettingsValues& values_;
    Save save_;
    Notice notice_;
};
