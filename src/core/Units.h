#pragma once
// Display units. Lengths are millimetres everywhere; they are shown and typed in millimetres or
// inches according to one flag fixed at start-up.

#include <wx/string.h>

#include <cstdint>

extern uint8_t inchMode;  // 1 when lengths are shown in inches; written by the settings load
inline constexpr double kMmPerInch = 25.4;

wxString UnitSuffix();                           // "in" or "mm"
wxString FormatLength(double mm, int decimals);  // inches get two more decimals
wxString FormatLength0(double mm);               // no decimals
// Parses a length typed in the display unit into millimetres. Refuses text that is not one
// finite number; false leaves `mm` unchanged. Locale-independent.
bool ParseLength(const wxString& text, double& mm);
// The length an entry's text stands for, in millimetres. While the text (blanks around
// stripped) is still exactly what FormatLength(shownMm, decimals) showed, it is `shownMm`
// itself: an untouched entry keeps its value to the last bit instead of coming back through the
// rounded display unit (10 mm shown as 0.3937 in would return as 9.99998 mm). Any other text is
// read as ParseLength reads it; false leaves `mm` unchanged.
bool ParseShownLength(const wxString& text, double shownMm, int decimals, double& mm);
double ToMm(double value);
