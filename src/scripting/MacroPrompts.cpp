/*
 * Start runs on the macro's thread and either answers at once (self-test) or clears the answer and
 * queues a lambda that shows the dialog on the UI thread. Result only reads the atomic that the
 * lambda or the self-test branch writes, and Cancel queues EndPrompt behind the lambda.
 */
#include "scripting/MacroPrompts.h"

#include "scripting/MacroText.h"

MacroPrompts::MacroPrompts(IMacroUi& ui, const std::atomic<uint8_t>& closing, LogFile& diagLog)
    : ui_(ui), closing_(closing), diagLog_(diagLog) {}

void MacroPrompts::Start(const std::string& fullTextUtf8, bool retry) {
    // The number is taken before anything is queued and captured by the lambda, so a later Start
    // makes this lambda's show and store checks fail.
    const uint32_t number = ++promptNumber_;
    const wxString text = PromptText(FromMacroUtf8(fullTextUtf8));
    const std::string textUtf8(text.utf8_str());
    if (selfTest_) {
        // With kSelfTestRetries at 3, retry prompts one to three answer Retry and the fourth
        // answers Cancel, resetting the count; any non-retry prompt also resets it.
        if (retry && selfTestRetriesInARow_ >= kSelfTestRetries) {
            selfTestRetriesInARow_ = 0;
            diagLog_.Log("MACRO-PROMPT", textUtf8 + " [auto-Cancel por selftest]");
            result_ = 0;
            return;
        }
        selfTestRetriesInARow_ = retry ? selfTestRetriesInARow_ + 1 : 0;
        diagLog_.Log("MACRO-PROMPT", textUtf8 + (retry ? " [auto-Retry por selftest]"
                                                       : " [auto-Continuar por selftest]"));
        result_ = 1;
        return;
    }
    // Cleared before queuing, since the lambda may run and store its answer before Start returns.
    result_ = -1;
    ui_.CallOnUiThread([this, number, text, retry] {
        PromptAnswer answer = PromptAnswer::Refused;
        // A macro stopped before its question came up has nothing more to ask.
        const bool stopped = engine_ != nullptr && engine_->abort.load();
        if (!closing_.load() && !stopped && promptNumber_.load() == number)
            answer = ui_.ShowPrompt(text, retry);
        if (answer == PromptAnswer::StopMacro && engine_ != nullptr)
            engine_->Stop();
        // A prompt that was never shown (closing, stopped or superseded) still stores 0 here if it
        // is the newest, so the polling macro is not left at -1.
        if (promptNumber_.load() == number)
            result_ = answer == PromptAnswer::Accepted ? 1 : 0;
    });
}

void MacroPrompts::Cancel() {
    ui_.CallOnUiThread([this] { ui_.EndPrompt(); });
}
