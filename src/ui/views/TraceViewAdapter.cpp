/*
 * Implements the window side of trace recording. It reports whether a job blocks tracing and
 * offers export, discard or continue when tracing ends. It also picks an export path, reports the
 * result, and drives the trace buttons' blinking and the preview repaint. `AskTraceExit` goes
 * through `ShowMessageText` when a message-box responder is set or in self-test mode, and
 * otherwise through a real dialog with relabelled buttons. Either way, the answer is folded into
 * one of three choices.
 */
#include "ui/views/TraceViewAdapter.h"

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include "core/TrFormat.h"
#include "core/Translation.h"
#include "ui/BlinkList.h"
#include "ui/MessageBox.h"
#include "ui/MyFrame.h"
#include "ui/ToolpathPreview.h"
#include "ui/controls/ThemePalette.h"

namespace {
constexpr int kTraceExportedMs = 8000;  // long enough to read a path
}  // namespace

bool FrameTraceView::JobRunningOrPaused() {
    return f_.runControl->BusyFor(JobUse::Trace);
}

int FrameTraceView::ShowMessageBox(const char* messageKey, const char* captionKey, MessageKind kind) {
    return ::ShowMessageBox(&f_, messageKey, captionKey, kind);
}

TraceExitChoice FrameTraceView::AskTraceExit() {
    const long style = wxYES_NO | wxCANCEL | wxICON_QUESTION;
    int answer = 0;
    // Both branches ask the same question with the same caption; only the real dialog renames Yes,
    // No and Cancel to export, discard and continue.
    if (HasMessageBoxResponder() || selfTestMode) {
        answer = ShowMessageText(&f_, Tr("message.trace_exit"), Tr("caption.export_trace"), style);
    } else {
        wxMessageDialog dialog(&f_, Tr("message.trace_exit"), Tr("caption.export_trace"), style);
        dialog.SetYesNoCancelLabels(Tr("button.trace_export"), Tr("button.trace_discard"),
                                    Tr("button.trace_continue"));
        answer = dialog.ShowModal();
    }
    // Both the `wxYES`/`wxNO` codes and the `wxID_YES`/`wxID_NO` ids are accepted, so either
    // answer form maps the same way; cancel, close or any other value means Continue.
    switch (answer) {
        case wxYES:
        case wxID_YES:
            return TraceExitChoice::Export;
        case wxNO:
        case wxID_NO:
            return TraceExitChoice::Discard;
        default:
            return TraceExitChoice::Continue;
    }
}

bool FrameTraceView::ChooseTraceExportPath(wxString& path) {
    wxFileDialog dialog(&f_, Tr("dialog.export_trace.title"), wxString(),
                        Tr("dialog.export_trace.default_name"),
                        Tr("dialog.export_trace.filter"), wxFD_SAVE | wxFD_OVERWRITE_PROMPT,
                        wxDefaultPosition, wxDefaultSize, "filedlg");
    // On cancel, returns false and leaves `path` untouched; the dialog itself asks before
    // overwriting an existing file.
    if (dialog.ShowModal() != wxID_OK)
        return false;
    path = dialog.GetPath();
    return true;
}

void FrameTraceView::ShowTraceExportFailed() {
    ShowMessageText(&f_, Tr("message.export_trace_failed"), Tr("caption.export_trace"),
                    wxOK | wxICON_ERROR);
}

void FrameTraceView::ShowTraceExported(const wxString& path) {
    f_.runDisplay->ShowStatus(TrFormat("banner.trace_exported", path), kTraceExportedMs);
}

void FrameTraceView::SetTraceBlinking(bool on) {
    // The trace-point button is shown or hidden, and its parent re-laid out, only when its
    // visibility actually changes, so repeated calls cost no layout pass.
    if (f_.tracePointButton != nullptr && f_.tracePointButton->IsShown() != on) {
        f_.tracePointButton->Show(on);
        f_.tracePointButton->GetParent()->Layout();
    }
    // Without the trace button there is nothing to blink, but the trace-point button above has
    // already been updated.
    if (f_.traceButton == nullptr)
        return;
    if (on)
        BlinkList::Start("trace", f_.traceButton, ThemePalette::TraceOrange, *wxWHITE, -1, false,
                         ThemePalette::BlinkBase);
    else
        BlinkList::Stop("trace", true);
    f_.traceButton->Refresh();
}

void FrameTraceView::RefreshTracePreview() {
    // `Refresh(false)` repaints the canvas without erasing its background first.
    if (f_.previewCanvas != nullptr)
        f_.previewCanvas->Refresh(false);
}
