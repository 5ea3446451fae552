#pragma once
// One straight record sent as one Move packet, outside a planned program: the logic behind
// MyFrame::SendSegment (MDI in pause, go to zero, the safe-height legs, macro moves).
//
// Any thread that may send (UI, macro); it only calls the client's thread-safe sends.

#include "link/ControllerClient.h"
#include "machine/FeedSpeeds.h"
#include "gcode/MotionSegment.h"
#include "gcode/PlannerLimits.h"

// The speed (mm/s) of a single move: a feed move its cruise speed when positive, else the
// programmed feed (at least 1 mm/min); a rapid the axis-limited speed; at least 1/60 mm/s.
double SingleMoveSpeed(const MotionSegment& record, const FeedInputs& feed,
                       const PlannerLimits& limits);

// The entry of a single move: the record's planned speeds when it has any, else entry and exit
// 0 and cruise `speed`. Segment number 0 (the caller numbers it).
SegmentEntry SingleMoveEntry(const MotionSegment& record, double speed);

// Sends the record as one Move packet with fresh packet and segment numbers through the
// client's motion gate. True when it went out; the record's segment number is then the number
// used. False when the link is closed, refused or short; the caller reports it (the window's
// "log.segment_send_error" warning).
bool SendSingleSegment(ControllerClient& client, MotionSegment& record, const FeedInputs& feed,
                       const PlannerLimits& limits);
