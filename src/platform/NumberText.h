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

// While it lives, the C library's number formatting on this thread uses a point (the C
// LC_NUMERIC), whatever the process locale; the rest of the locale (character set) stays. For
// printf-style formatting we do not write ourselves, such as wxString::Format of a translated
// text. Per thread, so other threads are not affected.
class CNumericScope {
  public:
    CNumericScope();
    ~CNumericScope();
    CNumericScope(const CNumericScope&) = delete;
    CNumericScope& operator=(const CNumericScope&) = delete;

  private:
    void* previous_;  // locale_t of this thread before the scope
    void* scoped_;    // locale_t made for the scope, or null when it could not be made
};

}  // namespace numtext
