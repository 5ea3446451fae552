#include "link/MotionGate.h"

#include "link/ControllerClient.h"

namespace {

int64_t SystemMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

MotionGate::MotionGate(std::function<int64_t()> wallClockMs)
    : now_(wallClockMs ? std::move(wallClockMs) : SystemMs) {}

bool MotionGate::CheckMotionAllowed(bool rateLimited, const ControllerClient& link,
                                    IMotionGateView& view) {
    using Outcome = SigningKeyReport::Outcome;
    const Outcome key = link.LastSigningKeyReport().outcome;
    return CheckMotionAllowed(rateLimited,
                              SessionGateFlags{link.OtherSessionFlag(), link.SessionLostFlag(),
                                               key == Outcome::Refused,
                                               key == Outcome::Unanswered},
                              view);
}

bool MotionGate::CheckMotionAllowed(bool rateLimited, SessionGateFlags flags,
                                    IMotionGateView& view) {
    // A refused key or an unanswered hello blocks motion from the connect on, before any status
    // shows the board's session byte.
    if (!flags.otherSession && !flags.sessionLost && !flags.keyRefused && !flags.helloUnanswered)
        return true;
    const int64_t now = now_();
    if (rateLimited && now - lastBoxMs_ < kBoxIntervalMs) return false;
    lastBoxMs_ = now;
    // The key's own reason first: a board that holds the session this PC refused, or made for a
    // hello whose reply was lost, also shows a foreign session byte.
    const char* message = flags.keyRefused        ? kKeyRefusedMessageKey
                           : flags.helloUnanswered ? kHelloUnansweredMessageKey
                           : flags.otherSession    ? kMessageKey
                                                   : nullptr;
    if (message != nullptr)
        view.ShowMessageBox(message, kCaptionKey, kStyleOkExclamation);
    return false;
}
