#include "boardsim/RealTime.h"

#include <sched.h>

#include <cstdlib>

namespace boardsim {

namespace {
// Low among the real-time priorities (1-99): above every ordinary thread, below the system's
// own real-time work.
constexpr int kRealTimePriority = 10;
}  // namespace

bool RunCallingThreadAtRealTime() {
    sched_param param{};
    param.sched_priority = kRealTimePriority;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

PiMutex::PiMutex() {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // Without priority inheritance (a system that lacks it) it is still a mutex.
    pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
    if (pthread_mutex_init(&mutex_, &attributes) != 0) {
        pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_NONE);
        if (pthread_mutex_init(&mutex_, &attributes) != 0) std::abort();
    }
    pthread_mutexattr_destroy(&attributes);
}

PiMutex::~PiMutex() { pthread_mutex_destroy(&mutex_); }

void PiMutex::lock() {
    if (pthread_mutex_lock(&mutex_) != 0) std::abort();
}

void PiMutex::unlock() { pthread_mutex_unlock(&mutex_); }

bool PiMutex::try_lock() { return pthread_mutex_trylock(&mutex_) == 0; }

}  // namespace boardsim
