// The safe-Z move and go to zero.

#include "job/RunControlTable.h"

namespace runcontroltest {
namespace {

struct Instance : RunControlFixture {
    void TestBody() override {}
};

// The travel legs went out after the rise to safe Z had failed.
TEST(ImmediateMoves, MoveToPointStopsAtTheFirstFailedLeg) {
    struct Case {
        const char* name;
        int failAt;
        const char* sent;
        bool result;
    } cases[] = {
        {"all legs", -1, "Move(0,0,5) Move(10,20,5) Move(10,20,1)", true},
        {"the rise fails", 0, "Move(0,0,5)!", false},
        {"the travel fails", 1, "Move(0,0,5) Move(10,20,5)!", false},
        {"the descent fails", 2, "Move(0,0,5) Move(10,20,5) Move(10,20,1)!", false},
    };
    for (const Case& c : cases) {
        Instance f;
        f.runLink.failMoveAt = c.failAt;
        EXPECT_EQ(f.rc.MoveToPoint(0, 0, 0, 10, 20, 1), c.result) << c.name;
        EXPECT_EQ(Join(f.runLink.sent), c.sent) << c.name;
        EXPECT_EQ(f.warnings.size(), c.result ? 0u : 1u) << c.name;
        EXPECT_EQ(f.rc.movedByHand.load(), 1) << c.name;
    }
    Instance f;
    f.runtime.connected = 0;
    EXPECT_FALSE(f.rc.MoveToPoint(0, 0, 0, 10, 20, 1));
    EXPECT_TRUE(f.runLink.sent.empty());
}

void At10(RunControlFixture& f) {
    f.Status({.flags = kIdle, .x = 10, .y = 5, .z = -1});
    f.Forget();
}
void PausedAt10(RunControlFixture& f) {
    f.RunningJob(runtimetest::Line(4));
    f.rc.OnBtnPauseClicked();
    f.Status({.flags = kHeld, .active = 2, .lastExec = 1, .x = 10, .y = 5, .z = -1});
    f.Forget();
}
void RunningAt10(RunControlFixture& f) {
    f.RunningJob(runtimetest::Line(4));
    At10(f);
    f.Status({.flags = kMoving, .active = 2, .x = 10, .y = 5, .z = -1});
    f.Forget();
}
void EStopAt10(RunControlFixture& f) {
    f.Status({.flags = kIdle, .safety = kSafetyEStop, .x = 10, .y = 5, .z = -1});
    f.Forget();
}

TEST(ImmediateMoves, GoToZero) {
    const char* idle =
        "run=0 stop=0 paused=0 pausePend=0 resumePend=0 stopPend=0 resetPend=0 reverse=0 "
        "feedEnable=1";
    const char* paused =
        "run=1 stop=0 paused=1 pausePend=0 resumePend=0 stopPend=0 resetPend=0 reverse=0 "
        "feedEnable=0";
    struct Case {
        Row row;
        const char* box;
        int queueFlushed;
    };
    const Case cases[] = {
        {{"idle: rise, travel, descend", At10, {P(Btn::GoToZero)},
          {"Move(10,5,5)", "Move(0,0,5)", "Move(0,0,0)"}, idle, {}, "banner.moving_to_zero"},
         "message.goto_zero_confirm", 0},
        {{"paused: the queue is flushed first and the job kept", PausedAt10, {P(Btn::GoToZero)},
          {"QueueFlush", "Move(10,5,5)", "Move(0,0,5)", "Move(0,0,0)"}, paused, {},
          "banner.moving_to_zero"},
         "message.goto_zero_confirm", 1},
        {{"running: refused", RunningAt10, {P(Btn::GoToZero)}, {},
          "run=1 stop=0 paused=0 pausePend=0 resumePend=0 stopPend=0 resetPend=0 reverse=0 "
          "feedEnable=1",
          {}, ""},
         "message.goto_zero_stop_or_pause", 0},
        {{"declined", At10, {P(Btn::GoToZero)}, {}, idle, {}, "", {wxNO}},
         "message.goto_zero_confirm", 0},
        {{"E-stop: silently nothing", EStopAt10, {P(Btn::GoToZero)}, {},
          "run=0 stop=1 paused=0 pausePend=0 resumePend=0 stopPend=0 resetPend=0 reverse=0 "
          "feedEnable=0",
          {}, ""},
         "", 0},
    };
    for (const Case& c : cases) {
        Check(c.row, [&](RunControlFixture& f) {
            if (*c.box) {
                ASSERT_EQ(f.view.boxes.size(), 1u) << c.row.name;
                EXPECT_EQ(f.view.boxes[0], c.box) << c.row.name;
            } else {
                EXPECT_TRUE(f.view.boxes.empty()) << c.row.name;
            }
            EXPECT_EQ(f.runtime.queueFlushed, c.queueFlushed) << c.row.name;
        });
    }

    // A failed leg stops the move with the box of that leg's axis.
    struct Fail {
        int at;
        const char* sent;
        const char* box;
    } fails[] = {
        {0, "Move(10,5,5)!", "message.send_z_movement_error"},
        {1, "Move(10,5,5) Move(0,0,5)!", "message.send_x_movement_error"},
    };
    for (const Fail& c : fails) {
        Instance f;
        At10(f);
        f.runLink.failMoveAt = c.at;
        f.rc.OnBtnGoToZero();
        EXPECT_EQ(Join(f.runLink.sent), c.sent);
        EXPECT_EQ(f.view.boxes.back(), c.box);
        EXPECT_EQ(f.view.LastBanner(), "");
    }
}

// A go to zero from a pause: until a status after it shows the board idle, neither Resume nor
// Reverse goes out (the window offered both while the machine still travelled to zero, and a
// Resume there would restart the job from wherever the travel stood).
TEST(ImmediateMoves, AGoToZeroFromAPauseHoldsResumeAndReverseUntilTheBoardIsIdle) {
    Instance f;
    PausedAt10(f);
    f.runtime.statusRounds = 10;
    f.rc.OnBtnGoToZero();
    ASSERT_EQ(Join(f.runLink.sent), "QueueFlush Move(10,5,5) Move(0,0,5) Move(0,0,0)");
    EXPECT_TRUE(f.rc.GoToZeroMoving());
    f.Forget();
    f.runtime.statusRounds = 11;  // the status of the send's round: taken before the board had it
    f.runtime.boardFlags = kIdle;
    EXPECT_TRUE(f.rc.GoToZeroMoving());
    f.rc.OnBtnReverseClicked();
    f.rc.OnBtnPauseClicked();  // Resume
    EXPECT_TRUE(f.runLink.sent.empty()) << Join(f.runLink.sent);
    EXPECT_EQ(f.runtime.paused.load(), 1) << "still paused";

    f.runtime.statusRounds = 12;  // a later status: the board idle at zero
    EXPECT_FALSE(f.rc.GoToZeroMoving());
    f.runtime.boardFlags = kMoving;
    EXPECT_FALSE(f.rc.GoToZeroMoving()) << "latched off: later motion is no go to zero";
}

}  // namespace
}  // namespace runcontroltest
