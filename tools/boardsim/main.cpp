// quilm-boardsim: the simulated controller board as a program of its own.
//
// It listens for the board protocol on the given address and port and takes control commands
// (ControlCommands) from stdin and, when asked, from a UDP control socket bound to 127.0.0.1.
// It runs until SIGINT or SIGTERM; the end of stdin does not stop it, so it can run in the
// background.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "boardsim/BoardSimulator.h"
#include "boardsim/ControlCommands.h"
#include "boardsim/SimDiscovery.h"
#include "boardsim/SimSession.h"

namespace {

// Set only by OnSignal; the main loop checks it on each turn, and the 200 ms poll timeout bounds
// how long a SIGINT or SIGTERM waits to be noticed.
volatile std::sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }

// The control command list comes from ControlCommands::HelpText through the final %s, so the usage
// text follows whatever commands that class accepts.
void PrintHelp() {
    std::printf(
        "Usage: quilm-boardsim [options]\n"
        "Simulates the Quilm controller board on a UDP port.\n\n"
        "  --address A        address to listen on (default 127.0.0.1)\n"
        "  --port P           UDP port (default 2055; 0 picks a free one)\n"
        "  --time-factor F    simulated seconds per real second (default 1)\n"
        "  --queue N          segment queue capacity (default 256)\n"
        "  --dead-man MS      stop when the PC is silent this long while moving (default 500,"
        " 0 = off)\n"
        "  --control-port P   also take control commands as UDP datagrams on 127.0.0.1:P\n"
        "  --discovery BITS   also answer the LAN discovery's broadcasts on the board's subnet\n"
        "                     (prefix length BITS, e.g. 24; the address must be the board's own\n"
        "                     address on that network, not 127.0.0.1)\n"
        "  --key-file PATH    keep the board's signing key in this file (default\n"
        "                     quilm-boardsim-key.txt in the working folder): every start with\n"
        "                     the same file is the same board for a PC that pinned its key\n"
        "  --no-stdin         do not read control commands from stdin\n"
        "  --quiet            do not print command answers\n"
        "  --exit-with-parent stop when the starting process ends (scripts/run)\n"
        "  --help             this text\n\n"
        "Control commands (stdin, one per line, or one per datagram):\n%s",
        boardsim::ControlCommands::HelpText());
}

// Base-10 parse that fails on trailing text or on values outside [min, max]: "80x" stops at 'x'
// and fails, and "70000" for a port fails the max check.
bool ParseInt(const char* text, long min, long max, long& out) {
    char* end = nullptr;
    out = std::strtol(text, &end, 10);
    return end && *end == '\0' && out >= min && out <= max;
}

// Returns a bound UDP descriptor that the caller owns and must close, or -1 if socket or bind
// fails.
int OpenControlSocket(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // control stays on this machine
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int main(int argc, char** argv) {
    boardsim::SimOptions options;
    options.port = 2055;
    long controlPort = -1;
    long discoveryBits = -1;
    bool readStdin = true, quiet = false;
    std::string keyFile = "quilm-boardsim-key.txt";
    // An option whose value is missing or fails ParseInt matches no branch and falls through to
    // the bad-option error, so "--port 70000" exits with status 2.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        long n = 0;
        if (a == "--help" || a == "-h") {
            PrintHelp();
            return 0;
        } else if (a == "--address" && hasValue) {
            options.address = argv[++i];
        } else if (a == "--port" && hasValue && ParseInt(argv[i + 1], 0, 65535, n)) {
            options.port = static_cast<uint16_t>(n);
            ++i;
        } else if (a == "--time-factor" && hasValue) {
            // atof gives 0 for text that is not a number, so "--time-factor abc" is caught by the
            // check below.
            options.timeFactor = std::atof(argv[++i]);
            if (options.timeFactor <= 0) {
                std::fprintf(stderr, "quilm-boardsim: the time factor must be above 0\n");
                return 2;
            }
        } else if (a == "--queue" && hasValue && ParseInt(argv[i + 1], 1, 1000000, n)) {
            options.queueCapacity = static_cast<size_t>(n);
            ++i;
        } else if (a == "--dead-man" && hasValue && ParseInt(argv[i + 1], 0, 3600000, n)) {
            options.deadManMs = static_cast<int>(n);
            ++i;
        } else if (a == "--control-port" && hasValue && ParseInt(argv[i + 1], 0, 65535, n)) {
            controlPort = n;
            ++i;
        } else if (a == "--discovery" && hasValue && ParseInt(argv[i + 1], 1, 31, n)) {
            discoveryBits = n;
            ++i;
        } else if (a == "--key-file" && hasValue) {
            keyFile = argv[++i];
        } else if (a == "--no-stdin") {
            readStdin = false;
        } else if (a == "--quiet") {
            quiet = true;
        } else if (a == "--exit-with-parent") {
            // The parent is the shell that execs into Quilm: the signal comes when Quilm ends.
            const pid_t parent = getppid();
            // The parent pid is read before prctl because, if the parent ended first, the process
            // is reparented and the death signal would never arrive; the second getppid catches
            // that and exits at once.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) return 0;
        } else {
            std::fprintf(stderr, "quilm-boardsim: bad option %s (try --help)\n", a.c_str());
            return 2;
        }
    }

    // The key file must be loaded into the session before the session is handed to the simulator
    // and before Start, so the board presents the same signing key from its first packet.
    boardsim::BoardSimulator sim(options);
    std::string error;
    auto session = std::make_unique<boardsim::SimSession>();
    if (!session->UseKeyFile(keyFile, &error)) {
        std::fprintf(stderr, "quilm-boardsim: %s\n", error.c_str());
        return 1;
    }
    sim.SetSessionSide(std::move(session));
    if (!sim.Start(&error)) {
        std::fprintf(stderr, "quilm-boardsim: %s\n", error.c_str());
        return 1;
    }
    std::unique_ptr<boardsim::SimDiscovery> discovery;
    if (discoveryBits > 0) {
        in_addr own{};
        if (inet_pton(AF_INET, sim.Address().c_str(), &own) != 1 ||
            (ntohl(own.s_addr) >> 24) == 127) {
            std::fprintf(stderr, "quilm-boardsim: --discovery needs the board's own LAN address "
                                 "(--address), not a loopback one\n");
            return 2;
        }
        // For example, BITS 24 gives 0xFFFFFF00; the address and the mask are both passed in host
        // byte order.
        const uint32_t mask = ~uint32_t{0} << (32 - discoveryBits);
        discovery = std::make_unique<boardsim::SimDiscovery>(sim, ntohl(own.s_addr), mask);
        if (!discovery->Start(&error)) {
            std::fprintf(stderr, "quilm-boardsim: discovery: %s\n", error.c_str());
            return 1;
        }
    }
    int control = -1;
    if (controlPort >= 0) {
        control = OpenControlSocket(static_cast<uint16_t>(controlPort));
        if (control < 0) {
            std::fprintf(stderr, "quilm-boardsim: cannot bind the control port %ld\n",
                         controlPort);
            return 1;
        }
    }
    // Handlers are installed only after setup succeeds, so a signal during startup still ends the
    // process the default way.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // The simulator reports the address and port it actually bound, which matters with --port 0.
    std::printf("quilm-boardsim listening on %s:%u\n", sim.Address().c_str(), sim.Port());
    std::fflush(stdout);

    boardsim::ControlCommands commands(sim);
    std::string pending;
    while (!gStop) {
        pollfd fds[2];
        int n = 0;
        // The poll set is rebuilt on every turn because readStdin can turn false once stdin
        // reaches its end.
        if (readStdin) fds[n++] = {STDIN_FILENO, POLLIN, 0};
        if (control >= 0) fds[n++] = {control, POLLIN, 0};
        // With neither stdin nor a control socket, the loop only sleeps until a signal sets gStop.
        if (n == 0) {
            usleep(100 * 1000);
            continue;
        }
        // Timeouts and errors such as EINTR from a signal both return to the top of the loop,
        // where gStop is checked.
        if (poll(fds, n, 200) <= 0) continue;
        for (int i = 0; i < n; ++i) {
            // POLLHUP is included so that a closed stdin is still read; that read returns 0 and
            // switches stdin off.
            if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
            if (fds[i].fd == STDIN_FILENO) {
                char buf[1024];
                const ssize_t got = read(STDIN_FILENO, buf, sizeof buf);
                if (got <= 0) {
                    readStdin = false;  // end of input: keep simulating
                    continue;
                }
                // Input can arrive in partial lines, so bytes collect in pending and only complete
                // lines are executed; text after the last newline waits for more input.
                pending.append(buf, static_cast<size_t>(got));
                size_t eol;
                while ((eol = pending.find('\n')) != std::string::npos) {
                    // Each line's answer is printed before the next line runs, so answers keep the
                    // order of the commands.
                    const std::string answer = commands.Execute(pending.substr(0, eol));
                    pending.erase(0, eol + 1);
                    if (!quiet) std::printf("%s\n", answer.c_str());
                    std::fflush(stdout);
                }
            } else {
                char buf[1024];
                sockaddr_in from{};
                socklen_t len = sizeof from;
                // One datagram holds exactly one command; anything past 1023 bytes is dropped by
                // the receive.
                const ssize_t got = recvfrom(control, buf, sizeof buf - 1, 0,
                                             reinterpret_cast<sockaddr*>(&from), &len);
                if (got <= 0) continue;
                std::string line(buf, static_cast<size_t>(got));
                // Trailing CR and LF are stripped, so "status\r\n" runs as "status".
                while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                    line.pop_back();
                std::string answer = commands.Execute(line);
                // Large answers (trace, log) are cut to what one datagram carries.
                if (answer.size() > 60000) answer.resize(60000);
                // The answer goes back to the sender's address and port, and a failed send is not
                // reported.
                sendto(control, answer.data(), answer.size(), 0,
                       reinterpret_cast<sockaddr*>(&from), len);
            }
        }
    }
    // The control socket is closed before the simulator stops, and the discovery object is
    // destroyed when main returns, before the simulator.
    if (control >= 0) close(control);
    sim.Stop();
    return 0;
}
