/*
 * Tests RoundedEntry, whose inner wxTextCtrl is reached through GetTextCtrl. Its label is the
 * field's text, Enter in the field comes out as one event from the entry and moves the focus, and
 * a refused mark replaces the field's tooltip until the user edits. Colours, font, editability and
 * tooltip are passed down to the field, and best size and field placement are checked too.
 * PressEnterInField builds the wxEVT_TEXT_ENTER a field would send and processes it on the field,
 * so the entry's forwarding runs without a real keypress. The tests that need keyboard focus skip
 * when the display gives none.
 */
#include <wx/textctrl.h>

#include "UiTestSupport.h"
#include "ui/controls/RoundedEntry.h"

namespace {

class RoundedEntryTest : public ControlTest {
  protected:
    void SetUp() override {
        ControlTest::SetUp();
        // The entry has id 500 and text "12". next is created after it, so it is the following
        // control that Enter should move the focus to.
        entry = new RoundedEntry(panel, 500, "12", wxSize(86, 30));
        next = new wxTextCtrl(panel, wxID_ANY, "next");
    }
    void PressEnterInField() {
        wxTextCtrl* field = entry->GetTextCtrl();
        // The event is built as the field's own: the field's id and object, and its current text,
        // so the test can see the entry swap in its own id and object.
        wxCommandEvent enter(wxEVT_TEXT_ENTER, field->GetId());
        enter.SetEventObject(field);
        enter.SetString(field->GetValue());
        field->GetEventHandler()->ProcessEvent(enter);
    }
    RoundedEntry* entry = nullptr;
    wxTextCtrl* next = nullptr;
};

TEST_F(RoundedEntryTest, LabelIsTheFieldTextAndSettingItSendsNoTextEvent) {
    // Only wxEVT_TEXT is logged: SetLabel and SetValue from code must not send one.
    CommandLog log(panel, {wxEVT_TEXT});
    EXPECT_EQ(entry->GetLabel(), "12");
    entry->SetLabel("25.40");
    EXPECT_EQ(entry->GetTextCtrl()->GetValue(), "25.40");
    entry->SetValue("7");
    EXPECT_EQ(entry->GetLabel(), "7");
    EXPECT_TRUE(log.events.empty());
}

TEST_F(RoundedEntryTest, EnterSendsOneEventFromTheEntryThenMovesTheFocusForward) {
    CommandLog log(panel, {wxEVT_TEXT_ENTER});
    frame->Raise();
    entry->GetTextCtrl()->SetFocus();
    // Yield lets the pending focus change arrive before FindFocus is asked.
    wxTheApp->Yield(true);
    if (wxWindow::FindFocus() != entry->GetTextCtrl())
        GTEST_SKIP() << "the display gives this window no keyboard focus";
    entry->SetLabel("123");
    PressEnterInField();
    wxTheApp->Yield(true);
    ASSERT_EQ(log.events.size(), 1u);
    // The forwarded event names the entry, not the inner field, as its object, with the entry's id
    // 500.
    EXPECT_EQ(log.events[0].object, entry);
    EXPECT_EQ(log.events[0].id, 500);
    EXPECT_EQ(log.events[0].text, "123");
    if (wxWindow::FindFocus() == nullptr)
        GTEST_SKIP() << "another window took the keyboard focus";
    // The focus landed on the entry's own frame instead of the next control.
    EXPECT_EQ(wxWindow::FindFocus(), static_cast<wxWindow*>(next));
}

// A refused text is marked: the reason replaces the tooltip, Enter leaves the focus in the
// field to be mended, and the first edit takes the mark away and brings the tooltip back.
TEST_F(RoundedEntryTest, ARefusedTextKeepsTheFocusAndItsReasonUntilEdited) {
    entry->SetEntryToolTip("Max RPM of the spindle");
    frame->Raise();
    entry->GetTextCtrl()->SetFocus();
    wxTheApp->Yield(true);
    if (wxWindow::FindFocus() != entry->GetTextCtrl())
        GTEST_SKIP() << "the display gives this window no keyboard focus";
    // The handler stands in for a validator: it marks the text refused with a reason while Enter
    // is being handled.
    entry->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { entry->SetRefused("1 to 1000000"); });
    entry->SetLabel("1e9");
    PressEnterInField();
    wxTheApp->Yield(true);
    EXPECT_TRUE(entry->Refused());
    // The reason now shows as the field's tooltip.
    EXPECT_EQ(entry->GetTextCtrl()->GetToolTipText(), "1 to 1000000");
    EXPECT_EQ(entry->GetLabel(), "1e9") << "the text stays as typed";
    if (wxWindow::FindFocus() != nullptr) {
        EXPECT_EQ(wxWindow::FindFocus(), entry->GetTextCtrl()) << "Enter kept the focus";
    }
    entry->SetLabel("2");  // set by the program: the mark stays
    EXPECT_TRUE(entry->Refused());
    // While the mark is on, a new tooltip is stored but not shown; it appears only once the mark
    // is taken away.
    entry->SetEntryToolTip("Max RPM");
    EXPECT_EQ(entry->GetTextCtrl()->GetToolTipText(), "1 to 1000000");
    entry->GetTextCtrl()->SetValue("20000");  // typed: sends the text event
    EXPECT_FALSE(entry->Refused());
    EXPECT_EQ(entry->GetTextCtrl()->GetToolTipText(), "Max RPM");
    // The entry's own tooltip matches the field's after the mark goes.
    EXPECT_EQ(entry->GetToolTipText(), "Max RPM");
}

TEST_F(RoundedEntryTest, FieldColoursFollowTheFill) {
    struct Case {
        const char* name;
        wxColour fill;
        wxColour text;
    };
    // The field text turns white only when the fill's luminance is below 0.5: grey 128 keeps the
    // dark text, 127 gets white.
    const Case cases[] = {
        {"white", {255, 255, 255}, {31, 42, 55}},
        {"grey just above 0.5", {128, 128, 128}, {31, 42, 55}},
        {"grey just below 0.5", {127, 127, 127}, {255, 255, 255}},
        {"read-out dark", {15, 23, 42}, {255, 255, 255}},
    };
    for (const Case& c : cases) {
        // SetBackgroundColour on the entry must report true and pass the fill to the field along
        // with the matching text colour.
        EXPECT_TRUE(entry->SetBackgroundColour(c.fill)) << c.name;
        EXPECT_EQ(entry->GetTextCtrl()->GetBackgroundColour(), c.fill) << c.name;
        EXPECT_EQ(entry->GetTextCtrl()->GetForegroundColour(), c.text) << c.name;
    }
}

TEST_F(RoundedEntryTest, EditableFontAndTooltipReachTheField) {
    entry->SetEditable(false);
    EXPECT_FALSE(entry->GetTextCtrl()->IsEditable());
    // A 15-point bold font must reach the field, shown by the field's point size.
    wxFont big(wxFontInfo(15).Bold());
    entry->SetFont(big);
    EXPECT_EQ(entry->GetTextCtrl()->GetFont().GetPointSize(), 15);
    entry->SetEntryToolTip("feed");
    ASSERT_NE(entry->GetTextCtrl()->GetToolTip(), nullptr);
    EXPECT_EQ(entry->GetTextCtrl()->GetToolTipText(), "feed");
    EXPECT_EQ(entry->GetToolTipText(), "feed");
}

TEST_F(RoundedEntryTest, BestSizeIsTheRequestedSizeWithDefaults) {
    struct Case {
        wxSize requested;
        wxSize best;
    };
    for (const Case& c : {Case{{86, 30}, {86, 30}}, Case{{-1, -1}, {140, 36}},
                          Case{{54, -1}, {54, 36}}, Case{{0, 28}, {140, 28}}}) {
        RoundedEntry sized(panel, wxID_ANY, "", c.requested);
        EXPECT_EQ(sized.GetBestSize(), c.best) << c.requested.x << "x" << c.requested.y;
    }
}

TEST_F(RoundedEntryTest, FieldSitsInsideTheFrame) {
    entry->SetSize(120, 40);
    // The size event is processed directly, so the entry's resize handling has placed the field
    // before its rect is read.
    wxSizeEvent resized(entry->GetSize(), entry->GetId());
    entry->GetEventHandler()->ProcessEvent(resized);
    const wxRect field = entry->GetTextCtrl()->GetRect();
    // The field is inset 8 on each side, so 120 wide leaves 104. It is centred vertically: a
    // 24-pixel field in 40 would sit at y 8.
    EXPECT_EQ(field.x, 8);
    EXPECT_EQ(field.width, 120 - 16);
    EXPECT_EQ(field.y, (40 - field.height) / 2);
}

}  // namespace
