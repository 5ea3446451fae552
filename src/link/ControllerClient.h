#pragma once
// The one owner of the UDP link to the board: its socket, the board's address, the packet and
// segment counters, the latest accepted status, the probe-result slot and the session channel.
//
// Threads and locks:
// - Every thread that sends (UI, status, feed, macro) goes through Send, which holds the send
//   lock for the tagging and the datagram. Packet and segment numbers are taken atomically before
//   that lock, so two threads' packets may reach the wire out of number order.
// - Only the status thread reads the socket while connected (PollStatus, Handshake after a loss);
//   GetConfig, QueryBoardDiag and the connect-time Handshake read it on the connect attempt's
//   worker (board/ConnectSequence.h) before the status thread starts, the disconnect's stop
//   after it is joined; one thread at a time.
// - The status lock guards the last status and its sequence. Close takes the status lock and
//   then the send lock inside it; nothing takes them the other way round, and no other lock is
//   held while a packet is sent.
// - The session key and the tag counter are touched only under the send lock; the session bytes
//   and flags are atomics written by the status thread and read by the gates on any thread.
// - The probe slot (result and ready flag) has a lock of its own, held only to copy the result in
//   or out.
// - The spindle lock is held around each SetSpindle send (the send lock is taken inside it, never
//   the other way round), so that a repeated spindle off can never overtake a newer speed.
//
// Receivers accept datagrams only from the board's address and port: a host elsewhere on the LAN
// cannot inject statuses or replies. The socket is connected to the board, so the kernel drops
// every other source before it is queued (a stranger's flood cannot crowd the board's replies
// out of the receive queue); the check by address stays behind it.
//
// Statuses travel untagged, so a device that forges the board's address can send one. A status
// whose sequence lies after the newest RequestStatus this link sent answers nothing the PC asked
// and is dropped (one far ahead would otherwise make every real status count as older). A change
// of the board's session byte counts only once kSessionChangeStatuses statuses in a row show it,
// across at least two further status requests: a board that restarted or gave its session to
// another computer reports the new byte in every status from then on, while a forged status is
// followed by the board's own, which still shows this session.
//
// Session channel (see link/SessionCrypto.h for the bytes): at connect Handshake agrees on a key;
// while a session is active every packet outside the untagged set carries a counter and a tag.
// The status stream tells whether the board still holds this session (its session byte), lost it
// (byte 0: it restarted; Handshake is retried every 2 s at most, motion stays blocked meanwhile)
// or holds another computer's (another byte: motion blocked until a new handshake or reconnect).
// A reply that fails its checks after a session had been held leaves motion blocked; at a first
// connect it leaves the link untagged, as a board that offers no session is used, unless a key is
// pinned for the board: no reply, a reply that offers no session and one that fails its signature
// then leave motion blocked (SigningKeyReport::PinnedWithoutSession).

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "core/LogFile.h"
#include "core/MachineConfig.h"
#include "link/BoardKeyPins.h"
#include "link/SessionCrypto.h"
#include "link/WireProtocol.h"
#include "platform/UdpSocket.h"

// The board's axes as the packets number them. A strong type, so that an axis and a position in
// mm cannot be swapped in a call.
enum class Axis : uint8_t { X = 1, Y = 2, Z = 3, A = 4 };

// What the latest handshake learnt about the board's signing key, for the operator (the connect
// sequence shows it; the settings tab may show the fingerprint beside the board identifier).
struct SigningKeyReport {
    enum class Outcome {
        None,         // no signed reply checked since Open
        Pinned,       // first session with this board: its key is pinned now
        // First session with this board, but its key could not be stored (`detail` says why):
        // trusted for this process only; the next start of Quilm would pin any key it meets.
        PinNotStored,
        Matches,      // the key equals the pinned one
        Refused,      // another key than the pinned one, or another identifier: no session
        // A line of the pin store that may hold this board's pin cannot be read (`detail`
        // names it): no session, motion blocked until it is mended or deleted.
        PinUnreadable,
        // A key is pinned for this board and the handshake ended without a session: the board
        // that answers untagged may not be the one this PC trusts, so motion stays blocked.
        Unanswered,       // no hello was answered
        Declined,         // the reply offers no session (its status is not 0)
        SignatureFailed,  // the reply fails its signature (or its key cannot be derived)
    };
    Outcome outcome = Outcome::None;
    uint64_t boardId = 0;
    std::string fingerprint;  // of the key in the reply (KeyFingerprint)
    std::string detail;       // PinNotStored, PinUnreadable: the store's own words

    // Connected without the session this PC requires of the board: motion stays blocked until
    // a connect that gets one.
    bool PinnedWithoutSession() const { return PinnedWithoutSession(outcome); }
    static bool BlocksMotion(Outcome o) {
        return o == Outcome::Refused || o == Outcome::PinUnreadable || PinnedWithoutSession(o);
    }
    static bool PinnedWithoutSession(Outcome o) {
        return o == Outcome::Unanswered || o == Outcome::Declined || o == Outcome::SignatureFailed;
    }
};

// What one PollStatus call consumed.
enum class PollResult {
    Nothing,  // no datagram was waiting (or the socket is closed or failed)
    Status,   // a new status was accepted and copied out
    Other,    // a datagram from the board was read that is not a new status (a probe result,
              // a stale status, one ahead of every request, a malformed datagram): keep draining
    Foreign,  // a datagram from another address or port than the board's, dropped: keep
              // draining (it costs the drain nothing; the connected socket lets none through)
};

class ControllerClient {
public:
    // Overall bound of each receive wait (GetConfig, QueryBoardDiag, one handshake attempt), on
    // top of its silence count, so that steady foreign traffic cannot hold the caller.
    static constexpr std::chrono::milliseconds kOverallDeadline{2000};

    explicit ControllerClient(LogFile& diagLog = GetDiagLog());
    ~ControllerClient();
    ControllerClient(const ControllerClient&) = delete;
    ControllerClient& operator=(const ControllerClient&) = delete;

    // --- Lifecycle (UI thread) ---

    // Opens the non-blocking socket towards ipText:port. False when the socket fails or the text
    // is not a dotted IPv4 address, and for address 0.0.0.0 or port 0. Must be closed.
    bool Open(const char* ipText, uint16_t port);
    // Closes the socket, forgets the last status and the session. The counters, the hello
    // sequence and the probe fields keep their values.
    void Close();
    bool IsOpen() const { return socket_.IsOpen(); }
    Ipv4Endpoint BoardEndpoint() const { return board_; }
    // The port this side sends from (tests and diagnostics).
    Ipv4Endpoint LocalEndpoint() const { return socket_.LocalEndpoint(); }

    // The store of pinned board signing keys; the client keeps pins in memory until one is set.
    // Every key the client accepts (pinned or matched) is also kept in memory for the life of
    // the client and checked before the store: a store that could not be written, or a line
    // deleted meanwhile, never lets another key be trusted for that board in the same process.
    // The store must outlive the client. UI thread, before connecting.
    void SetKeyPins(IBoardKeyPins* pins);

    // --- Sending (any thread). Each is true only when the whole packet went out. ---

    bool SendSimple(uint8_t type);
    bool SendResumeMotion();
    bool SendArmResumeAccel();
    // Continuous jog; direction +1 when `direction` is not negative, else -1; speed in mm/min.
    bool SendJog(Axis axis, int8_t direction, double speedMmMin);
    bool SendSetAxisPosition(Axis axis, double positionMm);
    bool SendSetOut1(bool on);
    bool SendSetOut2(bool on);
    bool SendSetOut3(bool on);
    bool SendFeedOverride(uint16_t percent);
    bool SendSetConfig(const MachineConfig& config);
    // SetConfig, then SaveConfig only when the first went out.
    void SendSetConfigAndSave(const MachineConfig& config);
    // SetSpindle (thousandths of the maximum speed, 0..1000) with its diagnostic line; the bytes
    // sent (12 when complete, -1 when closed), and the 20 ms pacing sleep after a complete send.
    // The caller passes a non-zero speed through MotionBlocked first.
    int SendSetSpindle(uint16_t permille);
    // The board reports no spindle speed, so a spindle off is confirmed by sending it again (see
    // RunControl). The packet number of the last SetSpindle 0 that went out, while no other
    // speed was sent after it; 0 otherwise.
    uint32_t SpindleOffPacket() const;
    // Sends SetSpindle 0 again only while it is still the last speed sent; true when it went out.
    bool RepeatSpindleOff();
    // A Move packet exactly as the caller built it (fresh packet and segment numbers).
    bool SendLoadSegment(const WireBytes& movePacket);
    // Sends min(count, 16) entries, numbering each from the segment counter into the caller's
    // array. False for a null array or count 0, and for a batch the calling thread's stop fence
    // refuses (its entries are then not numbered).
    bool SendSegmentBatch(SegmentEntry* entries, size_t count);

    // --- Stop fence ---
    // A thread that checks run flags and then sends (the feed thread) opens a fence before the
    // check. While it is open, that thread's segment batches and outputs switched on are
    // refused once a StopMotion or a ResetController (they drop the board's queue) went out
    // after the fence was opened: the stop and the refusal are decided under the lock that
    // orders the packets, so a batch or an M3 either leaves before the stop (which drops it or
    // switches it off) or not at all, whatever the flags said a moment before. Switching off is
    // never refused. One fence per thread; closing it ends the refusals.
    void OpenStopFence();
    void CloseStopFence();
    // A stop went out since this thread opened its fence.
    bool StopFenceCrossed() const;

    // Counts the times the board may have forgotten the segment numbers it received (it does at
    // ResetController and at a new session): each ResetController sent and each handshake
    // started. Starts at 1: what the board remembers is unknown before the first.
    uint32_t NumberMemoryResets() const { return numberMemoryResets_.load(); }
    // Any packet, tagged when the session requires it. Returns `length` when everything went out
    // (a tagged packet reports its untagged length), else what the socket returned, or -1.
    int Send(const void* packet, size_t length);

    // --- Receiving ---

    // Reads one datagram without waiting. Status thread only.
    PollResult PollStatus(ControllerStatus& out);
    // Statuses in a row (answering at least this many status requests, less one) that must show
    // another session byte than the one watched before it counts (see above).
    static constexpr int kSessionChangeStatuses = 3;
    // Asks for the board's configuration and waits for it (500 ms of silence, or the overall
    // deadline). `out` should be zeroed by the caller. UI thread, connect path.
    bool GetConfig(MachineConfig& out);
    // Asks for the diagnostics record and waits for it like GetConfig. UI thread, connect path.
    bool QueryBoardDiag(BoardDiag& out);
    // GetConfig while the status thread reads the socket: asks for the configuration and waits
    // up to 500 ms for PollStatus to take the reply. False on no reply (or an 8-byte one). Any
    // thread but the status thread.
    bool ReadConfigPolled(MachineConfig& out);
    // The requests above that got no reply before their wait ran out (each hello try of
    // Handshake counts alone), since this client was made: datagrams the link lost one way or
    // the other, asked again by the caller or given up. The status thread reads it as a loss on
    // the link (MachineRuntime::LinkTrusted), as it does an unanswered status request.
    uint32_t UnansweredExchanges() const { return unansweredExchanges_.load(); }

    // The latest accepted status (zero until one arrives), copied under the status lock.
    ControllerStatus LastStatus() const;

    // DiagRequest while a job runs: the status thread asks for the board's counters beside each
    // status (no log line). Its reply is taken by PollStatus and kept for TakeDiag; a DiagReply
    // that answers none of the latest kKeptDiagRequests requests (a stray one, or a repeat of
    // one already taken) is dropped.
    bool SendDiagRequest();
    // Takes the oldest diagnostics record PollStatus kept; false when none is left. The records
    // are kept in arrival order, up to kKeptDiagReplies (the oldest go first): one drain can read
    // the replies of two requests, and the lost-entry watch needs the older one too (the reply
    // asked for before a run's first batch is its baseline). Status thread.
    bool TakeDiag(BoardDiag& out);
    static constexpr size_t kKeptDiagReplies = 8;

    // --- Counters (any thread) ---

    uint32_t NextPacketNumber();
    // Advances the packet counter by `count` in one step and returns its value before the step:
    // the caller owns the numbers after it (the firmware update takes a block of 1000).
    uint32_t TakePacketNumbers(uint32_t count);
    // Never 0.
    uint32_t NextSegmentNumber();
    // The next segment number becomes at least `reported` + 1. Every accepted status raises it
    // above the board's activeSeg and lastExecSeg: a board that kept its counters from another
    // session (a process before this one) would otherwise show this session's entries as
    // executed before they ran, and a wait for the board to catch up would pass at once.
    void RaiseSegmentCounterAbove(uint32_t reported);

    // --- Probe slot (macro thread writes the pending sequence and reads the result) ---

    void SetPendingProbeSequence(uint32_t sequence);
    void ClearProbeResult();
    // Copies the stored result and clears the ready flag; false when none is ready.
    bool TakeProbeResult(ProbeResult& out);

    // --- Session channel ---

    // Runs the handshake on the link socket (up to `attempts` hellos, each with its own wait) and
    // installs its outcome. False when it returned early (closed socket, no hello could be made,
    // no reply while the session is lost). A board whose key is pinned and that answers no hello,
    // offers no session or fails the signature is left with no session and motion blocked
    // (SigningKeyReport::PinnedWithoutSession): the board that answers untagged may not be the
    // one this PC trusts. A board with no pinned key is used untagged in those cases.
    bool Handshake(int attempts = 2);
    // Evaluates the latest observed session byte; true: run Handshake again now. Status thread,
    // after it has drained a cycle's statuses.
    bool CheckSessionFlags();
    // True refuses the command (another computer holds the board, or the session was lost).
    bool MotionBlocked(const char* commandName);

    bool SessionActive() const;
    SigningKeyReport LastSigningKeyReport() const;
    // The latest report's outcome alone: no copy of its fingerprint, for the status-rate checks.
    SigningKeyReport::Outcome LastSigningKeyOutcome() const;
    // The fingerprint of the key pinned for a board, if any.
    std::optional<std::string> PinnedKeyFingerprint(uint64_t boardId) const;
    bool OtherSessionFlag() const { return otherSession_.load(); }
    bool SessionLostFlag() const { return sessionLost_.load(); }
    // The board lost this computer's session (its statuses show it holds none) and answered
    // the new hello without offering one. Motion stays blocked (the old key is kept, so every
    // other tagged packet is still refused by such a board), but what only makes the machine
    // safer (OnlyMakesMachineSafer: outputs off, spindle 0, queue flush; the stop is untagged
    // anyway) goes out untagged, the form a board without a session accepts. Ends with a
    // handshake that opens a session, or the close.
    bool SessionDeclinedAfterLoss() const {
        return sessionLost_.load() && declinedAfterLoss_.load();
    }
    // How often the board was found without this computer's session (a restart); it stays
    // counted when the handshake that follows at once restores the session.
    uint32_t SessionLosses() const { return sessionLosses_.load(); }
    uint8_t OwnSessionByte() const { return ownSessionByte_.load(); }

    // --- Diagnostic lines (under "CONN", only while the diagnostic log is on) ---

    void LogTx(const char* name, int size, int sent);
    void LogRawRx(const uint8_t* data, int size);

private:
    using Clock = std::chrono::steady_clock;

    bool DiagOn() const { return diag_.IsEnabled(); }
    void Diag(const std::string& text) { diag_.Log("CONN", text); }
    void Warn(const std::string& text);
    bool SendNamed(const WireBytes& packet, const char* name);
    bool SendOutput(uint8_t type, bool on, const char* onName, const char* offName);
    void ClearSessionLocked();
    // Reads one datagram from the board into buf; -2 when a datagram from elsewhere was dropped.
    int ReceiveFromBoard(uint8_t* buf, size_t capacity);
    // The identifier, pin and key checks of an offered session; false refuses it.
    bool AcceptSessionKey(const HandshakeResult& result);
    // A handshake that ended without a session: for a board whose key is pinned, blocks motion
    // with `cause` as the key report's outcome. True when it did.
    bool BlockPinnedWithoutSession(SigningKeyReport::Outcome cause);

    LogFile& diag_;
    UdpSocket socket_;
    Ipv4Endpoint board_;

    std::atomic<uint32_t> packetCounter_{1};
    std::atomic<uint32_t> segmentCounter_{1};
    // StopMotion and ResetController sent, counted under the wire-order lock with the send.
    std::atomic<uint32_t> stopsSent_{0};
    std::atomic<uint32_t> numberMemoryResets_{1};
    // Logs that this thread's fence refused a motion packet; false. Called after the wire-order
    // lock, under which StopFenceCrossed decided the refusal, so a stop never waits on the log.
    bool RefuseFenced();

    // Held from taking a packet number to the send by the status requests, the diagnostics
    // requests and the segment batches, so these leave in the order of their numbers: the
    // lost-entry watch reads from a reply's number whether its request went out after a batch.
    std::mutex wireOrderLock_;
    mutable std::mutex statusLock_;
    ControllerStatus lastStatus_{};
    uint32_t lastAcceptedSequence_ = 0;
    uint32_t statusLogCount_ = 0;  // statuses accepted while the log was on (status thread)
    std::deque<BoardDiag> polledDiags_;  // under the status lock, oldest first
    // The numbers of the latest DiagRequests not yet answered, under the status lock: a
    // DiagReply is taken only with one of them, and only once.
    std::deque<uint32_t> diagRequests_;
    static constexpr size_t kKeptDiagRequests = 64;
    // The configuration reply ReadConfigPolled waits for, under the status lock.
    uint32_t pendingConfigSequence_ = 0;
    MachineConfig polledConfig_{};
    bool polledConfigReady_ = false;
    bool polledConfigEmpty_ = false;  // the board answered with the header alone

    mutable std::mutex spindleLock_;
    // Numbers, sends and logs one SetSpindle and keeps what was sent; the spindle lock is held,
    // so no other speed can go out between the number and the state. Returns the bytes sent.
    int SendSpindleLocked(uint16_t permille);
    uint16_t lastSpindlePermille_ = 0;  // under the spindle lock
    uint32_t spindleOffPacket_ = 0;     // under the spindle lock

    std::mutex probeLock_;
    ProbeResult probeResult_{};
    bool probeReady_ = false;
    std::atomic<uint32_t> pendingProbeSequence_{0};

    mutable std::mutex sendLock_;
    // Session state under the send lock.
    bool sessionActive_ = false;
    session::SessionKey sessionKey_{};
    uint32_t tagCounter_ = 0;

    std::atomic<uint8_t> ownSessionByte_{0};
    std::atomic<uint8_t> observedSessionByte_{0};
    std::atomic<bool> observed_{false};
    std::atomic<uint32_t> helloSequence_{0};
    // The newest RequestStatus sent since Open (statusRequested_: one was), and how many went
    // out; written under the wire-order lock before the request leaves.
    std::atomic<uint32_t> newestStatusRequest_{0};
    std::atomic<bool> statusRequested_{false};
    std::atomic<uint32_t> statusRequestsSent_{0};
    // A session byte other than the watched one, not counted yet (the socket's reader only:
    // the status thread, or the connect before it starts).
    struct SessionByteChange {
        bool pending = false;
        uint8_t byte = 0;
        int statuses = 0;
        uint32_t requestsAtFirst = 0;  // statusRequestsSent_ when it was first seen
        uint32_t hello = 0;            // the hello it followed
    };
    SessionByteChange sessionChange_;
    // The session watch of an accepted status sent after the latest hello.
    void WatchSessionByte(uint8_t byte, uint32_t hello);
    std::atomic<uint32_t> unansweredExchanges_{0};
    std::atomic<bool> otherSession_{false};
    std::atomic<bool> sessionLost_{false};
    // The latest hello since the loss was answered without a session (SessionDeclinedAfterLoss).
    std::atomic<bool> declinedAfterLoss_{false};
    std::atomic<uint32_t> sessionLosses_{0};
    // A key is pinned for this board and the latest handshake since Open ended without a
    // session (SigningKeyReport::PinnedWithoutSession).
    std::atomic<bool> pinnedWithoutSession_{false};
    Clock::time_point lastRecheck_{};  // status thread (and the handshake it runs)
    std::atomic<int64_t> lastGateLogMs_{0};

    // The identifier GetConfig read from this board since Open; a session reply must carry it.
    std::atomic<bool> boardIdKnown_{false};
    std::atomic<uint64_t> boardId_{0};

    mutable std::mutex keyReportLock_;
    SigningKeyReport keyReport_;

    MemoryBoardKeyPins memoryPins_;
    IBoardKeyPins* pins_ = &memoryPins_;
    MemoryBoardKeyPins acceptedPins_;  // the keys accepted since this client was made
    // The pin of a board: the one accepted in this process, else the store's.
    PinLookup PinOf(uint64_t boardId) const;
};
