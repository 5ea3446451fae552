/*
 * Keeps the banner's scrollback. NoteBannerText appends each new text and resets the scroll,
 * StepBannerHistoryOffset moves the offset within 0 to n - 1 per wheel step, and
 * FormatBannerHistory renders the entry at that offset.
 */
#include "job/BannerHistory.h"

#include <algorithm>

void NoteBannerText(std::deque<wxString>& history, wxString& lastText, int& offset,
                    const wxString& text) {
    if (text.empty())
        return;
    if (history.empty() || history.back() != text) {
        history.push_back(text);
        while (history.size() > kBannerHistoryMax)
            history.pop_front();
    }
    lastText = text;
    offset = 0;
}

wxString FormatBannerHistory(const std::deque<wxString>& history, int offset,
                             const wxString& lastText) {
    if (offset <= 0 || history.empty())
        return lastText;
    const int n = static_cast<int>(history.size());
    // With 5 entries and offset 2, i = 3 and the third entry shows as "[3/5]"; an offset of 9 is
    // capped at 4, which gives "[1/5]", the oldest.
    const int k = std::min(offset, n - 1);
    const int i = n - k;
    return wxString::Format("[%d/%d]  %s", i, n, history[static_cast<size_t>(i - 1)]);
}

int StepBannerHistoryOffset(int offset, size_t historySize, int rotation) {
    const int n = static_cast<int>(historySize);
    if (rotation > 0) {
        if (offset < n - 1)
            ++offset;
    } else if (offset > 0) {
        --offset;
    }
    return offset;
}
