// The real main window in English against the board simulator: texts that were written into the
// code in Spanish now come from the language files and reach the operator in English (the
// cancel banner of a running job, the MDI box for a move to where the machine already is, the
// macro prompt).

#include <gtest/gtest.h>

#include <set>

#include <wx/button.h>

#include "app/WindowRig.h"
#include "ui/MacroPromptDialog.h"

namespace {

using Access = MyFrameTestAccess;

TEST(OperatorTextsWindow, TheCancelOfARunningJobSaysSoInEnglish) {
    WindowRig rig;
    MyFrame& f = rig.Frame();
    wxWindow* banner = Access::BannerText(f);
    ASSERT_TRUE(rig.Connect());
    ASSERT_TRUE(rig.LoadProgram("G21 G90\nG1 X200 F3000\nM30\n"));
    rig.Click(Access::RunButton(f));
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.SimPosition()[0] > 3; }));

    // The press itself, without the click's pumping: the banner the cancel puts up at once,
    // before any status of the pause has come in.
    wxWindow* run = Access::RunButton(f);
    wxCommandEvent press(wxEVT_BUTTON, run->GetId());
    press.SetEventObject(run);
    run->GetEventHandler()->ProcessEvent(press);
    EXPECT_EQ(wxString::FromUTF8("Stopping to cancel…"), banner->GetLabel());

    // The question (answered Yes by the rig), then the job is cancelled. While the board
    // decelerates the statuses keep coming: none of them puts "Running the program" back.
    std::set<wxString> whileStopping;
    ASSERT_TRUE(rig.PumpUntil([&] {
        if (f.Runtime().pausePend.load() != 0)
            whileStopping.insert(banner->GetLabel());
        return f.Runtime().stop.load() != 0 &&
               banner->GetLabel() == "Job cancelled. Jogging is allowed.";
    })) << banner->GetLabel();
    EXPECT_EQ(std::set<wxString>{wxString::FromUTF8("Stopping to cancel…")}, whileStopping);
    ASSERT_FALSE(rig.asked.empty());
    EXPECT_EQ("Cancel the running job?", rig.asked.back());
}

TEST(OperatorTextsWindow, AnMdiMoveToThePositionItIsAtIsToldInEnglish) {
    WindowRig rig;
    MyFrame& f = rig.Frame();
    ASSERT_TRUE(rig.Connect());
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.SimIdle(); }));
    rig.Type(Access::MdiEntry(f), "G0 X0 Y0 Z0", /*enter=*/true);
    ASSERT_TRUE(rig.PumpUntil([&] { return !rig.asked.empty(); }));
    EXPECT_EQ("MDI: the target is the current position", rig.asked.back());
}

// The prompt of WaitForResume without a text of its own, as the window shows it.
TEST(OperatorTextsWindow, TheMacroPromptIsInEnglish) {
    WindowRig rig;
    MacroPromptDialog prompt(&rig.Frame(), "Change the tool and press Continue.", /*retry=*/false);
    prompt.Show();
    ASSERT_TRUE(rig.PumpUntil([&] { return prompt.IsShownOnScreen(); }));
    EXPECT_EQ("Macro notice", prompt.GetTitle());
    auto* accept = dynamic_cast<wxButton*>(prompt.FindWindow(wxID_OK));
    auto* cancel = dynamic_cast<wxButton*>(prompt.FindWindow(wxID_CANCEL));
    ASSERT_NE(nullptr, accept);
    ASSERT_NE(nullptr, cancel);
    EXPECT_EQ("Continue", accept->GetLabel());
    EXPECT_EQ("Cancel", cancel->GetLabel());
    auto* stop = dynamic_cast<wxButton*>(prompt.FindWindow(MacroPromptDialog::kStopId));
    ASSERT_NE(nullptr, stop);
    EXPECT_EQ("Stop", stop->GetLabel());
    EXPECT_TRUE(rig.KeepScreenshot("macro-prompt-en"));
    prompt.Hide();

    MacroPromptDialog retry(&rig.Frame(), "The move did not complete.", /*retry=*/true);
    EXPECT_EQ("Find corner", retry.GetTitle());
    EXPECT_EQ("Retry", dynamic_cast<wxButton*>(retry.FindWindow(wxID_OK))->GetLabel());
}

}  // namespace
