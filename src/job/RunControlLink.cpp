/*
 * The two ControllerRunLink sends that need more than one client call: the output number picks its
 * SetOut command, and an immediate move goes through SendSingleSegment.
 */
#include "job/RunControlLink.h"

#include "machine/SingleMove.h"

bool ControllerRunLink::SendSetOutput(int output, bool on) {
    // Only outputs 1, 2 and 3 exist; any other number sends nothing and reports false, as an
    // unsent packet would.
    switch (output) {
        case 1: return client_.SendSetOut1(on);
        case 2: return client_.SendSetOut2(on);
        case 3: return client_.SendSetOut3(on);
        default: return false;
    }
}

bool ControllerRunLink::SendSingleMove(MotionSegment& record, const FeedInputs& feed,
                                       const PlannerLimits& limits) {
    return SendSingleSegment(client_, record, feed, limits);
}
