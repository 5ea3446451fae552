#pragma once
// The settings tab of the main notebook: four pages (General, Probe, Remotes, Firmware), built
// once by the window's constructor. The tab only builds and forwards: the board-configuration
// boxes are applied by BoardSettingsApply, the immediate values, units and language by the
// rules of settings/SettingsEntries.h, the values are loaded and saved by the settings store,
// export and import by ConfigExchange, the firmware update and the serial reset by the connect
// sequence.
//
// The controls the settings store fills are registered in the window's `settingsControls` by
// role (the entries by their inner text field). UI thread only.

#include <wx/string.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "core/SettingsKeys.h"
#include "input/KeyBindings.h"
#include "settings/BoardSettings.h"
#include "settings/SettingsEntries.h"

class FlatButton;
class KeyCapture;
class MyFrame;
class PendantOutline;
class RoundedChoice;
class RoundedEntry;
class RoundedStaticBox;
class wxCheckBox;
class wxCommandEvent;
class wxPanel;
class wxScrolledWindow;
class wxSizer;
class wxStaticText;
class wxWindow;

class SettingsTab {
  public:
    SettingsTab(MyFrame& frame, IBoardSettingsView& view, IBoardSettingsHost& host);
    ~SettingsTab();
    SettingsTab(const SettingsTab&) = delete;
    SettingsTab& operator=(const SettingsTab&) = delete;

    // Creates every control and page, adds the tab to the main notebook (not selected).
    void Build();

    // How long a line of the tab (a value saved, a refusal) stays on the status line.
    static constexpr int kStatusLineMs = 8000;

    // MyFrame::ApplySettingsGroup.
    bool ApplyGroup(int group, bool sendToBoard, bool quiet) {
        return apply_.Apply(group, sendToBoard, quiet);
    }
    // MyFrame::OnAxisChoice for the selected axis (also after a load or a sync).
    void ShowSelectedAxis();
    void ShowSelectedInput();
    void EnableAxisAControls(bool enable);

    // The capture buttons and the grid (the key capture itself is the window's key hook).
    // `capture` is armed by a click on a capture button; null leaves the buttons inert.
    void SetCapture(KeyCapture* capture) { capture_ = capture; }
    // A key was stored for `slot` by the capture: relabel its button and renew its tooltip.
    void OnKeyCaptured(BindingSlot slot, int code);
    void RefreshCaptureButtons();
    void UpdateRemoteDeviceLabel();
    void BuildRemoteKeypad();
    // Every label of `unitLabels` with the display unit in its "%s".
    void RefreshUnitLabels();
    // Enters `window` in `unitLabels` and gives it `format` with the display unit now (also for
    // the unit text beside the jog panel's find-corner diameter).
    void AddUnitLabel(wxWindow* window, const wxString& format);
    // MyFrame::ValidateProbeSettings: the probe page's lengths into `values`; false, after a
    // message naming the field, when one is not acceptable.
    bool ValidateProbeSettings(SettingsValues& values);
    // The firmware page's read-only identity entries.
    void ShowBoardIdentity(const wxString& serialNumber, const wxString& firmware);
    // The selected serial port of the Reset box, empty without one.
    wxString SelectedResetPort() const;

    // The window's settings-control lookups that are not by role.
    RoundedChoice* AxisChoiceControl() const { return axisChoice; }

  private:
    friend class SettingsTabTestAccess;

    // ---- Builders (SettingsTabBuild.cpp) ----
    wxScrolledWindow* MakePage(wxWindow* parent, bool withCard, wxPanel** card);
    void BuildGeneralPage(wxWindow* notebook, wxScrolledWindow*& page);
    void BuildGeneralBox(wxWindow* parent, wxSizer* sizer);
    void BuildConnectivityBox(wxWindow* parent, wxSizer* sizer);
    void BuildResetBox(wxWindow* parent, wxSizer* sizer);
    void BuildAxisBox(wxWindow* parent, wxSizer* sizer);
    void BuildAAxisBox(wxWindow* parent, wxSizer* sizer);
    void BuildInputsBox(wxWindow* parent, wxSizer* sizer);
    void BuildParametersBox(wxWindow* parent, wxSizer* sizer);
    void BuildSpindleBox(wxWindow* parent, wxSizer* sizer);
    void BuildProbePage(wxWindow* notebook, wxScrolledWindow*& page);
    void BuildRemotesPage(wxWindow* notebook, wxScrolledWindow*& page);
    void BuildFirmwarePage(wxWindow* notebook, wxScrolledWindow*& page);
    // An entry of `width` on `parent`, white, tall enough for the toolkit's text field.
    RoundedEntry* MakeEntry(wxWindow* parent, const wxString& value, int width);
    RoundedChoice* MakeChoice(wxWindow* parent, int id, int width,
                              const std::vector<wxString>& items);
    FlatButton* MakeApplyButton(wxWindow* parent, int id);
    // A label and an 85-wide length entry into a two-column grid (MakeLabelledEntry).
    RoundedEntry* MakeLabelledEntry(wxWindow* parent, wxSizer* grid, const wxString& label,
                                    double valueMm);
    void Register(SettingsControl role, wxWindow* control);
    void Register(SettingsControl role, RoundedEntry* entry);

    // ---- Handlers (SettingsTabHandlers.cpp) ----
    // `leaving`: the focus leaves the entry (else Enter was pressed in it).
    void OnImmediateText(ImmediateEntry entry, RoundedEntry* control, bool leaving);
    void OnSCurveCheck();
    // An accepted value is written to settings.ini at once; the status line says so.
    void SaveAccepted(const wxString& name, const wxString& value);
    void ShowStatusLine(const wxString& text);
    // An immediate entry showing its value in use, its handlers bound, its control registered.
    RoundedEntry* MakeImmediateEntry(wxWindow* parent, ImmediateEntry entry, int width);
    // The entry applies its value when the operator is done with it: Enter, or the focus
    // leaving it; never at each keystroke, which would store a prefix of the typed number.
    void BindImmediate(ImmediateEntry entry, RoundedEntry* control);
    void OnApply(wxCommandEvent& event);
    void OnCaptureButton(BindingSlot slot, FlatButton* button);
    void OnRemoteType(int type);
    void OnProbeSave();
    void OnExport();
    void OnImport();
    void OnUpdateFirmware();
    void UpdateProbePrepLine();
    // The stored immediate values reach the run control and the runtime.
    void PublishRunValues();
    FlatButton* MakeCaptureKeyBtn(wxWindow* parent, BindingSlot slot, const wxColour& colour,
                                  const wxString& caption, const wxString& help);
    // The slot's button (when the grid has one): its caption, else the key's name, and its help
    // text with the key's name as tooltip.
    void SetCaptureButtonKey(BindingSlot slot, int code);

    MyFrame& f_;
    BoardSettingsApply apply_;
    SettingsChoices choices_;
    KeyCapture* capture_ = nullptr;
    int entryHeight_ = 30;

  public:
    // ---- Controls (null until built), read by the window's adapters and tests ----
    wxPanel* settingsPanel = nullptr;
    RoundedChoice* unitsChoice = nullptr;
    RoundedEntry* safeZEntry = nullptr;
    wxCheckBox* logsTabCheck = nullptr;
    wxCheckBox* macroEditorCheck = nullptr;
    RoundedChoice* languageChoice = nullptr;
    RoundedEntry* ipEntry = nullptr;
    RoundedEntry* portEntry = nullptr;
    FlatButton* applyConnectivityButton = nullptr;
    RoundedChoice* resetPortChoice = nullptr;
    FlatButton* hardResetButton = nullptr;
    RoundedChoice* axisChoice = nullptr;
    RoundedEntry* axisStepsEntry = nullptr;
    RoundedEntry* axisSpeedEntry = nullptr;
    RoundedEntry* axisAccelEntry = nullptr;
    wxCheckBox* axisInvertedCheck = nullptr;
    FlatButton* applyAxisButton = nullptr;
    RoundedStaticBox* aAxisBox = nullptr;
    wxCheckBox* aSlaveCheck = nullptr;
    RoundedEntry* aStepsEntry = nullptr;
    RoundedEntry* aSpeedEntry = nullptr;
    RoundedEntry* aAccelEntry = nullptr;
    wxCheckBox* aDirInvertedCheck = nullptr;
    FlatButton* applyAAxisButton = nullptr;
    RoundedChoice* inputChoice = nullptr;
    wxCheckBox* inputEnabledCheck = nullptr;
    wxCheckBox* inputInvertedCheck = nullptr;
    FlatButton* applyInputsButton = nullptr;
    RoundedEntry* junctionDeviationEntry = nullptr;
    wxCheckBox* sCurveCheck = nullptr;
    RoundedEntry* jerkEntry = nullptr;
    RoundedEntry* maxRpmEntry = nullptr;
    RoundedEntry* dwellEntry = nullptr;
    RoundedEntry* toolOffsetXEntry = nullptr;
    RoundedEntry* toolOffsetYEntry = nullptr;
    RoundedEntry* toolOffsetZEntry = nullptr;
    RoundedEntry* findCornerSafeZEntry = nullptr;
    RoundedEntry* findCornerProbeZEntry = nullptr;
    wxStaticText* probePrepText = nullptr;
    FlatButton* probeSaveButton = nullptr;
    RoundedChoice* remoteTypeChoice = nullptr;
    wxStaticText* remoteDeviceLabel = nullptr;
    PendantOutline* pendantOutline = nullptr;
    wxPanel* remoteKeypadPanel = nullptr;
    RoundedEntry* serialNumberEntry = nullptr;
    RoundedEntry* firmwareVersionEntry = nullptr;
    FlatButton* exportButton = nullptr;
    FlatButton* importButton = nullptr;
    FlatButton* firmwareButton = nullptr;
    std::array<wxScrolledWindow*, 4> pages{};  // General, Probe, Remotes, Firmware
    // The window and its label format ("%s" = the unit name).
    std::vector<std::pair<wxWindow*, wxString>> unitLabels;
    // One button per slot, null when the current grid has no cell for it.
    std::array<FlatButton*, kKeySlotCount> captureButtons{};
    // Their help texts, by slot (the toolkit keeps a window's help text only with a help
    // provider installed).
    std::array<wxString, kKeySlotCount> captureHelp;
};
