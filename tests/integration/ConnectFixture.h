#pragma once
// The connect sequence against the board simulator, with a fake window: the view records every
// control change and dialog and answers from a queue; the host plays the machine runtime.
//
// Every test runs in a temporary working folder (settings.ini, discover_log.txt and the log
// file land there). No test lets the discovery reach a real interface: the environment lists
// no interfaces unless a test runs inside network namespaces of its own, and no serial ports
// unless the test hands over its pseudo-terminals.

#include <gtest/gtest.h>
#include <wx/defs.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AskConfig.h"
#include "boardsim/BoardSimulator.h"
#include "core/LogFile.h"
#include "core/SettingsStore.h"
#include "core/TempWorkDir.h"
#include "board/ConnectSequence.h"
#include "link/ControllerClient.h"

namespace connecttest {

struct FakeView : IConnectView {
    // Answers for the dialogs, in order; when empty, Yes/OK.
    std::deque<int> answers;
    int choose = 0;  // index ChooseOne returns
    std::function<void()> onBoardIdentity;
    std::function<void()> onDirect;  // runs while a direct box is open (a click behind it)
    wxString firmwareFile;
    std::function<bool(int percent)> progressAnswer;

    std::vector<std::string> events;   // control changes, in order
    std::vector<std::string> boxKeys;  // ShowMessageBox message keys
    std::vector<wxString> direct;      // ShowMessageDirect messages
    std::vector<wxString> directCaptions;
    std::vector<MessageKind> directKinds;
    std::vector<wxString> warnings;
    wxArrayString choices;
    std::vector<int> progress;
    wxString serialNumber, firmware;
    uint32_t shownAddress = 0;
    uint16_t shownPort = 0;
    wxString resetPort;

    int Answer() {
        if (answers.empty())
            return wxYES;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    bool Has(const std::string& event) const {
        return std::find(events.begin(), events.end(), event) != events.end();
    }

    void ShowConnecting(bool relabel) override {
        events.push_back(relabel ? "connecting" : "banner connecting");
    }
    void ShowConnected(unsigned major, unsigned minor, const char* blockedBannerKey) override {
        events.push_back("connected " + std::to_string(major) + "." + std::to_string(minor) +
                         (blockedBannerKey ? std::string(" blocked ") + blockedBannerKey : ""));
    }
    void ShowConnectFailed() override { events.push_back("failed"); }
    void ShowDisconnected() override { events.push_back("disconnected"); }
    void ShowBoardAddress(uint32_t address, uint16_t port) override {
        shownAddress = address;
        shownPort = port;
    }
    void ShowBoardIdentity(const wxString& serial, const wxString& fw) override {
        serialNumber = serial;
        firmware = fw;
        if (onBoardIdentity)
            onBoardIdentity();
    }
    void RefreshSyncedSettings() override { events.push_back("settings refreshed"); }
    int ShowMessageBox(const wxString& key, const wxString&, MessageKind) override {
        boxKeys.push_back(key.ToStdString());
        return Answer();
    }
    int ShowMessageDirect(const wxString& message, const wxString& caption, MessageKind kind) override {
        if (onDirect) onDirect();
        direct.push_back(message);
        directCaptions.push_back(caption);
        directKinds.push_back(kind);
        return Answer();
    }
    int ChooseOne(const wxString&, const wxString&, const wxArrayString& items) override {
        choices = items;
        return choose;
    }
    void SetBusyCursor(bool) override {}
    void WarnAndLog(const wxString& text) override { warnings.push_back(text); }
    wxString ChooseFirmwareFile() override { return firmwareFile; }
    void BeginProgress(const wxString&) override { events.push_back("progress begin"); }
    bool UpdateProgress(int percent, const wxString&) override {
        progress.push_back(percent);
        return progressAnswer ? progressAnswer(percent) : true;
    }
    void EndProgress() override { events.push_back("progress end"); }
    void ShowFirmwareRebooting() override { events.push_back("rebooting"); }
    wxString SelectedResetPort() override { return resetPort; }
    void ShowSerialResetDone(const wxString& port) override {
        events.push_back("serial reset " + port.ToStdString());
    }
};

struct FakeHost : IConnectHost {
    bool connected = false, selfTest = false, running = false, paused = false, outputsOn = false;
    bool firmwareBusy = false;
    int threadsStarted = 0, threadsStopped = 0, cleared = 0, clearedAfterReset = 0;
    int limitsRefreshed = 0, saves = 0;
    uint16_t feed = 100;
    SettingsStore* store = nullptr;

    bool Connected() const override { return connected; }
    void SetConnected(bool c) override { connected = c; }
    bool SelfTestMode() const override { return selfTest; }
    bool JobRunning() const override { return running; }
    bool JobPaused() const override { return paused; }
    bool OutputsOn() const override { return outputsOn; }
    bool MachineBusyForFirmware() const override { return firmwareBusy; }
    void ClearRunState() override {
        ++cleared;
        running = paused = outputsOn = false;
    }
    void ClearRunStateAfterSerialReset() override { ++clearedAfterReset; }
    void StartThreads() override { ++threadsStarted; }
    void StopThreads() override { ++threadsStopped; }
    void RefreshPlannerAxisLimits() override { ++limitsRefreshed; }
    bool SaveSettings() override {
        ++saves;
        return store && store->SaveSettings();
    }
    uint16_t FeedOverridePercent() const override { return feed; }
};

// The sequence with its fakes, in a working folder of its own.
struct ConnectRig {
    explicit ConnectRig(ConnectEnvironment environment = NoNetwork()) {
        config = DefaultMachineConfig();
        host.store = &store;
        sequence = std::make_unique<ConnectSequence>(client, store, view, host, diag,
                                                     std::move(environment));
    }
    static ConnectEnvironment NoNetwork() {
        ConnectEnvironment e;
        e.interfaces = [] { return std::vector<IPv4Interface>{}; };
        e.serialPorts = [] { return wxArrayString(); };
        return e;
    }
    // A settings.ini read at start: the local values are the operator's.
    void LoadSettingsFile() {
        dir.Write("settings.ini", "[General]\nLanguage=0\n");
        store.LoadSettings();
    }
    std::string DiagText() {
        diag.SetEnabled(false);
        const std::string text = dir.Read("diag.txt");
        diag.SetEnabled(true);
        return text;
    }

    TempWorkDir dir;
    LogFile diag{0, true, false, (dir.Path() / "diag.txt").string()};
    ControllerClient client{diag};
    MachineConfig config;
    SettingsStore store{config};
    FakeView view;
    FakeHost host;
    std::unique_ptr<ConnectSequence> sequence;
};

// The board's configuration as GetConfig reads it, through a client of its own.
inline MachineConfig ReadBoardConfig(const std::string& address, uint16_t port) {
    LogFile quiet(0, false, false, "/dev/null");
    ControllerClient c(quiet);
    MachineConfig out{};
    if (c.Open(address.c_str(), port))
        integrationtest::AskConfig(c, out);
    return out;
}

// Stores a configuration on the board (SetConfig, SaveConfig) through a client of its own.
inline void StoreOnBoard(const std::string& address, uint16_t port, const MachineConfig& config) {
    LogFile quiet(0, false, false, "/dev/null");
    ControllerClient c(quiet);
    MachineConfig ignored{};
    if (c.Open(address.c_str(), port) && integrationtest::AskConfig(c, ignored))
        c.SendSetConfigAndSave(config);
}

inline size_t CountType(const boardsim::BoardSimulator& sim, uint8_t type) {
    size_t n = 0;
    for (const auto& r : sim.ReceivedLog())
        n += r.type == type && r.accepted;
    return n;
}

}  // namespace connecttest
