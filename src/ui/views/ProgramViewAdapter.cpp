/*
 * Applies the program-file code's results to the main window. It fills the program list, file name
 * and feed entry, swaps the toolpath preview, shows load progress and moves the selected line.
 * Messages and logs go to the shared helpers, PostToUiThread queues work through the frame's
 * CallAfter, and discarding a job goes to run control.
 */
#include "ui/views/ProgramViewAdapter.h"

#include <wx/checkbox.h>
#include <wx/choicdlg.h>
#include <wx/ctrlsub.h>
#include <wx/filedlg.h>
#include <wx/gauge.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/settings.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <chrono>
#include <mutex>
#include <thread>

#include "core/LogFile.h"
#include "core/Translation.h"
#include "ui/BlinkList.h"
#include "ui/FrameControls.h"
#include "ui/MessageBox.h"
#include "ui/MyFrame.h"
#include "ui/ToolpathPreview.h"
#include "ui/controls/GcodeListBox.h"
#include "ui/MyFrameViews.h"
#include "ui/TrLabel.h"
#include "ui/views/ViewHelpers.h"

int FrameProgramView::ShowMessageBox(const char* messageKey, const char* captionKey,
                                              MessageKind kind) {
    return ::ShowMessageBox(&f_, messageKey, captionKey, kind);
}

int FrameProgramView::ShowTextBox(const wxString& text, const wxString& caption,
                                           MessageKind kind) {
    return ShowMessageText(&f_, text, caption, kind);
}

void FrameProgramView::ShowStatus(const char* key, int ms) { f_.ShowStatus(key, ms); }

void FrameProgramView::WarnAndLog(const wxString& text) { ::WarnAndLog(text); }

void FrameProgramView::LogDiag(const char* tag, const wxString& text) {
    LogTagged(tag, text);
}

void FrameProgramView::PostToUiThread(std::function<void()> call) {
    // CallAfter queues the call for the frame's event loop, so a caller on another thread can hand
    // work to the UI thread without touching controls itself.
    f_.CallAfter(std::move(call));
}

void FrameProgramView::FillGcodeList(std::shared_ptr<const ProgramLines::List> lines) {
    if (f_.gcodeList != nullptr)
        f_.gcodeList->SetLines(std::move(lines));
}

void FrameProgramView::SetFileNameText(const wxString& name) {
    SetLabelIfChanged(f_.fileNameText, name);
}

void FrameProgramView::SetFeedText(const wxString& text) {
    if (f_.feedEntry != nullptr)
        f_.feedEntry->ChangeValue(text);
}

void FrameProgramView::InvalidatePreview() {
    // Like InstallPreview, this first tells the trace recorder that a program was installed. It
    // then only marks the canvas's program invalid, while InstallPreview hands the canvas new
    // geometry.
    if (f_.traceRecorder)
        f_.traceRecorder->ProgramInstalled();
    if (f_.previewCanvas != nullptr)
        f_.previewCanvas->InvalidateProgram();
}

void FrameProgramView::InstallPreview(ToolpathGeometry&& geometry) {
    // The old program's trace is not drawn over the new one.
    if (f_.traceRecorder)
        f_.traceRecorder->ProgramInstalled();
    if (f_.previewCanvas != nullptr)
        f_.previewCanvas->InstallProgram(std::move(geometry));
}

void FrameProgramView::ShowLoadProgress(bool shown) {
    // Both the gauge and the cancel button are needed; if either is missing, nothing is shown and
    // the timer is left alone.
    if (f_.loadGauge == nullptr || f_.cancelLoadButton == nullptr)
        return;
    f_.loadGauge->SetValue(0);
    f_.loadGauge->Show(shown);
    f_.cancelLoadButton->Show(shown);
    // The parent is laid out again because showing or hiding the two controls changes what it has
    // to place.
    f_.loadGauge->GetParent()->Layout();
    // While the gauge is shown, the frame's progress timer runs every 100 ms; hiding the gauge
    // stops it.
    if (shown)
        f_.loadProgressTimer.Start(100);
    else
        f_.loadProgressTimer.Stop();
}

void FrameProgramView::SelectLine(int line) {
    f_.selectedLine = line;
    if (f_.gcodeList != nullptr && line >= 0 &&
        static_cast<size_t>(line) < f_.gcodeList->GetItemCount())
        f_.gcodeList->SetSelection(line);
    // Update makes the canvas's pending repaint happen now rather than at the next idle paint.
    RefreshPreviewCanvas(f_.previewCanvas);
    if (f_.previewCanvas != nullptr)
        f_.previewCanvas->Update();
}

void FrameProgramView::SetStartLineText(const wxString& text) {
    if (f_.startLineEntry != nullptr)
        f_.startLineEntry->ChangeValue(text);
}

double FrameProgramView::SafeZMm() { return f_.settingsStore.Values().safeZMm; }

void FrameProgramView::DiscardJob() { f_.runControl->ResetJob(); }

void FrameProgramView::ResetLineIndexes() {
    // Run control keeps the two indexes and sets both when a job starts.
}
