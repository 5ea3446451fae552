// The real quilm binary: the self-test switch on its command line, and a forced close (SIGTERM)
// that saves the settings and shuts down without asking.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class QuilmWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(nullptr, std::getenv("DISPLAY")) << "GUI test: run it under xvfb-run";
        std::string tmpl = (fs::temp_directory_path() / "quilm-frame-XXXXXX").string();
        ASSERT_NE(nullptr, mkdtemp(tmpl.data()));
        root = tmpl;
        for (const char* d : {"home", "run", "work"})
            fs::create_directories(root / d);
        chmod((root / "run").c_str(), 0700);
    }
    void TearDown() override {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    void Start(const char* a1, const char* a2, const char* a3, const char* a4) {
        pid = fork();
        if (pid == 0) {
            if (chdir((root / "work").c_str()) != 0)
                _exit(120);
            setenv("HOME", (root / "home").c_str(), 1);
            setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
            const int fd = open((root / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0)
                dup2(fd, 2);
            execl(QUILM_APP_BINARY, QUILM_APP_BINARY, a1, a2, a3, a4, static_cast<char*>(nullptr));
            _exit(127);
        }
    }

    // Polls until `done` holds or the process ends; false on a timeout.
    template <typename Done>
    bool WaitFor(Done done, std::chrono::seconds wait) {
        const auto until = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < until) {
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    fs::path root;
    pid_t pid = -1;
};

TEST_F(QuilmWindow, SelfTestSwitchThenForcedCloseSavesAndEndsCleanly) {
    const fs::path work = root / "work";
    Start("--selftest-run-placa", "127.0.0.1", "missing.nc", "120");
    // The window is up once it listens for later starts (the hand-over socket exists).
    const auto listening = [&] {
        for (const auto& entry : fs::directory_iterator(root / "run")) {
            if (entry.path().extension() == ".sock")
                return true;
        }
        return false;
    };
    ASSERT_TRUE(WaitFor(listening, std::chrono::seconds(120)))
        << ReadAll(root / "err.txt");
    EXPECT_FALSE(fs::exists(work / "settings.ini"));

    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_TRUE(WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; },
                        std::chrono::seconds(120)))
        << "a forced close must not wait for an answer";
    pid = -1;
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(0, WEXITSTATUS(status)) << ReadAll(root / "err.txt");
    EXPECT_NE(std::string::npos, ReadAll(work / "settings.ini").find("XStepsPerMm"))
        << "the close saves the settings";
    // Diagnostic lines reach the disk at the latest when the program ends.
    const std::string diag = ReadAll(work / "Quilm_DiagLog.txt");
    EXPECT_NE(std::string::npos, diag.find("[SELFTEST]\tmodo --selftest-run-placa ACTIVO"))
        << diag;
    EXPECT_EQ(std::string::npos, diag.find("[DIALOGO]"))
        << "a forced close asks nothing";
}

}  // namespace
