#include "scripting/MacroPrompts.h"

#include "scripting/MacroText.h"

MacroPrompts::MacroPrompts(IMacroUi& ui, const std::atomic<uint8_t>& closing, LogFile& diagLog)
    : ui_(ui), closing_(closing), diagLog_(diagLog) {}

void MacroPrompts::Start(const std::string& textUtf8, bool retry) {
    const uint32_t number = ++promptNumber_;
    if (selfTest_) {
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
    result_ = -1;
    const wxString text = FromMacroUtf8(textUtf8);
    ui_.CallOnUiThread([this, number, text, retry] {
        int answer = 0;
        if (!closing_.load())
            answer = ui_.ShowPrompt(text, retry) ? 1 : 0;
        if (promptNumber_.load() == number)
            result_ = answer;
    });
}

void MacroPrompts::Cancel() {
    ui_.CallOnUiThread([this] { ui_.EndPrompt(); });
}
