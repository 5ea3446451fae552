// The main window's construction in its fixed order, the feed-side callbacks and the macro host.

#include "ui/MyFrame.h"

#include <wx/display.h>

#include <algorithm>

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/iconbndl.h>
#include <wx/image.h>
#include <wx/log.h>

#include <cmath>

#include "core/ConfigExchange.h"
#include "core/LogFile.h"
#include "core/Translation.h"
#include "core/TrFormat.h"
#include "core/Units.h"
#include "scripting/MacroFiles.h"
#include "ui/JogInputs.h"
#include "ui/MessageBox.h"
#include "ui/MyFrameViews.h"
#include "ui/SettingsTab.h"

namespace {

// The window icon in every size the resources hold (resources/icons/quilm-N.png), so that the
// title bar, the task switcher and the dock each get a sharp one. A missing or unreadable file
// only leaves the window without that size.
wxIconBundle LoadWindowIcons() {
    wxIconBundle icons;
    wxLogNull quiet;
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const wxString path = FindResourceFile(wxString::Format("icons/quilm-%d.png", size));
        if (!path.empty())
            icons.AddIcon(path, wxBITMAP_TYPE_PNG);
    }
    return icons;
}

// The connect attempt waits for the board on a worker of its own and reaches this window
// through its queue: the window goes on answering meanwhile.
ConnectEnvironment ConnectEnvironmentOf(wxEvtHandler& window) {
    ConnectEnvironment environment;
    environment.postToUi = [&window](std::function<void()> call) {
        window.CallAfter(std::move(call));
    };
    return environment;
}

}  // namespace

wxEventType RegisterWorkerEventType() { return wxNewEventType(); }
const wxEventTypeTag<wxCommandEvent> kWorkerEventType(RegisterWorkerEventType());

MyFrame::MyFrame(const wxString& title, const wxPoint& pos, const wxSize& size)
    : wxFrame(nullptr, wxID_ANY, title, pos, size, wxDEFAULT_FRAME_STYLE, "frame"),
      settingsStore(runtime.machineConfig), runLink(runtime.client),
      views(std::make_unique<MyFrameViews>(*this)),
      runControl(std::make_unique<RunControl>(runtime, runLink, views->run, plannerAxisLimits)),
      runDisplay(std::make_unique<RunDisplay>(runtime, *runControl, views->runDisplay)),
      traceRecorder(std::make_unique<TraceRecorder>(views->trace)),
      connectSequence(std::make_unique<ConnectSequence>(
          runtime.client, settingsStore, views->connectView, views->connectHost, GetDiagLog(),
          ConnectEnvironmentOf(*this))),
      textEditor([] { wxTheApp->SafeYield(nullptr, true); }),
      programFile(std::make_unique<ProgramFile>(runtime, runLink, views->program, textEditor)),
      macroPrompts(std::make_unique<MacroPrompts>(views->macroUi, runtime.closing, GetDiagLog())),
      macroLauncher(
          std::make_unique<MacroLauncher>(macroEngine, runtime, views->macroUi, GetDiagLog())),
      machineMacroHost(std::make_unique<MachineMacroHost>(
          runtime, plannerAxisLimits, *this, *macroPrompts, runControl->softEStopLatch)),
      statusTimer(this), statusColourTimer(this), selfTestTimer(this), blinkTimer(this),
      loadProgressTimer(this) {
    // The macros reach the machine through this window's IMacroHost slots.
    macroEngine.host = this;
    macroPrompts->AttachEngine(macroEngine);
    // The shipped probing macros go into the working folder's macros folder, once. A folder
    // that cannot be written is told once, below, in the operator's language.
    {
        wxLogNull quiet;
        InstallShippedMacrosFromResources(macroLauncher->MacroFolder());
    }

    // The log header shows the board values the UI thread publishes.
    LogFile::SetHeaderProvider(MakeLogHeaderProvider(logHeaderBoard, __DATE__, __TIME__));

    runtime.client.SetKeyPins(&boardKeyPins);
    runtime.SetSessionHost(this);
    // Any thread (the status thread): only queues the code to the UI thread.
    runtime.SetEventSink([this](int code) {
        auto* event = new wxCommandEvent(kWorkerEventType, 0);
        event->SetInt(code);
        wxQueueEvent(this, event);
    });

    std::vector<wxString> args;
    if (wxTheApp != nullptr) {
        for (int i = 1; i < wxTheApp->argc; ++i)
            args.push_back(wxTheApp->argv[i]);
    }
    selfTest = ParseSelfTestSwitch(args);
    if (selfTest.active) {
        selfTestMode = true;
        EnterUnattendedMode();
        macroPrompts->SetSelfTestMode(true);
        GetDiagLog().SetEnabled(true);
        Bind(wxEVT_TIMER, &MyFrame::OnSelfTestTimer, this, selfTestTimer.GetId());
        selfTestTimer.Start(100);
        GetDiagLog().Log("SELFTEST", "modo --selftest-run-placa ACTIVO");
    }

    languageIndex = ReadLanguageSetting();
    LoadTranslations();
    if (!wxFileName::IsDirWritable(wxGetCwd())) {
        workingFolderReadOnly = true;
        WarnAndLog(TrFormat("message.folder_not_writable", wxGetCwd()));
    }

    // A Linux executable carries no icon resource: the icon is read from the resources folder,
    // after the image handlers exist so that PNG can be read.
    wxInitAllImageHandlers();
    if (const wxIconBundle icons = LoadWindowIcons(); !icons.IsEmpty())
        SetIcons(icons);

    // Every keyboard and the pendant, read in the background.
    StartRawInput();

    Bind(wxEVT_TIMER, &MyFrame::OnStatusPoll, this, statusTimer.GetId());
    Bind(wxEVT_TIMER, &MyFrame::OnStatusColourTimer, this, statusColourTimer.GetId());
    Bind(wxEVT_TIMER, &MyFrame::OnLoadProgressTimer, this, loadProgressTimer.GetId());

    SetMachineConfigDefaults();
    BuildLayout();
    BindAllHandlers();

    LoadSettings();
    if (BackupSettingsAtStart() == StartBackup::Damaged)
        AskAboutDamagedSettings();

    Bind(wxEVT_TIMER, &MyFrame::OnBlinkTimer, this, blinkTimer.GetId());
    blinkTimer.Start(400);
    HookTextCtrls(this);
    // The smallest size once the settings have shown or hidden what they govern (the A
    // read-out, the optional tabs): the size hint taken while building is out of date by then.
    SetMinSize(wxDefaultSize);
    Layout();
    SetMinSize(ClientToWindowSize(GetSizer()->GetMinSize()));
    FitIntoWorkArea();
    Maximize(true);
}

void MyFrame::FitIntoWorkArea() {
    // The restored geometry inside the display's work area: without a window manager nothing
    // maximises the window or moves it back on screen, and a 1280 x 800 window centred on a
    // 1024 x 768 screen put Connect, Load file and the tabs out of reach.
    const int index = wxDisplay::GetFromWindow(this);
    const wxDisplay display(index != wxNOT_FOUND ? static_cast<unsigned>(index) : 0u);
    const wxRect area = display.GetClientArea();
    if (area.IsEmpty())
        return;
    wxRect rect = GetRect();
    rect.width = std::min(rect.width, area.width);
    rect.height = std::min(rect.height, area.height);
    rect.x = std::clamp(rect.x, area.x, area.x + area.width - rect.width);
    rect.y = std::clamp(rect.y, area.y, area.y + area.height - rect.height);
    if (rect != GetRect())
        SetSize(rect);
}

void MyFrame::SetMachineConfigDefaults() {
    runtime.machineConfig = DefaultMachineConfig();
    plannerAxisLimits.StoreFromConfig(runtime.machineConfig);
    PublishLogHeaderBoard();
    FollowAxisASetting();
}

void MyFrame::BringToFrontForHandOver() {
    if (IsIconized())
        Iconize(false);
    Show(true);
    Raise();
    if (!IsActive())
        RequestUserAttention();
}

void MyFrame::PublishLogHeaderBoard() {
    logHeaderBoard.Publish(runtime.machineConfig.boardAddress, runtime.machineConfig.boardPort,
                           runtime.connected.load() != 0);
}

// ---- Settings --------------------------------------------------------------------------------

void MyFrame::LoadSettings() {
    settingsStore.SetView(&views->settings);
    settingsStore.LoadSettings();
    const SettingsValues& v = settingsStore.Values();
    RunSettings run;
    run.safeZMm = v.safeZMm;
    run.junctionDeviationMm = v.junctionDeviationMm;
    run.sCurveEnabled = v.sCurveEnabled;
    run.jerkMmS3 = v.jerkMaxMmS3;
    runControl->SetSettings(run);
    runtime.maxRpm.store(v.maxRpm);
    runtime.spinUpDwellMs.store(settingsStore.SpinUpDwellMs());
    plannerAxisLimits.StoreFromConfig(runtime.machineConfig);
    PublishLogHeaderBoard();
    FollowAxisASetting();
}

bool MyFrame::SaveSettings() { return settingsStore.SaveSettings(); }

void MyFrame::AskAboutDamagedSettings() {
    const wxString reason = SettingsFileProblem(ReadSettingsAtStart());
    const wxString caption = Tr("caption.config_backup");
    // Every No keeps the file as it is and saves nothing over it: an unattended start, or a box
    // whose texts are missing, never loses the damaged file or its backup.
    if (PassesSettingsTest(ReadSettingsFile(kSettingsBackupFile)) &&
        ShowMessageText(this, TrFormat("message.settings_damaged_use_backup", reason), caption,
                        wxYES_NO | wxICON_WARNING) == wxYES) {
        if (RestoreSettingsBackup()) {
            LogTagged("CONFIG", "settings.ini danado: el operador usa settings.ini.bak (el danado "
                                "queda como settings.ini.damaged)");
            LoadSettings();  // the backup's values, from now on
            return;
        }
        LogTagged("CONFIG", "settings.ini.bak no se pudo copiar sobre settings.ini");
        ShowMessageText(this, Tr("message.settings_backup_restore_failed"), caption,
                        wxOK | wxICON_ERROR);
    }
    const bool saveOver = ShowMessageText(this, TrFormat("message.settings_damaged", reason),
                                          caption, wxYES_NO | wxICON_WARNING) == wxYES;
    settingsStore.KeepDamagedFile(!saveOver);
    LogTagged("CONFIG", saveOver ? "settings.ini danado: el operador permite guardar encima"
                                 : "settings.ini danado: el operador lo conserva");
}

bool MyFrame::ApplySettingsGroup(int group, bool sendToBoard, bool quiet) {
    // Without the settings tab there are no entries to apply: the held values stand.
    const bool applied = settingsTab == nullptr || settingsTab->ApplyGroup(group, sendToBoard, quiet);
    FollowAxisASetting();
    return applied;
}

bool MyFrame::CheckMotionAllowed(bool rateLimited) {
    return motionGate.CheckMotionAllowed(rateLimited, runtime.client, views->gate);
}

// ---- ISessionHost ----------------------------------------------------------------------------

void MyFrame::SetSpindle(double rpm) { jogInputs->jog.SetSpindle(rpm); }

bool MyFrame::ExecuteMcode(int code, int s) {
    const bool ok = jogInputs->jog.ExecuteMcode(code, s);
    // M2 and M30 end the program: the run display shows the program-complete banner once the
    // board has run out.
    if (code == 2 || code == 30)
        runDisplay->MarkProgramEnd();
    if (!ok)
        WarnAndLog(TrFormat("log.mcode_send_error", code, s));
    return ok;
}

void MyFrame::SetProgramSpindleSpeed(int s) { jogInputs->jog.SetProgramSpindleSpeed(s); }

bool MyFrame::RunMcodeMacro(int n, bool* failed) { return macroLauncher->RunMcodeMacro(n, failed); }

void MyFrame::MacroFallida(int n) { macroLauncher->MacroFallida(n); }

void MyFrame::OnCommandSendAbort() { WarnAndLog(Tr("log.command_send_abort")); }

void MyFrame::OnReverseSendFailed() { WarnAndLog(Tr("log.reverse_send_failed")); }

PlannerLimits* MyFrame::GetPlannerLimits(PlannerLimits* out) {
    if (out != nullptr)
        FillFeedPlannerLimits(plannerAxisLimits.Snapshot(), *out);
    return out;
}

void MyFrame::OnFeedWaitAbandoned(uint32_t lastExecSeg, uint32_t lastSentSeg) {
    WarnAndLog(TrFormat("warn.feed_wait_abandoned", lastExecSeg, lastSentSeg));
}

void MyFrame::ReleaseFeedWaits() { macroLauncher->ReleaseFeedWaits(); }

// ---- IMacroHost: every slot forwards to the machine's macro host ------------------------------

void MyFrame::GetPos(double& x, double& y, double& z) { machineMacroHost->GetPos(x, y, z); }
bool MyFrame::IsConnected() { return machineMacroHost->IsConnected(); }
bool MyFrame::IsRunning() { return machineMacroHost->IsRunning(); }
bool MyFrame::IsPaused() { return machineMacroHost->IsPaused(); }
bool MyFrame::IsTorchOn() { return machineMacroHost->IsTorchOn(); }
bool MyFrame::GetProbeInput() { return machineMacroHost->GetProbeInput(); }
bool MyFrame::CanMove() { return machineMacroHost->CanMove(); }
bool MyFrame::StopMotion() { return machineMacroHost->StopMotion(); }
bool MyFrame::SetTorch(bool on) { return machineMacroHost->SetTorch(on); }
uint32_t MyFrame::MoveTo(double fromX, double fromY, double fromZ, double toX, double toY,
                         double toZ, double speedMmS, bool rapid) {
    return machineMacroHost->MoveTo(fromX, fromY, fromZ, toX, toY, toZ, speedMmS, rapid);
}
uint32_t MyFrame::GetLastExecutedSegment() { return machineMacroHost->GetLastExecutedSegment(); }
bool MyFrame::ProbeMove(int axis, int direction, double speedMmS, double maxTravelMm) {
    return machineMacroHost->ProbeMove(axis, direction, speedMmS, maxTravelMm);
}
int MyFrame::GetProbeResult(double& x, double& y, double& z) {
    return machineMacroHost->GetProbeResult(x, y, z);
}
bool MyFrame::SetAxisZero(int axis, double valueMm) {
    return machineMacroHost->SetAxisZero(axis, valueMm);
}
void MyFrame::MacroPromptStart(const std::string& text, bool retry) {
    machineMacroHost->MacroPromptStart(text, retry);
}
int MyFrame::GetPromptResult() { return machineMacroHost->GetPromptResult(); }
void MyFrame::MacroPromptCancel() { machineMacroHost->MacroPromptCancel(); }
std::string MyFrame::FormatLength(double mm, int decimals) {
    return machineMacroHost->FormatLength(mm, decimals);
}
