// The unattended self-test in the window: every tick of the self-test timer reads the machine
// into a snapshot, lets SelfTestRun decide, and carries out its step through the same handlers
// the buttons call. The end writes the result file, stops the machine, joins the threads and
// ends the process with 0 (PASS) or 1 (FAIL), without the close confirmation.

#include <wx/app.h>
#include <wx/filefn.h>
#include <wx/log.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "board/BoardAddress.h"
#include "core/LogFile.h"
#include "job/SelfTestRun.h"
#include "ui/MyFrame.h"
#include "ui/MyFrameViews.h"

namespace {

constexpr const char* kResultFile = "selftest_placa_result.txt";

int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Why the board takes no motion from this computer, for the result file; empty while it does.
// The signing-key check first: a board holding the session this PC refused or never got also
// shows a foreign session byte.
wxString MotionBlockedCause(const ControllerClient& client) {
    using Outcome = SigningKeyReport::Outcome;
    switch (client.LastSigningKeyOutcome()) {
    case Outcome::Refused:
        return "la placa firma con otra clave que la fijada";
    case Outcome::Unanswered:
        return "placa con clave fijada que no contesto a la comprobacion";
    case Outcome::Declined:
        return "placa con clave fijada que no ofrece sesion";
    case Outcome::SignatureFailed:
        return "placa con clave fijada cuya respuesta de sesion no pasa la comprobacion";
    case Outcome::PinUnreadable:
        return "una linea de las claves fijadas de esta placa no se puede leer";
    case Outcome::None:
    case Outcome::Pinned:
    case Outcome::PinNotStored:  // trusted for this process: motion goes
    case Outcome::Matches:
        break;
    }
    if (client.SessionDeclinedAfterLoss())
        return "sesion perdida: la placa no ofrece una nueva";
    if (client.SessionLostFlag())
        return "sesion perdida: la placa no contesta a la comprobacion";
    if (client.OtherSessionFlag())
        return "otra sesion abierta en la placa desde otro equipo";
    return {};
}

// The reason the self-test's program was refused at its load; empty while it was not.
wxString selfTestLoadRefusal;

}  // namespace

int selfTestExitStatus = -1;

namespace {

// The toolkit's messages without a window: each goes to stderr, and warnings and errors also to
// the diagnostic log (WarnAndLog has already logged its own).
class UnattendedLog : public wxLog {
  protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg,
                     const wxLogRecordInfo& info) override {
        std::fprintf(stderr, "%s\n", static_cast<const char*>(msg.utf8_str()));
        const bool logged = info.func != nullptr && std::strcmp(info.func, "WarnAndLog") == 0;
        if (level <= wxLOG_Warning && !logged)
            LogTagged("AVISO", msg);
    }
};

}  // namespace

void MyFrame::EnterUnattendedMode() {
    SendToolkitAssertsToLog();
    delete wxLog::SetActiveTarget(new UnattendedLog);
}

void MyFrame::OnSelfTestTimer(wxTimerEvent&) { SelftestTick(); }

void MyFrame::SelftestTick() {
    // A handler below may run a nested event loop; the next tick must not start inside it.
    if (selfTestTickBusy)
        return;
    selfTestTickBusy = true;
    struct ClearBusy {
        bool& busy;
        ~ClearBusy() { busy = false; }
    } clearBusy{selfTestTickBusy};

    if (!selfTestRun)
        selfTestRun = std::make_unique<SelfTestRun>(selfTest.capSeconds, selfTest.programPath);

    SelfTestSnapshot s;
    s.nowMs = SteadyMs();
    s.connected = runtime.connected.load() != 0;
    const RunFlags flags = runControl->ReadFlags();
    s.run = flags.run;
    s.paused = flags.paused;
    s.pausePend = flags.pausePend;
    s.resumePend = flags.resumePend;
    s.stopped = flags.stop;
    s.eStopActive = runControl->eStopActive;
    s.eStopLatched = runControl->eStopLatched;
    s.programFileExists = wxFileExists(selfTest.programPath);
    {
        std::lock_guard<std::mutex> lock(runtime.programLinesLock);
        s.x = runtime.machineX;
        s.y = runtime.machineY;
        s.z = runtime.machineZ;
    }
    s.output1On = runtime.output1On.load() != 0;
    s.lastSentSeg = runtime.lastSentSeg.load();
    s.lastExecSeg = runtime.lastExecSeg.load();
    s.motionBlocked = MotionBlockedCause(runtime.client);
    s.programRefused = selfTestLoadRefusal;

    const SelfTestStep step = selfTestRun->Tick(s);
    for (const wxString& line : step.logs)
        LogTagged("SELFTEST", line);

    wxCommandEvent click(wxEVT_BUTTON, 0);
    switch (step.action) {
    case SelfTestAction::None:
        break;
    case SelfTestAction::Connect: {
        uint32_t address = 0;
        if (TryParseIPv4(selfTest.boardAddress, address))
            runtime.machineConfig.boardAddress = address;
        views->settings.SetText(SettingsControl::IpEntry, selfTest.boardAddress);
        OnBtnConnect(click);
        break;
    }
    case SelfTestAction::LoadAndRun:
        // Through the Load button's worker: a big program read on this thread held the window
        // for seconds. Run is pressed once it is installed; a program that does not install
        // never starts, and its refusal is told at the next tick.
        programFile->StartLoad(selfTest.programPath, [this](bool installed) {
            if (!installed) {
                selfTestLoadRefusal = programFile->LastLoadRefusal();
                if (selfTestLoadRefusal.empty())
                    selfTestLoadRefusal = "no se instalo";
                return;
            }
            wxCommandEvent run(wxEVT_BUTTON, 0);
            OnBtnRunClicked(run);
        });
        break;
    case SelfTestAction::ClickPause:
        OnBtnPauseClicked(click);
        break;
    case SelfTestAction::ClickReverse:
        OnBtnReverseClicked(click);
        break;
    case SelfTestAction::Finish:
        SelftestFinish(step.pass, step.message);
        break;
    }
}

void MyFrame::SelftestFinish(bool pass, const wxString& message) {
    selfTestTimer.Stop();
    LogTagged("SELFTEST", (pass ? "PASS: " : "FAIL: ") + message);
    {
        std::ofstream out(kResultFile, std::ios::binary | std::ios::trunc);
        if (out)
            out << (pass ? "PASS" : "FAIL") << '\n' << message.utf8_string() << '\n';
    }
    // After the tick has returned: the machine is stopped (motion, outputs, spindle) and the
    // link closed as a disconnect does, every thread joined, then the window goes without the
    // close confirmation and the process ends with the result's status.
    CallAfter([this, pass] {
        selfTestExitStatus = pass ? 0 : 1;
        StopEverything(false, true);
        Destroy();
    });
}
