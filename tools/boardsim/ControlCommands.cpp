/*
 * Splits one text line into words and turns the first word into a BoardSimulator control or
 * observation call, answering "ok" (sometimes followed by more lines) or "error: ..." without
 * changing anything. The fault commands (loss, dup, reorder, delay, statusdelay) each change one
 * field of the faults_ member and then pass the whole LinkFaults to SetFaults, so earlier settings
 * made through this object are kept. Fields no command sets, such as the reply jitter and the
 * diagnostic delay, stay at their defaults of 0. Numbers are read as doubles, range-checked for
 * each command and only then cast to the type the simulator takes.
 */
#include "boardsim/ControlCommands.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace boardsim {
namespace {

// Only the exact lowercase names from the help text are known; an empty word (a missing argument)
// returns false and leaves out untouched.
bool ParseInput(const std::string& name, Input& out) {
    if (name == "estop") out = Input::EStop;
    else if (name == "limx") out = Input::LimitX;
    else if (name == "limy") out = Input::LimitY;
    else if (name == "limz") out = Input::LimitZ;
    else if (name == "probe") out = Input::Probe;
    else return false;
    return true;
}

bool ParseNumber(const std::string& text, double& out) {
    // Needed because strtod on an empty string leaves end at a '\0' and would read "" as 0.
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    // The whole word must be consumed: "12ms" fails, while "1e3" reads as 1000.
    return end && *end == '\0';
}

// Used for pin levels as well, so "pin limx on" is taken like "pin limx 1".
bool ParseOnOff(const std::string& text, bool& out) {
    if (text == "on" || text == "1") out = true;
    else if (text == "off" || text == "0") out = false;
    else return false;
    return true;
}

// Every value is passed as a double, so formats may only use floating conversions; integers such
// as segment numbers are widened and printed with %.0f, and longer results are cut at 255
// characters.
std::string Fmt(const char* format, double a, double b = 0, double c = 0, double d = 0) {
    char buf[256];
    std::snprintf(buf, sizeof buf, format, a, b, c, d);
    return buf;
}

}  // namespace

const char* ControlCommands::HelpText() {
    return "pin <estop|limx|limy|limz|probe> <0|1>   electrical level of an input pin\n"
           "input <estop|limx|limy|limz|probe> <active|rest>   set the pin to that state\n"
           "surface <z|off>          probe surface at this Z (mm)\n"
           "restart [cause]          restart the board (reset cause, default 3)\n"
           "neverheld <on|off>       never report the held flag\n"
           "loss <in|out> <p>        datagram loss probability (0..1)\n"
           "dup <in|out> <p>         datagram duplication probability\n"
           "reorder <in|out> <p>     probability that a datagram is overtaken by the next\n"
           "delay <in|out> <ms>      datagram delay\n"
           "statusdelay <ms>         extra delay of status replies\n"
           "dropseg <n>              lose the entry with this segment number\n"
           "losenext <type> <n>      lose the next n datagrams of this packet type\n"
           "capacity <n>             queue capacity in entries\n"
           "statuslen <40|41|42>     length of the status replies\n"
           "foreign <on|off>         send replies from another source port\n"
           "session <byte|off>       status session byte override\n"
           "dropsession              forget the session, keep motion, queue and outputs\n"
           "silence <ms>             no datagram in or out for this long from now\n"
           "deadman <ms>             dead-man time, 0 = off\n"
           "timefactor <f>           simulated seconds per real second\n"
           "status                   one line of board state\n"
           "trace                    executed entries\n"
           "log                      received datagrams\n"
           "stats                    largest axis speeds and accelerations, underruns\n"
           "clear                    clear the records\n"
           "help                     this list\n";
}

std::string ControlCommands::Execute(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    // Any run of whitespace separates words; words beyond those a command reads are ignored.
    for (std::string t; in >> t;) w.push_back(t);
    // A blank line is answered without doing anything.
    if (w.empty()) return "ok";
    const std::string& cmd = w[0];
    // A missing word reads as empty, which every parser rejects, so a short command gets its error
    // text rather than an out-of-range access.
    const auto arg = [&](size_t i) { return i < w.size() ? w[i] : std::string(); };
    double num = 0;
    bool flag = false;
    // Left unset on purpose: it is read only after ParseInput has filled it.
    Input input;

    if (cmd == "help") return std::string("ok\n") + HelpText();
    if (cmd == "pin" || cmd == "input") {
        if (!ParseInput(arg(1), input)) return "error: unknown input " + arg(1);
        if (cmd == "pin") {
            if (!ParseOnOff(arg(2), flag)) return "error: level must be 0 or 1";
            sim_.SetInputPin(input, flag);
        } else {
            if (arg(2) != "active" && arg(2) != "rest") return "error: active or rest";
            sim_.SetInputActive(input, arg(2) == "active");
        }
        return "ok";
    }
    if (cmd == "surface") {
        if (arg(1) == "off") sim_.SetProbeSurface(std::nullopt);
        else if (ParseNumber(arg(1), num)) sim_.SetProbeSurface(num);
        else return "error: surface <z|off>";
        return "ok";
    }
    if (cmd == "restart") {
        int cause = 3;
        // Without an argument the cause stays 3; a fractional cause such as 3.7 is truncated to 3.
        if (w.size() > 1) {
            if (!ParseNumber(arg(1), num) || num < 0 || num > 255) return "error: cause 0..255";
            cause = static_cast<int>(num);
        }
        sim_.Restart(static_cast<uint8_t>(cause));
        return "ok";
    }
    if (cmd == "neverheld" || cmd == "foreign") {
        if (!ParseOnOff(arg(1), flag)) return "error: on or off";
        if (cmd == "neverheld") sim_.SetNeverReportHeld(flag);
        else sim_.SetForeignSender(flag);
        return "ok";
    }
    if (cmd == "loss" || cmd == "dup" || cmd == "reorder" || cmd == "delay") {
        const bool inbound = arg(1) == "in";
        // Anything other than "in" or "out" (including nothing) is refused before a value is read.
        if (!inbound && arg(1) != "out") return "error: in or out";
        if (!ParseNumber(arg(2), num) || num < 0) return "error: bad value";
        // Only the three probabilities are capped at 1; a delay may be any non-negative number of
        // milliseconds, truncated to an int.
        if (cmd != "delay" && num > 1) return "error: probability 0..1";
        // Exactly one of these four lines matches, so only the named field and direction change.
        if (cmd == "loss") (inbound ? faults_.lossIn : faults_.lossOut) = num;
        if (cmd == "dup") (inbound ? faults_.duplicateIn : faults_.duplicateOut) = num;
        if (cmd == "reorder") (inbound ? faults_.reorderIn : faults_.reorderOut) = num;
        if (cmd == "delay") (inbound ? faults_.delayInMs : faults_.delayOutMs) = int(num);
        sim_.SetFaults(faults_);
        return "ok";
    }
    if (cmd == "statusdelay") {
        if (!ParseNumber(arg(1), num) || num < 0) return "error: bad value";
        faults_.statusDelayMs = int(num);
        sim_.SetFaults(faults_);
        return "ok";
    }
    if (cmd == "losenext") {
        double type = 0;
        // The type must fit in a byte and the count be non-negative; a count of 0 passes through
        // to LoseNext, which cancels.
        if (!ParseNumber(arg(1), type) || type < 0 || type > 255 || !ParseNumber(arg(2), num) ||
            num < 0)
            return "error: bad value";
        sim_.LoseNext(static_cast<uint8_t>(type), int(num));
        return "ok";
    }
    if (cmd == "dropseg" || cmd == "capacity" || cmd == "statuslen" || cmd == "deadman") {
        // Negative values are refused for all four commands before any of them acts.
        if (!ParseNumber(arg(1), num) || num < 0) return "error: bad value";
        if (cmd == "dropseg") sim_.DropSegment(static_cast<uint32_t>(num));
        if (cmd == "capacity") sim_.SetQueueCapacity(static_cast<size_t>(num));
        if (cmd == "deadman") sim_.SetDeadManMs(int(num));
        if (cmd == "statuslen") {
            // Checked only after the shared check, so "statuslen 43" is an error and nothing is
            // set.
            if (num < 40 || num > 42) return "error: 40, 41 or 42";
            sim_.SetStatusLength(static_cast<size_t>(num));
        }
        return "ok";
    }
    if (cmd == "dropsession") {
        sim_.DropSession();
        return "ok";
    }
    if (cmd == "silence") {
        if (!ParseNumber(arg(1), num) || num < 0) return "error: silence <ms>";
        sim_.SilenceLinkFor(int(num));
        return "ok";
    }
    if (cmd == "session") {
        if (arg(1) == "off") sim_.SetSessionByteOverride(std::nullopt);
        else if (ParseNumber(arg(1), num) && num >= 0 && num <= 255)
            sim_.SetSessionByteOverride(static_cast<uint8_t>(num));
        else return "error: session <byte|off>";
        return "ok";
    }
    if (cmd == "timefactor") {
        // Zero is refused as well as negatives.
        if (!ParseNumber(arg(1), num) || num <= 0) return "error: factor above 0";
        sim_.SetTimeFactor(num);
        return "ok";
    }
    if (cmd == "status") {
        // One snapshot, so every field printed comes from the same moment.
        const BoardState s = sim_.State();
        char buf[256];
        std::snprintf(buf, sizeof buf,
                      "ok pos=%.3f,%.3f,%.3f flags=0x%02X io=0x%02X safety=0x%02X qFill=%u "
                      "activeSeg=%u lastExecSeg=%u feed=%u",
                      s.positionMm[0], s.positionMm[1], s.positionMm[2], unsigned(s.status.flags),
                      unsigned(s.status.io), unsigned(s.status.safety),
                      unsigned(s.status.queueFill), unsigned(s.status.activeSeg),
                      unsigned(s.status.lastExecSeg), unsigned(s.status.feedMmMin));
        return buf;
    }
    if (cmd == "trace") {
        std::string out = "ok";
        for (const ExecutedEntry& e : sim_.Trace()) {
            // The segment number goes through Fmt as a double and prints as a whole number.
            out += Fmt("\n%.0f (%.3f,%.3f,%.3f)", e.number, e.start[0], e.start[1], e.start[2]);
            out += Fmt("->(%.3f,%.3f,%.3f)", e.end[0], e.end[1], e.end[2]);
            out += Fmt(" planned %.2f/%.2f/%.2f", e.plannedEntry, e.plannedCruise, e.plannedExit);
            out += Fmt(" actual %.2f/%.2f/%.2f", e.actualStart, e.actualMax, e.actualEnd);
            // "cut" marks an entry that StopAll ended before its end point.
            if (e.underrun) out += " underrun";
            if (!e.completed) out += " cut";
        }
        return out;
    }
    if (cmd == "log") {
        std::string out = "ok";
        for (const ReceivedPacket& r : sim_.ReceivedLog()) {
            // Type and sequence are widened to double for Fmt; the type name is looked up from the
            // same byte.
            out += Fmt("\n%.1fms type=%.0f seq=%.0f len=%.0f", r.timeMs, r.type, r.sequence,
                       double(r.length));
            out += std::string(" ") + wire::TypeName(r.type) + (r.tagged ? " tagged" : "") +
                   (r.accepted ? " accepted" : " rejected: " + r.reason) + " from " + r.source;
        }
        return out;
    }
    if (cmd == "stats") {
        // Speeds and accelerations are the largest values the motion sampling has seen since the
        // last clear.
        const MotionStats st = sim_.State().stats;
        return "ok " +
               Fmt("vmax=%.2f,%.2f,%.2f,%.2f ", st.maxVelocity[0], st.maxVelocity[1],
                   st.maxVelocity[2], st.maxVelocity[3]) +
               Fmt("amax=%.2f,%.2f,%.2f,%.2f ", st.maxAcceleration[0], st.maxAcceleration[1],
                   st.maxAcceleration[2], st.maxAcceleration[3]) +
               Fmt("underruns=%.0f", st.underruns);
    }
    if (cmd == "clear") {
        sim_.ClearRecords();
        return "ok";
    }
    // Unknown words are answered, not ignored, so a typo is visible to the user.
    return "error: unknown command " + cmd + " (try help)";
}

}  // namespace boardsim
