#include "ui/controls/RoundedEntry.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "ui/controls/ControlPainting.h"
#include "ui/controls/ThemePalette.h"

namespace {
const wxColour kFrame(208, 214, 222);
const wxColour kNoParentBackground(255, 255, 255);
// A disabled entry: the fill and text of a greyed-out field.
const wxColour kDisabledFill(236, 238, 241);
const wxColour kDisabledText(150, 156, 164);
// The text threshold of entries: white text on fills darker than this.
constexpr double kTextThreshold = 0.5;
// The field sits this far in from the frame's left and right edges.
constexpr int kInset = 8;
}  // namespace

RoundedEntry::RoundedEntry(wxWindow* parent, int id, const wxString& value, const wxSize& size)
    : requestedWidth(size.x), requestedHeight(size.y) {
    Create(parent, id, wxDefaultPosition, size, wxBORDER_NONE, wxDefaultValidator, "control");
    fillColour = wxColour(255, 255, 255);
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    text = new wxTextCtrl(this, wxID_ANY, value, wxDefaultPosition, wxDefaultSize,
                          wxBORDER_NONE | wxTE_PROCESS_ENTER | wxTE_CENTRE, wxDefaultValidator,
                          "text");
    ApplyInnerColours();
    Bind(wxEVT_PAINT, &RoundedEntry::OnPaint, this);
    Bind(wxEVT_SIZE, &RoundedEntry::OnSize, this);
    text->Bind(wxEVT_TEXT_ENTER, &RoundedEntry::OnInnerEnter, this);
    text->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
        // The refused text is being mended: the reason no longer belongs to it.
        if (Refused())
            SetRefused(wxString());
        event.Skip();
    });
}

RoundedEntry::~RoundedEntry() = default;

void RoundedEntry::SetLabel(const wxString& value) {
    if (text != nullptr)
        text->ChangeValue(value);
}

wxString RoundedEntry::GetLabel() const {
    return text != nullptr ? text->GetValue() : wxString();
}

void RoundedEntry::SetValue(const wxString& value) {
    if (text == nullptr)
        return;
    text->ChangeValue(value);
    text->Update();
}

void RoundedEntry::SetEditable(bool editable) {
    if (text != nullptr)
        text->SetEditable(editable);
}

bool RoundedEntry::SetFont(const wxFont& font) {
    const bool changed = wxControl::SetFont(font);
    if (text != nullptr)
        text->SetFont(font);
    return changed;
}

bool RoundedEntry::SetBackgroundColour(const wxColour& colour) {
    fillColour = colour;
    wxControl::SetBackgroundColour(colour);
    ApplyInnerColours();
    Refresh();
    return true;
}

void RoundedEntry::SetEntryToolTip(const wxString& tip) {
    entryTip = tip;
    if (Refused())
        return;  // the reason stays shown until the mark goes
    SetToolTip(tip);
    if (text != nullptr)
        text->SetToolTip(tip);
}

void RoundedEntry::SetRefused(const wxString& reason) {
    if (reason == refusal)
        return;
    refusal = reason;
    const wxString& tip = Refused() ? refusal : entryTip;
    SetToolTip(tip);
    if (text != nullptr)
        text->SetToolTip(tip);
    Refresh();
}

bool RoundedEntry::Enable(bool enable) {
    const bool changed = wxControl::Enable(enable);
    ApplyInnerColours();
    Refresh();
    return changed;
}

void RoundedEntry::ApplyInnerColours() {
    if (text == nullptr)
        return;
    const bool enabled = IsEnabled();
    text->SetBackgroundColour(enabled ? fillColour : kDisabledFill);
    text->SetForegroundColour(enabled ? ReadableTextColour(fillColour, kTextThreshold)
                                      : kDisabledText);
    text->Refresh();
}

wxSize RoundedEntry::DoGetBestSize() const {
    return wxSize(requestedWidth <= 0 ? 140 : requestedWidth,
                  requestedHeight <= 0 ? 36 : requestedHeight);
}

void RoundedEntry::OnSize(wxSizeEvent& event) {
    if (text != nullptr) {
        const wxSize size = GetClientSize();
        const int fieldHeight = text->GetBestSize().y;
        text->SetSize(kInset, (size.y - fieldHeight) / 2, std::max(0, size.x - 2 * kInset),
                      fieldHeight);
    }
    event.Skip();
}

void RoundedEntry::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    Render(dc);
}

void RoundedEntry::Render(wxDC& dc) {
    ClearDC(dc, ParentBackgroundOr(this, kNoParentBackground));
    auto gc = MakeGraphicsContext(dc);
    if (!gc)
        return;
    const wxSize size = GetClientSize();
    if (Refused())
        gc->SetPen(wxPen(ThemePalette::StateRed, 2, wxPENSTYLE_SOLID));
    else
        gc->SetPen(wxPen(kFrame, 1, wxPENSTYLE_SOLID));
    gc->SetBrush(wxBrush(IsEnabled() ? fillColour : kDisabledFill, wxBRUSHSTYLE_SOLID));
    gc->DrawRoundedRectangle(0.75, 0.75, size.x - 1.5, size.y - 1.5, 8);
}

void RoundedEntry::OnInnerEnter(wxCommandEvent&) {
    // The field's own enter event stops here: the entry's is the one that reaches handlers.
    wxCommandEvent enter(wxEVT_TEXT_ENTER, GetId());
    enter.SetEventObject(this);
    enter.SetString(text->GetValue());
    // A handler may destroy the entry (a page rebuilt, a dialog closed): then nothing more.
    wxWeakRef<RoundedEntry> alive(this);
    ProcessWindowEvent(enter);
    // A refused text keeps the focus, to be mended where it was typed.
    if (alive && GetParent() != nullptr && !Refused())
        Navigate(wxNavigationKeyEvent::IsForward);
}
