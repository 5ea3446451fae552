#pragma once
// Translated texts used as printf-style formats.
//
// Language files are text an operator can edit, and a text such as "%s" where the caller passes
// an int would crash the formatting. TrFormat therefore checks the translated text's
// conversions against the types of the arguments actually passed, before formatting: every
// argument must be used by a conversion that takes its type, and no conversion may go without
// an argument. A text that fails the check is treated like a missing one: the key itself is
// shown, and the fault is logged once per key under "TRAD".
//
// Accepted conversions, by argument type ("kind"):
//   int-sized integers ('i'):  %d %i %u %x %X %o %c, optionally with h or hh
//   long-sized integers ('l'): the same with l or ll
//   floating point ('d'):      %f %F %e %E %g %G %a %A, optionally with l
//   strings ('s'):             %s (wxString, char or wchar_t strings, std::string)
// with flags, a width and a precision of at most three digits, and "%%". Positional arguments
// ("%2$s") are accepted when every conversion of the text is positional, so a translation may
// reorder its placeholders; each argument is used exactly once. "%n", "%p" and a "*" width are
// refused.
//
// Called from any thread; the once-per-key log set has its own lock.

#include <wx/string.h>

#include <cstddef>
#include <string>
#include <type_traits>

#include "core/Translation.h"
#include "platform/NumberText.h"

namespace trformat {

enum Kind : char { kInt = 'i', kLong = 'l', kDouble = 'd', kString = 's' };

template <typename T, typename = void>
struct KindOf;  // no kind: TrFormat does not take this type
template <typename T>
struct KindOf<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                                  sizeof(T) <= sizeof(int)>> {
    static constexpr char value = kInt;
};
template <typename T>
struct KindOf<T, std::enable_if_t<std::is_integral_v<T> && (sizeof(T) > sizeof(int))>> {
    static constexpr char value = kLong;
};
template <typename T>
struct KindOf<T, std::enable_if_t<std::is_floating_point_v<T> && !std::is_same_v<T, long double>>> {
    static constexpr char value = kDouble;
};
template <typename T>
struct KindOf<T,
              std::enable_if_t<std::is_same_v<T, wxString> || std::is_same_v<T, std::string> ||
                               std::is_same_v<T, std::wstring> || std::is_same_v<T, const char*> ||
                               std::is_same_v<T, char*> || std::is_same_v<T, const wchar_t*> ||
                               std::is_same_v<T, wchar_t*>>> {
    static constexpr char value = kString;
};

// True when `format` takes exactly arguments of the given kinds, in order (one letter per
// argument, as in kind values: "isd").
bool FormatMatches(const wxString& format, const std::string& kinds);

// The argument kinds the callers of a formatted key pass, or nullptr when the key takes no
// arguments. The one table of formatted keys; the language-file tests read it too.
const char* ExpectedKinds(const wxString& key);

struct FormattedKey {
    const char* key;
    const char* kinds;
};
// Every formatted key with its argument kinds.
const FormattedKey* FormattedKeysBegin();
const FormattedKey* FormattedKeysEnd();

// Puts Tr(key) into `format` and returns true when it can be formatted with arguments of
// `kinds`; otherwise false, with the fault logged once per key. Also logs (once per key) a
// caller whose kinds differ from the table of formatted keys.
bool CheckedFormat(const wxString& key, const std::string& kinds, wxString& format);

}  // namespace trformat

// Tr(key) formatted printf-style with the arguments, or the key itself when the translated text
// does not fit the arguments (see above). A missing text shows the key, as Tr does. Numbers are
// written with a point whatever the process locale, as everywhere else in the program.
template <typename... Args>
wxString TrFormat(const wxString& key, const Args&... args) {
    const std::string kinds{trformat::KindOf<std::decay_t<Args>>::value...};
    wxString format;
    if (!trformat::CheckedFormat(key, kinds, format))
        return key;
    const numtext::CNumericScope pointForNumbers;
    return wxString::Format(format, args...);
}

// A count in a sentence: Tr(oneKey) for exactly one ("1 line with errors in all."), which has
// no conversion, else TrFormat(manyKey, count) ("%d lines ...").
inline wxString TrCount(size_t count, const char* oneKey, const char* manyKey) {
    return count == 1 ? Tr(oneKey) : TrFormat(manyKey, static_cast<int>(count));
}
