// The settings tab's handlers, the capture grid and the refreshes the settings store asks for.

#include <wx/checkbox.h>
#include <wx/gbsizer.h>
#include <wx/msgdlg.h>
#include <wx/scrolwin.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cmath>

#include "core/ConfigExchange.h"
#include "core/LogFile.h"
#include "core/TrFormat.h"
#include "core/Translation.h"
#include "core/Units.h"
#include "input/KeyCapture.h"
#include "input/KeyCodes.h"
#include "settings/RemoteKeypad.h"
#include "ui/JogInputs.h"
#include "ui/MessageBox.h"
#include "ui/MyFrame.h"
#include "ui/MyFrameViews.h"
#include "ui/SettingsTab.h"
#include "ui/controls/FlatButton.h"
#include "ui/controls/PendantOutline.h"
#include "ui/controls/RoundedCard.h"
#include "ui/controls/RoundedChoice.h"
#include "ui/controls/RoundedEntry.h"
#include "ui/controls/RoundedStaticBox.h"

namespace {
const wxColour kInertFill(214, 218, 224);
const wxColour kInertBorder(183, 192, 206);
const wxColour kInertText(107, 119, 133);
// A capture button keeps its help text in its help-text slot, read back for the tooltip.
const wxString kKeySeparator = "  --  tecla: ";
}  // namespace

// ---- Board configuration boxes --------------------------------------------------------------

void SettingsTab::OnApply(wxCommandEvent& event) { f_.ApplySettingsGroup(event.GetId(), true, false); }

// Hands the axis choice's selected text to apply_ and does nothing while the choice has not been
// built.
void SettingsTab::ShowSelectedAxis() {
    if (axisChoice != nullptr)
        apply_.ShowAxis(axisChoice->GetStringSelection());
}

// Hands the input choice's selected index to apply_; a missing choice leaves the shown input as it
// is.
void SettingsTab::ShowSelectedInput() {
    if (inputChoice != nullptr)
        apply_.ShowInput(inputChoice->GetSelection());
}

// Enables or disables every child of the A-axis box except the slave checkbox and the A-axis apply
// button, which keep whatever state they already had.
void SettingsTab::EnableAxisAControls(bool enable) {
    if (aAxisBox == nullptr)
        return;
    for (wxWindow* child : aAxisBox->GetChildren()) {
        if (child != aSlaveCheck && child != applyAAxisButton)
            child->Enable(enable);
    }
}

// ---- Immediate values ------------------------------------------------------------------------

void SettingsTab::OnImmediateText(ImmediateEntry entry, RoundedEntry* control, bool leaving) {
    // Commits one immediate value: the entry's text is checked against the value now in the store,
    // and the outcome decides whether the store, the run values and the saved settings change.
    if (control == nullptr)
        return;
    // Read before the commit so a refused text can be replaced by the value still in use when the
    // operator moves on.
    const double current = ImmediateEntryValue(f_.settingsStore, entry);
    const EntryCommit commit = CommitImmediateEntry(entry, control->GetLabel(), current);
    switch (commit.outcome) {
    // Untouched means nothing new was typed: only an earlier refusal mark is cleared, and nothing
    // is stored or saved.
    case EntryCommit::Outcome::Untouched: control->SetRefused(wxString()); return;
    case EntryCommit::Outcome::Refused: {
        LogTagged("CONFIG", commit.reason);
        if (!leaving) {
            // Enter: the typed text stays, marked, with the reason, for the operator to mend.
            control->SetRefused(commit.reason);
            ShowStatusLine(commit.reason);
            return;
        }
        // Moving on: the entry shows the value in use again, never a text that is not used (a
        // Max RPM of 0 shown while 24000 is used), and the status line says so.
        const wxString shown = ImmediateEntryText(entry, current);
        control->SetLabel(shown);
        control->SetRefused(wxString());
        ShowStatusLine(commit.reason + " " + TrFormat("message.setting_value_kept", shown));
        return;
    }
    case EntryCommit::Outcome::Accepted: break;
    }
    // Order matters: the store is written first because PublishRunValues reads from the store, and
    // saving comes last so the status line reports the outcome of the save.
    SetImmediateEntryValue(f_.settingsStore, entry, commit.value);
    control->SetRefused(wxString());
    PublishRunValues();
    SaveAccepted(ImmediateEntryName(entry), ImmediateEntryText(entry, commit.value));
}

// Stores the checkbox state, pushes it to run control at once and saves it; the status line names
// the checkbox label with an on or off word.
void SettingsTab::OnSCurveCheck() {
    if (sCurveCheck == nullptr)
        return;
    f_.settingsStore.Values().sCurveEnabled = sCurveCheck->GetValue();
    PublishRunValues();
    SaveAccepted(sCurveCheck->GetLabel(), Tr(sCurveCheck->GetValue() ? "settings.value_on" : "settings.value_off"));
}

// Saves only the held values. A failed save does not undo anything: the value stays in the store
// and in run control, and the status line says it is in use but unsaved.
void SettingsTab::SaveAccepted(const wxString& name, const wxString& value) {
    const bool saved = f_.settingsStore.SaveSettings(SettingsStore::SaveScope::HeldValues);
    ShowStatusLine(TrFormat(saved ? "message.setting_saved" : "message.setting_in_use_unsaved",
                            name, value));
}

// Without a run display the status text is dropped silently.
void SettingsTab::ShowStatusLine(const wxString& text) {
    if (f_.runDisplay)
        f_.runDisplay->ShowStatus(text, kStatusLineMs);
}

// The entry starts with the store's current value as text, gets its Enter and focus-loss commits,
// and is registered under the control id that belongs to its immediate entry.
RoundedEntry* SettingsTab::MakeImmediateEntry(wxWindow* parent, ImmediateEntry entry, int width) {
    RoundedEntry* control = MakeEntry(
        parent, ImmediateEntryText(entry, ImmediateEntryValue(f_.settingsStore, entry)), width);
    BindImmediate(entry, control);
    Register(ImmediateEntryControl(entry), control);
    return control;
}

void SettingsTab::BindImmediate(ImmediateEntry entry, RoundedEntry* control) {
    // Enter commits with leaving set to false, so a refused text stays in the field for
    // correction.
    control->Bind(wxEVT_TEXT_ENTER, [this, entry, control](wxCommandEvent&) {
        OnImmediateText(entry, control, false);
    });
    // Focus loss is caught on the inner text control and commits with leaving set to true, so a
    // refused text is replaced by the value in use.
    control->GetTextCtrl()->Bind(wxEVT_KILL_FOCUS, [this, entry, control](wxFocusEvent& event) {
        // The window's destruction takes the focus from the field after run control and the
        // settings store are gone: nothing is committed then.
        if (!control->IsBeingDeleted())
            OnImmediateText(entry, control, true);
        // Skipped so the default focus handling still runs after the commit.
        event.Skip();
    });
}

// Copies the motion values into a RunSettings for run control, where the store's jerk maximum
// becomes the run jerk, then stores the maximum RPM and the store's spin-up dwell in the runtime
// values.
void SettingsTab::PublishRunValues() {
    const SettingsValues& v = f_.settingsStore.Values();
    RunSettings run;
    run.safeZMm = v.safeZMm;
    run.junctionDeviationMm = v.junctionDeviationMm;
    run.sCurveEnabled = v.sCurveEnabled;
    run.jerkMmS3 = v.jerkMaxMmS3;
    f_.runControl->SetSettings(run);
    f_.runtime.maxRpm.store(v.maxRpm);
    f_.runtime.spinUpDwellMs.store(f_.settingsStore.SpinUpDwellMs());
}

// ---- Probe page ------------------------------------------------------------------------------

bool SettingsTab::ValidateProbeSettings(SettingsValues& values) {
    // With the probe page not built there is nothing to read, so validation passes and values is
    // left untouched.
    if (toolOffsetXEntry == nullptr)
        return true;
    // The five texts go in a fixed order: tool offset X, Y and Z, then the find-corner safe Z and
    // probe Z. An empty result means they were read into values; otherwise the result is a
    // translation key for the warning, and false is returned.
    const wxString refusal = ReadProbeEntries(
        {toolOffsetXEntry->GetLabel(), toolOffsetYEntry->GetLabel(), toolOffsetZEntry->GetLabel(),
         findCornerSafeZEntry->GetLabel(), findCornerProbeZEntry->GetLabel()},
        values);
    if (refusal.empty())
        return true;
    ShowMessageText(&f_, Tr(refusal), Tr("caption.probe"), wxOK | wxICON_WARNING);
    return false;
}

// The confirmation appears only when the save reports success; a failed save shows nothing here.
void SettingsTab::OnProbeSave() {
    // A full save: the probe page's entries, then every other setting as it stands.
    if (f_.SaveSettings())
        ShowMessageText(&f_, Tr("message.probe_settings_saved"), Tr("caption.probe"),
                        wxOK | wxICON_INFORMATION);
}

// The diameter is passed only when the settings view yields the find-corner diameter text,
// otherwise ProbePrepHint gets an empty optional. The label is set only when the hint differs, so
// repeated calls with the same text leave it alone.
void SettingsTab::UpdateProbePrepLine() {
    if (probePrepText == nullptr || toolOffsetXEntry == nullptr)
        return;
    std::optional<wxString> diameter;
    wxString text;
    if (f_.views->settings.GetText(SettingsControl::FindCornerDiameterEntry, text))
        diameter = text;
    const wxString hint =
        ProbePrepHint(diameter, toolOffsetXEntry->GetLabel(), toolOffsetYEntry->GetLabel());
    if (probePrepText->GetLabel() != hint)
        probePrepText->SetLabel(hint);
}

// ---- Units -----------------------------------------------------------------------------------

void SettingsTab::RefreshUnitLabels() {
    // Each label keeps its format with %s, so a unit change can refill it: a format of "Feed
    // %s/min" becomes "Feed mm/min" when UnitSuffix returns "mm".
    for (auto& [window, format] : unitLabels) {
        wxString text = format;
        text.Replace("%s", UnitSuffix());
        window->SetLabel(text);
    }
}

// ---- Firmware page and Reset box -------------------------------------------------------------

void SettingsTab::ShowBoardIdentity(const wxString& serialNumber, const wxString& firmware) {
    // Each field is filled only if it has been built.
    if (serialNumberEntry != nullptr)
        serialNumberEntry->SetValue(serialNumber);
    if (firmwareVersionEntry != nullptr)
        firmwareVersionEntry->SetValue(firmware);
}

// An empty string stands for no choice built.
wxString SettingsTab::SelectedResetPort() const {
    return resetPortChoice != nullptr ? resetPortChoice->GetStringSelection() : wxString();
}

// ---- Remotes page ----------------------------------------------------------------------------

void SettingsTab::UpdateRemoteDeviceLabel() {
    // An empty device name shows the "none" text; the parent is laid out again because the label's
    // width changes with the name.
    if (remoteDeviceLabel == nullptr)
        return;
    const wxString& device = f_.settingsStore.Values().remoteDevice;
    remoteDeviceLabel->SetLabel(Tr("settings.remote_device") + " " +
                                (device.empty() ? Tr("settings.remote_device_none") : device));
    if (remoteDeviceLabel->GetParent() != nullptr)
        remoteDeviceLabel->GetParent()->Layout();
}

void SettingsTab::OnRemoteType(int type) {
    SettingsValues& v = f_.settingsStore.Values();
    // A negative type, such as -1, is stored as 0.
    v.remoteType = type < 0 ? 0 : type;
    // A pendant plugged in after the start is looked for again when its type is chosen.
    if (v.remoteType == kRemoteXhcWhb02 && f_.jogInputs)
        f_.jogInputs->pump.RequestPendantScan();
    // Pendant bindings are applied for the pendant type, keyboard bindings for the chosen type
    // otherwise; only the slots returned as written are relabelled before the keyboard is rebuilt.
    KeyBindings bindings(v.keyCodes);
    const std::vector<BindingSlot> written = v.remoteType == kRemoteXhcWhb02
                                                 ? bindings.ApplyPendantBindings()
                                                 : bindings.ApplyKeyboardBindings(v.remoteType);
    for (BindingSlot slot : written)
        SetCaptureButtonKey(slot, bindings.Code(slot));
    f_.settingsStore.SaveSettings(SettingsStore::SaveScope::HeldValues);
    BuildRemoteKeypad();
}

FlatButton* SettingsTab::MakeCaptureKeyBtn(wxWindow* parent, BindingSlot slot,
                                           const wxColour& colour, const wxString& caption,
                                           const wxString& help) {
    // The button's name keeps its caption, and SetCaptureButtonKey reads it back: with an empty
    // caption the label is the key name, otherwise the caption.
    const int code = f_.settingsStore.Values().keyCodes[static_cast<int>(slot)];
    auto* button = new FlatButton(parent, wxID_ANY, caption.empty() ? KeyCodeName(code) : caption);
    button->SetName(caption);
    button->SetBackgroundColour(colour);
    button->SetMinSize(wxSize(52, 28));
    // Both arrays are indexed by slot and must be cleared before the buttons are destroyed, as
    // BuildRemoteKeypad does.
    captureButtons[static_cast<int>(slot)] = button;
    captureHelp[static_cast<int>(slot)] = help;
    SetCaptureButtonKey(slot, code);
    button->Bind(wxEVT_BUTTON, [this, slot, button](wxCommandEvent&) {
        OnCaptureButton(slot, button);
    });
    return button;
}

// A slot without a button on the current keypad is skipped. The tooltip is the help text, the
// separator and the key name, and it is set only when help text exists.
void SettingsTab::SetCaptureButtonKey(BindingSlot slot, int code) {
    FlatButton* button = captureButtons[static_cast<int>(slot)];
    if (button == nullptr)
        return;
    button->SetLabel(button->GetName().empty() ? KeyCodeName(code) : button->GetName());
    const wxString& help = captureHelp[static_cast<int>(slot)];
    if (!help.empty())
        button->SetToolTip(help + kKeySeparator + KeyCodeName(code));
}

// A label of "..." marks an armed button. Arming a new one resets any other armed button to its
// stored code, so at most one shows "...".
void SettingsTab::OnCaptureButton(BindingSlot slot, FlatButton* button) {
    // A button armed before and not used shows its key again.
    const SettingsKeyCodes& codes = f_.settingsStore.Values().keyCodes;
    for (int i = 0; i < kKeySlotCount; ++i) {
        FlatButton* other = captureButtons[i];
        if (other != nullptr && other != button && other->GetLabel() == "...")
            SetCaptureButtonKey(static_cast<BindingSlot>(i), codes[i]);
    }
    // If there is no capture object the button still shows "..." but no key will be captured for
    // it.
    button->SetLabel("...");
    if (capture_ != nullptr)
        capture_->Arm(slot, button->GetName());
}

// Only the button's label and tooltip change here; the code passed in is what it shows.
void SettingsTab::OnKeyCaptured(BindingSlot slot, int code) {
    SetCaptureButtonKey(slot, code);
}

// Relabels every slot from the stored codes; slots without a button are skipped.
void SettingsTab::RefreshCaptureButtons() {
    const SettingsKeyCodes& codes = f_.settingsStore.Values().keyCodes;
    for (int i = 0; i < kKeySlotCount; ++i)
        SetCaptureButtonKey(static_cast<BindingSlot>(i), codes[i]);
}

// Rebuilds the keypad for the stored remote type. Capture is disarmed and the button arrays
// cleared before any window is destroyed, so nothing later refers to a destroyed button; the old
// sizer is deleted before the children.
void SettingsTab::BuildRemoteKeypad() {
    if (pendantOutline == nullptr || remoteKeypadPanel == nullptr)
        return;
    if (capture_ != nullptr)
        capture_->Disarm();
    captureButtons.fill(nullptr);
    captureHelp.fill(wxString());
    pendantOutline->SetSizer(nullptr, true);
    pendantOutline->DestroyChildren();
    remoteKeypadPanel->DestroyChildren();
    const int type = f_.settingsStore.Values().remoteType;
    pendantOutline->SetModel(type);
    pendantOutline->Refresh();

    // The layout for the type gives the cell size that every capture button and inert card gets as
    // its minimum.
    const KeypadLayout& layout = RemoteKeypadLayout(type);
    const wxSize cell(layout.cellWidth, layout.cellHeight);
    auto* grid = new wxGridBagSizer(3, 3);
    for (const KeypadCell& c : layout.cells) {
        // A caption marked as a key is translated; otherwise it is taken as literal UTF-8 text.
        const wxString caption = c.captionIsKey ? Tr(c.caption) : wxString::FromUTF8(c.caption);
        const wxString help = Tr(c.help);
        wxWindow* window = nullptr;
        if (c.capture) {
            const KeypadColour rgb = KeypadCellColour(c.slot);
            FlatButton* button = MakeCaptureKeyBtn(pendantOutline, c.slot,
                                                   wxColour(rgb.r, rgb.g, rgb.b), caption, help);
            button->SetMinSize(cell);
            // On keyboard remotes, a caption over five characters in a one-column cell gets a
            // smaller font: 10 points become 8.5.
            if (type != kRemoteXhcWhb02 && caption.length() > 5 && c.columnSpan == 1) {
                wxFont font = button->GetFont();
                font.SetFractionalPointSize(font.GetFractionalPointSize() * 0.85);
                button->SetFont(font);
            }
            window = button;
        } else {
            // Cells that capture nothing become inert cards with a caption and the help text as
            // tooltip.
            auto* card = new RoundedCard(pendantOutline, kInertFill, kInertBorder, 6, 1);
            card->SetMinSize(cell);
            auto* text = new wxStaticText(card, wxID_ANY, caption);
            wxFont font = text->GetFont();
            const double points = font.GetFractionalPointSize();
            // Caption shrinks by two points, but under 8 points it becomes 6: 10 gives 8, 7 gives
            // 6.
            font.SetFractionalPointSize(points < 8 ? 6 : points - 2);
            text->SetFont(font);
            text->SetForegroundColour(kInertText);
            // The tooltip goes on both the card and its text, so hovering anywhere on the cell
            // shows it.
            card->SetToolTip(help);
            text->SetToolTip(help);
            auto* box = new wxBoxSizer(wxVERTICAL);
            box->AddStretchSpacer();
            box->Add(text, 0, wxALIGN_CENTER_HORIZONTAL);
            box->AddStretchSpacer();
            card->SetSizer(box);
            window = card;
        }
        grid->Add(window, wxGBPosition(c.row, c.column), wxGBSpan(c.rowSpan, c.columnSpan),
                  wxEXPAND);
    }
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(grid, 0, wxALL, 14);
    pendantOutline->SetSizer(outer);
    // The outline's minimum size follows the grid plus its 14-pixel margin, so it grows or shrinks
    // with the layout.
    pendantOutline->SetMinSize(outer->GetMinSize());
    // Every cell goes into the pendant outline, so the emptied keypad panel is hidden.
    remoteKeypadPanel->Hide();
    pendantOutline->Layout();
    // Each ancestor is laid out up to the first scrolled window, whose FitInside makes its scroll
    // range match the new keypad size; the walk stops there.
    for (wxWindow* w = pendantOutline->GetParent(); w != nullptr; w = w->GetParent()) {
        w->Layout();
        if (auto* page = dynamic_cast<wxScrolledWindow*>(w)) {
            page->FitInside();
            break;
        }
    }
}

// ---- Export, import, firmware ------------------------------------------------------------------

void SettingsTab::OnExport() { ConfigExchange(f_.settingsStore, f_.views->config).ExportConfig(); }

// Import is told whether a job is running or paused.
void SettingsTab::OnImport() {
    ConfigExchange(f_.settingsStore, f_.views->config)
        .ImportConfig(f_.views->connectHost.JobRunning() || f_.views->connectHost.JobPaused());
}

void SettingsTab::OnUpdateFirmware() { f_.connectSequence->OnBtnUpdateFirmware(); }
