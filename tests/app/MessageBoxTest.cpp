// The message-box wrapper in self-test mode, and the blink list on real controls.

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/defs.h>
#include <wx/frame.h>

#include "core/LogFile.h"
#include "core/TempWorkDir.h"
#include "core/Translation.h"
#include "ui/BlinkList.h"
#include "ui/MessageBox.h"

namespace {

// Self-test mode must answer every box without showing it, and each shown text must reach the
// diagnostic log while the caption stays out of it.
TEST(MessageBoxSelfTest, AnswersWhatStartsNothingAndLogsTheMessage) {
    TempWorkDir dir;
    // Only this key is translated, so the keyed box logs "Close Quilm?" and the log search below
    // can find it.
    TranslationTable.clear();
    TranslationTable["message.confirm_close_app"] = "Close Quilm?";
    selfTestMode = true;
    GetDiagLog().SetEnabled(true);
    // A question unattended is never a Yes: a Yes would move the machine, close a file or
    // disconnect during a job.
    const struct {
        long style;
        int answer;
    } rows[] = {
        {wxYES_NO | wxICON_QUESTION, wxNO},
        {394, wxNO},                             // Yes/No, No default
        {wxYES_NO | wxCANCEL, wxNO},
        {wxOK | wxICON_WARNING, wxOK},
        {276, wxCANCEL},                         // OK/Cancel
    };
    // Each style goes through both the keyed and the direct-text wrapper, and both must give the
    // same answer.
    for (const auto& row : rows) {
        EXPECT_EQ(row.answer, ShowMessageBox(nullptr, "message.confirm_close_app",
                                             "caption.confirm", row.style))
            << row.style;
        EXPECT_EQ(row.answer, ShowMessageText(nullptr, "direct box", "caption", row.style))
            << row.style;
    }
    // A text prompt in self-test mode gives back the empty string.
    EXPECT_EQ(wxString(), AskTextFromUser(nullptr, "Name?", "caption"));
    // The globals are reset before the log is read so later tests start from the normal mode.
    GetDiagLog().SetEnabled(false);
    selfTestMode = false;
    TranslationTable.clear();
    const std::string log = dir.Read("Quilm_DiagLog.txt");
    EXPECT_NE(std::string::npos, log.find("[DIALOGO]\tClose Quilm?\n")) << log;
    EXPECT_NE(std::string::npos, log.find("[DIALOGO]\tdirect box\n")) << log;
    EXPECT_NE(std::string::npos, log.find("[DIALOGO]\tName?\n")) << log;
    // The single search for "caption" covers both "caption.confirm" and "caption".
    EXPECT_EQ(std::string::npos, log.find("caption")) << "the caption is not logged";
}

// The blink list is global, so it is cleared both before and after each test, and each test gets a
// new frame with two buttons.
class BlinkListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        BlinkList::Clear();
        frame = new wxFrame(nullptr, wxID_ANY, "blink");
        a = new wxButton(frame, wxID_ANY, "a");
        b = new wxButton(frame, wxID_ANY, "b");
    }
    void TearDown() override {
        BlinkList::Clear();
        frame->Destroy();
    }
    wxFrame* frame = nullptr;
    wxButton* a = nullptr;
    wxButton* b = nullptr;
    const wxColour red{255, 0, 0}, white{255, 255, 255}, grey{9, 9, 9};
};

// An entry is identified by its key, its control and the last flag: repeating all three replaces
// the entry (one left), while changing the flag or the control adds one (three). Stopping the key
// removes all of them.
TEST_F(BlinkListTest, OneEntryPerKeyControlAndForeground) {
    BlinkList::Start("k", a, red, white, -1, false);
    BlinkList::Start("k", a, grey, grey, 3, false);
    EXPECT_EQ(1u, BlinkList::Entries().size());
    BlinkList::Start("k", a, red, white, -1, true);
    BlinkList::Start("k", b, red, white, -1, false);
    EXPECT_EQ(3u, BlinkList::Entries().size());
    BlinkList::Stop("k", false);
    EXPECT_TRUE(BlinkList::Empty());
}

// Odd changes show red and even ones white; the tenth change ends the entry and applies grey, the
// restore colour.
TEST_F(BlinkListTest, CountedBlinkEndsOnTheRestoreColour) {
    BlinkList::Start("banner", a, red, white, 10, false, grey);
    for (int change = 1; change <= 10; ++change) {
        ASSERT_FALSE(BlinkList::Empty()) << "ended before change " << change;
        BlinkList::Advance();
        if (change < 10) {
            EXPECT_EQ(change % 2 == 1 ? red : white, a->GetBackgroundColour()) << change;
        }
    }
    EXPECT_TRUE(BlinkList::Empty());
    EXPECT_EQ(grey, a->GetBackgroundColour());
}

TEST_F(BlinkListTest, StopWithRestoreAndDestroyedControl) {
    BlinkList::Start("ledOut1", a, red, white, -1, false, grey);
    BlinkList::Start("trace", b, red, white, -1, false);
    BlinkList::Advance();
    BlinkList::Stop("ledOut1", true);
    EXPECT_EQ(grey, a->GetBackgroundColour());
    // The entry for b is dropped at the next Advance instead of being painted.
    b->Destroy();
    BlinkList::Advance();
    EXPECT_TRUE(BlinkList::Empty()) << "a destroyed control's entry is dropped";
}

}  // namespace
