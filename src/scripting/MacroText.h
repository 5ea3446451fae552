#pragma once
// A macro's texts (its output, its error, its prompts) on their way to the window. Any thread.

#include <cstddef>
#include <string>

#include <wx/string.h>

// Macros may print any bytes: every byte that does not begin a valid UTF-8 sequence becomes
// U+FFFD, the replacement character, so one bad byte never blanks the rest of the text.
wxString FromMacroUtf8(const std::string& text);

// What a prompt dialog can show of a macro's question: at most kPromptChars characters and
// kPromptLines lines, a word longer than kPromptWordChars broken (a dialog wraps only at
// spaces), "..." where it was cut.
inline constexpr size_t kPromptChars = 1000;
inline constexpr size_t kPromptLines = 20;
inline constexpr size_t kPromptWordChars = 60;
wxString PromptText(const wxString& text);

// At most the last `maxChars` characters of `text`, after "..." when some were dropped.
wxString LastChars(const wxString& text, size_t maxChars);

// The macro console's trim before `addedChars` more characters go in (at most `keepChars`)
// where the console is full: how many of the characters at the start of `console` go, by whole
// lines, so that at most `keepChars` remain with the added ones. The whole console when no
// line end comes before that, or when the added text alone takes `keepChars`.
size_t ConsoleCut(const wxString& console, size_t addedChars, size_t keepChars);
