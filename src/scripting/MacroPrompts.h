#pragma once
// The operator prompt of a macro (WaitForResume, RetryCancel): the macro's thread starts it and
// polls the answer; the question is shown on the UI thread through a queued call.
//
// The answer: -1 pending, 1 accepted, 0 refused or cancelled. Start sets -1 and queues the
// dialog; the queued call shows it and stores the answer; Cancel queues the ending of a shown
// dialog (queued calls run in order, so it ends the dialog that its prompt opened, or finds none).
// While the window closes the queued call shows nothing and answers 0. In self-test mode Start
// logs the question under "MACRO-PROMPT" and answers 1 at once, except that a Retry question is
// answered Retry at most kSelfTestRetries times in a row and then Cancel: a probing macro that
// finds no contact would otherwise ask again for ever.
//
// Each prompt has a number: a dialog's late answer never overwrites the answer of a newer prompt
// (an aborted macro's dialog closing after the next macro asked).
//
// The text is cut to what a dialog can show (PromptText, MacroText.h): a megabyte of words froze
// the window for minutes. A prompt whose macro was stopped before the dialog came up is not
// shown; the dialog's "Detener" stops the macro (MacroEngine::Stop) and answers Cancel.
//
// Threads: Start, Result and Cancel on the macro's thread; the queued calls on the UI thread.
// The answer and the prompt number are atomics.

#include <atomic>
#include <cstdint>
#include <string>

#include "core/LogFile.h"
#include "scripting/MacroEngine.h"
#include "scripting/MacroUi.h"

class MacroPrompts {
  public:
    static constexpr int kSelfTestRetries = 3;

    MacroPrompts(IMacroUi& ui, const std::atomic<uint8_t>& closing, LogFile& diagLog);

    // The process-wide self-test flag, set once by the window before any macro runs.
    void SetSelfTestMode(bool on) { selfTest_ = on; }
    // The engine whose macros ask (its stop, and whether it is stopped). Set once by the window
    // before any macro runs; without one a prompt cannot stop its macro.
    void AttachEngine(MacroEngine& engine) { engine_ = &engine; }

    void Start(const std::string& textUtf8, bool retry);
    int Result() const { return result_.load(); }
    void Cancel();

  private:
    IMacroUi& ui_;
    MacroEngine* engine_ = nullptr;
    const std::atomic<uint8_t>& closing_;
    LogFile& diagLog_;
    std::atomic<bool> selfTest_{false};
    std::atomic<int> result_{-1};
    std::atomic<uint32_t> promptNumber_{0};
    int selfTestRetriesInARow_ = 0;  // macro's thread (one macro at a time)
};
