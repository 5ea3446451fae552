// The jog and I/O panel in the real window against the simulator: a held key jogs and its
// release stops; a jog button released outside itself still stops; Escape stops a job; the output
// buttons switch the board's outputs; M3 sends the spindle speed; the read-outs follow; a pendant
// fed through a pipe jogs with its button and stops when it is let go.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>
#include <wx/uiaction.h>

#include <cmath>

#include "app/WindowRig.h"
#include "input/KeyBindings.h"
#include "link/WireProtocol.h"
#include "ui/JogInputs.h"

namespace {

using namespace std::chrono_literals;

// Packets of `type` the board received so far.
size_t Received(const WindowRig& rig, PacketType type) {
    size_t n = 0;
    for (const boardsim::ReceivedPacket& p : const_cast<WindowRig&>(rig).Sim().ReceivedLog())
        if (p.type == static_cast<uint8_t>(type) && p.accepted) ++n;
    return n;
}

struct JogWindow : ::testing::Test {
    WindowRig rig;
    MyFrame& frame = rig.Frame();

    void SetUp() override {
        ASSERT_TRUE(rig.Connect());
        if (frame.Inputs().pump.KeyboardCount() != 0)
            GTEST_SKIP() << "keyboards are read from their devices here: the X server's keys "
                            "are not the ones that act";
        // The pointer over the preview and the focus there, as an operator about to jog.
        wxWindow* canvas = MyFrameTestAccess::PreviewCanvas(frame);
        const wxRect r = canvas->GetScreenRect();
        wxUIActionSimulator sim;
        sim.MouseMove(r.GetLeft() + r.GetWidth() / 2, r.GetTop() + r.GetHeight() / 2);
        frame.Raise();
        canvas->SetFocus();
        rig.PumpUntil([canvas] { return wxWindow::FindFocus() == canvas; }, 10s);
    }
    double SimX() const { return const_cast<WindowRig&>(rig).SimPosition()[0]; }
    // The board's X has not changed over `time`.
    bool XStandsStill(std::chrono::milliseconds time = 300ms) {
        const double before = SimX();
        rig.PumpFor(time);
        return std::fabs(SimX() - before) < 1e-6;
    }
};

TEST_F(JogWindow, AHeldJogKeyMovesTheMachineAndItsReleaseStopsIt) {
    wxUIActionSimulator keys;
    keys.KeyDown(WXK_RIGHT);  // bound to X+ by default
    ASSERT_TRUE(rig.PumpUntil([&] { return SimX() > 1.0; }, 20s)) << "the held key jogs X+";
    keys.KeyUp(WXK_RIGHT);
    ASSERT_TRUE(rig.PumpUntil([&] { return Received(rig, PacketType::StopJog) >= 1; }, 10s));
    rig.PumpUntil([&] { return rig.SimIdle(); }, 10s);
    EXPECT_TRUE(XStandsStill()) << "the release stopped the jog";
    // The read-out card follows the board.
    wxTextCtrl* readout = MyFrameTestAccess::Readout(frame, 0);
    EXPECT_TRUE(rig.PumpUntil(
        [&] {
            double shown = 0;
            return readout->GetValue().ToCDouble(&shown) && std::fabs(shown - SimX()) < 0.02;
        },
        10s))
        << readout->GetValue() << " against " << SimX();
    EXPECT_TRUE(rig.KeepScreenshot("jog-after-key-jog"));
}

TEST_F(JogWindow, AJogButtonReleasedOutsideItselfStillStops) {
    wxWindow* xPlus = MyFrameTestAccess::JogButtonAt(frame, 0);
    const wxRect r = xPlus->GetScreenRect();
    wxUIActionSimulator mouse;
    mouse.MouseMove(r.GetLeft() + r.GetWidth() / 2, r.GetTop() + r.GetHeight() / 2);
    rig.PumpFor(100ms);
    mouse.MouseDown();
    ASSERT_TRUE(rig.PumpUntil([&] { return SimX() > 1.0; }, 20s)) << "the held button jogs X+";
    mouse.MouseMove(r.GetLeft() - 300, r.GetTop() + 200);  // off the button, onto the notebook
    rig.PumpFor(100ms);
    EXPECT_GT(SimX(), 1.0);
    mouse.MouseUp();
    ASSERT_TRUE(rig.PumpUntil([&] { return Received(rig, PacketType::StopJog) >= 1; }, 10s));
    rig.PumpUntil([&] { return rig.SimIdle(); }, 10s);
    EXPECT_TRUE(XStandsStill()) << "released outside the button, the jog stopped";
}

TEST_F(JogWindow, EscapeDuringAJobStopsIt) {
    ASSERT_TRUE(rig.LoadProgram("G21 G90\nG1 X200 F600\nM30\n"));
    rig.Click(MyFrameTestAccess::RunButton(frame));
    ASSERT_TRUE(rig.PumpUntil([&] { return SimX() > 0.5; }, 30s)) << "the job runs";
    MyFrameTestAccess::PreviewCanvas(frame)->SetFocus();
    wxUIActionSimulator keys;
    keys.Char(WXK_ESCAPE);
    ASSERT_TRUE(rig.PumpUntil([&] { return Received(rig, PacketType::StopMotion) >= 1; }, 10s));
    EXPECT_TRUE(rig.PumpUntil([&] { return rig.SimIdle(); }, 10s));
    EXPECT_TRUE(XStandsStill()) << "the board stopped";
    EXPECT_LT(SimX(), 199.0);
    EXPECT_EQ(frame.Runtime().run.load(), 0);
    EXPECT_EQ(MyFrameTestAccess::Run(frame).softEStopLatch.load(), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(rig.Sim().State().outputs[i]) << "output " << i + 1;
}

TEST_F(JogWindow, OutputButtonsSwitchTheBoardsOutputsAndM3SendsTheSpeed) {
    for (int output = 1; output <= 3; ++output) {
        rig.Click(MyFrameTestAccess::OutputButton(frame, output));
        EXPECT_TRUE(rig.PumpUntil([&] { return rig.Sim().State().outputs[output - 1]; }, 10s))
            << "output " << output << " on";
    }
    rig.Click(MyFrameTestAccess::OutputButton(frame, 2));
    EXPECT_TRUE(rig.PumpUntil([&] { return !rig.Sim().State().outputs[1]; }, 10s))
        << "output 2 off again";
    EXPECT_TRUE(rig.KeepScreenshot("jog-outputs-on"));

    // M3 S12000 (the feed thread's call) with the default maximum of 24000 rpm: 500 permille.
    ASSERT_TRUE(frame.ExecuteMcode(3, 12000));
    EXPECT_TRUE(rig.PumpUntil([&] { return rig.Sim().State().spindlePermille == 500; }, 10s))
        << rig.Sim().State().spindlePermille;
    ASSERT_TRUE(frame.ExecuteMcode(5, 0));
    EXPECT_TRUE(rig.PumpUntil(
        [&] { return rig.Sim().State().spindlePermille == 0 && !rig.Sim().State().outputs[0]; },
        10s));
}

TEST_F(JogWindow, APendantButtonThroughAPseudoDeviceJogs) {
    // No uhid here: a pipe stands in for the hidraw node, one write per report, without a
    // report-id byte as a pendant with unnumbered reports sends them.
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);  // the reader never blocks
    JogInputs& inputs = frame.Inputs();
    inputs.bindings.ApplyPendantBindings();  // X+ is button 0x25
    inputs.pump.AdoptPendant(std::make_unique<platform::HidrawDevice>(
        fds[0], "/dev/hidraw9", 0x10CE, 0xEB93, /*numberedReports=*/false));
    auto report = [&](uint8_t button) {
        const uint8_t bytes[7] = {0x3A, button, 0, 0, 0, 0, 0};
        ASSERT_EQ(::write(fds[1], bytes, sizeof bytes), 7);
    };
    report(0x25);
    ASSERT_TRUE(rig.PumpUntil([&] { return SimX() > 1.0; }, 20s)) << "button X+ held jogs";
    report(0x25);  // the same button again: nothing new
    report(0x00);  // let go
    ASSERT_TRUE(rig.PumpUntil([&] { return Received(rig, PacketType::StopJog) >= 1; }, 10s));
    rig.PumpUntil([&] { return rig.SimIdle(); }, 10s);
    EXPECT_TRUE(XStandsStill()) << "the release of the button stopped the jog";
    EXPECT_EQ(Received(rig, PacketType::Jog), 1u) << "one jog for one press";
    ::close(fds[1]);
}

}  // namespace
