/*
 * Sends one record as a standalone Move packet: the feed thread's fallback rule gives the speed,
 * SingleMoveEntry flattens the profile when the record has no planned speeds, and
 * SendSingleSegment numbers and sends it.
 */
#include "machine/SingleMove.h"

double SingleMoveSpeed(const MotionSegment& record, const FeedInputs& feed,
                       const PlannerLimits& limits) {
    // The same rule as the feed thread's fallback for unplanned records.
    return FallbackSpeed(record, feed, limits);
}

SegmentEntry SingleMoveEntry(const MotionSegment& record, double speed) {
    SegmentEntry e = ForwardEntry(record, speed);
    // No planned speeds: the move starts and ends at rest.
    if (!HasPlannedSpeeds(record)) {
        e.entrySpeed = 0;
        e.exitSpeed = 0;
        e.cruiseSpeed = static_cast<float>(speed);
    }
    return e;
}

bool SendSingleSegment(ControllerClient& client, MotionSegment& record, const FeedInputs& feed,
                       const PlannerLimits& limits) {
    if (!client.IsOpen()) return false;
    SegmentEntry entry = SingleMoveEntry(record, SingleMoveSpeed(record, feed, limits));
    const uint32_t sequence = client.NextPacketNumber();
    entry.number = client.NextSegmentNumber();
    if (!client.SendLoadSegment(EncodeMove(sequence, entry))) return false;
    // Set only after a successful send, so a failed send leaves the record unchanged.
    record.segmentNumber = entry.number;
    return true;
}
