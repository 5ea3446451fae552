/*
 * Tests the label setters from ui/TrLabel.h: SetLabelTr shows the TranslationTable text for a key,
 * SetLabelTrFormat formats that text with an int, and SetLabelIfChanged writes only a differing
 * text. A counting wxStaticText records each SetLabel and Refresh, so the tests can see that an
 * unchanged text causes neither. SetUp fills the shared TranslationTable and TearDown clears it,
 * so each test starts from the same two keys.
 */
#include "ui/TrLabel.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/app.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

// A label that counts how often it is relabelled and repainted.
class CountingLabel : public wxStaticText {
  public:
    CountingLabel(wxWindow* parent) : wxStaticText(parent, wxID_ANY, "start") {}
    // The count rises before the base call, so repeated identical texts would still be counted;
    // six SetLabelTr calls leaving labels at 1 shows the setter skipped five.
    void SetLabel(const wxString& text) override {
        ++labels;
        wxStaticText::SetLabel(text);
    }
    // Only erase=true calls reach erasingRefreshes, letting the first test check that a changed
    // label also repaints its background.
    void Refresh(bool erase = true, const wxRect* rect = nullptr) override {
        if (erase)
            ++erasingRefreshes;
        ++refreshes;
        wxStaticText::Refresh(erase, rect);
    }
    int labels = 0;
    int refreshes = 0;
    int erasingRefreshes = 0;
};

class TrLabels : public ::testing::Test {
  protected:
    void SetUp() override {
        TranslationTable.clear();
        TranslationTable["banner.running"] = "Running";
        TranslationTable["banner.jog_speed"] = "Jog %d%%";
        // The label is the frame's child, so frame->Destroy() in TearDown removes it too.
        frame = new wxFrame(nullptr, wxID_ANY, "labels");
        label = new CountingLabel(frame);
    }
    void TearDown() override {
        frame->Destroy();
        TranslationTable.clear();
    }
    wxFrame* frame = nullptr;
    CountingLabel* label = nullptr;
};

TEST_F(TrLabels, SetsAndRefreshesOnlyWhenTheTextChanges) {
    SetLabelTr(label, "banner.running");
    EXPECT_EQ("Running", label->GetLabel());
    EXPECT_EQ(1, label->labels);
    EXPECT_GE(label->erasingRefreshes, 1) << "a changed label repaints with its background";

    const int refreshes = label->refreshes;
    for (int i = 0; i < 5; ++i)
        SetLabelTr(label, "banner.running");  // the 50 ms status loop
    EXPECT_EQ(1, label->labels);
    EXPECT_EQ(refreshes, label->refreshes) << "an unchanged label must not repaint";

    SetLabelTrFormat(label, "banner.jog_speed", 40);
    EXPECT_EQ("Jog 40%", label->GetLabel());
    // The same formatted text again, so labels stays at 2: one for "Running", one for "Jog 40%".
    SetLabelTrFormat(label, "banner.jog_speed", 40);
    EXPECT_EQ(2, label->labels);
}

TEST_F(TrLabels, BadFormatShowsTheKey) {
    // The expected label is the key itself, not a mis-formatted text.
    TranslationTable["banner.jog_speed"] = "Jog %s";  // callers pass an int
    SetLabelTrFormat(label, "banner.jog_speed", 40);
    EXPECT_EQ("banner.jog_speed", label->GetLabel());
}

TEST_F(TrLabels, NullControlIsIgnored) {
    SetLabelTr(nullptr, "banner.running");
    SetLabelTrFormat(nullptr, "banner.jog_speed", 40);
    EXPECT_FALSE(SetLabelIfChanged(nullptr, "x"));
}

}  // namespace

// On wxGTK a text field's SetLabel does not change what it shows: the setter sets its value,
// sends no text event, and leaves a field the operator is typing in alone.
TEST_F(TrLabels, TextFieldGetsItsValueWithoutEventAndNotWhileFocused) {
    frame->Show();
    auto* field = new wxTextCtrl(frame, wxID_ANY, "0.00");
    auto* other = new wxTextCtrl(frame, wxID_ANY, "other");
    int textEvents = 0;
    field->Bind(wxEVT_TEXT, [&](wxCommandEvent&) { ++textEvents; });
    other->SetFocus();
    // Yield processes pending events so that focus has moved to the other field before the rows
    // run.
    wxTheApp->Yield(true);

    struct Row {
        const char* name;
        bool focused;
        const char* text;
        bool changed;
        const char* shown;
    };
    // The rows share one field in order: the second passes what the first set, so it must report
    // no change, and the third expects 12.50 left from the first row.
    const Row rows[] = {
        {"a new value", false, "12.50", true, "12.50"},
        {"the same value", false, "12.50", false, "12.50"},
        {"focused: left alone", true, "99.00", false, "12.50"},
    };
    for (const Row& row : rows) {
        if (row.focused) {
            field->SetFocus();
            wxTheApp->Yield(true);
            if (!field->HasFocus())
                GTEST_SKIP() << "the display gives no keyboard focus";
        }
        EXPECT_EQ(row.changed, SetLabelIfChanged(field, row.text)) << row.name;
        EXPECT_EQ(row.shown, field->GetValue()) << row.name;
    }
    EXPECT_EQ(0, textEvents);
}
