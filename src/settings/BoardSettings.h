#pragma once
// The four board-configuration boxes of the settings tab: Connectivity (997), axis settings
// (998), inputs (999) and the A axis (1001). Their entries are only text until the box's Apply:
// then the box is validated, converted from display units, stored into MachineConfig and, when
// asked and connected, the whole record is sent to the board. The window's close runs the same
// apply quietly (no message, no question, no send) for all four boxes.
//
// Rules beyond the plain store:
// - Every number must lie inside its settings.ini key's range (core/SettingsKeys.h, the one
//   range of the value), so whatever an Apply stores loads again. A refused value is told in
//   the box, with the range in the display unit, and marked on its entry, which keeps the text
//   as typed; nothing of the box is stored.
// - An Apply the operator pressed that stored its values saves settings.ini at once (a crash
//   then loses nothing the operator saw accepted) and says so on the status line: applied and
//   read back from the board, or stored for the next connect; and whether it was saved.
// - While a job runs or is paused, an Apply is refused with a message: the board must not get
//   new steps per mm or inputs under a running job.
// - A configuration that disables the E-stop or the limit inputs, or changes their polarity,
//   is applied only after the operator confirms, and raises the connect's safety warnings.
// - A failed send puts the previous values back, so the PC never decodes positions with values
//   the board does not have.
// - Checking the A-slave box keeps a stored non-zero slave byte (the board's slave modes).
//
// The window is reached through IBoardSettingsView (controls and dialogs) and the machine
// through IBoardSettingsHost; tests fake both. UI thread only.

#include <wx/string.h>

#include <optional>
#include <vector>

#include "core/MachineConfig.h"
#include "core/MessageKind.h"
#include "core/SettingsView.h"
#include "platform/NetInterfaces.h"

inline constexpr int kGroupConnectivity = 997;
inline constexpr int kGroupAxis = 998;
inline constexpr int kGroupInputs = 999;
inline constexpr int kGroupAAxis = 1001;

// Four dot-separated decimal fields 0..255 of one to three digits, nothing else (the regular
// expression of the address entry).
bool MatchIpv4Pattern(const wxString& text);
// The leading decimal number of the text in the C locale, blanks before it skipped ("12abc"
// reads 12); nothing when the text does not start with a number.
std::optional<double> LeadingNumber(const wxString& text);
// The whole text (blanks around allowed) as one decimal number.
std::optional<double> WholeNumber(const wxString& text);

// Boxes are asked for by their kind (core/MessageKind.h); answers are the toolkit's (wxYES, ...).
class IBoardSettingsView {
  public:
    virtual ~IBoardSettingsView() = default;
    // False when the window has no such control.
    virtual bool GetText(SettingsControl control, wxString& text) const = 0;
    virtual bool SetText(SettingsControl control, const wxString& text) = 0;
    virtual bool GetCheck(SettingsControl control, bool& checked) const = 0;
    virtual bool SetCheck(SettingsControl control, bool checked) = 0;
    // The selected item; -1 without a selection or without the control.
    virtual int GetSelection(SettingsControl control) const = 0;
    // Through the message-box wrapper: keys translated, answered by itself in self-test mode.
    virtual int ShowMessageBox(const wxString& messageKey, const wxString& captionKey,
                               MessageKind kind) = 0;
    // Ready texts; waits for an operator in every mode.
    virtual int ShowMessageDirect(const wxString& message, const wxString& caption,
                                  MessageKind kind) = 0;
    // Logs under "AVISO" and raises a warning for the operator.
    virtual void WarnAndLog(const wxString& text) = 0;
    // Marks the entry as refused, with `reason` where the operator looks at it (its tooltip);
    // an empty reason takes the mark away.
    virtual void MarkRefused(SettingsControl entry, const wxString& reason) = 0;
    // A line on the window's status line for a few seconds.
    virtual void ShowStatus(const wxString& text) = 0;
};

class IBoardSettingsHost {
  public:
    virtual ~IBoardSettingsHost() = default;
    virtual bool Connected() const = 0;
    // A job runs (reversing included) or is paused.
    virtual bool JobActive() const = 0;
    // ControllerClient::SendSetConfig: true when the board took the record. False with, in
    // `why`, what the operator is told about it (empty: it could not be sent at all); the apply
    // shows it in its one box.
    virtual bool SendSetConfig(const MachineConfig& config, wxString& why) = 0;
    // The local IPv4 adapters for the subnet check.
    virtual std::vector<IPv4Interface> Interfaces() = 0;
    // The X, Y and Z values of MachineConfig changed: the planner's axis limits follow.
    virtual void AxisValuesChanged() = 0;
    // settings.ini written with the values held (SettingsStore::SaveScope::HeldValues); false
    // when it was not (the store has told why).
    virtual bool SaveSettings() = 0;
};

class BoardSettingsApply {
  public:
    BoardSettingsApply(MachineConfig& config, IBoardSettingsView& view, IBoardSettingsHost& host)
        : config_(config), view_(view), host_(host) {}

    // MyFrame::ApplySettingsGroup: true when the group was stored (and sent, when asked and
    // connected); false after a refusal or a failed send. Any other group id: true, nothing.
    bool Apply(int group, bool sendToBoard, bool quiet);

    // MyFrame::OnAxisChoice: shows axis "X", "Y" or "Z" (other texts do nothing) in display
    // units ("%0.3f"), and its direction byte in the check box.
    void ShowAxis(const wxString& axisName);
    // MyFrame::OnSafetyInputChoice: shows the pair of the chosen input (0 limits, 1 probe,
    // 2 E-stop) in the two check boxes.
    void ShowInput(int selection);

  private:
    enum class Outcome { Stored, Refused, Skipped };
    Outcome ApplyConnectivity(bool quiet, bool& addressChanged);
    Outcome ApplyAxis(bool quiet);
    Outcome ApplyInputs(bool quiet);
    Outcome ApplyAAxis(bool quiet);
    // The refusal of a box: the reason in one box and on the entry; false.
    void Refuse(SettingsControl entry, const wxString& reason);
    // The status line after a stored group: sent and read back, or kept for the next connect,
    // and saved or not.
    void TellApplied(int group, bool sent, bool saved);
    void CheckSubnet();
    // Puts the stored values of the group back into its controls.
    void ShowStored(int group);
    bool ConfirmSafetyInputs(const MachineConfig& next);
    void WarnSafetyInputs();

    MachineConfig& config_;
    IBoardSettingsView& view_;
    IBoardSettingsHost& host_;
};
