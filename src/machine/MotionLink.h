#pragma once
// The board link as the status and feed threads use it: exactly the operations they need, so
// that tests can record what would go on the wire. ControllerMotionLink is the product's
// adapter over ControllerClient.
//
// Threads: RequestStatus, PollStatus, CheckSessionFlags, Handshake and OtherSessionFlag are
// called by the status thread only; SendSegmentBatch, SendSetOut1 and SendStopMotion by the
// feed thread (and the immediate moves of other threads go to ControllerClient directly). An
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

    // --- Feed thread ---
    // Sends min(count, 16) entries and writes the segment number of each into `entries`. True
    // only when the whole packet went out.
    virtual bool SendSegmentBatch(SegmentEntry* entries, size_t count) = 0;
    virtual bool SendSetOut1(bool on) = 0;
    virtual bool SendStopMotion() = 0;
};

class ControllerMotionLink final : public IMotionLink {
public:
    explicit ControllerMotionLink(ControllerClient& client) : client_(client) {}

    bool RequestStatus() override;
    PollResult PollStatus(ControllerStatus& out) override;
    bool CheckSessionFlags() override;
    bool Handshake() override;
    bool OtherSessionFlag() const override;
    bool SendSegmentBatch(SegmentEntry* entries, size_t count) override;
    bool SendSetOut1(bool on) override;
    bool SendStopMotion() override;

private:
    ControllerClient& client_;
};
