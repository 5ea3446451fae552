#pragma once
// The table form of the run-control tests: a row starts from a named situation, applies
// statuses, button presses, clock advances and feed steps in order, and expects the commands
// sent, the run flags, the "FSM" transitions and the last banner.

#include "job/RunControlTestFakes.h"

namespace runcontroltest {

enum class Btn { Run, Pause, Reverse, RunFromLine, GoToZero, Mdi };

struct Ev {
    char kind = 'S';  // S status, P press, T clock advance (ms), F feed step
    Board board{};
    Btn button = Btn::Run;
    int ms = 0;
};
inline Ev S(Board b) { return {'S', b}; }
inline Ev P(Btn b) { return {'P', {}, b}; }
inline Ev T(int ms) { return {'T', {}, Btn::Run, ms}; }
// A feed step with this credit.
inline Ev F(int credit = 255) { return {'F', {}, Btn::Run, credit}; }

using SetupFn = void (*)(RunControlFixture&);

struct Row {
    const char* name;
    SetupFn setup;
    std::vector<Ev> events;
    std::vector<std::string> sent;
    std::string flags;
    std::vector<std::string> fsm;
    std::string banner;  // "" = not checked
    std::deque<int> answers = {};  // box answers after the setup (default: Yes / OK)
};

inline void Press(RunControlFixture& f, Btn b) {
    switch (b) {
        case Btn::Run: f.rc.OnBtnRunClicked(); break;
        case Btn::Pause: f.rc.OnBtnPauseClicked(); break;
        case Btn::Reverse: f.rc.OnBtnReverseClicked(); break;
        case Btn::RunFromLine: f.rc.OnBtnRunFromLine(); break;
        case Btn::GoToZero: f.rc.OnBtnGoToZero(); break;
        case Btn::Mdi: f.rc.ExecuteMdi(); break;
    }
    f.rc.JoinPlanning();
    f.view.RunQueued();
}

inline void Apply(RunControlFixture& f, const std::vector<Ev>& events) {
    for (const Ev& e : events) {
        switch (e.kind) {
            case 'S': f.Status(e.board); break;
            case 'P': Press(f, e.button); break;
            case 'T': f.view.nowMs += e.ms; break;
            case 'F': f.runtime.FeedStep(e.ms); break;
        }
    }
}

// Applies the row and checks it; `extra` checks more of the outcome.
template <class Extra>
void Check(const Row& row, Extra extra) {
    struct Instance : RunControlFixture {
        void TestBody() override {}
    } f;
    if (row.setup) row.setup(f);
    f.view.answers = row.answers;
    Apply(f, row.events);
    EXPECT_EQ(Join(f.runLink.sent), Join(row.sent)) << row.name;
    EXPECT_EQ(f.Flags(), row.flags) << row.name;
    EXPECT_EQ(Join(f.Fsm()), Join(row.fsm)) << row.name;
    if (!row.banner.empty()) {
        EXPECT_EQ(f.view.LastBanner(), row.banner) << row.name;
    }
    extra(f);
}
inline void Check(const Row& row) {
    Check(row, [](RunControlFixture&) {});
}

// The flags of a job that runs, and of one that stands paused, as Flags() prints them.
inline constexpr const char* kRunning =
    "run=1 stop=0 paused=0 pausePend=0 resumePend=0 stopPend=0 resetPend=0 reverse=0 "
    "feedEnable=1";
inline constexpr const char* kPaused =
    "run=1 stop=0 paused=1 pausePend=0 resumePend=0 stopPend=0 resetPend=0 reverse=0 "
    "feedEnable=0";

}  // namespace runcontroltest
