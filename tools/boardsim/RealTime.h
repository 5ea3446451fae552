#pragma once
// The simulator's threads stand for a board's hardware, which receives, answers and moves
// whatever the PC's machine is doing. On a loaded test machine ordinary threads were left
// without the processor for up to a second (981 ms seen for the motion thread, the network
// thread's 5 ms wait returning after 320 ms, at a load of 45-78 on 8 cores), while the PC's
// status thread in the same process went on asking: ten requests that had reached the socket in
// time went unanswered and the PC rightly declared the link lost. So both threads run at a
// real-time priority where the system allows it (SCHED_FIFO, a low priority: each wakes every
// millisecond or less and works for microseconds). Where it does not (no CAP_SYS_NICE, no
// real-time budget) they run as ordinary threads, as before.
//
// A real-time thread that waits on a mutex held by an ordinary thread (a test's observation
// call) would wait for as long as that thread is preempted: the simulator's mutexes inherit the
// waiter's priority (PiMutex).

#include <pthread.h>

namespace boardsim {

// Puts the calling thread on the real-time policy; false (and the thread unchanged) where the
// system refuses.
bool RunCallingThreadAtRealTime();

// A mutex with priority inheritance (PTHREAD_PRIO_INHERIT): its holder runs at the priority of
// its highest waiter. Lockable, for std::lock_guard.
class PiMutex {
  public:
    PiMutex();
    ~PiMutex();
    PiMutex(const PiMutex&) = delete;
    PiMutex& operator=(const PiMutex&) = delete;
    void lock();
    void unlock();
    bool try_lock();

  private:
    pthread_mutex_t mutex_;
};

}  // namespace boardsim
