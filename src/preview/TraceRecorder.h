#pragma once
// Trace mode: the operator digitises a shape with the machine, one point per press of the trace
// key, and exports the points as an open DXF polyline (DxfWriter.h).
//
// A trace starts empty: its first point is the first point the operator adds (a trace that
// began at the origin put a line from machine zero to the template into every DXF). Undo
// removes the last point. When the mode ends the points are either gone or, after an export,
// kept and drawn until the next press of the trace button or the next program clears them:
//
//   off, no points            press: on with no point and blinking; refused with a warning
//                             while a program runs or is paused
//   on, fewer than 2 points   press: off, points emptied, blinking stops (no polyline to save)
//   on, 2 or more points      press: the exit question decides; export or discard ends the mode
//                             (points kept or emptied), continue or a cancelled or failed export
//                             leaves it on with its points
//   off, points kept          press: points emptied, the mode stays off
//
// An export that was written says where (the file's path in the status line).
//
// Every change of the points adds 1 to Revision() and repaints the preview, which draws the
// points over its picture of the program.
//
// Threads: UI thread only (the machine position it is given is written there as well).

#include "preview/DxfWriter.h"
#include "preview/TracePoint.h"
#include "preview/TraceView.h"

#include <cstdint>
#include <vector>

class TraceRecorder {
  public:
    explicit TraceRecorder(ITraceView& view, DxfFileOps& files = DiskDxfFiles())
        : view_(view), files_(files) {}

    // The trace button (MyFrame::OnBtnTrace forwards here).
    void PressTraceButton();
    // Appends the machine position (mm). Does not check the mode; the trace keys do.
    void AddTracePoint(double x, double y);
    // Removes the last point, if any; repaints either way.
    void UndoTracePoint();
    // Starts the trace anew, without points.
    void RestartTrace();
    // A new program was installed: points kept from an export go from the picture. A trace
    // under way keeps its points.
    void ProgramInstalled();
    // The exit question: true when the mode may end (points discarded or exported), false when
    // it stays on.
    bool ExportTraceDialog();
    // Writes the points as DXF to `path`; false with fewer than 2 points or a failed write.
    bool WriteTraceDxf(const wxString& path);

    bool TraceMode() const { return traceMode_; }
    const std::vector<TracePoint>& TracePoints() const { return tracePoints_; }
    uint64_t Revision() const { return revision_; }

  private:
    void Changed();

    ITraceView& view_;
    DxfFileOps& files_;
    bool traceMode_ = false;
    std::vector<TracePoint> tracePoints_;
    uint64_t revision_ = 0;
};
