/*
 * The table of every key settings.ini may hold, with each key's type, role, target, correction and
 * range, and the lookups and value corrections built on it. The table is made of small constexpr
 * helpers that fill the SettingKey fields a group of keys shares; readers walk it with
 * SettingsKeyTable or find one entry by path. CorrectReal and CorrectInteger repair a read value
 * using the key's correction and fallback, and InMeaningfulRange checks it against the ends set by
 * Within. The board address is parsed from and formatted to dotted text here too.
 */
#include "core/SettingsKeys.h"

#include <cstdio>

SettingsKeyCodes DefaultKeyCodes() {
    // Value-initialised, so every slot that the loop below does not fill holds 0.
    SettingsKeyCodes codes{};
    // Arrows jog X and Y, PgUp/PgDn jog Z, Home/End jog A; the numpad drives speed, step mode
    // and the trace point.
    const int32_t first[] = {316, 314, 315, 317, 366, 367, 313, 312, 388, 390, 387, 0, 329};
    // Only the leading slots get a code; std::size keeps the loop bound tied to the array, so
    // adding a code needs no other change.
    for (size_t i = 0; i < std::size(first); ++i)
        codes[i] = first[i];
    return codes;
}

namespace {

using MC = MachineConfig;
using SV = SettingsValues;
using T = SettingType;
using R = KeyRole;
using C = Correction;

// A saved real number that keeps its target when the key is absent; `c` and `fallback` are what
// CorrectReal later applies.
constexpr SettingKey Real(const char* path, SettingTarget target, Correction c = C::None,
                          double fallback = 0) {
    return {path, T::Real, R::Saved, target, OnAbsent::Keep, c, fallback, 0};
}
// Like Real, but marked OnAbsent::Reset, with no correction, a zero fallback and `start` carried
// in the last field.
constexpr SettingKey RealReset(const char* path, double SV::*target, double start) {
    return {path, T::Real, R::Saved, target, OnAbsent::Reset, C::None, 0, start};
}
constexpr SettingKey Int(const char* path, SettingTarget target, Correction c = C::None,
                         double fallback = 0) {
    return {path, T::Integer, R::Saved, target, OnAbsent::Keep, c, fallback, 0};
}
// A key code whose target is a KeySlot; the slot indexes the SettingsKeyCodes that DefaultKeyCodes
// fills, and every field after the target keeps its default.
constexpr SettingKey Key(const char* path, int slot) {
    return {path, T::Integer, R::Saved, KeySlot{slot}};
}
// No saved role by default: a key that is recognised but not kept. The Legacy entries in the table
// pass a target, the Removed ones pass none.
constexpr SettingKey Gone(const char* path, KeyRole role = R::Removed,
                          SettingTarget target = std::monostate{}) {
    return {path, T::Integer, role, target};
}

// Takes the key by value and returns the changed copy, so that it can wrap any of the helpers
// above inside the constexpr table.
constexpr SettingKey Within(SettingKey key, double lowest, double highest, ValueUnit unit) {
    key.lowest = lowest;
    key.highest = highest;
    key.unit = unit;
    return key;
}

using U = ValueUnit;

// Meaningful ranges, the one range of each value (the file, the import, the settings tab and
// the probing macros all check these). Lengths in mm, speeds per minute, accelerations per
// second squared; the upper ends lie far beyond any machine, so they only catch numbers that
// cannot be meant (1e308, a sign or an exponent typed wrong), and all of them fit a float
// exactly; the lower ends refuse zero and negative values, which stop the axis or its
// read-out, and denormal leftovers such as 1e-320. Every end is a number "%g" writes exactly,
// so a value inside the range is still inside after a save rounds it to six digits.
constexpr double kMinSteps = 0.001, kMaxSteps = 1e6;
constexpr double kMinSpeed = 0.01, kMaxSpeed = 1e7;
constexpr double kMinAccel = 0.01, kMaxAccel = 1e7;
constexpr double kMaxLength = 1e4;
constexpr double kMaxDwellMs = 600000;  // ten minutes

// The order of this table is the order the saved keys are listed in, which MissingSavedKeys
// follows. A path must appear once only, because FindSettingKey returns the first match.
const SettingKey kKeys[] = {
    {"/General/Language", T::Text, R::Saved, SpecialValue::Language},
    {"/General/Units", T::Text, R::Saved, SpecialValue::Units},
    {"/Connectivity/IP", T::Text, R::Saved, SpecialValue::BoardAddress},
    Int("/Connectivity/Port", SpecialValue::BoardPort),

    Within(Real("/Motion/XStepsPerMm", &MC::xStepsPerMm), kMinSteps, kMaxSteps, U::StepsPerLength),
    Within(Real("/Motion/YStepsPerMm", &MC::yStepsPerMm), kMinSteps, kMaxSteps, U::StepsPerLength),
    Within(Real("/Motion/ZStepsPerMm", &MC::zStepsPerMm), kMinSteps, kMaxSteps, U::StepsPerLength),
    Within(Real("/Motion/XMaxSpeedMmMin", &MC::xMaxSpeedMmMin), kMinSpeed, kMaxSpeed, U::LengthPerMin),
    Within(Real("/Motion/YMaxSpeedMmMin", &MC::yMaxSpeedMmMin), kMinSpeed, kMaxSpeed, U::LengthPerMin),
    Within(Real("/Motion/ZMaxSpeedMmMin", &MC::zMaxSpeedMmMin), kMinSpeed, kMaxSpeed, U::LengthPerMin),
    Within(Real("/Motion/XMaxAccelMmS2", &MC::xMaxAccelMmS2), kMinAccel, kMaxAccel, U::LengthPerS2),
    Within(Real("/Motion/YMaxAccelMmS2", &MC::yMaxAccelMmS2), kMinAccel, kMaxAccel, U::LengthPerS2),
    Within(Real("/Motion/ZMaxAccelMmS2", &MC::zMaxAccelMmS2), kMinAccel, kMaxAccel, U::LengthPerS2),
    Int("/Motion/XDirInverted", &MC::xDirInverted),
    Int("/Motion/YDirInverted", &MC::yDirInverted),
    Int("/Motion/ZDirInverted", &MC::zDirInverted),
    Int("/Motion/ASlaveOf", &MC::aSlave, C::RangeOrZero, 3),
    Int("/Motion/ASlaveDirInverted", &MC::aSlaveInverted, C::NonZeroIsOne),
    Within(Real("/Motion/AStepsPerDeg", &MC::aStepsPerDeg, C::PositiveOr, 17.778), kMinSteps, kMaxSteps, U::StepsPerDeg),
    Within(Real("/Motion/AMaxSpeedDegMin", &MC::aMaxSpeedDegMin, C::PositiveOr, 3600), kMinSpeed, kMaxSpeed, U::DegPerMin),
    Within(Real("/Motion/AMaxAccelDegS2", &MC::aMaxAccelDegS2, C::PositiveOr, 2000), kMinAccel, kMaxAccel, U::DegPerS2),
    Within(Real("/Motion/JunctionDeviationMm", &SV::junctionDeviationMm, C::PositiveOr, 0.08), 0.0001, 10, U::Length),
    {"/Motion/SCurveEnabled", T::Boolean, R::Saved, &SV::sCurveEnabled},
    Within(Real("/Motion/JerkMaxMmS3", &SV::jerkMaxMmS3, C::PositiveOr, 15000), 1, 1e9, U::LengthPerS3),
    Within(Real("/Motion/SafeZMm", &SV::safeZMm, C::PositiveOr, 40), 0.001, kMaxLength, U::Length),

    Within(Real("/Probe/FindCornerDiameterMm", &SV::findCornerDiameterMm, C::PositiveOr, 3), 0.001, 1000, U::Length),
    Gone("/Probe/ToolEnabled"),
    Within(RealReset("/Probe/ToolOffsetXmm", &SV::toolOffsetXmm, 0), 0, kMaxLength, U::Length),
    Within(RealReset("/Probe/ToolOffsetYmm", &SV::toolOffsetYmm, 0), 0, kMaxLength, U::Length),
    Within(RealReset("/Probe/ToolOffsetZmm", &SV::toolOffsetZmm, 0), 0, kMaxLength, U::Length),
    Within(RealReset("/Probe/FindCornerSafeZmm", &SV::findCornerSafeZmm, 10), -kMaxLength, kMaxLength, U::Length),
    Within(RealReset("/Probe/FindCornerProbeZmm", &SV::findCornerProbeZmm, -5), -kMaxLength, kMaxLength, U::Length),

    Within(Real("/Spindle/MaxRpm", &SV::maxRpm, C::AtLeastOneOr, 24000), 1, 1e6, U::Rpm),
    Within(Int("/Spindle/DwellMs", SpecialValue::SpinUpDwellMs, C::NotNegative), 0, kMaxDwellMs, U::Ms),

    Int("/Safety/EStopEnabled", &MC::estopEnabled),
    Int("/Safety/EStopInverted", &MC::estopInverted),
    Gone("/Safety/XLimitEnabled", R::Legacy, SpecialValue::LimitsEnabled),
    Gone("/Safety/XLimitInverted", R::Legacy, SpecialValue::LimitsInverted),
    Int("/Safety/LimitsEnabled", SpecialValue::LimitsEnabled),
    Int("/Safety/LimitsInverted", SpecialValue::LimitsInverted),
    Int("/Safety/ProbeEnabled", &MC::probeEnabled),
    Int("/Safety/ProbeInverted", &MC::probeInverted),
    Int("/Safety/LimitDebounceMs", &MC::limitDebounceMs),
    Gone("/Safety/ZLimitEnabled"),
    Gone("/Safety/ZLimitInverted"),

    // File order; the number is the slot.
    Key("/Jogging/KeyXPlus", 0),
    Key("/Jogging/KeyXMinus", 1),
    Key("/Jogging/KeyYPlus", 2),
    Key("/Jogging/KeyYMinus", 3),
    Key("/Jogging/KeyZPlus", 4),
    Key("/Jogging/KeyZMinus", 5),
    Key("/Jogging/KeyAPlus", 6),
    Key("/Jogging/KeyAMinus", 7),
    Key("/Jogging/KeySpeedUp", 8),
    Key("/Jogging/KeySpeedDown", 9),
    Key("/Jogging/KeyStepMode", 10),
    Key("/Jogging/KeyGoToZero", 11),
    Key("/Jogging/KeyTrace", 12),
    Key("/Jogging/KeyRunPause", 13),
    Key("/Jogging/KeyStop", 14),
    Key("/Jogging/KeyTorch", 15),
    Key("/Jogging/KeyZeroX", 18),
    Key("/Jogging/KeyZeroY", 19),
    Key("/Jogging/KeyZeroZ", 20),
    Key("/Jogging/KeyStepCont", 21),
    Key("/Jogging/KeyStepFine", 22),
    Key("/Jogging/KeyStepCoarse", 23),
    Key("/Jogging/KeyTraceUndo", 24),
    Key("/Jogging/KeyFeedUp", 16),
    Key("/Jogging/KeyFeedDown", 17),
    Int("/Jogging/RemoteType", &SV::remoteType, C::RangeOrZero, 2),
    {"/Jogging/RemoteDevice", T::Text, R::Saved, &SV::remoteDevice, OnAbsent::Reset},
};

// Groups that are not part of kKeys and are handed out through ObsoleteSettingsGroups.
const char* const kObsoleteGroups[] = {
    "/Axis1",       "/Axis2",       "/Axis3",       "/Axis4",
    "/HeadOffset",  "/HeadOutput",  "/ThcOutput",   "/HeightSensorInput",
    "/XLimitInput", "/YLimitInput", "/ZLimitInput",
};

// Paths that are not in kKeys and are handed out through ForeignSettingsKeys; the first two are
// the switches that SettingsFiles reads and writes on their own.
const char* const kForeignKeys[] = {"/UI/LogsTab", "/UI/MacroEditor", "/Serial/ResetPort"};

}  // namespace

// A view of the static table, valid for the whole run of the program.
std::span<const SettingKey> SettingsKeyTable() {
    return kKeys;
}
// A linear search with an exact, case-sensitive comparison, so "/motion/xstepspermm" finds nothing
// even though the file library ignores case. Null when no key matches.
const SettingKey* FindSettingKey(std::string_view path) {
    for (const SettingKey& key : kKeys) {
        if (path == key.path)
            return &key;
    }
    return nullptr;
}

// Never null: an unknown path gives a static key with an empty path, the Removed role and no
// target.
const SettingKey& SettingKeyOf(std::string_view path) {
    static const SettingKey unknown{"", T::Real, R::Removed, std::monostate{}};
    const SettingKey* key = FindSettingKey(path);
    return key != nullptr ? *key : unknown;
}

std::span<const char* const> ObsoleteSettingsGroups() {
    return kObsoleteGroups;
}
std::span<const char* const> ForeignSettingsKeys() {
    return kForeignKeys;
}

double CorrectReal(const SettingKey& key, double value) {
    switch (key.correction) {
        case C::PositiveOr:
            return value > 0 ? value : key.fallback;
        case C::AtLeastOneOr:
            return value >= 1 ? value : key.fallback;
        case C::NotNegative:
            return value < 0 ? 0 : value;
        default:
            return value;
    }
}

// Both ends are inclusive. A NaN fails both comparisons and is therefore out of range.
bool InMeaningfulRange(const SettingKey& key, double value) {
    return value >= key.lowest && value <= key.highest;
}

// RangeOrZero uses the fallback as its highest allowed value: RemoteType 2 stays 2, while 3 or -1
// become 0, and ASlaveOf allows 0 to 3. NonZeroIsOne turns -1 into 1.
long CorrectInteger(const SettingKey& key, long value) {
    switch (key.correction) {
        case C::NotNegative:
            return value < 0 ? 0 : value;
        case C::RangeOrZero:
            return value >= 0 && value <= long(key.fallback) ? value : 0;
        case C::NonZeroIsOne:
            return value != 0 ? 1 : 0;
        default:
            return value;
    }
}

bool ParseBoardAddress(const wxString& text, uint32_t& address) {
    // sscanf keeps the old reading: leading blanks and text after the fourth number are
    // accepted, and only the low 8 bits of each number count (300 gives 44).
    unsigned a = 0, b = 0, c = 0, d = 0;
    // Fewer than four numbers, or none at all, fails, and `address` is then left as it was.
    if (std::sscanf(text.utf8_str(), "%u.%u.%u.%u", &a, &b, &c, &d) != 4)
        return false;
    address = ((a & 0xFFu) << 24) | ((b & 0xFFu) << 16) | ((c & 0xFFu) << 8) | (d & 0xFFu);
    return true;
}

wxString FormatBoardAddress(uint32_t address) {
    // The inverse of the packing in ParseBoardAddress: always four decimal numbers, with the top
    // byte first.
    return wxString::Format("%u.%u.%u.%u", (address >> 24) & 0xFFu, (address >> 16) & 0xFFu,
                            (address >> 8) & 0xFFu, address & 0xFFu);
}
