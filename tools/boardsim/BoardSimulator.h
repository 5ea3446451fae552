#pragma once
// The simulated controller board: the board's side of the UDP protocol over a real socket.
//
// Threads:
//   - the network thread receives datagrams, applies the injected link faults, runs the session
//     hook and the packet handlers, and sends everything queued for the PC (replies, probe
//     results) when it is due;
//   - the motion thread runs on a steady clock with a 1 ms period: it advances the MotionEngine
//     by the real time elapsed times the time factor, reads the inputs (E-stop, limits with
//     debounce, probe) and watches the PC link (dead-man). It takes in and answers what reached
//     the socket too, as a board receives in hardware: whichever thread gets to a datagram first
//     handles it, so one descheduled thread on a loaded machine does not leave entries the PC
//     sent in time out of the queue.
// A datagram counts from the kernel's receive time: the motion is advanced up to that moment
// before the datagram is handled, so the board sees each entry, command and request when it
// arrived, however late a thread reads it.
//   - control and observation calls come from any thread (tests, the executable's command
//     reader).
// Both threads run at a real-time priority where the system allows it, as a board's hardware
// answers whatever the PC's machine is doing (RealTime.h).
// One mutex (lock_) guards all board state, the engine, the records and the outbox; sockets are
// used outside it. The session hook and extra handlers run with it held.
//
// Replies go to the source address and port of the request. Sequence numbers are echoed and
// never required to increase.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>

#include "boardsim/BoardCodec.h"
#include "boardsim/MotionEngine.h"
#include "boardsim/RealTime.h"
#include "boardsim/SessionSide.h"

namespace boardsim {

struct SimOptions {
    std::string address = "127.0.0.1";
    uint16_t port = 0;  // 0: an ephemeral port, read back with Port()
    double timeFactor = 1.0;  // simulated seconds per real second
    size_t queueCapacity = 256;
    int deadManMs = 500;  // 0 switches the dead-man off
    uint8_t fw[3] = {1, 4, 2};
    uint32_t idLow = 0xC0FFEE01;
    uint32_t idHigh = 0x0000B0A7;
    uint32_t seed = 12345;  // for the fault injection
};

enum class Input { EStop = 0, LimitX = 1, LimitY = 2, LimitZ = 3, Probe = 4 };

// Datagram faults, each direction separately. Probabilities are 0..1.
struct LinkFaults {
    double lossIn = 0, lossOut = 0;
    double duplicateIn = 0, duplicateOut = 0;
    double reorderIn = 0, reorderOut = 0;  // held back and delivered after the next one
    int delayInMs = 0, delayOutMs = 0;
    // Each reply is delayed a further 0..this many ms, drawn for each: replies then leave out
    // of the order of their requests (a link whose replies take 30 to 200 ms: delayOutMs 30,
    // jitter 170).
    int jitterOutMs = 0;
    int statusDelayMs = 0;  // extra delay of Status replies only
    int diagDelayMs = 0;    // extra delay of DiagReply only
};

// One datagram as the board received it.
struct ReceivedPacket {
    double timeMs = 0;  // since the simulator started
    uint8_t type = 0;
    uint32_t sequence = 0;
    size_t length = 0;  // as received, tag included
    bool tagged = false;  // version byte 2
    bool accepted = false;
    std::string reason;   // why it was rejected (empty when accepted)
    std::string source;   // "a.b.c.d:port"
};

// When an underrun began (steady clock): between `after` and `by` (one step of the motion),
// with the last entries before it having reached the board at `entriesArrived`.
struct UnderrunTime {
    std::chrono::steady_clock::time_point entriesArrived, after, by;
};

// A consistent snapshot of the board.
struct BoardState {
    StatusReport status;  // what a status would carry now (held as the board sees it)
    bool held = false;
    bool outputs[3] = {false, false, false};
    uint16_t spindlePermille = 0;
    int feedOverride = 100;
    double positionMm[4] = {0, 0, 0, 0};
    double simTime = 0;
    bool motionFrozen = false;  // FreezeMotionAtEntry holds the motion
    SimConfig config, savedConfig;
    DiagReport diag;
    MotionStats stats;
    size_t received = 0;  // entries in the receive log
};

class BoardSimulator {
public:
    // What an extra packet handler sees and asks for.
    struct HandlerContext {
        const BoardState& state;      // the board as the packet arrived
        std::vector<Bytes> replies;   // datagrams to send back to the sender
        std::string reason;           // why the packet is rejected (when the handler says so)
        bool restartAfter = false;    // restart the board once the replies are queued
        uint8_t restartCause = 3;
        std::optional<std::array<uint8_t, 3>> firmwareAfterRestart;  // the version it comes back with
    };
    // An extra packet handler (the firmware receiver, ...): called for its type with the lock
    // held, after the session hook passed the packet; it must not call back into the
    // simulator. Returns false to count the packet as rejected.
    using Handler = std::function<bool(const Header& header, const Bytes& packet,
                                       HandlerContext& context)>;

    explicit BoardSimulator(SimOptions options = {});
    ~BoardSimulator();
    BoardSimulator(const BoardSimulator&) = delete;
    BoardSimulator& operator=(const BoardSimulator&) = delete;

    // Binds the socket and starts the threads. False (with a reason) when the socket fails.
    bool Start(std::string* error = nullptr);
    void Stop();
    uint16_t Port() const { return port_; }
    const std::string& Address() const { return options_.address; }

    // --- Extension points ---
    void SetSessionSide(std::unique_ptr<ISessionSide> side);
    void SetHandler(uint8_t type, Handler handler);
    BoardIdentity Identity() const;

    // --- Control ---
    // The electrical level of an input pin; the input is active when enabled and
    // (level xor inverted).
    void SetInputPin(Input input, bool level);
    // Sets the pin to the level that makes the input active or at rest under the current
    // configuration.
    void SetInputActive(Input input, bool active);
    // A surface at this Z that the probe touches (nullopt: none).
    void SetProbeSurface(std::optional<double> zMm);
    // A workpiece corner the probe touches on its X- and Y- faces and its top (nullopt: none).
    void SetProbeBlock(std::optional<ProbeBlock> block);
    // Restarts the board: queue, counters, progress and session lost; positions 0; the RAM
    // configuration reloaded from the saved copy. resetCause goes to the diagnostics.
    void Restart(uint8_t resetCause = 3);
    void SetNeverReportHeld(bool on);
    void SetFaults(const LinkFaults& faults);
    // 40, 41 or 42 bytes.
    void SetStatusLength(size_t length);
    // The next entry with this number is lost as if it had never arrived.
    void DropSegment(uint32_t number);
    // The next `count` datagrams of this packet type from the PC are lost (0 cancels).
    void LoseNext(uint8_t type, int count);
    void SetQueueCapacity(size_t capacity);
    // Replies are sent from a second socket (another source port) while on.
    void SetForeignSender(bool on);
    // Sends a datagram from the second socket to the last PC address seen.
    void SendForeign(const Bytes& datagram);
    // Sends a datagram from the board's own address and port to the last PC address seen, as
    // a device on the network that forges the board's address would (a forged status).
    void SendAsBoard(const Bytes& datagram);
    // Overrides the status session byte (another computer's session, ...); nullopt: the hook's.
    void SetSessionByteOverride(std::optional<uint8_t> value);
    void SetDeadManMs(int ms);
    // The network thread stands still for `ms` from now (descheduled on a loaded machine); the
    // motion thread still takes in what reaches the board and answers it.
    void StallNetworkFor(int ms);
    // The link is silent for `ms` from now, both ways (a cable pulled and plugged back): every
    // datagram that reaches the board in that time is lost (logged as such, not heard by the
    // dead-man) and no reply leaves. Replies queued before go out as they are due.
    void SilenceLinkFor(int ms);
    // The board forgets its session (as at a restart) but keeps everything else: its motion,
    // queue, outputs and counters. Its statuses then report session byte 0.
    void DropSession();
    // Both threads run at a real-time priority (RealTime.h); false where the system refused it
    // and they run as ordinary threads. Known once Start returned.
    bool RealTimeThreads() const { return realTimeThreads_.load() == 2; }
    void SetTimeFactor(double factor);
    // The board's motion stands still from the start of the first entry for which `at` holds
    // until ThawMotion (a test tool: a test waits on the board standing there, not on catching
    // a moment of its motion). Exactly there however late the motion thread runs; statuses,
    // the queue and commands go on meanwhile (a pause received takes effect once thawed). `at`
    // runs with the simulator locked and must not call it.
    void FreezeMotionAtEntry(std::function<bool(const SimSegment&)> at);
    void ThawMotion();
    // SetConfig is taken on the wire but leaves the configuration as it was (a firmware that
    // does not take the settings).
    void SetConfigRefused(bool on);

    // --- Observation ---
    BoardState State() const;
    std::vector<ReceivedPacket> ReceivedLog() const;
    std::vector<ExecutedEntry> Trace() const;
    std::vector<std::array<double, 3>> Path() const;
    // Every underrun since the start or the last ClearRecords, in order.
    std::vector<UnderrunTime> UnderrunTimes() const;
    void ClearRecords();
    // Polls the state every 5 ms until the predicate holds or the timeout passes.
    bool WaitUntil(const std::function<bool(const BoardState&)>& predicate,
                   std::chrono::milliseconds timeout) const;

private:
    using Clock = std::chrono::steady_clock;
    struct Outgoing {
        Clock::time_point due;
        Bytes bytes;
        sockaddr_in to{};
        bool foreign = false;
    };
    struct Incoming {
        Clock::time_point due;
        Bytes bytes;
        sockaddr_in from{};
    };

    void NetworkThread();
    void MotionThread();
    void ReceiveOne();
    // Reads every datagram waiting in the socket into the delay queue, stamped with the time it
    // reached the board, the injected faults applied (lock held).
    void TakeInLocked();
    // Handles the datagrams due by `now`, each once the motion ran up to its arrival (lock held).
    void DeliverDueLocked(Clock::time_point now);
    // Advances the motion to `t` (never back), at most one second at once (lock held).
    void AdvanceMotionToLocked(Clock::time_point t);
    void Deliver(Bytes bytes, const sockaddr_in& from, Clock::time_point arrived);  // lock held
    bool Dispatch(const Header& h, const Bytes& p, const sockaddr_in& from,
                  std::string& reason);  // lock held
    bool AcceptSegment(const SimSegment& s);  // lock held
    // Segment numbers seen so far are forgotten at ResetController, at a new session and at a
    // restart: the PC numbers a new job from 1 after any of them. Lock held.
    void ForgetSegmentNumbersLocked();
    void QueueReply(Bytes bytes, const sockaddr_in& to, int extraDelayMs = 0);  // lock held
    void FlushDue();
    void ApplyConfig(const SimConfig& c);  // lock held
    void ReadInputs(Clock::time_point now);  // lock held
    void SafetyStop();                        // lock held
    bool InputActive(Input input) const;      // lock held, raw (not debounced)
    // Each thread first: the real-time policy where allowed, then counted as started.
    void EnterBoardThread();
    bool MotionRefused(std::string& reason) const;  // lock held
    StatusReport BuildStatus() const;          // lock held
    DiagReport BuildDiag() const;              // lock held
    BoardState StateLocked() const;
    void RestartLocked(uint8_t resetCause, bool keepOutbox);
    double SinceStartMs(Clock::time_point t) const;
    // A datagram from the PC has reached the board but is not read yet (lock_ held).
    bool DatagramWaitingLocked(Clock::time_point now) const;
    bool Chance(double p);  // lock held
    bool LoseNextOfType(uint8_t type);  // lock held
    // Queues a datagram with the duplication and reordering faults applied (lock held).
    template <typename Item>
    void EnqueueWithFaults(std::deque<Item>& queue, std::optional<Item>& heldBack, Item item,
                           double duplicate, double reorder);

    SimOptions options_;
    uint16_t port_ = 0;
    int socket_ = -1;
    int foreignSocket_ = -1;
    std::atomic<bool> running_{false};
    std::atomic<int64_t> networkStallUntilNs_{0};  // steady clock; 0: no stall
    std::atomic<int64_t> silenceUntilNs_{0};       // steady clock; SilenceLinkFor
    bool Silenced(Clock::time_point at) const;
    std::atomic<int> realTimeThreads_{0};  // threads that got the real-time policy
    std::atomic<int> threadsStarted_{0};
    std::thread network_, motion_;

    PiMutex sendLock_;  // held across FlushDue, taken before lock_
    mutable PiMutex lock_;
    MotionEngine engine_;
    std::unique_ptr<ISessionSide> session_;
    std::map<uint8_t, Handler> handlers_;
    SimConfig config_, saved_;
    bool pins_[5] = {true, true, true, true, true};
    bool limitDebounced_[3] = {false, false, false};
    std::optional<Clock::time_point> limitChangeSince_[3];
    bool estopLatched_ = false;
    bool deadManTripped_ = false;
    bool outputs_[3] = {false, false, false};
    uint16_t spindle_ = 0;
    int feedOverride_ = 100;
    double timeFactor_ = 1.0;
    bool configRefused_ = false;
    int deadManMs_ = 500;
    Clock::time_point started_, bootTime_, lastPcPacket_;
    Clock::time_point motionClock_;        // how far the motion has run
    Clock::time_point lastEntriesArrival_;  // the last Move or SegmentBatch reached the board
    std::vector<UnderrunTime> underruns_;
    bool pcSeen_ = false;
    sockaddr_in lastPc_{};
    sockaddr_in probeReplyTo_{};  // sender of the probing move in progress
    uint8_t resetCause_ = 1;
    uint32_t rejected_ = 0, dropped_ = 0;
    uint16_t repeated_ = 0, skipped_ = 0, maxQueueFill_ = 0;
    uint32_t lastReceivedNumber_ = 0;
    std::deque<uint32_t> recentNumbers_;
    std::set<uint32_t> dropNumbers_;
    std::map<uint8_t, int> loseTypes_;
    bool neverHeld_ = false;
    size_t statusLength_ = wire::kStatus;
    bool foreignReplies_ = false;
    std::optional<uint8_t> sessionOverride_;
    LinkFaults faults_;
    std::mt19937 rng_;
    std::deque<Outgoing> outbox_;
    std::deque<Incoming> inbox_;
    std::optional<Outgoing> heldBackOut_;
    std::optional<Incoming> heldBackIn_;
    std::vector<ReceivedPacket> log_;
};

// "a.b.c.d:port" of a socket address.
std::string FormatAddress(const sockaddr_in& a);

}  // namespace boardsim
