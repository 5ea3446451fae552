#pragma once
// The operator-facing motion gate (MyFrame::CheckMotionAllowed forwards here), asked before Run
// when idle, Run from line, MDI moves, go to zero, jogging from buttons and keys and the probing
// macros. Motion is refused while another computer holds the board's session and while this
// computer's session was lost and is being re-established; only the first case shows a box:
// "message.board_session_taken" (or, when this computer refused the board's signing key,
// "message.board_key_refused_motion"; when a board with a pinned key answered no hello,
// "message.board_hello_unanswered_motion"), at most once per 1500 ms when the caller asks for
// rate limiting.
//
// GUI-free: the box goes through IMotionGateView, which the main window implements with its
// message-box wrapper. UI thread only.

#include <chrono>
#include <cstdint>
#include <functional>

class ControllerClient;

class IMotionGateView {
public:
    virtual ~IMotionGateView() = default;
    // Shows a message box through the translating wrapper (message and caption keys, the
    // toolkit's style flags) and returns its answer.
    virtual int ShowMessageBox(const char* messageKey, const char* captionKey, long style) = 0;
};

// The gate's two flags, as the link reports them.
struct SessionGateFlags {
    bool otherSession = false;
    bool sessionLost = false;
    // The board signed with another key than the one pinned for it: the foreign session byte
    // in its statuses is the session this PC refused, not another computer's.
    bool keyRefused = false;
    // A key is pinned for the board and it answered no hello: connected without a session.
    bool helloUnanswered = false;
};

class MotionGate {
public:
    static constexpr long kStyleOkExclamation = 260;
    static constexpr int64_t kBoxIntervalMs = 1500;
    static constexpr const char* kMessageKey = "message.board_session_taken";
    static constexpr const char* kCaptionKey = "caption.communication_error";
    static constexpr const char* kKeyRefusedMessageKey = "message.board_key_refused_motion";
    static constexpr const char* kHelloUnansweredMessageKey =
        "message.board_hello_unanswered_motion";

    // The clock gives wall-clock milliseconds since 1970; tests pass their own.
    explicit MotionGate(std::function<int64_t()> wallClockMs = {});

    bool CheckMotionAllowed(bool rateLimited, const ControllerClient& link, IMotionGateView& view);
    bool CheckMotionAllowed(bool rateLimited, SessionGateFlags flags, IMotionGateView& view);

private:
    std::function<int64_t()> now_;
    int64_t lastBoxMs_ = 0;
};
