// The real main window keeps answering while a Connect attempt waits for the board: a board
// silent to the hello for a while, a click on a tab during the attempt switches the tab while
// the attempt still runs, and the attempt then connects, with the board receiving what a connect
// sends in the order it sends it. A window closed during the attempt goes without a crash and
// leaves the board standing. A link lost during a job has its stop sent on the connect's worker
// while the window answers, and its box at the end.

#include <gtest/gtest.h>

#include <wx/aui/auibook.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <vector>

#include "app/WindowRig.h"
#include "core/Translation.h"
#include "link/WireProtocol.h"

namespace {

using namespace std::chrono_literals;
using Access = MyFrameTestAccess;

wxAuiTabCtrl* TabsOf(wxAuiNotebook* notebook) {
    for (wxWindow* child : notebook->GetChildren())
        if (auto* tabs = dynamic_cast<wxAuiTabCtrl*>(child))
            return tabs;
    return nullptr;
}

// A real click (through the X server) on the notebook's tab of `page`.
void ClickTab(WindowRig& rig, wxAuiNotebook* notebook, size_t page) {
    wxAuiTabCtrl* tabs = TabsOf(notebook);
    ASSERT_NE(nullptr, tabs);
    const int index = tabs->GetIdxFromWindow(notebook->GetPage(page));
    ASSERT_GE(index, 0);
    const wxRect rect = tabs->GetPage(static_cast<size_t>(index)).rect;
    const wxPoint centre = tabs->ClientToScreen(rect.GetPosition() + rect.GetSize() / 2);
    wxUIActionSimulator mouse;
    mouse.MouseMove(centre);
    rig.PumpFor(50ms);
    mouse.MouseClick();
}

// Another page than the selected one.
size_t OtherPage(wxAuiNotebook* notebook) {
    return notebook->GetSelection() == 0 ? 1 : 0;
}

// A real click on another tab than the selected one switches to it while the connect's worker
// is still busy (the selection is waited for, or the worker's end).
bool TabSwitchesWhileConnecting(WindowRig& rig, wxAuiNotebook* notebook) {
    MyFrame& f = rig.Frame();
    const size_t target = OtherPage(notebook);
    ClickTab(rig, notebook, target);
    rig.PumpUntil([&] {
        return notebook->GetSelection() == static_cast<int>(target) || !Access::Connecting(f);
    });
    EXPECT_EQ(static_cast<int>(target), notebook->GetSelection());
    return notebook->GetSelection() == static_cast<int>(target) && Access::Connecting(f);
}

// The types the board received, each run of one type folded into one (the hellos of a
// handshake, the status requests of a round).
std::vector<uint8_t> Folded(const std::vector<uint8_t>& types) {
    std::vector<uint8_t> out;
    for (uint8_t t : types)
        if (out.empty() || out.back() != t)
            out.push_back(t);
    return out;
}

uint8_t T(PacketType type) { return TypeByte(type); }

TEST(ConnectAttemptWindow, ATabClickDuringTheAttemptSwitchesTheTabAndTheAttemptThenConnects) {
    WindowRig rig;
    MyFrame& f = rig.Frame();
    wxAuiNotebook* notebook = Access::MainNotebook(f);
    ASSERT_NE(nullptr, notebook);
    ASSERT_GE(notebook->GetPageCount(), 2u);
    wxWindow* connect = Access::ConnectButton(f);

    // Silent to the hello until the tab has switched: the attempt waits about a second for
    // each of its hellos.
    rig.Session().SetHelloFault(boardsim::HelloFault::NoReply);
    rig.Click(connect);
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.Session().Counters().hellos >= 1; }))
        << "the attempt reached the handshake";
    ASSERT_TRUE(Access::Connecting(f));
    EXPECT_EQ(connect->GetLabel(), Tr("button.connecting"));
    EXPECT_FALSE(connect->IsEnabled()) << "no second attempt while one runs";
    EXPECT_EQ(Access::BannerText(f)->GetLabel(), Tr("banner.connecting"));

    ASSERT_TRUE(TabSwitchesWhileConnecting(rig, notebook))
        << "the tab switched while the attempt still ran";
    EXPECT_EQ(0, f.Runtime().connected.load());
    // A second press is ignored: one attempt, one configuration request.
    rig.Click(connect);
    EXPECT_TRUE(rig.KeepScreenshot("connect-attempt-tab-switched"));

    rig.Session().SetHelloFault(boardsim::HelloFault::None);
    ASSERT_TRUE(rig.PumpUntil([&] { return f.Runtime().connected.load() != 0; }))
        << "the attempt connects";
    EXPECT_FALSE(Access::Connecting(f));
    EXPECT_TRUE(connect->IsEnabled());
    EXPECT_TRUE(connect->GetLabel() == Tr("button.disconnect_spaced") ||
                connect->GetLabel() == Tr("button.disconnect_blocked"))
        << connect->GetLabel();

    // What a connect sends, in its order: the configuration request, the hellos, the local
    // configuration and its read-back, the controller reset, the first statuses; then the
    // status thread's requests.
    const std::vector<uint8_t> all = rig.ReceivedTypes();
    std::vector<uint8_t> received = Folded(all);
    const std::vector<uint8_t> expected = {
        T(PacketType::GetConfig),      T(PacketType::SessionHello), T(PacketType::SetConfig),
        T(PacketType::GetConfig),      T(PacketType::ResetController),
        T(PacketType::RequestStatus)};
    ASSERT_GE(received.size(), expected.size());
    received.resize(expected.size());
    EXPECT_EQ(expected, received);
    EXPECT_EQ(1, std::count(all.begin(), all.end(), T(PacketType::ResetController)))
        << "one attempt";
}

TEST(ConnectAttemptWindow, AWindowClosedDuringTheAttemptGoesAndTheBoardStands) {
    WindowRig rig;
    MyFrame& f = rig.Frame();
    rig.Session().SetHelloFault(boardsim::HelloFault::NoReply);
    rig.Click(Access::ConnectButton(f));
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.Session().Counters().hellos >= 1; }));
    ASSERT_TRUE(Access::Connecting(f));
    ASSERT_TRUE(rig.CloseWindow(true)) << "the window goes";
    EXPECT_FALSE(rig.FrameAlive());
    EXPECT_TRUE(rig.SimIdle());
    const std::vector<uint8_t> types = rig.ReceivedTypes();
    EXPECT_EQ(types.end(), std::find(types.begin(), types.end(), T(PacketType::ResetController)))
        << "an attempt left in its handshake sends nothing after it";
}

TEST(ConnectAttemptWindow, ALostLinksStopRunsWhileTheWindowAnswersAndItsBoxComesAtTheEnd) {
    WindowRig rig;
    MyFrame& f = rig.Frame();
    ASSERT_TRUE(rig.Connect());
    ASSERT_TRUE(rig.LoadProgram("G21 G90\nG1 X200 F600\n"));
    rig.Click(Access::RunButton(f));
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.SimPosition()[0] > 0.5; }));

    wxAuiNotebook* notebook = Access::MainNotebook(f);
    rig.asked.clear();
    // Longer than the stop's silent phase: the stop goes on at every status period meanwhile.
    rig.Sim().SilenceLinkFor(4000);
    ASSERT_TRUE(rig.PumpUntil([&] { return f.Runtime().connected.load() == 0; }));
    ASSERT_TRUE(Access::Connecting(f)) << "the stop of the busy board runs on the worker";
    EXPECT_TRUE(TabSwitchesWhileConnecting(rig, notebook))
        << "the tab switched while the stop still ran";
    EXPECT_TRUE(rig.asked.empty()) << "the box waits for the stop's outcome";

    ASSERT_TRUE(rig.PumpUntil([&] { return !rig.asked.empty(); }));
    EXPECT_EQ(1u, rig.asked.size());
    EXPECT_EQ(rig.asked[0], Tr("message.controller_connection_lost_busy"));
    EXPECT_FALSE(Access::Connecting(f));
    EXPECT_EQ(Access::ConnectButton(f)->GetLabel(), Tr("button.connect_spaced"));
}

}  // namespace
