// The run button and the feed field in the real window against the simulator: a click right
// after the button changed its role starts nothing; a jog is no job (the button keeps Run and a
// click waits for the stop); the feed field follows the override and the display unit.

#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <chrono>
#include <set>
#include <string>

#include "app/JogWindowFixture.h"
#include "core/Translation.h"
#include "core/Units.h"
#include "link/WireProtocol.h"
#include "ui/controls/FlatButton.h"
#include "ui/controls/FlatSlider.h"

namespace {

using namespace std::chrono_literals;
using Access = MyFrameTestAccess;

// The packets of these types the board received after the first `from` of its log.
size_t ReceivedSince(WindowRig& rig, size_t from, std::initializer_list<PacketType> types) {
    const std::vector<boardsim::ReceivedPacket> log = rig.Sim().ReceivedLog();
    size_t n = 0;
    for (size_t i = from; i < log.size(); ++i)
        for (PacketType type : types)
            if (log[i].type == TypeByte(type)) ++n;
    return n;
}

const std::initializer_list<PacketType> kMotionAndOutputs = {
    PacketType::Move,    PacketType::SegmentBatch, PacketType::SetOut1,
    PacketType::SetOut2, PacketType::SetOut3,      PacketType::SetSpindle};

// The pointer on the centre of `control`.
void PointAt(WindowRig& rig, wxWindow* control) {
    const wxRect r = control->GetScreenRect();
    wxUIActionSimulator mouse;
    mouse.MouseMove(r.GetLeft() + r.GetWidth() / 2, r.GetTop() + r.GetHeight() / 2);
    rig.PumpFor(50ms);
}

// The operator's hand rested on Reset while the limit input cleared: the button turned into Run
// under the pointer, and a click 0.3 s later started the program (a rapid, then the torch on).
TEST_F(JogWindowInput, AClickJustAfterResetBecameRunStartsNothing) {
    ASSERT_TRUE(Rig().LoadProgram("G21 G90\nG0 X5\nM3\nG1 X25 F600\nM5\nM30\n"));
    wxWindow* run = Access::RunButton(Frame());
    Rig().Sim().SetInputActive(boardsim::Input::LimitX, true);
    ASSERT_TRUE(Rig().PumpUntil([&] { return run->GetLabel() == Tr("button.reset"); }));
    ASSERT_TRUE(Rig().PumpUntil([&] { return !Access::RunButtonHeld(Frame()); }));
    Frame().Raise();
    PointAt(Rig(), run);

    const size_t before = Rig().Sim().ReceivedLog().size();
    Rig().Sim().SetInputActive(boardsim::Input::LimitX, false);
    ASSERT_TRUE(Rig().PumpUntil([&] { return run->GetLabel() == Tr("button.run"); }));
    const auto changed = WindowRig::Clock::now();
    EXPECT_TRUE(dynamic_cast<FlatButton*>(run)->IsInactive()) << "drawn inactive during the hold";
    Rig().PumpUntil([&] { return WindowRig::Clock::now() - changed >= 300ms; });
    ASSERT_TRUE(Access::RunButtonHeld(Frame()))
        << "the window stalled past the hold: the click would not fall within it";
    wxUIActionSimulator mouse;
    mouse.MouseClick();
    ASSERT_TRUE(Rig().PumpUntil([&] { return !Access::RunButtonHeld(Frame()); }));
    EXPECT_FALSE(dynamic_cast<FlatButton*>(run)->IsInactive());
    EXPECT_EQ(Frame().Runtime().programJob.load(), 0) << "the click in the hold started a job";
    EXPECT_EQ(Frame().Runtime().run.load(), 0);
    EXPECT_EQ(ReceivedSince(Rig(), before, kMotionAndOutputs), 0u)
        << "no segment and no output went out";

    // After the hold, the click runs the program.
    mouse.MouseClick();
    const bool started = Rig().PumpUntil([&] { return SimX() > 1.0; });
    if (!started) {
        for (const wxString& box : Rig().asked) ADD_FAILURE() << "box: " << box;
        const auto log = Rig().Sim().ReceivedLog();
        std::string types;
        for (size_t i = before; i < log.size(); ++i)
            if (log[i].type != TypeByte(PacketType::RequestStatus))
                types += std::to_string(log[i].type) + " ";
        ADD_FAILURE() << "packets: " << types << " run=" << int(Frame().Runtime().run.load())
                      << " stop=" << int(Frame().Runtime().stop.load());
    }
    ASSERT_TRUE(started)
        << "Run starts the program; banner " << Access::BannerText(Frame())->GetLabel()
        << ", boxes " << Rig().asked.size() << " "
        << (Rig().asked.empty() ? wxString() : Rig().asked.back()) << ", enabled "
        << !dynamic_cast<FlatButton*>(run)->IsInactive();
    EXPECT_GT(ReceivedSince(Rig(), before, {PacketType::SegmentBatch, PacketType::Move}), 0u);
    EXPECT_TRUE(Rig().PumpUntil([&] {
        return run->GetLabel() == Tr("button.cancel") && !Access::RunButtonHeld(Frame());
    }));
    EXPECT_TRUE(Rig().KeepScreenshot("run-button-cancel-role"));
    EXPECT_TRUE(Rig().PumpUntil(
        [&] { return Rig().SimIdle() && Frame().Runtime().run.load() == 0; }));

    // The look of the hold, at the end (the screenshot tool disturbs the pointer's next click).
    Rig().Sim().SetInputActive(boardsim::Input::LimitX, true);
    ASSERT_TRUE(Rig().PumpUntil([&] { return run->GetLabel() == Tr("button.reset"); }));
    EXPECT_TRUE(dynamic_cast<FlatButton*>(run)->IsInactive());
    EXPECT_TRUE(Rig().KeepScreenshot("run-button-held-after-a-change"));
}

// Any motion of the board sets the window's run flag: during a jog the button read Cancel, and a
// click on it paused "the job" and asked whether to cancel it. A jog is no job: the button keeps
// Run, a click says to wait for the stop and sends nothing.
TEST_F(JogWindowInput, AJogKeepsTheRunRoleAndRunWaitsForTheStop) {
    ASSERT_TRUE(Rig().LoadProgram("G21 G90\nG1 X1 F600\nM30\n"));
    wxWindow* run = Access::RunButton(Frame());
    wxWindow* banner = Access::BannerText(Frame());
    std::set<wxString> labels;
    auto watch = [&] {
        labels.insert(run->GetLabel());
        return false;
    };
    wxUIActionSimulator keys;
    keys.KeyDown(WXK_RIGHT);  // X+
    ASSERT_TRUE(Rig().PumpUntil([&] {
        watch();
        return SimX() > 1.0 && Frame().Runtime().run.load() != 0;
    })) << "the held key jogs X+";
    EXPECT_EQ(banner->GetLabel(), Tr("banner.jogging"));
    EXPECT_FALSE(Access::PauseButton(Frame())->IsEnabled()) << "no job to pause";
    EXPECT_TRUE(Rig().KeepScreenshot("run-button-during-jog"));

    const size_t before = Rig().Sim().ReceivedLog().size();
    const size_t boxes = Rig().asked.size();
    Rig().Click(run);
    EXPECT_EQ(banner->GetLabel(), Tr("banner.run_wait_stop"));
    EXPECT_EQ(Rig().asked.size(), boxes) << "no cancel question: " << Rig().asked.back();
    Rig().PumpUntil([&] { return watch(); }, 300ms);
    EXPECT_EQ(banner->GetLabel(), Tr("banner.run_wait_stop")) << "kept while the jog moves";
    EXPECT_EQ(ReceivedSince(Rig(), before, {PacketType::Move, PacketType::SegmentBatch,
                                            PacketType::PauseMotion}),
              0u);
    EXPECT_EQ(Frame().Runtime().programJob.load(), 0);

    keys.KeyUp(WXK_RIGHT);
    ASSERT_TRUE(Rig().PumpUntil([&] {
        watch();
        return Rig().SimIdle() && Frame().Runtime().run.load() == 0;
    }));
    EXPECT_EQ(labels, std::set<wxString>{Tr("button.run")}) << "Run throughout the jog";
    EXPECT_TRUE(Rig().PumpUntil([&] { return banner->GetLabel() == Tr("banner.idle"); }, 5s))
        << banner->GetLabel();
}

// The feed field followed neither the override (100 at 85 % stayed 100 at 50 %) nor the unit
// (mm/min and the mm value in inch mode); inch read-outs showed two decimals.
struct FeedRow {
    const char* what;
    int percent;
    const char* typed;  // Enter in the field; nullptr: none
    const char* field;  // after the status rounds
    double storedMmMin;
};

class FeedField : public JogWindow {
  protected:
    // The display unit is a process-wide value that a settings file without "Units" leaves as
    // it was: a case run after an inch case in the same process starts in millimetres again.
    void SetUp() override {
        inchMode = 0;
        JogWindow::SetUp();
    }
    // Drives the rows in order; each row's field text must hold over status rounds.
    void Drive(const std::vector<FeedRow>& rows, const std::string& unit) {
        wxTextCtrl* field = Access::FeedEntry(Frame());
        FlatSlider* slider = Access::JogPanel(Frame()).feedOverrideSlider;
        EXPECT_EQ(Access::JogPanel(Frame()).feedUnitText->GetLabel(), unit);
        for (const FeedRow& row : rows) {
            SCOPED_TRACE(row.what);
            if (slider->GetValue() != row.percent) {
                slider->SetValue(row.percent);
                wxCommandEvent moved(wxEVT_SLIDER, slider->GetId());
                moved.SetEventObject(slider);
                moved.SetInt(row.percent);
                slider->ProcessWindowEvent(moved);
                ASSERT_TRUE(Rig().PumpUntil(
                    [&] { return Rig().Sim().State().feedOverride == row.percent; }));
            }
            if (row.typed != nullptr)
                Rig().Type(field, row.typed, true);
            // Three status rounds: the status handling rewrites the field at each.
            for (int round = 0; round < 3; ++round) {
                const size_t seen = Rig().Sim().ReceivedLog().size();
                ASSERT_TRUE(Rig().PumpUntil([&] {
                    return ReceivedSince(Rig(), seen, {PacketType::RequestStatus}) > 0;
                }));
                Rig().PumpFor(20ms);
            }
            EXPECT_EQ(field->GetValue(), row.field);
            EXPECT_NEAR(Frame().Runtime().feedMmMin.load(), row.storedMmMin, 1e-9);
        }
    }
};

TEST_F(FeedField, InMillimetresItFollowsTheOverride) {
    Drive({
              {"typed at 100 %", 100, "1200", "1200", 1200},
              {"the override to 50 %", 50, nullptr, "600", 1200},
              {"back to 100 %", 100, nullptr, "1200", 1200},
              {"typed at 85 %", 85, "100", "100", 100 / 0.85},
              {"then 50 %", 50, nullptr, "59", 100 / 0.85},
          },
          "mm/min");
    EXPECT_TRUE(Rig().KeepScreenshot("feed-field-at-50-percent"));
}

struct FeedFieldInInches : FeedField {
    FeedFieldInInches() { extraSettings = "[General]\nUnits=in\n"; }
};

TEST_F(FeedFieldInInches, ItShowsInchesPerMinuteAndTheReadOutsFourDecimals) {
    Drive({
              {"typed at 100 %", 100, "40", "40", 40 * 25.4},
              {"the override to 50 %", 50, nullptr, "20", 40 * 25.4},
              {"typed at 50 %", 50, "30", "30", 60 * 25.4},
          },
          "in/min");
    EXPECT_TRUE(Rig().PumpUntil([&] { return Access::Readout(Frame(), 0)->GetValue() == "0.0000"; }))
        << Access::Readout(Frame(), 0)->GetValue();
    EXPECT_TRUE(Rig().KeepScreenshot("feed-field-in-inch-mode"));
}

}  // namespace
