// The main tab: the program list beside the toolpath preview, the G-code and MDI pages, and the
// read-out row under the main notebook.

#include "ui/MainTab.h"

#include <wx/aui/aui.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/gauge.h>
#include <wx/graphics.h>
#include <wx/sizer.h>

#include <algorithm>
#include <memory>

#include "core/Translation.h"
#include "ui/FrameControls.h"
#include "ui/MyFrame.h"
#include "ui/MyFrameViews.h"
#include "ui/ToolpathPreview.h"
#include "ui/controls/GcodeListBox.h"
#include "ui/controls/VisibleSplitter.h"

namespace {

wxPanel* MakePanel(wxWindow* parent, const wxColour& background,
                   long style = wxTAB_TRAVERSAL | wxBORDER_NONE) {
    auto* panel = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, style, "panel");
    panel->SetBackgroundColour(background);
    return panel;
}

// A control centred vertically in its card between two stretch spacers.
void CentreInCard(wxWindow* card, wxWindow* control, int border) {
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->AddStretchSpacer(1);
    box->Add(control, 0, wxEXPAND | wxLEFT | wxRIGHT, border);
    box->AddStretchSpacer(1);
    card->SetSizer(box);
}

void FillCard(wxWindow* card, wxWindow* control) {
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(control, 1, wxEXPAND | wxALL, 6);
    card->SetSizer(box);
}

wxFont BoldFont(int points) {
    return wxFont(points, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD);
}

}  // namespace

wxFont ZeroButtonFont() {
    return wxFont(15, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD);
}

wxBitmap MakeCardBitmap(const wxString& label) {
    constexpr int w = kZeroButtonSize, h = kZeroButtonSize;
    wxBitmap bitmap(w, h, wxBITMAP_SCREEN_DEPTH);
    wxMemoryDC dc(bitmap);
    if (wxGraphicsContext* gc = wxGraphicsContext::Create(dc)) {
        gc->SetPen(*wxTRANSPARENT_PEN);
        gc->SetBrush(wxBrush(ThemePalette::White));
        gc->DrawRectangle(0, 0, w, h);
        gc->SetBrush(wxBrush(ThemePalette::DroBackground));
        gc->DrawRoundedRectangle(0, 0, w, h, 9);
        gc->SetFont(ZeroButtonFont(), *wxWHITE);
        double textW = 0, textH = 0;
        gc->GetTextExtent(label, &textW, &textH);
        gc->DrawText(label, (w - textW) * 0.5, (h - textH) * 0.5);
        delete gc;
    }
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

bool ParseStartLine(const wxString& text, long& fileLine) {
    long n = 0;
    if (!text.Strip(wxString::both).ToCLong(&n, 10) || n < 1)
        return false;
    fileLine = n;
    return true;
}

bool ConsumesArrowKey(int keyCode, bool focusInTextField) {
    return (keyCode == WXK_LEFT || keyCode == WXK_RIGHT) && !focusInTextField;
}

bool ParseJogPercent(const wxString& text, int& percent) {
    wxString rest = text;
    rest.Replace("%", "");
    rest.Trim(true).Trim(false);
    long n = 0;
    if (!rest.ToCLong(&n, 10) || n < 10 || n > 100)
        return false;
    percent = static_cast<int>(n);
    return true;
}

namespace {

// The button's smallest size: its label with a small margin, `height` high. The label decides,
// so a longer translation widens the button instead of running over its edges.
void FitLabelWidth(wxWindow* button, int height) {
    wxClientDC dc(button);
    dc.SetFont(button->GetFont());
    button->SetMinSize(wxSize(dc.GetTextExtent(button->GetLabel()).x + 20, height));
}

}  // namespace

void MyFrame::BuildMainTab(wxGridBagSizer* sizer) {
    // 1. The splitter: list on the left, preview on the right.
    auto* splitter = new VisibleSplitter(mainPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                         wxSP_LIVE_UPDATE, "splitter");
    splitter->SetMinimumPaneSize(160);

    // 2. Left pane with the program notebook in its card.
    wxPanel* left = MakePanel(splitter, ThemePalette::White);
    wxPanel* programCard =
        MakeCard(left, ThemePalette::OuterBackground, ThemePalette::Border, 10, 1);
    programNotebook = MakeNotebook(programCard, ThemePalette::OuterBackground, -1, 10);
    programNotebook->SetBackgroundColour(ThemePalette::OuterBackground);
    auto* cardBox = new wxBoxSizer(wxVERTICAL);
    cardBox->Add(programNotebook, 1, wxEXPAND | wxALL, 6);
    programCard->SetSizer(cardBox);
    auto* leftBox = new wxBoxSizer(wxVERTICAL);
    leftBox->Add(programCard, 1, wxEXPAND | wxALL, 3);
    left->SetSizer(leftBox);

    // 3. The G-code page.
    wxPanel* gcodePage = MakePanel(programNotebook, ThemePalette::OuterBackground);
    auto* gcodeGrid = new wxGridBagSizer(6, 5);
    loadFileButton =
        MakeButton(gcodePage, Tr("button.load_file"), ThemePalette::Accent, *wxWHITE);
    editFileButton =
        MakeButton(gcodePage, Tr("button.edit_file"), ThemePalette::Accent, *wxWHITE);
    closeFileButton =
        MakeButton(gcodePage, Tr("button.close_file"), ThemePalette::Accent, *wxWHITE);
    for (wxWindow* b : {loadFileButton, editFileButton, closeFileButton})
        FitLabelWidth(b, 32);
    wxPanel* fileCard = MakeCard(gcodePage, ThemePalette::White, ThemePalette::Border, 7, 1);
    fileCard->SetMinSize(wxSize(-1, 30));
    fileNameText = new wxStaticText(fileCard, wxID_ANY, wxString(), wxDefaultPosition,
                                    wxDefaultSize, 0, "staticText");
    fileNameText->SetBackgroundColour(ThemePalette::White);
    fileNameText->SetForegroundColour(ThemePalette::Text);
    // While a program loads: its progress and a Cancel beside the name (hidden otherwise).
    loadGauge = new wxGauge(fileCard, wxID_ANY, 1000, wxDefaultPosition, wxSize(-1, 14),
                            wxGA_HORIZONTAL | wxGA_SMOOTH, wxDefaultValidator, "loadGauge");
    cancelLoadButton =
        MakeButton(fileCard, Tr("button.cancel"), ThemePalette::Accent, *wxWHITE);
    cancelLoadButton->SetMinSize(wxSize(-1, 24));
    {
        auto* nameBox = new wxBoxSizer(wxVERTICAL);
        nameBox->AddStretchSpacer(1);
        nameBox->Add(fileNameText, 0, wxEXPAND, 0);
        nameBox->AddStretchSpacer(1);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(nameBox, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
        row->Add(loadGauge, 2, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        row->Add(cancelLoadButton, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
        fileCard->SetSizer(row);
        loadGauge->Hide();
        cancelLoadButton->Hide();
    }
    wxPanel* gcodeCard = MakeCard(gcodePage, ThemePalette::Teal, ThemePalette::Border, 8, 1);
    gcodeList = new GcodeListBox(gcodeCard, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxBORDER_NONE, "wxVListBox");
    gcodeList->SetBackgroundColour(ThemePalette::Teal);
    wxFont listFont = gcodeList->GetFont();
    listFont.SetFamily(wxFONTFAMILY_TELETYPE);
    gcodeList->SetFont(listFont);
    FillCard(gcodeCard, gcodeList);
    runFromLineButton =
        MakeButton(gcodePage, Tr("button.run_from_line"), ThemePalette::Accent, *wxWHITE);
    wxFont larger = runFromLineButton->GetFont();
    larger.SetPointSize(larger.GetPointSize() + 3);
    runFromLineButton->SetFont(larger);
    FitLabelWidth(runFromLineButton, 32);
    wxPanel* startCard = MakeCard(gcodePage, ThemePalette::White, ThemePalette::Border, 7, 1);
    startCard->SetMinSize(wxSize(78, 32));
    startLineEntry = new wxTextCtrl(startCard, kStartLineEntryId, wxString(), wxDefaultPosition,
                                    wxDefaultSize, wxBORDER_NONE | wxTE_PROCESS_ENTER | wxTE_RIGHT,
                                    wxDefaultValidator, "text");
    startLineEntry->SetBackgroundColour(ThemePalette::White);
    CentreInCard(startCard, startLineEntry, 8);

    auto* fileRow = new wxBoxSizer(wxHORIZONTAL);
    fileRow->Add(loadFileButton, 1, wxEXPAND | wxRIGHT, 6);
    fileRow->Add(editFileButton, 1, wxEXPAND | wxRIGHT, 6);
    fileRow->Add(closeFileButton, 1, wxEXPAND, 0);
    auto* runRow = new wxBoxSizer(wxHORIZONTAL);
    runRow->Add(runFromLineButton, 1, wxEXPAND | wxRIGHT, 6);
    runRow->Add(startCard, 0, wxALIGN_CENTER_VERTICAL, 0);
    const wxGBSpan rowSpan(1, 4);
    gcodeGrid->Add(fileRow, wxGBPosition(0, 0), rowSpan, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
    gcodeGrid->Add(fileCard, wxGBPosition(1, 0), rowSpan, wxEXPAND | wxLEFT | wxRIGHT, 5);
    gcodeGrid->Add(gcodeCard, wxGBPosition(2, 0), rowSpan, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM,
                   5);
    gcodeGrid->Add(runRow, wxGBPosition(3, 0), rowSpan, wxEXPAND | wxALL, 5);
    gcodeGrid->AddGrowableCol(3);
    gcodeGrid->AddGrowableRow(2);
    gcodePage->SetSizer(gcodeGrid);
    programNotebook->AddPage(gcodePage, Tr("tab.gcode"), true);

    // 4. The MDI page.
    wxPanel* mdiPage = MakePanel(programNotebook, ThemePalette::OuterBackground);
    auto* mdiGrid = new wxGridBagSizer(5, 5);
    wxPanel* mdiCard = MakeCard(mdiPage, ThemePalette::White, ThemePalette::Border, 7, 1);
    mdiCard->SetMinSize(wxSize(-1, 36));
    mdiEntry = new wxTextCtrl(mdiCard, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                              wxBORDER_NONE | wxTE_PROCESS_ENTER, wxDefaultValidator, "text");
    mdiEntry->SetBackgroundColour(ThemePalette::White);
    CentreInCard(mdiCard, mdiEntry, 8);
    mdiExecuteButton = MakeButton(mdiPage, Tr("button.execute"), ThemePalette::Accent, *wxWHITE);
    wxPanel* historyCard = MakeCard(mdiPage, ThemePalette::Teal, ThemePalette::Border, 8, 1);
    mdiHistoryList = new wxListBox(historyCard, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0,
                                   nullptr, wxBORDER_NONE, wxDefaultValidator, "listBox");
    mdiHistoryList->SetBackgroundColour(ThemePalette::Teal);
    mdiHistoryList->SetForegroundColour(*wxWHITE);
    FillCard(historyCard, mdiHistoryList);
    mdiEntry->Bind(wxEVT_TEXT_ENTER, &MyFrame::ExecuteMdi, this);
    mdiExecuteButton->Bind(wxEVT_BUTTON, &MyFrame::ExecuteMdi, this);
    mdiHistoryList->Bind(wxEVT_LISTBOX, &MyFrame::OnMdiHistorySelect, this);
    mdiHistoryList->Bind(wxEVT_LISTBOX_DCLICK, &MyFrame::OnMdiHistoryActivate, this);
    mdiGrid->Add(mdiCard, wxGBPosition(0, 0), rowSpan, wxEXPAND | wxALL, 5);
    mdiGrid->Add(historyCard, wxGBPosition(1, 0), rowSpan, wxEXPAND | wxALL, 5);
    mdiGrid->Add(mdiExecuteButton, wxGBPosition(2, 0), rowSpan, wxEXPAND | wxALL, 5);
    mdiGrid->AddGrowableRow(1);
    mdiGrid->AddGrowableCol(1);
    mdiGrid->AddGrowableCol(2);
    mdiPage->SetSizer(mdiGrid);
    programNotebook->AddPage(mdiPage, Tr("tab.mdi"), false);

    // 5. Right pane: the preview canvas (painted by the toolpath preview) and its buttons.
    wxPanel* right = MakePanel(splitter, ThemePalette::White);
    ToolpathPreviewColours previewColours;
    previewColours.trace = ThemePalette::TraceOrange;
    previewColours.white = ThemePalette::White;
    previewColours.border = ThemePalette::Border;
    previewCanvas = new ToolpathPreview(right, views->previewHost, previewColours);
    auto* rightBox = new wxBoxSizer(wxVERTICAL);
    rightBox->Add(previewCanvas, 1, wxEXPAND | wxALL, 3);

    // 6. The split: the list keeps its width when the window grows, and starts wide enough for
    // its buttons' labels (longer in French and Spanish) so none is cut.
    splitter->SplitVertically(left, right, std::max(460, left->GetBestSize().x));
    splitter->SetSashGravity(0.0);
    // On a narrow screen the sash gives way so the preview keeps room for its buttons; the
    // list gets its width back (as set, or as the operator dragged it) once there is room.
    // Until the operator drags the sash the list takes at most kListShare of the width, so the
    // preview keeps a fair share on a small screen (at 1024 x 768 it was 180 px beside a
    // 430 px list).
    constexpr double kListShare = 0.42;
    auto preferredSash = std::make_shared<int>(splitter->GetSashPosition());
    auto dragged = std::make_shared<bool>(false);
    splitter->Bind(wxEVT_SPLITTER_SASH_POS_CHANGED,
                   [splitter, preferredSash, dragged](wxSplitterEvent& e) {
                       e.Skip();
                       *preferredSash = e.GetSashPosition();
                       *dragged = true;
                   });
    splitter->Bind(wxEVT_SIZE, [splitter, left, right, preferredSash, dragged](wxSizeEvent& e) {
        e.Skip();
        const int width = e.GetSize().x;
        const int room = width - splitter->GetSashSize() - right->GetEffectiveMinSize().x;
        const int wanted =
            *dragged ? *preferredSash
                     : std::min(*preferredSash, static_cast<int>(width * kListShare));
        // The sizer's own minimum: the panel's cached best size can be older than its labels.
        const int leftMin =
            std::max(left->GetEffectiveMinSize().x,
                     left->GetSizer() != nullptr ? left->GetSizer()->GetMinSize().x : 0);
        const int sash = std::max(leftMin, std::min(wanted, room));
        if (sash != splitter->GetSashPosition())
            splitter->SetSashPosition(sash);
    });

    // 7. The read-out row, on the frame so that it stays visible under every tab.
    readoutPanel = MakePanel(this, ThemePalette::White);
    wxPanel* rowCard = MakeCard(readoutPanel, ThemePalette::White, ThemePalette::Border, 10, 1);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    const wxFont cardFont = ZeroButtonFont();
    static const char* const kAxisNames[4] = {"X", "Y", "Z", "A"};
    for (int axis = 0; axis < 4; ++axis) {
        zeroButtons[axis] = new wxBitmapButton(
            rowCard, axis + 1, MakeCardBitmap(kAxisNames[axis]), wxDefaultPosition,
            wxSize(kZeroButtonSize, kZeroButtonSize), wxBORDER_NONE | wxBU_AUTODRAW,
            wxDefaultValidator, "button");
        row->Add(zeroButtons[axis], 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 10);
        wxPanel* readout = MakeReadoutCard(rowCard, 40, cardFont, droTexts[axis]);
        row->Add(readout, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    }
    // The X, Y and Z read-outs take a typed position (axis zeroing binds them to its handler);
    // the A button zeroes the A axis and is shown only while A is an axis of its own; the A
    // read-out takes no typed value.
    goToZeroButton =
        MakeButton(rowCard, Tr("button.goto_zero"), ThemePalette::Accent, *wxWHITE);
    goToZeroButton->SetFont(BoldFont(12));
    FitLabelWidth(goToZeroButton, 40);
    row->Add(goToZeroButton, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
    auto* rowCardBox = new wxBoxSizer(wxVERTICAL);
    rowCardBox->Add(row, 1, wxEXPAND | wxALL, 6);
    rowCard->SetSizer(rowCardBox);
    auto* readoutBox = new wxBoxSizer(wxVERTICAL);
    readoutBox->Add(rowCard, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);
    readoutPanel->SetSizer(readoutBox);

    // 8. Redraw and trace under the preview.
    redrawButton = MakeButton(right, Tr("button.redraw"), ThemePalette::Accent, *wxWHITE);
    traceButton = MakeButton(right, Tr("button.trace"), ThemePalette::BlinkBase, *wxWHITE);
    SetButtonAccent(traceButton, wxColour(62, 110, 158), 4);
    // Adds the machine position to the trace, as the trace key does; shown while tracing.
    tracePointButton =
        MakeButton(right, Tr("button.trace_point"), ThemePalette::TraceOrange, *wxWHITE);
    for (wxWindow* b : {redrawButton, tracePointButton, traceButton}) {
        b->SetFont(BoldFont(12));
        FitLabelWidth(b, 40);
    }
    tracePointButton->Hide();
    auto* previewRow = new wxBoxSizer(wxHORIZONTAL);
    previewRow->Add(redrawButton, 1, wxEXPAND | wxRIGHT, 4);
    previewRow->Add(tracePointButton, 1, wxEXPAND | wxLEFT | wxRIGHT, 4);
    previewRow->Add(traceButton, 1, wxEXPAND | wxLEFT, 4);
    rightBox->Add(previewRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 3);
    right->SetSizer(rightBox);

    // 10. The page.
    sizer->Add(splitter, wxGBPosition(0, 0), wxGBSpan(2, 2), wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM,
               2);
    Layout();

    // 11. The preview's mouse handlers are the toolpath preview's, bound on `previewCanvas` by it.

    // 12.
    sizer->AddGrowableCol(1, 6);
    sizer->AddGrowableRow(0, 8);
    mainPanel->SetSizer(sizer);
    mainNotebook->AddPage(mainPanel, Tr("tab.main"), true);
}

void MyFrame::OnTextEnter(wxCommandEvent& event) {
    switch (event.GetId()) {
    case kStartLineEntryId: {
        // The entry holds a file line, as the list numbers its rows.
        long fileLine = 0;
        if (startLineEntry != nullptr && gcodeList != nullptr &&
            ParseStartLine(startLineEntry->GetValue(), fileLine)) {
            const int row = gcodeList->RowAtFileLine(fileLine);
            if (row >= 0)
                gcodeList->SetSelection(row);
        }
        break;
    }
    case kJogSpeedEntryId: {
        int percent = 0;
        if (jogSpeedEntry != nullptr && ParseJogPercent(jogSpeedEntry->GetValue(), percent))
            runtime.jogPercent.store(percent);
        // A refused value ("5", "150") gives way to the speed in force: the field never shows a
        // speed that is not used. The slider follows the field.
        views->jogView.ShowJogPercent(runtime.jogPercent.load());
        break;
    }
    default:
        break;
    }
}
