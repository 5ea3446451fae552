/*
 * Maps signing-key outcomes to operator text keys and decides whether a move may start. The
 * ControllerClient overload copies the link's flags into SessionGateFlags and hands them to the
 * flag overload. That overload refuses the move while any flag blocks it and may show a warning
 * box. The injected clock and lastBoxMs_ carry the rate limit from one call to the next.
 */
#include "link/MotionGate.h"

#include "link/ControllerClient.h"

namespace {

// Fallback clock: milliseconds since the Unix epoch from the system clock, which moves if the
// system time is changed.
int64_t SystemMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

BlockedKeyTexts BlockedKeyTextsFor(SigningKeyReport::Outcome outcome) {
    using Outcome = SigningKeyReport::Outcome;
    switch (outcome) {
        case Outcome::Refused:
            return {"banner.motion_blocked_key", nullptr, "message.board_key_refused_motion"};
        case Outcome::Unanswered:
            return {"banner.motion_blocked_hello", "message.board_hello_unanswered",
                    "message.board_hello_unanswered_motion"};
        case Outcome::Declined:
            return {"banner.motion_blocked_declined", "message.board_hello_declined",
                    "message.board_hello_declined_motion"};
        case Outcome::SignatureFailed:
            return {"banner.motion_blocked_signature", "message.board_hello_bad_signature",
                    "message.board_hello_bad_signature_motion"};
        case Outcome::PinUnreadable:
            return {"banner.motion_blocked_key_unreadable", nullptr,
                    "message.board_key_unreadable_motion"};
        case Outcome::None:
        case Outcome::Pinned:
        case Outcome::PinNotStored:
        case Outcome::Matches:
            // Outcomes that do not block motion, and any value not listed, end in a struct whose
            // three texts are all nullptr.
            break;
    }
    return {};
}

MotionGate::MotionGate(std::function<int64_t()> wallClockMs)
    : now_(wallClockMs ? std::move(wallClockMs) : SystemMs) {}

bool MotionGate::CheckMotionAllowed(bool rateLimited, const ControllerClient& link,
                                    IMotionGateView& view) {
    return CheckMotionAllowed(rateLimited,
                              SessionGateFlags{link.OtherSessionFlag(), link.SessionLostFlag(),
                                               link.LastSigningKeyOutcome()},
                              view);
}

bool MotionGate::CheckMotionAllowed(bool rateLimited, SessionGateFlags flags,
                                    IMotionGateView& view) {
    // A signing-key check that blocks motion does so from the connect on, before any status shows
    // the board's session byte.
    const char* keyBox = BlockedKeyTextsFor(flags.key).motionBox;
    // Nothing blocks the move, so it is allowed without reading the clock or touching lastBoxMs_.
    if (!flags.otherSession && !flags.sessionLost && keyBox == nullptr)
        return true;
    const int64_t now = now_();
    // Example: after a box at 10000 ms, a rate-limited call at 11000 ms is refused with no box,
    // and one at 11500 ms shows the box again. Calls without rate limiting always pass this check
    // and still reset the interval.
    if (rateLimited && now - lastBoxMs_ < kBoxIntervalMs) return false;
    lastBoxMs_ = now;
    // The key's own reason first: a board that holds the session this PC refused, or made for a
    // hello whose reply was lost, also shows a foreign session byte.
    const char* message = keyBox != nullptr      ? keyBox
                          : flags.otherSession ? kMessageKey
                                               : nullptr;
    // A lost session alone leaves message nullptr, so motion is refused with no box.
    if (message != nullptr)
        view.ShowMessageBox(message, kCaptionKey, MessageKind::Warning);
    return false;
}
