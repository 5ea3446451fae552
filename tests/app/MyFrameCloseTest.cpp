// The real quilm binary: the self-test switch on its command line, and a forced close (SIGTERM)
// that saves the settings and shuts down without asking, also while a box waits for an answer.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "QuilmProcess.h"
#include "X11Windows.h"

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

// The close's question is on the screen (the title bar's close was pressed) when the session
// ends: the process must still save and end with status 0, not wait for the box's answer.
TEST(QuilmWindow, SigtermWhileABoxWaitsSavesAndEndsTheProcess) {
    ASSERT_NE(nullptr, std::getenv("DISPLAY")) << "GUI test: run it under xvfb-run";
    X11Windows x;
    ASSERT_TRUE(x.Open());
    QuilmProcess app;
    app.Start({});
    ASSERT_TRUE(QuilmProcess::WaitFor([&] { return app.Listening(); }, std::chrono::seconds(120)))
        << app.Stderr();
    std::vector<X11Windows::TopLevel> shown;
    ASSERT_TRUE(QuilmProcess::WaitFor(
        [&] {
            shown = x.Shown(app.Pid());
            return shown.size() == 1;
        },
        std::chrono::seconds(60)))
        << "the main window is not on the screen";
    ASSERT_FALSE(shown[0].transient);
    EXPECT_FALSE(std::filesystem::exists(app.Work() / "settings.ini"));

    x.AskToClose(shown[0].id);
    ASSERT_TRUE(QuilmProcess::WaitFor(
        [&] {
            shown = x.Shown(app.Pid());
            return shown.size() == 2 && (shown[0].transient || shown[1].transient);
        },
        std::chrono::seconds(60)))
        << "the close's question did not appear\n" << app.Stderr();
    EXPECT_TRUE(QuilmProcess::KeepScreenshot("sigterm-box-open"));

    kill(app.Pid(), SIGTERM);
    int status = 0;
    ASSERT_TRUE(app.WaitForExit(status, std::chrono::seconds(60)))
        << "the process waits for the box to be answered";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n"
                                   << app.Stderr();
    EXPECT_EQ(0, WEXITSTATUS(status)) << app.Stderr();
    EXPECT_NE(std::string::npos, app.Read("settings.ini").find("XStepsPerMm"))
        << "the close saves the settings";
    // The instance's lock and hand-over socket are gone, as after an ordinary end.
    EXPECT_TRUE(std::filesystem::is_empty(app.Root() / "run"));
}

}  // namespace
