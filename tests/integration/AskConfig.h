#pragma once
// The board's configuration asked for the way the connect asks (ConnectSequence asks again when
// GetConfig gives up): one GetConfig gives up after 500 ms without a reply, and on a loaded
// machine the simulator's network thread, in the test's own process, can get no CPU for that
// long. The simulator loses nothing on loopback unless a test sets a fault, so asking again
// until a generous deadline makes load cost time, never the test.

#include <chrono>

#include "link/ControllerClient.h"

namespace integrationtest {

inline bool AskConfig(ControllerClient& client, MachineConfig& out,
                      std::chrono::milliseconds patience = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + patience;
    do {
        out = MachineConfig{};
        if (client.GetConfig(out)) return true;
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

}  // namespace integrationtest
