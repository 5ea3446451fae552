// The close confirmation and the orderly shutdown: the settings are saved on a confirmed close,
// then every thread is stopped and joined and the link closed.

#include <wx/log.h>

#include "ui/BlinkList.h"
#include "ui/MessageBox.h"
#include "ui/JogInputs.h"
#include "ui/MyFrame.h"
#include "ui/SettingsTab.h"
#include "ui/MyFrameViews.h"

void MyFrame::StopMacros() {
    runtime.closing.store(1);
    macroEngine.abort.store(true);
    macroLauncher->Shutdown();
}

void MyFrame::OnClose(wxCloseEvent& event) {
    // A close that cannot be vetoed (the session ends, SIGTERM) is not asked about: the window
    // goes in any case, and it must still save and stop everything on the way.
    // A job that runs or is paused, or an output that is on, is named in the question: the close
    // stops the machine.
    if (event.CanVeto()) {
        const bool boardBusy = runtime.connected.load() != 0 && connectSequence->BoardBusy();
        const int answer = ShowMessageBox(
            this, boardBusy ? "message.close_job_active" : "message.confirm_close_app",
            "caption.confirm", wxYES_NO | wxICON_QUESTION);
        if (answer != wxYES) {
            event.Veto();
            return;
        }
    }

    // A forced close has no operator to answer a box: a failed save goes to the log and stderr,
    // and the window goes all the same.
    ShutDown(event.CanVeto() ? SaveFailureReport::Warn : SaveFailureReport::LogStderr);
    // The warning of a failed save would otherwise wait for an idle moment that never comes:
    // the operator sees it now, before the window goes. A read-only folder was told at start.
    if (event.CanVeto() && settingsStore.LastSaveFailed() && !workingFolderReadOnly)
        wxLog::FlushActive();
    event.Skip();
}

void MyFrame::ShutDown(SaveFailureReport report) {
    if (shutDownDone)
        return;
    // Without an operator nothing on the way out may wait for an answer (a refused probe entry
    // of the save, say): such boxes go to the log and stderr.
    const UnattendedBoxes unattended(report == SaveFailureReport::LogStderr);
    const bool storeSettings = !settingsStore.ConfigImported();
    if (storeSettings) {
        for (int group : {997, 998, 999, 1001})
            ApplySettingsGroup(group, false, true);
    }
    // The configuration goes to the board's flash only when it changed; an unattended run never
    // writes the board's flash.
    StopEverything(storeSettings && !selfTestMode, false);
    if (storeSettings)
        settingsStore.SaveSettings(SettingsStore::SaveScope::WithEntries, report);
}

void MyFrame::StopEverything(bool storeBoardConfig, bool alwaysStopBoard) {
    if (shutDownDone)
        return;
    shutDownDone = true;
    // A connect attempt (or a lost link's stop) under way ends first: its worker is joined, so
    // the link below is this thread's alone. An attempt that reached its end is connected.
    connectSequence->AbandonAttempt();
    StopMacros();
    // No key or pendant button acts from here on.
    StopRawInput();
    // As the disconnect does: a busy board (or any, when asked) is stopped (StopMotion, outputs
    // and spindle off) and the threads joined.
    if (runtime.connected.load() != 0) {
        if (alwaysStopBoard)
            connectSequence->DisconnectStoppingBoard();
        else
            connectSequence->DisconnectForClose(storeBoardConfig);
    }

    runtime.feedEnable.store(0);
    runtime.connecting.store(0);
    connectSequence->ClearConnecting();
    runtime.connected.store(0);
    blinkTimer.Stop();
    statusTimer.Stop();
    statusColourTimer.Stop();
    selfTestTimer.Stop();
    runtime.StopThreads();
    runControl->JoinPlanning();
    runtime.client.Close();
}

MyFrame::~MyFrame() {
    // Marks the window and its controls as being deleted before any member goes: the toolkit
    // moves the focus (and sends focus-loss events) only when it destroys the controls, after
    // the members are gone.
    SendDestroyEvent();
    JoinLogReaders();  // their queued results go with the window's pending events
    connectSequence->AbandonAttempt();  // its calls to this window are never made
    StopMacros();
    StopRawInput();
    loadProgressTimer.Stop();
    programFile.reset();  // a load under way is cancelled and its worker joined
    LogFile::SetHeaderProvider({});
    runtime.StopThreads();
    runControl->JoinPlanning();
    // Blinks refer to this window's controls, which go with it.
    BlinkList::Clear();
    // Then the members go in reverse order: the macro side, run control, and last the runtime,
    // whose own destructor closes the link.
}
