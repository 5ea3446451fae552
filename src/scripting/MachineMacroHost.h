#pragma once
// MachineMacroHost: the IMacroHost of the real machine, the logic behind the main window's
// IMacroHost slots. It reads the run-time flags and the machine position of MachineRuntime,
// sends through its ControllerClient, takes the rapid speeds from the session host's planner
// limits and the probe steps per mm from the planner's axis copy, and hands prompts to
// MacroPrompts. The window implements IMacroHost by forwarding each slot here (or hands this
// object to the engine directly).
//
// Threads: every operation runs on the macro's thread. Flags are atomics read without locks; the
// machine position is copied under programLinesLock, held only for the copy; packets go through
// the client's send lock, and its packet and segment counters are atomic, so numbers taken here
// never collide with the feed thread's.

#include <atomic>

#include "machine/MachineRuntime.h"
#include "gcode/PlannerLimits.h"
#include "machine/SessionHost.h"
#include "scripting/MacroHost.h"
#include "scripting/MacroPrompts.h"

// The speed (mm/s) of a rapid macro move: the whole length over the time of the slowest axis at
// its maximum speed (mm/min). 0 for a length of at most 1e-12 mm or when no axis that moves has
// a positive maximum speed.
double RapidMoveSpeed(double fromX, double fromY, double fromZ, double toX, double toY, double toZ,
                      const PlannerLimits& limits);

// The fastest speed (mm/s) along the line from `from` to `to` at which no axis exceeds its maximum
// speed: `speedMmS` itself when it is slower, or when no axis that moves has a limit. A line of
// (almost) no length is held to the slowest positive axis limit.
double ClampMoveSpeed(double speedMmS, double fromX, double fromY, double fromZ, double toX,
                      double toY, double toZ, const PlannerLimits& limits);

// Motor steps to mm; 0 when stepsPerMm is 0 or less.
double ProbeStepsToMm(int32_t steps, double stepsPerMm);

class MachineMacroHost final : public IMacroHost {
  public:
    // The runtime's mcodeMacroActive lets an M-code macro of the running program move although
    // the program runs. `softEStopLatch` is run control's software E-stop latch.
    MachineMacroHost(MachineRuntime& runtime, const PlannerAxisLimits& axisLimits,
                     ISessionHost& session, MacroPrompts& prompts,
                     const std::atomic<uint8_t>& softEStopLatch);

    void GetPos(double& x, double& y, double& z) override;
    bool IsConnected() override;
    bool IsRunning() override;
    bool IsPaused() override;
    bool IsTorchOn() override;
    bool GetProbeInput() override;
    bool CanMove() override;
    bool StopMotion() override;
    bool SetTorch(bool on) override;
    uint32_t MoveTo(double fromX, double fromY, double fromZ, double toX, double toY, double toZ,
                    double speedMmS, bool rapid) override;
    uint32_t GetLastExecutedSegment() override;
    bool ProbeMove(int axis, int direction, double speedMmS, double maxTravelMm) override;
    int GetProbeResult(double& x, double& y, double& z) override;
    bool SetAxisZero(int axis, double valueMm) override;
    void MacroPromptStart(const std::string& text, bool retry) override;
    int GetPromptResult() override;
    void MacroPromptCancel() override;
    std::string FormatLength(double mm, int decimals) override;

  private:
    // Connected, and no safety trip or latch.
    bool OutputGateOpen();

    MachineRuntime& runtime_;
    ControllerClient& client_;
    const PlannerAxisLimits& axisLimits_;
    ISessionHost& session_;
    MacroPrompts& prompts_;
    const std::atomic<uint8_t>& softEStopLatch_;
};
