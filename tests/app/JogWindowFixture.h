#pragma once
// The fixtures of the window tests that jog: the real window connected to the simulator, and
// the cases that press real keys and move the real pointer (JogWindowInput), which need a
// display of the test process's own and the window's keys as the keys that act.

#include <gtest/gtest.h>
#include <wx/aui/auibook.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "app/WindowRig.h"
#include "link/WireProtocol.h"
#include "ui/JogInputs.h"

// Packets of `type` the board received and accepted so far.
inline size_t Received(WindowRig& rig, PacketType type) {
    size_t n = 0;
    for (const boardsim::ReceivedPacket& p : rig.Sim().ReceivedLog())
        if (p.type == static_cast<uint8_t>(type) && p.accepted) ++n;
    return n;
}

// Shows every notebook page that holds `control`, from the outermost in.
inline void ShowPageOf(wxWindow* control) {
    std::vector<std::pair<wxAuiNotebook*, wxWindow*>> pages;
    for (wxWindow* w = control; w != nullptr && w->GetParent() != nullptr; w = w->GetParent())
        if (auto* book = dynamic_cast<wxAuiNotebook*>(w->GetParent()))
            pages.emplace_back(book, w);
    for (auto it = pages.rbegin(); it != pages.rend(); ++it)
        it->first->SetSelection(it->first->GetPageIndex(it->second));
}

struct JogWindow : ::testing::Test {
    std::unique_ptr<WindowRig> rigHolder;
    WindowRig* rigPtr = nullptr;
    MyFrame* framePtr = nullptr;

    // Extra settings of the rig (RigOptions::extraSettings), set before SetUp.
    std::string extraSettings;

    void SetUp() override {
        RigOptions options;
        options.extraSettings = extraSettings;
        rigHolder = std::make_unique<WindowRig>(options);
        rigPtr = rigHolder.get();
        framePtr = &rigPtr->Frame();
        ASSERT_TRUE(rigPtr->Connect());
    }
    WindowRig& Rig() { return *rigPtr; }
    MyFrame& Frame() { return *framePtr; }
    double SimX() { return Rig().SimPosition()[0]; }
    double SimY() { return Rig().SimPosition()[1]; }
    // The X read-out of the window, in mm (the display unit here).
    double ReadoutX() {
        double value = -1;
        MyFrameTestAccess::Readout(Frame(), 0)->GetValue().ToCDouble(&value);
        return value;
    }
    // The board stands idle and the window has seen it (its run flag follows the statuses, so
    // it lags the board by a status or two).
    bool WaitUntilStopped() {
        return Rig().PumpUntil(
            [&] { return Rig().SimIdle() && Frame().Runtime().run.load() == 0; },
            std::chrono::seconds(10));
    }
    // The board's X has not changed over `time`.
    bool XStandsStill(std::chrono::milliseconds time = std::chrono::milliseconds(300)) {
        const double before = SimX();
        Rig().PumpFor(time);
        return std::fabs(SimX() - before) < 1e-6;
    }
};

// The cases that move the X server's pointer and press its keys, or need the window in front
// (keys and pendant buttons act only while it is): only on a display of the test process's own
// (WxGuiEnvironment.cpp sets QUILM_PRIVATE_DISPLAY then), where no other window can take them.
struct JogWindowInput : JogWindow {
    void SetUp() override {
        if (std::getenv("QUILM_PRIVATE_DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display of its own (Xvfb)";
        JogWindow::SetUp();
        if (Frame().Inputs().pump.KeyboardCount() != 0)
            GTEST_SKIP() << "keyboards are read from their devices here: the X server's keys "
                            "are not the ones that act";
        FocusPreview();
    }
    // The pointer over the preview and the focus there, as an operator about to jog.
    void FocusPreview() {
        wxWindow* canvas = MyFrameTestAccess::PreviewCanvas(Frame());
        const wxRect r = canvas->GetScreenRect();
        wxUIActionSimulator sim;
        sim.MouseMove(r.GetLeft() + r.GetWidth() / 2, r.GetTop() + r.GetHeight() / 2);
        Frame().Raise();
        canvas->SetFocus();
        Rig().PumpUntil([canvas] { return wxWindow::FindFocus() == canvas; },
                        std::chrono::seconds(10));
    }
};
