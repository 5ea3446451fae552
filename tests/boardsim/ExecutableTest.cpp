// quilm-boardsim as a program: it reports its port, answers the protocol, takes control commands
// on stdin, keeps running when stdin ends and stops cleanly on SIGTERM.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

// The path depends on the QUILM_BINARY_DIR macro, which must be defined when the test is compiled.
const char* kProgram = QUILM_BINARY_DIR "/tools/boardsim/quilm-boardsim";

// Runs the program as a child process, with its stdin and stdout each on a pipe. The destructor
// kills and reaps the child unless Terminate has already reaped it.
class Program {
public:
    explicit Program(std::vector<std::string> args) {
        int in[2], out[2];
        // If a pipe cannot be made, pid_ stays -1. Tests then fail at pid() > 0, and the
        // destructor sends no signal.
        if (pipe(in) != 0 || pipe(out) != 0) return;
        pid_ = fork();
        // In the child, the pipe ends are moved onto stdin and stdout, and the parent's ends are
        // closed.
        if (pid_ == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            close(in[1]);
            close(out[0]);
            // argv[0] is the program's own path; the strings in args stay alive until execv
            // replaces the process.
            std::vector<char*> argv{const_cast<char*>(kProgram)};
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(kProgram, argv.data());
            // If execv fails, the child exits with 127, which closes its output, so the readers
            // stop early with whatever they have.
            _exit(127);
        }
        // The parent closes the child's ends; without closing out[1], reads would never see
        // end-of-file when the child exits.
        close(in[0]);
        close(out[1]);
        toChild_ = in[1];
        fromChild_ = out[0];
    }
    ~Program() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (toChild_ >= 0) close(toChild_);
        if (fromChild_ >= 0) close(fromChild_);
    }
    // One line of its output, or "" after the timeout.
    std::string ReadLine(int timeoutMs = 10000) {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fromChild_, POLLIN, 0};
            // Polling in 50 ms slices lets the loop check the deadline. Reading one byte at a time
            // leaves anything after the newline for the next call.
            if (poll(&p, 1, 50) <= 0) continue;
            char c;
            // End-of-file or a read error returns the part of the line read so far.
            if (read(fromChild_, &c, 1) != 1) break;
            if (c == '\n') return line;
            line += c;
        }
        return line;
    }
    // Everything it writes until it closes its output.
    std::string ReadAll(int timeoutMs = 10000) {
        std::string all;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fromChild_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char buf[4096];
            const ssize_t n = read(fromChild_, buf, sizeof buf);
            // A read of 0 means the child closed its output, which ends the collection before the
            // deadline.
            if (n <= 0) break;
            all.append(buf, static_cast<size_t>(n));
        }
        return all;
    }
    // The result is dropped; a short or failed write shows up only as a missing answer.
    void Write(const std::string& text) { (void)!write(toChild_, text.data(), text.size()); }
    // Closing the write end gives the child end-of-file on stdin. Setting it to -1 stops the
    // destructor from closing it a second time.
    void CloseInput() {
        close(toChild_);
        toChild_ = -1;
    }
    // Sends SIGTERM and returns the exit status (-1 when it did not end in time).
    int Terminate() {
        kill(pid_, SIGTERM);
        // 400 checks at 25 ms give the program about 10 seconds to exit.
        for (int i = 0; i < 400; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                // Returns 0 only for a normal exit with status 0; death by a signal gives -2.
                return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return -1;
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int toChild_ = -1, fromChild_ = -1;
};

// A RequestStatus to the port and the safety byte of the answer (-1: no answer).
int SafetyByte(uint16_t port) {
    // Sends up to 20 requests over loopback UDP, waiting 250 ms for each, so a lost datagram or a
    // slow start costs about 5 seconds at most.
    const int fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const uint8_t request[8] = {0x9A, 0x3C, 1, 6, 0x2A, 0, 0, 0};
    int safety = -1;
    for (int attempt = 0; attempt < 20 && safety < 0; ++attempt) {
        sendto(fd, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 250) <= 0) continue;
        uint8_t reply[64];
        // Only a 42-byte reply whose byte 3 is 9 is accepted, and byte 26 of it is returned. Any
        // other datagram leads to another request.
        if (recv(fd, reply, sizeof reply, 0) == 42 && reply[3] == 9) safety = reply[26];
    }
    close(fd);
    return safety;
}

// With --help the program prints and then closes its output, so ReadAll returns everything it
// wrote.
TEST(BoardsimProgram, HelpDocumentsTheOptions) {
    Program p({"--help"});
    const std::string all = p.ReadAll();
    for (const char* option : {"--address", "--port", "--time-factor", "--queue", "--dead-man",
                               "--control-port", "--key-file", "restart", "neverheld"})
        EXPECT_NE(std::string::npos, all.find(option)) << option;
}

TEST(BoardsimProgram, AnswersTakesCommandsAndStopsOnSigterm) {
    // Its signing key goes into a folder of the test's own, not the working folder.
    char folder[] = "/tmp/quilm-simexe-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string keyFile = std::string(folder) + "/key.txt";
    // Port 0 leaves the choice of port to the program. The chosen port is read from after the last
    // colon of the first line.
    Program p({"--port", "0", "--key-file", keyFile});
    ASSERT_GT(p.pid(), 0);
    const std::string first = p.ReadLine();
    const auto colon = first.rfind(':');
    ASSERT_NE(std::string::npos, colon) << first;
    ASSERT_EQ(0u, first.find("quilm-boardsim listening on 127.0.0.1:")) << first;
    const uint16_t port = static_cast<uint16_t>(std::stoi(first.substr(colon + 1)));

    // Before any command the safety byte is 0, so the 0x11 seen afterwards comes from the E-stop
    // command.
    EXPECT_EQ(0, SafetyByte(port));
    p.Write("input estop active\n");
    EXPECT_EQ("ok", p.ReadLine());
    EXPECT_EQ(0x11, SafetyByte(port)) << "E-stop active and latched";
    p.Write("frobnicate\n");
    EXPECT_EQ(0u, p.ReadLine().find("error"));

    p.CloseInput();
    // The E-stop state stays latched and the port still answers after stdin is closed.
    EXPECT_EQ(0x11, SafetyByte(port)) << "still running after the end of stdin";
    // An exit status of 0 shows that SIGTERM led to a normal exit rather than a death by signal.
    EXPECT_EQ(0, p.Terminate());
    // unlink only succeeds if the program created the key at the path it was given.
    EXPECT_EQ(0, unlink(keyFile.c_str())) << "the key was kept in the file named";
    rmdir(folder);
}

}  // namespace
