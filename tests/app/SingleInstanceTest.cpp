// The real quilm binary, started twice by the same user in a working folder of its own.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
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
#include <vector>

#include "platform/InstanceHandOver.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One user's world in a temporary folder: the home folder (the single-instance lock), the
// private runtime folder (the hand-over socket) and the working folder (settings and logs).
class QuilmInstances : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(nullptr, std::getenv("DISPLAY")) << "GUI test: run it under xvfb-run";
        std::string tmpl = (fs::temp_directory_path() / "quilm-app-XXXXXX").string();
        ASSERT_NE(nullptr, mkdtemp(tmpl.data()));
        root = tmpl;
        fs::create_directories(root / "home");
        fs::create_directories(root / "run");
        fs::create_directories(root / "work");
        chmod((root / "run").c_str(), 0700);
        socketPath = (root / "run" / ("Quilm-" + UserName() + ".sock")).string();
    }
    void TearDown() override {
        for (pid_t pid : started) {
            if (waitpid(pid, nullptr, WNOHANG) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    static std::string UserName() {
        // What wxGetUserId() gives on Linux: the login name of the real user.
        const passwd* pw = getpwuid(getuid());
        return pw ? pw->pw_name : std::to_string(getuid());
    }

    // Starts quilm in the working folder; its stderr goes to the file `log`.
    pid_t Start(const std::string& log) {
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir((root / "work").c_str()) != 0)
                _exit(120);
            setenv("HOME", (root / "home").c_str(), 1);
            setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
            const int fd = open((root / log).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0)
                dup2(fd, 2);
            execl(QUILM_APP_BINARY, QUILM_APP_BINARY, static_cast<char*>(nullptr));
            _exit(127);
        }
        started.push_back(pid);
        return pid;
    }

    // Polls for the end of a process; false when it is still running after the wait.
    static bool WaitExit(pid_t pid, int& status, std::chrono::seconds wait) {
        const auto until = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < until) {
            if (waitpid(pid, &status, WNOHANG) == pid)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // The first instance listens once its window is up.
    bool WaitListening(pid_t pid, std::chrono::seconds wait) {
        const auto until = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < until) {
            if (fs::exists(socketPath))
                return true;
            if (waitpid(pid, nullptr, WNOHANG) == pid)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    fs::path root;
    std::string socketPath;
    std::vector<pid_t> started;
};

TEST_F(QuilmInstances, SecondStartHandsOverAndLeavesTheFirstInstancesLogs) {
    const fs::path work = root / "work";
    // Logs of an earlier run: the first start deletes them; the crash log accumulates.
    std::ofstream(work / "Quilm_DiagLog.txt") << "old run\n";
    std::ofstream(work / "Quilm_MandoLog.txt") << "old run\n";
    std::ofstream(work / "feed_crash.txt") << "FeedThread unknown exception\n";

    const pid_t first = Start("first.err");
    ASSERT_TRUE(WaitListening(first, std::chrono::seconds(120)))
        << "the first instance did not come up:\n"
        << ReadFile(root / "first.err");
    EXPECT_FALSE(fs::exists(work / "Quilm_DiagLog.txt"));
    EXPECT_FALSE(fs::exists(work / "Quilm_MandoLog.txt"));
    EXPECT_EQ("FeedThread unknown exception\n", ReadFile(work / "feed_crash.txt"));

    // The running instance's logs, as if it had switched them on.
    std::ofstream(work / "Quilm_DiagLog.txt") << "[CONN]\tfirst instance\n";
    std::ofstream(work / "Quilm_MandoLog.txt") << "[MANDO]\t0ms\tfirst instance\n";

    for (const char* err : {"second.err", "third.err"}) {
        const pid_t later = Start(err);
        int status = 0;
        ASSERT_TRUE(WaitExit(later, status, std::chrono::seconds(120)))
            << "a later start must end by itself";
        EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_NE(std::string::npos, ReadFile(root / err).find("brought to the front"))
            << "the running instance did not confirm the hand-over:\n"
            << ReadFile(root / err);
        EXPECT_EQ(0, waitpid(first, nullptr, WNOHANG)) << "the first instance must keep running";
    }
    EXPECT_EQ("[CONN]\tfirst instance\n", ReadFile(work / "Quilm_DiagLog.txt"));
    EXPECT_EQ("[MANDO]\t0ms\tfirst instance\n", ReadFile(work / "Quilm_MandoLog.txt"));

    // SIGTERM closes the window and the application ends cleanly, releasing the socket.
    kill(first, SIGTERM);
    int status = 0;
    ASSERT_TRUE(WaitExit(first, status, std::chrono::seconds(120)));
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(0, WEXITSTATUS(status)) << ReadFile(root / "first.err");
    EXPECT_FALSE(fs::exists(socketPath));

    EXPECT_TRUE(fs::is_empty(root / "home")) << "lock and socket live in the runtime folder";

    // The lock is free again: the next start keeps running.
    const pid_t next = Start("next.err");
    ASSERT_TRUE(WaitListening(next, std::chrono::seconds(120))) << ReadFile(root / "next.err");
    kill(next, SIGTERM);
    ASSERT_TRUE(WaitExit(next, status, std::chrono::seconds(120)));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(QuilmInstances, CrashedInstanceDoesNotBlockTheNextStart) {
    const pid_t first = Start("first.err");
    ASSERT_TRUE(WaitListening(first, std::chrono::seconds(120))) << ReadFile(root / "first.err");
    kill(first, SIGKILL);  // no clean exit: the lock file and the socket file stay behind
    int status = 0;
    ASSERT_TRUE(WaitExit(first, status, std::chrono::seconds(120)));
    ASSERT_TRUE(fs::exists(socketPath));

    const pid_t next = Start("next.err");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < until &&
           !platform::AskRunningInstanceToRaise(socketPath, 2000)) {
        ASSERT_EQ(0, waitpid(next, &status, WNOHANG))
            << "the next start ended instead of running:\n"
            << ReadFile(root / "next.err");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(platform::AskRunningInstanceToRaise(socketPath, 10000))
        << ReadFile(root / "next.err");
    kill(next, SIGTERM);
    ASSERT_TRUE(WaitExit(next, status, std::chrono::seconds(120)));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
