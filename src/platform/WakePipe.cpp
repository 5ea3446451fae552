/*
 * A self-pipe stops a thread blocked in poll. Open creates the pipe, and Wake writes one byte that
 * nothing reads back, so every later WaitReadable returns false.
 */
#include "platform/WakePipe.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

WakePipe::~WakePipe() {
    Close();
}

bool WakePipe::Open() {
    Close();
    return pipe2(fds_, O_CLOEXEC) == 0;
}

void WakePipe::Close() {
    for (int& fd : fds_) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
}

void WakePipe::Wake() {
    const char byte = 'w';
    while (write(fds_[1], &byte, 1) < 0 && errno == EINTR) {
    }
}

bool WakePipe::WaitReadable(int fd) {
    for (;;) {
        pollfd p[2] = {{fd, POLLIN, 0}, {fds_[0], POLLIN, 0}};
        const int r = poll(p, 2, -1);
        if (r < 0 && errno == EINTR)
            continue;
        // The wake end is checked before `fd`, so when both are ready at once the wait still
        // reports a wake.
        if (r < 0 || (p[1].revents & POLLIN))
            return false;
        if (p[0].revents & POLLIN)
            return true;
    }
}

}  // namespace platform
