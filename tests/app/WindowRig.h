#pragma once
// The real-window test rig: the board simulator in process and the real main window, built as
// the application builds it, in a private working folder whose settings.ini points at the
// simulator, with the language files of the source tree. For the tests of tests/app that drive the window (they run under Xvfb).
//
//   WindowRig rig;                              // simulator on 127.0.0.1:<ephemeral>, window up
//   ASSERT_TRUE(rig.Connect());                 // the connect button, until the link is up
//   ASSERT_TRUE(rig.LoadProgram("G1 X10 F600\n"));
//   rig.Click(MyFrameTestAccess::RunButton(rig.Frame()));
//   ASSERT_TRUE(rig.PumpUntil([&] { return rig.SimPosition()[0] > 9.99; }));
//   rig.KeepScreenshot("running");               // with QUILM_SCREENSHOT_DIR set
//
// - Events: the rig activates an event loop of its own; PumpUntil dispatches the window's
//   events (toolkit events, timers, events queued by the worker threads, idle) until its
//   condition holds or a generous deadline passes. A fixed pause is never the check.
// - Clicks: Click posts the control's own command event (wxEVT_BUTTON from the control, as a
//   press does); MouseClick moves the real pointer onto the control and presses the left
//   button (wxUIActionSimulator, through the X server). Type sets a field's text, with Enter
//   on request; TypeKeys sends real key presses to the focused control.
// - Message boxes never block: every box goes to `answer` (default: Yes when offered, else
//   OK) and its text is recorded in `asked`. Warnings logged for the operator go to `warnings`
//   instead of a dialog.
// - The simulator: Sim() for its controls and observation (State, Trace, ReceivedLog, Path);
//   SimPosition() is the board's position in mm.
// - MyFrameTestAccess reaches the window's controls by name; add an accessor there when a test
//   needs another control.
// - CloseWindow closes it as the title bar does (the question goes to `answer`); the
//   destructor closes it as a forced close does (settings saved, threads joined),
//   stops the simulator, returns to the former working folder and deletes the private one.
//
// UI thread (the test's thread) only. One rig at a time.

#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "boardsim/BoardSimulator.h"
#include "boardsim/SimSession.h"
#include "common/WaitScale.h"
#include "ui/MyFrame.h"
#include "ui/MyFrameViews.h"
#include "ui/SettingsTab.h"
#include "ui/ToolpathPreview.h"
#include "ui/controls/GcodeListBox.h"
#include "ui/controls/JogButton.h"

// The window's controls and members by name, for the window tests.
class MyFrameTestAccess {
  public:
    static wxWindow* ConnectButton(MyFrame& f) { return f.connectButton; }
    // A connect attempt (or a lost link's stop) is under way on the connect's worker.
    static bool Connecting(MyFrame& f) { return f.connectSequence->Connecting(); }
    static wxWindow* RunButton(MyFrame& f) { return f.runButton; }
    static wxWindow* PauseButton(MyFrame& f) { return f.pauseButton; }
    static wxWindow* ReverseButton(MyFrame& f) { return f.reverseButton; }
    static wxWindow* RedrawButton(MyFrame& f) { return f.redrawButton; }
    static wxWindow* TraceButton(MyFrame& f) { return f.traceButton; }
    static wxWindow* TracePointButton(MyFrame& f) { return f.tracePointButton; }
    static wxWindow* GoToZeroButton(MyFrame& f) { return f.goToZeroButton; }
    static wxWindow* ZeroButton(MyFrame& f, int axis) { return f.zeroButtons[axis]; }
    static wxTextCtrl* Readout(MyFrame& f, int axis) { return f.droTexts[axis]; }
    static wxTextCtrl* StartLineEntry(MyFrame& f) { return f.startLineEntry; }
    static wxWindow* RunFromLineButton(MyFrame& f) { return f.runFromLineButton; }
    static wxTextCtrl* MdiEntry(MyFrame& f) { return f.mdiEntry; }
    static GcodeListBox* GcodeList(MyFrame& f) { return f.gcodeList; }
    static ToolpathPreview* PreviewCanvas(MyFrame& f) { return f.previewCanvas; }
    static wxGauge* LoadGauge(MyFrame& f) { return f.loadGauge; }
    static wxWindow* CancelLoadButton(MyFrame& f) { return f.cancelLoadButton; }
    static wxWindow* EditFileButton(MyFrame& f) { return f.editFileButton; }
    static wxStaticText* FileNameText(MyFrame& f) { return f.fileNameText; }
    static int SelectedLine(MyFrame& f) { return f.selectedLine; }
    static IToolpathPreviewHost& PreviewHost(MyFrame& f);
    static wxWindow* BannerText(MyFrame& f) { return f.bannerText; }
    static wxAuiNotebook* MainNotebook(MyFrame& f) { return f.mainNotebook; }
    static wxAuiNotebook* ProgramNotebook(MyFrame& f) { return f.programNotebook; }
    static ProgramFile& Program(MyFrame& f) { return *f.programFile; }
    static SettingsStore& Settings(MyFrame& f) { return f.settingsStore; }
    static FrameSettingsView& SettingsControls(MyFrame& f) { return f.views->settings; }
    static MacrosTab* Macros(MyFrame& f) { return f.macrosTab.get(); }
    static MacroEngine& Engine(MyFrame& f) { return f.macroEngine; }
    static bool ProbeMacroBusy(MyFrame& f) { return f.probeMacroBusy; }
    // A macro prompt is on the screen (read from any thread).
    static bool PromptShown(MyFrame& f) { return f.views->macroUi.PromptShown(); }
    // The probe box of the jog panel.
    static wxWindow* ProbeZButton(MyFrame& f) { return f.probeZButton; }
    static wxWindow* FindCornerButton(MyFrame& f) { return f.findCornerButton; }
    static wxTextCtrl* FindCornerDiameterEntry(MyFrame& f) {
        return dynamic_cast<wxTextCtrl*>(f.findCornerDiameterEntry);
    }
    static SettingsTab& Tab(MyFrame& f) { return *f.settingsTab; }
    static wxWindow* OutputButton(MyFrame& f, int output) {
        return output == 1 ? f.out1Button : output == 2 ? f.out2Button : f.out3Button;
    }
    // X+, X-, Y+, Y-, Z+, Z-, A+, A-.
    static wxWindow* JogButtonAt(MyFrame& f, int index) {
        return f.jogPanel.jogButtons.at(static_cast<size_t>(index));
    }
    static JogPanelControls& JogPanel(MyFrame& f) { return f.jogPanel; }
    static wxTextCtrl* JogSpeedEntry(MyFrame& f) { return f.jogSpeedEntry; }
    static wxTextCtrl* FeedEntry(MyFrame& f) { return f.feedEntry; }
    // The run button ignores clicks for a moment after a change of its role.
    static bool RunButtonHeld(MyFrame& f) { return f.views->runDisplay.ButtonHeld(RunButton::Run); }
    static RunControl& Run(MyFrame& f) { return *f.runControl; }
    static wxPanel* LogsPanel(MyFrame& f) { return f.logsPanel; }
    static wxCheckBox* DiagLogCheck(MyFrame& f) { return f.diagLogCheck; }
    static wxCheckBox* RemoteLogCheck(MyFrame& f) { return f.remoteLogCheck; }
    static wxChoice* LogChoice(MyFrame& f) { return f.logChoice; }
    static wxTextCtrl* LogViewer(MyFrame& f) { return f.logViewer; }
    static wxStaticText* LogInfoLabel(MyFrame& f) { return f.logInfoLabel; }
    static size_t LogReadersRunning(MyFrame& f) { return f.logReaders.size(); }
    static wxPanel* AboutPage(MyFrame& f) { return f.aboutPage; }
    static wxWebView* AboutView(MyFrame& f) { return f.aboutView; }
    static wxStaticText* AboutFallback(MyFrame& f) { return f.aboutFallback; }
    static const wxString& AboutPageShown(MyFrame& f) { return f.aboutPageShown; }
};

struct RigOptions {
    // Port 0: an ephemeral port; a dead-man a loaded machine does not trip.
    boardsim::SimOptions sim = [] {
        boardsim::SimOptions o;
        o.deadManMs = LoadedMachineDeadManMs();
        return o;
    }();
    // Extra lines for settings.ini after the board address and port ("[Section]" lines
    // included), e.g. "[Motion]\nSafeZMm=5".
    std::string extraSettings;
    // Connect right away (Connect() is then already done).
    bool connect = false;
    // Files written into the working folder before the window is built (name, bytes); a
    // "settings.ini" here replaces the rig's own.
    std::vector<std::pair<std::string, std::string>> files;
    // Without the language files (no "resources" in the working folder): every text is its key
    // or its built-in English text.
    bool languageFiles = true;
    // The answer of the boxes the window asks while it is built; empty: the rig's default.
    std::function<int(const wxString& text, long style)> answer;
};

class WindowRig {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kDeadline{60};

    explicit WindowRig(RigOptions options = {});
    ~WindowRig();
    WindowRig(const WindowRig&) = delete;
    WindowRig& operator=(const WindowRig&) = delete;

    MyFrame& Frame() { return *frame_; }
    // False once the window is gone (a close that was not vetoed).
    bool FrameAlive() const { return frame_ != nullptr; }
    // Asks the window to close as the title bar's close button does (`force`: as a session end,
    // which cannot be vetoed); true when it went.
    bool CloseWindow(bool force = false);
    boardsim::BoardSimulator& Sim() { return sim_; }
    // The simulator's session side (its hello faults, whether it offers sessions).
    boardsim::SimSession& Session() { return *session_; }
    const std::filesystem::path& Folder() const { return folder_; }

    // Dispatches events until `done` holds (true) or `deadline` passes (false).
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = kDeadline);
    // Dispatches events for `time`: to let something that must NOT happen have its chance.
    void PumpFor(std::chrono::milliseconds time);

    // The connect button, then waits until the link is up and the worker threads run.
    bool Connect();
    // Writes `text` into the working folder as `name` and loads it as the load button's dialog
    // would (on the load's worker); true once it is installed and the list holds its lines.
    bool LoadProgram(const std::string& text, const std::string& name = "program.nc");

    // The control's command event (wxEVT_BUTTON), delivered as a press delivers it. A click on
    // the run button waits out its hold after a change of role first (a press during the hold
    // is ignored, as the operator's is).
    void Click(wxWindow* control);
    // The real pointer on the control's centre and a left click through the X server.
    void MouseClick(wxWindow* control);
    // The field's text replaced (with the events a typed text sends), then Enter when asked.
    void Type(wxTextCtrl* field, const wxString& text, bool enter = false);
    // Focuses `control` and sends real key presses (wxUIActionSimulator) of the key codes.
    void TypeKeys(wxWindow* control, const std::vector<int>& keyCodes);

    // The types of the datagrams the board received (PacketType values), oldest first.
    std::vector<uint8_t> ReceivedTypes() const;
    // The board's position, mm (X, Y, Z, A).
    std::array<double, 4> SimPosition() const;
    // The board reports idle with nothing queued and motion stopped.
    bool SimIdle() const;

    // `import -window root <path>` of the whole screen; true when the file was written.
    bool Screenshot(const std::string& path);
    // The pixels of `image` within `tolerance` of `colour` in every channel. (Check a
    // control's own picture, not a screenshot: the suite's tests share one display, so another
    // test's window may cover this one.)
    static int CountPixels(const wxImage& image, const wxColour& colour, int tolerance = 8);
    // The banner's text at a program's end: "Program complete in <time>" in the window's
    // language.
    static bool ProgramCompleteBanner(const wxString& label);
    // Where the preview draws its crosshair (the machine position its host hands it), mm.
    void PreviewPosition(double& x, double& y);
    // The screenshot `name` of a test, kept as $QUILM_SCREENSHOT_DIR/<name>.png to be looked
    // at; nothing when that variable is not set (the suite's runs). True when nothing failed.
    bool KeepScreenshot(const std::string& name);

    // The answer of every message box (text, style); default Yes when offered, else OK.
    std::function<int(const wxString& text, long style)> answer;
    // The texts of the boxes asked so far, and the operator warnings logged.
    std::vector<wxString> asked;
    std::vector<wxString> warnings;

  private:
    class WarningLog;

    boardsim::BoardSimulator sim_;
    boardsim::SimSession* session_ = nullptr;  // owned by sim_
    std::filesystem::path folder_;
    std::filesystem::path formerFolder_;
    std::unique_ptr<wxGUIEventLoop> loop_;
    wxEventLoopBase* formerLoop_ = nullptr;
    wxLog* formerLog_ = nullptr;
    wxWeakRef<MyFrame> frame_;
};
