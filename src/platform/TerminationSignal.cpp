#include "platform/TerminationSignal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

// Written by the signal handler; -1 while no watcher runs.
volatile sig_atomic_t signalPipeWrite = -1;
int signalPipe[2] = {-1, -1};

void OnSigterm(int) {
    const int saved = errno;
    const int fd = signalPipeWrite;
    if (fd >= 0) {
        const char byte = 't';
        [[maybe_unused]] const ssize_t n = write(fd, &byte, 1);
    }
    errno = saved;
}

void ClosePair(int (&fds)[2]) {
    for (int& fd : fds) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
}

}  // namespace

TerminationWatcher::~TerminationWatcher() {
    Stop();
}

bool TerminationWatcher::Start(std::function<void()> onTerminate) {
    Stop();
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    if (pipe2(stopPipe_, O_CLOEXEC) != 0) {
        ClosePair(signalPipe);
        return false;
    }
    onTerminate_ = std::move(onTerminate);
    signalPipeWrite = signalPipe[1];
    struct sigaction sa {};
    sa.sa_handler = &OnSigterm;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    if (sigaction(SIGTERM, &sa, nullptr) != 0) {
        signalPipeWrite = -1;
        ClosePair(signalPipe);
        ClosePair(stopPipe_);
        return false;
    }
    thread_ = std::thread(&TerminationWatcher::Run, this);
    return true;
}

void TerminationWatcher::Stop() {
    if (!thread_.joinable())
        return;
    signal(SIGTERM, SIG_DFL);
    signalPipeWrite = -1;
    const char stop = 's';
    while (write(stopPipe_[1], &stop, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
    ClosePair(signalPipe);
    ClosePair(stopPipe_);
}

void TerminationWatcher::Run() {
    for (;;) {
        pollfd p[2] = {{signalPipe[0], POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        const int r = poll(p, 2, -1);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 || (p[1].revents & POLLIN))
            return;
        if (!(p[0].revents & POLLIN))
            continue;
        char buf[16];
        while (read(signalPipe[0], buf, sizeof buf) > 0) {
        }
        if (onTerminate_)
            onTerminate_();
    }
}

}  // namespace platform
