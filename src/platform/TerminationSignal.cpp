/*
 * Turns SIGTERM into a callback on a watcher thread through a self-pipe. Start creates the
 * non-blocking pipe and stop_, then publishes the write end for OnSigterm, then installs the
 * handler, and only then starts the thread. Stop undoes this in reverse order, so the handler
 * never writes once the pipe is closed.
 */
#include "platform/TerminationSignal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

// Written by the signal handler; -1 while no watcher runs.
volatile sig_atomic_t signalPipeWrite = -1;
int signalPipe[2] = {-1, -1};

// Does only async-signal-safe work: one write to a non-blocking pipe, which drops the byte rather
// than block when the pipe is full, and errno restored for the interrupted code.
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
    if (!stop_.Open()) {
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
        stop_.Close();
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
    stop_.Wake();
    thread_.join();
    ClosePair(signalPipe);
    stop_.Close();
}

void TerminationWatcher::Run() {
    while (stop_.WaitReadable(signalPipe[0])) {
        char buf[16];
        // Drains every pending byte, so several signals that arrive together give one callback.
        while (read(signalPipe[0], buf, sizeof buf) > 0) {
        }
        if (onTerminate_)
            onTerminate_();
    }
}

}  // namespace platform
