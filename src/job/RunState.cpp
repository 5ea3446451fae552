/*
 * Derives one run state from the eight run flags, answers the job-hold questions from the same
 * flags, names each state for the log, and applies the display rounding of lengths. Every function
 * reads only its arguments.
 */
#include "job/RunState.h"

#include <charconv>
#include <cmath>

#include "core/Units.h"

RunState DeriveRunState(const RunFlags& f) {
    // Checked first, so an incoherent set is reported even when a reset or stop is also pending;
    // below it the order is the priority, e.g. run and stop both set give Abortado.
    if (f.pausePend && (f.paused || f.resumePend)) return RunState::Incoherente;
    if (f.resetPend) return RunState::Reseteando;
    if (f.stopPend) return RunState::Parando;
    if (f.reverse) return RunState::Retrocediendo;
    if (f.pausePend) return RunState::Pausando;
    if (f.resumePend) return RunState::Reanudando;
    if (f.paused) return RunState::Pausado;
    if (f.stop) return RunState::Abortado;
    if (f.run) return RunState::Corriendo;
    return RunState::Parado;
}

bool JobHolds(const RunFlags& f, JobUse use) {
    switch (use) {
    case JobUse::Motion: return f.run || f.reverse;
    case JobUse::Paused: return f.paused;
    case JobUse::Board: return f.run || f.reverse || f.paused;
    case JobUse::Trace: return f.run || f.paused;
    case JobUse::Firmware: return f.run || f.paused || f.pausePend;
    }
    // Reached only for a value outside the enum, which then reports the job as holding.
    return true;
}

const char* RunStateName(RunState state) {
    static const char* const kNames[] = {"Parado",        "Corriendo", "Pausando",   "Pausado",
                                         "Reanudando",    "Retrocediendo", "Parando", "Reseteando",
                                         "Abortado",      "INCOHERENTE"};
    const int i = static_cast<int>(state);
    // The table follows the enum's numbering, so the cast indexes it directly.
    return i >= 0 && i <= 9 ? kNames[i] : "?";
}

std::string FormatLengthValue(double value) {
    double shown = value;
    if (std::isfinite(value)) {
        const double whole = std::trunc(value);
        const double fraction = std::fabs(value - whole);
        // Worked: 2.93 has fraction 0.93 and shows 3.00, -2.93 shows -3.00; 3.04 rounds to 3.04,
        // whose fraction under 0.1 snaps it to 3.00; 2.37 stays 2.37.
        if (fraction >= 0.9) {
            shown = whole + (value < 0 ? -1.0 : 1.0);
        } else {
            shown = std::round(value * 100.0) / 100.0;
            if (std::fabs(shown - std::trunc(shown)) < 0.1) shown = std::trunc(shown);
        }
    }
    // A negative zero compares equal to zero, so this replaces it with positive zero.
    if (shown == 0) shown = 0;  // no "-0.00"
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, shown, std::chars_format::fixed, 2);
    return std::string(text, result.ptr);
}

std::string FormatShownLength(double mm, bool inches) {
    if (!inches)
        return FormatLengthValue(mm);
    double value = mm / kMmPerInch;
    // Anything that would print as zero at four decimals, such as -0.00002, becomes positive zero.
    if (std::round(value * 10000.0) == 0)
        value = 0;  // no "-0.0000"
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 4);
    return std::string(text, result.ptr);
}
