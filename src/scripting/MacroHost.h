#pragma once
// IMacroHost: how the Lua machine API (scripting/MacroApi.h) reaches the machine and the
// operator. The main window implements it (over MachineMacroHost, scripting/MachineMacroHost.h);
// tests fake it.
//
// Threads: every operation is called on the macro's thread (the macro worker thread, or the feed
// thread for an M-code macro) while a macro runs. The readers look at flags that the status and
// UI threads keep; the motion operations send packets; the prompt operations hand the question
// to the UI thread and let the macro's thread poll the answer. No operation may block for long:
// the API polls, and checks the macro's abort flag between polls.
//
// Lengths are mm, speeds mm/s. The slot order below is fixed.

#include <cstdint>
#include <string>

class IMacroHost {
  public:
    virtual ~IMacroHost() = default;

    // Machine position (mm) as the last status reported it.
    virtual void GetPos(double& x, double& y, double& z) = 0;
    virtual bool IsConnected() = 0;
    virtual bool IsRunning() = 0;
    virtual bool IsPaused() = 0;
    // Output 1 (the torch) as the board reports it, or as a macro last switched it.
    virtual bool IsTorchOn() = 0;
    virtual bool GetProbeInput() = 0;
    // A macro may move: connected, no safety trip or latch (E-stop, its latch, a limit, the
    // dead-man stop, the software E-stop), and no program runs unless this is an M-code macro of
    // it.
    virtual bool CanMove() = 0;
    // Sends StopMotion; true when it went out.
    virtual bool StopMotion() = 0;
    // Switches output 1; switching on is refused under a safety trip or latch. True when the
    // command went out (only then is the torch flag changed).
    virtual bool SetTorch(bool on) = 0;
    // One straight move from `from` to `to` at `speedMmS`, limited to what the axes' maximum
    // speeds allow along that line (a rapid runs at that limit). Returns the segment number
    // used, 0 when nothing was sent.
    virtual uint32_t MoveTo(double fromX, double fromY, double fromZ, double toX, double toY,
                            double toZ, double speedMmS, bool rapid) = 0;
    virtual uint32_t GetLastExecutedSegment() = 0;
    // axis 1 X, 2 Y, 3 Z; direction +1 or -1; the speed is limited to the axis's maximum speed.
    // True when the request went out.
    virtual bool ProbeMove(int axis, int direction, double speedMmS, double maxTravelMm) = 0;
    // -1 while no result has arrived (x, y, z untouched); else the board's result code (0..255,
    // 1 = contact) with the position at the end of the probing move. A result is returned once.
    virtual int GetProbeResult(double& x, double& y, double& z) = 0;
    // Sets the position of axis 1..3 to `valueMm`; true when sent.
    virtual bool SetAxisZero(int axis, double valueMm) = 0;
    // Asks the operator (UTF-8 text); retry selects Retry/Cancel, else Continue/Cancel.
    virtual void MacroPromptStart(const std::string& text, bool retry) = 0;
    // -1 pending, 1 accepted, 0 refused or cancelled.
    virtual int GetPromptResult() = 0;
    // Ends a shown prompt with Cancel (the macro was aborted).
    virtual void MacroPromptCancel() = 0;
    // The length in display units with its unit, UTF-8 ("12.3 mm", "0.486 in").
    virtual std::string FormatLength(double mm, int decimals) = 0;
};
