#pragma once
// The window's fixed colours and the colour rules that the owner-drawn controls share. The
// palette is built once during static initialisation, before any window exists, and never
// changes; all colours are opaque. Use from the UI thread only (wxColour is not thread-safe).

#include <wx/colour.h>

namespace ThemePalette {
inline const wxColour TabPanelBackground{214, 220, 228};
inline const wxColour White{255, 255, 255};
inline const wxColour OuterBackground{226, 234, 247};
inline const wxColour Border{183, 192, 206};
inline const wxColour Text{31, 42, 55};
inline const wxColour TextMuted{107, 119, 133};
inline const wxColour Accent{62, 110, 158};
inline const wxColour StateGreen{22, 163, 74};
inline const wxColour Teal{13, 148, 136};
inline const wxColour StateDarkYellow{169, 130, 10};
// StateBlue and BlinkBase have Accent's value but are separate roles: one may change alone.
inline const wxColour StateBlue{62, 110, 158};
inline const wxColour StateRed{220, 38, 38};
inline const wxColour BlinkBase{62, 110, 158};
inline const wxColour BlinkOrange{255, 140, 0};
inline const wxColour BlinkOrangeDim{204, 102, 0};  // the other phase of a lit output's blink
inline const wxColour StateAmber{245, 158, 11};
inline const wxColour DroBackground{15, 23, 42};
inline const wxColour DroText{94, 224, 160};
inline const wxColour DroStaleText{107, 119, 133};  // a position no status confirms any more
// The preview's picture has the render worker's colours (ToolpathStyle).
inline const wxColour TraceOrange{255, 176, 32};
inline const wxColour PaleGreen{209, 250, 229};
}  // namespace ThemePalette

// Each of red, green and blue times factor, truncated toward zero and clamped to 0..255; the
// result is opaque.
wxColour ScaleColour(const wxColour& colour, double factor);

// The text colour readable on `fill`: white when its luminance, (0.299 red + 0.587 green +
// 0.114 blue) / 255, is below `threshold`, else the dark text colour (31, 42, 55). Buttons and
// choices use 0.62, entries 0.5.
wxColour ReadableTextColour(const wxColour& fill, double threshold);

// Equal validity and, when valid, equal red, green, blue and alpha.
bool SameColour(const wxColour& a, const wxColour& b);
