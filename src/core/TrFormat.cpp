#include "core/TrFormat.h"

#include <mutex>
#include <set>
#include <tuple>
#include <vector>

#include "core/LogFile.h"

namespace trformat {
namespace {

// What one conversion of a format consumes.
struct Conversion {
    int arg;       // 0-based argument index
    char accepts;  // the kind it takes
};

bool IsDigit(wxUniChar c) {
    return c >= '0' && c <= '9';
}
bool IsFlag(wxUniChar c) {
    return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0' || c == '\'';
}

// Reads up to three digits; false for more (a width of thousands of characters is no text).
bool ReadSmallNumber(const wxString& f, size_t& i, int& value) {
    value = 0;
    int digits = 0;
    while (i < f.size() && IsDigit(f[i])) {
        if (++digits > 3)
            return false;
        value = value * 10 + static_cast<int>(f[i].GetValue() - '0');
        ++i;
    }
    return true;
}

// Splits a printf format into its conversions. False for anything this check does not accept.
bool ParseConversions(const wxString& f, std::vector<Conversion>& out) {
    int nextArg = 0;
    bool positional = false;
    bool sequential = false;
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%')
            continue;
        if (++i >= f.size())
            return false;  // a lone '%' at the end
        if (f[i] == '%')
            continue;

        // "N$": the argument number, 1-based.
        int arg = -1;
        size_t j = i;
        int number = 0;
        if (IsDigit(f[j]) && f[j] != '0' && ReadSmallNumber(f, j, number) && j < f.size() &&
            f[j] == '$') {
            arg = number - 1;
            i = j + 1;
        }
        if (arg >= 0) {
            positional = true;
        } else {
            sequential = true;
            arg = nextArg++;
        }
        if (positional && sequential)
            return false;  // printf cannot mix the two

        while (i < f.size() && IsFlag(f[i]))
            ++i;
        int unused = 0;
        if (i < f.size() && f[i] == '*')
            return false;
        if (!ReadSmallNumber(f, i, unused))
            return false;
        if (i < f.size() && f[i] == '.') {
            ++i;
            if (i < f.size() && f[i] == '*')
                return false;
            if (!ReadSmallNumber(f, i, unused))
                return false;
        }
        int longs = 0;
        int shorts = 0;
        while (i < f.size() && (f[i] == 'l' || f[i] == 'h')) {
            (f[i] == 'l' ? longs : shorts)++;
            ++i;
        }
        if (i >= f.size() || longs > 2 || shorts > 2 || (longs && shorts))
            return false;

        const wxUniChar c = f[i];
        char accepts = 0;
        if (c == 'd' || c == 'i' || c == 'u' || c == 'x' || c == 'X' || c == 'o') {
            accepts = longs ? kLong : kInt;
        } else if (c == 'c') {
            if (longs || shorts)
                return false;
            accepts = kInt;
        } else if (c == 'f' || c == 'F' || c == 'e' || c == 'E' || c == 'g' || c == 'G' ||
                   c == 'a' || c == 'A') {
            if (longs > 1 || shorts)
                return false;
            accepts = kDouble;
        } else if (c == 's') {
            if (longs || shorts)
                return false;
            accepts = kString;
        } else {
            return false;  // %n, %p, %S, %L..., %z..., unknown letters
        }
        out.push_back({arg, accepts});
    }
    return true;
}

std::mutex& ReportedLock() {
    static std::mutex m;
    return m;
}

// True the first time a fault is reported, so that a text drawn every 50 ms logs its fault
// once. A fault is what went wrong, the key and the text at fault: another bad text under the
// same key (another language file loaded) is a fault of its own.
bool FirstReport(char what, const wxString& key, const wxString& text = wxString()) {
    static std::set<std::tuple<char, wxString, wxString>> reported;
    std::lock_guard<std::mutex> g(ReportedLock());
    return reported.insert({what, key, text}).second;
}

}  // namespace

bool FormatMatches(const wxString& format, const std::string& kinds) {
    std::vector<Conversion> conversions;
    if (!ParseConversions(format, conversions))
        return false;
    std::vector<bool> used(kinds.size(), false);
    for (const Conversion& c : conversions) {
        if (c.arg < 0 || c.arg >= static_cast<int>(kinds.size()))
            return false;
        if (kinds[c.arg] != c.accepts)
            return false;
        // Once each: wxWidgets refuses an argument used twice with different conversions
        // ("%1$d %1$c"), and no text needs one twice.
        if (used[c.arg])
            return false;
        used[c.arg] = true;
    }
    for (bool u : used) {
        if (!u)
            return false;
    }
    return true;
}

const char* ExpectedKinds(const wxString& key) {
    for (const FormattedKey* k = FormattedKeysBegin(); k != FormattedKeysEnd(); ++k) {
        if (key == k->key)
            return k->kinds;
    }
    return nullptr;
}

bool CheckedFormat(const wxString& key, const std::string& kinds, wxString& format) {
    const char* expected = ExpectedKinds(key);
    if (kinds != (expected ? expected : "") && FirstReport('c', key)) {
        LogTagged("TRAD", wxString::Format("TrFormat: la clave %s se llama con argumentos '%s', "
                                           "la tabla de claves dice '%s'",
                                           key, kinds, expected ? expected : ""));
    }
    format = Tr(key);
    if (format == key)
        return false;  // missing text: the key, as Tr shows it
    if (FormatMatches(format, kinds))
        return true;
    const wxString* english = BuiltInEnglishText(key);
    if (FirstReport('t', key, format)) {
        LogTagged("TRAD", wxString::Format("Texto no valido para %s (argumentos '%s'): \"%s\"; "
                                           "se muestra %s",
                                           key, kinds, format,
                                           english ? "el texto ingles de origen" : "la clave"));
    }
    // A question that can lose settings falls back to its built-in English text.
    if (english != nullptr && FormatMatches(*english, kinds)) {
        format = *english;
        return true;
    }
    return false;
}

}  // namespace trformat
