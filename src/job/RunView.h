#pragma once
// What run control needs of the main window, and nothing more. MyFrame implements it with its
// controls, its message-box wrapper, CallAfter and its motion gate; tests fake it.
//
// Every operation is called on the UI thread, from run control's handlers and from the status
// handling (RunControl::OnStatusPoll). A message box runs a modal event loop: statuses, trips
// included, keep being handled while it is open, so run control re-checks its state after every
// answer.
//
// Message boxes are asked for by their kind (core/MessageKind.h); answers are the toolkit's
// (wx/defs.h): wxYES, wxNO, wxOK or wxCANCEL whatever dialog class showed the box.

#include <wx/string.h>

#include "core/MessageKind.h"
#include "gcode/GcodeParser.h"

#include <cstdint>
#include <functional>
#include <vector>

class IRunView {
public:
    virtual ~IRunView() = default;

    // ---- Banner ----
    // The translated text of `key`, in the banner.
    virtual void SetBannerKey(const char* key) = 0;
    // A text shown as it is (already translated or fixed), repainted at once.
    virtual void SetBannerText(const wxString& text) = 0;
    virtual void SetBannerTextColour(uint8_t r, uint8_t g, uint8_t b) = 0;
    // Stops the banner's blinking without restoring colours and gives its panel this
    // background (the software E-stop reset).
    virtual void SetBannerPanelColour(uint8_t r, uint8_t g, uint8_t b) = 0;
    // Starts the one-shot timer that turns the banner text black again when idle and safe.
    virtual void StartStatusColourTimer(int ms) = 0;
    // Tr(key) in the banner for `ms` milliseconds (the run display's timed status).
    virtual void ShowStatus(const char* key, int ms) = 0;

    // ---- Buttons and lists ----
    // Label by translation key ("button.pause", "button.resume").
    virtual void SetPauseLabel(const char* key) = 0;
    virtual void EnablePauseButton(bool on) = 0;
    virtual void EnableRunButton(bool on) = 0;
    // Selects the line in the G-code list when the list holds it.
    virtual void SelectProgramLine(int line) = 0;
    // The start-line entry's text (Run from line).
    virtual wxString StartLineText() = 0;
    // The feed read-out, mm/min, shown in the display unit; the window leaves it alone while its
    // field has the keyboard focus.
    virtual void ShowFeed(double mmMin) = 0;

    // ---- Boxes ----
    // The translating wrapper: message and caption keys, the box's kind; in self-test mode it
    // answers by itself (Yes for Yes/No boxes, OK otherwise) after logging under "DIALOGO".
    virtual int ShowMessageBox(const char* messageKey, const char* captionKey, MessageKind kind) = 0;
    // A box with a ready text and caption, shown in every mode (self-test included).
    virtual int ShowTextBox(const wxString& text, const wxString& caption, MessageKind kind) = 0;
    virtual bool SelfTestMode() const = 0;

    // ---- Flow and time ----
    // Runs `call` on the UI thread after the current handler has returned.
    virtual void CallAfter(std::function<void()> call) = 0;
    // The motion gate (it shows its own message when it refuses).
    virtual bool CheckMotionAllowed(bool rateLimited) = 0;
    // Steady milliseconds (never wall-clock): the pause timers measure with it.
    virtual int64_t SteadyNowMs() = 0;
    // Blocks the UI thread (the 40 ms after a queue flush, the 50 ms after a reset).
    virtual void WaitMs(int ms) = 0;

    // ---- MDI controls ----
    virtual wxString MdiText() = 0;
    virtual void SetMdiText(const wxString& text) = 0;  // caret at the end, focus on the entry
    // The history list, newest first; the window shows it with no selection.
    virtual void ShowMdiHistory(const std::vector<wxString>& newestFirst) = 0;

    // ---- Hooks of later parts (macro engine, run display, preview, blinking) ----
    // Sets the macro abort flag: a running macro stops at its next check.
    virtual void AbortMacro() {}
    virtual void FireMacroEvents() {}
    virtual void UpdateRunUi(int /*reason*/) {}
    virtual void BlinkTick() {}
    virtual void RefreshPreview() {}
    // Reports the bad-arc and error lines of a parse (program files do the same); true when
    // there were any and the line must not be used.
    virtual bool LogParseWarnings(const GcodeParser& parser) {
        return !parser.ErrorLines().empty() || !parser.BadArcLines().empty();
    }
    // The run display's program-complete flag.
    virtual void ClearProgramComplete() {}
};
