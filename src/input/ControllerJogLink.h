#pragma once
// The product's IJogLink over ControllerClient. The single move goes through the window's
// MyFrame::SendSegment (it reports its own failure), handed in as a function.
//
// UI thread (SetSpindle also from the feed thread through ExecuteMcode; the client serialises).

#include <functional>

#include "input/JogInterfaces.h"

class ControllerJogLink final : public IJogLink {
public:
    using SendSegmentFunction = std::function<bool(MotionSegment&)>;

    ControllerJogLink(ControllerClient& client, SendSegmentFunction sendSegment)
        : client_(client), sendSegment_(std::move(sendSegment)) {}

    bool IsOpen() const override { return client_.IsOpen(); }
    bool MotionBlocked(const char* commandName) override {
        return client_.MotionBlocked(commandName);
    }
    bool SendJog(Axis axis, int8_t direction, double speedMmMin) override {
        return client_.SendJog(axis, direction, speedMmMin);
    }
    int SendJogSteps(Axis axis, int8_t direction, uint16_t steps, double speedMmS) override;
    bool SendSimple(PacketType type) override { return client_.SendSimple(TypeByte(type)); }
    bool SendSetOutput(int output, bool on) override;
    int SendSetSpindle(uint16_t permille) override { return client_.SendSetSpindle(permille); }
    bool SendFeedOverride(uint16_t percent) override { return client_.SendFeedOverride(percent); }
    bool SendSetAxisPosition(Axis axis, double positionMm) override {
        return client_.SendSetAxisPosition(axis, positionMm);
    }
    bool SendSegment(MotionSegment& record) override {
        return sendSegment_ && sendSegment_(record);
    }
    ControllerStatus LastStatus() const override { return client_.LastStatus(); }

private:
    ControllerClient& client_;
    SendSegmentFunction sendSegment_;
};
