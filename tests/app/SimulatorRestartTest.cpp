// Two starts of the simulator program in a row in the same working folder are the same board: it
// keeps its signing key in quilm-boardsim-key.txt there, so the key this PC pinned in
// board_keys.txt at the first start still matches at the second, and the real quilm binary
// moves the machine both times (an unattended job runs to its PASS). Regression: every start
// made a new key under the same identifier, and the second session was refused.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "QuilmProcess.h"

namespace {

using namespace std::chrono_literals;

// quilm-boardsim started in `folder` on a free port; stopped with SIGTERM when it goes.
class SimulatorProgram {
  public:
    explicit SimulatorProgram(const std::filesystem::path& folder) {
        int out[2];
        if (pipe(out) != 0)
            return;
        const std::string program = QUILM_BINARY_DIR "/tools/boardsim/quilm-boardsim";
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(folder.c_str()) != 0)
                _exit(120);
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            execl(program.c_str(), program.c_str(), "--port", "0", "--no-stdin", "--quiet",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        output_ = out[0];
    }
    ~SimulatorProgram() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0)
            close(output_);
    }
    SimulatorProgram(const SimulatorProgram&) = delete;
    SimulatorProgram& operator=(const SimulatorProgram&) = delete;

    // The port of its "quilm-boardsim listening on 127.0.0.1:PORT" line; 0 when none came.
    int Port() {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{output_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            char c;
            if (read(output_, &c, 1) != 1)
                return 0;
            if (c == '\n')
                break;
            line += c;
        }
        const auto colon = line.rfind(':');
        return colon == std::string::npos ? 0 : std::stoi(line.substr(colon + 1));
    }

  private:
    pid_t pid_ = -1;
    int output_ = -1;
};

TEST(SimulatorRestart, TwoStartsInTheSameFolderAreTheSameBoardAndBothMoveTheMachine) {
    ASSERT_NE(nullptr, std::getenv("DISPLAY")) << "GUI test: run it under xvfb-run";
    QuilmProcess app;
    app.WriteFile("job.nc", "G21 G90\nG1 X5 Y5 F1200\nG1 X0 Y0\nM30\n");
    std::string pins;
    for (int start = 1; start <= 2; ++start) {
        SimulatorProgram sim(app.Work());
        const int port = sim.Port();
        ASSERT_GT(port, 0) << "start " << start;
        app.WriteFile("settings.ini",
                      "[Connectivity]\nIP=127.0.0.1\nPort=" + std::to_string(port) + "\n");
        app.Start({"--selftest-run-placa", "127.0.0.1", "job.nc", "60"});
        int status = -1;
        ASSERT_TRUE(app.WaitForExit(status, 120s)) << "start " << start << "\n" << app.Stderr();
        const std::string result = app.Read("selftest_placa_result.txt");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "start " << start << ": " << result;
        EXPECT_EQ(0u, result.rfind("PASS\n", 0)) << "start " << start << ": " << result;
        if (start == 1)
            pins = app.Read("board_keys.txt");
    }
    EXPECT_FALSE(pins.empty()) << "the first session pinned the board's key";
    EXPECT_EQ(app.Read("board_keys.txt"), pins) << "the second start signs with the same key";
    EXPECT_TRUE(std::filesystem::exists(app.Work() / "quilm-boardsim-key.txt"));
}

}  // namespace
