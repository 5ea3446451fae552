#pragma once
// Text commands that steer a running BoardSimulator: what the quilm-boardsim executable reads
// from stdin and from its local control socket. One command per line; the answer is one or more
// lines of text, the first starting with "ok" or "error". `help` lists them (docs/simulator.md
// has the same list).

#include <string>

#include "boardsim/BoardSimulator.h"

namespace boardsim {

class ControlCommands {
public:
    explicit ControlCommands(BoardSimulator& sim) : sim_(sim) {}
    std::string Execute(const std::string& line);
    static const char* HelpText();

private:
    BoardSimulator& sim_;
    LinkFaults faults_;  // the fault settings built up by the loss/dup/reorder/delay commands
};

}  // namespace boardsim
