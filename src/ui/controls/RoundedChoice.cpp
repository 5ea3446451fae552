/*
 * A drop-down drawn by itself. Render paints a rounded box holding the selected text and a
 * chevron. A click or a key opens a popup of check items built fresh each time, and Up and Down
 * move the selection in place. Both the popup handler and the key handler update the selection,
 * repaint, and then call SendChoiceEvent, which dispatches one wxEVT_COMBOBOX through this window.
 * The selection is an index into items, or −1 when nothing is selected.
 */
#include "ui/controls/RoundedChoice.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/menu.h>

#include "ui/controls/ControlPainting.h"
#include "ui/controls/ThemePalette.h"

namespace {
const wxColour kFrame(208, 214, 222);
const wxColour kNoParentBackground(255, 255, 255);
// This is the threshold passed to ReadableTextColour, which picks the text and arrow colour from
// the fill.
constexpr double kTextThreshold = 0.62;
}  // namespace

RoundedChoice::RoundedChoice(wxWindow* parent, int id, const wxSize& size)
    : requestedWidth(size.x), requestedHeight(size.y) {
    Create(parent, id, wxDefaultPosition, size, wxBORDER_NONE, wxDefaultValidator, "control");
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &RoundedChoice::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &RoundedChoice::OnLeftDown, this);
    Bind(wxEVT_KEY_DOWN, &RoundedChoice::OnKeyDown, this);
    Bind(wxEVT_SET_FOCUS, &RoundedChoice::OnFocusChange, this);
    Bind(wxEVT_KILL_FOCUS, &RoundedChoice::OnFocusChange, this);
}

RoundedChoice::~RoundedChoice() = default;

void RoundedChoice::Append(const wxString& text) {
    items.push_back(text);
    // Only the first Append selects, so later items leave the selection alone.
    if (selection == -1)
        selection = 0;
    InvalidateBestSize();
    Refresh();
}

int RoundedChoice::FindString(const wxString& text) const {
    const auto it = std::find(items.begin(), items.end(), text);
    return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

void RoundedChoice::SetSelection(int n) {
    // Any out-of-range index, including a negative one, clears the selection rather than clamping
    // it.
    selection = (n < 0 || n >= static_cast<int>(items.size())) ? -1 : n;
    Refresh();
}

wxString RoundedChoice::GetStringSelection() const {
    return selection < 0 ? wxString() : items[selection];
}

wxString RoundedChoice::GetString(unsigned int n) const {
    // n is unsigned, so only the upper bound needs checking.
    return n < items.size() ? items[n] : wxString();
}

bool RoundedChoice::SetBackgroundColour(const wxColour& colour) {
    // The fill is stored before the base call, so Render and the text colour use it.
    fillColour = colour;
    wxControl::SetBackgroundColour(colour);
    Refresh();
    return true;
}

wxSize RoundedChoice::DoGetBestSize() const {
    // Never narrower than its longest item: the text starts 10 px in, the arrow's zone is the
    // last 20 (a translated item must not be cut by the arrow or the frame).
    int widest = 0;
    if (!items.empty()) {
        wxClientDC dc(const_cast<RoundedChoice*>(this));
        dc.SetFont(GetFont());
        for (const wxString& item : items)
            widest = std::max(widest, dc.GetTextExtent(item).x);
    }
    // The 30 pixels cover the 10-pixel left inset and the 20-pixel arrow zone. A longest item of
    // 100 pixels with no requested width gives max(120, 130) = 130.
    const int width = std::max(requestedWidth <= 0 ? 120 : requestedWidth, widest + 30);
    return wxSize(width, requestedHeight <= 0 ? 30 : requestedHeight);
}

void RoundedChoice::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    Render(dc);
}

void RoundedChoice::Render(wxDC& dc) {
    ClearDC(dc, ParentBackgroundOr(this, kNoParentBackground));
    auto gc = MakeGraphicsContext(dc);
    if (!gc)
        return;
    const wxSize size = GetClientSize();
    const double w = size.x;
    const double h = size.y;
    gc->SetPen(wxPen(kFrame, 1, wxPENSTYLE_SOLID));
    gc->SetBrush(wxBrush(fillColour, wxBRUSHSTYLE_SOLID));
    gc->DrawRoundedRectangle(0.75, 0.75, w - 1.5, h - 1.5, 8);

    const wxColour textColour = ReadableTextColour(fillColour, kTextThreshold);
    gc->SetFont(GetFont(), textColour);
    const wxString selected = GetStringSelection();
    if (!selected.empty()) {
        double tw = 0;
        double th = 0;
        gc->GetTextExtent(selected, &tw, &th);
        // The text starts 10 pixels in and is centred vertically.
        gc->DrawText(selected, 10, (h - th) * 0.5);
    }

    wxGraphicsPath arrow = gc->CreatePath();
    // The chevron is 8 pixels wide and 5 pixels tall, from w − 18 to w − 10, inside the last 20
    // pixels.
    arrow.MoveToPoint(w - 18, h / 2 - 2);
    arrow.AddLineToPoint(w - 14, h / 2 + 3);
    arrow.AddLineToPoint(w - 10, h / 2 - 2);
    gc->SetPen(wxPen(textColour, 1, wxPENSTYLE_SOLID));
    gc->StrokePath(arrow);
}

void RoundedChoice::OnLeftDown(wxMouseEvent&) {
    // An empty list neither takes the focus nor opens a popup.
    if (items.empty())
        return;
    SetFocus();
    OpenPopup();
}

void RoundedChoice::OnKeyDown(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (key == WXK_RETURN || key == WXK_SPACE || key == WXK_NUMPAD_ENTER) {
        OpenPopup();
        return;
    }
    if (key == WXK_UP || key == WXK_DOWN) {
        if (items.empty())
            return;
        const int last = static_cast<int>(items.size()) - 1;
        // The step is clamped to the ends. With no selection (−1), both Down and Up pick item 0.
        const int next = key == WXK_UP ? std::max(0, selection - 1)
                                       : std::min(last, selection + 1);
        // A step that cannot move, at the first or last item, sends no event.
        if (next != selection) {
            selection = next;
            Refresh();
            SendChoiceEvent();
        }
        return;
    }
    // Other keys are skipped so that the default handling, such as Tab navigation, still runs.
    event.Skip();
}

void RoundedChoice::OnFocusChange(wxFocusEvent& event) {
    Refresh();
    event.Skip();
}

std::unique_ptr<wxMenu> RoundedChoice::BuildPopupMenu() {
    auto menu = std::make_unique<wxMenu>();
    for (size_t i = 0; i < items.size(); ++i) {
        wxMenuItem* item = menu->AppendCheckItem(kFirstItemId + static_cast<int>(i), items[i],
                                                 wxString());
        item->Check(static_cast<int>(i) == selection);
    }
    // The handler is bound to the menu itself, so it lives and dies with that menu.
    menu->Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
        const int index = event.GetId() - kFirstItemId;
        // Ids outside the items are ignored. So is a choice of the item already selected, which
        // sends no event.
        if (index < 0 || index >= static_cast<int>(items.size()) || index == selection)
            return;
        selection = index;
        Refresh();
        SendChoiceEvent();
    });
    return menu;
}

void RoundedChoice::OpenPopup() {
    std::unique_ptr<wxMenu> menu = BuildPopupMenu();
    // PopupMenu does not return until the menu closes, so the unique_ptr keeps the menu alive
    // through the handler call and deletes it afterwards. The position (0, client height) puts it
    // just below the box.
    PopupMenu(menu.get(), 0, GetClientSize().y);
}

void RoundedChoice::SendChoiceEvent() {
    // The event carries the control's id. As a command event, it goes to this window's handlers
    // and then up through its parents.
    wxCommandEvent changed(wxEVT_COMBOBOX, GetId());
    changed.SetEventObject(this);
    changed.SetInt(selection);
    changed.SetString(GetStringSelection());
    ProcessWindowEvent(changed);
}
