#pragma once
// The run state shown and logged by run control: one value derived from the eight run flags,
// first match wins (a pause requested while already paused or resuming is incoherent and is
// reported as such). The names are the exact strings of the "FSM" log lines.
//
// JobHolds answers the askers outside run control (the window's adapters) from the same flags.
//
// FormatLengthValue and FormatShownLength are the display rounding of the read-outs and the
// pre-run checklist.
//
// Pure functions; any thread.

#include <cstdint>
#include <string>

enum class RunState : int {
    Parado = 0,
    Corriendo = 1,
    Pausando = 2,
    Pausado = 3,
    Reanudando = 4,
    Retrocediendo = 5,
    Parando = 6,
    Reseteando = 7,
    Abortado = 8,
    Incoherente = 9,
};

// The eight run flags as one set, read once each.
struct RunFlags {
    bool run = false, stop = false, paused = false, pausePend = false;
    bool resumePend = false, stopPend = false, resetPend = false, reverse = false;
    bool operator==(const RunFlags&) const = default;
};

RunState DeriveRunState(const RunFlags& flags);

// What asks whether a job holds the machine (RunControl::BusyFor): each asker's rule, one
// row each, on the same run flags the run state is derived from.
enum class JobUse {
    Motion,    // run, or a reverse feeding: the job moves or is about to (the connect host)
    Paused,    // the job stands paused (the connect host)
    Board,     // run, a reverse feeding, or paused: the board's settings are the job's
    Trace,     // run or paused: trace mode waits for the program
    Firmware,  // run, paused or pausing (the update's other conditions: BusyForFirmwareUpdate)
};

// Whether a job holds the machine for `use` as `flags` stand.
bool JobHolds(const RunFlags& flags, JobUse use);

// "Parado" ... "INCOHERENTE"; "?" for a value outside 0..9.
const char* RunStateName(RunState state);

// "%.2f" of the value after the display rounding: a fraction (toward zero) of 0.9 or more goes
// to the next whole number away from zero; otherwise two decimals, and only the whole part when
// the rounded fraction is under 0.1.
std::string FormatLengthValue(double value);

// A length of the read-outs and the checklist in the display unit: millimetres as
// FormatLengthValue shows them; inches with four decimals and no snap to the whole number (0.01
// in is a quarter of a millimetre, and 0.95 in is 1.27 mm short of 1 in).
std::string FormatShownLength(double mm, bool inches);
