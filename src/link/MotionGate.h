#pragma once
// The operator-facing motion gate (MyFrame::CheckMotionAllowed forwards here), asked before Run
// when idle, Run from line, MDI moves, go to zero, jogging from buttons and keys and the probing
// macros. Motion is refused while another computer holds the board's session and while this
// computer's session was lost and is being re-established; only the first case shows a box:
// "message.board_session_taken" (or, when the signing-key check blocks motion, that outcome's own
// box: BlockedKeyTextsFor), at most once per 1500 ms when the caller asks for rate limiting.
//
// GUI-free: the box goes through IMotionGateView, which the main window implements with its
// message-box wrapper. UI thread only.

#include <chrono>
#include <cstdint>
#include <functional>

#include "core/MessageKind.h"
#include "link/ControllerClient.h"

// The operator's texts of a signing-key outcome that blocks motion (SigningKeyReport::
// BlocksMotion); every one nullptr for the other outcomes.
struct BlockedKeyTexts {
    const char* banner = nullptr;      // the run banner while connected, in place of "Ready"
    // Told once at connect, a format of the board identifier; nullptr for a refused key (whose
    // box names the two fingerprints too) and an unreadable pin (whose box names the line):
    // the connect sequence builds those itself.
    const char* connectBox = nullptr;
    const char* motionBox = nullptr;   // the box of a refused move
};
BlockedKeyTexts BlockedKeyTextsFor(SigningKeyReport::Outcome outcome);

class IMotionGateView {
public:
    virtual ~IMotionGateView() = default;
    // Shows a message box through the translating wrapper (message and caption keys, the box's
    // kind) and returns its answer.
    virtual int ShowMessageBox(const char* messageKey, const char* captionKey, MessageKind kind) = 0;
};

// The gate's flags, as the link reports them.
struct SessionGateFlags {
    bool otherSession = false;
    bool sessionLost = false;
    // The latest signing-key check. One that blocks motion (a refused key; a board with a pinned
    // key connected without a session) names its own cause: the foreign session byte such a
    // board may show is the session this PC refused or never got, not another computer's.
    SigningKeyReport::Outcome key = SigningKeyReport::Outcome::None;
};

class MotionGate {
public:
    static constexpr int64_t kBoxIntervalMs = 1500;
    static constexpr const char* kMessageKey = "message.board_session_taken";
    static constexpr const char* kCaptionKey = "caption.communication_error";

    // The clock gives wall-clock milliseconds since 1970; tests pass their own.
    explicit MotionGate(std::function<int64_t()> wallClockMs = {});

    bool CheckMotionAllowed(bool rateLimited, const ControllerClient& link, IMotionGateView& view);
    bool CheckMotionAllowed(bool rateLimited, SessionGateFlags flags, IMotionGateView& view);

private:
    std::function<int64_t()> now_;
    int64_t lastBoxMs_ = 0;
};
