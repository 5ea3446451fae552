/*
 * Serves run control's view calls from the main window. It covers the banner text and colours, the
 * run and pause buttons, the program list selection, and the start-line, feed and MDI entries. It
 * also handles message boxes, timing and waits, and the hooks into the macro engine, blinking and
 * the run display. CallAfter queues work for the UI thread; the other calls touch widgets
 * directly.
 */
#include "ui/views/RunViewAdapter.h"

#include <wx/checkbox.h>
#include <wx/choicdlg.h>
#include <wx/ctrlsub.h>
#include <wx/filedlg.h>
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
#include "core/Units.h"
#include "ui/BlinkList.h"
#include "ui/FrameControls.h"
#include "ui/MessageBox.h"
#include "ui/MyFrame.h"
#include "ui/ToolpathPreview.h"
#include "ui/MyFrameViews.h"
#include "ui/TrLabel.h"
#include "ui/controls/GcodeListBox.h"
#include "ui/views/ViewHelpers.h"

void FrameRunView::SetBannerKey(const char* key) { SetLabelTr(f_.bannerText, key); }

void FrameRunView::SetBannerText(const wxString& text) {
    // Update repaints the banner at once, but only when the label actually changed.
    if (SetLabelIfChanged(f_.bannerText, text))
        f_.bannerText->Update();
}

void FrameRunView::SetBannerTextColour(uint8_t r, uint8_t g, uint8_t b) {
    if (f_.bannerText == nullptr)
        return;
    f_.bannerText->SetForegroundColour(wxColour(r, g, b));
    f_.bannerText->Refresh();
}

void FrameRunView::SetBannerPanelColour(uint8_t r, uint8_t g, uint8_t b) {
    // The "banner" blink started by the run display's safety blink is stopped before the fixed
    // colour is set.
    BlinkList::Stop("banner", false);
    SetColours(f_.bannerPanel, wxColour(r, g, b));
}

void FrameRunView::StartStatusColourTimer(int ms) {
    // Raises the run display's statusColourHold before starting the frame's one-shot timer.
    f_.runDisplay->statusColourHold = true;
    f_.statusColourTimer.StartOnce(ms);
}

void FrameRunView::ShowStatus(const char* key, int ms) { f_.ShowStatus(key, ms); }

void FrameRunView::SetPauseLabel(const char* key) { SetLabelTr(f_.pauseButton, key); }

void FrameRunView::EnablePauseButton(bool on) {
    if (f_.pauseButton != nullptr)
        f_.pauseButton->Enable(on);
}

void FrameRunView::EnableRunButton(bool on) {
    if (f_.runButton != nullptr)
        f_.runButton->Enable(on);
}

void FrameRunView::SelectProgramLine(int line) {
    // An out-of-range line leaves the list selection as it was. Unlike
    // FrameProgramView::SelectLine, this does not change selectedLine.
    if (f_.gcodeList != nullptr && line >= 0 &&
        static_cast<size_t>(line) < f_.gcodeList->GetItemCount())
        f_.gcodeList->SetSelection(line);
}

wxString FrameRunView::StartLineText() {
    return f_.startLineEntry != nullptr ? f_.startLineEntry->GetValue() : wxString();
}

// FormatLength0 turns the mm/min value into the entry's text, which is set only when it differs.
void FrameRunView::ShowFeed(double mmMin) { SetLabelIfChanged(f_.feedEntry, FormatLength0(mmMin)); }

int FrameRunView::ShowMessageBox(const char* messageKey, const char* captionKey,
                                          MessageKind kind) {
    return ::ShowMessageBox(&f_, messageKey, captionKey, kind);
}

int FrameRunView::ShowTextBox(const wxString& text, const wxString& caption,
                                       MessageKind kind) {
    return ShowMessageText(&f_, text, caption, kind);
}

// Reports the global selfTestMode flag.
bool FrameRunView::SelfTestMode() const { return selfTestMode; }

void FrameRunView::CallAfter(std::function<void()> call) {
    f_.CallAfter(std::move(call));
}

bool FrameRunView::CheckMotionAllowed(bool rateLimited) {
    return f_.CheckMotionAllowed(rateLimited);
}

int64_t FrameRunView::SteadyNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void FrameRunView::WaitMs(int ms) {
    // Blocks the calling thread; when called on the UI thread, nothing repaints until it returns.
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

wxString FrameRunView::MdiText() {
    return f_.mdiEntry != nullptr ? f_.mdiEntry->GetValue() : wxString();
}

void FrameRunView::SetMdiText(const wxString& text) {
    if (f_.mdiEntry == nullptr)
        return;
    f_.mdiEntry->ChangeValue(text);
    // The caret moves to the end and the entry takes focus, so typing continues after the recalled
    // text.
    f_.mdiEntry->SetInsertionPointEnd();
    f_.mdiEntry->SetFocus();
}

void FrameRunView::ShowMdiHistory(const std::vector<wxString>& newestFirst) {
    if (f_.mdiHistoryList == nullptr)
        return;
    wxArrayString items;
    for (const wxString& line : newestFirst)
        items.Add(line);
    // Set replaces every item in newest-first order, and the selection is cleared so no entry
    // looks chosen.
    f_.mdiHistoryList->Set(items);
    f_.mdiHistoryList->SetSelection(wxNOT_FOUND);
}

// Sets the abort flag whether or not a macro is running.
void FrameRunView::AbortMacro() { f_.macroEngine.abort.store(true); }

void FrameRunView::FireMacroEvents() { f_.macroLauncher->FireMacroEvents(); }

void FrameRunView::BlinkTick() { f_.BlinkTick(); }

void FrameRunView::UpdateRunUi(int) { f_.runDisplay->UpdateRunUi(); }

void FrameRunView::ClearProgramComplete() { f_.runDisplay->ClearProgramComplete(); }

void FrameRunView::RefreshPreview() { RefreshPreviewCanvas(f_.previewCanvas); }


bool FrameRunView::LogParseWarnings(const GcodeParser& parser) {
    return f_.programFile->LogParseWarnings(parser);
}
