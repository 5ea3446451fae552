/*
 * Simulates a motion board on a UDP socket for tests. Two threads, a network thread and a 1 ms
 * motion thread, both drain incoming datagrams into an inbox with injected delay, loss,
 * duplication and reordering. Once a datagram is due, the motion engine is advanced to its arrival
 * time and the datagram is dispatched. Dispatch decodes the packet with the codec, drives the
 * engine, updates outputs and counters, and queues replies in an outbox that FlushDue sends when
 * they are due. Most state is guarded by lock_; FlushDue takes sendLock_ before it, and the
 * running flag and the stall and silence deadlines are atomics read without the lock. Start must
 * run before traffic flows, and the test controls take lock_ so any thread may call them.
 */
#include "boardsim/BoardSimulator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace boardsim {
namespace {

constexpr size_t kRecentNumbers = 1024;  // window in which a repeated segment number is noticed
// A datagram held back for reordering goes out anyway when no other one overtakes it in time.
constexpr auto kReorderHoldLimit = std::chrono::milliseconds(100);
constexpr uint32_t kHeapFree = 182340, kHeapLargest = 110592;  // what the diagnostics report

// Returns false when either fcntl call fails; the caller then closes the socket.
bool SetNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Binds to the given IPv4 address and port. Port 0 lets the kernel choose, and the port actually
// bound is read back through getsockname into boundPort. On any failure the message goes to error
// when one is given, the socket is closed and -1 is returned.
int OpenUdp(const std::string& address, uint16_t port, uint16_t* boundPort, std::string* error) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) {
        if (error) *error = "not an IPv4 address: " + address;
        return -1;
    }
    const int fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (fd < 0) {
        if (error) *error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    // The kernel's receive time of each datagram: the moment it reached the board.
    const int on = 1;
    // The setsockopt result is not checked; without timestamps ArrivalTime falls back to the
    // current time.
    setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || !SetNonBlocking(fd)) {
        if (error) *error = "bind " + address + ":" + std::to_string(port) + ": " +
                            std::strerror(errno);
        close(fd);
        return -1;
    }
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    if (boundPort) *boundPort = ntohs(a.sin_port);
    return fd;
}

// Length a PC packet of this type must have (0: the type has no built-in handler).
size_t ExpectedLength(uint8_t type, const Bytes& p) {
    switch (type) {
        case wire::kPause: case wire::kResume: case wire::kStop: case wire::kReset:
        case wire::kRequestStatus: case wire::kStopJog: case wire::kGetConfig:
        case wire::kSaveConfig: case wire::kArmResumeAccel: case wire::kQueueFlush:
        case wire::kDiagRequest:
            return wire::kHeader;
        case wire::kMove: return wire::kHeader + wire::kEntry;
        // Jog, SetAxisPosition and ProbeMove share one 20-byte layout: the header plus 12 body
        // bytes.
        case wire::kJog: case wire::kSetAxisPosition: case wire::kProbeMove: return 20;
        case wire::kSetOut1: case wire::kSetOut2: case wire::kSetOut3: case wire::kSetSpindle:
            return 12;
        case wire::kSetConfig: return wire::kHeader + wire::kConfig;
        case wire::kFeedOverride: return 10;
        // The batch count is byte 8: with n = 3 the packet must be 12 + 52 × 3 = 168 bytes. A
        // count of 0 or above kMaxBatch gives 1, which no packet that passed ReadHeader can match,
        // since those have at least 8 bytes. Dispatch then reports a wrong length.
        case wire::kSegmentBatch: {
            const size_t n = p.size() > 8 ? p[8] : 0;
            return (n >= 1 && n <= wire::kMaxBatch) ? 12 + wire::kEntry * n : 1;  // 1: never
        }
        default: return 0;
    }
}

// Converts the board record to per-second units: 12000 mm/min becomes 200 mm/s. Index 3 is the
// rotary axis, and only an aSlave byte of exactly 1 makes it follow X.
AxisLimits LimitsOf(const SimConfig& c) {
    AxisLimits l;
    for (int i = 0; i < 3; ++i) {
        l.stepsPerUnit[i] = c.stepsPerMm[i];
        l.maxSpeed[i] = c.maxSpeedMmMin[i] / 60.0;
        l.maxAccel[i] = c.maxAccelMmS2[i];
    }
    l.stepsPerUnit[3] = c.aStepsPerDeg;
    l.maxSpeed[3] = c.aMaxSpeedDegMin / 60.0;
    l.maxAccel[3] = c.aMaxAccelDegS2;
    l.aFollowsX = c.aSlave == 1;
    return l;
}

}  // namespace

// The text stays "?" when inet_ntop fails, so the port still shows.
std::string FormatAddress(const sockaddr_in& a) {
    char text[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(a.sin_port));
}

// A time factor of zero or below falls back to 1, so motion always advances. The rng is seeded
// from the options, so injected faults repeat for the same seed.
BoardSimulator::BoardSimulator(SimOptions options)
    : options_(std::move(options)),
      engine_(options_.queueCapacity),
      session_(std::make_unique<NoSessionSide>()),
      timeFactor_(options_.timeFactor > 0 ? options_.timeFactor : 1.0),
      deadManMs_(options_.deadManMs),
      rng_(options_.seed) {
    // Firmware version and identifier come from the options and replace the record's defaults.
    for (int i = 0; i < 3; ++i) config_.fw[i] = options_.fw[i];
    config_.idLow = options_.idLow;
    config_.idHigh = options_.idHigh;
    // Pins start at the level where every input is at rest.
    pins_[int(Input::EStop)] = config_.estopInverted;
    for (int i = 0; i < 3; ++i) pins_[1 + i] = config_.limitInverted[i];
    pins_[int(Input::Probe)] = config_.probeInverted;
    engine_.SetLimits(LimitsOf(config_));
    // The engine asks through this callback whether the probe input is active, so pin changes
    // reach a probe move that is running.
    engine_.SetProbeInput([this] { return InputActive(Input::Probe); });
    started_ = bootTime_ = lastPcPacket_ = Clock::now();
}

BoardSimulator::~BoardSimulator() { Stop(); }

// A second Start while running does nothing. The second socket sits on a kernel-chosen port so
// replies can come from another source; if it fails, the first socket is closed so a later Start
// begins afresh.
bool BoardSimulator::Start(std::string* error) {
    if (running_) return true;
    socket_ = OpenUdp(options_.address, options_.port, &port_, error);
    if (socket_ < 0) return false;
    foreignSocket_ = OpenUdp(options_.address, 0, nullptr, error);
    if (foreignSocket_ < 0) {
        close(socket_);
        socket_ = -1;
        return false;
    }
    {
        std::lock_guard<PiMutex> g(lock_);
        in_addr a{};
        inet_pton(AF_INET, options_.address.c_str(), &a);
        // ntohl puts the address in host order, so the first dotted number lands in the top byte.
        // saved_ copies the record, so a restart returns to this address and port.
        config_.address = ntohl(a.s_addr);
        config_.port = port_;
        saved_ = config_;
        started_ = bootTime_ = lastPcPacket_ = motionClock_ = Clock::now();
    }
    running_ = true;
    threadsStarted_ = 0;
    realTimeThreads_ = 0;
    network_ = std::thread(&BoardSimulator::NetworkThread, this);
    motion_ = std::thread(&BoardSimulator::MotionThread, this);
    while (threadsStarted_.load() < 2) std::this_thread::yield();
    return true;
}

void BoardSimulator::Stop() {
    // The exchange lets only the first of repeated or concurrent calls do the work. The threads
    // are joined before the sockets close, so neither reads a closed descriptor.
    if (!running_.exchange(false)) return;
    if (network_.joinable()) network_.join();
    if (motion_.joinable()) motion_.join();
    if (socket_ >= 0) close(socket_);
    if (foreignSocket_ >= 0) close(foreignSocket_);
    socket_ = foreignSocket_ = -1;
}

// ---------------------------------------------------------------------------------------------
// Network side

void BoardSimulator::EnterBoardThread() {
    // Counts the threads that got real-time scheduling, then tells Start this thread is running.
    if (RunCallingThreadAtRealTime()) realTimeThreads_.fetch_add(1);
    threadsStarted_.fetch_add(1);
}

void BoardSimulator::NetworkThread() {
    EnterBoardThread();
    while (running_) {
        // A stall set by StallNetworkFor puts this thread to sleep. compare_exchange clears the
        // deadline only while it still holds the value slept on, so a newer stall set during the
        // sleep is kept.
        int64_t stallUntil = networkStallUntilNs_.load();
        if (stallUntil != 0) {
            std::this_thread::sleep_until(Clock::time_point(Clock::duration(stallUntil)));
            networkStallUntilNs_.compare_exchange_strong(stallUntil, 0);
        }
        bool pending;
        {
            std::lock_guard<PiMutex> g(lock_);
            pending = !outbox_.empty() || !inbox_.empty() || heldBackIn_ || heldBackOut_;
        }
        pollfd p{socket_, POLLIN, 0};
        // Waits up to 1 ms when anything is queued or held back, else 5 ms. The poll result is
        // ignored because the drain below copes with an empty socket.
        poll(&p, 1, pending ? 1 : 5);
        {
            std::lock_guard<PiMutex> g(lock_);
            TakeInLocked();
            DeliverDueLocked(Clock::now());
        }
        // Sending happens after lock_ is released, so sendto does not hold up the motion thread.
        FlushDue();
    }
}

namespace {

// When the datagram reached this host: the kernel's receive time, on the steady clock (now when
// the kernel gave none).
std::chrono::steady_clock::time_point ArrivalTime(msghdr& message) {
    // Turns the kernel's wall-clock receive stamp into steady-clock time through its age: a
    // datagram stamped 3 ms ago becomes steady now minus 3 ms. An age of zero or less, as after a
    // wall-clock step backwards, gives now.
    const auto now = std::chrono::steady_clock::now();
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
        timespec received{}, wall{};
        std::memcpy(&received, CMSG_DATA(c), sizeof received);
        clock_gettime(CLOCK_REALTIME, &wall);
        const auto age = std::chrono::seconds(wall.tv_sec - received.tv_sec) +
                         std::chrono::nanoseconds(wall.tv_nsec - received.tv_nsec);
        if (age <= std::chrono::nanoseconds(0)) return now;
        return now - std::chrono::duration_cast<std::chrono::steady_clock::duration>(age);
    }
    return now;
}

}  // namespace

void BoardSimulator::TakeInLocked() {
    // Takes at most 256 datagrams per call so one call cannot hold the lock indefinitely. The
    // non-blocking recvmsg returns below zero once the socket is empty.
    for (int i = 0; i < 256; ++i) {
        uint8_t buffer[2048];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
        sockaddr_in from{};
        iovec io{buffer, sizeof buffer};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = recvmsg(socket_, &message, 0);
        if (n < 0) break;
        const Clock::time_point arrived = ArrivalTime(message);
        // The due time is the arrival plus the injected incoming delay, so the delay counts from
        // the kernel's receive time, not from when a thread read the datagram.
        Incoming in{arrived + std::chrono::milliseconds(faults_.delayInMs),
                    Bytes(buffer, buffer + n), from};
        Header h;
        const bool hasHeader = ReadHeader(in.bytes.data(), in.bytes.size(), h);
        const bool silenced = Silenced(arrived);
        // The short-circuit order matters. A datagram already lost to silence or random loss does
        // not use up a LoseNext count, and LoseNext only applies to datagrams with a valid header.
        if (silenced || Chance(faults_.lossIn) || (hasHeader && LoseNextOfType(h.type))) {
            ReceivedPacket r;
            r.timeMs = SinceStartMs(arrived);
            // Header fields are logged only when the header parses; version 2 marks a
            // session-tagged packet.
            if (hasHeader) {
                r.type = h.type;
                r.sequence = h.sequence;
                r.tagged = h.version == 2;
            }
            r.length = in.bytes.size();
            r.reason = silenced ? "lost (link silenced)" : "lost (injected)";
            r.source = FormatAddress(from);
            AppendBounded(log_, std::move(r));
            continue;
        }
        EnqueueWithFaults(inbox_, heldBackIn_, std::move(in), faults_.duplicateIn,
                          faults_.reorderIn);
    }
}

void BoardSimulator::DeliverDueLocked(Clock::time_point now) {
    // A held-back datagram that nothing overtook goes to the back of the inbox once it is
    // kReorderHoldLimit past its due time.
    if (heldBackIn_ && now - heldBackIn_->due > kReorderHoldLimit) {
        inbox_.push_back(std::move(*heldBackIn_));
        heldBackIn_.reset();
    }
    // The inbox is handled in order and stops at the first entry not yet due, so entries behind a
    // later-due one wait even when their own time has come.
    while (!inbox_.empty() && inbox_.front().due <= now) {
        Incoming in = std::move(inbox_.front());
        inbox_.pop_front();
        // The motion first runs up to the moment the datagram reached the board.
        AdvanceMotionToLocked(in.due);
        Deliver(std::move(in.bytes), in.from, in.due);
    }
}

void BoardSimulator::AdvanceMotionToLocked(Clock::time_point t) {
    // The motion clock never runs backwards: a datagram due before it does not rewind it. dt is
    // capped at 1 s, so after a 3 s gap the engine advances 1 s, times the time factor, while the
    // clock still jumps to t.
    if (t <= motionClock_) return;
    const double dt = std::min(1.0, std::chrono::duration<double>(t - motionClock_).count());
    const Clock::time_point from = motionClock_;
    motionClock_ = t;
    const uint32_t before = engine_.Stats().underruns;
    engine_.Advance(dt * timeFactor_);
    // Each underrun the engine counted during this step is recorded once, with the arrival of the
    // last accepted segment packet and the interval the step covered.
    for (uint32_t k = before; k < engine_.Stats().underruns; ++k)
        underruns_.push_back({lastEntriesArrival_, from, t});
}

void BoardSimulator::FlushDue() {
    // Both threads flush: one at a time, so the replies leave in the order they were queued.
    std::lock_guard<PiMutex> sending(sendLock_);
    std::vector<Outgoing> due;
    {
        std::lock_guard<PiMutex> g(lock_);
        const auto now = Clock::now();
        // The same hold limit applies as for the inbox; the released reply goes behind any already
        // queued.
        if (heldBackOut_ && now - heldBackOut_->due > kReorderHoldLimit) {
            outbox_.push_back(std::move(*heldBackOut_));
            heldBackOut_.reset();
        }
        // Unlike the inbox, every due reply is taken wherever it sits, and the due ones keep their
        // queue order.
        for (auto it = outbox_.begin(); it != outbox_.end();) {
            if (it->due <= now) {
                due.push_back(std::move(*it));
                it = outbox_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const Outgoing& o : due) {
        // Foreign replies leave through the second socket, so the PC sees them from another port.
        const int fd = o.foreign ? foreignSocket_ : socket_;
        sendto(fd, o.bytes.data(), o.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&o.to),
               sizeof o.to);
    }
}

void BoardSimulator::QueueReply(Bytes bytes, const sockaddr_in& to, int extraDelayMs) {
    // A reply is dropped before queuing when the link is silenced or the outgoing loss chance
    // hits. The delay is the fixed outgoing delay plus the caller's extra plus a uniform 0 to
    // jitter ms.
    if (Silenced(Clock::now()) || Chance(faults_.lossOut)) return;
    int delay = faults_.delayOutMs + extraDelayMs;
    if (faults_.jitterOutMs > 0)
        delay += std::uniform_int_distribution<int>(0, faults_.jitterOutMs)(rng_);
    Outgoing o{Clock::now() + std::chrono::milliseconds(delay), std::move(bytes), to,
               foreignReplies_};
    EnqueueWithFaults(outbox_, heldBackOut_, std::move(o), faults_.duplicateOut,
                      faults_.reorderOut);
}

template <typename Item>
void BoardSimulator::EnqueueWithFaults(std::deque<Item>& queue, std::optional<Item>& heldBack,
                                       Item item, double duplicate, double reorder) {
    // The duplicate draw comes first, so it uses the rng even when the item ends up held. At most
    // one item is held, and a held item is never duplicated. It is released right behind the next
    // item queued, with its due time raised to that item's, so the two leave in swapped order.
    const int copies = Chance(duplicate) ? 2 : 1;
    if (!heldBack && Chance(reorder)) {
        heldBack = std::move(item);  // overtaken by the next datagram
        return;
    }
    for (int c = 0; c < copies; ++c) queue.push_back(item);
    if (heldBack) {
        heldBack->due = std::max(heldBack->due, item.due);
        queue.push_back(std::move(*heldBack));
        heldBack.reset();
    }
}

// Probabilities of 0 and below or 1 and above are decided without drawing, so they do not shift
// the random sequence.
bool BoardSimulator::Chance(double p) {
    if (p <= 0) return false;
    if (p >= 1) return true;
    return std::uniform_real_distribution<double>(0.0, 1.0)(rng_) < p;
}

void BoardSimulator::Deliver(Bytes bytes, const sockaddr_in& from, Clock::time_point arrived) {
    ReceivedPacket r;
    r.timeMs = SinceStartMs(arrived);
    r.length = bytes.size();
    r.source = FormatAddress(from);
    Header h;
    if (!ReadHeader(bytes.data(), bytes.size(), h)) {
        // A datagram without a valid header is counted and logged but does not update the PC's
        // last-seen time or address.
        r.reason = bytes.size() < wire::kHeader ? "shorter than a header" : "wrong magic";
        ++rejected_;
        AppendBounded(log_, std::move(r));
        return;
    }
    r.type = h.type;
    r.sequence = h.sequence;
    r.tagged = h.version == 2;
    // max keeps the latest arrival, because delayed or reordered datagrams can be delivered with
    // an older time. The dead-man timer counts from this value, which also covers datagrams the
    // session side or Dispatch later reject.
    lastPcPacket_ = std::max(lastPcPacket_, arrived);
    pcSeen_ = true;
    lastPc_ = from;

    std::string reason;
    bool ok = false;
    // Whatever the session side does not reject goes on. A hello is answered by the session side
    // itself, and every other type by Dispatch.
    if (session_->CheckPacket(h, bytes, reason) != PacketVerdict::Rejected) {
        if (h.type == wire::kSessionHello) {
            Bytes reply;
            ok = session_->OnHello(bytes, Identity(), reply);
            if (ok) {
                // A new session is a new numbering: an application started again counts from 1.
                ForgetSegmentNumbersLocked();
                QueueReply(std::move(reply), from);
            }
            else if (reason.empty())
                reason = "hello not answered";
        } else {
            ok = Dispatch(h, bytes, from, reason);
        }
    }
    // Every refusal logs a reason, "rejected" when no step gave one, and counts toward rejected_.
    if (reason.empty() && !ok) reason = "rejected";
    r.accepted = ok;
    r.reason = ok ? std::string() : reason;
    if (!ok) ++rejected_;
    AppendBounded(log_, std::move(r));
}

// A live E-stop input and a latched E-stop both refuse motion; the latch outlasts the input until
// a Reset.
bool BoardSimulator::MotionRefused(std::string& reason) const {
    if (InputActive(Input::EStop)) {
        reason = "E-stop active";
        return true;
    }
    if (estopLatched_) {
        reason = "E-stop latched";
        return true;
    }
    return false;
}

bool BoardSimulator::Dispatch(const Header& h, const Bytes& p, const sockaddr_in& from,
                              std::string& reason) {
    const size_t expected = ExpectedLength(h.type, p);
    // A type with no built-in length goes to a handler set through SetHandler, with a snapshot of
    // the board state. Its replies are queued to the sender, and it may ask for a restart.
    if (expected == 0) {
        auto it = handlers_.find(h.type);
        if (it == handlers_.end()) {
            reason = "unknown type";
            return false;
        }
        const BoardState state = StateLocked();
        HandlerContext context{state, {}, {}, false, 3, {}};
        const bool ok = it->second(h, p, context);
        reason = context.reason;
        for (Bytes& b : context.replies) QueueReply(std::move(b), from);
        if (context.restartAfter && context.firmwareAfterRestart)
            for (int i = 0; i < 3; ++i) options_.fw[i] = saved_.fw[i] = (*context.firmwareAfterRestart)[i];
        // keepOutbox is true here so that the handler's replies, queued just above, still go out
        // after the restart.
        if (context.restartAfter) RestartLocked(context.restartCause, true);
        return ok;
    }
    // Built-in types need the exact length; a longer or shorter packet is refused before any field
    // is read.
    if (p.size() != expected) {
        reason = "wrong length";
        return false;
    }
    const uint8_t* d = p.data();
    switch (h.type) {
        case wire::kRequestStatus: {
            Bytes s = WriteStatus(h.sequence, BuildStatus());
            // Cuts the 42-byte status to the length set by SetStatusLength (40 to 42), then queues
            // it with the extra status delay.
            s.resize(statusLength_);
            QueueReply(std::move(s), from, faults_.statusDelayMs);
            return true;
        }
        case wire::kGetConfig:
            QueueReply(WriteConfigReply(h.sequence, config_), from);
            return true;
        case wire::kSetConfig:
            // While config is refused, SetConfig is still reported as accepted but the record
            // stays unchanged.
            if (!configRefused_) ApplyConfig(ReadConfig(d + wire::kHeader));
            return true;
        case wire::kSaveConfig:
            // Only SaveConfig copies the live record into saved_, which a restart reloads.
            saved_ = config_;
            return true;
        case wire::kDiagRequest:
            QueueReply(WriteDiag(h.sequence, BuildDiag()), from, faults_.diagDelayMs);
            return true;
        case wire::kMove:
        case wire::kSegmentBatch: {
            if (MotionRefused(reason)) return false;
            // A debounced active limit on any axis refuses new segments, as the E-stop states do.
            for (int i = 0; i < 3; ++i)
                if (limitDebounced_[i]) {
                    reason = "limit active";
                    return false;
                }
            // Recorded for the underrun log kept by AdvanceMotionToLocked.
            lastEntriesArrival_ = lastPcPacket_;
            if (h.type == wire::kMove) {
                AcceptSegment(ReadSegment(d + wire::kHeader));
            } else {
                // The length check already held the count in byte 8 to 1..kMaxBatch. Entries start
                // at byte 12, 52 bytes apart.
                for (size_t i = 0; i < d[8]; ++i) AcceptSegment(ReadSegment(d + 12 + wire::kEntry * i));
            }
            return true;
        }
        case wire::kPause:
            engine_.Pause();
            return true;
        case wire::kResume:
            engine_.Resume();
            return true;
        case wire::kStop:
        case wire::kQueueFlush:
            engine_.StopAll();
            return true;
        case wire::kReset:
            engine_.StopAll();
            // The latch clears only once the E-stop input is at rest. Reset also ends the dead-man
            // state and the segment-number tracking.
            if (!InputActive(Input::EStop)) estopLatched_ = false;
            deadManTripped_ = false;
            ForgetSegmentNumbersLocked();
            return true;
        case wire::kArmResumeAccel:
            engine_.ArmResumeAccel();
            return true;
        case wire::kJog: {
            if (MotionRefused(reason)) return false;
            const JogCommand j = ReadJog(d);
            // Wire axes 1 to 4 map to engine axes 0 to 3. The direction must be exactly 1 or -1,
            // and a negative speed is taken by its magnitude.
            if (j.axis < 1 || j.axis > 4 || (j.direction != 1 && j.direction != -1)) {
                reason = "bad jog axis or direction";
                return false;
            }
            if (!engine_.StartJog(j.axis - 1, j.direction, std::fabs(j.speedMmS), j.steps)) {
                reason = "jog refused: busy";
                return false;
            }
            return true;
        }
        case wire::kStopJog:
            engine_.StopJog();
            return true;
        case wire::kSetAxisPosition: {
            const uint8_t axis = ReadAxisOf(d);
            if (axis < 1 || axis > 4) {
                reason = "bad axis";
                return false;
            }
            engine_.SetPosition(axis - 1, ReadAxisPosition(d));
            return true;
        }
        case wire::kSetOut1:
        case wire::kSetOut2:
        case wire::kSetOut3: {
            const int i = h.type == wire::kSetOut1 ? 0 : h.type == wire::kSetOut2 ? 1 : 2;
            // Any non-zero byte switches the output on.
            outputs_[i] = d[8] != 0;
            return true;
        }
        case wire::kFeedOverride:
            // The engine gets the raw percentage, but the reported value is raised to at least 1,
            // so a 0 sent reads back as 1.
            engine_.SetFeedOverride(ReadU16At(d, 8));
            feedOverride_ = std::max<int>(1, ReadU16At(d, 8));
            return true;
        case wire::kSetSpindle:
            // The spindle value is capped at 1000.
            spindle_ = std::min<uint16_t>(1000, ReadU16At(d, 8));
            return true;
        case wire::kProbeMove: {
            if (MotionRefused(reason)) return false;
            const ProbeCommand c = ReadProbe(d);
            // Only axes 1 to 3 can probe. The result is sent later from the motion thread, tagged
            // with this packet's sequence, to the sender recorded below.
            if (c.axis < 1 || c.axis > 3 || (c.direction != 1 && c.direction != -1)) {
                reason = "bad probe axis or direction";
                return false;
            }
            if (!engine_.StartProbe(c.axis - 1, c.direction, std::fabs(c.speedMmS), c.maxTravelMm,
                                    h.sequence)) {
                reason = "probe refused: busy";
                return false;
            }
            probeReplyTo_ = from;
            return true;
        }
        default:
            reason = "unknown type";
            return false;
    }
}

// Afterwards any number is accepted again, and no gap counts until a new number arrives.
void BoardSimulator::ForgetSegmentNumbersLocked() {
    lastReceivedNumber_ = 0;
    recentNumbers_.clear();
}

bool BoardSimulator::AcceptSegment(const SimSegment& s) {
    // A number set by DropSegment is discarded once, before any bookkeeping, and then forgotten.
    if (dropNumbers_.erase(s.number)) return false;  // lost on purpose, as if never received
    // Number 0 is never checked for repeats. Any other number found among the last kRecentNumbers
    // counts as repeated, saturating at 0xFFFF, and is not queued.
    if (s.number != 0 &&
        std::find(recentNumbers_.begin(), recentNumbers_.end(), s.number) != recentNumbers_.end()) {
        if (repeated_ < 0xFFFF) ++repeated_;
        return false;
    }
    // A jump counts the numbers passed over: 5 followed by 9 adds 3, capped at 0xFFFF.
    // lastReceivedNumber_ keeps the highest number, so a late lower one neither lowers it nor
    // counts as a gap.
    if (lastReceivedNumber_ != 0 && s.number > lastReceivedNumber_ + 1) {
        skipped_ = static_cast<uint16_t>(
            std::min<uint32_t>(0xFFFF, skipped_ + (s.number - lastReceivedNumber_ - 1)));
    }
    lastReceivedNumber_ = std::max(lastReceivedNumber_, s.number);
    recentNumbers_.push_back(s.number);
    if (recentNumbers_.size() > kRecentNumbers) recentNumbers_.pop_front();
    // A full engine queue drops the segment and counts it in dropped_.
    if (!engine_.Push(s)) {
        ++dropped_;
        return false;
    }
    maxQueueFill_ = static_cast<uint16_t>(std::max<size_t>(maxQueueFill_, engine_.QueueFill()));
    return true;
}

void BoardSimulator::ApplyConfig(const SimConfig& incoming) {
    SimConfig c = incoming;
    // Version and identifier are the board's own, whatever the PC sends.
    for (int i = 0; i < 3; ++i) c.fw[i] = options_.fw[i];
    c.idLow = options_.idLow;
    c.idHigh = options_.idHigh;
    // The step counters stay; with new steps per unit they stand for other positions.
    int32_t steps[4];
    // Positions are recomputed from the kept step counts. X at 2720 steps becomes 5 mm under a new
    // 544 steps/mm. A steps-per-unit of zero or less divides by 1 instead.
    for (int i = 0; i < 4; ++i) steps[i] = engine_.Steps(i);
    config_ = c;
    engine_.SetLimits(LimitsOf(c));
    const AxisLimits& l = engine_.Limits();
    for (int i = 0; i < 4; ++i) {
        // While the rotary axis follows X, its position is left to the engine.
        if (i == 3 && l.aFollowsX) continue;
        const double spu = l.stepsPerUnit[i] > 0 ? l.stepsPerUnit[i] : 1.0;
        engine_.SetPosition(i, steps[i] / spu);
    }
}

// ---------------------------------------------------------------------------------------------
// Motion side

void BoardSimulator::MotionThread() {
    EnterBoardThread();
    // Ticks every 1 ms on an absolute schedule, so a late wakeup shortens the next sleep instead
    // of adding drift. Falling more than 50 ms behind resets the schedule rather than running the
    // missed ticks back to back.
    auto next = Clock::now();
    while (running_) {
        next += std::chrono::milliseconds(1);
        std::this_thread::sleep_until(next);
        const auto now = Clock::now();
        if (now - next > std::chrono::milliseconds(50)) next = now;  // starved: no catch-up burst
        {
            std::lock_guard<PiMutex> g(lock_);
            // A board receives in hardware: what reached it is in its queue from the moment it
            // arrived, whether or not the network thread got to it (a thread descheduled on a
            // loaded machine would starve the queue of entries the PC sent in time).
            TakeInLocked();
            DeliverDueLocked(now);
            // Inputs are read before motion advances, so an E-stop or limit stops the engine
            // before this tick's step.
            ReadInputs(now);
            AdvanceMotionToLocked(now);
            // Probe moves that finished during the step are answered to the address of the last
            // accepted ProbeMove.
            for (const ProbeOutcome& o : engine_.TakeProbeOutcomes())
                QueueReply(WriteProbeResult(o.sequence, o.code, o.steps), probeReplyTo_);
            // Silence is counted from the PC's last datagram to reach the board, not from when
            // it was read: a datagram the PC sent in time may still wait in the delay queue.
            if (deadManMs_ > 0 && pcSeen_ && engine_.MotionActive() &&
                now - lastPcPacket_ > std::chrono::milliseconds(deadManMs_) &&
                !DatagramWaitingLocked(now)) {
                // Trips only with a timeout set, after a PC datagram since start or restart, while
                // motion is active and nothing from the PC waits to be read. It stays flagged
                // until a Reset or restart.
                engine_.StopAll();
                for (bool& o : outputs_) o = false;
                spindle_ = 0;
                deadManTripped_ = true;
            }
        }
        FlushDue();
    }
}

// The E-stop and probe have their own settings; limits use pins 1 to 3 with settings at index - 1.
// An input is active when enabled and its pin differs from the inverted flag. With inverted 1, a
// pin at 1 is at rest and a pin at 0 is active. A disabled input is never active.
bool BoardSimulator::InputActive(Input input) const {
    const int i = int(input);
    bool enabled, inverted;
    switch (input) {
        case Input::EStop:
            enabled = config_.estopEnabled, inverted = config_.estopInverted;
            break;
        case Input::Probe:
            enabled = config_.probeEnabled, inverted = config_.probeInverted;
            break;
        default:
            enabled = config_.limitEnabled[i - 1], inverted = config_.limitInverted[i - 1];
            break;
    }
    return enabled && (pins_[i] != inverted);
}

void BoardSimulator::ReadInputs(Clock::time_point now) {
    // The E-stop acts without debounce: it latches at once and stops any motion.
    if (InputActive(Input::EStop)) {
        estopLatched_ = true;
        if (!engine_.Idle()) SafetyStop();
    }
    const auto debounce = std::chrono::milliseconds(config_.debounceMs);
    // A limit changes state only after its raw reading has differed from the debounced state for
    // debounceMs without a break. With 20 ms, a 10 ms blip resets the timer and is ignored.
    // Becoming active stops all motion; becoming inactive only clears the flag.
    for (int i = 0; i < 3; ++i) {
        const bool raw = InputActive(static_cast<Input>(1 + i));
        if (raw == limitDebounced_[i]) {
            limitChangeSince_[i].reset();
            continue;
        }
        if (!limitChangeSince_[i]) limitChangeSince_[i] = now;
        if (now - *limitChangeSince_[i] >= debounce) {
            limitDebounced_[i] = raw;
            limitChangeSince_[i].reset();
            if (raw) SafetyStop();
        }
    }
}

void BoardSimulator::SafetyStop() { engine_.StopAll(); }

StatusReport BoardSimulator::BuildStatus() const {
    StatusReport s;
    for (int i = 0; i < 4; ++i) s.steps[i] = engine_.Steps(i);
    // Flag bits: 0x01 moving, 0x02 jogging, 0x04 idle, 0x08 held.
    if (engine_.MotionActive()) s.flags |= 0x01;
    if (engine_.Jogging()) s.flags |= 0x02;
    // A board that never reports held shows a reached pause as standing still and idle, which is
    // what the PC's 800 ms rule waits for.
    const bool heldStill = engine_.Held() && !engine_.MotionActive();
    if (engine_.Idle() || (neverHeld_ && heldStill)) s.flags |= 0x04;
    if (engine_.Held() && !neverHeld_) s.flags |= 0x08;
    if (outputs_[0]) s.io |= 0x01;
    // The probe bit is set by the pin or by the engine's own contact with the simulated surface.
    if (InputActive(Input::Probe) || engine_.ProbeTouchesSurface()) s.io |= 0x02;
    if (InputActive(Input::EStop)) s.safety |= 0x01;
    // Limit bits are the debounced states, axis i at 0x02 << i, so the three axes give 0x02, 0x04
    // and 0x08.
    for (int i = 0; i < 3; ++i)
        if (limitDebounced_[i]) s.safety |= uint8_t(0x02 << i);
    if (estopLatched_) s.safety |= 0x10;
    if (deadManTripped_) s.safety |= 0x20;
    // The 8-bit dropped count saturates at 255, while diagnostics report the full 32-bit count.
    s.dropped = static_cast<uint8_t>(std::min<uint32_t>(255, dropped_));
    s.queueFill = static_cast<uint16_t>(std::min<size_t>(0xFFFF, engine_.QueueFill()));
    s.activeSeg = engine_.ActiveSeg();
    s.lastExecSeg = engine_.LastExecSeg();
    // Path speed in mm/s times 60, rounded and capped at 65535.
    s.feedMmMin = static_cast<uint16_t>(std::min(65535.0, std::round(engine_.PathSpeed() * 60)));
    // A value set through SetSessionByteOverride takes precedence over the session side's byte.
    s.session = sessionOverride_ ? *sessionOverride_ : session_->SessionByte();
    return s;
}

DiagReport BoardSimulator::BuildDiag() const {
    DiagReport d;
    // Uptime counts from bootTime_, which restarts reset. The 32-bit millisecond count wraps after
    // about 49.7 days.
    d.uptimeMs = static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - bootTime_).count());
    d.heapA = kHeapFree;
    d.heapB = kHeapLargest;
    d.resetCause = resetCause_;
    for (int i = 0; i < 3; ++i) d.fw[i] = options_.fw[i];
    d.rejected = rejected_;
    d.dropped = dropped_;
    d.maxQueueFill = maxQueueFill_;
    if (InputActive(Input::EStop)) d.pins |= 0x01;
    if (InputActive(Input::Probe)) d.pins |= 0x02;
    // Bit 0x04 is set when any axis limit is debounced active.
    if (limitDebounced_[0] || limitDebounced_[1] || limitDebounced_[2]) d.pins |= 0x04;
    d.repeated = repeated_;
    d.skipped = skipped_;
    return d;
}

// ---------------------------------------------------------------------------------------------
// Control and observation

void BoardSimulator::SetSessionSide(std::unique_ptr<ISessionSide> side) {
    std::lock_guard<PiMutex> g(lock_);
    // A null side brings back the side without session handling.
    session_ = side ? std::move(side) : std::make_unique<NoSessionSide>();
}

void BoardSimulator::SetConfigRefused(bool on) {
    std::lock_guard<PiMutex> g(lock_);
    configRefused_ = on;
}

void BoardSimulator::SetHandler(uint8_t type, Handler handler) {
    std::lock_guard<PiMutex> g(lock_);
    // An empty handler removes the type's entry, so its packets are refused as unknown again.
    if (handler)
        handlers_[type] = std::move(handler);
    else
        handlers_.erase(type);
}

// Built from the options, not the live record, so SetConfig cannot change the identity.
BoardIdentity BoardSimulator::Identity() const {
    BoardIdentity id;
    id.idLow = options_.idLow;
    id.idHigh = options_.idHigh;
    for (int i = 0; i < 3; ++i) id.fw[i] = options_.fw[i];
    return id;
}

void BoardSimulator::SetInputPin(Input input, bool level) {
    std::lock_guard<PiMutex> g(lock_);
    pins_[int(input)] = level;
    ReadInputs(Clock::now());  // the E-stop acts at once, not at the next motion tick
}

void BoardSimulator::SetInputActive(Input input, bool active) {
    std::lock_guard<PiMutex> g(lock_);
    const int i = int(input);
    bool inverted;
    switch (input) {
        case Input::EStop: inverted = config_.estopInverted; break;
        case Input::Probe: inverted = config_.probeInverted; break;
        default: inverted = config_.limitInverted[i - 1]; break;
    }
    // Sets the pin level that makes the input active or at rest under the current inversion: with
    // inverted 1, active means pin 0.
    pins_[i] = active ? !inverted : inverted;
    ReadInputs(Clock::now());
}

void BoardSimulator::SetProbeSurface(std::optional<double> zMm) {
    std::lock_guard<PiMutex> g(lock_);
    engine_.SetProbeSurface(zMm);
}

void BoardSimulator::SetProbeBlock(std::optional<ProbeBlock> block) {
    std::lock_guard<PiMutex> g(lock_);
    engine_.SetProbeBlock(block);
}

void BoardSimulator::Restart(uint8_t resetCause) {
    std::lock_guard<PiMutex> g(lock_);
    // keepOutbox is false here, so pending replies are discarded along with the inbox.
    RestartLocked(resetCause, false);
}

void BoardSimulator::RestartLocked(uint8_t resetCause, bool keepOutbox) {
    // Restores the saved record and zeroes positions, counters, latches, outputs, held datagrams
    // and number tracking. started_ is kept, so log times stay on one scale, while bootTime_
    // restarts the uptime. With pcSeen_ false the dead man cannot trip, and nothing is sent
    // directly, until the PC sends again.
    engine_.Restart();
    for (int i = 0; i < 4; ++i) engine_.SetPosition(i, 0);
    config_ = saved_;
    engine_.SetLimits(LimitsOf(config_));
    estopLatched_ = deadManTripped_ = false;
    for (bool& o : outputs_) o = false;
    for (int i = 0; i < 3; ++i) {
        limitDebounced_[i] = false;
        limitChangeSince_[i].reset();
    }
    spindle_ = 0;
    feedOverride_ = 100;
    rejected_ = dropped_ = 0;
    repeated_ = skipped_ = maxQueueFill_ = 0;
    ForgetSegmentNumbersLocked();
    if (!keepOutbox) outbox_.clear();
    inbox_.clear();
    heldBackIn_.reset();
    heldBackOut_.reset();
    sessionOverride_.reset();
    session_->OnRestart();
    bootTime_ = Clock::now();
    resetCause_ = resetCause;
    pcSeen_ = false;
}

void BoardSimulator::SetNeverReportHeld(bool on) {
    std::lock_guard<PiMutex> g(lock_);
    neverHeld_ = on;
}

void BoardSimulator::SetFaults(const LinkFaults& faults) {
    std::lock_guard<PiMutex> g(lock_);
    faults_ = faults;
}

void BoardSimulator::SetStatusLength(size_t length) {
    std::lock_guard<PiMutex> g(lock_);
    // Lengths outside 40 to 42 are clamped into that range.
    statusLength_ = std::clamp<size_t>(length, 40, wire::kStatus);
}

// Each call uses up one of the counted losses; the entry is removed when its count reaches 0.
bool BoardSimulator::LoseNextOfType(uint8_t type) {
    const auto it = loseTypes_.find(type);
    if (it == loseTypes_.end()) return false;
    if (--it->second <= 0) loseTypes_.erase(it);
    return true;
}

void BoardSimulator::LoseNext(uint8_t type, int count) {
    std::lock_guard<PiMutex> g(lock_);
    // A count of 0 or less cancels any pending losses for the type.
    if (count > 0)
        loseTypes_[type] = count;
    else
        loseTypes_.erase(type);
}

void BoardSimulator::DropSegment(uint32_t number) {
    std::lock_guard<PiMutex> g(lock_);
    // Adding the same number twice still drops it only once.
    dropNumbers_.insert(number);
}

void BoardSimulator::SetQueueCapacity(size_t capacity) {
    std::lock_guard<PiMutex> g(lock_);
    engine_.SetCapacity(capacity);
}

void BoardSimulator::SetForeignSender(bool on) {
    std::lock_guard<PiMutex> g(lock_);
    foreignReplies_ = on;
}

// Sends at once through the second socket to the last PC address, bypassing faults and the outbox.
// Nothing is sent before a PC datagram has been seen.
void BoardSimulator::SendForeign(const Bytes& datagram) {
    sockaddr_in to;
    {
        std::lock_guard<PiMutex> g(lock_);
        if (!pcSeen_) return;
        to = lastPc_;
    }
    sendto(foreignSocket_, datagram.data(), datagram.size(), 0,
           reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

// The same as SendForeign but through the board's own socket, so the datagram appears to come from
// the board.
void BoardSimulator::SendAsBoard(const Bytes& datagram) {
    sockaddr_in to;
    {
        std::lock_guard<PiMutex> g(lock_);
        if (!pcSeen_) return;
        to = lastPc_;
    }
    sendto(socket_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to),
           sizeof to);
}

void BoardSimulator::SetSessionByteOverride(std::optional<uint8_t> value) {
    std::lock_guard<PiMutex> g(lock_);
    sessionOverride_ = value;
}

void BoardSimulator::SetDeadManMs(int ms) {
    std::lock_guard<PiMutex> g(lock_);
    // Negative values become 0, which disables the dead man.
    deadManMs_ = std::max(0, ms);
}

void BoardSimulator::StallNetworkFor(int ms) {
    // The deadline is stored as a steady-clock tick count, and negative ms count as 0. Only the
    // network thread sleeps; the motion thread keeps taking in and delivering datagrams.
    networkStallUntilNs_.store(
        (Clock::now() + std::chrono::milliseconds(std::max(0, ms))).time_since_epoch().count());
}

// Silence is judged by arrival time for incoming datagrams, so any that arrived before the
// deadline are lost, including ones still unread in the socket when this is called.
void BoardSimulator::SilenceLinkFor(int ms) {
    silenceUntilNs_.store(
        (Clock::now() + std::chrono::milliseconds(std::max(0, ms))).time_since_epoch().count());
}

bool BoardSimulator::Silenced(Clock::time_point at) const {
    return at.time_since_epoch().count() < silenceUntilNs_.load();
}

// The session side forgets its session, while motion, counters and configuration are left as they
// are.
void BoardSimulator::DropSession() {
    std::lock_guard<PiMutex> g(lock_);
    session_->OnRestart();
}

// Counts a datagram due in the inbox, or one readable but unread on the socket. This keeps the
// dead man from tripping while the PC's datagram has reached the board and only waits to be read.
// The poll uses a zero timeout.
bool BoardSimulator::DatagramWaitingLocked(Clock::time_point now) const {
    if (!inbox_.empty() && inbox_.front().due <= now) return true;
    pollfd p{socket_, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

void BoardSimulator::SetTimeFactor(double factor) {
    std::lock_guard<PiMutex> g(lock_);
    // A factor of zero or below is ignored.
    if (factor > 0) timeFactor_ = factor;
}

void BoardSimulator::FreezeMotionAtEntry(std::function<bool(const SimSegment&)> at) {
    std::lock_guard<PiMutex> g(lock_);
    engine_.FreezeAtEntry(std::move(at));
}

void BoardSimulator::ThawMotion() {
    std::lock_guard<PiMutex> g(lock_);
    engine_.Thaw();
}

// The caller must hold lock_; State takes it. Status and diagnostics come from the same moment.
BoardState BoardSimulator::StateLocked() const {
    BoardState s;
    s.status = BuildStatus();
    s.held = engine_.Held();
    for (int i = 0; i < 3; ++i) s.outputs[i] = outputs_[i];
    s.spindlePermille = spindle_;
    s.feedOverride = feedOverride_;
    for (int i = 0; i < 4; ++i) s.positionMm[i] = engine_.Position(i);
    s.simTime = engine_.SimTime();
    s.motionFrozen = engine_.Frozen();
    s.config = config_;
    s.savedConfig = saved_;
    s.diag = BuildDiag();
    s.stats = engine_.Stats();
    // The received count is the log size, which ClearRecords resets.
    s.received = log_.size();
    return s;
}

BoardState BoardSimulator::State() const {
    std::lock_guard<PiMutex> g(lock_);
    return StateLocked();
}

std::vector<ReceivedPacket> BoardSimulator::ReceivedLog() const {
    std::lock_guard<PiMutex> g(lock_);
    return log_;
}

std::vector<ExecutedEntry> BoardSimulator::Trace() const {
    std::lock_guard<PiMutex> g(lock_);
    return engine_.Trace();
}

std::vector<std::array<double, 3>> BoardSimulator::Path() const {
    std::lock_guard<PiMutex> g(lock_);
    return engine_.Path();
}

void BoardSimulator::ClearRecords() {
    std::lock_guard<PiMutex> g(lock_);
    log_.clear();
    underruns_.clear();
    engine_.ClearRecords();
}

std::vector<UnderrunTime> BoardSimulator::UnderrunTimes() const {
    std::lock_guard<PiMutex> g(lock_);
    return underruns_;
}

// The predicate sees a fresh snapshot every 5 ms, without the lock held while it runs. It is
// checked at least once, even with a zero timeout.
bool BoardSimulator::WaitUntil(const std::function<bool(const BoardState&)>& predicate,
                               std::chrono::milliseconds timeout) const {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (predicate(State())) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Measured from started_, which only Start sets, so log times from before and after a restart
// compare directly.
double BoardSimulator::SinceStartMs(Clock::time_point t) const {
    return std::chrono::duration<double, std::milli>(t - started_).count();
}

}  // namespace boardsim
