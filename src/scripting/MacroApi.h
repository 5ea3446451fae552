#pragma once
// The Lua machine API: the fifteen globals through which a macro reads the machine, moves it in
// straight lines, probes, zeroes axes, switches the torch, sleeps and asks the operator.
//
// Every global runs on the macro's thread and reaches the machine only through IMacroHost.
// Every value handed to the machine is checked before any host call: coordinates, travels and
// zero values must be finite and within kMaxLengthMm, feeds within kMaxFeedMmMin (the board's
// records carry float32, so a finite double beyond its range would arrive as an infinity), and
// the axis and direction of a probe and the axis of a zeroing must be whole numbers. The host
// limits speeds to the axes' maximum speeds.
// A present argument or option field of the wrong type is an error naming the function and the
// argument (a numeric string counts as its number), never the default.
// Failures are Lua errors with fixed texts (below); a script may catch them with pcall, except
// "macro abortado" once the run's abort flag is set (MacroEngine re-raises it). Every wait polls
// the abort flag itself, because the watchdog hook cannot interrupt a C++ function, and every
// global that acts or waits looks at it once more when its host calls are done: a stop that lands
// during a send or in the last slice of a wait is never lost (the readers, which only read a
// flag, leave it to the next look). A stopped macro opens no prompt.
//
// Waits: motion, probe and readiness polls every 5 ms; prompt polls every 20 ms, the first one
// before the answer is read (a prompt asked in a loop and answered at once, as in the self-test
// mode, asks at most 50 times a second); Sleep in slices of at most 10 ms. SetAxisZero pauses
// kOutputPacingMs after its send, as the client does after every output and motion command. The motion and probe time limits (120 s) count the nominal sleeps, not the
// clock; only the readiness wait after a macro move (2 s) reads the clock. Both go through
// IMacroClock so that tests run them without real time passing.

#include <atomic>
#include <chrono>
#include <mutex>

#include <lua.hpp>

#include "scripting/MacroHost.h"

// Where the macro believes the machine is (mm). Set from IMacroHost::GetPos at the start of a
// run and changed only by the macro's own motions and zeroings: jogging during a macro is not
// seen. `moved` is true once a motion of this macro has completed.
struct MacroPosition {
    double x = 0, y = 0, z = 0;
    bool moved = false;
};

// Output 1 as the running macro switched it, shared by the macro's thread and whoever stops the
// macro: a stop switches the torch off at once from the stopping thread (MacroEngine::Stop), not
// when the run has unwound. The lock orders that switch after a switch on in progress, and the
// macro's SetTorch looks at the stop under it, so nothing is switched on after a stop. Owned by
// the engine; cleared at the start of every run.
struct MacroTorch {
    std::mutex lock;
    // The macro's last SetTorch switched output 1 on (set before the send: a switch on whose
    // answer is lost may still have reached the board). Under lock.
    bool switchedOn = false;
};

// What a run's globals remember between calls: owned by the run, it outlives the run's state.
struct MacroRunState {
    MacroPosition position;
    MacroTorch& torch;
};

// Time as the API's waits see it.
class IMacroClock {
  public:
    virtual ~IMacroClock() = default;
    virtual std::chrono::steady_clock::time_point Now() = 0;
    virtual void SleepMs(int ms) = 0;
};

// The steady clock and a real sleep.
IMacroClock& RealMacroClock();

// No machine travels a kilometre: the bound of every coordinate, travel and zero value (mm). Well
// inside float32, so a value within it reaches the board as it was given.
inline constexpr double kMaxLengthMm = 1e6;
// The bound of every feed (mm/min); far above any axis's maximum speed.
inline constexpr double kMaxFeedMmMin = 1e6;
// The pause after a SetAxisZero send (the client's pacing of output and motion commands).
inline constexpr int kOutputPacingMs = 20;
// The most decimals Len gives (the formatter's text must hold the longest double).
inline constexpr int kMaxLenDecimals = 20;

namespace macro_text {
inline constexpr const char* kAborted = "macro abortado";
inline constexpr const char* kDisconnected = "macro: controlador desconectado";
inline constexpr const char* kNotReady = "máquina no lista (conecta y deja la máquina parada)";
inline constexpr const char* kNoReadyAfterMove =
    "macro: movimiento terminado, pero no llega el estado listo del controlador";
inline constexpr const char* kMoveSendFailed = "MoveTo: no se pudo enviar el movimiento";
inline constexpr const char* kMoveTimeout = "MoveTo: timeout esperando al firmware";
inline constexpr const char* kProbeAxis = "ProbeMove: axis debe ser 1, 2 o 3";
inline constexpr const char* kProbeStartFailed = "ProbeMove: no se pudo iniciar el palpado";
inline constexpr const char* kProbeTimeout = "ProbeMove: timeout esperando al firmware";
inline constexpr const char* kZeroAxis = "SetAxisZero: axis debe ser 1, 2 o 3";
inline constexpr const char* kZeroSendFailed = "SetAxisZero: no se pudo enviar la posición";
inline constexpr const char* kTorchSendFailed = "SetTorch: no se pudo enviar la orden";
// "<function>: <name> debe ser un número finito" (NaN and the infinities never reach the board).
inline constexpr const char* kNotFiniteFormat = "%s: %s debe ser un número finito";
// "<function>: <name> debe estar entre -<bound> y <bound> <unit>".
inline constexpr const char* kOutOfRangeFormat = "%s: %s debe estar entre -%.0f y %.0f %s";
// "<function>: <name> debe ser un número entero" (also for NaN and the infinities).
inline constexpr const char* kNotIntegralFormat = "%s: %s debe ser un número entero";
// A value of the wrong type (LuaBind.h): "<function>: <name> debe ser un número", "... debe ser
// true o false", "... debe ser un texto", "<function>: las opciones deben ser una tabla".
// The prompts' texts when the macro gives none: language-file keys, shown in the interface's
// language (the prompt's buttons are in it too).
inline constexpr const char* kDefaultResumeKey = "message.macro_resume_default";
inline constexpr const char* kDefaultRetryKey = "message.macro_retry_default";
}  // namespace macro_text

// Returns when the host lets a macro move; raises otherwise. A macro that has not moved fails at
// once when the host refuses motion; one that has moved tolerates 2 s of refusal (the board has
// not yet reported ready after the macro's own move).
void RequireMachineReady(lua_State* L, IMacroHost& host, const std::atomic<bool>& abort,
                         const MacroPosition& position, IMacroClock& clock);

// Registers GetPos, IsConnected, IsRunning, IsPaused, IsTorchOn, Probe, Sleep, SetTorch, MoveTo,
// WaitProbe, ProbeMove, Len, SetAxisZero, WaitForResume and RetryCancel. host, abort, run and
// clock must outlive the state.
void InstallHostApi(lua_State* L, IMacroHost& host, const std::atomic<bool>& abort,
                    MacroRunState& run, IMacroClock& clock = RealMacroClock());

// Output 1 off when the macro had switched it on (the end of a run that did not finish, or a
// stop). The host's failure is not an error here (the run has failed or is stopped); true when
// nothing was left on or the switch went out. Any thread; takes the torch's lock.
bool SwitchTorchOffAfterFailure(IMacroHost& host, MacroTorch& torch);
