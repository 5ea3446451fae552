#pragma once
// The board link as the status and feed threads use it: exactly the operations they need, so
// that tests can record what would go on the wire. ControllerMotionLink is the product's
// adapter over ControllerClient.
//
// Threads: RequestStatus, PollStatus, CheckSessionFlags, Handshake, OtherSessionFlag and
// SendPauseMotion are called by the status thread only; SendSegmentBatch, SendSetOut1 and
// SendStopMotion by the feed thread (and the immediate moves of other threads go to ControllerClient directly). An
// implementation serialises its sends itself.

#include <cstddef>

#include "link/ControllerClient.h"
#include "link/WireProtocol.h"

class IMotionLink {
public:
    virtual ~IMotionLink() = default;

    // --- Status thread ---
    virtual bool RequestStatus() = 0;
    // Reads one datagram without waiting.
    virtual PollResult PollStatus(ControllerStatus& out) = 0;
    // True: the board lost the session; run Handshake now.
    virtual bool CheckSessionFlags() = 0;
    virtual bool Handshake() = 0;
    virtual bool OtherSessionFlag() const = 0;
    // The board's counters beside the status while a job runs (DiagRequest); TakeDiag takes
    // the oldest reply the polls kept (false when none is left). A link that cannot ask for them (the recording fakes)
    // says so with ReportsBoardCounters, and the lost-entry watch stays off.
    virtual bool ReportsBoardCounters() const { return false; }
    virtual bool RequestDiag() { return false; }
    virtual bool TakeDiag(BoardDiag& /*out*/) { return false; }
    // The number the next packet will get (0 when the link does not number packets).
    virtual uint32_t NextPacketNumber() { return 0; }
    // Statuses carry the number of the request they answer (the recording fakes may not).
    virtual bool NumbersPackets() const { return false; }
    // Holds the board (PauseMotion) when the lost-entry watch found entries missing.
    virtual bool SendPauseMotion() { return false; }
    // ControllerClient::UnansweredExchanges: the link's own requests (the connect's hellos and
    // GetConfig, a handshake after a loss) that got no reply.
    virtual uint32_t UnansweredExchanges() const { return 0; }

    // --- Feed thread ---
    // Sends min(count, 16) entries and writes the segment number of each into `entries`. True
    // only when the whole packet went out.
    virtual bool SendSegmentBatch(SegmentEntry* entries, size_t count) = 0;
    virtual bool SendSetOut1(bool on) = 0;
    virtual bool SendStopMotion() = 0;
    // The feed step's stop fence (ControllerClient::OpenStopFence): opened before the step
    // reads its run flags; while open, a batch or an output switched on is refused once a stop
    // went out, and StopFenceCrossed tells a refusal from a failed send.
    virtual void OpenStopFence() {}
    virtual void CloseStopFence() {}
    virtual bool StopFenceCrossed() const { return false; }
    // ControllerClient::NumberMemoryResets (0: a link whose board never forgets).
    virtual uint32_t NumberMemoryResets() const { return 0; }
};

class ControllerMotionLink final : public IMotionLink {
public:
    explicit ControllerMotionLink(ControllerClient& client) : client_(client) {}

    bool RequestStatus() override;
    PollResult PollStatus(ControllerStatus& out) override;
    bool CheckSessionFlags() override;
    bool Handshake() override;
    bool OtherSessionFlag() const override;
    bool ReportsBoardCounters() const override { return true; }
    bool RequestDiag() override { return client_.SendDiagRequest(); }
    bool TakeDiag(BoardDiag& out) override { return client_.TakeDiag(out); }
    uint32_t NextPacketNumber() override { return client_.TakePacketNumbers(0); }
    bool NumbersPackets() const override { return true; }
    bool SendPauseMotion() override;
    bool SendSegmentBatch(SegmentEntry* entries, size_t count) override;
    bool SendSetOut1(bool on) override;
    bool SendStopMotion() override;
    void OpenStopFence() override { client_.OpenStopFence(); }
    void CloseStopFence() override { client_.CloseStopFence(); }
    bool StopFenceCrossed() const override { return client_.StopFenceCrossed(); }
    uint32_t NumberMemoryResets() const override { return client_.NumberMemoryResets(); }
    uint32_t UnansweredExchanges() const override { return client_.UnansweredExchanges(); }

private:
    ControllerClient& client_;
};
