#include "link/MotionGate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/MessageKindName.h"

namespace {

struct RecordingView : IMotionGateView {
    int ShowMessageBox(const char* messageKey, const char* captionKey, MessageKind kind) override {
        boxes.push_back(std::string(messageKey) + "|" + captionKey + "|" + MessageKindName(kind));
        return 0;
    }
    std::vector<std::string> boxes;
};

struct MotionGateTest : ::testing::Test {
    int64_t nowMs = 1'000'000;
    MotionGate gate{[this] { return nowMs; }};
    RecordingView view;
};

const SessionGateFlags kClear{false, false};
const SessionGateFlags kTaken{true, false};
const SessionGateFlags kLost{false, true};

}  // namespace

TEST_F(MotionGateTest, AllowsMotionOnlyWithBothFlagsClear) {
    EXPECT_TRUE(gate.CheckMotionAllowed(false, kClear, view));
    for (auto key : {SigningKeyReport::Outcome::Pinned, SigningKeyReport::Outcome::Matches})
        EXPECT_TRUE(gate.CheckMotionAllowed(false, {false, false, key}, view));
    EXPECT_FALSE(gate.CheckMotionAllowed(false, kLost, view));
    EXPECT_TRUE(view.boxes.empty()) << "a lost session refuses without a box";
    EXPECT_FALSE(gate.CheckMotionAllowed(false, kTaken, view));
    ASSERT_EQ(1u, view.boxes.size());
    EXPECT_EQ("message.board_session_taken|caption.communication_error|Warning", view.boxes[0]);
}

// The foreign session byte of a board whose key this PC refused, or of a session the board made
// for a hello whose reply was lost, is not another computer's; a board with a pinned key that
// ended the handshake without a session (no hello answered, no session offered, a reply that
// fails its signature) blocks motion without any session byte, each with its own cause.
TEST_F(MotionGateTest, ABlockedBoardKeyNamesItsOwnCause) {
    using Outcome = SigningKeyReport::Outcome;
    struct Case {
        SessionGateFlags flags;
        const char* box;
    } cases[] = {
        {{true, false, Outcome::Refused}, "message.board_key_refused_motion"},
        {{false, false, Outcome::Unanswered}, "message.board_hello_unanswered_motion"},
        {{true, false, Outcome::Unanswered}, "message.board_hello_unanswered_motion"},
        {{false, false, Outcome::Declined}, "message.board_hello_declined_motion"},
        {{false, true, Outcome::Declined}, "message.board_hello_declined_motion"},
        {{false, false, Outcome::SignatureFailed}, "message.board_hello_bad_signature_motion"},
        {{true, false, Outcome::SignatureFailed}, "message.board_hello_bad_signature_motion"},
    };
    for (const Case& c : cases) {
        view.boxes.clear();
        EXPECT_FALSE(gate.CheckMotionAllowed(false, c.flags, view)) << c.box;
        ASSERT_EQ(1u, view.boxes.size()) << c.box;
        EXPECT_EQ(std::string(c.box) + "|caption.communication_error|Warning", view.boxes[0]);
    }
}

TEST_F(MotionGateTest, RateLimitedCallersSeeAtMostOneBoxPer1500Ms) {
    struct Step {
        int64_t atMs;
        bool rateLimited;
        size_t boxesAfter;
    } steps[] = {
        {0, true, 1},    {1499, true, 1}, {1500, true, 2},
        {1600, false, 3},  // a caller without rate limiting always sees the box
        {1700, true, 3},   // ... and its box counts for the limit
    };
    for (const auto& s : steps) {
        nowMs = 1'000'000 + s.atMs;
        EXPECT_FALSE(gate.CheckMotionAllowed(s.rateLimited, kTaken, view)) << s.atMs;
        EXPECT_EQ(s.boxesAfter, view.boxes.size()) << "at " << s.atMs << " ms";
    }
}
