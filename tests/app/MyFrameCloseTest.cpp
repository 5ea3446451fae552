// The real quilm binary: the self-test switch on its command line, and a forced close (SIGTERM)
// that saves the settings and shuts down without asking, also while a box waits for an answer
// and when the save cannot write settings.ini.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <memory>
#include <cstdlib>
#include <string>
#include <vector>

#include "QuilmProcess.h"
#include "X11Windows.h"
#include "common/WaitScale.h"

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

// A tmpfs mounted on a folder that can be switched to read-only while a process works in it;
// unmounted when it goes. Mounting needs root; Problem() says why it could not be made.
class ReadOnlySwitchableFolder {
  public:
    explicit ReadOnlySwitchableFolder(const std::filesystem::path& path) : path_(path) {
        if (mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=1024k,mode=0755") != 0)
            problem_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
        else
            mounted_ = true;
    }
    ~ReadOnlySwitchableFolder() {
        if (mounted_)
            umount2(path_.c_str(), MNT_DETACH);
    }
    ReadOnlySwitchableFolder(const ReadOnlySwitchableFolder&) = delete;
    ReadOnlySwitchableFolder& operator=(const ReadOnlySwitchableFolder&) = delete;
    const std::string& Problem() const { return problem_; }
    bool SetReadOnly() const {
        return mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

  private:
    std::filesystem::path path_;
    std::string problem_;
    bool mounted_ = false;
};

// The close's save cannot write settings.ini when SIGTERM arrives: the failure goes to stderr and
// the process ends all the same, within a few seconds, instead of waiting behind a warning box
// that no one answers. (On the old code the warning box stayed and the process never ended.)
TEST(QuilmWindow, SigtermWithAnUnwritableSettingsFileEndsTheProcess) {
    ASSERT_NE(nullptr, std::getenv("DISPLAY")) << "GUI test: run it under xvfb-run";
    // A negative tool offset would be refused by the probe page at every save.
    std::string settings = QuilmProcess::ReadAll(QUILM_SOURCE_DIR
                                                 "/tests/core/fixtures/settings/full.ini");
    ASSERT_NE(std::string::npos, settings.find("Language=fr"));
    settings.replace(settings.find("Language=fr"), 11, "Language=en");
    const size_t offset = settings.find("ToolOffsetYmm=");
    ASSERT_NE(std::string::npos, offset);
    if (settings[offset + 14] == '-')
        settings.erase(offset + 14, 1);
    enum class Way { Directory, ReadOnlyFile, ReadOnlyDisk };
    const struct Case {
        const char* name;
        Way way;
        const char* told;  // on stderr; null: nothing to tell
    } cases[] = {
        {"settings.ini a directory", Way::Directory, "settings.ini could not be written"},
        // A process running as root still replaces a read-only file.
        {"settings.ini read-only", Way::ReadOnlyFile,
         geteuid() != 0 ? "settings.ini could not be written" : nullptr},
        {"the working folder's disk read-only", Way::ReadOnlyDisk,
         "settings.ini could not be written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuilmProcess app;
        std::unique_ptr<ReadOnlySwitchableFolder> disk;
        if (c.way == Way::ReadOnlyDisk) {
            disk = std::make_unique<ReadOnlySwitchableFolder>(app.Work());
            if (!disk->Problem().empty()) {
                std::cout << "row skipped: " << disk->Problem() << "\n";
                continue;
            }
        }
        app.WriteFile("settings.ini", settings);
        app.Start({});
        ASSERT_TRUE(
            QuilmProcess::WaitFor([&] { return app.Listening(); }, std::chrono::seconds(120)))
            << app.Stderr();
        const std::filesystem::path file = app.Work() / "settings.ini";
        switch (c.way) {
            case Way::Directory:
                std::filesystem::remove(file);
                std::filesystem::create_directory(file);
                break;
            case Way::ReadOnlyFile:
                std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                                       std::filesystem::perms::group_read |
                                                       std::filesystem::perms::others_read);
                break;
            case Way::ReadOnlyDisk:
                ASSERT_TRUE(disk->SetReadOnly()) << std::strerror(errno);
                break;
        }

        kill(app.Pid(), SIGTERM);
        int status = 0;
        // A bound on the process's liveness, not a measure of its speed.
        ASSERT_TRUE(app.WaitForExit(status, std::chrono::seconds(5 * QUILM_WAIT_SCALE)))
            << "the process does not end after SIGTERM\n" << app.Stderr();
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(0, WEXITSTATUS(status)) << app.Stderr();
        if (c.told != nullptr) {
            EXPECT_NE(std::string::npos, app.Stderr().find(c.told)) << app.Stderr();
        }
        if (c.way != Way::Directory) {
            EXPECT_NE(std::string::npos, app.Read("settings.ini").find("XStepsPerMm"))
                << "settings.ini is gone or empty";
        }
    }
}

}  // namespace
