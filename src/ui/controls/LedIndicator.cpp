/*
 * Draws a lamp with a label beside it. OnPaint paints through a buffered DC into Render, which
 * clears to the panel's background and then draws on a graphics context: a faint glow when on, a
 * disc shaded from light to dark, a white highlight, and the label. SetState stores the state and
 * colour and repaints only on a visible change. DoGetBestSize measures the label's text and adds
 * room for the lamp.
 */
#include "ui/controls/LedIndicator.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>

#include "ui/controls/ControlPainting.h"
#include "ui/controls/ThemePalette.h"

namespace {
const wxColour kOffColour(198, 205, 214);
const wxColour kLabel(31, 42, 55);

// Moves each channel the fraction t of the way toward white.
wxColour Lighten(const wxColour& base, double t) {
    // Adds the given fraction of the channel's distance to 255 and truncates: for c = 100 and t =
    // 0.55, 155 × 0.55 = 85.25 becomes 85, giving 185.
    const auto channel = [t](unsigned char c) {
        return static_cast<unsigned char>(c + static_cast<int>((255 - c) * t));
    };
    return wxColour(channel(base.Red()), channel(base.Green()), channel(base.Blue()), 255);
}
}  // namespace

LedIndicator::LedIndicator(wxWindow* parent, const wxString& label) : label(label) {
    Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE,
           "panel");
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (parent != nullptr)
        SetBackgroundColour(parent->GetBackgroundColour());
    Bind(wxEVT_PAINT, &LedIndicator::OnPaint, this);
}

LedIndicator::~LedIndicator() = default;

void LedIndicator::SetState(bool newOn, const wxColour& colour) {
    // When the lamp is off, the colour does not show, so an off-to-off call returns whatever
    // colour is passed.
    if (newOn == on && (!on || SameColour(colour, onColour)))
        return;
    on = newOn;
    onColour = colour;
    Refresh();
}

wxSize LedIndicator::DoGetBestSize() const {
    wxClientDC dc(const_cast<LedIndicator*>(this));
    dc.SetFont(GetFont());
    const wxSize text = dc.GetTextExtent(label.empty() ? wxString("Ay") : label);
    // The 31 extra pixels hold the lamp and the gap before the text, which starts at x 27. The
    // height is at least 24, so a 14-pixel-high text gives 24 and a 20-pixel one gives 28.
    return wxSize(text.x + 31, text.y <= 16 ? 24 : text.y + 8);
}

void LedIndicator::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    Render(dc);
}

void LedIndicator::Render(wxDC& dc) {
    ClearDC(dc, GetBackgroundColour());
    auto gc = MakeGraphicsContext(dc);
    if (!gc)
        return;
    const double h = GetClientSize().y;
    // The lamp is a 16-pixel disc centred at (11, cy).
    const double cy = h * 0.5;
    const double top = cy - 8;
    const wxColour base = on ? onColour : kOffColour;

    if (on) {
        gc->SetPen(*wxTRANSPARENT_PEN);
        gc->SetBrush(wxBrush(wxColour(base.Red(), base.Green(), base.Blue(), 55)));
        // The glow is a 21-pixel disc spanning x 0.5 to 21.5 and top − 2.5 to top + 18.5, so it is
        // centred on the lamp at (11, cy).
        gc->DrawEllipse(0.5, top - 2.5, 21, 21);
    }

    const wxColour light = Lighten(base, on ? 0.55 : 0.45);
    const wxColour dark = ScaleColour(base, on ? 0.78 : 0.86);
    // The gradient starts up and to the left of the centre, so the lamp looks lit from that side.
    gc->SetBrush(gc->CreateRadialGradientBrush(7.48, cy - 3.52, 11, cy, 11.52, light, dark));
    gc->SetPen(wxPen(ScaleColour(base, 0.55), 1, wxPENSTYLE_SOLID));
    gc->DrawEllipse(3, top, 16, 16);

    gc->SetPen(*wxTRANSPARENT_PEN);
    gc->SetBrush(wxBrush(wxColour(255, 255, 255, on ? 170 : 110)));
    gc->DrawEllipse(6.84, top + 2.08, 5.44, 3.2);

    gc->SetFont(GetFont(), kLabel);
    double tw = 0;
    double th = 0;
    gc->GetTextExtent(label, &tw, &th);
    // Centres the label on the lamp's vertical middle.
    gc->DrawText(label, 27, cy - th * 0.5);
}
