/*
 * Shows a toolpath program on a canvas whose picture is rendered on a worker thread. Each paint
 * works out the current key (canvas size, scale, pan, program generation) and takes a finished
 * picture from the worker only when its key matches. It asks for a new picture when the shown one
 * is not current, then draws the shown picture warped to the current view, with the trace, the
 * selected element, the crosshair and the rounded frame over it. Program changes bump
 * previewGeneration_ and set fitPending_, so the next paint refits and pictures of the old
 * generation stop matching. RenderPreview draws the same picture synchronously into a bitmap.
 */
#include "ui/ToolpathPreview.h"

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/image.h>

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

// A graphics context on cairo, so that the picture (a cairo image) is painted by cairo itself.
std::unique_ptr<wxGraphicsContext> CairoContext(wxMemoryDC& dc) {
    // GetCairoRenderer returns null when wxWidgets has no cairo support; callers then get an empty
    // pointer and must fall back.
    wxGraphicsRenderer* cairo = wxGraphicsRenderer::GetCairoRenderer();
    return std::unique_ptr<wxGraphicsContext>(cairo != nullptr ? cairo->CreateContext(dc)
                                                               : nullptr);
}

}  // namespace

// The renderer's callback runs on the worker thread, so it only queues a Refresh through
// CallAfter; the paint that follows collects the picture in TakePicture.
ToolpathPreview::ToolpathPreview(wxWindow* parent, IToolpathPreviewHost& host,
                                 const ToolpathPreviewColours& colours)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE, "panel"),
      host_(host),
      colours_(colours),
      wheelRest_(this),
      renderer_(std::make_unique<ToolpathRenderer>([this] {
          // On the worker: the picture is taken at the paint this queues.
          CallAfter([this] { Refresh(false); });
      })) {
    // The paint handler covers every pixel itself, so no background erase runs before it.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(ToWxColour(colours_.picture.background));
    Bind(wxEVT_PAINT, &ToolpathPreview::OnPreviewPaint, this);
    Bind(wxEVT_MOUSEWHEEL, &ToolpathPreview::OnWheel, this);
    Bind(wxEVT_LEFT_DOWN, &ToolpathPreview::OnPreviewClick, this);
    Bind(wxEVT_RIGHT_DOWN, &ToolpathPreview::OnRightDown, this);
    Bind(wxEVT_RIGHT_UP, &ToolpathPreview::OnRightUp, this);
    Bind(wxEVT_MOTION, &ToolpathPreview::OnMotion, this);
    Bind(wxEVT_RIGHT_DCLICK, &ToolpathPreview::OnRightDoubleClick, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &ToolpathPreview::OnCaptureLost, this);
    // Bound by the timer's id, so only wheelRest_ reaches OnWheelRest.
    Bind(wxEVT_TIMER, &ToolpathPreview::OnWheelRest, this, wheelRest_.GetId());
}

ToolpathPreview::~ToolpathPreview() {
    // The worker first: once it is joined nothing queues a call to this window any more, and
    // the calls already queued go with the window.
    renderer_.reset();
    // A window destroyed mid-pan still holds the mouse capture and must give it back.
    if (HasCapture())
        ReleaseMouse();
}

void ToolpathPreview::InvalidateProgram() {
    // The geometry is dropped here and rebuilt lazily by EnsureGeometry from the host's program
    // lines.
    geometry_.reset();
    geometryBuilt_ = false;
    // The new generation makes every shown or requested key differ from CurrentKey, so the next
    // paint asks for a new picture while still drawing the old one.
    ++previewGeneration_;
    fitPending_ = true;
    Refresh(false);
}

void ToolpathPreview::InstallProgram(ToolpathGeometry&& geometry) {
    // Held as const and shared, so the render worker reads the same geometry that clicks hit-test
    // against.
    geometry_ = std::make_shared<const ToolpathGeometry>(std::move(geometry));
    geometryBuilt_ = true;
    ++previewGeneration_;
    fitPending_ = true;
    Refresh(false);
}

void ToolpathPreview::ZoomFromWindow(bool positiveRotation) {
    view_.ZoomFromWindow(positiveRotation);
    ViewTakenByOperator();
    ZoomStepTaken();
}

void ToolpathPreview::ZoomStepTaken() {
    // StartOnce restarts the timer at every step, so a run of notches holds the request back until
    // kWheelRestMs after the last one.
    wheelRest_.StartOnce(kWheelRestMs);
    Refresh(false);
    // Update paints now instead of waiting for idle, so each step shows the scaled old picture at
    // once.
    Update();
}

// The wheel has rested: this paint's RequestPicture is no longer held back and asks for the sharp
// picture.
void ToolpathPreview::OnWheelRest(wxTimerEvent&) { Refresh(false); }

void ToolpathPreview::ResetView() {
    const wxSize size = GetClientSize();
    // A zero-sized canvas (hidden or not yet laid out) cannot be fitted; the fit waits for the
    // first paint with a real size.
    if (size.GetWidth() > 0 && size.GetHeight() > 0)
        FitToProgram(size);
    else
        fitPending_ = true;
    Refresh(false);
}

void ToolpathPreview::FitToProgram(const wxSize& size) {
    fitPending_ = false;
    // fitted_ together with fittedSize_ lets OnPreviewPaint refit on a resize until the operator
    // moves the view.
    fitted_ = true;
    fittedSize_ = size;
    EnsureGeometry();
    const ToolpathGeometry* geometry = Geometry();
    // An empty program has no box to frame, so the view falls back to a plain reset.
    if (geometry == nullptr || geometry->Empty() || geometry->Bounds().empty) {
        view_.Reset(2.0, size.GetWidth());
        return;
    }
    const ToolpathBounds& box = geometry->Bounds();
    view_.FitBox(box.minX, box.minY, box.maxX, box.maxY, size.GetWidth(), size.GetHeight(),
                 kFitMarginPx, 2.0);
}

void ToolpathPreview::EnsureGeometry() {
    // The flag is set by InstallProgram or a previous build and cleared only by InvalidateProgram.
    if (geometryBuilt_)
        return;
    auto geometry = std::make_shared<ToolpathGeometry>();
    geometry->Build(host_.PreviewProgramLines());
    // geometry_ is replaced only once the build is complete, so a worker still holding the older
    // shared geometry keeps it intact.
    geometry_ = std::move(geometry);
    geometryBuilt_ = true;
}

ToolpathStyle ToolpathPreview::Style() const { return colours_.picture; }

// These fields must match the ones TakePicture fills from the render; a field added to one and not
// the other makes pictures never match, or match wrongly.
PreviewCacheKey ToolpathPreview::CurrentKey() const {
    const wxSize size = GetClientSize();
    PreviewCacheKey key;
    key.width = size.GetWidth();
    key.height = size.GetHeight();
    key.scale = view_.scale;
    key.panX = view_.panX;
    key.panY = view_.panY;
    key.programGeneration = previewGeneration_;
    return key;
}

// Renders synchronously with ToolpathRaster instead of the worker, so the bitmap holds the current
// view even when no picture is shown; only the trace is drawn over it.
void ToolpathPreview::RenderPreview(wxBitmap& bitmap, const wxSize& size) {
    const int w = size.GetWidth(), h = size.GetHeight();
    if (w <= 0 || h <= 0)
        return;
    EnsureGeometry();
    ToolpathRaster raster;
    ToolpathImage image;
    // A failed render leaves the bitmap as it was.
    if (!raster.Render(Geometry(), previewGeneration_, view_, w, h, Style(), {}, image))
        return;
    // Created without clearing, since every pixel is written below as three RGB bytes, row by row.
    wxImage pixels(w, h, false);
    unsigned char* rgb = pixels.GetData();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, rgb += 3) {
            const ToolpathColour c = image.Pixel(x, y);
            rgb[0] = c.r;
            rgb[1] = c.g;
            rgb[2] = c.b;
        }
    bitmap = wxBitmap(pixels);
    if (!bitmap.IsOk())
        return;
    wxMemoryDC dc(bitmap);
    // Without cairo the bitmap keeps the picture but not the trace.
    if (std::unique_ptr<wxGraphicsContext> gc = CairoContext(dc))
        DrawTrace(*gc, h);
    // Releases the bitmap from the DC so the caller can use it.
    dc.SelectObject(wxNullBitmap);
}

void ToolpathPreview::TakePicture(const PreviewCacheKey& key) {
    std::optional<ToolpathRendered> rendered = renderer_->Take();
    // With nothing ready, the open request stays open.
    if (!rendered)
        return;
    // Any picture that arrives closes the request, even one dropped below, so RequestPicture can
    // ask again.
    requestOpen_ = false;
    // What the picture was rendered with, from the render itself. A picture of a key the view
    // or the program has left since is dropped, and the current key asked for.
    PreviewCacheKey made;
    made.width = rendered->image.Width();
    made.height = rendered->image.Height();
    made.scale = rendered->view.scale;
    made.panX = rendered->view.panX;
    made.panY = rendered->view.panY;
    made.programGeneration = rendered->generation;
    // Example: a picture rendered at scale 2 arrives after the wheel moved the view to 2.2; the
    // keys differ, it is discarded, the old picture stays shown warped, and RequestPicture asks
    // for scale 2.2.
    if (!(made == key) || !rendered->image.Ok())
        return;
    shown_ = std::move(rendered->image);
    shownKey_ = made;
    shownValid_ = true;
    ++picturesShown_;
}

void ToolpathPreview::RequestPicture(const PreviewCacheKey& key) {
    // The shown picture is already current.
    if (shownValid_ && shownKey_ == key)
        return;
    // That exact picture is already on its way.
    if (requestOpen_ && requestedKey_ == key)
        return;
    if (requestOpen_) {
        // The view or the program moved on: that picture would be outdated when it came.
        renderer_->Cancel();
        requestOpen_ = false;
    }
    // Held back during a pan or the wheel rest; EndDrag's and the timer's repaints come back here
    // and ask then.
    if (key.width <= 0 || key.height <= 0 || view_.dragging || wheelRest_.IsRunning())
        return;
    EnsureGeometry();
    ToolpathRenderRequest request;
    // The shared pointer keeps this geometry alive on the worker even if a new program replaces
    // geometry_ meanwhile.
    request.geometry = geometry_;
    request.generation = previewGeneration_;
    request.view = view_;
    request.view.dragging = false;
    request.width = key.width;
    request.height = key.height;
    request.style = Style();
    renderer_->Request(std::move(request));
    requestedKey_ = key;
    requestOpen_ = true;
}

void ToolpathPreview::DrawPicture(wxGraphicsContext& gc, int h) {
    // Painted with cairo directly; the native context is a cairo_t because CairoContext made it
    // with the cairo renderer.
    auto* cr = static_cast<cairo_t*>(gc.GetNativeContext());
    if (cr == nullptr)
        return;
    cairo_save(cr);
    const ToolpathColour& bg = colours_.picture.background;
    // x' = panX' + k (x - panX) with k = s' / s, and y likewise about each canvas's middle.
    const double k = shownValid_ ? view_.scale / shownKey_.scale : 0;
    const double x0 = view_.panX - k * shownKey_.panX;
    const double y0 = h / 2.0 + view_.panY - k * (shownKey_.height / 2.0 + shownKey_.panY);
    // Exact means the picture lands pixel for pixel and covers the whole canvas, so no background
    // fill is needed.
    const bool exact = k == 1 && x0 == 0 && y0 == 0 && shownKey_.width >= GetClientSize().x &&
                       shownKey_.height >= h;
    if (!exact) {
        cairo_set_source_rgb(cr, bg.r / 255.0, bg.g / 255.0, bg.b / 255.0);
        cairo_paint(cr);
    }
    // A picture scaled beyond these bounds shows nothing useful and would take cairo outside
    // its fixed-point range; the empty sheet stands in then.
    if (shownValid_ && shown_.Ok() && k > 1e-3 && k < 1e3 && std::abs(x0) < 1e6 &&
        std::abs(y0) < 1e6) {
        cairo_translate(cr, x0, y0);
        cairo_scale(cr, k, k);
        cairo_set_source_surface(cr, shown_.Surface(), 0, 0);
        // NEAREST keeps an exact picture unblurred; FAST is used when the picture is scaled or
        // moved.
        cairo_pattern_set_filter(cairo_get_source(cr),
                                 exact ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_FAST);
        cairo_paint(cr);
    }
    cairo_restore(cr);
}

void ToolpathPreview::DrawTrace(wxGraphicsContext& gc, int h) {
    const std::vector<TracePoint>& trace = host_.PreviewTracePoints();
    // A line joins the points only when there are at least two; every point still gets its marker
    // below.
    if (trace.size() >= 2) {
        wxGraphicsPath line = gc.CreatePath();
        line.MoveToPoint(view_.ScreenX(trace[0].x), view_.ScreenY(trace[0].y, h));
        for (size_t k = 1; k < trace.size(); ++k)
            line.AddLineToPoint(view_.ScreenX(trace[k].x), view_.ScreenY(trace[k].y, h));
        gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(colours_.trace, 2)));
        gc.SetBrush(*wxTRANSPARENT_BRUSH);
        gc.StrokePath(line);
    }
    gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(colours_.trace, 1.5)));
    for (size_t k = 0; k < trace.size(); ++k) {
        // The first point is an open ring, the others are filled.
        gc.SetBrush(k == 0 ? *wxTRANSPARENT_BRUSH : wxBrush(colours_.trace));
        // Circles 8 px across, offset by their 4 px radius to centre them on the point.
        gc.DrawEllipse(view_.ScreenX(trace[k].x) - 4, view_.ScreenY(trace[k].y, h) - 4, 8, 8);
    }
}

void ToolpathPreview::DrawSelection(wxGraphicsContext& gc, int h) {
    const ToolpathGeometry* geometry = Geometry();
    // Only draws from geometry that is already built; this path never builds it.
    if (!geometryBuilt_ || geometry == nullptr || geometry->Empty())
        return;
    const int element = geometry->FindElementOfLine(host_.SelectedLine());
    // A negative element means the selected line has nothing to draw, as for -1 with no line
    // selected.
    if (element < 0)
        return;
    const ToolpathElement& e = geometry->Elements()[element];
    wxGraphicsPath path = gc.CreatePath();
    for (int k = 0; k < e.pointCount; ++k) {
        const ToolpathPoint& p = geometry->Points()[e.firstPoint + k];
        if (k == 0)
            path.MoveToPoint(view_.ScreenX(p.x), view_.ScreenY(p.y, h));
        else
            path.AddLineToPoint(view_.ScreenX(p.x), view_.ScreenY(p.y, h));
    }
    // A wide translucent stroke under a narrow solid one gives the path a halo.
    gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(wxColour(255, 0, 0, 70), 7)));
    gc.StrokePath(path);
    gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(wxColour(255, 0, 0), 3)));
    gc.StrokePath(path);
    // A line too small to see at this zoom gets a ring around it.
    const ToolpathBounds box = geometry->ElementBounds(element);
    const double diagonal = std::hypot(box.maxX - box.minX, box.maxY - box.minY);
    // Example: an element with a 0.5 diagonal at scale 20 spans 10 px on screen, under 18, so it
    // gets a 22 px ring at its centre.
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
    // Fits on the first paint or after a program change or Redraw, and again on a resize while the
    // view is still the fit; a zero size defers it.
    if (w > 0 && h > 0 && (fitPending_ || (fitted_ && size != fittedSize_)))
        FitToProgram(size);
    const PreviewCacheKey key = CurrentKey();
    // Take comes before request: a matching picture that has just arrived makes RequestPicture
    // return without asking again.
    TakePicture(key);
    RequestPicture(key);

    wxBufferedPaintDC dc(this);
    std::unique_ptr<wxGraphicsContext> gc = CairoContext(dc);
    // Without a cairo context only the background is cleared.
    if (!gc) {
        dc.SetBackground(wxBrush(ToWxColour(colours_.picture.background)));
        dc.Clear();
        return;
    }
    DrawPicture(*gc, h);
    DrawTrace(*gc, h);
    DrawSelection(*gc, h);
    double mx = 0, my = 0;
    host_.PreviewMachinePosition(mx, my);
    gc->SetPen(gc->CreatePen(wxGraphicsPenInfo(wxColour(255, 0, 0), 1.5)));
    const double sx = view_.ScreenX(mx), sy = view_.ScreenY(my, h);
    // The crosshair lines cross the whole canvas through the machine position.
    gc->StrokeLine(0, sy, w, sy);
    gc->StrokeLine(sx, 0, sx, h);

    wxGraphicsPath corners = gc->CreatePath();
    // The odd-even fill of the canvas rectangle minus a rounded one paints only the four corners,
    // so the canvas shows rounded against the white around it.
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
    // The keys jog once the preview has them, also when a text field had them before the click.
    SetFocus();
    const int h = GetClientSize().GetHeight();
    const double cx = view_.WorldX(event.GetX()), cy = view_.WorldY(event.GetY(), h);
    // A 6 px pick radius in world units, passed squared: at scale 3 it is 2, and 4 is passed.
    const double pick = 6 / view_.scale;
    EnsureGeometry();
    const ToolpathGeometry* geometry = Geometry();
    // -1 is reported when there is no geometry.
    host_.OnPreviewLineClicked(geometry != nullptr ? geometry->HitTest(cx, cy, pick * pick) : -1);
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
    // One zoom step about the mouse per notch; the sign of the count gives the direction.
    for (int k = 0; k < std::abs(notches); ++k)
        view_.ZoomAtMouse(notches > 0, event.GetX(), event.GetY(), height);
    ViewTakenByOperator();
    ZoomStepTaken();
}

void ToolpathPreview::OnRightDown(wxMouseEvent& event) {
    // The pan follows the mouse outside the canvas too, and its end is seen wherever the button
    // is released.
    if (!HasCapture())
        CaptureMouse();
    view_.dragging = true;
    // DragTo measures each move from this last mouse position.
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
    // Only a real move takes the view from the fit, so a right click without motion keeps the
    // refit on resize.
    if (dx != 0 || dy != 0)
        ViewTakenByOperator();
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
    // Also reached from OnCaptureLost, and does nothing when no pan is under way.
    if (!view_.dragging)
        return;
    view_.dragging = false;
    SetCursor(wxCursor(wxCURSOR_ARROW));
    // The repaint lets RequestPicture, held back while dragging, ask for the sharp picture.
    Refresh(false);
}

void ToolpathPreview::OnRightDoubleClick(wxMouseEvent&) {
    // Scale 1 rather than the fit, and the view counts as the operator's, so a resize does not
    // refit it.
    view_.Reset(1.0, GetClientSize().GetWidth());
    ViewTakenByOperator();
    Refresh(false);
}
