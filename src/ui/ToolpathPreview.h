#pragma once
// The toolpath preview canvas: the loaded program in the XY plane on a dark canvas, rapids
// dashed with direction arrows, feeds and arcs solid, the adaptive grid, the axes, the selected
// line, the trace points and a crosshair at the machine position.
//
// The picture of the program (the grid, the paths, the arrows and the axes) is rendered on the
// render worker (ToolpathRenderer) into an image keyed on the canvas size, the view and the
// program generation; a paint draws the image and over it the trace, the selected line's
// highlight, the crosshair and the frame. A status that moves the crosshair or the current line
// thus costs a paint of the image and a few elements, never a new picture, and the UI thread
// never strokes the program: a million-line picture takes seconds of the worker, not of it.
//
// Until the picture of the current key is ready, a paint shows the last picture moved and
// scaled from its own view to the current one (a wheel notch, a pan, a new size), and, for a new
// program, the old program's picture (or the empty sheet) until the new one's is ready. A paint
// that needs a picture asks for one, except while the wheel turns (until it has rested for
// kWheelRestMs: many notches cost one picture) or a right-button pan is under way. A request
// that the view or the program left before it finished is dropped (the worker hands out only
// the newest request's picture, and the paint takes only one of the current key), so an
// outdated picture is never shown sharp.
//
// The geometry (ToolpathGeometry) comes with the program from the load's worker
// (InstallProgram), or is built on the UI thread at the next paint after InvalidateProgram; it
// is shared with the render worker, which reads it while the UI thread picks lines from it.
//
// Threads: UI thread, but for the render worker (see ToolpathRenderer). The host is read at
// every paint.

#include "gcode/ProgramLine.h"
#include "preview/ToolpathGeometry.h"
#include "preview/ToolpathRenderer.h"
#include "preview/ToolpathView.h"
#include "preview/TracePoint.h"

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/panel.h>
#include <wx/timer.h>

class wxGraphicsContext;

#include <memory>
#include <vector>

// What the preview reads from the main window and tells it. MyFrame implements it.
class IToolpathPreviewHost {
  public:
    virtual ~IToolpathPreviewHost() = default;
    // The loaded program lines (read on the UI thread without the program-lines lock).
    virtual const std::vector<ProgramLine>& PreviewProgramLines() = 0;
    // The machine position X and Y, mm.
    virtual void PreviewMachinePosition(double& x, double& y) = 0;
    virtual const std::vector<TracePoint>& PreviewTracePoints() = 0;
    // `selectedLine`: the highlighted program line, -1 for none.
    virtual int SelectedLine() = 0;
    // A left click picked this line (-1: none near). The host sets `selectedLine`, the G-code
    // list's selection and, for a line, the start-line entry; the preview repaints itself.
    virtual void OnPreviewLineClicked(int line) = 0;
};

// The colours of the theme the preview uses: the program's picture in the render worker's
// style (the canvas's background is the picture's), the trace and the frame over it.
struct ToolpathPreviewColours {
    ToolpathStyle picture;
    wxColour trace{255, 176, 32};
    wxColour white{255, 255, 255};
    wxColour border{183, 192, 206};
};

inline wxColour ToWxColour(const ToolpathColour& c) { return wxColour(c.r, c.g, c.b); }

class ToolpathPreview : public wxPanel {
  public:
    ToolpathPreview(wxWindow* parent, IToolpathPreviewHost& host,
                    const ToolpathPreviewColours& colours = ToolpathPreviewColours());
    ~ToolpathPreview() override;

    // A new program was installed or re-read: the geometry is rebuilt at the next render.
    void InvalidateProgram();
    // A new program was installed with its geometry already built (off the UI thread).
    void InstallProgram(ToolpathGeometry&& geometry);
    // MyFrame::OnPreviewWheel: x 1.1 or x 0.9, pan unchanged; repainted at once.
    void ZoomFromWindow(bool positiveRotation);
    // MyFrame::OnBtnRedraw: the whole program in view again (see FitToProgram).
    void ResetView();
    // The margin kept free around the program when it is fitted, px.
    static constexpr double kFitMarginPx = 24;

    static constexpr int kWheelRestMs = 200;

    const PreviewTransform& View() const { return view_; }
    // The view is the fit of the program to the canvas as it is now (tests).
    bool ViewFitted() const { return fitted_ && !fitPending_ && fittedSize_ == GetClientSize(); }
    // A wheel zoom shows the scaled picture and waits for the wheel to rest (tests).
    bool WheelResting() const { return !wheelRest_.IsRunning(); }
    // Pictures of the program shown so far (tests, the benchmark).
    uint64_t PictureBuilds() const { return picturesShown_; }
    int ProgramGeneration() const { return previewGeneration_; }
    // The picture shown is the one of the current size, view and program (tests, the bench).
    bool PictureCurrent() const { return shownValid_ && shownKey_ == CurrentKey(); }
    // The picture shown and what it was rendered with (valid once a picture was shown; tests).
    const ToolpathImage& ShownPicture() const { return shown_; }
    const PreviewCacheKey& ShownKey() const { return shownKey_; }
    // Called on the render worker before each render (tests hold a render under way with it).
    void SetRenderGate(ToolpathRenderer::Gate gate) { renderer_->SetGate(std::move(gate)); }

    // Renders the picture of the current view with the trace into `bitmap` (created or resized
    // to `size`) on the calling UI thread.
    void RenderPreview(wxBitmap& bitmap, const wxSize& size);

  private:
    void OnPreviewPaint(wxPaintEvent& event);
    void OnPreviewClick(wxMouseEvent& event);
    void OnWheel(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnRightUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnRightDoubleClick(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnWheelRest(wxTimerEvent& event);
    // A zoom step taken: repaint now from the scaled picture, the sharp one after the rest.
    void ZoomStepTaken();
    void EndDrag();
    PreviewCacheKey CurrentKey() const;
    // The whole program centred in the canvas with kFitMarginPx around it (no program: scale 2
    // with the origin in the middle). Done at the first paint after a program was installed
    // and after Redraw; while the operator has not zoomed or panned since, a new canvas size
    // fits it again, so a window that grows keeps the program in view.
    void FitToProgram(const wxSize& size);
    // The operator zoomed or panned: the view is theirs until the next fit.
    void ViewTakenByOperator() { fitted_ = false; }
    void EnsureGeometry();
    const ToolpathGeometry* Geometry() const { return geometry_.get(); }
    ToolpathStyle Style() const;
    // Takes the worker's picture when it is the one of `key`; asks for that picture when none
    // is shown or under way and the wheel and the mouse rest.
    void TakePicture(const PreviewCacheKey& key);
    void RequestPicture(const PreviewCacheKey& key);
    // The picture shown, moved and scaled from its own view to the current one.
    void DrawPicture(wxGraphicsContext& gc, int height);
    void DrawTrace(wxGraphicsContext& gc, int height);
    // The selected line's element, drawn over the picture.
    void DrawSelection(wxGraphicsContext& gc, int height);

    IToolpathPreviewHost& host_;
    ToolpathPreviewColours colours_;
    PreviewTransform view_;
    WheelNotches wheel_;
    std::shared_ptr<const ToolpathGeometry> geometry_;  // null before the first program
    bool geometryBuilt_ = false;
    int previewGeneration_ = 0;
    // The picture shown and what it was rendered with.
    ToolpathImage shown_;
    PreviewCacheKey shownKey_;
    bool shownValid_ = false;
    uint64_t picturesShown_ = 0;
    // The request under way on the worker, if any.
    PreviewCacheKey requestedKey_;
    bool requestOpen_ = false;
    wxTimer wheelRest_;
    bool fitPending_ = true;  // fit at the next paint (a new program, Redraw, the first paint)
    bool fitted_ = false;     // the view is the fit of `fittedSize_`, untouched since
    wxSize fittedSize_;
    std::unique_ptr<ToolpathRenderer> renderer_;
};
