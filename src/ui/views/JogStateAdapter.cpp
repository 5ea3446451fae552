#include "ui/views/JogStateAdapter.h"

#include "ui/MyFrame.h"

SafetyFlags FrameJogState::Safety() const {
    const RunControl& rc = *f_.runControl;
    SafetyFlags s;
    s.eStopActive = rc.eStopActive;
    s.eStopLatched = rc.eStopLatched;
    for (int i = 0; i < 3; ++i)
        s.limitActive[i] = rc.limitActive[i];
    s.softEStopLatch = rc.softEStopLatch.load() != 0;
    return s;
}

void FrameJogState::LatchSoftEStop() { f_.runControl->softEStopLatch.store(1); }

bool FrameJogState::McodeMacroActive() const {
    return f_.runtime.mcodeMacroActive.load() != 0;
}

bool FrameJogState::JobUnderWay() const {
    return f_.runControl->JobUnderWay();
}

bool FrameJogState::StepTargetValid() const { return f_.runControl->stepTargetValid.load() != 0; }

void FrameJogState::SetStepTargetValid(bool valid) {
    f_.runControl->stepTargetValid.store(valid ? 1 : 0);
}

void FrameJogState::SetMovedByHand() {
    f_.runControl->movedByHand.store(1);
    f_.runControl->jogMotion.store(1);
}

void FrameJogState::ResetProgramLines() {
    // The whole job goes, not only its lines: a new generation, so that a plan still being
    // built when Escape was pressed is never installed afterwards.
    f_.runControl->ResetJob();
}
