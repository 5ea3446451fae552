#include "app/MyApp.h"

#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "core/LogFile.h"
#include "platform/DebugOutput.h"
#include "platform/ScrollBars.h"
#include "ui/AppTitle.h"
#include "ui/MyFrame.h"

namespace {

wxString InstanceName() {
    return wxString::Format("Quilm-%s", wxGetUserId());
}

// How long a later start waits for the running instance to confirm; it may still be starting
// up and not listen yet.
constexpr auto kHandOverWait = std::chrono::seconds(5);

bool AskToRaise(const std::string& socketPath) {
    const auto until = std::chrono::steady_clock::now() + kHandOverWait;
    do {
        if (platform::AskRunningInstanceToRaise(socketPath, 2000))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

}  // namespace

int OpenModalCounter::Enter(wxDialog* dialog) {
    ++open_;
    // A message box's text says more than its caption.
    wxString text = dialog->GetTitle();
    if (const auto* box = dynamic_cast<const wxMessageDialogBase*>(dialog))
        text = box->GetMessage();
    GetDiagLog().Log("DIALOGO", "abierto: " + std::string(text.utf8_str()));
    return wxID_NONE;
}

void OpenModalCounter::Exit(wxDialog*) { --open_; }

// Built before the toolkit starts GTK, which reads how to show scroll bars as it starts.
MyApp::MyApp() {
    platform::KeepScrollBarsShown();
}

MyApp::~MyApp() = default;

bool MyApp::AnotherInstanceRuns() {
    // The lock file goes beside the hand-over socket in the user's private runtime folder rather
    // than into the home folder; without that folder, wxWidgets' default place (home) is used.
    const wxString dir = wxString::FromUTF8(platform::InstanceRuntimeDir());
    checker_ = std::make_unique<wxSingleInstanceChecker>();
    if (!checker_->Create(InstanceName(), dir) && !checker_->CreateDefault())
        return false;
    return checker_->IsAnotherRunning();
}

bool MyApp::OnInit() {
    SendToolkitAssertsToLog();
    const std::string socketPath =
        platform::InstanceSocketPath(std::string(InstanceName().utf8_str()));

    if (AnotherInstanceRuns()) {
        const bool raised = !socketPath.empty() && AskToRaise(socketPath);
        platform::DebugOutput(raised ? "Quilm: already running for this user; its window was "
                                       "brought to the front.\n"
                                     : "Quilm: already running for this user.\n");
        return false;
    }

    // A missing file (or one that cannot be deleted) is no error.
    std::remove("Quilm_DiagLog.txt");
    std::remove("Quilm_MandoLog.txt");

    modals_.Register();
    // SIGTERM is handled from before the window exists: a request while it is being built (and
    // shows a box about settings.ini, say) is kept and closes the window, in the orderly way,
    // as soon as it stands. It is also handled before the hand-over socket appears: whoever
    // sees this instance listen (a later start, a test) may end it at once.
    termination_.Start([this] { CallAfter([this] { OnTerminateRequest(); }); });
    frame_ = new MyFrame(wxString::FromUTF8(kAppTitle), wxPoint(200, 40), wxSize(1280, 800));
    frameCreated_ = true;
    frame_->Show(true);
    if (terminateRequested_) {
        LogTagged("CIERRE", "SIGTERM durante el arranque: cierre ordenado");
        frame_->Close(true);
        return true;
    }
    if (!socketPath.empty()) {
        handOver_.Start(socketPath, [this] { CallAfter([this] { OnHandOverRequest(); }); });
    }
    return true;
}

int MyApp::OnRun() {
    const int status = wxApp::OnRun();
    return selfTestExitStatus >= 0 ? selfTestExitStatus : status;
}

int MyApp::OnExit() {
    termination_.Stop();
    handOver_.Stop();
    modals_.Unregister();
    return wxApp::OnExit();
}

void MyApp::OnHandOverRequest() {
    if (frame_ == nullptr)
        return;
    LogTagged("INSTANCIA", "otra instancia pidio paso: ventana restaurada y al frente");
    frame_->BringToFrontForHandOver();
}

void MyApp::OnTerminateRequest() {
    if (frame_ == nullptr) {
        // Still being built (the request arrived in a box shown by the constructor): OnInit
        // closes the window once it stands. After the window is gone: nothing left to close.
        if (!frameCreated_) {
            terminateRequested_ = true;
            // Nothing was changed yet, so nothing is lost: the box cannot be ended from here.
            if (modals_.Open() > 0)
                EndWithABoxOpen();
            return;
        }
        // The window is gone and has shut everything down; a box still open (a warning shown
        // after it) would keep the process waiting for an answer that may never come.
        if (modals_.Open() > 0)
            EndWithABoxOpen();
        ExitMainLoop();
        return;
    }
    // This call runs inside the box's event loop when one is open.
    if (modals_.Open() > 0)
        EndWithABoxOpen();
    // A forced close cannot be vetoed: the window still saves and shuts down as on any close.
    frame_->Close(true);
}

void MyApp::EndWithABoxOpen() {
    LogTagged("CIERRE", "SIGTERM con un cuadro abierto: cierre ordenado y fin del proceso");
    // Saves, stops a busy board, joins every thread of ours and closes the link; a window still
    // being built has nothing to save yet.
    if (frame_ != nullptr)
        frame_->ShutDown();
    // What the ordinary end would remove: the hand-over socket, the instance lock file.
    termination_.Stop();
    handOver_.Stop();
    checker_.reset();
    GetDiagLog().Flush();
    RemoteLog.Flush();
    FeedCrashLog.Flush();
    std::fflush(nullptr);
    // std::_Exit rather than exit(): exit() would run the static destructors and atexit
    // handlers (ours, the toolkit's, GLib's) here, deep inside the box's GTK loop with the
    // window, the box and the toolkit's own threads still alive, and could crash or hang on the
    // way out instead of ending with status 0. Everything that must outlive the process was
    // written above; the kernel closes the remaining files and sockets.
    std::_Exit(0);
}

wxIMPLEMENT_APP(MyApp);
