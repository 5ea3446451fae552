// The main window's layout, its handler bindings and the key hooks of its text fields.

#include <wx/aui/aui.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "core/Translation.h"
#include "ui/FrameControls.h"
#include "ui/JogInputs.h"
#include "ui/MyFrame.h"
#include "ui/ToolpathPreview.h"
#include "ui/controls/BannerText.h"
#include "ui/controls/LedIndicator.h"
#include "ui/controls/RoundedBanner.h"
#include "ui/MyFrameViews.h"
#include "ui/SettingsTab.h"

void MyFrame::BuildLayout() {
    rootSizer = new wxGridBagSizer(6, 6);
    rootSizer->SetFlexibleDirection(wxBOTH);
    rootSizer->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);
    SetBackgroundColour(wxColour(185, 209, 234));

    mainNotebook = MakeNotebook(this, ThemePalette::White, 12, 0);
    mainNotebook->SetBackgroundColour(ThemePalette::White);
    // Its tab row may be wider than a small screen leaves (long French captions): the row
    // then scrolls with its arrows instead of widening the window.
    mainNotebook->SetMinSize(wxSize(400, -1));

    mainPanel = new wxPanel(mainNotebook, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxTAB_TRAVERSAL, "panel");
    mainPanel->SetBackgroundColour(ThemePalette::White);
    auto* mainSizer = new wxGridBagSizer(0, 0);
    mainSizer->SetFlexibleDirection(wxBOTH);
    mainSizer->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);
    BuildMainTab(mainSizer);
    BuildSettingsTab();

    wxPanel* outerCard = MakeCard(this, ThemePalette::White, ThemePalette::Accent, 10, 3);
    mainNotebook->Reparent(outerCard);
    readoutPanel->Reparent(outerCard);
    auto* cardBox = new wxBoxSizer(wxVERTICAL);
    cardBox->Add(mainNotebook, 1, wxEXPAND | wxALL, 8);
    cardBox->Add(readoutPanel, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    cardBox->AddSpacer(14);
    outerCard->SetSizer(cardBox);

    auto* outerBox = new wxBoxSizer(wxVERTICAL);
    outerBox->Add(outerCard, 1, wxEXPAND | wxALL, 2);
    rootSizer->Add(outerBox, wxGBPosition(0, 0), wxGBSpan(1, 1), wxEXPAND, 0);

    BuildJogPanel(rootSizer);

    rootSizer->AddGrowableCol(0, 10);
    rootSizer->AddGrowableRow(0, 10);

    auto* frameBox = new wxBoxSizer(wxVERTICAL);
    frameBox->Add(rootSizer, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
    frameBox->AddSpacer(6);
    frameBox->Add(jogPanel.actionBar, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizer(frameBox);
    Layout();
    Centre(wxBOTH);
}

void MyFrame::BuildSettingsTab() {
    settingsTab = std::make_unique<SettingsTab>(*this, views->settings, views->boardSettingsHost);
    settingsTab->Build();
    // A click on a capture button arms the window's key capture (its key hook stores the key).
    if (jogInputs)
        settingsTab->SetCapture(&jogInputs->capture);
}

void MyFrame::BindAllHandlers() {
    // Rows of controls another part builds are bound only once that control exists; the part
    // that specifies a handler adds its row here with it.
    auto bindButton = [this](wxWindow* control, void (MyFrame::*handler)(wxCommandEvent&)) {
        if (control != nullptr)
            control->Bind(wxEVT_BUTTON, handler, this);
    };
    mainNotebook->Bind(wxEVT_CHAR_HOOK, &MyFrame::OnNotebookCharHook, this);
    bindButton(connectButton, &MyFrame::OnBtnConnect);
    bindButton(runButton, &MyFrame::OnBtnRunClicked);
    bindButton(pauseButton, &MyFrame::OnBtnPauseClicked);
    bindButton(reverseButton, &MyFrame::OnBtnReverseClicked);
    bindButton(runFromLineButton, &MyFrame::OnBtnRunFromLine);
    bindButton(cancelLoadButton, &MyFrame::OnBtnCancelLoad);
    if (startLineEntry != nullptr)
        startLineEntry->Bind(wxEVT_TEXT_ENTER, &MyFrame::OnTextEnter, this);
    bindButton(goToZeroButton, &MyFrame::OnBtnGoToZero);
    bindButton(redrawButton, &MyFrame::OnBtnRedraw);
    bindButton(traceButton, &MyFrame::OnBtnTrace);
    bindButton(tracePointButton, &MyFrame::OnBtnTracePoint);
    Bind(wxEVT_MOUSEWHEEL, &MyFrame::OnPreviewWheel, this);
    if (jogSpeedEntry != nullptr)
        jogSpeedEntry->Bind(wxEVT_TEXT_ENTER, &MyFrame::OnTextEnter, this);
    bindButton(hardResetButton, &MyFrame::OnBtnSerialReset);
    bindButton(loadFileButton, &MyFrame::OnBtnLoadFile);
    bindButton(editFileButton, &MyFrame::OnBtnEditFile);
    bindButton(closeFileButton, &MyFrame::OnBtnCloseFile);
    bindButton(probeZButton, &MyFrame::OnBtnProbeZClicked);
    bindButton(findCornerButton, &MyFrame::OnBtnFindCornerClicked);
    BindJogHandlers();
    Bind(wxEVT_CLOSE_WINDOW, &MyFrame::OnClose, this);
    Bind(kWorkerEventType, &MyFrame::OnWorkerEvent, this);
    Bind(wxEVT_LISTBOX, &MyFrame::OnGcodeListSelect, this);
}

void MyFrame::HookTextCtrls(wxWindow* parent) {
    for (wxWindow* child : parent->GetChildren()) {
        if (dynamic_cast<wxPanel*>(child) != nullptr)
            child->SetWindowStyle(child->GetWindowStyle() | wxTAB_TRAVERSAL);
        auto* text = dynamic_cast<wxTextCtrl*>(child);
        if (text != nullptr && !text->HasFlag(wxTE_MULTILINE))
            text->Bind(wxEVT_CHAR_HOOK, &MyFrame::OnTextCtrlCharHook, this);
        if (text == nullptr)
            child->Bind(wxEVT_LEFT_DOWN, &MyFrame::OnSurfaceLeftDown, this);
        HookTextCtrls(child);
    }
}

void MyFrame::OnSurfaceLeftDown(wxMouseEvent& event) {
    // A click on anything that is not a text field takes the keyboard from a text field, so
    // that the keys jog again (the banner tells the operator to click outside the field). The
    // clicked control's own handling still runs and may take the focus itself.
    event.Skip();
    if (dynamic_cast<wxTextCtrl*>(wxWindow::FindFocus()) == nullptr)
        return;
    if (previewCanvas != nullptr && previewCanvas->IsShownOnScreen())
        previewCanvas->SetFocus();
    else
        SetFocus();
}

void MyFrame::OnTextCtrlCharHook(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    auto* text = dynamic_cast<wxTextCtrl*>(event.GetEventObject());
    if ((key != WXK_RETURN && key != WXK_NUMPAD_ENTER) || text == nullptr ||
        text->HasFlag(wxTE_MULTILINE)) {
        event.Skip();
        return;
    }
    wxCommandEvent enter(wxEVT_TEXT_ENTER, text->GetId());
    enter.SetEventObject(text);
    enter.SetString(text->GetValue());
    text->GetEventHandler()->ProcessEvent(enter);
    // The enter handler may have closed the field's page: move on only while it still exists.
    wxWeakRef<wxTextCtrl> field(text);
    CallAfter([field] {
        if (field && field->GetParent() != nullptr)
            field->Navigate();
    });
}

void MyFrame::OnNotebookCharHook(wxKeyEvent& event) {
    // Left and Right would switch the notebook's pages (or move a slider): consumed, except in
    // a text field, where they move the caret.
    if (ConsumesArrowKey(event.GetKeyCode(), dynamic_cast<wxTextCtrl*>(wxWindow::FindFocus()) !=
                                                 nullptr)) {
        return;
    }
    event.Skip();
}
