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
// Threads. A connect attempt (the button's connect with its fallbacks) runs on a worker of its
// own when the environment can post to the UI thread (the window), so the window keeps
// answering during its seconds of waiting for the board: tabs switch, the button reads
// "Connecting", a second press is ignored. The worker does the waiting on the link (the
// configuration request, the handshake, the first statuses, the diagnostics query), the
// discovery and the serial query; everything else, every box included, runs on the UI thread
// through the UiBridge (board/UiBridge.h), at the same point of the sequence as before, so the
// board receives the same packets in the same order. The settings store and the runtime are
// touched only there. The attempt ends on the UI thread in one step that sets the link up for
// the status and feed threads (connected, the button, the threads started). Without a post
// (tests) the whole attempt runs on the calling thread. AbandonAttempt (the window's close)
// abandons a running attempt: its boxes not yet shown never are, a box shown stops being waited
// for, and the worker ends at its next step that is safe to leave (never within the switching
// off of a lit output) and is joined; the closer then stops and closes what is open.
// Everything else (the disconnect, the firmware update, the serial reset, the diagnostics
// button) runs on the UI thread. The socket is read only by the attempt until the host starts
// the worker threads; the disconnect has the host stop and join them before the link closes.
//
// The window is reached through two narrow interfaces (board/ConnectView.h): IConnectView
// (controls, dialogs, progress) and IConnectHost (the machine runtime). The window implements
// both; tests fake them.

#include <wx/string.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "board/ConnectOnUiThread.h"
#include "board/ConnectView.h"
#include "board/UiBridge.h"
#include "core/MachineConfig.h"

class ControllerClient;
struct ControllerStatus;
class LogFile;
class SettingsStore;
struct SigningKeyReport;
struct ConfigConfirmation;

class ConnectSequence {
  public:
    ConnectSequence(ControllerClient& client, SettingsStore& store, IConnectView& view,
                    IConnectHost& host, LogFile& diagLog, ConnectEnvironment environment = {});
    // Abandons an attempt under way (AbandonAttempt).
    ~ConnectSequence();
    ConnectSequence(const ConnectSequence&) = delete;
    ConnectSequence& operator=(const ConnectSequence&) = delete;

    // The connect button: nothing while an attempt is under way; the disconnect (after its
    // confirmation) when connected; else the whole connect with its fallbacks, started on the
    // attempt's worker (see the file comment) or, without a post, run to its end here.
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
    // The disconnect after the link was lost: as OnDisconnected, but the stop's outcome goes to
    // `told` instead of a warning (a "before disconnecting" warning would read as if the operator
    // had disconnected); the window tells the loss in one box, which claims only what a status
    // showed. A busy board is sent the stop and the outputs off at every status period while
    // it stays silent (for kLinkDownStopMs), and again at the first status that answers.
    // `told` gets the outcome on the UI thread once the link is closed: with a post, the stop
    // of a busy board runs on the attempt's worker so that the window keeps answering during
    // its seconds (the connect button ignores presses meanwhile); without one, before this
    // returns. An abandoned stop still runs to its end on the worker, and `told` is not called.
    void OnLinkLost(std::function<void(StopOutcome)> told);
    // The confirmation the button asks for when a job runs or is paused or an output is on.
    // True: go ahead.
    bool ConfirmDisconnect();
    // A job runs or is paused, or an output is on: a disconnect or a close must stop the board.
    bool BoardBusy() const;
    // The window's close while connected: the disconnect (a busy board stopped first), and
    // before the link closes, with `storeConfig`, the local configuration stored on the board
    // (SetConfig, then SaveConfig, a flash write) only when it differs from the board's by the
    // connect's rule (MachineConfigDiffers, core/MachineConfig.h).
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

    // An attempt is under way (from the button's press to its end on the UI thread).
    bool Connecting() const { return connecting_.load(); }
    // The window's close clears the flag with the others.
    void ClearConnecting() { connecting_ = false; }
    // UI thread, the window's close: an attempt under way is abandoned and its worker joined
    // (it may first finish a wait on the link, a few seconds at most). It then leaves the link
    // as it is (opened, never handed to the status and feed threads) for the closer to close.
    void AbandonAttempt();

  private:
    // The attempt left at a step that is safe to leave; caught where the attempt started.
    struct AttemptAbandoned {};
    // The button's connect after the button shows it: the address check, the configured
    // address, the discovery and its address.
    void Attempt();
    // Attempt with its abandonment caught (the worker's body).
    void RunAttempt();
    void ThrowIfAbandoned() const;
    // Joins a worker whose attempt ended.
    void JoinAttempt();
    // The settings store's configuration, copied on the UI thread.
    MachineConfig LocalConfig();
    // `call` on the UI thread, waited for (at once when already there).
    void OnUi(std::function<void()> call) { ui_.Run(std::move(call)); }
    bool OpenLink();
    void ConnectSucceeded();
    void ConnectFailed();
    // The local values are the operator's: a settings.ini was loaded or written, or this
    // sequence already adopted the board's configuration once.
    bool LocalConfigIsAuthoritative();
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
    // The disconnect's first part: the run state cleared, not connected, the worker threads
    // joined. True when the board must be stopped (busy, or `alwaysStop`).
    bool LeaveLink(bool alwaysStop);
    // Its last part: the link closed and the window showing it.
    void CloseLink();
    void Log(const char* category, const std::string& text);

    ControllerClient& client_;
    SettingsStore& store_;
    LogFile& diag_;
    ConnectEnvironment env_;
    UiBridge ui_;
    // The window as the sequence reaches it from either thread.
    UiThreadConnectView view_;
    UiThreadConnectHost host_;
    std::atomic<bool> connecting_{false};
    bool adoptedBoardConfig_ = false;  // UI thread
    std::thread worker_;
};
