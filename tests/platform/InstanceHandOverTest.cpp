/*
 * Tests the single-instance hand-over over a Unix domain socket: where the socket is placed, how a
 * later start asks the running listener to raise, and who may reach it. Each test runs with
 * XDG_RUNTIME_DIR pointed at a fresh private folder, which the fixture restores and deletes
 * afterwards. The listener is started with a callback and counted through an atomic, so each test
 * can check exactly how many raise requests reached the handler. Further tests cover an unbound
 * path, a stale socket file, a foreign user and an unknown request. A last test checks that
 * TerminationWatcher turns SIGTERM into a callback and restores the default action on Stop.
 */
#include "platform/InstanceHandOver.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace {

// A private runtime folder per test, set as XDG_RUNTIME_DIR while the test runs.
class HandOver : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place, hence the writable data() buffer, and
        // creates the folder with mode 0700.
        std::string tmpl = (std::filesystem::temp_directory_path() / "quilm-ho-XXXXXX").string();
        ASSERT_NE(nullptr, mkdtemp(tmpl.data()));
        dir = tmpl;
        // Whether the variable was set is kept apart from its value, so TearDown can tell unset
        // from empty and restore exactly one of them.
        const char* had = std::getenv("XDG_RUNTIME_DIR");
        previous = had ? had : "";
        hadRuntime = had != nullptr;
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    }
    void TearDown() override {
        if (hadRuntime)
            setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        std::filesystem::remove_all(dir, ec);
    }
    std::string dir;
    std::string previous;
    bool hadRuntime = false;
};

TEST_F(HandOver, SocketLivesInThePrivateRuntimeFolder) {
    EXPECT_EQ(dir + "/Quilm-alice.sock", platform::InstanceSocketPath("Quilm-alice"));
}

TEST_F(HandOver, RuntimeFolderOpenToOthersIsNotUsed) {
    // Opening the folder to group and others must make the path stop starting with dir; rfind(dir,
    // 0) returns 0 only on such a prefix.
    chmod(dir.c_str(), 0755);
    const std::string path = platform::InstanceSocketPath("Quilm-alice");
    EXPECT_NE(0u, path.rfind(dir, 0)) << path;  // falls back to /tmp/quilm-<uid>, or nothing
}

TEST_F(HandOver, LaterStartReachesTheRunningInstance) {
    const std::string path = platform::InstanceSocketPath("Quilm-test");
    std::atomic<int> raised{0};
    platform::InstanceListener listener;
    // raised is atomic so the count can be read here whatever thread the handler runs on.
    ASSERT_TRUE(listener.Start(path, [&] { ++raised; }));

    EXPECT_TRUE(platform::AskRunningInstanceToRaise(path, 10000));
    // A second request shows the listener keeps serving after the first connection.
    EXPECT_TRUE(platform::AskRunningInstanceToRaise(path, 10000));
    EXPECT_EQ(2, raised.load()) << "the handler runs before the reply";

    struct stat st {};
    ASSERT_EQ(0, stat(path.c_str(), &st));
    // Masking with 077 keeps only the group and other permission bits, which must all be clear.
    EXPECT_EQ(0, st.st_mode & 077) << "the socket is for its user only";

    listener.Stop();
    EXPECT_FALSE(std::filesystem::exists(path)) << "Stop removes the socket file";
    // With the listener stopped nobody answers, and the count must stay at 2.
    EXPECT_FALSE(platform::AskRunningInstanceToRaise(path, 2000));
    EXPECT_EQ(2, raised.load());
}

TEST_F(HandOver, AnotherUserCannotReachTheRunningInstance) {
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to start a process as another user";
    const std::string path = platform::InstanceSocketPath("Quilm-test");
    std::atomic<int> raised{0};
    platform::InstanceListener listener;
    ASSERT_TRUE(listener.Start(path, [&] { ++raised; }));
    // Opened up by mistake: the listener's own check of the peer's user still refuses.
    chmod(dir.c_str(), 0755);
    chmod(path.c_str(), 0666);
    const pid_t child = fork();
    if (child == 0) {
        // The group is dropped before the user, because once the user id is no longer root the
        // group can no longer be changed.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, path.c_str());
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            _exit(3);
        // The listener may already have hung up on us: no SIGPIPE, and a failed send is a pass.
        [[maybe_unused]] const ssize_t sent = send(fd, "raise\n", 6, MSG_NOSIGNAL);
        char reply[3];
        // Any reply byte means the listener answered a foreign user, reported as exit code 1.
        _exit(read(fd, reply, sizeof reply) > 0 ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    // WIFEXITED rules out a child killed by a signal before its exit code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "1: answered; 2: setuid failed; 3: no connect";
    EXPECT_EQ(0, raised.load());
}

TEST_F(HandOver, NothingListening) {
    // The three failures are a path with no socket file, an empty path, and a path longer than
    // sockaddr_un's sun_path can hold.
    EXPECT_FALSE(platform::AskRunningInstanceToRaise(dir + "/none.sock", 2000));
    EXPECT_FALSE(platform::AskRunningInstanceToRaise("", 2000));
    EXPECT_FALSE(platform::AskRunningInstanceToRaise(std::string(200, 'x'), 2000));
}

TEST_F(HandOver, StaleSocketFileOfACrashedInstanceIsReplaced) {
    const std::string path = platform::InstanceSocketPath("Quilm-test");
    {
        // A crashed instance leaves its bound socket file with nobody listening.
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, path.c_str());
        // bind creates the socket file; closing without listen leaves a file that refuses every
        // connection.
        ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
        close(fd);
    }
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(platform::AskRunningInstanceToRaise(path, 2000));

    std::atomic<int> raised{0};
    platform::InstanceListener listener;
    // Start must take over the path even though a file already exists there.
    ASSERT_TRUE(listener.Start(path, [&] { ++raised; }));
    EXPECT_TRUE(platform::AskRunningInstanceToRaise(path, 10000));
    EXPECT_EQ(1, raised.load());
}

TEST_F(HandOver, WrongRequestIsIgnored) {
    const std::string path = platform::InstanceSocketPath("Quilm-test");
    std::atomic<int> raised{0};
    platform::InstanceListener listener;
    ASSERT_TRUE(listener.Start(path, [&] { ++raised; }));
    // A client that sends something else gets no reply and triggers nothing; the listener keeps
    // serving later starts.
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, path.c_str());
        ASSERT_EQ(0, connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
        // Any line other than the raise request is unknown to the listener.
        ASSERT_EQ(6, write(fd, "close\n", 6));
        char c;
        // read returns 0 on end of file, which shows the listener closed the connection without
        // sending anything.
        EXPECT_EQ(0, read(fd, &c, 1)) << "closed without reply";
        close(fd);
    }
    EXPECT_EQ(0, raised.load());
    EXPECT_TRUE(platform::AskRunningInstanceToRaise(path, 10000));
    EXPECT_EQ(1, raised.load());
}

}  // namespace

#include "platform/TerminationSignal.h"

#include <csignal>

namespace {

TEST(TerminationWatcher, SigtermBecomesACall) {
    std::atomic<int> calls{0};
    platform::TerminationWatcher watcher;
    ASSERT_TRUE(watcher.Start([&] { ++calls; }));
    ASSERT_EQ(0, raise(SIGTERM));  // without the handler this would end the test process
    // The callback arrives asynchronously, so the test polls up to 1000 times at 10 ms rather than
    // checking once.
    for (int i = 0; i < 1000 && calls.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(1, calls.load());
    watcher.Stop();
    struct sigaction now {};
    // Passing nullptr as the new action makes sigaction only read the current handler.
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(SIG_DFL, now.sa_handler) << "Stop gives SIGTERM its default action back";
}

}  // namespace
