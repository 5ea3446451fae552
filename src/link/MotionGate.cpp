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
    return CheckMotionAllowed(rateLimited,
                              SessionGateFlags{link.OtherSessionFlag(), link.SessionLostFlag(),
                                               link.LastSigningKeyReport().outcome ==
                                                   SigningKeyReport::Outcome::Refused},
                              view);
}

bool MotionGate::CheckMotionAllowed(bool rateLimited, SessionGateFlags flags,
                                    IMotionGateView& view) {
    // A refused key blocks motion from the connect on, before any status shows the board's
    // session byte.
    if (!flags.otherSession && !flags.sessionLost && !flags.keyRefused) return true;
    const int64_t now = now_();
    if (rateLimited && now - lastBoxMs_ < kBoxIntervalMs) return false;
    lastBoxMs_ = now;
    if (flags.otherSession || flags.keyRefused)
        view.ShowMessageBox(flags.keyRefused ? kKeyRefusedMessageKey : kMessageKey, kCaptionKey,
                            kStyleOkExclamation);
    return false;
}
