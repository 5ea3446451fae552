// The real main window over a lossy link against the board simulator: the holds the link cost
// are shown in the banner and told to the operator while the job goes on to the program's end;
// a hole the board went past stops the job, and the banner and the warning name the lines; a
// link lost altogether is told as such, with stale read-outs until the link is back.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "app/WindowRig.h"
#include "core/LogFile.h"
#include "core/TrFormat.h"
#include "core/Translation.h"
#include "link/WireProtocol.h"
#include "ui/controls/ThemePalette.h"

namespace {

using namespace std::chrono_literals;
using Access = MyFrameTestAccess;

constexpr double kPi = 3.14159265358979323846;

// `laps` times round a circle of `count` G1 chords around (radius, 0), from the origin back to
// it.
std::string CircleProgram(int count, double radius, int feed, int laps = 1) {
    std::string text = "G21 G90\n";
    for (int k = 1; k <= count * laps; ++k) {
        const double a = kPi + 2 * kPi * k / count;
        char line[96];
        std::snprintf(line, sizeof line, k == 1 ? "G1 X%.4f Y%.4f F%d\n" : "G1 X%.4f Y%.4f\n",
                      radius + radius * std::cos(a), radius * std::sin(a), feed);
        text += line;
    }
    return text;
}

// The text before the first conversion of a translated format: what every such text starts with.
wxString Lead(const char* key) {
    const wxString text = Tr(key);
    const int at = text.Find('%');
    return at == wxNOT_FOUND ? text : text.Left(at);
}

// The application's diagnostic log, on for one test; its text is printed when the test
// failed (the LINK lines say what the lost-entry watch saw and did).
struct DiagLogOn {
    DiagLogOn() { GetDiagLog().SetEnabled(true); }
    ~DiagLogOn() {
        GetDiagLog().Flush();
        if (::testing::Test::HasFailure()) {
            std::ifstream in(GetDiagLog().Path());
            std::stringstream text;
            text << in.rdbuf();
            std::printf("---- %s\n%s---- end of the log\n", GetDiagLog().Path().c_str(),
                        text.str().c_str());
        }
        GetDiagLog().SetEnabled(false);
    }
};

bool Warned(const WindowRig& rig, const char* key) {
    for (const wxString& w : rig.warnings)
        if (w.Contains(Lead(key))) return true;
    return false;
}

TEST(LinkLossWindow, TheOperatorSeesTheHoldsALossyLinkCostAndTheJobEnds) {
    WindowRig rig;
    const DiagLogOn diagLog;  // in the rig's working folder, read before it goes
    MyFrame& f = rig.Frame();
    ASSERT_TRUE(rig.Connect());
    // Three laps, 720 entries: more than the board's queue holds (256), so batches are still to
    // be sent when the one below is lost, however fast the first ones went out.
    ASSERT_TRUE(rig.LoadProgram(CircleProgram(240, 12, 1200, 3)));
    boardsim::LinkFaults faults;
    faults.lossIn = faults.lossOut = 0.05;
    faults.duplicateIn = faults.duplicateOut = 0.01;
    faults.reorderIn = faults.reorderOut = 0.02;
    rig.Sim().SetFaults(faults);
    ASSERT_TRUE(rig.PumpUntil([&] { return !f.Runtime().LinkTrusted(); }))
        << "the PC sees the loss before the job";

    wxWindow* run = Access::RunButton(f);
    rig.Click(run);
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.SimPosition()[0] > 3; }));
    rig.Sim().LoseNext(TypeByte(PacketType::SegmentBatch), 1);

    // The hold and its re-sending, in the banner while the job goes on; one hold has its own
    // text ("1 holds" it read).
    const auto resumed = [&] {
        const int holds = f.Run().LinkHolds();
        return holds == 1 ? Tr("banner.link_hold_resumed_one")
                          : TrFormat("banner.link_hold_resumed", holds);
    };
    ASSERT_TRUE(rig.PumpUntil([&] {
        return f.Run().LinkHolds() >= 1 && Access::BannerText(f)->GetLabel() == resumed();
    })) << "banner: " << Access::BannerText(f)->GetLabel();
    EXPECT_TRUE(rig.PumpUntil([&] { return Warned(rig, "message.link_holds"); }))
        << "the operator is told once the tail went again";
    EXPECT_TRUE(rig.KeepScreenshot("link-holds"));

    ASSERT_TRUE(rig.PumpUntil([&] {
        return WindowRig::ProgramCompleteBanner(Access::BannerText(f)->GetLabel());
    }, 120s)) << "banner: " << Access::BannerText(f)->GetLabel();
    EXPECT_NEAR(rig.SimPosition()[0], 0, 0.05) << "back at the circle's start";
    EXPECT_NEAR(rig.SimPosition()[1], 0, 0.05);
    EXPECT_EQ(f.Runtime().stop.load(), 0);
    EXPECT_FALSE(Warned(rig, "message.link_hole_fault"));
}

TEST(LinkLossWindow, AHoleTheBoardWentPastStopsTheJobAndTheWindowNamesTheLines) {
    WindowRig rig;
    MyFrame& f = rig.Frame();
    ASSERT_TRUE(rig.Connect());
    std::string text = "G21 G90\n";
    for (int k = 1; k <= 60; ++k) {
        char line[48];
        std::snprintf(line, sizeof line, k == 1 ? "G1 X%.1f F3000\n" : "G1 X%.1f\n", 0.2 * k);
        text += line;
    }
    ASSERT_TRUE(rig.LoadProgram(text));
    rig.Sim().SetTimeFactor(50);
    // The first entry of the job's second batch never arrives (the run's marker goes before the
    // first batch: the board forgot its numbers at the connect); the board, far faster than
    // real time, runs past it.
    rig.Sim().DropSegment(f.Runtime().client.NextSegmentNumber() + 18);

    rig.Click(Access::RunButton(f));
    const wxString fault = Lead("banner.link_hole_fault");
    ASSERT_TRUE(rig.PumpUntil([&] { return Access::BannerText(f)->GetLabel().StartsWith(fault); }))
        << "banner: " << Access::BannerText(f)->GetLabel();
    EXPECT_TRUE(Warned(rig, "message.link_hole_fault"));
    EXPECT_EQ(f.Runtime().stop.load(), 1);
    EXPECT_TRUE(rig.PumpUntil([&] { return rig.SimIdle(); }));
    EXPECT_TRUE(rig.PumpUntil([&] { return Access::RunButton(f)->GetLabel() == Tr("button.run"); }));
    EXPECT_TRUE(rig.KeepScreenshot("link-hole-fault"));
}

// A link lost during a job or while idle. Regression: the first box said the stop was not
// confirmed "before disconnecting", as if the operator had disconnected; the banner went empty;
// the read-outs kept their old values with nothing to say they were old.
TEST(LinkLossWindow, ALostLinkIsToldAsSuchAndTheReadoutsAreStaleUntilTheNextStatus) {
    const struct {
        const char* name;
        bool job;
        const char* box;
    } cases[] = {
        {"during a job", true, "message.controller_connection_lost_busy"},
        {"idle", false, "message.controller_connection_lost"},
    };
    WindowRig rig;
    MyFrame& f = rig.Frame();
    wxWindow* banner = Access::BannerText(f);
    const auto readoutsIn = [&](const wxColour& colour) {
        for (int axis = 0; axis < 4; ++axis)
            if (Access::Readout(f, axis)->GetForegroundColour() != colour) return false;
        return true;
    };
    ASSERT_TRUE(rig.Connect());
    for (const auto& c : cases) {
        if (c.job) {
            ASSERT_TRUE(rig.LoadProgram("G21 G90\nG1 X100 F600\nM30\n"));
            rig.Click(Access::RunButton(f));
            ASSERT_TRUE(rig.PumpUntil([&] { return rig.SimPosition()[0] > 3; })) << c.name;
        }
        rig.asked.clear();
        rig.warnings.clear();
        boardsim::LinkFaults silent;
        silent.lossIn = silent.lossOut = 1.0;
        rig.Sim().SetFaults(silent);

        ASSERT_TRUE(rig.PumpUntil([&] { return !rig.asked.empty(); })) << c.name << ": a box";
        EXPECT_EQ(rig.asked.size(), 1u) << c.name << ": one box for one loss";
        EXPECT_EQ(rig.asked[0], Tr(c.box)) << c.name;
        EXPECT_FALSE(Warned(rig, "banner.disconnect_stop_not_confirmed")) << c.name;
        EXPECT_FALSE(Warned(rig, "banner.disconnect_stop_not_sent")) << c.name;
        EXPECT_EQ(f.Runtime().connected.load(), 0) << c.name;
        EXPECT_EQ(banner->GetLabel(), Tr("banner.controller_link_lost")) << c.name;
        EXPECT_TRUE(readoutsIn(ThemePalette::DroStaleText)) << c.name << ": stale read-outs";
        rig.PumpFor(300ms);
        EXPECT_EQ(banner->GetLabel(), Tr("banner.controller_link_lost")) << c.name << ": it stays";
        if (c.job) {
            EXPECT_TRUE(rig.KeepScreenshot("link-lost"));
        }

        // The link back: the next status makes the read-outs the board's again.
        rig.Sim().SetFaults(boardsim::LinkFaults{});
        ASSERT_TRUE(rig.Connect()) << c.name;
        EXPECT_TRUE(rig.PumpUntil([&] { return readoutsIn(ThemePalette::DroText); })) << c.name;
        EXPECT_TRUE(rig.PumpUntil([&] {
            double x = -1;
            Access::Readout(f, 0)->GetValue().ToCDouble(&x);
            return std::abs(x - rig.SimPosition()[0]) < 0.1;
        })) << c.name;
        EXPECT_TRUE(rig.PumpUntil([&] { return banner->GetLabel() == Tr("banner.idle"); }))
            << c.name << ": " << banner->GetLabel();
        if (c.job) {
            EXPECT_TRUE(rig.KeepScreenshot("link-back"));
        }
    }
}

// Output 1 lit at a standing board when the link goes. Silent for a second, then back: output 1
// goes off at the return and the box tells what the status then showed. Silent for longer than
// the PC keeps sending: the box says that a standing controller keeps its outputs (the torch may
// still be on), and the next Connect switches output 1 off and says so. Regression: the box
// claimed that the controller switches its outputs off by itself once the PC falls silent (a
// standing one does not), nothing was sent at the link's return, and the connect left the torch
// on under a "Ready" banner.
TEST(LinkLossWindow, OutputOneLitWhenTheLinkGoesIsSwitchedOffAtItsReturnOrAtTheNextConnect) {
    WindowRig rig;
    MyFrame& f = rig.Frame();
    ASSERT_TRUE(rig.Connect());
    wxWindow* out1 = Access::OutputButton(f, 1);
    const auto lit = [&] { return rig.Sim().State().outputs[0]; };
    const auto light = [&] {
        rig.Click(out1);
        return rig.PumpUntil([&] { return lit() && f.Runtime().output1On.load() != 0; });
    };

    ASSERT_TRUE(light());
    rig.asked.clear();
    rig.Sim().SilenceLinkFor(1000);
    ASSERT_TRUE(rig.PumpUntil([&] { return !rig.asked.empty(); }));
    EXPECT_EQ(rig.asked[0], Tr("message.controller_connection_lost_stopped"));
    EXPECT_FALSE(lit()) << "switched off at the link's return";
    EXPECT_TRUE(rig.KeepScreenshot("link-back-output-off"));

    ASSERT_TRUE(rig.Connect());
    ASSERT_TRUE(light());
    rig.asked.clear();
    rig.warnings.clear();
    boardsim::LinkFaults silent;
    silent.lossIn = silent.lossOut = 1.0;
    rig.Sim().SetFaults(silent);
    ASSERT_TRUE(rig.PumpUntil([&] { return !rig.asked.empty(); }));
    EXPECT_EQ(rig.asked[0], Tr("message.controller_connection_lost_busy"));
    EXPECT_TRUE(lit()) << "nothing reached the board";
    EXPECT_TRUE(rig.KeepScreenshot("link-lost-output-lit"));

    rig.Sim().SetFaults(boardsim::LinkFaults{});
    ASSERT_TRUE(rig.Connect());
    EXPECT_FALSE(lit()) << "the connect switched it off";
    EXPECT_TRUE(rig.PumpUntil([&] { return Warned(rig, "banner.connect_output1_switched_off"); }));
    EXPECT_TRUE(rig.PumpUntil([&] { return f.Runtime().output1On.load() == 0; }));
    rig.PumpFor(300ms);
    EXPECT_TRUE(rig.KeepScreenshot("connect-switched-output-off"));
}

}  // namespace
