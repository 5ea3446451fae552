/*
 * Drives the UDP link to one board. Open aims the socket at the board and resets its per-board
 * state, and Close resets status, pending replies and the session. Send tags packets with the
 * session key while a session is active. PollStatus, called repeatedly, sorts incoming datagrams
 * into probe, config, diagnostic and status replies and feeds the session-byte watch. Handshake
 * builds the session and checks the board's signing key against the pins; CheckSessionFlags and
 * MotionBlocked then refuse motion while the session is lost, held elsewhere or unproven.
 * wireOrderLock_ keeps numbering and sending of stops, outputs and batches in one order.
 */
#include "link/ControllerClient.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <thread>

#include "link/ByteOrder.h"
#include "platform/DebugOutput.h"

namespace {

using namespace std::chrono_literals;

// Each successful motion, output, spindle or batch send sleeps this long before returning, which
// spaces packets out for the board.
constexpr auto kPacingSleep = 20ms;     // after motion, output and batch packets
constexpr int kWaitSliceMs = 50;        // one readiness wait
// Silence is summed over 50 ms waits that time out, not counted as a run: datagrams that do not
// answer neither add to it nor reset it, and kOverallDeadline bounds the whole wait.
constexpr int kSilenceLimitMs = 500;    // GetConfig and QueryBoardDiag
// The handshake loop runs while silentMs <= 999, so it gives up after 20 silent 50 ms waits, 1000
// ms.
constexpr int kHandshakeSilenceMs = 999;
// A lost session is checked again at most once per this interval.
constexpr auto kRecheckInterval = 2s;
// A refused-command line is logged at most once per second, across all threads.
constexpr int64_t kGateLogIntervalMs = 1000;
constexpr size_t kDiagReceiveBuffer = 256;
constexpr auto kPolledReplySlice = 5ms;

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Output longer than 511 characters is cut by vsnprintf; the buffer is always terminated.
std::string Format(const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The address holds the first dotted part in its top byte, so shift 24 gives the first octet and
// shift 0 the last.
unsigned Octet(uint32_t address, int shift) { return (address >> shift) & 0xFFu; }

const char* SimpleName(uint8_t type) {
    switch (type) {
        case 2: return "PauseMotion";
        case 3: return "ResumeMotion";
        case 4: return "StopMotion";
        case 5: return "ResetController";
        case 6: return "RequestStatus";
        case 8: return "StopJog";
        case 15: return "SaveConfig";
        case 23: return "ArmResumeAccel";
        default: return "Simple?";
    }
}

// Appended to a TX log line when fewer bytes went out than the packet holds.
const char* ErrorSuffix(bool complete) { return complete ? "" : "  <-- ERROR"; }

}  // namespace

ControllerClient::ControllerClient(LogFile& diagLog) : diag_(diagLog) {}

ControllerClient::~ControllerClient() { Close(); }

void ControllerClient::Warn(const std::string& text) { diag_.Log("AVISO", text); }

// ---------------------------------------------------------------------------------------------
// Lifecycle

bool ControllerClient::Open(const char* ipText, uint16_t port) {
    // A second Open is refused while the socket is open; Close comes first.
    if (socket_.IsOpen()) return false;
    uint32_t address = 0;
    // 0.0.0.0 would reach this machine itself on Linux; a board is never there.
    if (!ParseIpv4Text(ipText, address) || address == 0 || port == 0) return false;
    if (!socket_.Open()) return false;
    board_ = Ipv4Endpoint{address, port};
    // Only the board's datagrams reach the queue; should the system refuse, the check by
    // address in every receiver still drops the others.
    if (!socket_.Connect(board_))
        Warn(Format("CONN: el socket no se pudo conectar a la placa (errno %d): los datagramas "
                    "de otros remitentes se descartan al leerlos",
                    socket_.LastError()));
    // Per-board state is reset, so nothing from a previous board carries over: statuses count only
    // after a new RequestStatus, and the board identifier must come again from GetConfig before a
    // session key can be accepted.
    statusRequested_ = false;
    sessionChange_ = SessionByteChange{};
    boardIdKnown_ = false;
    pinnedWithoutSession_ = false;
    std::lock_guard<std::mutex> g(keyReportLock_);
    keyReport_ = SigningKeyReport{};
    return true;
}

void ControllerClient::Close() {
    // Both locks are held, so no receiver or sender sees a half-reset client. The session key is
    // wiped under sendLock_, which Send holds while it uses the key.
    std::lock_guard<std::mutex> status(statusLock_);
    socket_.Close();
    lastStatus_ = ControllerStatus{};
    lastAcceptedSequence_ = 0;
    polledDiags_.clear();
    pendingConfigSequence_ = 0;
    polledConfigReady_ = false;
    std::lock_guard<std::mutex> send(sendLock_);
    ClearSessionLocked();
}

void ControllerClient::ClearSessionLocked() {
    sessionActive_ = false;
    crypto::SecureWipe(sessionKey_.data(), sessionKey_.size());
    tagCounter_ = 0;
    ownSessionByte_ = 0;
    observedSessionByte_ = 0;
    observed_ = false;
    otherSession_ = false;
    sessionLost_ = false;
    declinedAfterLoss_ = false;
}

// A null store falls back to the process-only store, so pins_ is never null.
void ControllerClient::SetKeyPins(IBoardKeyPins* pins) { pins_ = pins ? pins : &memoryPins_; }

// ---------------------------------------------------------------------------------------------
// Counters and slots

uint32_t ControllerClient::NextPacketNumber() { return packetCounter_.fetch_add(1); }

uint32_t ControllerClient::TakePacketNumbers(uint32_t count) {
    return packetCounter_.fetch_add(count);
}

uint32_t ControllerClient::NextSegmentNumber() {
    uint32_t n = segmentCounter_.fetch_add(1);
    while (n == 0) n = segmentCounter_.fetch_add(1);  // after a wrap: 0 means "none"
    return n;
}

// Example: with the counter at 100, a report of 250 moves it to 251, so new segments never reuse a
// number the board holds, while a report of 80 changes nothing. UINT32_MAX is skipped because
// reported + 1 would wrap to 0. On failure compare_exchange_weak reloads next, so a concurrent
// raise past reported ends the loop.
void ControllerClient::RaiseSegmentCounterAbove(uint32_t reported) {
    // Numbers this process took are below the counter; a board can only report one of those or
    // one left from another session (a process before this one, another computer).
    uint32_t next = segmentCounter_.load();
    while (reported != UINT32_MAX && reported >= next &&
           !segmentCounter_.compare_exchange_weak(next, reported + 1)) {
    }
}

// PollStatus accepts only the probe result decoded against this sequence.
void ControllerClient::SetPendingProbeSequence(uint32_t sequence) {
    pendingProbeSequence_.exchange(sequence);
}

void ControllerClient::ClearProbeResult() {
    std::lock_guard<std::mutex> g(probeLock_);
    probeReady_ = false;
}

// Each result is handed out once; ready is cleared as it is taken.
bool ControllerClient::TakeProbeResult(ProbeResult& out) {
    std::lock_guard<std::mutex> g(probeLock_);
    if (!probeReady_) return false;
    out = probeResult_;
    probeReady_ = false;
    return true;
}

ControllerStatus ControllerClient::LastStatus() const {
    std::lock_guard<std::mutex> g(statusLock_);
    return lastStatus_;
}

bool ControllerClient::SessionActive() const {
    std::lock_guard<std::mutex> g(sendLock_);
    return sessionActive_;
}

// ---------------------------------------------------------------------------------------------
// Sending

int ControllerClient::Send(const void* packet, size_t length) {
    // sendLock_ guards the key and the tag counter, so tag numbers follow the order in which
    // packets reach the socket.
    std::lock_guard<std::mutex> g(sendLock_);
    if (!socket_.IsOpen() || length < kPacketHeaderSize) return -1;
    const auto* bytes = static_cast<const uint8_t*>(packet);
    // A board that lost the session and offers none takes what only makes the machine safer
    // untagged; tagged with the lost key it would drop it.
    const bool safeUntagged = declinedAfterLoss_.load() && sessionLost_.load() &&
                              OnlyMakesMachineSafer(bytes, length);
    // Types for which IsUntaggedType holds go out untagged even while a session is active.
    if (sessionActive_ && !IsUntaggedType(bytes[3]) && !safeUntagged) {
        // The counter advances even when the packet is then refused, so the board never sees a
        // counter twice.
        ++tagCounter_;
        uint8_t tagged[kMaxDatagramSize];
        if (!SessionCrypto::TagPacket(sessionKey_, tagCounter_, bytes, length, tagged)) return -1;
        const size_t taggedLength = length + kSessionTagSize;
        const int sent = socket_.SendTo(tagged, taggedLength, board_);
        // A complete tagged send reports the untagged length, so callers compare the result with
        // the packet they built; any other outcome passes the socket's count through.
        return sent == static_cast<int>(taggedLength) ? static_cast<int>(length) : sent;
    }
    return socket_.SendTo(bytes, length, board_);
}

void ControllerClient::LogTx(const char* name, int size, int sent) {
    if (!DiagOn()) return;
    Diag(Format("TX %-14s %dB  sent=%d%s", name, size, sent, ErrorSuffix(sent == size)));
}

void ControllerClient::LogRawRx(const uint8_t* data, int size) {
    if (!DiagOn()) return;
    std::string line = Format("CONNECT <- RAW [%dB]:", size);
    for (int i = 0; i < size; ++i) line += Format(" %02X", data[i]);
    Diag(line);
}

// True only when the whole packet left.
bool ControllerClient::SendNamed(const WireBytes& packet, const char* name) {
    const int sent = Send(packet.data(), packet.size());
    LogTx(name, static_cast<int>(packet.size()), sent);
    return sent == static_cast<int>(packet.size());
}

namespace {

// The calling thread's stop fence: the client it is open on and the stops counted when it was
// opened.
struct StopFence {
    const ControllerClient* client = nullptr;
    uint32_t stops = 0;
};
// thread_local: each thread's fence records the stop count it saw, so one thread's fence never
// affects another thread's sends.
thread_local StopFence stopFence;

}  // namespace

// Takes a snapshot of stopsSent_ when this thread reads its flags. Any StopMotion or
// ResetController sent afterwards makes StopFenceCrossed true for this thread.
void ControllerClient::OpenStopFence() { stopFence = {this, stopsSent_.load()}; }

// Clears the fence only if it was opened on this client.
void ControllerClient::CloseStopFence() {
    if (stopFence.client == this) stopFence = StopFence{};
}

// A thread with no fence open on this client never counts as crossed.
bool ControllerClient::StopFenceCrossed() const {
    return stopFence.client == this && stopFence.stops != stopsSent_.load();
}

bool ControllerClient::RefuseFenced() {
    Diag("TX rechazado: una parada salio despues de que este hilo mirara sus banderas");
    return false;
}

// Used for one-byte commands. It checks no gate itself, so motion commands pass MotionBlocked in
// wrappers such as SendResumeMotion before they reach it.
bool ControllerClient::SendSimple(uint8_t type) {
    if (!socket_.IsOpen()) return false;
    WireBytes packet;
    int sent = -1;
    {
        // Counting, numbering and sending happen as one step under wireOrderLock_. A fenced send
        // that took the lock earlier goes out before the stop; one that takes it later sees the
        // raised count.
        std::lock_guard<std::mutex> order(wireOrderLock_);
        // Counted before it leaves: a fenced sender that takes the lock after this refuses.
        if (type == TypeByte(PacketType::StopMotion) ||
            type == TypeByte(PacketType::ResetController))
            stopsSent_.fetch_add(1);
        if (type == TypeByte(PacketType::ResetController)) numberMemoryResets_.fetch_add(1);
        const uint32_t sequence = NextPacketNumber();
        if (type == TypeByte(PacketType::RequestStatus)) {
            // Known before it leaves: its reply may be read the moment it is sent.
            newestStatusRequest_ = sequence;
            statusRequested_ = true;
            statusRequestsSent_.fetch_add(1);
        }
        packet = EncodeSimple(type, sequence);
        sent = Send(packet.data(), packet.size());
    }
    // Logged after the lock: a stop on another thread never waits on a log write.
    if (type != TypeByte(PacketType::RequestStatus))
        LogTx(SimpleName(type), static_cast<int>(packet.size()), sent);
    return sent == static_cast<int>(packet.size());
}

bool ControllerClient::SendResumeMotion() {
    if (!socket_.IsOpen() || MotionBlocked("ResumeMotion")) return false;
    return SendSimple(TypeByte(PacketType::ResumeMotion));
}

bool ControllerClient::SendArmResumeAccel() {
    if (!socket_.IsOpen() || MotionBlocked("ArmResumeAccel")) return false;
    return SendSimple(TypeByte(PacketType::ArmResumeAccel));
}

bool ControllerClient::SendJog(Axis axis, int8_t direction, double speedMmMin) {
    if (!socket_.IsOpen() || MotionBlocked("Jog")) return false;
    // Any negative direction becomes -1, zero or positive becomes +1. Speed goes out in mm/s: 1200
    // mm/min is sent as 20.
    const int8_t dir = direction < 0 ? -1 : 1;
    const WireBytes packet = EncodeJog(NextPacketNumber(), static_cast<uint8_t>(axis), dir, 0,
                                       speedMmMin / 60.0);
    const int sent = Send(packet.data(), packet.size());
    if (DiagOn())
        Diag(Format("TX Jog  eje=%u dir=%+d  %dB  sent=%d", unsigned(axis), int(dir),
                    int(packet.size()), sent));
    return sent == static_cast<int>(packet.size());
}

bool ControllerClient::SendSetAxisPosition(Axis axis, double positionMm) {
    if (!socket_.IsOpen()) return false;
    return SendNamed(
        EncodeSetAxisPosition(NextPacketNumber(), static_cast<uint8_t>(axis), positionMm),
        "SetAxisPosition");
}

// Only switching on passes the gate and the stop fence, so an off command goes out even after a
// stop or while motion is blocked.
bool ControllerClient::SendOutput(uint8_t type, bool on, const char* onName, const char* offName) {
    // Switching off never passes the gate: an output must always be switchable off.
    if (!socket_.IsOpen() || (on && MotionBlocked(onName))) return false;
    WireBytes packet;
    int sent = -1;
    bool fenced = false;
    {
        std::lock_guard<std::mutex> order(wireOrderLock_);
        fenced = on && StopFenceCrossed();
        if (!fenced) {
            packet = EncodeSetOutput(type, NextPacketNumber(), on);
            sent = Send(packet.data(), packet.size());
        }
    }
    if (fenced) return RefuseFenced();
    LogTx(on ? onName : offName, static_cast<int>(packet.size()), sent);
    const bool ok = sent == static_cast<int>(packet.size());
    if (ok) std::this_thread::sleep_for(kPacingSleep);
    return ok;
}

bool ControllerClient::SendSetOut1(bool on) {
    return SendOutput(TypeByte(PacketType::SetOut1), on, "SetOut1 ON", "SetOut1 OFF");
}
bool ControllerClient::SendSetOut2(bool on) {
    return SendOutput(TypeByte(PacketType::SetOut2), on, "SetOut2 ON", "SetOut2 OFF");
}
bool ControllerClient::SendSetOut3(bool on) {
    return SendOutput(TypeByte(PacketType::SetOut3), on, "SetOut3 ON", "SetOut3 OFF");
}

bool ControllerClient::SendFeedOverride(uint16_t percent) {
    if (!socket_.IsOpen()) return false;
    return SendNamed(EncodeFeedOverride(NextPacketNumber(), percent), "FeedOverride");
}

bool ControllerClient::SendSetConfig(const MachineConfig& config) {
    if (!socket_.IsOpen()) return false;
    return SendNamed(EncodeSetConfig(NextPacketNumber(), config), "SetConfig");
}

void ControllerClient::SendSetConfigAndSave(const MachineConfig& config) {
    if (SendSetConfig(config)) SendSimple(TypeByte(PacketType::SaveConfig));
}

// The caller holds spindleLock_. spindleOffPacket_ keeps the packet number of the last complete
// off command, and any non-zero speed clears it; SpindleOffPacket returns it.
int ControllerClient::SendSpindleLocked(uint16_t permille) {
    const uint32_t sequence = NextPacketNumber();
    const WireBytes packet = EncodeSetSpindle(sequence, permille);
    const int sent = Send(packet.data(), packet.size());
    LogTx("SetSpindle", static_cast<int>(packet.size()), sent);
    if (sent == static_cast<int>(packet.size())) {
        lastSpindlePermille_ = permille;
        spindleOffPacket_ = permille == 0 ? sequence : 0;
    }
    return sent;
}

// The spindle lock keeps lastSpindlePermille_ and spindleOffPacket_ consistent with the packet
// actually sent.
int ControllerClient::SendSetSpindle(uint16_t permille) {
    if (!socket_.IsOpen()) return -1;
    int sent = -1;
    {
        std::lock_guard<std::mutex> g(spindleLock_);
        sent = SendSpindleLocked(permille);
    }
    if (sent == static_cast<int>(kSetSpindlePacketSize)) std::this_thread::sleep_for(kPacingSleep);
    return sent;  // the caller passes a non-zero speed through MotionBlocked first
}

// Zero unless the last speed sent was off.
uint32_t ControllerClient::SpindleOffPacket() const {
    std::lock_guard<std::mutex> g(spindleLock_);
    return lastSpindlePermille_ == 0 ? spindleOffPacket_ : 0;
}

// Repeats the off command only while off was the last speed sent and once went out whole. The
// repeat takes a new packet number, which replaces spindleOffPacket_.
bool ControllerClient::RepeatSpindleOff() {
    if (!socket_.IsOpen()) return false;
    {
        std::lock_guard<std::mutex> g(spindleLock_);
        if (lastSpindlePermille_ != 0 || spindleOffPacket_ == 0) return false;
        if (SendSpindleLocked(0) != static_cast<int>(kSetSpindlePacketSize)) return false;
    }
    std::this_thread::sleep_for(kPacingSleep);
    return true;
}

bool ControllerClient::SendLoadSegment(const WireBytes& movePacket) {
    if (!socket_.IsOpen() || MotionBlocked("LoadSegment")) return false;
    const int sent = Send(movePacket.data(), movePacket.size());
    // An empty packet never counts as sent.
    const bool ok = !movePacket.empty() && sent == static_cast<int>(movePacket.size());
    if (ok) std::this_thread::sleep_for(kPacingSleep);
    return ok;
}

bool ControllerClient::SendSegmentBatch(SegmentEntry* entries, size_t count) {
    if (!entries || count == 0 || !socket_.IsOpen() || MotionBlocked("SegmentBatch")) return false;
    // At most kMaxBatchEntries entries go out; those past that are left unnumbered and unsent.
    const size_t n = std::min(count, kMaxBatchEntries);
    int sent = -1;
    size_t size = 0;
    bool fenced = false;
    {
        std::lock_guard<std::mutex> order(wireOrderLock_);
        // Refused before numbering: a number never sent would show as a skipped one.
        fenced = StopFenceCrossed();
        if (!fenced) {
            // Numbers are written back into the caller's entries, so the caller can see which
            // numbers each chord received.
            for (size_t i = 0; i < n; ++i) entries[i].number = NextSegmentNumber();
            const WireBytes packet = EncodeSegmentBatch(NextPacketNumber(), entries, n);
            size = packet.size();
            sent = Send(packet.data(), packet.size());
        }
    }
    if (fenced) return RefuseFenced();
    const bool ok = sent == static_cast<int>(size);
    if (DiagOn())
        Diag(Format("TX SegmentBatch  %u cuerdas  %dB  sent=%d%s", unsigned(n), int(size), sent,
                    ErrorSuffix(ok)));
    if (ok) std::this_thread::sleep_for(kPacingSleep);
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Receiving

int ControllerClient::ReceiveFromBoard(uint8_t* buf, size_t capacity) {
    // Returns -1 on a socket error (details in LastError) and -2 for a datagram from any sender
    // but the board; that datagram is consumed either way.
    Ipv4Endpoint from;
    const int n = socket_.ReceiveFrom(buf, capacity, from);
    if (n < 0) return -1;
    return from == board_ ? n : -2;
}

PollResult ControllerClient::PollStatus(ControllerStatus& out) {
    // Handles at most one datagram per call. Status is returned only for a new status that answers
    // one of this link's requests; every other datagram that was read returns Other or Foreign, so
    // the caller can keep polling until Nothing.
    if (!socket_.IsOpen()) return PollResult::Nothing;
    uint8_t buf[kLinkReceiveBufferSize];
    const int n = ReceiveFromBoard(buf, sizeof buf);
    if (n == -2) return PollResult::Foreign;
    if (n < 0) {
        if (socket_.LastErrorWouldBlock()) return PollResult::Nothing;
        const int err = socket_.LastError();
        if (err == EMSGSIZE) return PollResult::Other;  // an oversized datagram was dropped
        platform::DebugOutput(Format("ControllerClient: UDP recv error %d\n", err));
        if (DiagOn()) Diag(Format("RX error UDP %d (status no recibido)", err));
        return PollResult::Nothing;
    }
    const size_t length = static_cast<size_t>(n);
    PacketHeader header;
    if (!DecodePacketHeader(buf, length, header)) return PollResult::Other;

    if (header.type == TypeByte(PacketType::ProbeResult)) {
        ProbeResult probe;
        // The result is kept only if it decodes against the pending probe sequence. A later result
        // overwrites one that was not yet taken.
        if (DecodeProbeResult(buf, length, pendingProbeSequence_.load(), probe)) {
            std::lock_guard<std::mutex> g(probeLock_);
            probeResult_ = probe;
            probeReady_ = true;
        }
        return PollResult::Other;
    }

    if (header.type == TypeByte(PacketType::GetConfigReply)) {
        std::lock_guard<std::mutex> g(statusLock_);
        // With no request pending, a config reply is ignored.
        if (pendingConfigSequence_ == 0) return PollResult::Other;
        const ConfigReplyCheck check = CheckGetConfigReply(buf, length, pendingConfigSequence_);
        if (check == ConfigReplyCheck::Accepted || check == ConfigReplyCheck::HeaderOnly) {
            polledConfig_ = MachineConfig{};
            // A header-only reply marks the read as empty, which ReadConfigPolled turns into a
            // failure.
            polledConfigEmpty_ = check == ConfigReplyCheck::HeaderOnly;
            if (!polledConfigEmpty_) DecodeGetConfigReply(buf, length, polledConfig_);
            polledConfigReady_ = true;
            // Cleared so that a second copy of the same reply is ignored.
            pendingConfigSequence_ = 0;
        }
        return PollResult::Other;
    }

    if (header.type == TypeByte(PacketType::DiagReply)) {
        BoardDiag diag;
        if (DecodeBoardDiag(buf, length, diag)) {
            std::lock_guard<std::mutex> g(statusLock_);
            // Only the answer to a request of this link counts, once: a stray reply, or a copy
            // of one already taken, says nothing about the board as it is now.
            const auto asked = std::find(diagRequests_.begin(), diagRequests_.end(),
                                         diag.header.sequence);
            if (asked == diagRequests_.end()) return PollResult::Other;
            diagRequests_.erase(asked);
            polledDiags_.push_back(diag);
            // Only the newest kKeptDiagReplies replies are kept.
            if (polledDiags_.size() > kKeptDiagReplies) polledDiags_.pop_front();
        }
        return PollResult::Other;
    }

    ControllerStatus status;
    if (!DecodeControllerStatus(buf, length, status)) return PollResult::Other;
    // A reply carries the number of the request it answers: one after the newest status request
    // answers nothing this PC asked (a forgery, or a board confused about numbers).
    if (!statusRequested_ || !AnswersRequest(newestStatusRequest_.load(), status.header.sequence)) {
        if (DiagOn())
            Diag(Format("RX Status descartado: seq=%u posterior a la ultima peticion (%u)",
                        unsigned(status.header.sequence), unsigned(newestStatusRequest_.load())));
        return PollResult::Other;
    }
    {
        std::lock_guard<std::mutex> g(statusLock_);
        // Older or repeated sequences are dropped, so lastStatus_ only moves forward even when
        // datagrams arrive out of order.
        if (!IsNewerStatusSequence(status.header.sequence, lastAcceptedSequence_))
            return PollResult::Other;
        lastStatus_ = status;
        lastAcceptedSequence_ = status.header.sequence;
    }
    out = status;
    // The larger of the active and executed segment numbers lifts the segment counter above
    // anything the board holds.
    RaiseSegmentCounterAbove(std::max(status.activeSeg, status.lastExecSeg));

    // Session watch: only statuses sent after the latest hello tell about the session it made.
    const uint32_t hello = helloSequence_.load();
    if (status.header.sequence != hello && AnswersRequest(status.header.sequence, hello))
        WatchSessionByte(status.sessionByte, hello);

    if (DiagOn()) {
        // Only every tenth accepted status is logged.
        if (statusLogCount_++ % 10 == 0)
            Diag(Format("RX Status  X=%" PRId32 " Y=%" PRId32 " Z=%" PRId32 " A=%" PRId32
                        "  mf=0x%02X io=0x%02X qFill=%u feed=%u",
                        status.xSteps, status.ySteps, status.zSteps, status.aSteps,
                        unsigned(status.machineFlags), unsigned(status.io),
                        unsigned(status.qFill), unsigned(status.feed)));
    }
    return PollResult::Status;
}

// A new session byte is believed only after kSessionChangeStatuses statuses in a row carry it and
// at least one fewer further status requests have gone out since the first of them, so one stray
// or forged status cannot change it. If that constant were 3: three statuses showing 0, answering
// requests spread over at least three sends, make 0 the observed byte. A different byte or a new
// hello restarts the count.
void ControllerClient::WatchSessionByte(uint8_t byte, uint32_t hello) {
    SessionByteChange& c = sessionChange_;
    if (c.hello != hello) c = SessionByteChange{false, 0, 0, 0, hello};  // a new hello
    if (byte == observedSessionByte_.load()) {
        // The byte watched (set by the handshake): a change seen before was not the board's.
        observed_ = true;
        c.pending = false;
        return;
    }
    const uint32_t requests = statusRequestsSent_.load();
    if (!c.pending || c.byte != byte) {
        c.pending = true;
        c.byte = byte;
        c.statuses = 0;
        c.requestsAtFirst = requests;
    }
    ++c.statuses;
    if (c.statuses < kSessionChangeStatuses ||
        requests - c.requestsAtFirst < static_cast<uint32_t>(kSessionChangeStatuses - 1)) {
        if (DiagOn() && c.statuses == 1)
            Diag(Format("AUTH: un status trae el byte de sesion 0x%02X (se vigila 0x%02X): se "
                        "espera a que lo repitan los siguientes",
                        unsigned(byte), unsigned(observedSessionByte_.load())));
        return;
    }
    // Only now does CheckSessionFlags see the changed byte.
    observedSessionByte_ = byte;
    observed_ = true;
    c.pending = false;
}

// The sequence is registered before the request leaves, under wireOrderLock_, so PollStatus can
// match a reply however soon it comes. Only the last kKeptDiagRequests requests stay answerable.
bool ControllerClient::SendDiagRequest() {
    if (!socket_.IsOpen()) return false;
    std::lock_guard<std::mutex> order(wireOrderLock_);
    const uint32_t sequence = NextPacketNumber();
    {
        std::lock_guard<std::mutex> g(statusLock_);
        diagRequests_.push_back(sequence);
        if (diagRequests_.size() > kKeptDiagRequests) diagRequests_.pop_front();
    }
    const WireBytes packet = EncodeSimple(TypeByte(PacketType::DiagRequest), sequence);
    return Send(packet.data(), packet.size()) == static_cast<int>(packet.size());
}

// Replies come out oldest first.
bool ControllerClient::TakeDiag(BoardDiag& out) {
    std::lock_guard<std::mutex> g(statusLock_);
    if (polledDiags_.empty()) return false;
    out = polledDiags_.front();
    polledDiags_.pop_front();
    return true;
}

// Blocking exchange that reads the socket itself and logs every datagram. It ends at the first
// reply that matches seq, or after 500 ms of summed silence, or at kOverallDeadline.
bool ControllerClient::GetConfig(MachineConfig& out) {
    if (!socket_.IsOpen()) return false;
    const uint32_t seq = NextPacketNumber();
    const WireBytes request = EncodeSimple(TypeByte(PacketType::GetConfig), seq);
    const int sent = Send(request.data(), request.size());
    if (DiagOn())
        Diag(Format("CONNECT -> GetConfig a %u.%u.%u.%u:%u  seq=%u  sent=%d/%d  espera reply de "
                    "%u bytes (hdr %u + cfg %u)",
                    Octet(board_.address, 24), Octet(board_.address, 16),
                    Octet(board_.address, 8), Octet(board_.address, 0), unsigned(board_.port),
                    unsigned(seq), sent, int(request.size()),
                    unsigned(kPacketHeaderSize + kMachineConfigSize), unsigned(kPacketHeaderSize),
                    unsigned(kMachineConfigSize)));
    if (sent != static_cast<int>(request.size())) {
        if (DiagOn()) Diag("CONNECT FALLO: sendto de GetConfig no envio el header completo");
        return false;
    }

    const auto deadline = Clock::now() + kOverallDeadline;
    int silentMs = 0;
    while (silentMs < kSilenceLimitMs) {
        if (Clock::now() >= deadline) {
            if (DiagOn()) Diag("CONNECT FALLO: tiempo total agotado (trafico sin reply valido)");
            unansweredExchanges_.fetch_add(1);
            return false;
        }
        const UdpSocket::Wait w = socket_.WaitReadable(kWaitSliceMs);
        if (w == UdpSocket::Wait::Error) return false;
        if (w == UdpSocket::Wait::Timeout) {
            silentMs += kWaitSliceMs;
            continue;
        }
        uint8_t buf[kLinkReceiveBufferSize];
        Ipv4Endpoint from;
        const int n = socket_.ReceiveFrom(buf, sizeof buf, from);
        if (n <= 0) continue;
        if (DiagOn()) {
            Diag(Format("CONNECT <- RX %d bytes de %u.%u.%u.%u:%u", n, Octet(from.address, 24),
                        Octet(from.address, 16), Octet(from.address, 8), Octet(from.address, 0),
                        unsigned(from.port)));
            LogRawRx(buf, n);
        }
        if (!(from == board_)) {
            if (DiagOn()) Diag("CONNECT: descartado (remitente distinto de la placa)");
            continue;
        }
        const size_t length = static_cast<size_t>(n);
        const ConfigReplyCheck check = CheckGetConfigReply(buf, length, seq);
        if (check == ConfigReplyCheck::TooShort) {
            if (DiagOn()) Diag("CONNECT: descartado (mas corto que PacketHeader)");
            continue;
        }
        if (DiagOn())
            Diag(Format("CONNECT <- HDR  magic=0x%04X ver=%u type=%u seq=%u   (esperado "
                        "magic=0x%04X ver=1 type=%u seq=%u)",
                        unsigned(le::GetU16(buf)), unsigned(buf[2]), unsigned(buf[3]),
                        unsigned(le::GetU32(buf + 4)), unsigned(kLinkMagic),
                        unsigned(TypeByte(PacketType::GetConfig)), unsigned(seq)));
        switch (check) {
            case ConfigReplyCheck::WrongMagicOrVersion:
                if (DiagOn()) Diag("CONNECT: descartado (magic/version no coinciden)");
                continue;
            case ConfigReplyCheck::WrongSequence:
                if (DiagOn()) Diag("CONNECT: descartado (sequenceId distinto del enviado)");
                continue;
            case ConfigReplyCheck::WrongType:
                if (DiagOn()) Diag("CONNECT: descartado (type no es GetConfig)");
                continue;
            // A header-only reply carries no config, so the connect fails.
            case ConfigReplyCheck::HeaderOnly:
                return false;
            // TooShort was already skipped above; Accepted falls through to the decode.
            case ConfigReplyCheck::TooShort:
            case ConfigReplyCheck::Accepted:
                break;
        }
        const size_t used = DecodeGetConfigReply(buf, length, out);
        // The identifier read here is the one AcceptSessionKey requires the session reply to
        // carry.
        boardId_ = BoardIdentifier(out.boardIdLow, out.boardIdHigh);
        boardIdKnown_ = true;
        if (DiagOn())
            Diag(Format("CONNECT OK: config copiada (%d de %u bytes del struct)", int(used),
                        unsigned(kMachineConfigSize)));
        return true;
    }
    if (DiagOn()) Diag("CONNECT FALLO: timeout (500 ms sin reply valido del firmware)");
    unansweredExchanges_.fetch_add(1);
    return false;
}

// Used while PollStatus reads the socket: registers seq as pending and waits for PollStatus to
// fill polledConfig_, checking every 5 ms for up to 500 ms.
bool ControllerClient::ReadConfigPolled(MachineConfig& out) {
    if (!socket_.IsOpen()) return false;
    const uint32_t seq = NextPacketNumber();
    {
        std::lock_guard<std::mutex> g(statusLock_);
        pendingConfigSequence_ = seq;
        polledConfigReady_ = false;
    }
    const WireBytes request = EncodeSimple(TypeByte(PacketType::GetConfig), seq);
    const int sent = Send(request.data(), request.size());
    LogTx("GetConfig", static_cast<int>(request.size()), sent);
    const auto deadline = Clock::now() + std::chrono::milliseconds(kSilenceLimitMs);
    // A failed send skips the wait and is not counted as unanswered.
    while (sent == static_cast<int>(request.size()) && Clock::now() < deadline) {
        std::this_thread::sleep_for(kPolledReplySlice);
        std::lock_guard<std::mutex> g(statusLock_);
        if (!polledConfigReady_) continue;
        polledConfigReady_ = false;
        if (polledConfigEmpty_) return false;
        out = polledConfig_;
        return true;
    }
    if (sent == static_cast<int>(request.size())) unansweredExchanges_.fetch_add(1);
    std::lock_guard<std::mutex> g(statusLock_);
    // Cleared only if no later request replaced it, so a late reply to this one is then ignored.
    if (pendingConfigSequence_ == seq) pendingConfigSequence_ = 0;
    return false;
}

// Any diagnostic reply from the board's address ends the wait, whatever its sequence, unlike
// replies to SendDiagRequest.
bool ControllerClient::QueryBoardDiag(BoardDiag& out) {
    if (!socket_.IsOpen()) return false;
    const WireBytes request =
        EncodeSimple(TypeByte(PacketType::DiagRequest), NextPacketNumber());
    if (Send(request.data(), request.size()) != static_cast<int>(request.size())) return false;
    const auto deadline = Clock::now() + kOverallDeadline;
    int silentMs = 0;
    while (silentMs < kSilenceLimitMs && Clock::now() < deadline) {
        const UdpSocket::Wait w = socket_.WaitReadable(kWaitSliceMs);
        if (w == UdpSocket::Wait::Error) return false;
        if (w == UdpSocket::Wait::Timeout) {
            silentMs += kWaitSliceMs;
            continue;
        }
        uint8_t buf[kDiagReceiveBuffer];
        const int n = ReceiveFromBoard(buf, sizeof buf);
        if (n > 0 && DecodeBoardDiag(buf, static_cast<size_t>(n), out)) return true;
    }
    unansweredExchanges_.fetch_add(1);
    return false;
}

// ---------------------------------------------------------------------------------------------
// Session channel

PinLookup ControllerClient::PinOf(uint64_t boardId) const {
    // Keys accepted in this process come first, so a key the file store could not keep still
    // counts as pinned until the process ends.
    PinLookup accepted = acceptedPins_.Lookup(boardId);
    if (accepted.state == PinLookup::State::Pinned) return accepted;
    return pins_->Lookup(boardId);
}

bool ControllerClient::AcceptSessionKey(const HandshakeResult& result) {
    using Outcome = SigningKeyReport::Outcome;
    SigningKeyReport report;
    report.boardId = BoardIdentifier(result.idLow, result.idHigh);
    report.fingerprint = KeyFingerprint(result.signingKey);
    const uint64_t id = report.boardId;
    // Without a known board identifier no lookup is made; the identifier check below refuses the
    // session anyway.
    const PinLookup pin = boardIdKnown_ ? PinOf(id) : PinLookup{};
    // The reply's identifier must equal the one GetConfig read, so a key can only be pinned under
    // the identifier of the board that answered at connect.
    if (!boardIdKnown_ || boardId_.load() != id) {
        Warn(Format("AUTH: la respuesta de sesion trae el identificador %012" PRIX64
                    " y la placa dio %012" PRIX64 ": sesion rechazada",
                    id, boardIdKnown_ ? boardId_.load() : uint64_t{0}));
        report.outcome = Outcome::Refused;
    } else if (pin.state == PinLookup::State::Unreadable) {
        // It may be this board's pin: pinning the key that answers now could trust another.
        Warn(Format("AUTH: la clave fijada de la placa %012" PRIX64 " no se puede leer (%s): "
                    "sesion rechazada",
                    id, pin.problem.c_str()));
        report.outcome = Outcome::PinUnreadable;
        report.detail = pin.problem;
    } else if (pin.state == PinLookup::State::None) {
        // The key is kept in memory first, so it stays the pin for this process even when the file
        // store fails.
        acceptedPins_.Store(id, result.signingKey);
        if (pins_->Store(id, result.signingKey)) {
            report.outcome = Outcome::Pinned;
        } else {
            report.outcome = Outcome::PinNotStored;
            report.detail = pins_->StoreError();
            Warn(Format("AUTH: no se pudo guardar la clave de firma de la placa %012" PRIX64
                        " (%s): solo vale hasta cerrar Quilm",
                        id, report.detail.c_str()));
        }
        if (DiagOn())
            Diag(Format("AUTH: clave de firma de la placa %012" PRIX64 " fijada: huella %s", id,
                        report.fingerprint.c_str()));
    } else if (pin.key != result.signingKey) {
        Warn(Format("AUTH: la placa %012" PRIX64 " firma con otra clave (huella %s, fijada %s): "
                    "sesion rechazada",
                    id, report.fingerprint.c_str(), KeyFingerprint(pin.key).c_str()));
        report.outcome = Outcome::Refused;
    } else {
        acceptedPins_.Store(id, result.signingKey);
        report.outcome = Outcome::Matches;
    }
    // BlocksMotion decides which outcomes refuse the session. The report is published under its
    // own lock for readers on other threads.
    const bool accepted = !SigningKeyReport::BlocksMotion(report.outcome);
    std::lock_guard<std::mutex> g(keyReportLock_);
    keyReport_ = std::move(report);
    return accepted;
}

std::optional<std::string> ControllerClient::PinnedKeyFingerprint(uint64_t boardId) const {
    const PinLookup pin = PinOf(boardId);
    if (pin.state != PinLookup::State::Pinned) return std::nullopt;
    return KeyFingerprint(pin.key);
}

SigningKeyReport ControllerClient::LastSigningKeyReport() const {
    std::lock_guard<std::mutex> g(keyReportLock_);
    return keyReport_;
}

SigningKeyReport::Outcome ControllerClient::LastSigningKeyOutcome() const {
    std::lock_guard<std::mutex> g(keyReportLock_);
    return keyReport_.outcome;
}

// Returns true when motion must stay blocked for lack of a session: the board has a pin, or a line
// that may be one, and did not prove the key. A board with no pin returns false and is used
// untagged. The report records the cause.
bool ControllerClient::BlockPinnedWithoutSession(SigningKeyReport::Outcome cause) {
    using Outcome = SigningKeyReport::Outcome;
    const PinLookup pin = boardIdKnown_ ? PinOf(boardId_.load()) : PinLookup{};
    if (pin.state == PinLookup::State::None) return false;
    if (pin.state == PinLookup::State::Unreadable) {
        // Perhaps pinned: what answers without a session may not be the board this PC trusts.
        Warn(Format("AUTH: la clave fijada de la placa %012" PRIX64 " no se puede leer (%s): "
                    "sin sesion, ordenes de movimiento bloqueadas",
                    boardId_.load(), pin.problem.c_str()));
        SigningKeyReport report;
        report.outcome = Outcome::PinUnreadable;
        report.boardId = boardId_.load();
        report.detail = pin.problem;
        std::lock_guard<std::mutex> g(keyReportLock_);
        keyReport_ = std::move(report);
        return true;
    }
    const auto pinned = std::optional<crypto::P256Point>(pin.key);
    const char* what = cause == Outcome::Unanswered ? "no contesto a la comprobacion"
                       : cause == Outcome::Declined ? "no ofrece sesion"
                                                    : "su respuesta de sesion no pasa la comprobacion";
    Warn(Format("AUTH: la placa %012" PRIX64 " tiene clave fijada y %s: sin sesion, ordenes de "
                "movimiento bloqueadas",
                boardId_.load(), what));
    SigningKeyReport report;
    report.outcome = cause;
    report.boardId = boardId_.load();
    report.fingerprint = KeyFingerprint(*pinned);
    std::lock_guard<std::mutex> g(keyReportLock_);
    keyReport_ = std::move(report);
    return true;
}

// Each attempt sends a fresh hello with its own packet number. Only a reply of exactly
// kSessionReplySize bytes, of type SessionReply and carrying that number, is checked.
bool ControllerClient::Handshake(int attempts) {
    if (!socket_.IsOpen()) return false;
    numberMemoryResets_.fetch_add(1);  // an answered hello starts a new session

    HandshakeResult result;
    bool gotReply = false;
    for (int attempt = 1; attempt <= attempts && !gotReply; ++attempt) {
        SessionHello hello;
        const uint32_t seq = NextPacketNumber();
        if (!SessionCrypto::MakeHello(seq, hello)) {
            if (DiagOn())
                Diag("AUTH: no se pudo preparar la comprobacion (generador aleatorio / clave)");
            return false;
        }
        // Set before the send, so PollStatus watches only statuses newer than this hello.
        helloSequence_ = seq;
        const int sent = Send(hello.packet.data(), hello.packet.size());
        if (DiagOn())
            Diag(Format("AUTH: intento %d, hello seq=%u enviado=%d de %d (WSA %d)", attempt,
                        unsigned(seq), sent, int(hello.packet.size()),
                        sent < 0 ? socket_.LastError() : 0));
        if (sent != static_cast<int>(hello.packet.size())) continue;

        const auto deadline = Clock::now() + kOverallDeadline;
        int silentMs = 0;
        while (silentMs <= kHandshakeSilenceMs && Clock::now() < deadline) {
            const UdpSocket::Wait w = socket_.WaitReadable(kWaitSliceMs);
            if (w == UdpSocket::Wait::Error) {
                if (DiagOn()) Diag(Format("AUTH: select fallo (WSA %d)", socket_.LastError()));
                break;
            }
            if (w == UdpSocket::Wait::Timeout) {
                silentMs += kWaitSliceMs;
                continue;
            }
            uint8_t buf[kLinkReceiveBufferSize];
            const int n = ReceiveFromBoard(buf, sizeof buf);
            if (DiagOn()) {
                const bool hasHeader = n >= static_cast<int>(kPacketHeaderSize);
                Diag(Format("AUTH: rx %d B (WSA %d) tipo=%u seq=%u a los %d ms", n,
                            n == -1 ? socket_.LastError() : 0, hasHeader ? unsigned(buf[3]) : 0u,
                            hasHeader ? unsigned(le::GetU32(buf + 4)) : 0u, silentMs));
            }
            if (n != static_cast<int>(kSessionReplySize) ||
                buf[3] != TypeByte(PacketType::SessionReply) || le::GetU32(buf + 4) != seq)
                continue;
            if (SessionCrypto::CheckReply(hello, buf, static_cast<size_t>(n), result)) {
                gotReply = true;
                break;
            }
            if (DiagOn()) Diag("AUTH: CheckReply la dio por mal formada");
        }
        if (!gotReply) unansweredExchanges_.fetch_add(1);
        // The hello's secrets are wiped after each attempt.
        hello.Wipe();
    }

    // sessionLost_ means a session was held and the board lost it. In that case the branches below
    // leave the old state in place instead of resetting it.
    const bool hadSession = sessionLost_.load();
    if (!gotReply && hadSession) {
        if (DiagOn()) Diag("AUTH: la placa todavia no contesta a la comprobacion: se reintenta");
        return false;
    }
    // A board whose key is pinned must prove it holds that key: without a session it may be
    // another board answering at its address, so motion stays blocked (a board with no pinned
    // key is used untagged, as one that offers no session is).
    bool blocked = !gotReply && BlockPinnedWithoutSession(SigningKeyReport::Outcome::Unanswered);
    if (gotReply && result.status != 0) {
        // Any status but 0 means "no session offered": after a loss the state stays as it is
        // (still blocked, the watch asks again).
        if (DiagOn())
            Diag(Format("AUTH: la placa no ofrece sesion (estado %u)", unsigned(result.status)));
        if (hadSession && !declinedAfterLoss_.exchange(true))
            Warn("AUTH: la placa perdio la sesion y no ofrece otra: movimiento bloqueado; las "
                 "ordenes de parada y de apagado van sin firmar");
        if (!hadSession) blocked = BlockPinnedWithoutSession(SigningKeyReport::Outcome::Declined);
        pinnedWithoutSession_ = blocked;
        return true;
    }

    // A session needs a valid signature and a derived key. AcceptSessionKey then checks the
    // signing key against the pins.
    bool active = gotReply && result.signatureValid && result.keyDerived;
    if (gotReply && !active) {
        Warn(result.signatureValid ? "AUTH: no se pudo derivar la clave de sesion"
                                   : "AUTH: firma de la respuesta de sesion no valida");
        if (!hadSession)
            blocked = BlockPinnedWithoutSession(SigningKeyReport::Outcome::SignatureFailed);
    }
    pinnedWithoutSession_ = blocked;
    if (active && !AcceptSessionKey(result)) active = false;

    if (!active && hadSession) {
        // A session was held and the board lost it: a reply that fails its checks must not open
        // the gate. Motion stays blocked; the watch asks again.
        Warn("AUTH: sesion perdida y la nueva no es valida: ordenes de movimiento bloqueadas");
        result.WipeKey();
        return true;
    }

    {
        // All session fields change together under sendLock_, so Send never tags with a mix of old
        // and new state. The tag counter restarts for the new key. The observed byte starts as our
        // own, so CheckSessionFlags sees no change until a watched status shows one.
        std::lock_guard<std::mutex> g(sendLock_);
        sessionActive_ = active;
        sessionKey_ = active ? result.key : session::SessionKey{};
        tagCounter_ = 0;
        ownSessionByte_ = active ? result.sessionByte : uint8_t{0};
        observedSessionByte_ = ownSessionByte_.load();
        observed_ = false;
        otherSession_ = false;
        sessionLost_ = false;
        declinedAfterLoss_ = false;
    }
    if (DiagOn()) {
        if (active)
            Diag(Format("AUTH: sesion establecida (byte 0x%02X)", unsigned(result.sessionByte)));
        else
            Diag("AUTH: sin sesion: los paquetes van sin firmar");
    }
    // Only the copy in result is wiped; the live key is in sessionKey_.
    result.WipeKey();
    return true;
}

// Returns true when a held session shows byte 0, meaning the board lost it, and at most once every
// 2 s, so the caller can run the handshake again. Any other foreign byte sets otherSession_, which
// blocks motion until a later Handshake clears it.
bool ControllerClient::CheckSessionFlags() {
    // Nothing is decided until a status after the latest hello has been watched.
    if (!observed_) return false;
    const uint8_t own = ownSessionByte_.load();
    const uint8_t seen = observedSessionByte_.load();
    if (seen == own) return false;
    if (own != 0 && seen == 0) {
        // Each loss is counted once while sessionLost_ stays set.
        if (!sessionLost_.exchange(true)) sessionLosses_.fetch_add(1);
        const auto now = Clock::now();
        if (now - lastRecheck_ < kRecheckInterval) return false;
        lastRecheck_ = now;
        if (DiagOn())
            Diag("AUTH: la placa ha perdido la sesion (se ha reiniciado?): se comprueba de nuevo");
        return true;
    }
    // Another byte than ours, also when we hold none: another computer holds the board.
    if (!otherSession_.exchange(true) && DiagOn())
        Diag("AUTH: otra sesion abierta en la placa desde otro equipo: ordenes de movimiento "
             "bloqueadas");
    return false;
}

// Returns true while any of the three blocking states is set. The compare-exchange lets only one
// thread per second move lastGateLogMs_, and only that thread writes the log line.
bool ControllerClient::MotionBlocked(const char* commandName) {
    const bool other = otherSession_.load();
    const bool lost = sessionLost_.load();
    const bool pinned = pinnedWithoutSession_.load();
    if (!other && !lost && !pinned) return false;
    const int64_t now = SteadyMs();
    int64_t last = lastGateLogMs_.load();
    if (now - last >= kGateLogIntervalMs && lastGateLogMs_.compare_exchange_strong(last, now)) {
        std::string line = std::string("BLOQUEADO ") + commandName + ": orden rechazada";
        if (other) line += " / otra sesion abierta desde otro equipo";
        if (lost) line += " / sesion perdida, se esta recuperando";
        if (pinned) line += " / placa con clave fijada y sin sesion";
        if (DiagOn()) Diag(line);
        platform::DebugOutput("ControllerClient: " + line + "\n");
    }
    return true;
}
