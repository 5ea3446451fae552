#pragma once
// The banner's history: the texts the banner showed, oldest first, at most 40, which the
// operator scrolls back through with the mouse wheel over the banner. Pure helpers; the run
// display keeps the history, the last text and the scroll offset and records each new text.

#include <wx/string.h>

#include <cstddef>
#include <deque>

inline constexpr size_t kBannerHistoryMax = 40;

// Records a new banner text: empty texts are ignored; a text equal to the newest entry is not
// appended again; the oldest entry goes when the list then holds more than 40. The text becomes
// `lastText` and the scroll offset returns to 0 (the live text).
void NoteBannerText(std::deque<wxString>& history, wxString& lastText, int& offset,
                    const wxString& text);

// offset > 0 with a history: "[i/n]  text" of the entry `offset` back from the newest (the oldest
// once offset reaches n - 1). Otherwise `lastText`.
wxString FormatBannerHistory(const std::deque<wxString>& history, int offset,
                             const wxString& lastText);

// The offset after one wheel step: rotation > 0 scrolls back (at most to n - 1), else forward
// (at least to 0).
int StepBannerHistoryOffset(int offset, size_t historySize, int rotation);
