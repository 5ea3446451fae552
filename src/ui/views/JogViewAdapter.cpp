/*
 * Carries the jog code's view calls to the main window. Message boxes, status banners, warnings
 * and diagnostic lines go to the frame's helpers. The jog-mode choice, jog speed, spindle, feed
 * override and feed controls are read and written directly. Each panel control is checked for null
 * first: when a control is missing, setters do nothing and getters return -1, 0 or an empty
 * string.
 */
#include "ui/views/JogViewAdapter.h"

#include <wx/textctrl.h>
#include <wx/time.h>

#include <chrono>
#include <thread>

#include "core/LogFile.h"
#include "ui/MessageBox.h"
#include "ui/MyFrame.h"
#include "ui/ToolpathPreview.h"
#include "ui/TrLabel.h"
#include "ui/controls/FlatSlider.h"
#include "ui/controls/RoundedChoice.h"
#include "ui/controls/RoundedEntry.h"

int FrameJogView::ShowMessageBox(const char* messageKey, const char* captionKey, MessageKind kind) {
    return ::ShowMessageBox(&f_, messageKey, captionKey, kind);
}

bool FrameJogView::CheckMotionAllowed(bool rateLimited) {
    return f_.CheckMotionAllowed(rateLimited);
}

void FrameJogView::ShowStatus(const char* key, int ms) { f_.ShowStatus(key, ms); }

// The run display owns the banner's timed texts: the idle text waits until this one expires.
void FrameJogView::ShowStatusText(const wxString& text, int ms) {
    f_.runDisplay->ShowStatus(text, ms);
}

void FrameJogView::Warn(const wxString& text) { WarnAndLog(text); }

void FrameJogView::DiagLine(const char* tag, const wxString& text) {
    // The tagged line is written only while the diagnostic log is enabled; otherwise the call does
    // nothing.
    if (GetDiagLog().IsEnabled())
        LogTagged(tag, text);
}

// Blocks the calling thread for the whole wait; on the UI thread no events are handled meanwhile.
void FrameJogView::WaitMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

int FrameJogView::JogMode() const {
    // -1 without the choice control, the same value a choice reports when nothing is selected.
    return f_.jogPanel.jogModeChoice != nullptr ? f_.jogPanel.jogModeChoice->GetSelection() : -1;
}

int FrameJogView::JogModeCount() const {
    // 0 without the control, so a caller looping over the modes finds none.
    return f_.jogPanel.jogModeChoice != nullptr
               ? static_cast<int>(f_.jogPanel.jogModeChoice->GetCount())
               : 0;
}

void FrameJogView::SetJogMode(int mode) {
    if (f_.jogPanel.jogModeChoice == nullptr)
        return;
    f_.jogPanel.jogModeChoice->SetSelection(mode);
    f_.jogPanel.jogModeChoice->Refresh();
}

void FrameJogView::ShowJogPercent(int percent) {
    // The entry shows the percent with its sign, e.g. 35 gives "35%"; ChangeValue sets the text
    // without sending a text event.
    if (f_.jogSpeedEntry != nullptr)
        f_.jogSpeedEntry->ChangeValue(wxString::Format("%d%%", percent));
    if (FlatSlider* slider = f_.jogPanel.jogSpeedSlider)
        slider->SetValue(percent);  // snapped; repaints only when it changed
}

void FrameJogView::ShowSpindleRpm(double rpm, int sliderPercent) {
    // %.0f rounds to whole revolutions, e.g. 11999.6 gives "12000". The entry and the slider are
    // checked separately, so either one may be missing.
    if (f_.jogPanel.spindleRpmEntry != nullptr)
        f_.jogPanel.spindleRpmEntry->SetValue(wxString::Format("%.0f", rpm));
    if (f_.jogPanel.spindleSlider != nullptr)
        f_.jogPanel.spindleSlider->SetValue(sliderPercent);
}

void FrameJogView::ShowSpindleRpmText(double rpm) {
    if (f_.jogPanel.spindleRpmText != nullptr)
        f_.jogPanel.spindleRpmText->ChangeValue(wxString::Format("%.0f", rpm));
}

void FrameJogView::ShowSpindleOverride(const wxString& text) {
    if (f_.jogPanel.spindleOverrideText != nullptr)
        f_.jogPanel.spindleOverrideText->ChangeValue(text);
}

bool FrameJogView::HasFeedOverrideSlider() const { return f_.jogPanel.feedOverrideSlider != nullptr; }

void FrameJogView::SetFeedOverrideSlider(int percent) {
    if (f_.jogPanel.feedOverrideSlider != nullptr)
        f_.jogPanel.feedOverrideSlider->SetValue(percent);
}

wxString FrameJogView::FeedText() const {
    return f_.feedEntry != nullptr ? f_.feedEntry->GetValue() : wxString();
}

void FrameJogView::SetFeedText(const wxString& text) {
    if (f_.feedEntry != nullptr)
        f_.feedEntry->ChangeValue(text);
}

void FrameJogView::FocusPreview() {
    if (f_.previewCanvas != nullptr)
        f_.previewCanvas->SetFocus();
}
