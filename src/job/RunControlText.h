#pragma once
// printf-style formatting of run control's log lines and warnings (UTF-8 in, wxString out;
// a line is cut at 511 bytes).

#include <wx/string.h>

#include <cstdio>

namespace runcontroltext {

inline wxString Printf(const char* format, auto... args) {
    char text[512];
    std::snprintf(text, sizeof text, format, args...);
    return wxString::FromUTF8(text);
}

}  // namespace runcontroltext
