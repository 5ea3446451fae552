#include "ui/ToolpathPreview.h"

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

void AddScreenPath(wxGraphicsPath& path, const ToolpathScreenPath& screen) {
    for (size_t k = 0; k < screen.PolylineCount(); ++k) {
        const uint32_t end = screen.PolylineEnd(k);
        uint32_t p = screen.starts[k];
        path.MoveToPoint(screen.xy[2 * p], screen.xy[2 * p + 1]);
        for (++p; p < end; ++p)
            path.AddLineToPoint(screen.xy[2 * p], screen.xy[2 * p + 1]);
    }
}

}  // namespace

ToolpathPreview::ToolpathPreview(wxWindow* parent, IToolpathPreviewHost& host,
                                 const ToolpathPreviewColours& colours)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE, "panel"),
      host_(host),
      colours_(colours),
      wheelRest_(this) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(colours_.background);
    Bind(wxEVT_PAINT, &ToolpathPreview::OnPreviewPaint, this);
    Bind(wxEVT_MOUSEWHEEL, &ToolpathPreview::OnWheel, this);
    Bind(wxEVT_LEFT_DOWN, &ToolpathPreview::OnPreviewClick, this);
    Bind(wxEVT_RIGHT_DOWN, &ToolpathPreview::OnRightDown, this);
    Bind(wxEVT_RIGHT_UP, &ToolpathPreview::OnRightUp, this);
    Bind(wxEVT_MOTION, &ToolpathPreview::OnMotion, this);
    Bind(wxEVT_RIGHT_DCLICK, &ToolpathPreview::OnRightDoubleClick, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &ToolpathPreview::OnCaptureLost, this);
    Bind(wxEVT_TIMER, &ToolpathPreview::OnWheelRest, this, wheelRest_.GetId());
}

ToolpathPreview::~ToolpathPreview() {
    if (HasCapture())
        ReleaseMouse();
}

void ToolpathPreview::InvalidateProgram() {
    geometry_.Clear();
    geometryBuilt_ = false;
    ++previewGeneration_;
    Refresh(false);
}

void ToolpathPreview::InstallProgram(ToolpathGeometry&& geometry) {
    geometry_ = std::move(geometry);
    geometryBuilt_ = true;
    ++previewGeneration_;
    pictures_.Invalidate();
    Refresh(false);
}

void ToolpathPreview::ZoomFromWindow(bool positiveRotation) {
    view_.ZoomFromWindow(positiveRotation);
    ZoomStepTaken();
}

void ToolpathPreview::ZoomStepTaken() {
    wheelRest_.StartOnce(kWheelRestMs);
    Refresh(false);
    Update();
}

void ToolpathPreview::OnWheelRest(wxTimerEvent&) { Refresh(false); }

void ToolpathPreview::DrawScaledCache(wxGraphicsContext& gc, int h) {
    // x' = panX' + s' (x - panX) / s, and y likewise about the canvas's middle.
    const double k = view_.scale / cacheKey_.scale;
    const double x0 = view_.panX - k * cacheKey_.panX;
    const double y0 = h / 2.0 + view_.panY - k * (h / 2.0 + cacheKey_.panY);
    gc.SetInterpolationQuality(wxINTERPOLATION_FAST);
    gc.DrawBitmap(cache_, x0, y0, k * cache_.GetWidth(), k * cache_.GetHeight());
    gc.SetInterpolationQuality(wxINTERPOLATION_DEFAULT);
}

void ToolpathPreview::ResetView() {
    view_.Reset(2.0, GetClientSize().GetWidth());
    Refresh(false);
}

void ToolpathPreview::EnsureGeometry() {
    if (geometryBuilt_)
        return;
    geometry_.Build(host_.PreviewProgramLines());
    geometryBuilt_ = true;
    pictures_.Invalidate();
}

PreviewCacheKey ToolpathPreview::CurrentKey() const {
    const wxSize size = GetClientSize();
    PreviewCacheKey key;
    key.width = size.GetWidth();
    key.height = size.GetHeight();
    key.scale = view_.scale;
    key.panX = view_.panX;
    key.panY = view_.panY;
    key.programGeneration = previewGeneration_;
    key.traceRevision = host_.PreviewTraceRevision();
    return key;
}

void ToolpathPreview::RenderPreview(wxBitmap& bitmap, const wxSize& size) {
    const int w = size.GetWidth(), h = size.GetHeight();
    if (w <= 0 || h <= 0)
        return;
    if (!bitmap.IsOk() || bitmap.GetWidth() != w || bitmap.GetHeight() != h)
        bitmap.Create(w, h);
    if (!bitmap.IsOk())
        return;
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(colours_.background));
    dc.Clear();
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (!gc) {
        dc.SelectObject(wxNullBitmap);
        return;
    }

    const PreviewGrid grid = ComputePreviewGrid(view_, w, h);
    if (grid.visible) {
        gc->SetPen(wxPen(colours_.grid, 1));
        for (double x = grid.firstX; x <= w; x += grid.spacingPx)
            gc->StrokeLine(x, 0, x, h);
        for (double y = grid.firstY; y <= h; y += grid.spacingPx)
            gc->StrokeLine(0, y, w, y);
    }

    EnsureGeometry();
    if (!geometry_.Empty()) {
        const ToolpathPicture& picture =
            pictures_.Get(geometry_, previewGeneration_, view_, w, h);
        // A dense picture (a big program seen whole) is stroked without antialiasing: at about
        // a point per pixel it looks the same and strokes many times faster.
        if (picture.rapid.PointCount() + picture.feed.PointCount() > kDensePicturePoints)
            gc->SetAntialiasMode(wxANTIALIAS_NONE);
        wxGraphicsPath rapid = gc->CreatePath();
        AddScreenPath(rapid, picture.rapid);
        gc->SetPen(gc->CreatePen(wxGraphicsPenInfo(colours_.rapid, 1.3, wxPENSTYLE_SHORT_DASH)));
        gc->StrokePath(rapid);
        wxGraphicsPath feed = gc->CreatePath();
        AddScreenPath(feed, picture.feed);
        gc->SetPen(gc->CreatePen(wxGraphicsPenInfo(colours_.feed, 2.2)));
        gc->StrokePath(feed);

        gc->SetPen(*wxTRANSPARENT_PEN);
        gc->SetBrush(wxBrush(colours_.rapid));
        // Every arrow in one path, filled once: thousands of fills cost more than the strokes.
        wxGraphicsPath arrows = gc->CreatePath();
        for (const ToolpathArrow& a : picture.arrows) {
            arrows.MoveToPoint(a.tipX, a.tipY);
            arrows.AddLineToPoint(a.leftX, a.leftY);
            arrows.AddLineToPoint(a.rightX, a.rightY);
            arrows.CloseSubpath();
        }
        gc->FillPath(arrows, wxWINDING_RULE);
        gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
    }

    gc->SetPen(gc->CreatePen(wxGraphicsPenInfo(colours_.axes, 0.6, wxPENSTYLE_LONG_DASH)));
    const double originY = h / 2.0 + view_.panY;
    gc->StrokeLine(0, originY, w, originY);
    gc->StrokeLine(view_.panX, 0, view_.panX, h);

    const std::vector<TracePoint>& trace = host_.PreviewTracePoints();
    if (trace.size() >= 2) {
        wxGraphicsPath line = gc->CreatePath();
        line.MoveToPoint(view_.ScreenX(trace[0].x), view_.ScreenY(trace[0].y, h));
        for (size_t k = 1; k < trace.size(); ++k)
            line.AddLineToPoint(view_.ScreenX(trace[k].x), view_.ScreenY(trace[k].y, h));
        gc->SetPen(gc->CreatePen(wxGraphicsPenInfo(colours_.trace, 2)));
        gc->SetBrush(*wxTRANSPARENT_BRUSH);
        gc->StrokePath(line);
    }
    gc->SetPen(gc->CreatePen(wxGraphicsPenInfo(colours_.trace, 1.5)));
    for (size_t k = 0; k < trace.size(); ++k) {
        gc->SetBrush(k == 0 ? *wxTRANSPARENT_BRUSH : wxBrush(colours_.trace));
        gc->DrawEllipse(view_.ScreenX(trace[k].x) - 4, view_.ScreenY(trace[k].y, h) - 4, 8, 8);
    }
    gc.reset();
    dc.SelectObject(wxNullBitmap);
}

void ToolpathPreview::DrawSelection(wxGraphicsContext& gc, int h) {
    if (!geometryBuilt_ || geometry_.Empty())
        return;
    const int element = geometry_.FindElementOfLine(host_.SelectedLine());
    if (element < 0)
        return;
    const ToolpathElement& e = geometry_.Elements()[element];
    wxGraphicsPath path = gc.CreatePath();
    for (int k = 0; k < e.pointCount; ++k) {
        const ToolpathPoint& p = geometry_.Points()[e.firstPoint + k];
        if (k == 0)
            path.MoveToPoint(view_.ScreenX(p.x), view_.ScreenY(p.y, h));
        else
            path.AddLineToPoint(view_.ScreenX(p.x), view_.ScreenY(p.y, h));
    }
    gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(wxColour(255, 0, 0, 70), 7)));
    gc.StrokePath(path);
    gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(wxColour(255, 0, 0), 3)));
    gc.StrokePath(path);
    // A line too small to see at this zoom gets a ring around it.
    const ToolpathBounds box = geometry_.ElementBounds(element);
    const double diagonal = std::hypot(box.maxX - box.minX, box.maxY - box.minY);
    if (diagonal * view_.scale < 18) {
        gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(wxColour(255, 0, 0), 1.6)));
        gc.SetBrush(wxBrush(wxColour(255, 0, 0, 45)));
        const double cx = view_.ScreenX((box.minX + box.maxX) / 2);
        const double cy = view_.ScreenY((box.minY + box.maxY) / 2, h);
        gc.DrawEllipse(cx - 11, cy - 11, 22, 22);
    }
}

void ToolpathPreview::OnPreviewPaint(wxPaintEvent&) {
    const wxSize size = GetClientSize();
    const int w = size.GetWidth(), h = size.GetHeight();
    if (!firstPaintDone_ && w > 0) {
        firstPaintDone_ = true;
        view_.panX = w / 2.0;
    }
    const PreviewCacheKey key = CurrentKey();
    const bool staleDrag = view_.dragging && cacheValid_;
    // While the wheel turns, the cached picture stands in, scaled, if only the view changed.
    PreviewCacheKey sameView = cacheKey_;
    sameView.scale = key.scale;
    sameView.panX = key.panX;
    sameView.panY = key.panY;
    const bool staleZoom = !staleDrag && cacheValid_ && wheelRest_.IsRunning() &&
                           sameView == key && cacheKey_.scale > 0;
    if (!staleDrag && !staleZoom && !(cacheValid_ && key == cacheKey_)) {
        RenderPreview(cache_, size);
        cacheValid_ = cache_.IsOk() && w > 0 && h > 0;
        cacheKey_ = key;
    }

    wxBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(colours_.background));
    const bool scaled = staleZoom && !(key == cacheKey_);
    if (scaled) {
        dc.Clear();  // the scaled picture is drawn below
    } else if (cacheValid_) {
        if (staleDrag && (dragOffsetX_ != 0 || dragOffsetY_ != 0))
            dc.Clear();
        dc.DrawBitmap(cache_, dragOffsetX_, dragOffsetY_, false);
    } else {
        dc.Clear();
    }

    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (!gc)
        return;
    if (scaled)
        DrawScaledCache(*gc, h);
    DrawSelection(*gc, h);
    double mx = 0, my = 0;
    host_.PreviewMachinePosition(mx, my);
    gc->SetPen(gc->CreatePen(wxGraphicsPenInfo(wxColour(255, 0, 0), 1.5)));
    const double sx = view_.ScreenX(mx), sy = view_.ScreenY(my, h);
    gc->StrokeLine(0, sy, w, sy);
    gc->StrokeLine(sx, 0, sx, h);

    wxGraphicsPath corners = gc->CreatePath();
    corners.AddRectangle(0, 0, w, h);
    corners.AddRoundedRectangle(0.5, 0.5, w - 1, h - 1, 10);
    gc->SetPen(*wxTRANSPARENT_PEN);
    gc->SetBrush(wxBrush(colours_.white));
    gc->FillPath(corners, wxODDEVEN_RULE);
    gc->SetPen(gc->CreatePen(wxGraphicsPenInfo(colours_.border, 2)));
    gc->SetBrush(*wxTRANSPARENT_BRUSH);
    gc->DrawRoundedRectangle(1, 1, w - 2, h - 2, 10);
}

void ToolpathPreview::OnPreviewClick(wxMouseEvent& event) {
    const int h = GetClientSize().GetHeight();
    const double cx = view_.WorldX(event.GetX()), cy = view_.WorldY(event.GetY(), h);
    const double pick = 6 / view_.scale;
    EnsureGeometry();
    host_.OnPreviewLineClicked(geometry_.HitTest(cx, cy, pick * pick));
    Refresh(false);
}

void ToolpathPreview::OnWheel(wxMouseEvent& event) {
    // A sideways scroll (tilt wheel, two-finger swipe) is not a zoom.
    if (event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL)
        return;
    const int notches = wheel_.Add(event.GetWheelRotation(), event.GetWheelDelta());
    if (notches == 0)
        return;
    const int height = GetClientSize().GetHeight();
    for (int k = 0; k < std::abs(notches); ++k)
        view_.ZoomAtMouse(notches > 0, event.GetX(), event.GetY(), height);
    ZoomStepTaken();
}

void ToolpathPreview::OnRightDown(wxMouseEvent& event) {
    // The pan follows the mouse outside the canvas too, and its end is seen wherever the button
    // is released.
    if (!HasCapture())
        CaptureMouse();
    view_.dragging = true;
    view_.lastMouseX = event.GetX();
    view_.lastMouseY = event.GetY();
    SetCursor(wxCursor(wxCURSOR_HAND));
    Refresh(false);
}

void ToolpathPreview::OnMotion(wxMouseEvent& event) {
    if (!view_.dragging)
        return;
    int dx = 0, dy = 0;
    view_.DragTo(event.GetX(), event.GetY(), dx, dy);
    dragOffsetX_ += dx;
    dragOffsetY_ += dy;
    Refresh(false);
}

void ToolpathPreview::OnRightUp(wxMouseEvent&) {
    if (HasCapture())
        ReleaseMouse();
    EndDrag();
}

void ToolpathPreview::OnCaptureLost(wxMouseCaptureLostEvent&) {
    // Another window or a grab took the mouse mid-pan: the pan ends where it was, as if the
    // button had been released, so the canvas is not left moving with a button that is up.
    EndDrag();
}

void ToolpathPreview::EndDrag() {
    if (!view_.dragging)
        return;
    view_.dragging = false;
    SetCursor(wxCursor(wxCURSOR_ARROW));
    dragOffsetX_ = dragOffsetY_ = 0;
    cacheValid_ = false;
    Refresh(false);
}

void ToolpathPreview::OnRightDoubleClick(wxMouseEvent&) {
    view_.Reset(1.0, GetClientSize().GetWidth());
    Refresh(false);
}
