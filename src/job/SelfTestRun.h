#pragma once
// The unattended self-test run as a step function: connect to the board, load and run the
// program, then six manoeuvres while it runs (pause, resume, pause, reverse, pause of the reverse,
// resume forward), each checked on the machine position, until the program ends or a check
// fails. The window feeds one snapshot per timer tick and only carries out the step returned, so
// the whole sequence is tested here with a fake clock.
//
// A PASS needs the board's own evidence: the last segment the board executed is the last one the
// PC sent and the job was not stopped by a fault or a safety input. A FAIL names its cause where
// one is known (the link lost, the session lost or motion blocked and why, the program refused
// at its load and why) rather than only the phase that ran out of time. UI thread only.

#include <wx/string.h>

#include <cstdint>
#include <optional>
#include <vector>

// What the window reads once per tick. Times in steady-clock milliseconds.
struct SelfTestSnapshot {
    int64_t nowMs = 0;
    bool connected = false;
    bool run = false, paused = false, pausePend = false, resumePend = false;
    bool stopped = false;  // the job was stopped by a fault (the feed thread's stop flag)
    bool eStopActive = false, eStopLatched = false;
    bool programFileExists = false;
    double x = 0, y = 0, z = 0;  // machine position, mm
    bool output1On = false;
    uint32_t lastSentSeg = 0;  // the PC's last sent segment number (0 once the list is cleared)
    uint32_t lastExecSeg = 0;  // the board's last executed segment number
    // Why the board takes no motion from this computer (a lost session, another computer's, a
    // refused or unproven signing key), empty while it does.
    wxString motionBlocked;
    // Why the program was refused at its load (the parser's reason, a file not read), empty
    // while it was not.
    wxString programRefused;
};

enum class SelfTestAction {
    None,
    Connect,       // set the board address and press Connect
    LoadAndRun,    // load the program file and press Run
    ClickPause,    // press Pause (it also resumes a firm pause and stops a reverse)
    ClickReverse,  // press Reverse
    Finish,        // end the test with `pass` and `message`
};

struct SelfTestStep {
    SelfTestAction action = SelfTestAction::None;
    bool pass = false;
    wxString message;            // the result message, with Finish
    std::vector<wxString> logs;  // lines for the diagnostic log under "SELFTEST"
};

class SelfTestRun {
  public:
    SelfTestRun(long capSeconds, const wxString& programPath);

    SelfTestStep Tick(const SelfTestSnapshot& s);

    int Phase() const { return phase_; }
    int Manoeuvres() const { return manoeuvres_; }
    bool Finished() const { return finished_; }

  private:
    struct Point {
        double x = 0, y = 0;
    };
    // The phases after the load, as named steps: what ends the test whatever the phase (the
    // time cap, a refused program, a lost link, a safety input), the program's end, and the
    // manoeuvre of the current phase.
    SelfTestStep RunningPhase(const SelfTestSnapshot& s, int64_t phaseMs);
    std::optional<SelfTestStep> Interrupted(const SelfTestSnapshot& s, int64_t sinceStartMs);
    // The job ended: a PASS on the board's evidence, or a FAIL once the grace time is over.
    SelfTestStep ProgramEnded(const SelfTestSnapshot& s, int64_t sinceStartMs);
    SelfTestStep Manoeuvre(const SelfTestSnapshot& s, int64_t phaseMs);
    // Phase 0: the program seen running, then the first pause after 4 s.
    SelfTestStep AwaitProgramStart(const SelfTestSnapshot& s, int64_t phaseMs, const wxString& at);
    // Phase 1: the first pause firm and the position frozen for kFrozenCheckMs.
    SelfTestStep AwaitFrozenPause(const SelfTestSnapshot& s, int64_t phaseMs);
    // Phase 4: the reverse moved 1 mm from the second pause, then its pause after 3 s.
    SelfTestStep AwaitReverseMoving(const SelfTestSnapshot& s, int64_t phaseMs);
    SelfTestStep Finish(bool pass, const wxString& message);
    // A failure of the running phase: the cause the snapshot names first (motion blocked, and
    // why), with what went wrong in the phase after it; the phase's message alone when none.
    SelfTestStep Fail(const SelfTestSnapshot& s, const wxString& message);
    SelfTestStep FinishCompleted(const SelfTestSnapshot& s, const wxString& message);
    SelfTestStep Next(int phase, int64_t nowMs, SelfTestAction action, const wxString& log);
    void StartPhase(int phase, int64_t nowMs);

    long capSeconds_;
    wxString programPath_;
    int phase_ = 90;
    bool phaseClockSet_ = false;
    int64_t phaseStartMs_ = 0;
    int64_t startMs_ = 0;
    bool programSeen_ = false;
    bool reverseMoved_ = false;
    bool frozenSet_ = false;
    Point frozen_;
    int64_t frozenSinceMs_ = 0;
    Point pause1_, pause2_;
    int manoeuvres_ = 0;
    uint32_t lastSentSeen_ = 0;
    int64_t endSeenMs_ = 0;  // when the job was first seen ended (0 = not yet)
    bool finished_ = false;
};
