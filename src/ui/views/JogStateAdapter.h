#pragma once
// Run control's state as jogging, zeroing and the keys see it (`IJogMachineState`, UI thread).

#include "input/JogInterfaces.h"

class MyFrame;

class FrameJogState final : public IJogMachineState {
  public:
    explicit FrameJogState(MyFrame& f) : f_(f) {}
    SafetyFlags Safety() const override;
    void LatchSoftEStop() override;
    bool McodeMacroActive() const override;
    bool JobUnderWay() const override;
    bool StepTargetValid() const override;
    void SetStepTargetValid(bool valid) override;
    void SetMovedByHand() override;
    void ResetProgramLines() override;

  private:
    MyFrame& f_;
};
