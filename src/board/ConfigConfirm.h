#pragma once
// SetConfig confirmed by reading the configuration back. A SetConfig lost on the way leaves the
// board with other steps, speeds or inputs than the PC decodes positions with, and nothing in the
// statuses shows it: so after each SetConfig the configuration is read back (GetConfig) and
// compared by the connect's rule (MachineConfigDiffers), and the SetConfig goes again until the
// board shows it or the attempts run out. A repeated SetConfig is harmless: it replaces the RAM
// configuration with the same values.
//
// The caller chooses how the configuration is read: DirectConfigLink before the worker threads
// run (connect, close), PolledConfigLink while they do.

#include <wx/string.h>

#include <functional>
#include <string>

#include "core/MachineConfig.h"

inline constexpr int kConfigConfirmAttempts = 5;

struct ConfigConfirmation {
    enum class Outcome {
        Confirmed,  // the board answered with the configuration sent
        NotSent,    // the SetConfig could not be put on the wire
        NoAnswer,   // sent, but no read-back came (the link is failing)
        Differs,    // the board answered, but with another configuration than sent
    };
    Outcome outcome = Outcome::NotSent;
    int sends = 0;           // SetConfig packets that went out
    MachineConfig board{};   // the last configuration read back (Differs, Confirmed)
};

struct ConfigLink {
    std::function<bool(const MachineConfig&)> sendSetConfig;
    std::function<bool(MachineConfig&)> readConfig;
};

class ControllerClient;
// Before the worker threads run: GetConfig reads the link socket itself (connect, close).
ConfigLink DirectConfigLink(ControllerClient& client);
// While the status thread reads the socket: ReadConfigPolled (settings applied while connected).
ConfigLink PolledConfigLink(ControllerClient& client);

// Sends `config` and reads it back, up to `attempts` times, until the board shows it.
ConfigConfirmation PushConfigConfirmed(const ConfigLink& link, const MachineConfig& config,
                                       int attempts = kConfigConfirmAttempts);

// What the operator is told about a push that went out but was not confirmed: the board never
// answered the read-back, or answered with another configuration. Empty for Confirmed and for
// NotSent (the callers have their own text for a send that failed).
wxString UnconfirmedConfigText(const ConfigConfirmation& pushed);
// The log line beside it (empty where the text is).
std::string UnconfirmedConfigLog(const ConfigConfirmation& pushed);
