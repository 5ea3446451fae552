/*
 * Plays the board's USB serial port on a pseudo-terminal. Start opens the master, keeps the slave
 * open and starts Run, which reads the master and writes the configured answer, preceded once by
 * the preamble, for every "?" byte; Stop ends and joins the thread, then closes both descriptors.
 */
#include "boardsim/SimSerial.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace boardsim {

SimSerial::SimSerial() = default;

SimSerial::~SimSerial() {
    Stop();
}

bool SimSerial::Start() {
    // A second Start while running keeps the existing terminal and path.
    if (running_)
        return true;
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        // Stop closes whichever descriptor was opened; no thread has been started yet.
        Stop();
        return false;
    }
    // Non-blocking, so a write to a full terminal returns EAGAIN instead of stalling the thread
    // and with it Stop.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    slave_ = ptsname(master_);
    slaveKeep_ = open(slave_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slaveKeep_ < 0) {
        Stop();
        return false;
    }
    // Raw from the start: no echo of the "?" back to the application, no line editing.
    termios t{};
    if (tcgetattr(slaveKeep_, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(slaveKeep_, TCSANOW, &t);
    }
    running_ = true;
    thread_ = std::thread(&SimSerial::Run, this);
    return true;
}

void SimSerial::Stop() {
    running_ = false;
    if (thread_.joinable())
        thread_.join();
    if (slaveKeep_ >= 0)
        close(slaveKeep_);
    if (master_ >= 0)
        close(master_);
    slaveKeep_ = master_ = -1;
}

void SimSerial::SetAnswer(const std::string& line) {
    std::lock_guard<std::mutex> g(lock_);
    answer_ = line;
}

void SimSerial::SetPreamble(const std::string& text) {
    std::lock_guard<std::mutex> g(lock_);
    preamble_ = text;
}

void SimSerial::SetSilent(bool silent) {
    silent_ = silent;
}

void SimSerial::Run() {
    bool preambleSent = false;
    while (running_) {
        pollfd p{master_, POLLIN, 0};
        // The 20 ms timeout lets the loop notice running_ cleared by Stop.
        if (poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN))
            continue;
        char buf[256];
        const ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0)
            continue;
        for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] != '?')
                continue;
            // Counted even when silent; several "?" in one read each get their own answer.
            ++queries_;
            if (silent_)
                continue;
            std::string out;
            {
                std::lock_guard<std::mutex> g(lock_);
                // preambleSent is local to this run, so the preamble goes out again after Stop and
                // Start.
                if (!preambleSent)
                    out = preamble_;
                out += answer_ + "\r\n";
            }
            preambleSent = true;
            // Partial writes resume where they stopped; an error other than EAGAIN drops the rest
            // of this answer.
            for (size_t done = 0; done < out.size() && running_;) {
                const ssize_t w = write(master_, out.data() + done, out.size() - done);
                if (w > 0) {
                    done += size_t(w);
                } else if (w < 0 && errno == EAGAIN) {
                    pollfd room{master_, POLLOUT, 0};
                    poll(&room, 1, 20);  // the application reads slowly: wait for room
                } else {
                    break;
                }
            }
        }
    }
}

}  // namespace boardsim
