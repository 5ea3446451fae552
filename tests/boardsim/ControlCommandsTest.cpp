// The text commands of quilm-boardsim reach the simulator, and bad ones are refused.
#include "boardsim/ControlCommands.h"

#include <gtest/gtest.h>

using namespace boardsim;

namespace {

// An answer counts as accepted only when it starts with "ok". A refused one must start with
// "error" and contain no "ok" anywhere. The empty line is accepted.
TEST(ControlCommands, CommandsAnswerOkOrError) {
    BoardSimulator sim;  // not started: the commands act on its state alone
    ControlCommands c(sim);
    struct Case {
        const char* line;
        bool ok;
    } cases[] = {
        {"", true},
        {"help", true},
        {"pin estop 0", true},
        {"pin estop 2", false},
        {"pin knee 1", false},
        {"input limz active", true},
        {"input limz maybe", false},
        {"surface -2.5", true},
        {"surface off", true},
        {"surface low", false},
        {"restart 4", true},
        {"restart 300", false},
        {"neverheld on", true},
        {"neverheld sometimes", false},
        {"loss in 0.5", true},
        {"loss sideways 0.5", false},
        {"dup out 1.5", false},
        {"delay out 250", true},
        {"statusdelay 40", true},
        {"statuslen 39", false},
        {"statuslen 41", true},
        {"capacity 8", true},
        {"dropseg -1", false},
        {"session 7", true},
        {"session 256", false},
        {"dropsession", true},
        {"silence 200", true},
        {"silence -1", false},
        {"silence", false},
        {"timefactor 0", false},
        {"timefactor 2.5", true},
        {"frobnicate", false},
    };
    for (const auto& k : cases) {
        const std::string answer = c.Execute(k.line);
        // The expected position is 0 when the line is accepted and npos when it is refused, so a
        // refusal that mentions "ok" later in its text also fails.
        EXPECT_EQ(k.ok ? 0u : std::string::npos, answer.find("ok")) << k.line << " -> " << answer;
        if (!k.ok) {
            EXPECT_EQ(0u, answer.find("error")) << k.line;
        }
    }
}

TEST(ControlCommands, CommandsChangeTheBoard) {
    BoardSimulator sim;
    ControlCommands c(sim);
    c.Execute("input estop active");
    c.Execute("input limx active");
    c.Execute("session 9");
    BoardState s = sim.State();
    // Only the two bits under the mask 0x11 are compared; the byte's other bits are not checked
    // here.
    EXPECT_EQ(0x11, s.status.safety & 0x11) << "E-stop active and latched";
    EXPECT_EQ(9, s.status.session);
    // The status command's text must report the same two bits, written as hex.
    EXPECT_NE(std::string::npos, c.Execute("status").find("safety=0x11"));

    // E-stop is returned to rest before the restart, so the test can see that the restart alone
    // clears the latched bit.
    c.Execute("input estop rest");
    c.Execute("session off");
    // The number given to restart is kept as the reset cause that the diagnostics report.
    c.Execute("restart 9");
    s = sim.State();
    EXPECT_EQ(0, s.status.safety & 0x11) << "a restart clears the latch";
    EXPECT_EQ(0, s.status.session);
    EXPECT_EQ(9, s.diag.resetCause);
}

}  // namespace
