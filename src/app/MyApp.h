#pragma once
// The application object: start-up, the one-instance-per-user rule, and exit.
//
// Start-up (OnInit), in order:
//  1. Take the per-user single-instance lock "Quilm-<login name>".
//  2. When another instance of this user runs, ask it to bring its window to the front (through
//     the hand-over socket) and end without a window of our own. Nothing of the running
//     instance is touched: its log files stay as they are.
//  3. Otherwise delete the session and remote logs of the previous run ("Quilm_DiagLog.txt",
//     "Quilm_MandoLog.txt"; "feed_crash.txt" accumulates), create and show the main window,
//     listen for later starts, and close the window on SIGTERM (a session logout, or a test).
//
// SIGTERM while a modal box is open (a question, a file dialog, a macro prompt) cannot take the
// ordinary close: the box's own event loop would keep the process alive until it is answered,
// and the window would be destroyed inside that loop while the box's caller still uses it. The
// application then runs the window's orderly shutdown itself and ends the process with status
// 0 there, never returning into the box's caller (EndWithABoxOpen).
// The logs are deleted only on the path that keeps running: on Linux an open file can be
// deleted, so deleting them before the check would wipe the running instance's live logs.
//
// Linux needs no system timer resolution setting for 1 ms sleeps, so there is nothing to raise
// at start and restore at exit.

#include <wx/app.h>
#include <wx/modalhook.h>
#include <wx/snglinst.h>
#include <wx/weakref.h>

#include <memory>

#include "platform/InstanceHandOver.h"
#include "platform/TerminationSignal.h"
#include "ui/MyFrame.h"

// Counts the modal dialogs on the screen: every wxDialog::ShowModal, the message, file and text
// boxes among them. UI thread only.
class OpenModalCounter : public wxModalDialogHook {
  public:
    int Open() const { return open_; }

  protected:
    // Logs the box's text (a message box's) or title under "DIALOGO" when the session log is
    // on, and lets the box show.
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

  private:
    int open_ = 0;
};

class MyApp : public wxApp {
  public:
    MyApp();
    ~MyApp() override;

    bool OnInit() override;
    int OnExit() override;
    // The main loop's status, or the self-test's result once one has ended.
    int OnRun() override;

  private:
    // True when another instance of this user holds the lock. An unusable lock counts as none.
    bool AnotherInstanceRuns();
    // The running instance's side of a later start: on the UI thread.
    void OnHandOverRequest();
    // SIGTERM: on the UI thread. The ordinary forced close, or EndWithABoxOpen.
    void OnTerminateRequest();
    // The orderly shutdown of the window, the instance files removed, the logs written out, then
    // the end of the process with status 0.
    [[noreturn]] void EndWithABoxOpen();

    std::unique_ptr<wxSingleInstanceChecker> checker_;
    platform::InstanceListener handOver_;
    platform::TerminationWatcher termination_;
    wxWeakRef<MyFrame> frame_;  // null once the window is destroyed
    bool frameCreated_ = false;
    bool terminateRequested_ = false;  // SIGTERM while the window was being built
    OpenModalCounter modals_;
};

wxDECLARE_APP(MyApp);
