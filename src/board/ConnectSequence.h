#pragma once
// Connecting and disconnecting the board, and keeping the local and the board's configuration in
// step.
//
// The connect button toggles the link (while a board with a pinned key is connected without
// its session because it answered no hello, a press connects again). Connecting opens the link socket, reads the board's
// configuration (which also proves that a board answers), runs the session handshake, pushes the
// local MachineConfig (and asks the board to store it only when its copy differed by more than
// 0.0001 in a float or in any flag), resets the board's controller and starts the worker threads.
// When nothing answers it falls back to the LAN discovery and, when that finds nothing, to the
// address query over USB serial; an accepted address is stored and tried once more.
//
// Two rules protect the board:
// - A PC that never loaded a settings.ini holds only the compiled-in start values. Pushing them
//   would overwrite a tuned board, so the first connect from such a PC adopts the board's
//   configuration instead (and the success end saves it locally). A board whose own axis values
//   are unusable (zero or negative) gets the local values as usual.
// - Disconnecting while a job runs or is paused, or while an output is on, first asks, then
//   sends StopMotion and switches the outputs and the spindle off before the link closes, so the
//   board does not go on with its queue and the torch on.
//
// Everything runs on the UI thread. The socket is read only by the configuration request, the
// handshake and the diagnostics query until the host starts the worker threads; the disconnect
// has the host stop and join them before the link closes.
//
// The window is reached through two narrow interfaces: IConnectView (controls, dialogs,
// progress) and IConnectHost (the machine runtime). The window implements both; tests fake them.

#include <wx/arrstr.h>
#include <wx/string.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "board/ConfigConfirm.h"
#include "core/MachineConfig.h"
#include "core/MessageKind.h"
#include "platform/NetInterfaces.h"

class ControllerClient;
struct ControllerStatus;
class LogFile;
class SettingsStore;
struct SigningKeyReport;

// --- Address helpers ---------------------------------------------------------------------------

// Four decimal numbers 0..255 separated by dots, blanks around allowed: the address with the
// first number in the most significant byte. 0 for anything else: a number above 255 is an
// error, not taken modulo 256.
uint32_t ParseIPv4(const wxString& text);
// The same, telling a refused text from 0.0.0.0.
bool TryParseIPv4(const wxString& text, uint32_t& address);
// "%u.%u.%u.%u", most significant byte first.
wxString FormatIPv4(uint32_t address);

// Where an address came from. An address of 127.x is the board simulator on this machine: an
// operator may configure it (typed or stored), but an answer from the network never gives it.
enum class AddressOrigin { Configured, Discovered };

// True for an address a board can have: not 0.x, not 127.x unless configured, not multicast
// (224..239), not 240.x and above (reserved, 255.255.255.255), and not the broadcast address of
// one of the given local networks.
bool IsUsableBoardAddress(uint32_t address, AddressOrigin origin,
                          const std::vector<IPv4Interface>& localInterfaces);

// True when a and b differ in what the board keeps of the machine: any of the twelve floats
// (steps, speeds, accelerations, the A axis) by more than 0.0001 (computed in float), any flag
// byte of offsets 54..65 or 68..71, or the limit debounce. Address, port, firmware version and
// board identifier are not compared.
bool MachineConfigDiffers(const MachineConfig& a, const MachineConfig& b);

// --- What the sequence needs from the window -------------------------------------------------

// Boxes are asked for by their kind (core/MessageKind.h); answers are the toolkit's (wxYES,
// wxNO, wxOK, wxCANCEL from wx/defs.h).
// UI thread only.
class IConnectView {
  public:
    virtual ~IConnectView() = default;

    // --- Connect button and banner ---
    // `connectButton` label Tr("button.connecting") when `relabelButton`; bannerText set to
    // "banner.connecting" with SetLabelTr.
    virtual void ShowConnecting(bool relabelButton) = 0;
    // The success end: `connectButton` label Tr("button.disconnect_spaced") on
    // ThemePalette::StateGreen; bannerText := TrFormat("banner.connected_firmware", major,
    // minor); blinking of the "banner" entries stopped. With a `blockedBannerKey` (connected
    // without the session this PC requires: BlockedKeyTextsFor's banner of the signing-key
    // outcome, such as "banner.motion_blocked_key" when it refused the board's signing key or
    // "banner.motion_blocked_hello" when a board with a pinned key answered no hello) the button
    // reads Tr("button.disconnect_blocked") on StateRed and the banner that text.
    virtual void ShowConnected(unsigned fwMajor, unsigned fwMinor,
                               const char* blockedBannerKey) = 0;
    // The failure end: `connectButton` label Tr("button.connect_spaced"); bannerText emptied.
    virtual void ShowConnectFailed() = 0;
    // The disconnect: blinking of "btnRun", "btnPause" and "banner" stopped; `runButton` label
    // Tr("button.run") on StateGreen; output-1 button on Accent; `bannerPanel` (200, 200, 200);
    // `connectButton` Tr("button.connect_spaced") on Accent; `pauseButton` disabled, label
    // Tr("button.pause"), system button face; bannerText emptied; each repainted.
    virtual void ShowDisconnected() = 0;

    // --- Settings tab ---
    // `ipEntry` := FormatIPv4(address), `portEntry` := "%u" of the port.
    virtual void ShowBoardAddress(uint32_t address, uint16_t port) = 0;
    // `serialNumberEntry` and `firmwareVersionEntry`.
    virtual void ShowBoardIdentity(const wxString& serialNumber, const wxString& firmware) = 0;
    // After a sync: `axisChoice` on its first item (X) with X's values shown ("%.3f" steps,
    // "%.1f" speed and acceleration, in display units), `inputChoice` on its first item when it
    // has no selection with its two check boxes, `junctionDeviationEntry` := FormatLength(.., 3).
    virtual void RefreshSyncedSettings() = 0;

    // --- Dialogs ---
    // Through the message-box wrapper (`ShowMessageBox`): in self-test mode it answers by
    // itself. Keys are translated by the window.
    virtual int ShowMessageBox(const wxString& messageKey, const wxString& captionKey,
                               MessageKind kind) = 0;
    // A message box shown directly with ready texts: it waits for an operator in every mode.
    virtual int ShowMessageDirect(const wxString& message, const wxString& caption, MessageKind kind) = 0;
    // A single-choice list with the main window as parent and the first line preselected; the
    // chosen index, or -1 when cancelled.
    virtual int ChooseOne(const wxString& message, const wxString& caption,
                          const wxArrayString& choices) = 0;
    virtual void SetBusyCursor(bool busy) = 0;
    // Logs under "AVISO" and raises a warning for the operator (core WarnAndLog).
    virtual void WarnAndLog(const wxString& text) = 0;

    // --- Firmware page ---
    // File dialog titled Tr("caption.update_firmware"), wildcard
    // "Firmware (*.bin;*.trq)|*.bin;*.trq", existing files only; empty when cancelled.
    virtual wxString ChooseFirmwareFile() = 0;
    // A modal progress dialog: title Tr("caption.update_firmware"), this message, maximum 100,
    // can abort, shows the elapsed time.
    virtual void BeginProgress(const wxString& message) = 0;
    // Updates the dialog; false once the operator pressed Cancel.
    virtual bool UpdateProgress(int percent, const wxString& text) = 0;
    virtual void EndProgress() = 0;
    // SetLabelTr(bannerText, "banner.ota_rebooting").
    virtual void ShowFirmwareRebooting() = 0;

    // --- Serial reset box ---
    // The selected item of `resetPortChoice`, or empty without a selection.
    virtual wxString SelectedResetPort() = 0;
    // `bannerPanel` (200, 200, 200); bannerText := " Reset por serie enviado (<port>) —
    // reconecta " in black; `startLineEntry` := "0"; the preview repainted.
    virtual void ShowSerialResetDone(const wxString& port) = 0;
};

// The machine runtime as the connect sequence sees it. UI thread only.
class IConnectHost {
  public:
    virtual ~IConnectHost() = default;

    virtual bool Connected() const = 0;
    virtual void SetConnected(bool connected) = 0;
    // The process-wide self-test flag: connect saves nothing and the discovery is skipped.
    virtual bool SelfTestMode() const = 0;

    // A job is running (run set, reversing included) or paused.
    virtual bool JobRunning() const = 0;
    virtual bool JobPaused() const = 0;
    // Any of the three outputs on, or the spindle commanded above 0.
    virtual bool OutputsOn() const = 0;
    // The firmware update's refusal: run, paused or pausePend set, E-stop active or latched, a
    // limit active, the software E-stop latch, or output 1 on.
    virtual bool MachineBusyForFirmware() const = 0;

    // The disconnect's clearing: the run flags (feedEnable, pausePend, resumePend, stopPend,
    // resetPend, run, paused, stop, the reverse flags), the output-1 and probe-input states,
    // boardJogging and the held jog key; under the program lock the segment list emptied, the
    // segment-number map cleared, send position and last sent segment number 0.
    virtual void ClearRunState() = 0;
    // After a serial reset: the run flags as above, softEStopLatch and the held jog key;
    // currentLine and startLine 0; the segment list as above; the planning thread joined. The
    // link stays open and `connected` is not touched.
    virtual void ClearRunStateAfterSerialReset() = 0;

    // MachineRuntime::StartThreads: the status thread, then the feed thread.
    virtual void StartThreads() = 0;
    // MachineRuntime::StopThreads (feed, then status), then joins the planning thread.
    virtual void StopThreads() = 0;
    // Copies the store's axis snapshot into the planner's axis limits.
    virtual void RefreshPlannerAxisLimits() = 0;
    // MyFrame::SaveSettings; false when nothing was written.
    virtual bool SaveSettings() = 0;
    // The stored feed override, percent.
    virtual uint16_t FeedOverridePercent() const = 0;
};

// What the sequence reaches outside the board link. Tests replace each part so that no probe
// ever leaves this machine and no real serial port is opened.
struct ConnectEnvironment {
    std::function<std::vector<IPv4Interface>()> interfaces = EnumerateIPv4Interfaces;
    // The serial ports to query when the discovery finds nothing (ListComPorts).
    std::function<wxArrayString()> serialPorts;
    // The discovery report, replaced at each discovery. In the working folder: the program's
    // own folder is read-only once installed.
    wxString discoverReportPath = "discover_log.txt";
    int discoveryCollectMs = 900;
};

class ConnectSequence {
  public:
    ConnectSequence(ControllerClient& client, SettingsStore& store, IConnectView& view,
                    IConnectHost& host, LogFile& diagLog, ConnectEnvironment environment = {});
    ConnectSequence(const ConnectSequence&) = delete;
    ConnectSequence& operator=(const ConnectSequence&) = delete;

    // The connect button: nothing while an attempt is under way; the disconnect (after its
    // confirmation) when connected; else the whole connect with its fallbacks.
    void OnBtnConnect();
    // Reads the board's configuration and syncs both ways (see the file comment). False only
    // when the board did not answer the configuration request; nothing has changed then.
    bool ConnectAndSync();
    // After the handshake: a newly pinned board key or a refused one is logged and shown (not
    // shown in self-test mode), with the fingerprints and, for a refusal, how to accept a new
    // board.
    void ReportSigningKey();
    // The disconnect. Stops a busy board (StopMotion, outputs and spindle off) before the link
    // closes; asks nothing.
    void OnDisconnected();
    // What the stop before the link closes came to.
    enum class StopOutcome {
        NotBusy,       // no job and no output on: nothing was stopped
        Confirmed,     // a status showed the board standing, its queue empty, output 1 off
        NotConfirmed,  // the stop could not be sent, or no status showed it taken
    };
    // The disconnect after the link was lost: as OnDisconnected, but the stop's outcome is
    // returned instead of told (a "before disconnecting" warning would read as if the operator
    // had disconnected); the window tells the loss in one box, which claims only what a status
    // showed. A busy board is sent the stop and the outputs off at every status period while
    // it stays silent (for kLinkDownStopMs), and again at the first status that answers.
    StopOutcome OnLinkLost();
    // The confirmation the button asks for when a job runs or is paused or an output is on.
    // True: go ahead.
    bool ConfirmDisconnect();
    // A job runs or is paused, or an output is on: a disconnect or a close must stop the board.
    bool BoardBusy() const;
    // The window's close while connected: the disconnect (a busy board stopped first), and
    // before the link closes, with `storeConfig`, the local configuration stored on the board
    // (SetConfig, then SaveConfig, a flash write) only when it differs from the board's by the
    // connect's rule (MachineConfigDiffers).
    void DisconnectForClose(bool storeConfig);
    // The end of an unattended run: the disconnect with the board stopped (StopMotion, outputs
    // and spindle off) whatever it was doing, the threads joined, nothing stored.
    void DisconnectStoppingBoard();

    // The LAN discovery with its dialogs (skipped in self-test mode); true when the operator
    // accepted an address, which is then already stored.
    bool DiscoverBoards();
    // MachineConfig address and port := the arguments, shown in the settings tab.
    void SetBoardAddress(uint32_t address, uint16_t port);

    // The firmware page's update button.
    void OnBtnUpdateFirmware();
    // The settings tab's serial reset button.
    void OnBtnSerialReset();
    // Queries, logs and warns about the board's diagnostics record.
    void OnBoardDiag();

    bool Connecting() const { return connecting_; }
    // The window's close clears the flag with the others.
    void ClearConnecting() { connecting_ = false; }

  private:
    bool OpenLink();
    void ConnectSucceeded();
    void ConnectFailed();
    // The local values are the operator's: a settings.ini was loaded or written, or this
    // sequence already adopted the board's configuration once.
    bool LocalConfigIsAuthoritative() const;
    // The latest handshake found another signing key than the pinned one, or ended without a
    // session with a board whose key is pinned: no session, motion blocked.
    bool KeyRefused() const;
    bool PinnedWithoutSession() const;
    // Tells the operator why a board with a pinned key is connected without a session.
    void ReportPinnedWithoutSession(const SigningKeyReport& report);
    void AdoptBoardConfig(const MachineConfig& board);
    void PushLocalConfig(const MachineConfig& board);
    // SetConfig confirmed by reading it back (board/ConfigConfirm.h); the operator is told when
    // it was not.
    ConfigConfirmation PushConfigReadBack(const MachineConfig& config);
    // False when the stop could not be sent or no status confirmed it; with `warn` the operator
    // is told which.
    bool StopBoardBeforeClose(bool warn);
    // The stop's confirmation before the link closes: the threads are joined, so this asks for
    // the statuses and reads them itself. A status asked for after the stop that still shows
    // motion, a queue or output 1 on gets the stop or the switch sent again; outputs 2 and 3 and
    // the spindle, which no status shows, go off again at the first rounds. A status counts
    // when it answers any request sent after the stop (a late answer to an earlier round too).
    // False when no status showed a stopped board within kStopConfirmRounds rounds, each of at
    // least 100 ms and at least the longest round trip measured.
    // While no status answers (a link that is down), each round lasts one status period and
    // sends the stop, the outputs off and spindle 0 again, for at most kLinkDownStopMs; the first
    // status that answers after such a silence gets them once more (the board may have missed
    // every copy).
    bool ConfirmBoardStopped();
    static constexpr int kStopConfirmRounds = 10;
    static constexpr int kLinkDownStopMs = 2000;
    static constexpr int kLinkDownRoundMs = 50;
    // The connect's first status shows output 1 on while there is no job (a link lost while the
    // board stood with the torch lit, a board left so by another program): it is switched off,
    // confirmed by the statuses that follow, and the operator told. Before the worker threads
    // start: the statuses are read here.
    void SwitchOffLitOutput();
    // Sends RequestStatus and waits up to `round` for a status answering a request made at or
    // after `mark`; false when none came.
    bool AskStatus(uint32_t mark, std::chrono::milliseconds round, ControllerStatus& out);
    // Hellos at connect: one more than the status thread's re-handshake, so that a lossy link
    // rarely leaves a board with a pinned key without its session.
    static constexpr int kConnectHelloAttempts = 3;
    // The board's configuration, asked for up to kConnectConfigAttempts times (each waits for
    // 500 ms of silence): one lost request or reply does not fail the connect.
    bool ReadBoardConfig(MachineConfig& board);
    static constexpr int kConnectConfigAttempts = 4;
    void StoreConfigIfChanged();
    // The stop's outcome (told only with `warnStop`).
    StopOutcome Disconnect(bool storeConfig, bool alwaysStop = false, bool warnStop = true);
    void Log(const char* category, const std::string& text);

    ControllerClient& client_;
    SettingsStore& store_;
    IConnectView& view_;
    IConnectHost& host_;
    LogFile& diag_;
    ConnectEnvironment env_;
    bool connecting_ = false;
    bool adoptedBoardConfig_ = false;
};
