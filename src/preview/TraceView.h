#pragma once
// What trace recording needs of the main window: its boxes and dialogs, the trace button's
// blinking, the preview repaint and the run flags. MyFrame implements it; tests fake it.
//
// Every operation is called on the UI thread.

#include <wx/string.h>

#include "core/MessageKind.h"

enum class TraceExitChoice { Export, Discard, Continue };

class ITraceView {
  public:
    virtual ~ITraceView() = default;

    // A program runs or is paused (the run flags `run` or `paused`).
    virtual bool JobRunningOrPaused() = 0;
    // The translating message-box wrapper (message and caption keys, the box's kind).
    virtual int ShowMessageBox(const char* messageKey, const char* captionKey, MessageKind kind) = 0;
    // The question shown when a trace of 2 or more points ends: a message dialog with
    // Tr("message.trace_exit"), caption Tr("caption.export_trace"), Yes/No/Cancel relabelled
    // Tr("button.trace_export") / Tr("button.trace_discard") / Tr("button.trace_continue"),
    // shown directly (also in self-test mode). Closing it any other way is Continue.
    virtual TraceExitChoice AskTraceExit() = 0;
    // The save dialog (title Tr("dialog.export_trace.title"), default name
    // Tr("dialog.export_trace.default_name"), in the interface's language, wildcard Tr("dialog.export_trace.filter"), overwrite prompt). False when cancelled.
    virtual bool ChooseTraceExportPath(wxString& path) = 0;
    // The error box after a failed write: Tr("message.export_trace_failed"), caption
    // Tr("caption.export_trace"), OK with the error icon, shown directly.
    virtual void ShowTraceExportFailed() = 0;
    // The export was written to `path`: the status line says where.
    virtual void ShowTraceExported(const wxString& path) = 0;
    // Starts (key "trace", orange and white, endless) or stops the trace button's blinking.
    virtual void SetTraceBlinking(bool on) = 0;
    // Repaints the preview canvas (Refresh without erasing).
    virtual void RefreshTracePreview() = 0;
};
