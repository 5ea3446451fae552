#pragma once
// The interface through which the feed thread reaches back into the main window. MyFrame
// implements it; tests fake it.
//
// Threads: every operation except GetPlannerLimits and ReleaseFeedWaits is called on the feed
// thread, inside a feed step, with no lock of MachineRuntime held. GetPlannerLimits may be
// called from any thread. ReleaseFeedWaits is called by MachineRuntime::StopThreads on the
// stopping thread (UI) while the feed thread may still be inside one of the other callbacks.

#include <cstdint>

#include "gcode/PlannerLimits.h"

class ISessionHost {
public:
    virtual ~ISessionHost() = default;

    // An M-code item that no M-code macro handled. False: the command could not be carried out;
    // the feed step aborts the job.
    virtual bool ExecuteMcode(int code, int s) = 0;
    // A program's S word while its spindle runs (MotionSegment::kSpindleSpeed): the running
    // spindle takes the speed `s` (rpm).
    virtual void SetProgramSpindleSpeed(int s) { (void)s; }
    // Runs the M-code macro of M n when its file exists. True: a macro existed and ran; *failed
    // is set when it ran and failed. Blocks the feed thread while the macro runs.
    virtual bool RunMcodeMacro(int n, bool* failed) = 0;
    // After a failed M-code macro: the window reports it and completes the pause (it moves the
    // work to the UI thread itself).
    virtual void MacroFallida(int n) = 0;
    // A batch or an M-code command could not be sent; the feed step has aborted the job.
    virtual void OnCommandSendAbort() = 0;
    // A reverse batch could not be sent; the reverse feed has ended the reverse.
    virtual void OnReverseSendFailed() = 0;
    // Fills the limits of the feed-side callers (axis values, junction deviation 0.08, no
    // S-curve, jerk 15000) and returns `out`.
    virtual PlannerLimits* GetPlannerLimits(PlannerLimits* out) = 0;
    // The feed step waited for the board to execute everything sent before a dwell or an
    // M code, and the board stood idle with the wait unmet (it dropped an entry); the job has
    // been aborted. The window warns.
    virtual void OnFeedWaitAbandoned(uint32_t lastExecSeg, uint32_t lastSentSeg) = 0;
    // Ends every wait of a feed-thread callback on the UI thread (an M-code macro waiting for a
    // prompt's answer, ...) so that the feed thread can be joined. Must not block.
    virtual void ReleaseFeedWaits() = 0;
};
