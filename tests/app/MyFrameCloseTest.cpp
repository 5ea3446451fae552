// The real quilm binary: the self-test switch on its command line, and a forced close (SIGTERM)
// that saves the settings and shuts down without asking.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "QuilmProcess.h"

namespace {

TEST(QuilmWindow, SelfTestSwitchThenForcedCloseSavesAndEndsCleanly) {
    ASSERT_NE(nullptr, std::getenv("DISPLAY")) << "GUI test: run it under xvfb-run";
    QuilmProcess app;
    app.Start({"--selftest-run-placa", "127.0.0.1", "missing.nc", "120"});
    ASSERT_TRUE(QuilmProcess::WaitFor([&] { return app.Listening(); }, std::chrono::seconds(120)))
        << app.Stderr();
    EXPECT_FALSE(std::filesystem::exists(app.Work() / "settings.ini"));

    kill(app.Pid(), SIGTERM);
    int status = 0;
    ASSERT_TRUE(app.WaitForExit(status, std::chrono::seconds(120)))
        << "a forced close must not wait for an answer";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(0, WEXITSTATUS(status)) << app.Stderr();
    EXPECT_NE(std::string::npos, app.Read("settings.ini").find("XStepsPerMm"))
        << "the close saves the settings";
    // Diagnostic lines reach the disk at the latest when the program ends.
    const std::string diag = app.Read("Quilm_DiagLog.txt");
    EXPECT_NE(std::string::npos, diag.find("[SELFTEST]\tmodo --selftest-run-placa ACTIVO"))
        << diag;
    // The self-test may have logged its connect's notices; the close asks nothing.
    EXPECT_EQ(std::string::npos, diag.find("Close Quilm?")) << "a forced close asks nothing";
}

}  // namespace
