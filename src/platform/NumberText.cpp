#include "platform/NumberText.h"

#include <locale.h>
#include <charconv>
#include <clocale>
#include <cmath>
#include <system_error>

namespace numtext {
namespace {

std::string_view Trim(std::string_view s) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// from_chars takes no '+': accept one, but not a second sign behind it ("+-1").
std::string_view SkipPlus(std::string_view s) {
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && (s.front() == '-' || s.front() == '+'))
            return std::string_view();
    }
    return s;
}

}  // namespace

std::string FormatG(double value) {
    // std::to_chars with the general format and precision 6 is exactly "%g" in the C locale.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    return std::string(buf, r.ptr);
}

std::string FormatFixed(double value, int decimals) {
    char buf[512];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed,
                                 decimals < 0 ? 0 : decimals);
    if (r.ec != std::errc())
        return std::string();
    return std::string(buf, r.ptr);
}

bool ParseDouble(std::string_view text, double& out) {
    std::string_view s = SkipPlus(Trim(text));
    if (s.empty())
        return false;
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

bool ParseLong(std::string_view text, long& out) {
    std::string_view s = SkipPlus(Trim(text));
    long v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size())
        return false;
    out = v;
    return true;
}

CNumericScope::CNumericScope() : previous_(nullptr), scoped_(nullptr) {
    // Start from a copy of the locale in force (the thread's, else the global one) so that only
    // LC_NUMERIC changes.
    const locale_t base = duplocale(uselocale(static_cast<locale_t>(0)));
    if (base == static_cast<locale_t>(0))
        return;
    const locale_t c = newlocale(LC_NUMERIC_MASK, "C", base);
    if (c == static_cast<locale_t>(0)) {
        freelocale(base);
        return;
    }
    scoped_ = c;
    previous_ = uselocale(c);
}

CNumericScope::~CNumericScope() {
    if (scoped_ == nullptr)
        return;
    uselocale(static_cast<locale_t>(previous_));
    freelocale(static_cast<locale_t>(scoped_));
}

}  // namespace numtext
