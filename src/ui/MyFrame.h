#pragma once
// The main window. It owns the machine runtime, every control, the timers and the threads, and
// implements the two callback interfaces through which the feed side (ISessionHost) and the
// macros (IMacroHost) reach the machine and the operator. Logic that needs no control lives in
// GUI-free classes it owns (RunControl, ConnectSequence, SettingsStore, MacroLauncher, ...);
// the window's handlers forward to them, and they reach the window through the narrow view
// interfaces implemented by the adapters of ui/views/ (MyFrameViews holds one of each).
//
// The files, by responsibility:
//   MyFrame.cpp        construction order, the feed callbacks and the macro host slots;
//   MyFrameBuild.cpp   the layout, the handler bindings and the key hooks;
//   MainTab.cpp        the main tab and the read-out row;
//   MyFrameEvents.cpp  worker events, the status line, the banner history and blinking;
//   MyFrameClose.cpp   the close confirmation and the orderly shutdown;
//   views/*Adapter.cpp one adapter per view interface of the GUI-free classes.
//
// UI thread, except the ISessionHost and IMacroHost slots (feed and macro threads) and the
// worker-event poster (status thread), which only queue work for the UI thread.

#include <wx/aui/auibook.h>
#include <wx/bmpbuttn.h>
#include <wx/frame.h>
#include <wx/gbsizer.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <thread>

#include "core/LogFile.h"
#include "core/LogTail.h"
#include "core/SettingsStore.h"
#include "core/SettingsView.h"
#include "board/ConnectSequence.h"
#include "link/MotionGate.h"
#include "machine/MachineRuntime.h"
#include "gcode/PlannerLimits.h"
#include "input/JogInterfaces.h"
#include "job/ProgramFile.h"
#include "job/RunControl.h"
#include "job/RunControlLink.h"
#include "job/RunDisplay.h"
#include "machine/SessionHost.h"
#include "platform/TextEditor.h"
#include "preview/TraceRecorder.h"
#include "scripting/MachineMacroHost.h"
#include "scripting/MacroEngine.h"
#include "scripting/MacroHost.h"
#include "scripting/MacroLauncher.h"
#include "scripting/MacroPrompts.h"
#include "ui/MacrosTab.h"
#include "ui/JogPanel.h"
#include "ui/MainTab.h"
#include "job/SelfTestRun.h"
#include "ui/SelfTestSwitch.h"

// The event type of the codes the status thread posts (wxCommandEvent, the code in its int).
wxEventType RegisterWorkerEventType();
extern const wxEventTypeTag<wxCommandEvent> kWorkerEventType;

class MyFrameViews;
class GcodeListBox;
class LedIndicator;
class ToolpathPreview;
class wxCheckBox;
class wxChoice;
class wxGauge;
class wxWebView;
class SettingsTab;
class JogInputs;


class MyFrame : public wxFrame, public IMacroHost, public ISessionHost {
  public:
    // `pos` and `size` are the geometry the window takes when it is restored: the constructor
    // maximises it.
    MyFrame(const wxString& title, const wxPoint& pos, const wxSize& size);
    ~MyFrame() override;
    MyFrame(const MyFrame&) = delete;
    MyFrame& operator=(const MyFrame&) = delete;

    // A later start of the application asked for this window: restore it when minimised, bring
    // it to the front, and ask for the user's attention when it did not become active.
    void BringToFrontForHandOver();
    // The orderly end of every close: the settings tab's values applied and saved, macros and
    // key input stopped, a busy board stopped as a disconnect stops it, the timers stopped, the
    // threads joined and the link closed. The window itself stays. Runs once; later calls do
    // nothing. The close handler runs it; the application runs it by itself when it must end
    // while a modal box is open (SIGTERM), where the window cannot be destroyed.
    // A save that fails is told as `report` says: a box only where an operator closed the
    // window and sees it before the window goes; else the log and stderr, and every box on the
    // way is answered by itself (UnattendedBoxes), so that nothing waits for an answer (the
    // machine is stopped and the link closed all the same).
    void ShutDown(SaveFailureReport report = SaveFailureReport::LogStderr);
    // The second half of ShutDown, without the settings: macros and key input stopped, the
    // board disconnected (stopped when busy, or always with `alwaysStopBoard`; its flash written
    // only with `storeBoardConfig` and a changed configuration), the timers and the threads
    // stopped, the link closed. Runs once, shared with ShutDown.
    void StopEverything(bool storeBoardConfig, bool alwaysStopBoard);

    // ---- Status line, banner, blinking ----
    // Tr(key) in the banner, black, kept for `ms` against the run display's own texts (the run
    // display owns the banner's timed state and its history).
    void ShowStatus(const wxString& key, int ms);
    // Advances the blink list at most once in 380 ms; nothing while the window closes.
    void BlinkTick();
    // Starts (orange on the blink base, endless) or stops with restore the blink of `key`.
    void SetBlinking(const wxString& key, wxWindow* control, bool on);

    // ---- Motion gate ----
    bool CheckMotionAllowed(bool rateLimited);

    // ---- Settings ----
    void LoadSettings();
    bool SaveSettings();
    // A settings.ini found damaged at start: with a good settings.ini.bak the operator is first
    // offered the backup (it replaces settings.ini and is read now); otherwise, or on No, the
    // operator says whether the file may be saved over. No keeps it unchanged (no save writes
    // it in this session).
    void AskAboutDamagedSettings();
    // The settings tab's Apply of one group (997 connectivity, 998 axes, 999 inputs, 1001
    // A axis); true when stored (and sent when asked and connected).
    bool ApplySettingsGroup(int group, bool sendToBoard, bool quiet);

    // ---- ISessionHost (feed thread, GetPlannerLimits any thread) ----
    bool ExecuteMcode(int code, int s) override;
    void SetProgramSpindleSpeed(int s) override;
    bool RunMcodeMacro(int n, bool* failed) override;
    void MacroFallida(int n) override;
    void OnCommandSendAbort() override;
    void OnReverseSendFailed() override;
    PlannerLimits* GetPlannerLimits(PlannerLimits* out) override;
    void OnFeedWaitAbandoned(uint32_t lastExecSeg, uint32_t lastSentSeg) override;
    void ReleaseFeedWaits() override;

    // ---- IMacroHost (macro thread) ----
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

    // ---- Macros tab and probing (MyFrameMacros.cpp) ----
    // "/UI/MacroEditor" of settings.ini in the working folder, default false.
    static bool ReadMacroEditorSetting();
    void ShowMacrosTab(bool show);
    // The settings tab's "Macro editor" checkbox: shows or hides the tab and writes the setting.
    void OnMacroEditorCheck(wxCommandEvent& event);
    void OnBtnProbeZClicked(wxCommandEvent& event);
    void OnBtnFindCornerClicked(wxCommandEvent& event);
    // Reads the probe page's entries into the settings values, or shows why not.
    bool ValidateProbeSettings();

    // ---- Logs tab and About page (MyFrameLogs.cpp) ----
    // "/UI/LogsTab" of settings.ini in the working folder, default false.
    static bool ReadLogsTabSetting();
    // Builds the Logs page on its first show; shows it before the About page or removes it from
    // the notebook (kept, with its text and switches).
    void ShowLogsTab(bool show);
    // The settings tab's "Tab Logs" checkbox: shows or hides the tab and writes the setting.
    void OnLogsTabCheck(wxCommandEvent& event);
    // An optional page into the main notebook, just before the About page (else last), not
    // selected. False without the notebook or the page.
    bool AddTabPage(wxWindow* page, const wxString& title);

    // ---- Read by tests and by the parts that extend the window ----
    MachineRuntime& Runtime() { return runtime; }
    RunControl& Run() { return *runControl; }
    RunDisplay& Display() { return *runDisplay; }
    TraceRecorder& Trace() { return *traceRecorder; }
    bool SelfTestActive() const { return selfTest.active; }
    JogInputs& Inputs() { return *jogInputs; }
    const SelfTestRequest& SelfTest() const { return selfTest; }

  private:
    friend class FrameRunView;
    friend class FrameProgramView;
    friend class FrameConnectView;
    friend class FrameConnectHost;
    friend class FrameGateView;
    friend class FrameSettingsView;
    friend class FrameConfigView;
    friend class FrameMacroUi;
    friend class FrameRunDisplayView;
    friend class FramePreviewHost;
    friend class FrameTraceView;
    friend class FrameBoardSettingsHost;
    friend class SettingsTab;
    friend class FrameJogView;
    friend class FrameJogState;
    friend class FrameRemoteHost;
    friend class JogInputs;
    // The window tests (tests/app) reach the controls through it.
    friend class MyFrameTestAccess;

    // ---- Construction (MyFrameBuild.cpp, MainTab.cpp) ----
    void SetMachineConfigDefaults();
    void BuildLayout();
    // The restored size and position clamped to the work area of the window's display.
    void FitIntoWorkArea();
    void BuildMainTab(wxGridBagSizer* sizer);
    // The settings pages; the settings tab fills this seam and registers its controls in
    // `settingsControls`.
    void BuildSettingsTab();
    // The jog and I/O panel beside the notebook, with the run, connect and output buttons and
    // the banner; the jog panel fills this seam.
    void BuildJogPanel(wxGridBagSizer* rootSizer);
    // The read-out card of one axis on the main tab: the dark rounded panel and its text.
    wxPanel* MakeReadoutCard(wxWindow* parent, int height, const wxFont& font, wxTextCtrl*& text);
    void BindAllHandlers();
    void HookTextCtrls(wxWindow* parent);
    void OnTextCtrlCharHook(wxKeyEvent& event);
    void OnSurfaceLeftDown(wxMouseEvent& event);
    void OnNotebookCharHook(wxKeyEvent& event);
    void OnTextEnter(wxCommandEvent& event);
    // The Logs tab's page, and its "Cargar" button.
    void BuildLogsTab();
    void LoadLogIntoViewer(wxCommandEvent& event);
    // Each load reads on a thread of its own (`logReaders`); its text reaches the viewer through
    // a queued call, unless a later load (a newer `logLoadGeneration`) has started. That call
    // joins its reader, which has nothing left to do by then; the window never waits for a read.
    void ShowLoadedLog(unsigned generation, const wxString& path, const LogTail& tail,
                       const wxString& text);
    // Before the window goes: every reader still under way.
    void JoinLogReaders();
    // The About page: its panel at construction, the web view at its first show (else the
    // fallback text), the page in the user's language at every selection.
    void BuildAboutPage();
    void CreateAboutView();
    void LoadAboutPage(wxAuiNotebookEvent& event);

    // ---- Handlers that forward (MyFrameEvents.cpp) ----
    void OnWorkerEvent(wxCommandEvent& event);
    void OnStatusPoll(wxTimerEvent& event);
    void OnStatusColourTimer(wxTimerEvent& event);
    void OnBlinkTimer(wxTimerEvent& event);
    void OnSelfTestTimer(wxTimerEvent& event);
    // The self-test (MyFrameSelfTest.cpp): one step per timer tick, and its end.
    void SelftestTick();
    // No window may wait for an operator: toolkit assertions and warnings go to the logs.
    static void EnterUnattendedMode();
    void SelftestFinish(bool pass, const wxString& message);
    void OnBannerWheel(wxMouseEvent& event);
    void OnBtnConnect(wxCommandEvent& event);
    void OnBtnRunClicked(wxCommandEvent& event);
    void OnBtnPauseClicked(wxCommandEvent& event);
    void OnBtnReverseClicked(wxCommandEvent& event);
    void OnBtnRunFromLine(wxCommandEvent& event);
    // Run and Run from line wait for a program that is loading (a banner says so): true then.
    bool RefusedWhileLoading();
    void OnBtnCancelLoad(wxCommandEvent& event);
    void OnLoadProgressTimer(wxTimerEvent& event);
    void OnBtnGoToZero(wxCommandEvent& event);
    void OnBtnRedraw(wxCommandEvent& event);
    void OnBtnTrace(wxCommandEvent& event);
    void OnBtnTracePoint(wxCommandEvent& event);
    void OnPreviewWheel(wxMouseEvent& event);
    void ExecuteMdi(wxCommandEvent& event);
    void OnMdiHistorySelect(wxCommandEvent& event);
    void OnMdiHistoryActivate(wxCommandEvent& event);
    void OnBtnSerialReset(wxCommandEvent& event);
    void OnBtnLoadFile(wxCommandEvent& event);
    void OnBtnEditFile(wxCommandEvent& event);
    void OnBtnCloseFile(wxCommandEvent& event);
    void OnGcodeListSelect(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    // ---- Probing buttons (MyFrameMacros.cpp) ----
    // The gate of both buttons; false (after saying why) when the press stops there.
    bool PassProbeGate();
    // Marks the probing macro busy until its completion and launches it.
    void LaunchProbeMacro(const std::string& script, const char* name);
    // ---- Jog and I/O panel, keys and pendant (JogPanel.cpp, MyFrameInput.cpp) ----
    // Creates the jog core and starts the keyboard and pendant readers; StopRawInput ends them.
    void StartRawInput();
    void StopRawInput();
    void BindJogHandlers();
    void OnJogCardSize(wxSizeEvent& event);
    void OnJogButtonDown(wxCommandEvent& event);
    void OnJogButtonUp(wxCommandEvent& event);
    void OnBtnOut1(wxCommandEvent& event);
    void OnBtnOut2(wxCommandEvent& event);
    void OnBtnOut3(wxCommandEvent& event);
    void OnBtnJogSpeedUp(wxCommandEvent& event);
    void OnBtnJogSpeedDown(wxCommandEvent& event);
    void OnBtnZeroAxis(wxCommandEvent& event);
    void OnDroValueEntered(int axis, wxCommandEvent& event);
    // The A zero button is shown only while the A axis is an axis of its own (not slaved).
    void FollowAxisASetting();
    void OnCharHook(wxKeyEvent& event);
    void OnActivate(wxActivateEvent& event);
    // RemoteKeyDown and RemoteKeyUp: a raw key code and the device's name.
    void OnRemoteKeyDown(int rawCode, const wxString& device, KeyFocus focus);
    void OnRemoteKeyUp(int rawCode, const wxString& device);

    // The disconnect, also on link loss.
    void OnDisconnected();
    // The flags of both close paths: closing, the macro stopped and joined.
    void StopMacros();
    // Publishes the board address, port and link state for the log header.
    void PublishLogHeaderBoard();
    // The feed-side spindle command of M3, M4, M5 and M30.
    void SetSpindle(double rpm);

    // ==== Members, in construction order ====
    // The run-time block first: everything below refers to it, and it is destroyed last.
    // The board signing keys this computer trusts, in "board_keys.txt" beside settings.ini.
    // Declared before the runtime, whose link reads it until the runtime is gone.
    FileBoardKeyPins boardKeyPins;
    MachineRuntime runtime;
    PlannerAxisLimits plannerAxisLimits;
    LogHeaderBoard logHeaderBoard;
    SettingsStore settingsStore;
    ControllerRunLink runLink;
    MotionGate motionGate;
    std::unique_ptr<MyFrameViews> views;
    std::unique_ptr<RunControl> runControl;
    std::unique_ptr<RunDisplay> runDisplay;
    std::unique_ptr<TraceRecorder> traceRecorder;
    std::unique_ptr<ConnectSequence> connectSequence;
    platform::SystemTextEditor textEditor;
    std::unique_ptr<ProgramFile> programFile;
    MacroEngine macroEngine;
    std::unique_ptr<MacroPrompts> macroPrompts;
    std::unique_ptr<MacroLauncher> macroLauncher;
    std::unique_ptr<MachineMacroHost> machineMacroHost;
    std::unique_ptr<MacrosTab> macrosTab;  // built on the first show of the Macros tab
    bool probeMacroBusy = false;           // a probing macro runs (until its completion)

    SelfTestRequest selfTest;
    std::unique_ptr<SelfTestRun> selfTestRun;  // created at the first self-test tick
    bool selfTestTickBusy = false;
    bool shutDownDone = false;  // ShutDown or StopEverything has run
    bool workingFolderReadOnly = false;  // told at start; a failed save at close is not retold

    // The blink gate (steady clock).
    int64_t lastBlinkTickMs = 0;
    // The program line highlighted in the preview and selected in the list; -1 for none.
    int selectedLine = 0;

    // Timers, owned by the frame.
    wxTimer statusTimer;
    wxTimer statusColourTimer;
    wxTimer selfTestTimer;
    wxTimer blinkTimer;
    wxTimer loadProgressTimer;  // moves the load's progress bar while a load runs

    // ---- Controls (null until built) ----
    wxAuiNotebook* mainNotebook = nullptr;
    wxPanel* mainPanel = nullptr;
    wxPanel* readoutPanel = nullptr;
    wxGridBagSizer* rootSizer = nullptr;

    // Logs tab (built on its first show) and About page.
    wxPanel* logsPanel = nullptr;
    wxCheckBox* diagLogCheck = nullptr;
    wxCheckBox* remoteLogCheck = nullptr;
    wxChoice* logChoice = nullptr;
    wxTextCtrl* logViewer = nullptr;
    wxStaticText* logInfoLabel = nullptr;
    std::map<unsigned, std::thread> logReaders;  // by generation (UI thread)
    // Written by the UI thread; a reader reads it to skip decoding a load that was replaced.
    std::atomic<unsigned> logLoadGeneration{0};
    wxPanel* aboutPage = nullptr;
    wxWebView* aboutView = nullptr;        // created at the About page's first show
    wxStaticText* aboutFallback = nullptr;  // instead of the web view when it cannot be had
    wxString aboutPageShown;  // the file URL last chosen for the About page (empty: none found)

    // Main tab.
    wxAuiNotebook* programNotebook = nullptr;
    wxWindow* loadFileButton = nullptr;
    wxWindow* editFileButton = nullptr;
    wxWindow* closeFileButton = nullptr;
    wxStaticText* fileNameText = nullptr;
    wxGauge* loadGauge = nullptr;            // a load's progress, shown while it runs
    wxWindow* cancelLoadButton = nullptr;    // beside it
    GcodeListBox* gcodeList = nullptr;
    wxWindow* runFromLineButton = nullptr;
    wxTextCtrl* startLineEntry = nullptr;
    wxTextCtrl* mdiEntry = nullptr;
    wxListBox* mdiHistoryList = nullptr;
    wxWindow* mdiExecuteButton = nullptr;
    ToolpathPreview* previewCanvas = nullptr;
    wxWindow* redrawButton = nullptr;
    wxWindow* traceButton = nullptr;
    wxWindow* tracePointButton = nullptr;  // shown while trace mode is on
    std::array<wxBitmapButton*, 4> zeroButtons{};  // X, Y, Z, A (ids 1 to 4)
    std::array<wxTextCtrl*, 4> droTexts{};         // X, Y, Z, A read-outs
    wxWindow* goToZeroButton = nullptr;

    // Jog and I/O panel (created by its builder).
    wxWindow* connectButton = nullptr;
    wxWindow* runButton = nullptr;
    wxWindow* pauseButton = nullptr;
    wxWindow* reverseButton = nullptr;
    wxWindow* probeZButton = nullptr;
    wxWindow* findCornerButton = nullptr;
    wxWindow* findCornerDiameterEntry = nullptr;  // a text entry (wxTextEntry) when built
    wxWindow* out1Button = nullptr;
    wxWindow* out2Button = nullptr;
    wxWindow* out3Button = nullptr;
    wxTextCtrl* jogSpeedEntry = nullptr;
    wxTextCtrl* feedEntry = nullptr;
    wxWindow* bannerPanel = nullptr;
    wxWindow* bannerText = nullptr;
    LedIndicator* probeLed = nullptr;
    LedIndicator* limitsLed = nullptr;
    LedIndicator* eStopLed = nullptr;
    wxWindow* trueRpmText = nullptr;

    // The jog core and the input readers, and the jog panel's own controls.
    std::unique_ptr<JogInputs> jogInputs;
    JogPanelControls jogPanel;

    // Settings tab (created by its builder): the controls the settings store fills, by role.
    std::unique_ptr<SettingsTab> settingsTab;
    std::map<SettingsControl, wxWindow*> settingsControls;
    wxWindow* hardResetButton = nullptr;
};
