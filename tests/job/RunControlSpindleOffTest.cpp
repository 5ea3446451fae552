// Spindle off under loss: the board reports no spindle speed, so SetSpindle 0 is sent again at
// each status that answers a request made after its latest copy, until five copies went out with
// an answered round after each. A speed sent meanwhile is never overtaken by a repeat.

#include "job/RunControlTestFakes.h"

namespace runcontroltest {
namespace {

struct SpindleOff : RunControlFixture {
    void TestBody() override {}
    int OffCopies() const {
        int n = 0;
        for (const auto& s : runLink.sent) n += s == "SetSpindle=0";
        return n;
    }
    void Fresh(int count) {
        for (int i = 0; i < count; ++i) Status({.flags = kIdle});
    }
};

TEST(RunControlSpindleOff, RepeatedUntilFiveCopiesWentOutOnAnsweredRounds) {
    struct Case {
        const char* what;
        void (*events)(SpindleOff&);
        int copies;  // SetSpindle 0 on the wire, the first included
    } cases[] = {
        {"each answered round sends one more, up to five",
         [](SpindleOff& f) { f.Fresh(10); }, 5},
        {"no status yet: only the first copy", [](SpindleOff&) {}, 1},
        {"two answered rounds: three copies", [](SpindleOff& f) { f.Fresh(2); }, 3},
        {"statuses to requests made before the copy do not count",
         [](SpindleOff& f) {
             for (int i = 0; i < 5; ++i) f.Status({.flags = kIdle, .stale = true});
         },
         1},
        {"a speed sent after it ends the repeats",
         [](SpindleOff& f) {
             f.Fresh(1);
             f.runLink.SpindleSent(500);
             f.Fresh(6);
         },
         2},
        {"a new spindle off is counted from its own first copy",
         [](SpindleOff& f) {
             f.Fresh(2);
             f.runLink.SpindleSent(500);
             f.runLink.SpindleSent(0);
             f.Fresh(10);
         },
         3 + 5},
    };
    for (const Case& c : cases) {
        SpindleOff f;
        f.Status({.flags = kIdle});
        f.Forget();
        f.runLink.SpindleSent(0);  // the jog panel, an M5, an M30
        c.events(f);
        EXPECT_EQ(c.copies, f.OffCopies()) << c.what << ": " << Join(f.runLink.sent);
        if (std::string(c.what).find("speed") != std::string::npos) {
            EXPECT_EQ("SetSpindle=500", f.runLink.sent.back()) << c.what;
        }
    }
}

// A spindle that was never switched off is never sent a spindle off.
TEST(RunControlSpindleOff, NothingIsRepeatedWithoutASpindleOff) {
    SpindleOff f;
    f.runLink.SpindleSent(700);
    f.Fresh(8);
    EXPECT_EQ(0, f.OffCopies()) << Join(f.runLink.sent);
}

}  // namespace
}  // namespace runcontroltest
