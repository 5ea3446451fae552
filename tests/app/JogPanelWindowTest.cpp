// The jog and I/O panel in the real window against the simulator: a held key jogs and its
// release stops; a jog button released outside itself still stops; Escape stops a job; the output
// buttons switch the board's outputs; M3 sends the spindle speed; a pendant fed through a pipe
// jogs with its button and stops when it is let go.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>
#include <wx/aui/auibook.h>
#include <wx/checkbox.h>
#include <wx/uiaction.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <cstdlib>
#include <memory>

#include "app/JogWindowFixture.h"
#include "core/Translation.h"
#include "input/KeyBindings.h"
#include "link/WireProtocol.h"
#include "ui/JogInputs.h"
#include "ui/SettingsTab.h"
#include "ui/controls/FlatButton.h"
#include "ui/controls/FlatSlider.h"
#include "ui/controls/RoundedChoice.h"

namespace {

using namespace std::chrono_literals;

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(JogWindowInput, AHeldJogKeyMovesTheMachineAndItsReleaseStopsIt) {
    wxUIActionSimulator keys;
    keys.KeyDown(WXK_RIGHT);  // bound to X+ by default
    ASSERT_TRUE(Rig().PumpUntil([&] { return SimX() > 1.0; }, 20s)) << "the held key jogs X+";
    keys.KeyUp(WXK_RIGHT);
    ASSERT_TRUE(Rig().PumpUntil([&] { return Received(Rig(), PacketType::StopJog) >= 1; }, 10s));
    Rig().PumpUntil([&] { return Rig().SimIdle(); }, 10s);
    EXPECT_TRUE(XStandsStill()) << "the release stopped the jog";
    // The read-out follows the board's position. It shows two decimals, and a fraction under
    // 0.1 (or from 0.9) as the whole number, so it may differ from the board by up to 0.1 mm.
    EXPECT_TRUE(Rig().PumpUntil([&] { return std::fabs(ReadoutX() - SimX()) <= 0.1001; }, 5s))
        << "read-out " << MyFrameTestAccess::Readout(Frame(), 0)->GetValue() << ", board "
        << SimX();
    EXPECT_GT(ReadoutX(), 1.0);
    // The banner leaves "Jogging" once the board has stopped, although the start-up notice on
    // device access (10 s) was still in its time when the jog replaced it.
    wxWindow* banner = MyFrameTestAccess::BannerText(Frame());
    EXPECT_TRUE(Rig().PumpUntil([&] { return banner->GetLabel() == Tr("banner.idle"); }, 3s))
        << banner->GetLabel();
    EXPECT_TRUE(Rig().KeepScreenshot("jog-after-key-jog"));
}

TEST_F(JogWindowInput, AJogButtonReleasedOutsideItselfStillStops) {
    wxWindow* xPlus = MyFrameTestAccess::JogButtonAt(Frame(), 0);
    const wxRect r = xPlus->GetScreenRect();
    wxUIActionSimulator mouse;
    mouse.MouseMove(r.GetLeft() + r.GetWidth() / 2, r.GetTop() + r.GetHeight() / 2);
    Rig().PumpFor(100ms);
    mouse.MouseDown();
    ASSERT_TRUE(Rig().PumpUntil([&] { return SimX() > 1.0; }, 20s)) << "the held button jogs X+";
    mouse.MouseMove(r.GetLeft() - 300, r.GetTop() + 200);  // off the button, onto the notebook
    Rig().PumpFor(100ms);
    EXPECT_GT(SimX(), 1.0);
    mouse.MouseUp();
    ASSERT_TRUE(Rig().PumpUntil([&] { return Received(Rig(), PacketType::StopJog) >= 1; }, 10s));
    Rig().PumpUntil([&] { return Rig().SimIdle(); }, 10s);
    EXPECT_TRUE(XStandsStill()) << "released outside the button, the jog stopped";
}

TEST_F(JogWindowInput, EscapeDuringAJobStopsIt) {
    ASSERT_TRUE(Rig().LoadProgram("G21 G90\nG1 X200 F600\nM30\n"));
    Rig().Click(MyFrameTestAccess::RunButton(Frame()));
    ASSERT_TRUE(Rig().PumpUntil([&] { return SimX() > 0.5; }, 30s)) << "the job runs";
    MyFrameTestAccess::PreviewCanvas(Frame())->SetFocus();
    wxUIActionSimulator keys;
    keys.Char(WXK_ESCAPE);
    ASSERT_TRUE(Rig().PumpUntil([&] { return Received(Rig(), PacketType::StopMotion) >= 1; }, 10s));
    EXPECT_TRUE(Rig().PumpUntil([&] { return Rig().SimIdle(); }, 10s));
    EXPECT_TRUE(XStandsStill()) << "the board stopped";
    EXPECT_LT(SimX(), 199.0);
    EXPECT_EQ(Frame().Runtime().run.load(), 0);
    EXPECT_EQ(MyFrameTestAccess::Run(Frame()).softEStopLatch.load(), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(Rig().Sim().State().outputs[i]) << "output " << i + 1;
}

TEST_F(JogWindow, OutputButtonsSwitchTheBoardsOutputsAndM3SendsTheSpeed) {
    for (int output = 1; output <= 3; ++output) {
        Rig().Click(MyFrameTestAccess::OutputButton(Frame(), output));
        EXPECT_TRUE(Rig().PumpUntil([&] { return Rig().Sim().State().outputs[output - 1]; }, 10s))
            << "output " << output << " on";
    }
    Rig().Click(MyFrameTestAccess::OutputButton(Frame(), 2));
    EXPECT_TRUE(Rig().PumpUntil([&] { return !Rig().Sim().State().outputs[1]; }, 10s))
        << "output 2 off again";
    EXPECT_TRUE(Rig().KeepScreenshot("jog-outputs-on"));

    // M3 S12000 (the feed thread's call) with the default maximum of 24000 rpm: 500 permille.
    ASSERT_TRUE(Frame().ExecuteMcode(3, 12000));
    EXPECT_TRUE(Rig().PumpUntil([&] { return Rig().Sim().State().spindlePermille == 500; }, 10s))
        << Rig().Sim().State().spindlePermille;
    ASSERT_TRUE(Frame().ExecuteMcode(5, 0));
    EXPECT_TRUE(Rig().PumpUntil(
        [&] { return Rig().Sim().State().spindlePermille == 0 && !Rig().Sim().State().outputs[0]; },
        10s));
}

TEST_F(JogWindowInput, APendantButtonThroughAPseudoDeviceJogs) {
    // No uhid here: a pipe stands in for the hidraw node, one write per report, without a
    // report-id byte as a pendant with unnumbered reports sends them.
    int fds[2];
    // A packet-mode pipe (O_DIRECT): one read gives one write, as a hidraw read gives one
    // report; non-blocking as the reader opens its nodes.
    ASSERT_EQ(::pipe2(fds, O_DIRECT | O_NONBLOCK | O_CLOEXEC), 0);
    JogInputs& inputs = Frame().Inputs();
    inputs.bindings.ApplyPendantBindings();  // X+ is button 0x25
    inputs.pump.AdoptPendant(std::make_unique<platform::HidrawDevice>(
        fds[0], "/dev/hidraw9", 0x10CE, 0xEB93, /*numberedReports=*/false));
    auto report = [&](uint8_t button) {
        const uint8_t bytes[7] = {0x3A, button, 0, 0, 0, 0, 0};
        ASSERT_EQ(::write(fds[1], bytes, sizeof bytes), 7);
    };
    report(0x25);
    ASSERT_TRUE(Rig().PumpUntil([&] { return SimX() > 1.0; }, 20s)) << "button X+ held jogs";
    report(0x25);  // the same button again: nothing new
    report(0x00);  // let go
    ASSERT_TRUE(Rig().PumpUntil([&] { return Received(Rig(), PacketType::StopJog) >= 1; }, 10s));
    Rig().PumpUntil([&] { return Rig().SimIdle(); }, 10s);
    EXPECT_TRUE(XStandsStill()) << "the release of the button stopped the jog";
    EXPECT_EQ(Received(Rig(), PacketType::Jog), 1u) << "one jog for one press";
    ::close(fds[1]);
}

// The zero buttons and Enter in the X, Y and Z read-outs set the board's position through axis
// zeroing, each press once; a running job refuses both; the A button is there only while the A
// axis is an axis of its own.
TEST_F(JogWindow, ZeroButtonsAndTypedPositionsSetTheBoardsPositionOnce) {
    auto setPositions = [&] { return Received(Rig(), PacketType::SetAxisPosition); };
    Rig().Type(MyFrameTestAccess::Readout(Frame(), 0), "12.5", true);
    ASSERT_TRUE(Rig().PumpUntil([&] { return std::fabs(SimX() - 12.5) < 1e-3; }, 10s)) << SimX();
    Rig().Click(MyFrameTestAccess::ZeroButton(Frame(), 0));
    ASSERT_TRUE(Rig().PumpUntil([&] { return std::fabs(SimX()) < 1e-3; }, 10s)) << SimX();
    Rig().PumpFor(200ms);
    EXPECT_EQ(setPositions(), 2u) << "one command for each press";

    // Slaved to X (the default), A has no zero button; applied as an axis of its own, it has.
    wxWindow* zeroA = MyFrameTestAccess::ZeroButton(Frame(), 3);
    EXPECT_FALSE(zeroA->IsShown());
    SettingsTab& tab = MyFrameTestAccess::Tab(Frame());
    tab.aSlaveCheck->SetValue(false);
    Rig().Click(tab.applyAAxisButton);
    ASSERT_TRUE(Rig().PumpUntil([&] { return Rig().Sim().State().config.aSlave == 0; }, 10s));
    EXPECT_TRUE(zeroA->IsShown());
    Rig().Click(zeroA);
    EXPECT_TRUE(Rig().PumpUntil([&] { return setPositions() == 3u; }, 10s));

    // While a job runs neither the button nor a typed value touches the board.
    ASSERT_TRUE(Rig().LoadProgram("G21 G90\nG1 X200 F600\nM30\n"));
    Rig().Click(MyFrameTestAccess::RunButton(Frame()));
    ASSERT_TRUE(Rig().PumpUntil([&] { return SimX() > 0.5; }, 30s)) << "the job runs";
    Rig().asked.clear();
    Rig().Click(MyFrameTestAccess::ZeroButton(Frame(), 0));
    Rig().Type(MyFrameTestAccess::Readout(Frame(), 1), "5", true);
    Rig().PumpFor(200ms);
    EXPECT_EQ(setPositions(), 3u);
    ASSERT_EQ(Rig().asked.size(), 2u);
    for (const wxString& text : Rig().asked)
        EXPECT_EQ(text, Tr("message.no_rezero_running"));
    Rig().Click(MyFrameTestAccess::RunButton(Frame()));  // Cancel
    EXPECT_TRUE(Rig().PumpUntil([&] { return Frame().Runtime().run.load() == 0; }, 20s));
}

// A key captured on the settings tab is shown on its button, kept in settings.ini and, after
// the capture's lock-out, jogs: the code stored is the one the key path acts on. A pendant
// button pressed while a capture is armed teaches which device is the remote.
TEST_F(JogWindowInput, ACapturedKeyIsShownSavedAndActs) {
    SettingsTab& tab = MyFrameTestAccess::Tab(Frame());
    wxAuiNotebook* notebook = MyFrameTestAccess::MainNotebook(Frame());
    notebook->SetSelection(1);
    // The Remotes page of the settings notebook, for the screenshot.
    auto* pages = dynamic_cast<wxAuiNotebook*>(tab.pages[2]->GetParent());
    ASSERT_NE(pages, nullptr);
    pages->SetSelection(pages->GetPageIndex(tab.pages[2]));
    FlatButton* xPlus = tab.captureButtons[static_cast<int>(BindingSlot::JogXPlus)];
    ASSERT_NE(xPlus, nullptr) << "every remote layout has an X+ cell";
    const wxString caption = xPlus->GetName();
    Rig().Click(xPlus);
    EXPECT_EQ(xPlus->GetLabel(), "...");
    wxUIActionSimulator keys;
    Frame().SetFocus();
    Rig().PumpFor(50ms);
    keys.Char(WXK_F3);
    ASSERT_TRUE(Rig().PumpUntil([&] { return xPlus->GetLabel() != "..."; }, 10s));
    EXPECT_EQ(xPlus->GetLabel(), caption.empty() ? wxString("F3") : caption);
    EXPECT_TRUE(xPlus->GetToolTipText().EndsWith("F3")) << xPlus->GetToolTipText();
    const std::string ini = ReadText(Rig().Folder() / "settings.ini");
    EXPECT_NE(ini.find("KeyXPlus=342"), std::string::npos) << ini;
    EXPECT_TRUE(Rig().KeepScreenshot("settings-remotes-captured"));

    // Past the lock-out the captured key jogs X+ while held.
    notebook->SetSelection(0);
    MyFrameTestAccess::PreviewCanvas(Frame())->SetFocus();
    Rig().PumpFor(400ms);
    keys.KeyDown(WXK_F3);
    EXPECT_TRUE(Rig().PumpUntil([&] { return SimX() > 1.0; }, 20s)) << "F3 jogs X+";
    keys.KeyUp(WXK_F3);
    ASSERT_TRUE(Rig().PumpUntil([&] { return Received(Rig(), PacketType::StopJog) >= 1; }, 10s));

    // A pendant button while armed: the remote is learned, shown and saved, nothing jogs.
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_DIRECT | O_NONBLOCK | O_CLOEXEC), 0);
    Frame().Inputs().pump.AdoptPendant(std::make_unique<platform::HidrawDevice>(
        fds[0], "/dev/hidraw9", 0x10CE, 0xEB93, /*numberedReports=*/false));
    notebook->SetSelection(1);
    Rig().Click(xPlus);
    const size_t jogs = Received(Rig(), PacketType::Jog);
    const uint8_t press[7] = {0x3A, 0x25, 0, 0, 0, 0, 0}, release[7] = {0x3A, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(::write(fds[1], press, sizeof press), 7);
    ASSERT_EQ(::write(fds[1], release, sizeof release), 7);
    ASSERT_TRUE(Rig().PumpUntil(
        [&] { return MyFrameTestAccess::Settings(Frame()).Values().remoteDevice.Contains("VID_10CE"); }, 10s))
        << MyFrameTestAccess::Settings(Frame()).Values().remoteDevice;
    EXPECT_TRUE(tab.remoteDeviceLabel->GetLabel().Contains("VID_10CE"))
        << tab.remoteDeviceLabel->GetLabel();
    EXPECT_NE(ReadText(Rig().Folder() / "settings.ini").find("VID_10CE"), std::string::npos);
    EXPECT_EQ(Received(Rig(), PacketType::Jog), jogs) << "a key that teaches does not act";
    ::close(fds[1]);
}

// Choosing a remote type applies its preset: the new grid's buttons name the preset's keys in
// their tooltips, and settings.ini holds the type and the keys.
TEST_F(JogWindow, ARemoteTypeAppliesItsPresetToTheGridAndTheFile) {
    SettingsTab& tab = MyFrameTestAccess::Tab(Frame());
    tab.remoteTypeChoice->SetSelection(1);  // generic keyboard
    tab.remoteTypeChoice->SendChoiceEvent();
    Rig().PumpFor(100ms);
    FlatButton* stop = tab.captureButtons[static_cast<int>(BindingSlot::Stop)];
    ASSERT_NE(stop, nullptr) << "the keyboard grid has a Stop cell";
    EXPECT_EQ(stop->GetLabel(), "Stop");
    EXPECT_TRUE(stop->GetToolTipText().EndsWith("Delete")) << stop->GetToolTipText();
    const std::string ini = ReadText(Rig().Folder() / "settings.ini");
    EXPECT_NE(ini.find("RemoteType=1"), std::string::npos) << ini;
    EXPECT_NE(ini.find("KeyStop=127"), std::string::npos) << ini;
    EXPECT_NE(ini.find("KeyZeroZ=343"), std::string::npos) << "F4";
}

// The jog-speed entry kept showing a refused value ("5", "150") while another speed was in force.
TEST_F(JogWindow, TheJogSpeedEntryShowsTheSpeedInForce) {
    const struct {
        const char* typed;
        int inForce;
    } kRows[] = {{"50", 50}, {"5", 50}, {"150", 50}, {"abc", 50}, {"80%", 80}};
    wxTextCtrl* entry = MyFrameTestAccess::JogSpeedEntry(Frame());
    for (const auto& row : kRows) {
        Rig().Type(entry, row.typed, true);
        EXPECT_EQ(Frame().Runtime().jogPercent.load(), row.inForce) << row.typed;
        EXPECT_EQ(entry->GetValue(), wxString::Format("%d%%", row.inForce)) << row.typed;
        EXPECT_EQ(MyFrameTestAccess::JogPanel(Frame()).jogSpeedSlider->GetValue(), row.inForce)
            << row.typed;
    }
}

}  // namespace
