#pragma once
// A macro's texts (its output, its error, its prompts) on their way to the window. Any thread.

#include <cstddef>
#include <string>

#include <wx/string.h>

// Macros may print any bytes: every byte that does not begin a valid UTF-8 sequence becomes
// U+FFFD, the replacement character, so one bad byte never blanks the rest of the text.
wxString FromMacroUtf8(const std::string& text);

// At most the last `maxChars` characters of `text`, after "..." when some were dropped.
wxString LastChars(const wxString& text, size_t maxChars);
