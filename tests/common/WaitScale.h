#pragma once
// How much slower a sanitizer build runs (QUILM_WAIT_SCALE, set by the build: 5 under ASan, 20
// under TSan), for the bounds a test puts on another thread's or process's progress.

#ifndef QUILM_WAIT_SCALE
#define QUILM_WAIT_SCALE 1
#endif

// The simulator's dead-man time for a test of the dead-man whose PC side is the real application.
// Under a sanitizer on a loaded machine the whole application process stands still for 0.5-0.8 s
// now and then (its status thread and its window together), and the board's 500 ms would stop a
// job for a silence the code did not make.
constexpr int TestDeadManMs(int ms = 500) { return ms * QUILM_WAIT_SCALE; }

// The simulator's dead-man time for a test of something else. On a loaded machine the PC's status
// thread, which keeps the board's watch fed every 50 ms, is now and then preempted for longer than
// the board's 500 ms even in a normal build (610 ms seen at a load of 50 on 8 cores); the board
// would then cut the job for a silence the code did not make, and the test would fail on the
// machine's load. The dead-man's own tests keep the board's time.
constexpr int LoadedMachineDeadManMs() { return 2000 * QUILM_WAIT_SCALE; }
