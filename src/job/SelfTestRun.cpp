/*
 * Drives a scripted self-test of a real run as a state machine polled with snapshots: each Tick
 * looks at one SelfTestSnapshot and returns a step telling the caller what to do, with log lines,
 * or a final pass or fail message. Phase 90 asks to connect, and 91 waits up to 10 s for the link,
 * then asks to load and run the program. Phases 0 to 5 wait for the run, then pause, resume, pause
 * again, reverse and pause the reverse, leaving phase 6 after the forward resume. In every running
 * phase a time cap, a refused program, a lost link or an E-stop end the test at once. It passes
 * when the program ends and the board reports the last sent segment as executed within a grace
 * time; all time comes from the snapshot's nowMs.
 */
#include "job/SelfTestRun.h"

#include <cmath>
#include <optional>

#include "platform/NumberText.h"

namespace {

// Positions and times in the messages: a point as the decimal separator whatever the locale.
wxString Fixed(double value, int decimals) { return wxString(numtext::FormatFixed(value, decimals)); }

double Distance(double x0, double y0, double x1, double y1) {
    return std::hypot(x1 - x0, y1 - y0);
}

// A pause counts as firm only when no pause or resume request is still pending.
bool PausedFirmly(const SelfTestSnapshot& s) {
    return s.paused && !s.pausePend && !s.resumePend;
}

constexpr int64_t kConnectTimeoutMs = 10000;
// A firm pause must hold X and Y within 0.01 mm of its first sample for 1.2 s.
constexpr int64_t kFrozenCheckMs = 1200;
constexpr double kFrozenToleranceMm = 0.01;
// How long the board may take to report the last sent segment as executed once the job ended.
constexpr int64_t kEvidenceGraceMs = 2000;

}  // namespace

SelfTestRun::SelfTestRun(long capSeconds, const wxString& programPath)
    : capSeconds_(capSeconds), programPath_(programPath) {}

// Each phase starts with its own clock and clears the reverse-moved and frozen-sample marks, so a
// later phase never sees an earlier one's.
void SelfTestRun::StartPhase(int phase, int64_t nowMs) {
    phase_ = phase;
    phaseStartMs_ = nowMs;
    reverseMoved_ = false;
    frozenSet_ = false;
}

// Every issued click goes through here, so manoeuvres_ counts the clicks reported as n/6 in the
// messages.
SelfTestStep SelfTestRun::Next(int phase, int64_t nowMs, SelfTestAction action,
                               const wxString& log) {
    ++manoeuvres_;
    StartPhase(phase, nowMs);
    SelfTestStep step;
    step.action = action;
    step.logs.push_back(log);
    return step;
}

// After this every Tick returns an empty step.
SelfTestStep SelfTestRun::Finish(bool pass, const wxString& message) {
    finished_ = true;
    SelfTestStep step;
    step.action = SelfTestAction::Finish;
    step.pass = pass;
    step.message = message;
    return step;
}

// When the motion gate refused, its reason and the phase lead the message.
SelfTestStep SelfTestRun::Fail(const SelfTestSnapshot& s, const wxString& message) {
    if (s.motionBlocked.empty())
        return Finish(false, message);
    return Finish(false, wxString::Format("movimiento bloqueado: %s (fase %d: %s)",
                                          s.motionBlocked, phase_, message));
}

SelfTestStep SelfTestRun::Tick(const SelfTestSnapshot& s) {
    if (finished_)
        return {};
    // The first snapshot anchors the phase clock; afterwards only StartPhase and a first seen run
    // move it.
    if (!phaseClockSet_) {
        phaseClockSet_ = true;
        phaseStartMs_ = s.nowMs;
    }
    const int64_t phaseMs = s.nowMs - phaseStartMs_;
    // A zero report keeps the previous value, so the end check compares against the last segment
    // ever seen sent.
    if (s.lastSentSeg != 0)
        lastSentSeen_ = s.lastSentSeg;

    if (phase_ == 90) {
        StartPhase(91, s.nowMs);
        return {SelfTestAction::Connect, false, {}, {}};
    }
    if (phase_ == 91) {
        if (s.connected) {
            if (!s.programFileExists)
                return Finish(false, "no existe el fichero: " + programPath_);
            // The time cap counts from here, the moment load-and-run is asked.
            startMs_ = s.nowMs;
            StartPhase(0, s.nowMs);
            return {SelfTestAction::LoadAndRun, false, {}, {}};
        }
        if (phaseMs > kConnectTimeoutMs)
            return Finish(false, "timeout conectando a la placa (IP? red? placa encendida?)");
        return {};
    }
    return RunningPhase(s, phaseMs);
}

SelfTestStep SelfTestRun::FinishCompleted(const SelfTestSnapshot& s, const wxString& message) {
    if (s.stopped)
        return Fail(s, wxString::Format("el trabajo se detuvo por un fallo antes del final "
                                        "(ultimo ejecutado %u, ultimo enviado %u)",
                                        s.lastExecSeg, lastSentSeen_));
    // With nothing seen sent, or the board still behind, an empty step lets ProgramEnded apply the
    // grace time.
    if (lastSentSeen_ == 0 || s.lastExecSeg != lastSentSeen_)
        return {};  // the caller decides whether the grace time is over
    return Finish(true, message);
}

SelfTestStep SelfTestRun::RunningPhase(const SelfTestSnapshot& s, int64_t phaseMs) {
    const int64_t sinceStartMs = s.nowMs - startMs_;
    if (std::optional<SelfTestStep> stop = Interrupted(s, sinceStartMs))
        return *stop;
    // The end needs the run seen first, then run, paused and a pending pause all clear; any other
    // tick resets the end time so the grace counts from a continuous end.
    if (programSeen_ && !s.run && !s.paused && !s.pausePend)
        return ProgramEnded(s, sinceStartMs);
    endSeenMs_ = 0;
    return Manoeuvre(s, phaseMs);
}

std::optional<SelfTestStep> SelfTestRun::Interrupted(const SelfTestSnapshot& s,
                                                     int64_t sinceStartMs) {
    // Worked: a cap of 300 s fails any tick at 300000 ms or more after load-and-run, reporting the
    // phase and position.
    if (sinceStartMs >= static_cast<int64_t>(capSeconds_) * 1000)
        return Finish(false,
                      wxString::Format("TOPE de %ld s en fase %d (%d/6 maniobras): isRunning=%d "
                                       "isPaused=%d x=%s y=%s z=%s",
                                       capSeconds_, phase_, manoeuvres_, s.run ? 1 : 0,
                                       s.paused ? 1 : 0, Fixed(s.x, 1), Fixed(s.y, 1),
                                       Fixed(s.z, 1)));
    // Causes that no waiting mends, told at once.
    if (!s.programRefused.empty())
        return Finish(false, "programa rechazado al cargar: " + s.programRefused);
    if (!s.connected)
        return Finish(false, wxString::Format("enlace perdido con la placa en fase %d (%d/6 "
                                              "maniobras)",
                                              phase_, manoeuvres_));
    if (s.eStopActive || s.eStopLatched)
        return Finish(false, wxString::Format("SETA/alarma fuera de guion en fase %d (eStop=%d "
                                              "cerrojo=%d)",
                                              phase_, s.eStopActive ? 1 : 0,
                                              s.eStopLatched ? 1 : 0));
    return std::nullopt;
}

SelfTestStep SelfTestRun::ProgramEnded(const SelfTestSnapshot& s, int64_t sinceStartMs) {
    const wxString seconds = Fixed(sinceStartMs / 1000.0, 1);
    // Phase 6 means all six clicks were issued; an end in an earlier phase can pass too, but says
    // the program was too short for the full set.
    const wxString message =
        phase_ == 6
            ? wxString::Format("MANIOBRAS %d/6 y COMPLETADO en %s s: P1=(%s,%s) P2=(%s,%s) "
                               "final=(%s,%s,%s) out1=%d",
                               manoeuvres_, seconds, Fixed(pause1_.x, 1), Fixed(pause1_.y, 1),
                               Fixed(pause2_.x, 1), Fixed(pause2_.y, 1), Fixed(s.x, 1),
                               Fixed(s.y, 1), Fixed(s.z, 1), s.output1On ? 1 : 0)
            : wxString::Format("COMPLETADO en %s s con %d/6 maniobras (programa corto para la "
                               "tanda entera): x=%s y=%s z=%s out1=%d",
                               seconds, manoeuvres_, Fixed(s.x, 1), Fixed(s.y, 1),
                               Fixed(s.z, 1), s.output1On ? 1 : 0);
    if (endSeenMs_ == 0)
        endSeenMs_ = s.nowMs;
    SelfTestStep step = FinishCompleted(s, message);
    if (step.action == SelfTestAction::Finish)
        return step;
    // Worked: an end first seen at 50000 ms fails at 52000 ms if the last executed segment still
    // differs from the last sent.
    if (s.nowMs - endSeenMs_ >= kEvidenceGraceMs)
        return Fail(s, wxString::Format("la placa no ejecuto todo lo enviado (ultimo "
                                        "ejecutado %u, ultimo enviado %u)",
                                        s.lastExecSeg, lastSentSeen_));
    return {};
}

SelfTestStep SelfTestRun::Manoeuvre(const SelfTestSnapshot& s, int64_t phaseMs) {
    const wxString at = wxString::Format("x=%s y=%s", Fixed(s.x, 2), Fixed(s.y, 2));
    switch (phase_) {
    case 0:
        return AwaitProgramStart(s, phaseMs, at);
    case 1:
        return AwaitFrozenPause(s, phaseMs);
    case 2:
        // After the resume the job must be running again, 3 s into the phase and at least 0.5 mm
        // from the first pause point before the second pause is clicked.
        if (!s.paused && !s.resumePend && phaseMs >= 3000 &&
            Distance(pause1_.x, pause1_.y, s.x, s.y) >= 0.5)
            return Next(3, s.nowMs, SelfTestAction::ClickPause,
                        "maniobra 3: PAUSA 2 en " + at);
        if (phaseMs > 25000)
            return Fail(s, "resume 1: la posicion no avanzo (>0.5 mm en 25 s)");
        return {};
    case 3:
        if (PausedFirmly(s)) {
            // The second pause point is the reference that shows whether the reverse moves.
            pause2_ = {s.x, s.y};
            return Next(4, s.nowMs, SelfTestAction::ClickReverse,
                        wxString::Format("pausa 2 firme en (%s,%s); maniobra 4: REVERSE",
                                         Fixed(s.x, 2), Fixed(s.y, 2)));
        }
        if (phaseMs > 15000)
            return Fail(s, "la pausa 2 no confirmo (15 s)");
        return {};
    case 4:
        return AwaitReverseMoving(s, phaseMs);
    case 5:
        // The Pause click while firmly paused in the reverse is the forward resume; phase 6 then
        // only waits for the program's end.
        if (PausedFirmly(s))
            return Next(6, s.nowMs, SelfTestAction::ClickPause,
                        wxString::Format("maniobra 6: RESUME forward tras reverse en (%s,%s)",
                                         Fixed(s.x, 2), Fixed(s.y, 2)));
        if (phaseMs > 15000)
            return Fail(s, "la pausa del reverse no confirmo (15 s)");
        return {};
    default:
        return {};
    }
}

SelfTestStep SelfTestRun::AwaitProgramStart(const SelfTestSnapshot& s, int64_t phaseMs,
                                            const wxString& at) {
    // The first run restarts the phase clock without counting a click, so the 4 s of running
    // before the first pause count from the run itself.
    if (s.run && !programSeen_) {
        programSeen_ = true;
        phaseStartMs_ = s.nowMs;
        SelfTestStep step;
        step.logs.push_back("programa en marcha (" + at + ")");
        return step;
    }
    if (programSeen_ && s.run && phaseMs >= 4000)
        return Next(1, s.nowMs, SelfTestAction::ClickPause, "maniobra 1: PAUSA en " + at);
    if (!programSeen_ && phaseMs > 20000)
        return Fail(s, "el programa no arranco (20 s)");
    return {};
}

SelfTestStep SelfTestRun::AwaitFrozenPause(const SelfTestSnapshot& s, int64_t phaseMs) {
    if (!PausedFirmly(s)) {
        if (phaseMs > 15000)
            return Fail(s, wxString::Format("la pausa 1 no confirmo (15 s, pend=%d)",
                                            s.pausePend ? 1 : 0));
        return {};
    }
    // The first firm sample is only recorded; the comparison waits for kFrozenCheckMs.
    if (!frozenSet_) {
        frozenSet_ = true;
        frozen_ = {s.x, s.y};
        frozenSinceMs_ = s.nowMs;
        return {};
    }
    if (s.nowMs - frozenSinceMs_ < kFrozenCheckMs)
        return {};
    // A single later sample decides: within tolerance the resume is clicked, otherwise the test
    // fails at once.
    if (std::fabs(s.x - frozen_.x) <= kFrozenToleranceMm &&
        std::fabs(s.y - frozen_.y) <= kFrozenToleranceMm) {
        pause1_ = {s.x, s.y};
        return Next(2, s.nowMs, SelfTestAction::ClickPause,
                    wxString::Format("pausa 1 firme y congelada en (%s,%s); maniobra 2: "
                                     "RESUME",
                                     Fixed(s.x, 2), Fixed(s.y, 2)));
    }
    return Finish(false, wxString::Format("en PAUSA la posicion se movio: (%s,%s) -> "
                                          "(%s,%s)",
                                          Fixed(frozen_.x, 2), Fixed(frozen_.y, 2),
                                          Fixed(s.x, 2), Fixed(s.y, 2)));
}

SelfTestStep SelfTestRun::AwaitReverseMoving(const SelfTestSnapshot& s, int64_t phaseMs) {
    SelfTestStep step;
    // The reverse counts as moving once it is 1 mm from the second pause point, and it is given at
    // least 3 s of phase time before it is paused.
    if (!reverseMoved_ && Distance(pause2_.x, pause2_.y, s.x, s.y) >= 1.0) {
        reverseMoved_ = true;
        step.logs.push_back(wxString::Format("reverse desandando (%s,%s)", Fixed(s.x, 2),
                                             Fixed(s.y, 2)));
    }
    if (reverseMoved_ && phaseMs >= 3000) {
        SelfTestStep next =
            Next(5, s.nowMs, SelfTestAction::ClickPause, "maniobra 5: PAUSA del reverse");
        // This tick's moving log goes before the click's log, in the order they happened.
        next.logs.insert(next.logs.begin(), step.logs.begin(), step.logs.end());
        return next;
    }
    if (!reverseMoved_ && phaseMs > 12000)
        return Fail(s, "el reverse no se movio (12 s)");
    // This step may carry only the moving log; the phase goes on.
    return step;
}
