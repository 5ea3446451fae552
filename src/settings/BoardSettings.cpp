/*
 * Reads the four board-facing groups of the settings page (connectivity, one axis, one input, the
 * A axis) from an IBoardSettingsView into the MachineConfig held in config_, and can send that
 * config to the board through host_. Apply is the entry point: it refuses while a job runs and
 * lets the group's Apply method check and write config_. It then sends the whole config; when the
 * send fails, it restores the snapshot taken before and redisplays the stored values through
 * ShowStored. The Show methods write config_ back into the view. The file-local helpers map an
 * axis index and an input index to the config's fields and settings.ini keys.
 */
#include "settings/BoardSettings.h"

#include <wx/defs.h>

#include <charconv>
#include <cmath>
#include <regex>

#include "board/BoardAddress.h"
#include "core/SettingsStore.h"
#include "core/TrFormat.h"
#include "core/Translation.h"
#include "core/Units.h"
#include "platform/NumberText.h"
#include "settings/SettingsEntries.h"

namespace {

using SC = SettingsControl;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A control the view cannot read gives `fallback`.
wxString TextOf(const IBoardSettingsView& view, SettingsControl control, const char* fallback) {
    wxString text;
    return view.GetText(control, text) ? text : wxString(fallback);
}

// A control the view cannot read counts as unchecked.
bool CheckOf(const IBoardSettingsView& view, SettingsControl control) {
    bool checked = false;
    return view.GetCheck(control, checked) && checked;
}

// A base-10 port 1..65535, the whole text.
std::optional<uint16_t> ParsePort(const wxString& text) {
    const std::string s = text.ToStdString();
    // More than five characters can never be a valid port, so they are refused before parsing.
    if (s.empty() || s.size() > 5)
        return std::nullopt;
    unsigned value = 0;
    // from_chars takes no sign or leading blank, so "+80" and " 80" fail, while "08080" reads as
    // 8080.
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The end check refuses trailing text such as "80a"; 0 and 65536 fall outside 1..65535.
    if (error != std::errc() || end != s.data() + s.size() || value < 1 || value > 65535)
        return std::nullopt;
    return static_cast<uint16_t>(value);
}

// The settings.ini rows of an axis's steps per mm, maximum speed and acceleration.
const SettingKey& AxisKey(int axis, int quantity) {
    static const char* const paths[3][3] = {
        {"/Motion/XStepsPerMm", "/Motion/YStepsPerMm", "/Motion/ZStepsPerMm"},
        {"/Motion/XMaxSpeedMmMin", "/Motion/YMaxSpeedMmMin", "/Motion/ZMaxSpeedMmMin"},
        {"/Motion/XMaxAccelMmS2", "/Motion/YMaxAccelMmS2", "/Motion/ZMaxAccelMmS2"},
    };
    // Rows are picked by quantity (0 steps, 1 speed, 2 acceleration) and columns by axis (0 X, 1
    // Y, 2 Z).
    return SettingKeyOf(paths[quantity][axis]);
}

const char* const kAxisNames[] = {"X", "Y", "Z"};

uint8_t& AxisDirByte(MachineConfig& c, int axis) {
    // Any axis other than 0 or 1 selects Z, here and in the three helpers below.
    return axis == 0 ? c.xDirInverted : axis == 1 ? c.yDirInverted : c.zDirInverted;
}
float& AxisSteps(MachineConfig& c, int axis) {
    return axis == 0 ? c.xStepsPerMm : axis == 1 ? c.yStepsPerMm : c.zStepsPerMm;
}
float& AxisSpeed(MachineConfig& c, int axis) {
    return axis == 0 ? c.xMaxSpeedMmMin : axis == 1 ? c.yMaxSpeedMmMin : c.zMaxSpeedMmMin;
}
float& AxisAccel(MachineConfig& c, int axis) {
    return axis == 0 ? c.xMaxAccelMmS2 : axis == 1 ? c.yMaxAccelMmS2 : c.zMaxAccelMmS2;
}

// An axis value (`quantity` of AxisKey) as its entry shows it: in the display unit of its key,
// three decimals.
wxString AxisEntryText(float stored, int axis, int quantity) {
    // ApplyAxis compares entries with this same text, so changing the precision here changes which
    // entries count as untouched.
    return numtext::FormatFixed(ToDisplayUnit(AxisKey(axis, quantity), stored), 3);
}

// The enabled and inverted bytes of input 0 (limits, the X pair stands for all three), 1 (probe)
// or 2 (E-stop).
std::pair<uint8_t*, uint8_t*> InputPair(MachineConfig& c, int input) {
    switch (input) {
    case 0: return {&c.xLimitEnabled, &c.xLimitInverted};
    case 1: return {&c.probeEnabled, &c.probeInverted};
    case 2: return {&c.estopEnabled, &c.estopInverted};
    // Any other index, such as -1 for no selection, gives null pointers; ApplyInputs and ShowInput
    // then do nothing.
    default: return {nullptr, nullptr};
    }
}

}  // namespace

bool MatchIpv4Pattern(const wxString& text) {
    // Each of the four dot-separated parts must be 0..255 with at most three digits, and nothing
    // else may surround them.
    static const std::regex pattern(
        "^((25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)$");
    return std::regex_match(text.ToStdString(), pattern);
}

std::optional<double> LeadingNumber(const wxString& text) {
    const std::string s = text.ToStdString();
    const char* p = s.data();
    const char* const end = s.data() + s.size();
    // Leading blanks and one "+" are skipped because from_chars accepts neither. Trailing text is
    // ignored, so "12.5 mm" reads as 12.5.
    while (p != end && IsBlank(*p))
        ++p;
    if (p != end && *p == '+')
        ++p;
    double value = 0;
    const auto [stop, error] = std::from_chars(p, end, value);
    if (error == std::errc::result_out_of_range)
        return HUGE_VAL;  // "1e999": a number, refused as too large by the callers
    if (error != std::errc() || stop == p)
        return std::nullopt;
    return value;
}

std::optional<double> WholeNumber(const wxString& text) {
    double value = 0;
    if (!numtext::ParseDouble(text.ToStdString(), value))
        return std::nullopt;
    return value;
}

// ---------------------------------------------------------------------------------------------

bool BoardSettingsApply::Apply(int group, bool sendToBoard, bool quiet) {
    // Other groups have nothing to apply here and report success.
    if (group != kGroupConnectivity && group != kGroupAxis && group != kGroupInputs &&
        group != kGroupAAxis)
        return true;
    // The job check is skipped on a quiet apply.
    if (!quiet && host_.JobActive()) {
        view_.ShowMessageBox("message.settings_refused_job_active", "caption.program_running",
                             MessageKind::Warning);
        return false;
    }

    // The snapshot lets a failed send put config_ back as it was before this group's change.
    const MachineConfig before = config_;
    bool addressChanged = false;
    Outcome outcome = Outcome::Skipped;
    switch (group) {
    case kGroupConnectivity: outcome = ApplyConnectivity(quiet, addressChanged); break;
    case kGroupAxis: outcome = ApplyAxis(quiet); break;
    case kGroupInputs: outcome = ApplyInputs(quiet); break;
    default: outcome = ApplyAAxis(quiet); break;
    }
    // A refusal has already shown its message; nothing is sent or saved.
    if (outcome == Outcome::Refused)
        return false;
    // The warning follows the stored state after this change.
    if (!quiet && group == kGroupInputs && outcome == Outcome::Stored)
        WarnSafetyInputs();

    // The whole config_ is sent, not just this group's fields, and only while connected.
    const bool send = sendToBoard && host_.Connected();
    if (send) {
        wxString why;
        if (!host_.SendSetConfig(config_, why)) {
            // The board keeps its old values: so does the PC, which decodes positions with them.
            const bool axesChanged = AxisLimitsFromConfig(before) != AxisLimitsFromConfig(config_);
            config_ = before;
            if (axesChanged)
                host_.AxisValuesChanged();
            // Redisplaying puts the restored values back into the entries, replacing the refused
            // ones.
            ShowStored(group);
            // One box for one refused send: what the board did, then what the PC kept.
            const wxString kept = Tr("message.settings_send_failed_restored");
            view_.ShowMessageDirect(why.empty() ? kept : why + "\n\n" + kept,
                                    Tr("caption.communication_error"), MessageKind::Error);
            return false;
        }
        // addressChanged is set when either the address or the port differs from the stored one.
        if (addressChanged && !quiet)
            view_.ShowMessageBox("message.address_next_connect", "caption.verify_connection",
                                 MessageKind::Information);
    }
    // The close's quiet apply saves once for all four boxes itself.
    if (!quiet && outcome == Outcome::Stored)
        TellApplied(group, send, host_.SaveSettings());
    return true;
}

void BoardSettingsApply::Refuse(SettingsControl entry, const wxString& reason) {
    view_.MarkRefused(entry, reason);
    view_.ShowMessageDirect(reason, Tr("caption.error"), MessageKind::Error);
}

void BoardSettingsApply::TellApplied(int group, bool sent, bool saved) {
    wxString name;
    switch (group) {
    case kGroupConnectivity: name = Tr("settings.connectivity"); break;
    case kGroupAxis: {
        // A selection outside 0..2 is clamped: -1 gives X, anything above 2 gives Z.
        const int selection = view_.GetSelection(SC::AxisChoice);
        name = Tr("settings.axis_settings") + " (" +
               kAxisNames[selection < 0 ? 0 : std::min(selection, 2)] + ")";
        break;
    }
    case kGroupInputs: name = Tr("settings.inputs"); break;
    default: name = Tr("settings.a_axis"); break;
    }
    // Sent but not saved gives "message.settings_applied_confirmed_unsaved"; neither sent nor
    // saved gives "message.settings_stored_unsaved".
    const char* key = sent ? (saved ? "message.settings_applied_confirmed"
                                    : "message.settings_applied_confirmed_unsaved")
                           : (saved ? "message.settings_stored_saved"
                                    : "message.settings_stored_unsaved");
    view_.ShowStatus(TrFormat(key, name));
}

BoardSettingsApply::Outcome BoardSettingsApply::ApplyConnectivity(bool quiet,
                                                                  bool& addressChanged) {
    const wxString addressText = TextOf(view_, SC::IpEntry, "");
    uint32_t address = 0;
    // The pattern, TryParseIPv4 and IsUsableBoardAddress must all pass, in that order.
    const bool addressOk =
        MatchIpv4Pattern(addressText) && TryParseIPv4(addressText, address) &&
        IsUsableBoardAddress(address, AddressOrigin::Configured, host_.Interfaces());
    if (addressOk) {
        addressChanged = address != config_.boardAddress;
        config_.boardAddress = address;
    } else if (!quiet) {
        view_.ShowMessageBox("message.invalid_ip_address", "caption.error", MessageKind::Error);
        // Before refusing, the entry is reset to the stored address.
        view_.SetText(SC::IpEntry, FormatIPv4(config_.boardAddress));
        return Outcome::Refused;
    }

    const std::optional<uint16_t> port = ParsePort(TextOf(view_, SC::PortEntry, ""));
    if (!port) {
        // On a quiet apply a bad port keeps the stored port, while an accepted address stays in
        // config_.
        if (quiet)
            return Outcome::Stored;
        view_.ShowMessageBox("message.invalid_port", "caption.error", MessageKind::Error);
        view_.SetText(SC::PortEntry, wxString::Format("%u", unsigned{config_.boardPort}));
        return Outcome::Refused;
    }
    addressChanged = addressChanged || *port != config_.boardPort;
    config_.boardPort = *port;
    // The subnet check only warns and never refuses.
    if (!quiet)
        CheckSubnet();
    return Outcome::Stored;
}

void BoardSettingsApply::CheckSubnet() {
    const std::vector<IPv4Interface> adapters = host_.Interfaces();
    // With no adapters known there is nothing to compare with, so no warning is given.
    if (adapters.empty())
        return;
    wxString lines;
    for (const IPv4Interface& a : adapters) {
        if ((config_.boardAddress & a.mask) == (a.address & a.mask))
            return;
        lines += wxString::Format("    - %s: %s / %s\n", wxString::FromUTF8(a.description),
                                  FormatIPv4(a.address), FormatIPv4(a.mask));
    }
    view_.ShowMessageDirect(TrFormat("message.verify_wrong_subnet", FormatIPv4(config_.boardAddress),
                                     lines),
                            Tr("caption.verify_connection"), MessageKind::Warning);
}

BoardSettingsApply::Outcome BoardSettingsApply::ApplyAxis(bool quiet) {
    const int selection = view_.GetSelection(SC::AxisChoice);
    const int axis = selection < 0 ? 0 : std::min(selection, 2);
    struct Field {
        SettingsControl entry;
        float stored;
        const char* labelKey;
        double value = 0;
    };
    // The field index matches AxisKey's quantity, which the loop passes as i.
    Field fields[] = {
        {SC::AxisStepsEntry, AxisSteps(config_, axis), "settings.pulses_per_mm"},
        {SC::AxisSpeedEntry, AxisSpeed(config_, axis), "settings.max_speed"},
        {SC::AxisAccelEntry, AxisAccel(config_, axis), "settings.max_accel"},
    };
    // Each entry is read in the display unit and converted once; an entry that still shows the
    // stored value's text keeps the stored value exactly (no round trip through inches). A typed
    // number must lie in its key's range.
    for (int i = 0; i < 3; ++i) {
        Field& f = fields[i];
        const wxString text = TextOf(view_, f.entry, "0");
        if (text == AxisEntryText(f.stored, axis, i)) {
            f.value = f.stored;
            continue;
        }
        const SettingKey& key = AxisKey(axis, i);
        // LeadingNumber reads a number at the start of the text, so trailing text is ignored.
        // InRange then decides against the key's range.
        const std::optional<double> typed = LeadingNumber(text);
        const std::optional<double> value = typed ? InRange(key, *typed) : std::nullopt;
        if (!value) {
            if (!quiet)
                Refuse(f.entry, RefusalText(wxString(kAxisNames[axis]) + " " +
                                                LabelWithUnit(f.labelKey),
                                            text, key));
            // Nothing of the axis has been written yet, so a refusal or a quiet skip leaves all
            // three values and the direction byte stored.
            return quiet ? Outcome::Skipped : Outcome::Refused;
        }
        f.value = *value;
    }
    // The values are narrowed to float only here, after every entry passed.
    AxisSteps(config_, axis) = static_cast<float>(fields[0].value);
    AxisSpeed(config_, axis) = static_cast<float>(fields[1].value);
    AxisAccel(config_, axis) = static_cast<float>(fields[2].value);
    AxisDirByte(config_, axis) = CheckOf(view_, SC::AxisInvertedCheck) ? 1 : 0;
    // Clearing the marks on all three entries removes any left from an earlier refusal.
    for (const Field& f : fields)
        view_.MarkRefused(f.entry, wxString());
    // Listeners hear of the new values before any send; a failed send in Apply tells them again
    // only when the limits differ.
    host_.AxisValuesChanged();
    return Outcome::Stored;
}

BoardSettingsApply::Outcome BoardSettingsApply::ApplyInputs(bool quiet) {
    const int input = view_.GetSelection(SC::InputChoice);
    // Working on a copy lets a declined confirmation leave config_ untouched.
    MachineConfig next = config_;
    auto [enabled, inverted] = InputPair(next, input);
    if (enabled == nullptr)
        return Outcome::Skipped;
    *enabled = CheckOf(view_, SC::InputEnabledCheck) ? 1 : 0;
    *inverted = CheckOf(view_, SC::InputInvertedCheck) ? 1 : 0;
    if (input == 0) {
        // The limit input stands for all three axes, so the X pair is copied to Y and Z.
        next.yLimitEnabled = next.zLimitEnabled = next.xLimitEnabled;
        next.yLimitInverted = next.zLimitInverted = next.xLimitInverted;
    }
    // A quiet apply stores without asking.
    if (!quiet && !ConfirmSafetyInputs(next)) {
        // Declining resets the checkboxes to the stored input.
        ShowInput(input);
        return Outcome::Refused;
    }
    config_ = next;
    return Outcome::Stored;
}

bool BoardSettingsApply::ConfirmSafetyInputs(const MachineConfig& next) {
    // Weakening means switching an enabled input off, or flipping its inversion while it stays
    // enabled. Switching it on asks nothing.
    const bool estopWeakened =
        (next.estopEnabled == 0 && config_.estopEnabled != 0) ||
        (next.estopEnabled != 0 && next.estopInverted != config_.estopInverted);
    // For limits, switching off counts if any axis was enabled, and an inversion change on any
    // axis counts.
    const bool limitsWeakened =
        (next.xLimitEnabled == 0 &&
         (config_.xLimitEnabled != 0 || config_.yLimitEnabled != 0 ||
          config_.zLimitEnabled != 0)) ||
        (next.xLimitEnabled != 0 && (next.xLimitInverted != config_.xLimitInverted ||
                                     next.yLimitInverted != config_.yLimitInverted ||
                                     next.zLimitInverted != config_.zLimitInverted));
    if (!estopWeakened && !limitsWeakened)
        return true;
    // When both are weakened, the E-stop question is asked; only a Yes accepts the change.
    return view_.ShowMessageBox(estopWeakened ? "message.confirm_estop_input_change"
                                              : "message.confirm_limit_input_change",
                                "caption.confirm", MessageKind::WarningQuestionDefaultNo) ==
           wxYES;
}

void BoardSettingsApply::WarnSafetyInputs() {
    // A disabled input is warned of on every stored apply of the inputs group, not only when it
    // was just switched off.
    if (config_.estopEnabled == 0)
        view_.WarnAndLog(Tr("banner.safety_estop_disabled"));
    if (config_.xLimitEnabled == 0)
        view_.WarnAndLog(Tr("banner.safety_limits_disabled"));
}

BoardSettingsApply::Outcome BoardSettingsApply::ApplyAAxis(bool quiet) {
    struct Field {
        SettingsControl entry;
        // A member pointer lets one loop read and write each of the three A-axis fields.
        float MachineConfig::*value;
        const char* path;
        const char* labelKey;
        float next = 0;
    };
    Field fields[] = {
        {SC::AStepsEntry, &MachineConfig::aStepsPerDeg, "/Motion/AStepsPerDeg", "settings.a_steps"},
        {SC::ASpeedEntry, &MachineConfig::aMaxSpeedDegMin, "/Motion/AMaxSpeedDegMin",
         "settings.a_speed"},
        {SC::AAccelEntry, &MachineConfig::aMaxAccelDegS2, "/Motion/AMaxAccelDegS2",
         "settings.a_accel"},
    };
    for (Field& f : fields) {
        // Each field starts from the stored value, so an unreadable or untouched entry keeps it.
        f.next = config_.*f.value;
        wxString text;
        if (!view_.GetText(f.entry, text))
            continue;
        // Degrees are never converted; a text still showing the stored value (the load shows
        // one decimal for the speed and the acceleration, three elsewhere) keeps it exactly, and
        // so does an entry left empty (without settings.ini the load fills none).
        wxString trimmed = text;
        trimmed.Trim(true).Trim(false);
        if (trimmed.empty() || text == numtext::FormatFixed(config_.*f.value, 1) ||
            text == numtext::FormatFixed(config_.*f.value, 3))
            continue;
        const SettingKey& key = SettingKeyOf(f.path);
        // Unlike the X, Y and Z entries, which read a leading number, the text goes to
        // numtext::ParseDouble. The value is range-checked without unit conversion.
        const std::optional<double> typed = WholeNumber(text);
        const std::optional<double> value = typed ? InRange(key, *typed) : std::nullopt;
        if (value) {
            f.next = static_cast<float>(*value);
        } else if (!quiet) {
            wxString field = Tr(f.labelKey);
            field.Trim(true);
            // The label's trailing colon is dropped so that it reads well inside the refusal text.
            if (field.EndsWith(":"))
                field.RemoveLast();
            Refuse(f.entry, RefusalText(Tr("settings.a_axis") + " " + field, text, key));
            // Returning here leaves config_ untouched, since the fields are written only after the
            // loop.
            return Outcome::Refused;
        }
    }

    // The board knows more than one slave mode (bytes 1..3): checking the box keeps the one
    // stored.
    if (!CheckOf(view_, SC::ASlaveCheck))
        config_.aSlave = 0;
    else if (config_.aSlave == 0)
        config_.aSlave = 1;
    config_.aSlaveInverted = CheckOf(view_, SC::ADirInvertedCheck) ? 1 : 0;
    for (const Field& f : fields) {
        // All three fields are committed together, and their refused marks are cleared.
        config_.*f.value = f.next;
        view_.MarkRefused(f.entry, wxString());
    }
    return Outcome::Stored;
}

void BoardSettingsApply::ShowStored(int group) {
    switch (group) {
    case kGroupConnectivity:
        view_.SetText(SC::IpEntry, FormatIPv4(config_.boardAddress));
        view_.SetText(SC::PortEntry, wxString::Format("%u", unsigned{config_.boardPort}));
        break;
    case kGroupAxis: {
        static const char* const names[] = {"X", "Y", "Z"};
        const int selection = view_.GetSelection(SC::AxisChoice);
        // The clamped selection is turned into "X", "Y" or "Z", and ShowAxis maps the name back to
        // an index.
        ShowAxis(names[selection < 0 ? 0 : std::min(selection, 2)]);
        break;
    }
    case kGroupInputs: ShowInput(view_.GetSelection(SC::InputChoice)); break;
    default:
        view_.SetCheck(SC::ASlaveCheck, config_.aSlave != 0);
        view_.SetCheck(SC::ADirInvertedCheck, config_.aSlaveInverted != 0);
        // This three-decimal text is one of the two forms ApplyAxis's sibling ApplyAAxis treats as
        // untouched.
        view_.SetText(SC::AStepsEntry, numtext::FormatFixed(config_.aStepsPerDeg, 3));
        view_.SetText(SC::ASpeedEntry, numtext::FormatFixed(config_.aMaxSpeedDegMin, 3));
        view_.SetText(SC::AAccelEntry, numtext::FormatFixed(config_.aMaxAccelDegS2, 3));
        break;
    }
}

void BoardSettingsApply::ShowAxis(const wxString& axisName) {
    // An unknown name leaves the entries as they are.
    const int axis = axisName == "X" ? 0 : axisName == "Y" ? 1 : axisName == "Z" ? 2 : -1;
    if (axis < 0)
        return;
    view_.SetText(SC::AxisStepsEntry, AxisEntryText(AxisSteps(config_, axis), axis, 0));
    view_.SetText(SC::AxisSpeedEntry, AxisEntryText(AxisSpeed(config_, axis), axis, 1));
    view_.SetText(SC::AxisAccelEntry, AxisEntryText(AxisAccel(config_, axis), axis, 2));
    view_.SetCheck(SC::AxisInvertedCheck, AxisDirByte(config_, axis) != 0);
}

void BoardSettingsApply::ShowInput(int selection) {
    auto [enabled, inverted] = InputPair(config_, selection);
    if (enabled == nullptr)
        return;
    view_.SetCheck(SC::InputEnabledCheck, *enabled != 0);
    view_.SetCheck(SC::InputInvertedCheck, *inverted != 0);
}
