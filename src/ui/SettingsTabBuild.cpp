// The settings tab's pages and boxes.

#include <wx/aui/auibook.h>
#include <wx/checkbox.h>
#include <wx/fileconf.h>
#include <wx/gbsizer.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "board/BoardAddress.h"
#include "board/SerialQuery.h"
#include "core/Languages.h"
#include "core/SettingsFiles.h"
#include "core/Translation.h"
#include "core/Units.h"
#include "platform/NumberText.h"
#include "ui/MessageBox.h"
#include "ui/MyFrame.h"
#include "ui/SettingsTab.h"
#include "ui/controls/ColoredTabArt.h"
#include "ui/controls/FlatButton.h"
#include "ui/controls/PendantOutline.h"
#include "ui/controls/RoundedCard.h"
#include "ui/controls/RoundedChoice.h"
#include "ui/controls/RoundedEntry.h"
#include "ui/controls/RoundedStaticBox.h"
#include "ui/controls/ThemePalette.h"

namespace {

using SC = SettingsControl;

wxStaticText* Label(wxWindow* parent, const wxString& text) {
    return new wxStaticText(parent, wxID_ANY, text);
}

// Copies the format and replaces every "%s" with the current display unit's suffix; AddUnitLabel
// keeps the format itself, so the text can be rebuilt when the unit changes.
wxString WithUnit(const wxString& format) {
    wxString text = format;
    text.Replace("%s", UnitSuffix());
    return text;
}

// A group box with its sizer, added to `outer`.
std::pair<RoundedStaticBox*, RoundedStaticBoxSizer*> AddBox(wxWindow* parent, wxSizer* outer,
                                                             const wxString& caption,
                                                             int orient) {
    RoundedStaticBox* box = MakeRoundedStaticBox(parent, caption);
    auto* sizer = new RoundedStaticBoxSizer(box, orient);
    // Proportion 0 keeps the box at its content's height in a vertical column, while wxEXPAND
    // stretches it across the column's width, with a 5-pixel margin all round.
    outer->Add(sizer, 0, wxEXPAND | wxALL, 5);
    return {box, sizer};
}

constexpr int kCentre = wxALIGN_CENTER_VERTICAL;

// A row of controls of a box, each under its label (none for an empty one), then a stretch
// and the box's apply button at the right.
// Returns the labels, one per column (null where the column has none).
std::vector<wxStaticText*> AddLabelledColumns(
    wxWindow* box, wxSizer* sizer, std::initializer_list<std::pair<wxString, wxWindow*>> columns,
    wxWindow* apply) {
    // Row 0 of the grid holds the labels and row 1 the controls, one grid column per pair in the
    // list's order; an empty label leaves its row-0 cell empty.
    auto* grid = new wxGridBagSizer(5, 5);
    std::vector<wxStaticText*> labels;
    int column = 0;
    for (const auto& [label, control] : columns) {
        // A null entry still fills the column's slot, so the returned vector is indexed by column:
        // BuildAxisBox reads labels[1] to labels[3] as the steps, speed and acceleration headers.
        labels.push_back(label.empty() ? nullptr : Label(box, label));
        if (labels.back() != nullptr)
            grid->Add(labels.back(), wxGBPosition(0, column));
        grid->Add(control, wxGBPosition(1, column), wxGBSpan(1, 1), kCentre);
        ++column;
    }
    sizer->Add(grid, 0, wxALL, 4);
    // The stretch takes the free width of the box's horizontal sizer and pushes the apply button
    // to the right edge; bottom-aligned, it sits on the controls' row rather than the labels'.
    sizer->AddStretchSpacer();
    sizer->Add(apply, 0, wxALIGN_BOTTOM | wxALL, 4);
    return labels;
}

}  // namespace

// apply_ works on the window's machine configuration through the given view and host; choices_
// gets the store's values, a saver and a message shower. Both lambdas capture the window by
// reference, so the window must outlive the tab.
SettingsTab::SettingsTab(MyFrame& frame, IBoardSettingsView& view, IBoardSettingsHost& host)
    : f_(frame),
      apply_(frame.runtime.machineConfig, view, host),
      choices_(
          frame.settingsStore.Values(),
          [&frame] {
              // Saving asks the store for its HeldValues scope only, and the store's result is the
              // callback's return value.
              return frame.settingsStore.SaveSettings(SettingsStore::SaveScope::HeldValues);
          },
          [&frame](const wxString& message, const wxString& caption) {
              // Message and caption are passed through Tr here and shown as an information box
              // parented to the window.
              ShowMessageText(&frame, Tr(message), Tr(caption), wxOK | wxICON_INFORMATION);
          }) {}

SettingsTab::~SettingsTab() = default;

// Every entry is entryHeight_ tall, which Build measures before any page is built; both the
// minimum and the current size are set, so a sizer never shrinks it below that.
RoundedEntry* SettingsTab::MakeEntry(wxWindow* parent, const wxString& value, int width) {
    auto* entry = new RoundedEntry(parent, wxID_ANY, value, wxSize(width, entryHeight_));
    entry->SetMinSize(wxSize(width, entryHeight_));
    entry->SetSize(wxSize(width, entryHeight_));
    entry->SetBackgroundColour(ThemePalette::White);
    return entry;
}

RoundedChoice* SettingsTab::MakeChoice(wxWindow* parent, int id, int width,
                                       const std::vector<wxString>& items) {
    // Items are appended before the best size is read, so the minimum width covers the longest
    // translated item: asked for 95 with a best width of 120, the choice gets 120.
    auto* choice = new RoundedChoice(parent, id, wxSize(width, entryHeight_));
    for (const wxString& item : items)
        choice->Append(item);
    // Wider than asked when a translated item needs it.
    choice->SetMinSize(wxSize(std::max(width, choice->GetBestSize().x), entryHeight_));
    choice->SetBackgroundColour(ThemePalette::White);
    return choice;
}

// The caller passes a group constant (kGroupAxis, ...) as the window id; every apply button shares
// OnApply, and the id travels with the event, so the one handler can tell the groups apart.
FlatButton* SettingsTab::MakeApplyButton(wxWindow* parent, int id) {
    auto* button = new FlatButton(parent, id, Tr("button.apply"));
    button->SetBackgroundColour(ThemePalette::Accent);
    button->SetForegroundColour(*wxWHITE);
    button->SetMinSize(wxSize(90, entryHeight_));
    button->Bind(wxEVT_BUTTON, &SettingsTab::OnApply, this);
    return button;
}

RoundedEntry* SettingsTab::MakeLabelledEntry(wxWindow* parent, wxSizer* grid,
                                             const wxString& label, double valueMm) {
    grid->Add(Label(parent, label), 0, kCentre);
    // The stored millimetre value is shown with two decimals through FormatLength; callers pass a
    // two-column flex grid, so each call fills one label-and-entry row.
    RoundedEntry* entry = MakeEntry(parent, FormatLength(valueMm, 2), 85);
    grid->Add(entry, 0, kCentre);
    return entry;
}

void SettingsTab::Register(SettingsControl role, wxWindow* control) {
    // A later registration for the same role replaces the earlier control.
    f_.settingsControls[role] = control;
}

void SettingsTab::Register(SettingsControl role, RoundedEntry* entry) {
    // For an entry the inner text field is registered, so the store reads and writes the toolkit's
    // field, not the rounded frame around it.
    f_.settingsControls[role] = entry->GetTextCtrl();
}

void SettingsTab::AddUnitLabel(wxWindow* window, const wxString& format) {
    // The raw window pointer is kept beside its format in unitLabels, the list RefreshUnitLabels
    // walks to redo the text when the unit changes.
    unitLabels.emplace_back(window, format);
    window->SetLabel(WithUnit(format));
}

wxScrolledWindow* SettingsTab::MakePage(wxWindow* parent, bool withCard, wxPanel** card) {
    auto* page = new wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                      wxVSCROLL | wxHSCROLL, "scrolledWindow");
    // Scroll steps are 15 pixels in both directions; either bar appears once the virtual size
    // exceeds the page.
    page->SetScrollRate(15, 15);
    // A page scrolls to show what does not fit: its content never sets the window's smallest
    // size.
    page->SetMinSize(wxSize(200, 150));
    page->SetBackgroundColour(ThemePalette::White);
    // Only with a card does the page get a sizer and *card get written; without one, `card` may be
    // null, as BuildProbePage passes, and the caller sets the page's sizer itself.
    if (withCard) {
        *card = new RoundedCard(page, ThemePalette::OuterBackground, ThemePalette::Border, 10, 1);
        auto* box = new wxBoxSizer(wxVERTICAL);
        box->Add(*card, 1, wxEXPAND | wxALL, 8);
        page->SetSizer(box);
    }
    return page;
}

void SettingsTab::Build() {
    // The panel is parented to the main notebook, but it is added as a page only at the end, after
    // every page has been laid out.
    settingsPanel = new wxPanel(f_.mainNotebook, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
    settingsPanel->SetBackgroundColour(ThemePalette::White);
    // Entries, choices and buttons share one height, tall enough for the toolkit's text field
    // (a 30-pixel frame would cut the text of a GTK field).
    auto* measure = new wxTextCtrl(settingsPanel, wxID_ANY, "0");
    // One text field is measured and then destroyed: a best height of 28 gives max(30, 32) = 32,
    // while one of 20 gives the 30-pixel floor. Every builder after this uses the result.
    entryHeight_ = std::max(30, measure->GetBestSize().y + 4);
    measure->Destroy();
    auto* notebook = new wxAuiNotebook(settingsPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                       wxAUI_NB_TOP | wxBORDER_NONE);
    notebook->SetArtProvider(new ColoredTabArt(ThemePalette::White, 12, 0));
    notebook->SetBackgroundColour(ThemePalette::White);

    // The builders run in a different order than the tabs; each writes its own slot of `pages` (0
    // General, 1 Probe, 2 Remotes, 3 Firmware), and the AddPage calls below set the tab order.
    BuildGeneralPage(notebook, pages[0]);
    BuildRemotesPage(notebook, pages[2]);
    BuildFirmwarePage(notebook, pages[3]);
    BuildProbePage(notebook, pages[1]);

    // The General page is selected in the inner notebook; the other three start unselected.
    notebook->AddPage(pages[0], Tr("settings.page_general"), true);
    notebook->AddPage(pages[1], Tr("settings.page_probe"), false);
    notebook->AddPage(pages[2], Tr("settings.page_remotes"), false);
    notebook->AddPage(pages[3], Tr("settings.firmware"), false);
    auto* panelBox = new wxBoxSizer(wxVERTICAL);
    panelBox->Add(notebook, 1, wxEXPAND);
    settingsPanel->SetSizer(panelBox);
    // Each page lays out its sizer, then FitInside sets its virtual size to the content so the
    // scrollbars match; every builder must have filled its slot before this loop.
    for (wxScrolledWindow* page : pages) {
        page->Layout();
        page->FitInside();
    }
    // The label is set again and the tooltip is added here, after BuildResetBox created the button
    // without one; the window keeps its own pointer to the button.
    hardResetButton->SetLabel(Tr("button.hard_reset"));
    hardResetButton->SetToolTip(Tr("tooltip.hard_reset"));
    f_.hardResetButton = hardResetButton;
    // The settings tab is appended last to the main notebook and is not selected, so the window's
    // current tab stays in front.
    f_.mainNotebook->AddPage(settingsPanel, Tr("tab.settings"), false);
    f_.mainNotebook->Refresh();
}

// ---- General page ----------------------------------------------------------------------------

void SettingsTab::BuildGeneralPage(wxWindow* notebook, wxScrolledWindow*& page) {
    // A grid bag lays out the page: the General box across both columns of row 0, the left column
    // of boxes at (1,0) and the right column at (1,1).
    wxPanel* card = nullptr;
    page = MakePage(notebook, true, &card);
    auto* grid = new wxGridBagSizer(5, 5);
    auto* top = new wxBoxSizer(wxVERTICAL);
    BuildGeneralBox(card, top);
    grid->Add(top, wxGBPosition(0, 0), wxGBSpan(1, 2), wxEXPAND);
    auto* left = new wxBoxSizer(wxVERTICAL);
    BuildConnectivityBox(card, left);
    BuildResetBox(card, left);
    BuildAxisBox(card, left);
    BuildAAxisBox(card, left);
    grid->Add(left, wxGBPosition(1, 0), wxGBSpan(1, 1), wxEXPAND);
    auto* right = new wxBoxSizer(wxVERTICAL);
    BuildInputsBox(card, right);
    BuildParametersBox(card, right);
    BuildSpindleBox(card, right);
    grid->Add(right, wxGBPosition(1, 1), wxGBSpan(1, 1), wxEXPAND);
    // Both columns grow, so they share extra width while they sit side by side.
    grid->AddGrowableCol(0);
    grid->AddGrowableCol(1);
    auto* cardBox = new wxBoxSizer(wxVERTICAL);
    cardBox->Add(grid, 1, wxEXPAND | wxALL, 8);
    card->SetSizer(cardBox);
    // Where the page is narrower than the two columns side by side (a 1280- or 1024-pixel
    // screen), the right column goes under the left one: every box stays in view and the page
    // scrolls down, never sideways.
    page->Bind(wxEVT_SIZE, [page, grid, top, left, right](wxSizeEvent& event) {
        // Skipped so the page still lays out its own sizer after this handler.
        event.Skip();
        // The columns fit side by side only when the page is at least their minimum widths plus 60
        // pixels wide: with 520 and 480 the threshold is 1060, so a 1000-wide page puts the right
        // column at (2,0).
        const int both = left->GetMinSize().x + right->GetMinSize().x + 60;
        const wxGBPosition want = event.GetSize().x >= both ? wxGBPosition(1, 1) : wxGBPosition(2, 0);
        // Returning when the column is already in place means each growable-column change happens
        // once per switch and spares a relayout on every size event.
        if (grid->GetItemPosition(right) == want)
            return;
        // Widening puts the right column back at (1,1), lets the General box span both columns
        // again and makes column 1 growable once more.
        if (want == wxGBPosition(1, 1)) {
            grid->SetItemPosition(right, want);
            grid->SetItemSpan(top, wxGBSpan(1, 2));
            grid->AddGrowableCol(1);
        } else {
            // Narrowing shrinks the General box to column 0, moves the right column under the left
            // one and drops column 1's growth, since nothing remains in it.
            grid->SetItemSpan(top, wxGBSpan(1, 1));
            grid->SetItemPosition(right, want);
            grid->RemoveGrowableCol(1);
        }
        // The virtual size is recomputed for the new arrangement, so the page scrolls down over
        // the stacked column.
        page->FitInside();
        page->Layout();
    });
}

void SettingsTab::BuildGeneralBox(wxWindow* parent, wxSizer* outer) {
    auto [box, sizer] = AddBox(parent, outer, Tr("settings.general"), wxVERTICAL);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(Label(box, Tr("settings.working_units")), 0, kCentre | wxRIGHT, 5);
    // Item 0 is millimetres and item 1 inches, and OnUnitsChanged receives that index; selection 0
    // is only a start value until the store fills the registered choice.
    unitsChoice = MakeChoice(box, wxID_ANY, 95, {"mm", Tr("units.inches")});
    unitsChoice->SetSelection(0);
    unitsChoice->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent& e) {
        choices_.OnUnitsChanged(e.GetInt());
    });
    row->Add(unitsChoice, 0, kCentre | wxRIGHT, 15);
    // The label starts empty, and AddUnitLabel gives it the safe-Z text with the current unit.
    auto* safeZLabel = Label(box, wxString());
    AddUnitLabel(safeZLabel, Tr("settings.safe_z"));
    row->Add(safeZLabel, 0, kCentre | wxRIGHT, 5);
    // An immediate entry registers itself and applies its value on Enter or when the focus leaves
    // it, so it is not registered at the end of this box.
    safeZEntry = MakeImmediateEntry(box, ImmediateEntry::SafeZ, 85);
    safeZEntry->SetEntryToolTip(Tr("tooltip.safe_z"));
    row->Add(safeZEntry, 0, kCentre | wxRIGHT, 15);
    logsTabCheck = new wxCheckBox(box, wxID_ANY, Tr("settings.logs_tab"));
    logsTabCheck->SetToolTip(Tr("tooltip.logs_tab"));
    // Both checkboxes read their saved state through the window's static readers and are handled
    // by the window itself, not by this tab.
    logsTabCheck->SetValue(MyFrame::ReadLogsTabSetting());
    logsTabCheck->Bind(wxEVT_CHECKBOX, &MyFrame::OnLogsTabCheck, &f_);
    row->Add(logsTabCheck, 0, kCentre | wxRIGHT, 10);
    macroEditorCheck = new wxCheckBox(box, wxID_ANY, Tr("settings.macro_editor"));
    macroEditorCheck->SetToolTip(Tr("tooltip.macro_editor"));
    macroEditorCheck->SetValue(MyFrame::ReadMacroEditorSetting());
    macroEditorCheck->Bind(wxEVT_CHECKBOX, &MyFrame::OnMacroEditorCheck, &f_);
    row->Add(macroEditorCheck, 0, kCentre);
    sizer->Add(row, 0, wxEXPAND | wxALL, 4);

    auto* second = new wxBoxSizer(wxHORIZONTAL);
    second->Add(Label(box, Tr("settings.config_backup")), 0, kCentre | wxRIGHT, 8);
    exportButton = new FlatButton(box, wxID_ANY, Tr("button.export_config"), wxDefaultPosition,
                                  wxSize(120, entryHeight_));
    exportButton->SetToolTip(Tr("tooltip.export_config"));
    importButton = new FlatButton(box, wxID_ANY, Tr("button.import_config"), wxDefaultPosition,
                                  wxSize(120, entryHeight_));
    importButton->SetToolTip(Tr("tooltip.import_config"));
    for (FlatButton* b : {exportButton, importButton}) {
        b->SetBackgroundColour(ThemePalette::Accent);
        b->SetForegroundColour(*wxWHITE);
        b->SetMinSize(wxSize(120, entryHeight_));
        second->Add(b, 0, kCentre | wxRIGHT, 6);
    }
    // The language on the second row: the first one stays narrow enough for the page's column.
    second->AddStretchSpacer();
    // The stretch before this label pushes the language label and choice to the right end of the
    // second row.
    second->Add(Label(box, Tr("settings.application_language")), 0, kCentre | wxRIGHT, 5);
    std::vector<wxString> languageNames;
    // The choice's positions follow the order of Languages(), and OnLanguageChanged gets that
    // position, so the list and the choice must stay in the same order.
    for (const Language& language : Languages())
        languageNames.push_back(wxString::FromUTF8(language.name));
    languageChoice = MakeChoice(box, wxID_ANY, 110, languageNames);
    // 0 is only a start value; the store sets the saved language through the registered choice.
    languageChoice->SetSelection(0);
    languageChoice->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent& e) {
        choices_.OnLanguageChanged(e.GetInt());
    });
    second->Add(languageChoice, 0, kCentre);
    sizer->Add(second, 0, wxEXPAND | wxALL, 4);
    exportButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnExport(); });
    importButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnImport(); });

    Register(SC::UnitsChoice, unitsChoice);
    Register(SC::LanguageChoice, languageChoice);
}

void SettingsTab::BuildConnectivityBox(wxWindow* parent, wxSizer* outer) {
    const MachineConfig& c = f_.runtime.machineConfig;
    auto [box, sizer] = AddBox(parent, outer, Tr("settings.connectivity"), wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(Label(box, Tr("settings.controller_ip")), 0, kCentre | wxRIGHT, 5);
    // The address and port show the machine configuration as it is at build time; the store fills
    // them later through their registered text fields.
    ipEntry = MakeEntry(box, FormatIPv4(c.boardAddress), 130);
    row->Add(ipEntry, 0, kCentre | wxRIGHT, 10);
    row->Add(Label(box, Tr("settings.port")), 0, kCentre | wxRIGHT, 5);
    // unsigned{} rejects a narrowing conversion at compile time, and "%u" prints the port as a
    // plain decimal number.
    portEntry = MakeEntry(box, wxString::Format("%u", unsigned{c.boardPort}), 70);
    row->Add(portEntry, 0, kCentre);
    row->AddStretchSpacer();
    applyConnectivityButton = MakeApplyButton(box, kGroupConnectivity);
    row->Add(applyConnectivityButton, 0, kCentre);
    sizer->Add(row, 0, wxEXPAND | wxALL, 4);
    Register(SC::IpEntry, ipEntry);
    Register(SC::PortEntry, portEntry);
}

void SettingsTab::BuildResetBox(wxWindow* parent, wxSizer* outer) {
    auto [box, sizer] = AddBox(parent, outer, Tr("settings.reset_box"), wxHORIZONTAL);
    sizer->Add(Label(box, Tr("settings.reset_port")), 0, kCentre | wxALL, 4);
    // The serial ports are listed once, while the tab is built.
    const wxArrayString ports = ListComPorts();
    std::vector<wxString> items(ports.begin(), ports.end());
    resetPortChoice = MakeChoice(box, wxID_ANY, 130, items);
    resetPortChoice->SetSelection(-1);
    wxString stored;
    // The last used port is read from the settings file; when none is stored, FindString is
    // skipped and the index is -1.
    ReadSettingsFile().config->Read("/Serial/ResetPort", &stored, wxString());
    const int index = stored.empty() ? -1 : resetPortChoice->FindString(stored);
    // A stored port that is still listed is selected; otherwise the first port is, or none on an
    // empty list. With COM3 and COM5 listed, a stored COM5 selects 1 and a stored COM9 selects 0.
    resetPortChoice->SetSelection(index >= 0 ? index : (items.empty() ? -1 : 0));
    sizer->Add(resetPortChoice, 0, kCentre | wxALL, 4);
    // The reset box is not registered: its port is read through SelectedResetPort, and Build hands
    // its button to the window.
    hardResetButton = new FlatButton(box, wxID_ANY, Tr("button.hard_reset"));
    hardResetButton->SetBackgroundColour(ThemePalette::StateRed);
    hardResetButton->SetForegroundColour(*wxWHITE);
    hardResetButton->SetMinSize(wxSize(-1, entryHeight_));
    sizer->Add(hardResetButton, 0, kCentre | wxALL, 4);
}

void SettingsTab::BuildAxisBox(wxWindow* parent, wxSizer* outer) {
    const MachineConfig& c = f_.runtime.machineConfig;
    auto [box, sizer] = AddBox(parent, outer, Tr("settings.axis_settings"), wxHORIZONTAL);
    // The box shows one axis at a time; the entries start with X's values to match selection 0,
    // and ShowSelectedAxis refills them when the choice changes.
    axisChoice = MakeChoice(box, wxID_ANY, 85, {"X", "Y", "Z"});
    axisChoice->SetSelection(0);
    // Steps per millimetre show three decimals; speed and acceleration show one.
    axisStepsEntry = MakeEntry(box, numtext::FormatFixed(c.xStepsPerMm, 3), 90);
    axisSpeedEntry = MakeEntry(box, numtext::FormatFixed(c.xMaxSpeedMmMin, 1), 95);
    axisAccelEntry = MakeEntry(box, numtext::FormatFixed(c.xMaxAccelMmS2, 1), 90);
    axisInvertedCheck = new wxCheckBox(box, wxID_ANY, Tr("settings.axis_inverted"));
    axisInvertedCheck->SetValue(c.xDirInverted != 0);
    applyAxisButton = MakeApplyButton(box, kGroupAxis);
    // The headers name the unit of the values below them: per inch in inch mode.
    const wxString stepsHeader = Tr("settings.pulses_per_mm");
    const wxString speedHeader = Tr("settings.max_speed");
    const wxString accelHeader = Tr("settings.max_accel");
    const std::vector<wxStaticText*> labels =
        AddLabelledColumns(box, sizer,
                           {{Tr("settings.axis"), axisChoice},
                            {stepsHeader, axisStepsEntry},
                            {speedHeader, axisSpeedEntry},
                            {accelHeader, axisAccelEntry},
                            {wxString(), axisInvertedCheck}},
                           applyAxisButton);
    // AddUnitLabel replaces these labels' text with the unit-filled headers and keeps them for
    // later unit changes; labels[0], the axis header, has no unit, and labels[4] is null.
    AddUnitLabel(labels[1], stepsHeader);
    AddUnitLabel(labels[2], speedHeader);
    AddUnitLabel(labels[3], accelHeader);
    axisChoice->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { ShowSelectedAxis(); });
    Register(SC::AxisChoice, axisChoice);
    Register(SC::AxisStepsEntry, axisStepsEntry);
    Register(SC::AxisSpeedEntry, axisSpeedEntry);
    Register(SC::AxisAccelEntry, axisAccelEntry);
    Register(SC::AxisInvertedCheck, axisInvertedCheck);
}

void SettingsTab::BuildAAxisBox(wxWindow* parent, wxSizer* outer) {
    const MachineConfig& c = f_.runtime.machineConfig;
    auto [box, sizer] = AddBox(parent, outer, Tr("settings.a_axis"), wxHORIZONTAL);
    aAxisBox = box;
    aSlaveCheck = new wxCheckBox(box, wxID_ANY, Tr("settings.a_slave"));
    aSlaveCheck->SetValue(c.aSlave != 0);
    aSlaveCheck->SetToolTip(Tr("tooltip.a_slave"));
    // The A entries start empty; they are registered below for the store to fill.
    aStepsEntry = MakeEntry(box, wxString(), 80);
    aStepsEntry->SetEntryToolTip(Tr("tooltip.a_steps"));
    aSpeedEntry = MakeEntry(box, wxString(), 85);
    aSpeedEntry->SetEntryToolTip(Tr("tooltip.a_speed"));
    aAccelEntry = MakeEntry(box, wxString(), 80);
    aAccelEntry->SetEntryToolTip(Tr("tooltip.a_accel"));
    aDirInvertedCheck = new wxCheckBox(box, wxID_ANY, Tr("settings.a_dir_inverted"));
    aDirInvertedCheck->SetToolTip(Tr("tooltip.a_dir_inverted"));
    applyAAxisButton = MakeApplyButton(box, kGroupAAxis);
    AddLabelledColumns(box, sizer,
                       {{wxString(), aSlaveCheck},
                        {Tr("settings.a_steps"), aStepsEntry},
                        {Tr("settings.a_speed"), aSpeedEntry},
                        {Tr("settings.a_accel"), aAccelEntry},
                        {wxString(), aDirInvertedCheck}},
                       applyAAxisButton);
    // A checked slave box disables the A axis's own controls; the same call right after binding
    // sets the start state from the configuration.
    aSlaveCheck->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        EnableAxisAControls(!aSlaveCheck->GetValue());
    });
    EnableAxisAControls(!aSlaveCheck->GetValue());
    Register(SC::ASlaveCheck, aSlaveCheck);
    Register(SC::ADirInvertedCheck, aDirInvertedCheck);
    Register(SC::AStepsEntry, aStepsEntry);
    Register(SC::ASpeedEntry, aSpeedEntry);
    Register(SC::AAccelEntry, aAccelEntry);
}

void SettingsTab::BuildInputsBox(wxWindow* parent, wxSizer* outer) {
    const MachineConfig& c = f_.runtime.machineConfig;
    auto [box, sizer] = AddBox(parent, outer, Tr("settings.inputs"), wxHORIZONTAL);
    // The choice has the id kGroupInputs, the same as the inputs apply button below.
    inputChoice = MakeChoice(box, kGroupInputs, 120,
                             {Tr("choice.input.limits"), Tr("choice.input.probe"),
                              Tr("choice.input.estop")});
    inputChoice->SetSelection(0);
    inputEnabledCheck = new wxCheckBox(box, wxID_ANY, Tr("settings.enabled"));
    // The checks start with the limit input's values to match selection 0; ShowSelectedInput
    // replaces them when another input is chosen.
    inputEnabledCheck->SetValue(c.xLimitEnabled != 0);
    inputInvertedCheck = new wxCheckBox(box, wxID_ANY, Tr("settings.inverted"));
    inputInvertedCheck->SetValue(c.xLimitInverted != 0);
    sizer->Add(inputChoice, 0, kCentre | wxALL, 4);
    sizer->Add(inputEnabledCheck, 0, kCentre | wxALL, 10);
    sizer->Add(inputInvertedCheck, 0, kCentre | wxALL, 10);
    sizer->AddStretchSpacer();
    applyInputsButton = MakeApplyButton(box, kGroupInputs);
    sizer->Add(applyInputsButton, 0, kCentre | wxALL, 4);
    inputChoice->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { ShowSelectedInput(); });
    Register(SC::InputChoice, inputChoice);
    Register(SC::InputEnabledCheck, inputEnabledCheck);
    Register(SC::InputInvertedCheck, inputInvertedCheck);
}

void SettingsTab::BuildParametersBox(wxWindow* parent, wxSizer* outer) {
    const SettingsValues& v = f_.settingsStore.Values();
    auto [box, sizer] = AddBox(parent, outer, Tr("settings.parameters"), wxHORIZONTAL);
    auto* junctionLabel = Label(box, wxString());
    // The junction-deviation label and the S-curve check's label both get the unit through
    // AddUnitLabel.
    AddUnitLabel(junctionLabel, Tr("settings.junction_deviation"));
    sizer->Add(junctionLabel, 0, kCentre | wxALL, 4);
    junctionDeviationEntry = MakeImmediateEntry(box, ImmediateEntry::JunctionDeviation, 75);
    junctionDeviationEntry->SetEntryToolTip(Tr("tooltip.junction_deviation"));
    sizer->Add(junctionDeviationEntry, 0, kCentre | wxALL, 4);
    sCurveCheck = new wxCheckBox(box, wxID_ANY, wxString());
    AddUnitLabel(sCurveCheck, Tr("settings.jerk"));
    // The S-curve box starts from the stored value and is registered here, unlike the two
    // immediate entries, which register themselves.
    sCurveCheck->SetValue(v.sCurveEnabled);
    sCurveCheck->SetToolTip(Tr("tooltip.jerk_enabled"));
    sizer->Add(sCurveCheck, 0, kCentre | wxLEFT, 12);
    jerkEntry = MakeImmediateEntry(box, ImmediateEntry::Jerk, 85);
    jerkEntry->SetEntryToolTip(Tr("tooltip.jerk"));
    sizer->Add(jerkEntry, 0, kCentre | wxALL, 4);
    sCurveCheck->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnSCurveCheck(); });
    Register(SC::SCurveCheck, sCurveCheck);
}

void SettingsTab::BuildSpindleBox(wxWindow* parent, wxSizer* outer) {
    auto [box, sizer] = AddBox(parent, outer, Tr("settings.spindle"), wxHORIZONTAL);
    sizer->Add(Label(box, Tr("settings.max_rpm")), 0, kCentre | wxALL, 4);
    // The spindle's maximum speed and spin-up dwell are immediate entries: each one applies and
    // saves its value when Enter is pressed or the focus leaves it.
    maxRpmEntry = MakeImmediateEntry(box, ImmediateEntry::MaxRpm, 95);
    maxRpmEntry->SetEntryToolTip(Tr("tooltip.max_rpm"));
    sizer->Add(maxRpmEntry, 0, kCentre | wxALL, 4);
    sizer->Add(Label(box, Tr("settings.spin_up")), 0, kCentre | wxLEFT, 20);
    dwellEntry = MakeImmediateEntry(box, ImmediateEntry::SpinUpDwell, 85);
    dwellEntry->SetEntryToolTip(Tr("tooltip.spin_up"));
    sizer->Add(dwellEntry, 0, kCentre | wxALL, 4);
}

// ---- Probe page ------------------------------------------------------------------------------

void SettingsTab::BuildProbePage(wxWindow* notebook, wxScrolledWindow*& page) {
    const SettingsValues& v = f_.settingsStore.Values();
    // No card: the probe page lays out its own column and sets it as the page's sizer at the end.
    page = MakePage(notebook, false, nullptr);
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    const wxString picture = FindResourceFile("tool_sensor.png");
    wxImage image;
    // The picture is optional: a missing file, a failed load or a zero width leaves the row with
    // the boxes alone, and the width check keeps the scale below from dividing by zero.
    if (!picture.empty() && wxFileExists(picture) && image.LoadFile(picture) && image.IsOk() &&
        image.GetWidth() > 0) {
        // The image is scaled to 420 pixels wide, keeping its aspect with integer arithmetic: 840
        // × 600 becomes 420 × 300.
        image.Rescale(420, image.GetHeight() * 420 / image.GetWidth(), wxIMAGE_QUALITY_HIGH);
        row->Add(new wxStaticBitmap(page, wxID_ANY, wxBitmap(image)), 0, wxALL, 5);
    }
    auto* boxes = new wxBoxSizer(wxVERTICAL);
    {
        // The box is created without a caption; AddUnitLabel then gives it its caption with the
        // unit, since the offsets are lengths.
        auto [box, sizer] = AddBox(page, boxes, wxString(), wxVERTICAL);
        AddUnitLabel(box, Tr("settings.probe_offsets_title"));
        // Two columns (label and entry), with 5 pixels between rows and 12 between columns.
        auto* grid = new wxFlexGridSizer(2, 5, 12);
        toolOffsetXEntry =
            MakeLabelledEntry(box, grid, Tr("settings.probe_offset_x"), v.toolOffsetXmm);
        toolOffsetYEntry =
            MakeLabelledEntry(box, grid, Tr("settings.probe_offset_y"), v.toolOffsetYmm);
        toolOffsetZEntry =
            MakeLabelledEntry(box, grid, Tr("settings.probe_offset_z"), v.toolOffsetZmm);
        sizer->Add(grid, 0, wxALL, 4);
        auto* help = Label(box, Tr("settings.probe_tool_help"));
        help->SetForegroundColour(ThemePalette::TextMuted);
        help->Wrap(420);
        sizer->Add(help, 0, wxALL, 4);
    }
    {
        auto [box, sizer] = AddBox(page, boxes, wxString(), wxVERTICAL);
        AddUnitLabel(box, Tr("settings.find_corner_box"));
        auto* grid = new wxFlexGridSizer(2, 5, 12);
        findCornerSafeZEntry =
            MakeLabelledEntry(box, grid, Tr("settings.find_corner_safe_z"), v.findCornerSafeZmm);
        findCornerSafeZEntry->SetEntryToolTip(Tr("settings.probe_safe_hint"));
        findCornerProbeZEntry =
            MakeLabelledEntry(box, grid, Tr("settings.find_corner_probe_z"), v.findCornerProbeZmm);
        findCornerProbeZEntry->SetEntryToolTip(Tr("settings.probe_side_hint"));
        sizer->Add(grid, 0, wxALL, 4);
    }
    row->Add(boxes, 1, wxEXPAND);
    column->Add(row, 0, wxEXPAND);
    {
        auto [box, sizer] = AddBox(page, column, Tr("settings.probe_prep_box"), wxVERTICAL);
        auto* description = Label(box, Tr("settings.probe_prep_description"));
        description->Wrap(700);
        sizer->Add(description, 0, wxALL, 4);
        // The lines show "--" until UpdateProbePrepLine runs; the toolkit sends update-UI events
        // during idle time, so the text follows the current values without a timer.
        probePrepText = Label(box, ProbePrepLine("X", "--") + "\n" + ProbePrepLine("Y", "--"));
        probePrepText->Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent&) { UpdateProbePrepLine(); });
        sizer->Add(probePrepText, 0, wxALL, 4);
        auto* help = Label(box, Tr("settings.probe_motion_help"));
        help->SetForegroundColour(ThemePalette::TextMuted);
        help->Wrap(700);
        sizer->Add(help, 0, wxALL, 4);
    }
    probeSaveButton = new FlatButton(page, wxID_ANY, Tr("button.save_settings"),
                                     wxDefaultPosition, wxSize(180, 32));
    probeSaveButton->SetBackgroundColour(ThemePalette::Accent);
    probeSaveButton->SetForegroundColour(*wxWHITE);
    // The button is at least 32 pixels tall, and taller when the measured entry height is more.
    probeSaveButton->SetMinSize(wxSize(180, std::max(32, entryHeight_)));
    probeSaveButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnProbeSave(); });
    column->Add(probeSaveButton, 0, wxALIGN_RIGHT | wxALL, 8);
    page->SetSizer(column);
    Register(SC::ToolOffsetXEntry, toolOffsetXEntry);
    Register(SC::ToolOffsetYEntry, toolOffsetYEntry);
    Register(SC::ToolOffsetZEntry, toolOffsetZEntry);
    Register(SC::FindCornerSafeZEntry, findCornerSafeZEntry);
    Register(SC::FindCornerProbeZEntry, findCornerProbeZEntry);
}

// ---- Remotes page ----------------------------------------------------------------------------

void SettingsTab::BuildRemotesPage(wxWindow* notebook, wxScrolledWindow*& page) {
    const SettingsValues& v = f_.settingsStore.Values();
    wxPanel* card = nullptr;
    page = MakePage(notebook, true, &card);
    auto* cardBox = new wxBoxSizer(wxVERTICAL);
    auto [box, sizer] = AddBox(card, cardBox, Tr("settings.keyboard_jog"), wxVERTICAL);
    auto* hint = Label(box, Tr("settings.keyboard_jog_hint"));
    sizer->Add(hint, 0, wxALL, 4);
    // The hint wraps to the page's width (a 1024-pixel screen leaves it under 500 pixels): the
    // page scrolls down for it, never sideways.
    page->Bind(wxEVT_SIZE, [page, hint, text = hint->GetLabel(), wrapped = 0](
                               wxSizeEvent& event) mutable {
        event.Skip();
        // From the page's left edge to the hint's (card and box borders); before the first
        // layout the hint is still at 0 and a typical inset stands in.
        const int inset = hint->GetScreenPosition().x - page->GetScreenPosition().x;
        // A 900-wide page with a 30-pixel inset wraps at 900 − 30 − 40 = 830; a 250-wide page
        // would give 170, which the floor raises to 200.
        const int width = std::max(200, event.GetSize().x - (inset > 0 ? inset : 40) - 40);
        // An unchanged width returns early, so a size event that leaves the width as it was does
        // not relabel and refit the hint.
        if (width == wrapped)
            return;
        wrapped = width;
        // The original text is restored before wrapping, because Wrap breaks the label's current
        // text and rewrapping an already wrapped label would keep the old line breaks.
        hint->SetLabel(text);
        hint->Wrap(width);
        page->FitInside();
    });
    sizer->AddSpacer(4);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(Label(box, Tr("settings.remote_type")), 0, kCentre | wxRIGHT, 6);
    remoteTypeChoice =
        MakeChoice(box, wxID_ANY, 190,
                   {"XHC WHB02", Tr("settings.remote_generic_kbd"), Tr("settings.remote_cnc")});
    // The stored type is an index into the three items, in this order.
    remoteTypeChoice->SetSelection(v.remoteType);
    remoteTypeChoice->Bind(wxEVT_COMBOBOX,
                           [this](wxCommandEvent& e) { OnRemoteType(e.GetInt()); });
    row->Add(remoteTypeChoice, 0, kCentre);
    sizer->Add(row, 0, wxALL, 4);
    remoteDeviceLabel = Label(box, wxString());
    remoteDeviceLabel->SetToolTip(Tr("settings.remote_device_hint"));
    sizer->Add(remoteDeviceLabel, 0, wxALL, 4);
    pendantOutline = new PendantOutline(box);
    sizer->Add(pendantOutline, 0, wxALL, 4);
    remoteKeypadPanel = new wxPanel(box, wxID_ANY);
    remoteKeypadPanel->SetBackgroundColour(ThemePalette::White);
    sizer->Add(remoteKeypadPanel, 0, wxALL, 4);
    card->SetSizer(cardBox);
    Register(SC::RemoteTypeChoice, remoteTypeChoice);
    // The device label and the keypad are filled last, once every control of the page exists.
    UpdateRemoteDeviceLabel();
    BuildRemoteKeypad();
}

// ---- Firmware page ---------------------------------------------------------------------------

void SettingsTab::BuildFirmwarePage(wxWindow* notebook, wxScrolledWindow*& page) {
    wxPanel* card = nullptr;
    page = MakePage(notebook, true, &card);
    auto* cardBox = new wxBoxSizer(wxVERTICAL);
    {
        auto [box, sizer] = AddBox(card, cardBox, Tr("settings.fw_identity"), wxVERTICAL);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(Label(box, Tr("settings.serial_number")), 0, kCentre | wxRIGHT, 5);
        // These read-only entries show "-" until ShowBoardIdentity writes the board's values.
        serialNumberEntry = MakeEntry(box, "-", 150);
        serialNumberEntry->SetEditable(false);
        serialNumberEntry->SetEntryToolTip(Tr("tooltip.serial_number"));
        row->Add(serialNumberEntry, 0, kCentre | wxRIGHT, 12);
        row->Add(Label(box, Tr("settings.firmware")), 0, kCentre | wxRIGHT, 5);
        firmwareVersionEntry = MakeEntry(box, "-", 80);
        firmwareVersionEntry->SetEditable(false);
        firmwareVersionEntry->SetEntryToolTip(Tr("tooltip.fw_version"));
        row->Add(firmwareVersionEntry, 0, kCentre);
        row->AddStretchSpacer();
        sizer->Add(row, 0, wxEXPAND | wxALL, 4);
    }
    {
        auto [box, sizer] = AddBox(card, cardBox, Tr("settings.fw_update"), wxVERTICAL);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        auto* help = Label(box, Tr("settings.fw_update_help"));
        help->SetForegroundColour(ThemePalette::TextMuted);
        help->Wrap(600);
        row->Add(help, 1, kCentre | wxRIGHT, 10);
        firmwareButton = new FlatButton(box, wxID_ANY, Tr("button.update_firmware"));
        // Secondary style, unlike the accent-coloured apply, export and import buttons.
        firmwareButton->SetSecondary();
        firmwareButton->SetMinSize(wxSize(-1, entryHeight_));
        firmwareButton->SetToolTip(Tr("tooltip.update_firmware"));
        firmwareButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnUpdateFirmware(); });
        row->Add(firmwareButton, 0, kCentre);
        sizer->Add(row, 0, wxEXPAND | wxALL, 4);
    }
    card->SetSizer(cardBox);
}
