#pragma once
// The main tab's helpers: the zero buttons' faces and the two Enter rules of MyFrame::OnTextEnter
// (the start-line entry and the jog-speed entry of the jog panel).

#include <wx/bitmap.h>
#include <wx/font.h>
#include <wx/string.h>

#include <cstddef>

inline constexpr int kStartLineEntryId = 500;
inline constexpr int kJogSpeedEntryId = 501;
inline constexpr int kZeroButtonSize = 40;

// 15-point bold monospace: the zero buttons' letters and the read-out cards.
wxFont ZeroButtonFont();

// One zero-button face, 40 x 40: the label in white on a dark rounded card with white corners.
wxBitmap MakeCardBitmap(const wxString& label);

// The start line typed in the entry: a file line, a base-10 integer of 1 or more (blanks at
// both ends allowed).
bool ParseStartLine(const wxString& text, long& fileLine);

// The notebook's key hook: Left and Right are consumed unless the focus is in a text field.
bool ConsumesArrowKey(int keyCode, bool focusInTextField);

// The jog speed typed in the entry: every "%" removed and the blanks at both ends trimmed, a
// base-10 integer from 10 to 100.
bool ParseJogPercent(const wxString& text, int& percent);
