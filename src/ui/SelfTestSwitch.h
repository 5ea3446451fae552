#pragma once
// The self-test switch of the command line: "--selftest-run-placa" followed by the board address
// and the G-code file, optionally followed by the overall limit in whole seconds (1 or more;
// 300 without it). A switch without two following arguments is ignored, and so is every other
// argument. Pure; the main window's constructor calls it with the program's arguments.

#include <wx/string.h>

#include <vector>

inline constexpr const char* kSelfTestSwitch = "--selftest-run-placa";
inline constexpr long kSelfTestDefaultCapSeconds = 300;

struct SelfTestRequest {
    bool active = false;
    wxString boardAddress;
    wxString programPath;
    long capSeconds = kSelfTestDefaultCapSeconds;
};

// The process's exit status once a self-test has ended (0 PASS, 1 FAIL); -1 otherwise.
extern int selfTestExitStatus;

// `args` without the program name.
SelfTestRequest ParseSelfTestSwitch(const std::vector<wxString>& args);
