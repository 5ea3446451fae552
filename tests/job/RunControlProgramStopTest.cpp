// The program stops of the feed: M0, M1 and M60, and M6 without an M6 macro, stop the job as a
// pause does once the board has run everything before them, with a banner that names the line
// and asks for Resume; the resume goes on after the stop. An M6 with its macro and any other M
// code go straight on.

#include "job/RunControlTable.h"

#include <string>
#include <vector>

#include "core/TrFormat.h"
#include "core/Translation.h"

namespace runcontroltest {
namespace {

using runtimetest::Line;
using runtimetest::MItem;

TEST(RunControlProgramStop, StopCodesPauseWithTheirLineAndTheResumeGoesOnAfterThem) {
    TranslationTable["banner.program_stop"] = "stop M%d at %d: %s";
    TranslationTable["banner.tool_change_stop"] = "tool %s at %d: %s";
    TranslationTable["banner.tool_change_no_t"] = "no T";
    struct Case {
        const char* name;
        const char* program;  // its record 2 (file line 3) holds the M code of the item
        int code;
        bool m6Macro;         // an M6 macro exists
        const char* banner;   // "" : no stop
    } cases[] = {
        {"M0", "G1 X1\nG1 X2\nM0 (turn the sheet)\nG1 X4", 0, false,
         "stop M0 at 3: M0 (turn the sheet)"},
        {"M1 stops too", "G1 X1\nG1 X2\nM1\nG1 X4", 1, false, "stop M1 at 3: M1"},
        {"M60", "G1 X1\nG1 X2\nM60\nG1 X4", 60, false, "stop M60 at 3: M60"},
        {"M6 without its macro: the T word in force", "T3\nG1 X2\nM6\nG1 X4", 6, false,
         "tool T3 at 3: M6"},
        {"M6 with the T on its line", "G1 X1\nG1 X2\nT5 M6\nG1 X4", 6, false, "tool T5 at 3: T5 M6"},
        {"M6 without any T", "G1 X1\nG1 X2\nM6\nG1 X4", 6, false, "tool no T at 3: M6"},
        {"M6 with its macro goes on", "G1 X1\nG1 X2\nM6\nG1 X4", 6, true, ""},
        {"M8 goes on", "G1 X1\nG1 X2\nM8\nG1 X4", 8, false, ""},
    };
    for (const Case& c : cases) {
        struct Instance : RunControlFixture {
            void TestBody() override {}
        } f;
        if (c.m6Macro) f.host.macros[6].exists = true;
        f.LoadProgram(c.program);
        auto list = Line(2);
        MotionSegment stop = MItem(c.code);
        stop.line = 2;
        list.push_back(stop);
        for (const auto& r : Line(2, 2)) list.push_back(r);
        f.RunningJob(list);
        f.BoardCaughtUp();
        f.batchMark = f.link.Batches().size();
        f.Feed();  // the feed thread at the M item, the board standing after everything sent
        const bool stops = c.banner[0] != 0;
        if (!stops) {
            EXPECT_EQ(f.NewEntries().size(), 2u) << c.name << ": the job goes on";
            EXPECT_EQ(f.Flags(), kRunning) << c.name;
            EXPECT_TRUE(f.rc.ProgramStopBanner().empty()) << c.name;
            continue;
        }
        EXPECT_TRUE(f.NewEntries().empty()) << c.name << ": nothing after the stop is sent";
        // The PauseMotion goes out at the first status; the 800 ms rule settles the pause.
        for (int k = 0; k < 3; ++k) {
            f.Status({.flags = kIdle, .lastExec = 2, .x = 2});
            f.view.nowMs += 800;
        }
        EXPECT_EQ(f.Flags(), kPaused) << c.name;
        EXPECT_EQ(f.view.LastBanner(), c.banner) << c.name;
        EXPECT_EQ(f.rc.ProgramStopBanner().utf8_string(), c.banner) << c.name;

        // Resume: the job goes on from the record after the stop, and the banner is the run's.
        f.batchMark = f.link.Batches().size();
        f.rc.OnBtnPauseClicked();
        f.Status({.flags = kIdle, .lastExec = 2, .x = 2});
        f.Feed();
        std::vector<float> starts;
        for (const auto& e : f.NewEntries()) starts.push_back(e.startX);
        EXPECT_EQ(starts, (std::vector<float>{2, 3})) << c.name;
        EXPECT_EQ(f.Flags(), kRunning) << c.name;
        EXPECT_TRUE(f.rc.ProgramStopBanner().empty()) << c.name << ": the stop's banner ended";
    }
    TranslationTable.clear();
}

}  // namespace
}  // namespace runcontroltest
