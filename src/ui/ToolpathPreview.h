#pragma once
// The toolpath preview canvas: the loaded program in the XY plane on a dark canvas, rapids
// dashed with direction arrows, feeds and arcs solid, the adaptive grid, the axes, the selected
// line, the trace points and a crosshair at the machine position.
//
// The picture of the program is rendered into a cached bitmap keyed on the canvas size, the
// view, the program generation and the trace revision only; a paint blits it and draws the
// selected line's highlight, the crosshair and the frame over it. A status that moves the
// crosshair or the current line thus costs a blit and one element, never a new picture. During
// a right-button pan the bitmap is only moved; the new view renders when the button is
// released. The geometry (ToolpathGeometry) comes with the program from the load's worker
// (InstallProgram), or is built on the first render after InvalidateProgram; the screen picture
// (ToolpathPictureCache) is made only when the view changes.
//
// A wheel notch does not wait for a new picture: the paint shows the cached picture scaled to
// the new view at once (a blit), and the sharp picture is rendered once the wheel has rested for
// kWheelRestMs. Turning the wheel through many notches over a million-line program thus costs
// one picture, not one per notch.
//
// Threads: UI thread only. The host is read at every render and paint.

#include "gcode/ProgramLine.h"
#include "preview/ToolpathGeometry.h"
#include "preview/ToolpathLod.h"
#include "preview/ToolpathView.h"
#include "preview/TracePoint.h"

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/panel.h>
#include <wx/timer.h>

class wxGraphicsContext;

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
    virtual uint64_t PreviewTraceRevision() = 0;
    // `selectedLine`: the highlighted program line, -1 for none.
    virtual int SelectedLine() = 0;
    // A left click picked this line (-1: none near). The host sets `selectedLine`, the G-code
    // list's selection and, for a line, the start-line entry; the preview repaints itself.
    virtual void OnPreviewLineClicked(int line) = 0;
};

// The colours of the theme the preview uses.
struct ToolpathPreviewColours {
    wxColour background{15, 23, 42};
    wxColour feed{80, 140, 255};
    wxColour rapid{245, 215, 70};
    wxColour grid{28, 38, 58};
    wxColour axes{160, 175, 195};
    wxColour trace{255, 176, 32};
    wxColour white{255, 255, 255};
    wxColour border{183, 192, 206};
};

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
    // MyFrame::OnBtnRedraw: scale 2, origin centred.
    void ResetView();

    static constexpr int kWheelRestMs = 200;
    static constexpr size_t kDensePicturePoints = 100000;

    const PreviewTransform& View() const { return view_; }
    // A wheel zoom shows the scaled picture and waits for the wheel to rest (tests).
    bool WheelResting() const { return !wheelRest_.IsRunning(); }
    // Pictures of the program made so far (tests, the benchmark).
    uint64_t PictureBuilds() const { return pictures_.Builds(); }
    int ProgramGeneration() const { return previewGeneration_; }

    // Renders the static picture into `bitmap` (created or resized to `size`).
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
    // The cached picture drawn scaled from its own view to the current one.
    void DrawScaledCache(wxGraphicsContext& gc, int height);
    void EndDrag();
    PreviewCacheKey CurrentKey() const;
    void EnsureGeometry();
    // The selected line's element, drawn over the cached picture.
    void DrawSelection(wxGraphicsContext& gc, int height);

    IToolpathPreviewHost& host_;
    ToolpathPreviewColours colours_;
    PreviewTransform view_;
    WheelNotches wheel_;
    ToolpathGeometry geometry_;
    bool geometryBuilt_ = false;
    ToolpathPictureCache pictures_;
    int previewGeneration_ = 0;
    wxBitmap cache_;
    bool cacheValid_ = false;
    PreviewCacheKey cacheKey_;
    int dragOffsetX_ = 0, dragOffsetY_ = 0;
    wxTimer wheelRest_;
    bool firstPaintDone_ = false;
};
