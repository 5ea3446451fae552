/*
 * Forwards each IMotionLink call to the wrapped ControllerClient. Status, pause and stop requests
 * go out through SendSimple with only their packet's TypeByte, while the other calls hand their
 * arguments straight to the client's matching method.
 */
#include "machine/MotionLink.h"

// Only the send is reported here; the status answering it is read by a later PollStatus.
bool ControllerMotionLink::RequestStatus() {
    return client_.SendSimple(TypeByte(PacketType::RequestStatus));
}

PollResult ControllerMotionLink::PollStatus(ControllerStatus& out) { return client_.PollStatus(out); }

bool ControllerMotionLink::CheckSessionFlags() { return client_.CheckSessionFlags(); }

bool ControllerMotionLink::Handshake() { return client_.Handshake(); }

bool ControllerMotionLink::OtherSessionFlag() const { return client_.OtherSessionFlag(); }

bool ControllerMotionLink::SendPauseMotion() {
    return client_.SendSimple(TypeByte(PacketType::PauseMotion));
}

bool ControllerMotionLink::SendSegmentBatch(SegmentEntry* entries, size_t count) {
    return client_.SendSegmentBatch(entries, count);
}

bool ControllerMotionLink::SendSetOut1(bool on) { return client_.SendSetOut1(on); }

bool ControllerMotionLink::SendStopMotion() {
    return client_.SendSimple(TypeByte(PacketType::StopMotion));
}
