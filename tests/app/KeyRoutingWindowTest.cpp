// Where a key goes in the real window, pressed as real key events on the test's X server and
// read back from the simulator's packet log: a key typed in a text field edits the field and
// never jogs; a key with the focus on the preview jogs as bound; a jog key held when the window
// loses its focus does not block the next press.

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/uiaction.h>

#include <functional>

#include "app/JogWindowFixture.h"
#include "ui/SettingsTab.h"
#include "ui/controls/RoundedEntry.h"

namespace {

using namespace std::chrono_literals;

// Up and Down typed into a single-line field: the field keeps the focus and the typed text, and
// the board gets no Jog (GTK moved the focus out of the field on Up and Down, and the key path,
// looking at the focus later, jogged Y and the read-out dropped the typed value).
TEST_F(JogWindowInput, ArrowsTypedInATextFieldStayInTheField) {
    const struct {
        const char* name;
        std::function<wxTextCtrl*(MyFrame&)> field;
    } kFields[] = {
        {"X read-out", [](MyFrame& f) { return MyFrameTestAccess::Readout(f, 0); }},
        {"Safe Z", [](MyFrame& f) { return MyFrameTestAccess::Tab(f).safeZEntry->GetTextCtrl(); }},
    };
    wxUIActionSimulator keys;
    for (const auto& row : kFields) {
        SCOPED_TRACE(row.name);
        wxTextCtrl* field = row.field(Frame());
        ShowPageOf(field);
        field->ChangeValue("");
        Rig().TypeKeys(field, {'1', '2', '.', '5'});
        ASSERT_EQ(field->GetValue(), "12.5");
        for (int key : {WXK_UP, WXK_DOWN, WXK_UP}) {
            keys.Char(key);
            Rig().PumpFor(30ms);
        }
        keys.Char('0');  // after the arrows: once it is in the field, they were handled
        EXPECT_TRUE(Rig().PumpUntil([&] { return field->GetValue() == "12.50"; }, 10s))
            << field->GetValue();
        Rig().PumpFor(200ms);  // time for a Jog to reach the board
        EXPECT_EQ(wxWindow::FindFocus(), field);
        EXPECT_EQ(Received(Rig(), PacketType::Jog), 0u);
        EXPECT_EQ(Received(Rig(), PacketType::StopJog), 0u);
    }
    // The read-out refused nothing typed: Enter was not pressed, the board's X is untouched.
    EXPECT_EQ(Received(Rig(), PacketType::SetAxisPosition), 0u);
}

// With a program loaded, a click in the preview gives the keys to the preview: Up and Down jog
// Y, whoever had the keyboard before the click: the program list (it once took them as its
// own) or a text field typed in (the keys went on to the field, while the banner said a click
// outside it would give them back).
TEST_F(JogWindowInput, UpAndDownAfterAClickInThePreviewJogY) {
    ASSERT_TRUE(Rig().LoadProgram("G21 G90\nG1 X10 Y10 F600\nG1 X20\nM30\n"));
    const struct {
        const char* name;
        std::function<void()> takeKeyboard;
    } kBefore[] = {
        {"the program list", [&] { Rig().MouseClick(MyFrameTestAccess::GcodeList(Frame())); }},
        {"the X read-out, typed in",
         [&] {
             wxTextCtrl* field = MyFrameTestAccess::Readout(Frame(), 0);
             Rig().MouseClick(field);
             Rig().TypeKeys(field, {'1'});
             ASSERT_TRUE(Rig().PumpUntil([&] { return wxWindow::FindFocus() == field; }, 10s));
         }},
    };
    wxUIActionSimulator keys;
    size_t jogs = 0;
    for (const auto& before : kBefore) {
        SCOPED_TRACE(before.name);
        before.takeKeyboard();
        Rig().MouseClick(MyFrameTestAccess::PreviewCanvas(Frame()));
        ASSERT_TRUE(Rig().PumpUntil(
            [&] { return wxWindow::FindFocus() == MyFrameTestAccess::PreviewCanvas(Frame()); },
            10s));
        const struct {
            int key;
            double sign;
        } kKeys[] = {{WXK_UP, +1}, {WXK_DOWN, -1}};
        for (const auto& row : kKeys) {
            SCOPED_TRACE(row.key);
            const size_t stops = Received(Rig(), PacketType::StopJog);
            const double startY = SimY();
            keys.KeyDown(row.key);
            EXPECT_TRUE(Rig().PumpUntil([&] { return (SimY() - startY) * row.sign > 1.0; }, 20s))
                << "Y " << SimY() << " from " << startY;
            keys.KeyUp(row.key);
            ASSERT_TRUE(
                Rig().PumpUntil([&] { return Received(Rig(), PacketType::StopJog) > stops; }, 10s));
            ASSERT_TRUE(WaitUntilStopped());
        }
        jogs += 2;
        EXPECT_EQ(Received(Rig(), PacketType::Jog), jogs);
    }
    // The read-out kept its typed text unsent (no Enter): the board's X was not set.
    EXPECT_EQ(Received(Rig(), PacketType::SetAxisPosition), 0u);
}

// A jog key held while the window loses its focus: the jog stops, and once the window is back
// the same key jogs again (the window kept the key as held, and took every later press of it
// for an auto-repeat).
TEST_F(JogWindowInput, AKeyHeldAcrossAFocusLossJogsAgainOnItsNextPress) {
    wxUIActionSimulator keys;
    keys.KeyDown(WXK_RIGHT);
    ASSERT_TRUE(Rig().PumpUntil([&] { return SimX() > 1.0; }, 20s)) << "the held key jogs X+";

    // Another window takes the focus; the key is let go there.
    auto* other = new wxFrame(nullptr, wxID_ANY, "other", wxPoint(0, 0), wxSize(300, 200));
    other->Show();
    other->Raise();
    other->SetFocus();
    ASSERT_TRUE(Rig().PumpUntil([&] { return !Frame().IsActive(); }, 10s));
    ASSERT_TRUE(Rig().PumpUntil([&] { return Received(Rig(), PacketType::StopJog) >= 1; }, 10s))
        << "the focus loss stops the jog";
    keys.KeyUp(WXK_RIGHT);
    Rig().PumpFor(100ms);
    other->Destroy();
    ASSERT_TRUE(WaitUntilStopped());

    FocusPreview();
    ASSERT_TRUE(Rig().PumpUntil([&] { return Frame().IsActive(); }, 10s));
    const double startX = SimX();
    keys.KeyDown(WXK_RIGHT);
    EXPECT_TRUE(Rig().PumpUntil([&] { return SimX() > startX + 1.0; }, 20s))
        << "the same key jogs again";
    keys.KeyUp(WXK_RIGHT);
    EXPECT_TRUE(Rig().PumpUntil([&] { return Received(Rig(), PacketType::StopJog) >= 2; }, 10s));
    EXPECT_EQ(Received(Rig(), PacketType::Jog), 2u);
}

}  // namespace
