// The real quilm binary killed (SIGKILL) in the middle of a job against the board simulator:
// nothing more comes from the PC, and the board's dead-man stops the machine and switches the
// torch off; nothing moves after that. The job runs in self-test mode, which connects and runs a
// program from the command line.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "QuilmProcess.h"
#include "boardsim/BoardSimulator.h"
#include "boardsim/SimSession.h"
#include "common/WaitScale.h"
#include "link/WireProtocol.h"

namespace {

using namespace std::chrono_literals;

bool Moving(const boardsim::BoardState& b) { return (b.status.flags & kFlagMotionActive) != 0; }

TEST(KilledApplication, TheBoardsDeadManStopsTheMachineAndNothingMovesAfter) {
    ASSERT_NE(nullptr, std::getenv("DISPLAY")) << "GUI test: run it under xvfb-run";
    boardsim::SimOptions options;
    options.deadManMs = TestDeadManMs();
    boardsim::BoardSimulator sim(options);
    sim.SetSessionSide(std::make_unique<boardsim::SimSession>());
    std::string error;
    ASSERT_TRUE(sim.Start(&error)) << error;
    QuilmProcess app;
    app.WriteFile("settings.ini",
                  "[Connectivity]\nIP=127.0.0.1\nPort=" + std::to_string(sim.Port()) + "\n");
    // One long cut with the torch on: about 10 s of motion.
    app.WriteFile("job.nc", "G21 G90\nM3 S1000\nG1 X200 Y0 F1200\nM5\n");
    app.Start({"--selftest-run-placa", "127.0.0.1", "job.nc", "90"});

    const bool cutting = sim.WaitUntil(
        [](const boardsim::BoardState& b) { return Moving(b) && b.positionMm[0] > 2 && b.outputs[0]; },
        120s);
    ASSERT_TRUE(cutting) << "the application never got the board cutting\n" << app.Stderr();
    ASSERT_FALSE(sim.State().status.safety & kSafetyDeadMan);
    kill(app.Pid(), SIGKILL);
    int status = 0;
    ASSERT_TRUE(app.WaitForExit(status, 10s));
    ASSERT_TRUE(WIFSIGNALED(status)) << "the application ended by itself before the kill";

    ASSERT_TRUE(sim.WaitUntil(
        [](const boardsim::BoardState& b) { return (b.status.safety & kSafetyDeadMan) != 0; }, 5s))
        << "no dead-man stop";
    const boardsim::BoardState stopped = sim.State();
    EXPECT_FALSE(Moving(stopped));
    EXPECT_EQ(0, stopped.status.queueFill) << "the queue is dropped with the stop";
    EXPECT_FALSE(stopped.outputs[0] || stopped.outputs[1] || stopped.outputs[2])
        << "the dead-man switches the outputs off";
    EXPECT_EQ(0, stopped.spindlePermille);
    EXPECT_LT(stopped.positionMm[0], 200) << "the job did not run to its end";
    // Nothing moves after the stop, and nothing was executed after it.
    const size_t executed = sim.Trace().size();
    std::this_thread::sleep_for(1s);
    const boardsim::BoardState later = sim.State();
    EXPECT_EQ(stopped.positionMm[0], later.positionMm[0]) << "motion after the dead-man stop";
    EXPECT_EQ(stopped.positionMm[1], later.positionMm[1]);
    EXPECT_EQ(stopped.positionMm[2], later.positionMm[2]);
    EXPECT_FALSE(Moving(later));
    EXPECT_EQ(executed, sim.Trace().size());
    sim.Stop();
}

}  // namespace
