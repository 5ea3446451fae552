#pragma once
// The keys of settings.ini: what each one sets, its text form, what a missing or unreadable value
// becomes and the correction applied when it is read.
//
// The table is in save order: a save walks it from top to bottom, so a file written from scratch
// holds its groups in the order General, Connectivity, Motion, Probe, Spindle, Safety, Jogging. A
// load walks the same rows; the only order that matters there is that the old X limit keys come
// before the "/Safety/Limits*" keys that replace them.
//
// Value forms: text as it is, integers in decimal, booleans "1" and "0", reals with "%g" in the
// C locale. A value that does not parse (reals: also "nan", "inf" and numbers beyond a float
// for a float field) counts as absent.

#include <wx/string.h>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "core/MachineConfig.h"

// The 25 key-binding slots in the slot order of the key bindings (not the file order).
inline constexpr int kKeySlotCount = 25;
using SettingsKeyCodes = std::array<int32_t, kKeySlotCount>;  // 0 = unbound

// The values the main window starts with before settings.ini is read.
SettingsKeyCodes DefaultKeyCodes();

// The application values settings.ini holds besides MachineConfig, the language index and the
// inch flag (those two are the process-wide `languageIndex` and `inchMode`). The member
// initialisers are the start values. UI thread only.
struct SettingsValues {
    std::optional<bool> pendingUnits;  // a unit chosen for the next start (true = inches)
    double junctionDeviationMm = 0.08;
    bool sCurveEnabled = false;
    double jerkMaxMmS3 = 15000;
    double safeZMm = 40;
    double findCornerDiameterMm = 3;
    double toolOffsetXmm = 0, toolOffsetYmm = 0, toolOffsetZmm = 0;
    double findCornerSafeZmm = 10;
    double findCornerProbeZmm = -5;
    double maxRpm = 24000;
    SettingsKeyCodes keyCodes = DefaultKeyCodes();
    int remoteType = 0;  // 0 XHC WHB02, 1 generic keyboard, 2 CNC remote
    wxString remoteDevice;

    bool operator==(const SettingsValues&) const = default;
};

enum class SettingType { Text, Integer, Boolean, Real };

// What a row is for.
enum class KeyRole {
    Saved,    // read and written
    Legacy,   // read (migrated into a newer key), deleted by every save
    Removed,  // never read, deleted by every save
};

// What a missing or unreadable value becomes.
enum class OnAbsent {
    Keep,   // the value held before the read
    Reset,  // the row's start value, whatever was held before
};

// The correction applied to a value that was read.
enum class Correction {
    None,
    PositiveOr,    // zero or negative becomes `fallback`
    AtLeastOneOr,  // below 1 becomes `fallback`
    NotNegative,   // negative becomes 0
    RangeOrZero,   // outside 0..`fallback` becomes 0
    NonZeroIsOne,  // any non-zero value becomes 1
};

// Rows whose value needs more than a plain field: handled by name in the store.
enum class SpecialValue {
    Language,       // the language index, stored as its code (core/Languages.h)
    Units,          // the inch flag, "mm"/"in"; saved from pendingUnits when set
    BoardAddress,   // dotted IPv4; saved only with a non-zero address and port
    BoardPort,      // 1..65535; saved only with a non-zero address and port
    LimitsEnabled,  // the X, Y and Z limit inputs alike; saved from the X pair
    LimitsInverted,
    SpinUpDwellMs,  // published to the feed thread
};

struct KeySlot {
    int index;  // into SettingsKeyCodes
};

using SettingTarget =
    std::variant<std::monostate, float MachineConfig::*, uint8_t MachineConfig::*,
                 uint16_t MachineConfig::*, double SettingsValues::*, bool SettingsValues::*,
                 int SettingsValues::*, wxString SettingsValues::*, KeySlot, SpecialValue>;

// What a number of the table measures, for showing its range in the display unit: lengths
// (and lengths per time) in mm or inches, steps per length per mm or per inch; degrees, rpm
// and milliseconds as they are.
enum class ValueUnit {
    None,
    Length,        // mm
    StepsPerLength,  // steps/mm
    LengthPerMin,  // mm/min
    LengthPerS2,   // mm/s²
    LengthPerS3,   // mm/s³
    StepsPerDeg,
    DegPerMin,
    DegPerS2,
    Rpm,
    Ms,
};

struct SettingKey {
    const char* path;  // "/Group/Key"
    SettingType type;
    KeyRole role;
    SettingTarget target;
    OnAbsent absent = OnAbsent::Keep;
    Correction correction = Correction::None;
    double fallback = 0;    // the replacement of the correction (RangeOrZero: the maximum)
    double resetValue = 0;  // OnAbsent::Reset: the start value (text rows reset to empty)
    // The meaningful range of the corrected value (reals, and the integers that have one), both
    // ends included, in the file's units. It is the one range of the value: the load (and so
    // an imported file at the next start) refuses a value outside it like one that does not
    // parse, logging and showing the refusal; the settings tab and the probing macros refuse
    // the same values, so whatever the tab accepts loads again.
    double lowest = -std::numeric_limits<double>::infinity();
    double highest = std::numeric_limits<double>::infinity();
    ValueUnit unit = ValueUnit::None;
};

// Every key this version knows, in save order.
std::span<const SettingKey> SettingsKeyTable();
// Groups of older versions, deleted with everything in them by every save.
std::span<const char* const> ObsoleteSettingsGroups();
// Keys written straight into settings.ini by their owners; a save keeps them as they are.
std::span<const char* const> ForeignSettingsKeys();

// The row of `path` ("/Group/Key"); null when this version does not know the key.
const SettingKey* FindSettingKey(std::string_view path);
// The row of a key the program itself names; a path the table does not hold is a fault of the
// program (the tests name every caller's path), answered with a row without range.
const SettingKey& SettingKeyOf(std::string_view path);

// The corrections as pure functions, so that each rule reads in one place.
double CorrectReal(const SettingKey& key, double value);
// Whether a corrected real lies in the row's meaningful range.
bool InMeaningfulRange(const SettingKey& key, double value);
long CorrectInteger(const SettingKey& key, long value);

// "%u.%u.%u.%u" read as the board address (first number in the top byte, each number giving
// its low 8 bits); false when the text does not start with four such numbers.
bool ParseBoardAddress(const wxString& text, uint32_t& address);
wxString FormatBoardAddress(uint32_t address);
