/*
 * Carries out trace mode against an ITraceView. Changed bumps the revision and repaints after each
 * change of the points, and the exit question decides whether a trace of two or more points may
 * end.
 */
#include "preview/TraceRecorder.h"

#include <wx/defs.h>

void TraceRecorder::Changed() {
    ++revision_;
    view_.RefreshTracePreview();
}

void TraceRecorder::PressTraceButton() {
    // This check comes before the running check, so points kept from an export are cleared even
    // while a program runs.
    if (!traceMode_ && !tracePoints_.empty()) {
        // Points kept from an export: this press only clears them.
        tracePoints_.clear();
        Changed();
        return;
    }
    if (!traceMode_ && view_.JobRunningOrPaused()) {
        view_.ShowMessageBox("message.trace_only_idle", "caption.program_running",
                             MessageKind::Warning);
        return;
    }
    // Only a trace that has a polyline to save asks the question. A refused exit returns before
    // the mode flips, so both the mode and the points stay as they were.
    if (traceMode_ && tracePoints_.size() >= 2 && !ExportTraceDialog())
        return;

    traceMode_ = !traceMode_;
    if (traceMode_)
        tracePoints_.clear();
    view_.SetTraceBlinking(traceMode_);
    // After an export two or more points remain and are kept. Leaving with fewer drops them.
    if (!traceMode_ && tracePoints_.size() < 2)
        tracePoints_.clear();
    Changed();
}

void TraceRecorder::AddTracePoint(double x, double y) {
    tracePoints_.push_back({x, y});
    Changed();
}

void TraceRecorder::UndoTracePoint() {
    if (!tracePoints_.empty())
        tracePoints_.pop_back();
    Changed();
}

void TraceRecorder::RestartTrace() {
    tracePoints_.clear();
    Changed();
}

void TraceRecorder::ProgramInstalled() {
    if (traceMode_ || tracePoints_.empty())
        return;
    tracePoints_.clear();
    Changed();
}

bool TraceRecorder::ExportTraceDialog() {
    switch (view_.AskTraceExit()) {
    case TraceExitChoice::Discard:
        // Discard does not call Changed itself; PressTraceButton calls it after flipping the mode.
        tracePoints_.clear();
        return true;
    case TraceExitChoice::Export: {
        wxString path;
        if (!view_.ChooseTraceExportPath(path))
            return false;
        if (WriteTraceDxf(path)) {
            view_.ShowTraceExported(path);
            return true;
        }
        view_.ShowTraceExportFailed();
        return false;
    }
    case TraceExitChoice::Continue:
        break;
    }
    return false;
}

bool TraceRecorder::WriteTraceDxf(const wxString& path) {
    return WriteTraceDxfFile(tracePoints_, path, files_);
}
