// The real main window at job start against the board simulator: from Run to the first motion
// the run state is Running, the banner says the program runs and the Run button offers Cancel,
// at every round, job after job. It never shows the machine stopped, and the program's start is
// never taken for its end.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include "app/WindowRig.h"
#include "core/Translation.h"
#include "job/RunState.h"

namespace {

using Access = MyFrameTestAccess;

constexpr double kPi = 3.14159265358979323846;

// A circle of `count` G1 chords around (radius, 0), from the origin back to it: the next Run
// needs no checklist box.
std::string CircleProgram(int count, double radius) {
    std::string text = "G21 G90\n";
    for (int k = 1; k <= count; ++k) {
        const double a = kPi + 2 * kPi * k / count;
        char line[96];
        std::snprintf(line, sizeof line, k == 1 ? "G1 X%.4f Y%.4f F3000\n" : "G1 X%.4f Y%.4f\n",
                      radius + radius * std::cos(a), radius * std::sin(a));
        text += line;
    }
    return text;
}

TEST(JobStartWindow, FromRunToTheFirstMotionTheWindowSaysTheJobRuns) {
    WindowRig rig;
    MyFrame& f = rig.Frame();
    ASSERT_TRUE(rig.Connect());
    ASSERT_TRUE(rig.LoadProgram(CircleProgram(400, 3)));

    for (int job = 0; job < 4; ++job) {
        SCOPED_TRACE("job " + std::to_string(job));
        rig.Click(Access::RunButton(f));
        std::set<std::string> states;
        std::set<wxString> banners, runLabels;
        bool programJob = true, seen = false;
        ASSERT_TRUE(rig.PumpUntil([&] {
            // From the first status round after Run (the state before it was the last job's).
            seen = seen || f.Run().CurrentRunState() != RunState::Parado;
            if (seen) {
                states.insert(RunStateName(f.Run().CurrentRunState()));
                banners.insert(Access::BannerText(f)->GetLabel());
                runLabels.insert(Access::RunButton(f)->GetLabel());
                programJob = programJob && f.Runtime().programJob.load() != 0;
            }
            const auto at = rig.SimPosition();
            return seen && std::hypot(at[0], at[1]) > 0.01;
        }));
        if (job == 0) {
            EXPECT_TRUE(rig.KeepScreenshot("job-start"));
        }
        EXPECT_EQ(states, std::set<std::string>{RunStateName(RunState::Corriendo)});
        EXPECT_EQ(banners, std::set<wxString>{Tr("banner.running")});
        EXPECT_EQ(runLabels, std::set<wxString>{Tr("button.cancel")});
        EXPECT_TRUE(programJob) << "the program job ended before its first motion";
        // The job ends as complete, back at the origin.
        ASSERT_TRUE(rig.PumpUntil([&] {
            return f.Run().CurrentRunState() == RunState::Parado && rig.SimIdle();
        })) << "banner: " << Access::BannerText(f)->GetLabel();
        EXPECT_EQ(f.Runtime().stop.load(), 0);
        EXPECT_NEAR(rig.SimPosition()[0], 0, 0.05);
        EXPECT_NEAR(rig.SimPosition()[1], 0, 0.05);
    }
}

}  // namespace
