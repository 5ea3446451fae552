/*
 * Provides the fakes behind the runtime tests. RecordingLink stands in for IMotionLink: one mutex
 * guards its recorded batches, wire commands, queued statuses and packet counters, and it serves
 * either a queue of statuses or one repeated status. Once NumberPackets is called, status requests
 * and batches draw from one packet counter, and stale statuses are dropped by
 * IsNewerStatusSequence. FakeHost records M-code calls and can throw from them or hold macros
 * until ReleaseFeedWaits. The builders make segments and statuses, and RuntimeFixture wires the
 * fakes into a MachineRuntime whose events and sleeps are captured.
 */
#pragma once
// Fakes for the machine runtime: a link that records what would go on the wire, a session host
// that records its calls, and a fixture that wires them into a MachineRuntime with a crash log
// in a temporary file, a recorded sleep and the posted events kept as a queue.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <cmath>
#include <unistd.h>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "machine/MachineRuntime.h"

namespace runtimetest {

using namespace std::chrono_literals;

// Polls `condition` until it holds (generous: the suite runs on loaded machines).
template <class F>
bool Eventually(F condition, std::chrono::milliseconds patience = 10s) {
    // The deadline is fixed once, so a slow condition shortens the remaining polls rather than
    // extending the wait.
    const auto until = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < until) {
        if (condition())
            return true;
        std::this_thread::sleep_for(2ms);
    }
    // A last check after the deadline, so a condition that turns true during the final sleep still
    // counts.
    return condition();
}

// Holds all non-atomic state under m_; the public atomics below are set by tests directly without
// the lock.
class RecordingLink : public IMotionLink {
  public:
    // --- Status side ---
    bool RequestStatus() override {
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> lock(m_);
            ++requests_;
            if (numbers_)
                lastRequest_ = nextPacket_++;
            hook = onRequest_;
        }
        if (hook)
            hook();  // outside the lock: what happens while the request is on its way
        return true;
    }
    PollResult PollStatus(ControllerStatus& out) override {
        std::lock_guard<std::mutex> lock(m_);
        // A repeated status takes priority over the queue, and queued statuses stay unserved while
        // it is set.
        if (!repeatStatus_ && statuses_.empty())
            return PollResult::Nothing;
        if (repeatStatus_) {
            // One fresh status per round.
            if (servedThisRound_ == requests_)
                return PollResult::Nothing;
            // Gives one status per request: after three requests the first poll serves and records
            // 3, and a second poll gets Nothing until the next RequestStatus.
            servedThisRound_ = requests_;
            out = *repeatStatus_;
            return PollResult::Status;
        }
        out = statuses_.front();
        statuses_.pop_front();
        if (numbers_) {
            // Like the client: a status not newer than the last one passed is dropped (a
            // reply overtaken by a later one).
            if (!IsNewerStatusSequence(out.header.sequence, lastPassed_))
                return PollResult::Other;
            lastPassed_ = out.header.sequence;
        }
        return PollResult::Status;
    }
    // Like the client: the observed session byte decides the other-session flag here.
    bool CheckSessionFlags() override {
        // Refreshed on every check, so clearing boardHeldByOther clears the flag on the next
        // round; exchange makes one LoseSession report a loss only once.
        otherSession = boardHeldByOther.load();
        return sessionLost_.exchange(false);
    }
    bool Handshake() override {
        ++handshakes;
        return true;
    }
    bool OtherSessionFlag() const override { return otherSession.load(); }
    uint32_t UnansweredExchanges() const override { return unansweredExchanges.load(); }
    // Numbered as the client numbers them once NumberPackets was called; the statuses queued
    // then carry the number of the request they answer (StatusAnswering).
    uint32_t NextPacketNumber() override {
        std::lock_guard<std::mutex> lock(m_);
        return numbers_ ? nextPacket_ : 0;
    }
    bool NumbersPackets() const override {
        std::lock_guard<std::mutex> lock(m_);
        return numbers_;
    }

    // --- Feed side ---
    bool SendSegmentBatch(SegmentEntry* entries, size_t count) override {
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> lock(m_);
            const size_t index = batches_.size();
            // The index counts successful batches only, because a failed one is not added to
            // batches_; the failure is reset so it happens once, the entries keep their numbers
            // and the hook does not run.
            if (failBatchIndex_ >= 0 && static_cast<size_t>(failBatchIndex_) == index) {
                wire_.push_back("batch-failed");
                failBatchIndex_ = -1;
                return false;
            }
            if (numbers_)
                ++nextPacket_;
            std::vector<SegmentEntry> sent;
            // At most 16 entries are kept; the caller's entries are renumbered in place,
            // continuing from the previous batch, starting at 1.
            for (size_t k = 0; k < count && k < 16; ++k) {
                entries[k].number = nextNumber_++;
                sent.push_back(entries[k]);
            }
            batches_.push_back(sent);
            wire_.push_back("batch " + std::to_string(sent.size()));
            hook = onBatch_;
        }
        if (hook)
            hook();  // outside the lock: the hook may change the runtime
        return true;
    }
    bool SendSetOut1(bool on) override {
        std::lock_guard<std::mutex> lock(m_);
        wire_.push_back(on ? "out1 on" : "out1 off");
        return true;
    }
    bool SendStopMotion() override {
        std::lock_guard<std::mutex> lock(m_);
        wire_.push_back("stop");
        return true;
    }

    // --- Steering ---
    void QueueStatus(const ControllerStatus& s) {
        std::lock_guard<std::mutex> lock(m_);
        statuses_.push_back(s);
    }
    // Every round answers with this status from now on.
    void AnswerEveryRound(const ControllerStatus& s) {
        std::lock_guard<std::mutex> lock(m_);
        repeatStatus_ = std::make_unique<ControllerStatus>(s);
    }
    void FailBatch(int index) {
        std::lock_guard<std::mutex> lock(m_);
        failBatchIndex_ = index;
    }
    void OnBatch(std::function<void()> hook) {
        std::lock_guard<std::mutex> lock(m_);
        onBatch_ = std::move(hook);
    }
    void OnRequest(std::function<void()> hook) {
        std::lock_guard<std::mutex> lock(m_);
        onRequest_ = std::move(hook);
    }
    // sessionLost_ is atomic, so this needs no lock; CheckSessionFlags reports it once.
    void LoseSession() { sessionLost_ = true; }
    void NumberPackets() {
        std::lock_guard<std::mutex> lock(m_);
        numbers_ = true;
    }
    // The number of the latest status request (NumberPackets).
    uint32_t LastRequest() const {
        std::lock_guard<std::mutex> lock(m_);
        return lastRequest_;
    }

    // Forgets the simple commands recorded so far (the batches stay).
    void ClearWire() {
        std::lock_guard<std::mutex> lock(m_);
        wire_.clear();
    }

    // --- Observation ---
    std::vector<std::vector<SegmentEntry>> Batches() const {
        std::lock_guard<std::mutex> lock(m_);
        return batches_;
    }
    // Works on the copy returned by Batches, so the lock is not held while building the sizes.
    std::vector<size_t> BatchSizes() const {
        std::vector<size_t> sizes;
        for (const auto& b : Batches())
            sizes.push_back(b.size());
        return sizes;
    }
    std::vector<SegmentEntry> AllEntries() const {
        std::vector<SegmentEntry> all;
        for (const auto& b : Batches())
            all.insert(all.end(), b.begin(), b.end());
        return all;
    }
    std::vector<std::string> Wire() const {
        std::lock_guard<std::mutex> lock(m_);
        return wire_;
    }
    bool Sent(const std::string& what) const {
        for (const auto& w : Wire())
            if (w == what)
                return true;
        return false;
    }
    int Requests() const {
        std::lock_guard<std::mutex> lock(m_);
        return requests_;
    }
    uint32_t LastNumber() const {
        std::lock_guard<std::mutex> lock(m_);
        // 0 before any entry is sent, since nextNumber_ starts at 1.
        return nextNumber_ - 1;
    }

    std::atomic<bool> boardHeldByOther{false};  // what the next statuses' session byte says
    std::atomic<bool> otherSession{false};
    std::atomic<int> handshakes{0};
    // Read through UnansweredExchanges; tests store a count here to simulate the link's own lost
    // exchanges.
    std::atomic<uint32_t> unansweredExchanges{0};  // the link's own requests left unanswered

  private:
    mutable std::mutex m_;
    int requests_ = 0;
    bool numbers_ = false;
    uint32_t nextPacket_ = 1;
    uint32_t lastRequest_ = 0;
    uint32_t lastPassed_ = 0;
    // -1 so the very first poll serves the repeated status even before any request (requests_ is
    // 0).
    int servedThisRound_ = -1;
    std::deque<ControllerStatus> statuses_;
    std::unique_ptr<ControllerStatus> repeatStatus_;
    std::atomic<bool> sessionLost_{false};
    std::vector<std::vector<SegmentEntry>> batches_;
    std::vector<std::string> wire_;
    uint32_t nextNumber_ = 1;
    int failBatchIndex_ = -1;
    std::function<void()> onBatch_;
    std::function<void()> onRequest_;
};

class FakeHost : public ISessionHost {
  public:
    struct Macro {
        bool exists = false;
        bool fails = false;
    };

    // The call is recorded before the hook and before any throw, so Executed includes a call that
    // threw.
    bool ExecuteMcode(int code, int s) override {
        {
            std::lock_guard<std::mutex> lock(m_);
            executed.push_back({code, s});
        }
        if (onMcode)
            onMcode();
        // The hook and the throws run without m_ held, so a hook may call Executed or
        // ClearExecuted.
        if (throwOnMcode == 1)
            throw std::runtime_error("boom in M" + std::to_string(code));
        if (throwOnMcode == 2)
            throw 42;
        return executeResult;
    }
    bool RunMcodeMacro(int n, bool* failed) override {
        std::unique_lock<std::mutex> lock(m_);
        macrosAsked.push_back(n);
        // wait releases m_ while blocked; released is never reset, so after one ReleaseFeedWaits
        // no later macro blocks.
        if (blockMacros) {
            inMacro = true;
            released_.wait(lock, [&] { return released; });
        }
        const auto hit = macros.find(n);
        // An unknown macro or one with exists false returns false and leaves *failed untouched.
        if (hit == macros.end() || !hit->second.exists)
            return false;
        *failed = hit->second.fails;
        return true;
    }
    void MacroFallida(int n) override {
        std::lock_guard<std::mutex> lock(m_);
        failedMacros.push_back(n);
    }
    void OnCommandSendAbort() override { ++sendAborts; }
    void OnReverseSendFailed() override { ++reverseFailures; }
    PlannerLimits* GetPlannerLimits(PlannerLimits* out) override {
        *out = limits;
        return out;
    }
    void OnFeedWaitAbandoned(uint32_t, uint32_t) override { ++waitsAbandoned; }
    void ReleaseFeedWaits() override {
        std::lock_guard<std::mutex> lock(m_);
        released = true;
        released_.notify_all();
    }

    void ClearExecuted() {
        std::lock_guard<std::mutex> lock(m_);
        executed.clear();
    }
    std::vector<std::pair<int, int>> Executed() {
        std::lock_guard<std::mutex> lock(m_);
        return executed;
    }

    PlannerLimits limits{};
    bool executeResult = true;
    // Runs without the host's lock, so it may block or change the runtime.
    std::function<void()> onMcode;  // runs on the feed thread inside ExecuteMcode
    int throwOnMcode = 0;  // 1 a std::exception, 2 something else
    std::map<int, Macro> macros;
    bool blockMacros = false;
    std::atomic<bool> inMacro{false};
    std::atomic<int> sendAborts{0}, reverseFailures{0}, waitsAbandoned{0};
    std::vector<int> macrosAsked, failedMacros;

  private:
    std::mutex m_;
    std::condition_variable released_;
    bool released = false;
    std::vector<std::pair<int, int>> executed;
};

// ---- Records ----

inline MotionSegment Straight(double x0, double y0, double x1, double y1, float speed = 10,
                              int code = 1) {
    MotionSegment s;
    s.kind = MotionSegment::kStraight;
    s.code = code;
    s.startX = static_cast<float>(x0);
    s.startY = static_cast<float>(y0);
    s.endX = static_cast<float>(x1);
    s.endY = static_cast<float>(y1);
    // Computed from the double inputs before narrowing: (0,0) to (3,4) gives 5.
    s.length = static_cast<float>(std::hypot(x1 - x0, y1 - y0));
    // Entry, exit and cruise share one speed, so the chord runs at constant speed; a speed of 0 is
    // passed by tests as an unplanned segment.
    s.entrySpeed = s.exitSpeed = s.cruiseSpeed = speed;
    return s;
}

inline MotionSegment Dwell(float seconds) {
    MotionSegment s;
    s.kind = MotionSegment::kItem;
    s.code = 4;
    s.dwell = 1;
    s.dwellSeconds = seconds;
    return s;
}

inline MotionSegment MItem(int m, float s = 0) {
    MotionSegment r;
    r.kind = MotionSegment::kItem;
    r.code = m;
    r.mItem = 1;
    r.s = s;
    return r;
}

// `count` chords of 1 mm along X.
inline std::vector<MotionSegment> Line(int count, double startX = 0) {
    std::vector<MotionSegment> list;
    for (int k = 0; k < count; ++k)
        list.push_back(Straight(startX + k, 0, startX + k + 1, 0));
    return list;
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    // A missing or empty file yields an empty string, so a find on it reports npos.
    text << in.rdbuf();
    return text.str();
}

struct RuntimeFixture : ::testing::Test {
    // The path joins the process id and the fixture's address, so concurrent fixtures and test
    // processes get separate crash logs.
    RuntimeFixture()
        : crashPath(std::filesystem::temp_directory_path() /
                    ("quilm_feed_crash_" + std::to_string(::getpid()) + "_" +
                     std::to_string(reinterpret_cast<uintptr_t>(this)) + ".txt")),
          crashLog(0, true, false, crashPath.string()),
          runtime(link, crashLog) {
        runtime.SetSessionHost(&host);
        // The sink may run on the runtime's threads, hence the lock shared with NextEvent and
        // Events.
        runtime.SetEventSink([this](int code) {
            std::lock_guard<std::mutex> lock(eventLock);
            events.push_back(code);
        });
        // The feed step's sleeps are added up instead of taken, so tests run at full speed and can
        // check the total.
        runtime.SetSleepFunction([this](std::chrono::milliseconds ms) { slept += ms.count(); });
        // Status and feed rounds do nothing while disconnected, so the fixture starts connected.
        runtime.connected = 1;
        runtime.feedRun = 1;  // steps called directly behave as on the feed thread
    }
    ~RuntimeFixture() override {
        // Joins the threads in the destructor body, before any member is destroyed, so no thread
        // still posts into events or calls the fakes.
        runtime.StopThreads();
        std::error_code ignored;
        // The error_code overload keeps a missing crash file from throwing during teardown.
        std::filesystem::remove(crashPath, ignored);
    }

    void Install(std::vector<MotionSegment> list) {
        // Takes the same programLock as the accessors below, so tests see the list consistently
        // while the feed thread runs.
        std::lock_guard<std::mutex> lock(runtime.programLock);
        runtime.InstallSegmentsLocked(std::move(list));
    }
    uint32_t SendPosition() {
        std::lock_guard<std::mutex> lock(runtime.programLock);
        return runtime.sendPosition;
    }
    MotionSegment Record(size_t index) {
        std::lock_guard<std::mutex> lock(runtime.programLock);
        return runtime.segments.at(index);
    }
    size_t MapSize() {
        std::lock_guard<std::mutex> lock(runtime.programLock);
        return runtime.segmentMap.size();
    }
    // Pops the oldest event; 0 when none.
    int NextEvent() {
        std::lock_guard<std::mutex> lock(eventLock);
        if (events.empty())
            return 0;
        const int code = events.front();
        events.pop_front();
        return code;
    }
    std::deque<int> Events() {
        std::lock_guard<std::mutex> lock(eventLock);
        return events;
    }
    // The board has executed everything sent.
    void BoardCaughtUp() { runtime.lastExecSeg = runtime.lastSentSeg.load(); }

    std::filesystem::path crashPath;
    LogFile crashLog;
    RecordingLink link;
    FakeHost host;
    MachineRuntime runtime;
    std::mutex eventLock;
    std::deque<int> events;
    std::atomic<int64_t> slept{0};  // ms the feed step asked to sleep
};

// The reply to the status request numbered `request` (RecordingLink::NumberPackets).
inline ControllerStatus StatusAnswering(uint32_t request, uint16_t qFill, uint32_t lastExec = 0);

inline ControllerStatus StatusWith(uint16_t qFill, uint8_t flags = 0, uint32_t lastExec = 0) {
    ControllerStatus s{};
    s.header.type = 9;
    s.qFill = qFill;
    s.machineFlags = flags;
    s.lastExecSeg = lastExec;
    return s;
}

inline ControllerStatus StatusAnswering(uint32_t request, uint16_t qFill, uint32_t lastExec) {
    ControllerStatus s = StatusWith(qFill, 0, lastExec);
    // The sequence is what the numbered link compares with IsNewerStatusSequence to pass or drop
    // this status.
    s.header.sequence = request;
    return s;
}

}  // namespace runtimetest
