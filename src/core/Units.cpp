/*
 * Converts between millimetres, used for every stored length, and the display unit chosen by
 * inchMode: formatting divides by 25.4 when the flag is set, and parsing multiplies back through
 * ToMm.
 */
#include "core/Units.h"

#include <cmath>

#include "platform/NumberText.h"

uint8_t inchMode = 0;

wxString UnitSuffix() {
    return inchMode ? "in" : "mm";
}

wxString FormatLength(double mm, int decimals) {
    if (inchMode)
        return numtext::FormatFixed(mm / kMmPerInch, decimals + 2);
    return numtext::FormatFixed(mm, decimals);
}

wxString FormatLength0(double mm) {
    // Even in inches no decimals are added, so 30 mm shows as 1.
    return numtext::FormatFixed(inchMode ? mm / kMmPerInch : mm, 0);
}

bool ParseLength(const wxString& text, double& mm) {
    double value = 0;
    if (!numtext::ParseDouble(std::string(text.utf8_str()), value))
        return false;
    const double result = ToMm(value);
    if (!std::isfinite(result))
        return false;  // a huge inch value overflows when converted
    mm = result;
    return true;
}

bool ParseShownLength(const wxString& text, double shownMm, int decimals, double& mm) {
    wxString trimmed = text;
    trimmed.Trim(true).Trim(false);
    if (trimmed == FormatLength(shownMm, decimals)) {
        mm = shownMm;
        return true;
    }
    return ParseLength(trimmed, mm);
}

double ToMm(double value) {
    return inchMode ? value * kMmPerInch : value;
}
