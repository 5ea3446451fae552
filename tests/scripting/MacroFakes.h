#pragma once
// Fakes of the macro engine's surroundings: a host that records what the API asked of it, a
// clock whose sleeps only advance its own time, and a window side whose queued calls the test
// drains.

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <wx/string.h>

#include "scripting/MacroApi.h"
#include "scripting/MacroHost.h"
#include "scripting/MacroUi.h"

struct FakeMacroHost : IMacroHost {
    struct Move {
        double from[3];
        double to[3];
        double speedMmS;
        bool rapid;
    };
    struct ProbeRequest {
        int axis, direction;
        double speedMmS, maxTravelMm;
    };

    // Answers.
    double posX = 0, posY = 0, posZ = 0;
    bool connected = true, running = false, paused = false, torchOn = false, probeInput = false;
    std::function<bool()> canMove = [] { return true; };
    bool moveSendFails = false;
    bool torchSendFails = false;
    bool zeroSendFails = false;
    bool executeAtOnce = true;  // a sent move is reported executed at once
    bool probeStartFails = false;
    int probeCode = 1;
    double probeAt[3] = {0, 0, 0};
    bool probeAnswers = true;
    // What GetPromptResult returns (-1: not answered yet); a test may change it from its thread
    // while a worker polls.
    std::atomic<int> promptAnswer{1};
    std::atomic<int> promptPolls{0};
    // Called on every host call, before it answers (lets a test act "during" a macro).
    std::function<void(const char* operation)> onCall;

    // Records.
    std::vector<Move> moves;
    std::vector<ProbeRequest> probes;
    std::vector<bool> torchCalls;
    std::vector<std::pair<int, double>> zeroCalls;
    std::vector<std::pair<std::string, bool>> prompts;
    std::vector<std::pair<double, int>> lengthCalls;
    int stopCalls = 0;
    int promptCancels = 0;
    uint32_t nextSegment = 41;
    uint32_t lastExec = 0;

    void Note(const char* operation) {
        if (onCall)
            onCall(operation);
    }

    void GetPos(double& x, double& y, double& z) override {
        Note("GetPos");
        x = posX;
        y = posY;
        z = posZ;
    }
    bool IsConnected() override { return Note("IsConnected"), connected; }
    bool IsRunning() override { return Note("IsRunning"), running; }
    bool IsPaused() override { return Note("IsPaused"), paused; }
    bool IsTorchOn() override { return Note("IsTorchOn"), torchOn; }
    bool GetProbeInput() override { return Note("GetProbeInput"), probeInput; }
    bool CanMove() override { return Note("CanMove"), canMove(); }
    bool StopMotion() override {
        Note("StopMotion");
        ++stopCalls;
        return true;
    }
    bool SetTorch(bool on) override {
        Note("SetTorch");
        torchCalls.push_back(on);
        return !torchSendFails;
    }
    uint32_t MoveTo(double fx, double fy, double fz, double tx, double ty, double tz, double speed,
                    bool rapid) override {
        Note("MoveTo");
        moves.push_back({{fx, fy, fz}, {tx, ty, tz}, speed, rapid});
        if (moveSendFails)
            return 0;
        const uint32_t n = nextSegment++;
        if (executeAtOnce)
            lastExec = n;
        return n;
    }
    uint32_t GetLastExecutedSegment() override { return Note("GetLastExecutedSegment"), lastExec; }
    bool ProbeMove(int axis, int direction, double speed, double travel) override {
        Note("ProbeMove");
        probes.push_back({axis, direction, speed, travel});
        return !probeStartFails;
    }
    int GetProbeResult(double& x, double& y, double& z) override {
        Note("GetProbeResult");
        if (!probeAnswers)
            return -1;
        x = probeAt[0];
        y = probeAt[1];
        z = probeAt[2];
        return probeCode;
    }
    bool SetAxisZero(int axis, double value) override {
        Note("SetAxisZero");
        zeroCalls.push_back({axis, value});
        return !zeroSendFails;
    }
    void MacroPromptStart(const std::string& text, bool retry) override {
        Note("MacroPromptStart");
        prompts.push_back({text, retry});
    }
    int GetPromptResult() override {
        Note("GetPromptResult");
        ++promptPolls;
        return promptAnswer.load();
    }
    void MacroPromptCancel() override {
        Note("MacroPromptCancel");
        ++promptCancels;
    }
    std::string FormatLength(double mm, int decimals) override {
        lengthCalls.push_back({mm, decimals});
        return "len";
    }
};

// Time that passes only by the API's own sleeps.
struct FakeMacroClock : IMacroClock {
    std::chrono::steady_clock::time_point now{};
    std::vector<int> sleeps;
    int totalMs = 0;
    std::function<void(int totalMs)> onSleep;

    std::chrono::steady_clock::time_point Now() override { return now; }
    void SleepMs(int ms) override {
        sleeps.push_back(ms);
        now += std::chrono::milliseconds(ms);
        totalMs += ms;
        if (onSleep)
            onSleep(totalMs);
    }
};

// The window side: queued calls wait until the test drains them; console and warnings are kept.
struct FakeMacroUi : IMacroUi {
    std::mutex lock;
    std::deque<std::function<void()>> queue;
    wxString console;
    std::vector<wxString> warnings;
    std::vector<std::pair<wxString, bool>> shownPrompts;
    bool promptAccepted = true;
    bool promptStops = false;  // the operator presses the prompt's Stop
    int endPromptCalls = 0;
    int pauseCalls = 0;

    void CallOnUiThread(std::function<void()> call) override {
        std::lock_guard<std::mutex> guard(lock);
        queue.push_back(std::move(call));
    }
    // Runs the queued calls, including those they queue, in order.
    int Drain() {
        int ran = 0;
        for (;;) {
            std::function<void()> call;
            {
                std::lock_guard<std::mutex> guard(lock);
                if (queue.empty())
                    return ran;
                call = std::move(queue.front());
                queue.pop_front();
            }
            call();
            ++ran;
        }
    }
    size_t Pending() {
        std::lock_guard<std::mutex> guard(lock);
        return queue.size();
    }
    PromptAnswer ShowPrompt(const wxString& text, bool retry) override {
        shownPrompts.push_back({text, retry});
        return promptStops      ? PromptAnswer::StopMacro
               : promptAccepted ? PromptAnswer::Accepted
                                : PromptAnswer::Refused;
    }
    void EndPrompt() override { ++endPromptCalls; }
    void AppendConsole(const wxString& text) override { console += text; }
    void Warn(const wxString& text) override { warnings.push_back(text); }
    void PauseProgram() override { ++pauseCalls; }
};

// UTF-8 literals as wxString (a plain literal would go through the C locale).
inline wxString U(const char* utf8) {
    return wxString::FromUTF8(utf8);
}

// Lets failure messages show wxString text.
inline void PrintTo(const wxString& text, std::ostream* out) {
    *out << text.utf8_str().data();
}

#ifndef QUILM_WAIT_SCALE
#define QUILM_WAIT_SCALE 1
#endif

// Polls `condition` until it holds or a generous bound passes (no timing is asserted). The
// bound grows with a sanitizer build, which runs many times slower (QUILM_WAIT_SCALE).
inline bool WaitUntil(const std::function<bool()>& condition) {
    for (int i = 0; i < 3000 * QUILM_WAIT_SCALE; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}
