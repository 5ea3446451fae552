#pragma once
// The main window as the GUI-free classes see it: one small adapter per view interface, each
// over the window's controls and members. Kept apart from MyFrame itself so that the
// interfaces' operation names (CallAfter, ShowMessageBox, ...) never hide the toolkit's.
//
// UI thread, except IMacroUi::CallOnUiThread (any thread; it only queues).

#include <wx/string.h>

#include "core/ConfigExchange.h"
#include "core/SettingsView.h"
#include "board/ConnectSequence.h"
#include "link/MotionGate.h"
#include "job/ProgramFile.h"
#include "job/RunView.h"
#include "scripting/MacroUi.h"

class MyFrame;
class wxMessageDialog;
class wxProgressDialog;
class wxWindow;

class MyFrameViews {
  public:
    explicit MyFrameViews(MyFrame& frame);
    ~MyFrameViews();

    class RunView final : public IRunView {
      public:
        explicit RunView(MyFrame& f) : f_(f) {}
        void SetBannerKey(const char* key) override;
        void SetBannerText(const wxString& text) override;
        void SetBannerTextColour(uint8_t r, uint8_t g, uint8_t b) override;
        void SetBannerPanelColour(uint8_t r, uint8_t g, uint8_t b) override;
        void StartStatusColourTimer(int ms) override;
        void SetPauseLabel(const char* key) override;
        void EnablePauseButton(bool on) override;
        void EnableRunButton(bool on) override;
        void SelectProgramLine(int line) override;
        wxString StartLineText() override;
        void ShowFeed(double mmMin) override;
        int ShowMessageBox(const char* messageKey, const char* captionKey, long style) override;
        int ShowTextBox(const wxString& text, const wxString& caption, long style) override;
        bool SelfTestMode() const override;
        void CallAfter(std::function<void()> call) override;
        bool CheckMotionAllowed(bool rateLimited) override;
        int64_t SteadyNowMs() override;
        void WaitMs(int ms) override;
        wxString MdiText() override;
        void SetMdiText(const wxString& text) override;
        void ShowMdiHistory(const std::vector<wxString>& newestFirst) override;
        void AbortMacro() override;
        void FireMacroEvents() override;
        void BlinkTick() override;
        void RefreshPreview() override;
        bool LogParseWarnings(const GcodeParser& parser) override;

      private:
        MyFrame& f_;
    };

    class ProgramView final : public IProgramFileView {
      public:
        explicit ProgramView(MyFrame& f) : f_(f) {}
        int ShowMessageBox(const char* messageKey, const char* captionKey, long style) override;
        int ShowTextBox(const wxString& text, const wxString& caption, long style) override;
        void ShowStatus(const char* key, int ms) override;
        void WarnAndLog(const wxString& text) override;
        void LogDiag(const char* tag, const wxString& text) override;
        void FillGcodeList(const std::vector<ProgramLine>& lines) override;
        void SetFileNameText(const wxString& name) override;
        void SetFeedText(const wxString& text) override;
        void InvalidatePreview() override;
        void SelectLine(int line) override;
        void SetStartLineText(const wxString& text) override;
        double SafeZMm() override;
        void DiscardJob() override;
        void ResetLineIndexes() override;

      private:
        MyFrame& f_;
    };

    class ConnectView final : public IConnectView {
      public:
        explicit ConnectView(MyFrame& f) : f_(f) {}
        ~ConnectView() override;
        void ShowConnecting(bool relabelButton) override;
        void ShowConnected(unsigned fwMajor, unsigned fwMinor) override;
        void ShowConnectFailed() override;
        void ShowDisconnected() override;
        void ShowBoardAddress(uint32_t address, uint16_t port) override;
        void ShowBoardIdentity(const wxString& serialNumber, const wxString& firmware) override;
        void RefreshSyncedSettings() override;
        int ShowMessageBox(const wxString& messageKey, const wxString& captionKey,
                           long style) override;
        int ShowMessageDirect(const wxString& message, const wxString& caption,
                              long style) override;
        int ChooseOne(const wxString& message, const wxString& caption,
                      const wxArrayString& choices) override;
        void SetBusyCursor(bool busy) override;
        void WarnAndLog(const wxString& text) override;
        wxString ChooseFirmwareFile() override;
        void BeginProgress(const wxString& message) override;
        bool UpdateProgress(int percent, const wxString& text) override;
        void EndProgress() override;
        void ShowFirmwareRebooting() override;
        wxString SelectedResetPort() override;
        void ShowSerialResetDone(const wxString& port) override;

      private:
        MyFrame& f_;
        wxProgressDialog* progress_ = nullptr;
        bool busy_ = false;
    };

    class ConnectHost final : public IConnectHost {
      public:
        explicit ConnectHost(MyFrame& f) : f_(f) {}
        bool Connected() const override;
        void SetConnected(bool connected) override;
        bool SelfTestMode() const override;
        bool JobRunning() const override;
        bool JobPaused() const override;
        bool OutputsOn() const override;
        bool MachineBusyForFirmware() const override;
        void ClearRunState() override;
        void ClearRunStateAfterSerialReset() override;
        void StartThreads() override;
        void StopThreads() override;
        void RefreshPlannerAxisLimits() override;
        bool SaveSettings() override;
        uint16_t FeedOverridePercent() const override;

      private:
        void ClearRunFlags();
        MyFrame& f_;
    };

    class GateView final : public IMotionGateView {
      public:
        explicit GateView(MyFrame& f) : f_(f) {}
        int ShowMessageBox(const char* messageKey, const char* captionKey, long style) override;

      private:
        MyFrame& f_;
    };

    // The settings store's controls, looked up in the window's `settingsControls` by role; a
    // role the settings tab has not registered counts as a missing control.
    class SettingsView final : public ISettingsView {
      public:
        explicit SettingsView(MyFrame& f) : f_(f) {}
        bool SetText(SettingsControl control, const wxString& text) override;
        bool GetText(SettingsControl control, wxString& text) const override;
        bool SetCheck(SettingsControl control, bool checked) override;
        bool GetCheck(SettingsControl control, bool& checked) const override;
        void Select(SettingsControl control, int index) override;
        void EnableAxisAControls(bool enable) override;
        void SelectFirstAxis() override;
        void RefreshCaptureButtons() override {}
        void UpdateRemoteDeviceLabel() override {}
        void BuildRemoteKeypad() override {}
        void RefreshUnitLabels() override {}
        bool ValidateProbeSettings(SettingsValues& values) override;

      private:
        wxWindow* Find(SettingsControl control) const;
        MyFrame& f_;
    };

    class ConfigView final : public IConfigExchangeView {
      public:
        explicit ConfigView(MyFrame& f) : f_(f) {}
        bool ChooseFile(const ConfigFileDialog& dialog, wxString& path) override;
        void ShowMessage(const wxString& text, const wxString& caption, long style) override;

      private:
        MyFrame& f_;
    };

    class MacroUi final : public IMacroUi {
      public:
        explicit MacroUi(MyFrame& f) : f_(f) {}
        void CallOnUiThread(std::function<void()> call) override;
        bool ShowPrompt(const wxString& text, bool retry) override;
        void EndPrompt() override;
        void AppendConsole(const wxString& text) override;
        void Warn(const wxString& text) override;
        void PauseProgram() override;

      private:
        MyFrame& f_;
        wxMessageDialog* prompt_ = nullptr;
    };

    RunView run;
    ProgramView program;
    ConnectView connectView;
    ConnectHost connectHost;
    GateView gate;
    SettingsView settings;
    ConfigView config;
    MacroUi macroUi;
};
