#pragma once
// Numbers as text, independent of the process locale. GTK may switch LC_NUMERIC to the user's
// locale (a decimal comma under es_ES and fr_FR); settings.ini, G-code and every file we write
// use a point whatever the locale.

#include <string>
#include <string_view>

namespace numtext {

// printf "%g" in the C locale ("0.08", "12000", "1e-06").
std::string FormatG(double value);
// printf "%.*f" in the C locale.
std::string FormatFixed(double value, int decimals);

// Parses the whole text (surrounding blanks allowed) as a decimal number with a point. A leading
// '+' is accepted. Non-finite results ("nan", "inf", overflow) are refused. False leaves `out`
// unchanged.
bool ParseDouble(std::string_view text, double& out);
// Parses the whole text (surrounding blanks allowed) as a decimal integer.
bool ParseLong(std::string_view text, long& out);

}  // namespace numtext
