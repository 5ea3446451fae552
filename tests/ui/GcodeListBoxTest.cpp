#include "AllocationCounter.h"
#include "UiTestSupport.h"
#include "ui/controls/GcodeListBox.h"
#include "ui/controls/ThemePalette.h"

namespace {

// The list with a count of the rows its paint handler drew.
class DrawCountingList : public GcodeListBox {
  public:
    using GcodeListBox::GcodeListBox;
    mutable size_t drawnRows = 0;

  protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override {
        ++drawnRows;
        GcodeListBox::OnDrawItem(dc, rect, n);
    }
};

class GcodeListBoxTest : public ControlTest {
  protected:
    void SetUp() override {
        ControlTest::SetUp();
        list = new DrawCountingList(panel, wxID_ANY, wxDefaultPosition, wxSize(300, 400),
                                    wxBORDER_NONE, "wxVListBox");
        list->SetBackgroundColour(ThemePalette::Teal);
    }
    DrawCountingList* list = nullptr;
};

TEST(GcodeListBoxSplit, FirstWordThenTheRestFromTheNextNonBlank) {
    struct Case {
        const char* line;
        const char* first;
        const char* rest;
    };
    const Case cases[] = {
        {"G1 X10 Y20", "G1", "X10 Y20"},
        {"M30", "M30", ""},
        {"G0\t \tX5  Y6 ", "G0", "X5  Y6 "},
        {"   ", "", ""},
        {"", "", ""},
        {" G1 X1", "", "G1 X1"},
        {"(comment with blanks)", "(comment", "with blanks)"},
        {"N10 ", "N10", ""},
    };
    for (const Case& c : cases) {
        wxString first = "stale";
        wxString rest = "stale";
        GcodeListBox::SplitLine(c.line, first, rest);
        EXPECT_EQ(first, c.first) << "line '" << c.line << "'";
        EXPECT_EQ(rest, c.rest) << "line '" << c.line << "'";
    }
}

TEST_F(GcodeListBoxTest, LargeProgramCostsNoAllocationPerLine) {
    constexpr size_t kLines = 200000;
    std::string text;
    for (size_t i = 0; i < kLines; ++i)
        text += wxString::Format("G1 X%zu.000 Y%zu.500 F1200\n", i % 997, i % 389).utf8_string();
    auto program = ProgramListOf(text);
    ASSERT_EQ(program->size(), kLines);

    // The window is mapped and has painted once before the count, so that the count holds the
    // repaint of the large program and not the window's first showing.
    list->SetLines(ProgramListOf("G0 X0 Y0\n"));
    ASSERT_TRUE(RepaintUntil(list, [&] { return list->drawnRows > 0; }))
        << "the list is never painted";

    size_t allocations = 0;
    bool painted = false;
    list->drawnRows = 0;
    {
        AllocationCounting counting;
        list->SetLines(program);
        list->SetSelection(kLines - 1);
        painted = RepaintUntil(list, [&] { return list->drawnRows > 0; });
        allocations = counting.Count();
    }
    ASSERT_TRUE(painted) << "nothing was painted while the allocations were counted";
    // Only the rows on screen are drawn: 400 pixels of rows, not the program.
    EXPECT_LT(list->drawnRows, 1000u);
    // A few hundred for the rows on screen and the toolkit's own work; never one per line.
    EXPECT_LT(allocations, kLines / 20);
    EXPECT_EQ(list->GetItemCount(), kLines);
    ASSERT_EQ(list->LineCount(), kLines);
    EXPECT_EQ(list->LineText(kLines - 1), "G1 X599.000 Y53.500 F1200");
    EXPECT_EQ(list->LineText(kLines), "") << "past the end";
    EXPECT_EQ(list->GetSelection(), static_cast<int>(kLines - 1));
    EXPECT_TRUE(list->IsRowVisible(kLines - 1)) << "the selected row is scrolled into view";
}

TEST_F(GcodeListBoxTest, SelectionByCodeSendsNoEventAndEmptyingClearsTheRows) {
    CommandLog log(panel, {wxEVT_LISTBOX});
    list->SetLines(ProgramListOf("G21\nG0 X0 Y0\nM3\nG1 X10\nM30\n"));
    list->SetSelection(3);
    EXPECT_EQ(list->GetSelection(), 3);
    EXPECT_TRUE(log.events.empty());

    list->SetLines(nullptr);
    EXPECT_EQ(list->GetItemCount(), 0u);
    EXPECT_EQ(list->LineCount(), 0u);
}

}  // namespace
