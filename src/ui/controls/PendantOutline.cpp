#include "ui/controls/PendantOutline.h"

#include <iterator>

#include <wx/dcbuffer.h>

#include "ui/controls/ControlPainting.h"

namespace {
const wxColour kFill(255, 250, 244);
const wxColour kPen(232, 124, 42);
constexpr int kPenWidth = 3;
// The outline is inset this far so the thick pen stays inside the panel.
constexpr double kInset = 2;
// Smaller panels show only their background.
constexpr int kMinSide = 24;

struct OutlinePoint {
    double u;  // fraction of the inner width
    double v;  // fraction of the inner height
};

// The WHB02 pendant: a wide head that narrows to the handle, with cut corners.
constexpr OutlinePoint kPendantOutline[] = {
    {0.0345, 0},     {0, 0.0227},      {0, 0.2714},      {0.1125, 0.3613},
    {0.1125, 0.9321}, {0.2268, 1},      {0.7732, 1},      {0.8875, 0.9321},
    {0.8875, 0.3613}, {1, 0.2714},      {1, 0.0227},      {0.9655, 0},
};
// The CNC remote: a body with a notch out of its lower right side.
constexpr OutlinePoint kRemoteOutline[] = {
    {0, 0.0285},      {0.1262, 0}, {0.8862, 0},      {1, 0.035},
    {1, 0.4415},      {0.7057, 0.5567}, {0.7057, 1}, {0, 1},
};
}  // namespace

PendantOutline::PendantOutline(wxWindow* parent) {
    Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE,
           "panel");
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (parent != nullptr)
        SetBackgroundColour(parent->GetBackgroundColour());
    Bind(wxEVT_PAINT, &PendantOutline::OnPaint, this);
    Bind(wxEVT_SIZE, &PendantOutline::OnSize, this);
}

PendantOutline::~PendantOutline() = default;

void PendantOutline::SetModel(int newModel) {
    if (newModel == model)
        return;
    model = newModel;
    Refresh();
}

void PendantOutline::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    Render(dc);
}

void PendantOutline::OnSize(wxSizeEvent& event) {
    Refresh();
    event.Skip();
}

void PendantOutline::Render(wxDC& dc) {
    ClearDC(dc, GetBackgroundColour());
    const wxSize size = GetClientSize();
    if (size.x < kMinSide || size.y < kMinSide)
        return;
    auto gc = MakeGraphicsContext(dc);
    if (!gc)
        return;
    gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
    const double sw = size.x - 2 * kInset;
    const double sh = size.y - 2 * kInset;
    gc->SetBrush(wxBrush(kFill, wxBRUSHSTYLE_SOLID));
    gc->SetPen(wxPen(kPen, kPenWidth, wxPENSTYLE_SOLID));

    const OutlinePoint* begin = nullptr;
    const OutlinePoint* end = nullptr;
    if (model == 0) {
        begin = std::begin(kPendantOutline);
        end = std::end(kPendantOutline);
    } else if (model == 2) {
        begin = std::begin(kRemoteOutline);
        end = std::end(kRemoteOutline);
    } else {
        gc->DrawRoundedRectangle(kInset, kInset, sw, sh, 14);
        return;
    }
    wxGraphicsPath path = gc->CreatePath();
    path.MoveToPoint(sw * begin->u + kInset, sh * begin->v + kInset);
    for (const OutlinePoint* p = begin + 1; p != end; ++p)
        path.AddLineToPoint(sw * p->u + kInset, sh * p->v + kInset);
    path.CloseSubpath();
    gc->DrawPath(path, wxODDEVEN_RULE);
}
