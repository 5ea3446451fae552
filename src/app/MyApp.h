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
// The logs are deleted only on the path that keeps running: on Linux an open file can be
// deleted, so deleting them before the check would wipe the running instance's live logs.
//
// Linux needs no system timer resolution setting for 1 ms sleeps, so there is nothing to raise
// at start and restore at exit.

#include <wx/app.h>
#include <wx/snglinst.h>
#include <wx/weakref.h>

#include <memory>

#include "platform/InstanceHandOver.h"
#include "platform/TerminationSignal.h"
#include "ui/MyFrame.h"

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
    // SIGTERM: on the UI thread.
    void OnTerminateRequest();

    std::unique_ptr<wxSingleInstanceChecker> checker_;
    platform::InstanceListener handOver_;
    platform::TerminationWatcher termination_;
    wxWeakRef<MyFrame> frame_;  // null once the window is destroyed
};

wxDECLARE_APP(MyApp);
