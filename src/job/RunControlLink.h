#pragma once
// The board link as run control uses it: the commands of the run buttons, the status handling
// and the immediate moves, the latest status, and the packet counter that tells which statuses
// are newer than a motion packet. ControllerRunLink is the product's adapter over
// ControllerClient; tests record the commands instead.
//
// UI thread (the planning thread never sends). Each send is true only when the packet went out.

#include <cstdint>

#include "link/ControllerClient.h"
#include "link/WireProtocol.h"
#include "machine/FeedSpeeds.h"
#include "gcode/MotionSegment.h"
#include "gcode/PlannerLimits.h"

class IRunLink {
public:
    virtual ~IRunLink() = default;

    virtual bool IsOpen() const = 0;
    // PauseMotion, StopMotion, ResetController, QueueFlush (header-only packets).
    virtual bool SendSimple(PacketType type) = 0;
    virtual bool SendResumeMotion() = 0;
    virtual bool SendArmResumeAccel() = 0;
    // Output 1, 2 or 3.
    virtual bool SendSetOutput(int output, bool on) = 0;
    // One straight record as one Move packet; on success the record carries its number.
    virtual bool SendSingleMove(MotionSegment& record, const FeedInputs& feed,
                                const PlannerLimits& limits) = 0;

    // The board reports no spindle speed: a spindle off is confirmed by sending it again. The
    // packet number of the last SetSpindle 0 sent (by anyone) while no other speed followed it,
    // else 0; and SetSpindle 0 once more, only while it is still the last speed sent.
    virtual uint32_t SpindleOffPacket() const = 0;
    virtual bool RepeatSpindleOff() = 0;

    // The board takes no motion from this computer: another computer holds its session, it
    // lost this one's, or the connect refused its signing key or got no session from a board
    // whose key is pinned. Commands that only such a session carries (ResetController) are left
    // out then.
    virtual bool MotionBlocked() const { return false; }

    // The latest accepted status (zero, header type 0, until one arrives).
    virtual ControllerStatus LastStatus() const = 0;
    // The number the next packet will get. A status answers the request whose number it
    // carries, so a status numbered at or after this value was asked for after every packet
    // sent so far.
    virtual uint32_t NextPacketNumber() = 0;
};

class ControllerRunLink final : public IRunLink {
public:
    explicit ControllerRunLink(ControllerClient& client) : client_(client) {}

    bool IsOpen() const override { return client_.IsOpen(); }
    bool SendSimple(PacketType type) override { return client_.SendSimple(TypeByte(type)); }
    bool SendResumeMotion() override { return client_.SendResumeMotion(); }
    bool SendArmResumeAccel() override { return client_.SendArmResumeAccel(); }
    bool SendSetOutput(int output, bool on) override;
    bool SendSingleMove(MotionSegment& record, const FeedInputs& feed,
                        const PlannerLimits& limits) override;
    uint32_t SpindleOffPacket() const override { return client_.SpindleOffPacket(); }
    bool RepeatSpindleOff() override { return client_.RepeatSpindleOff(); }
    bool MotionBlocked() const override {
        return client_.OtherSessionFlag() || client_.SessionLostFlag() ||
               SigningKeyReport::BlocksMotion(client_.LastSigningKeyOutcome());
    }
    ControllerStatus LastStatus() const override { return client_.LastStatus(); }
    uint32_t NextPacketNumber() override { return client_.TakePacketNumbers(0); }

private:
    ControllerClient& client_;
};
