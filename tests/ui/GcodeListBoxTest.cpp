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
    wxArrayString program;
    program.reserve(kLines);
    for (size_t i = 0; i < kLines; ++i)
        program.push_back(wxString::Format("G1 X%zu.000 Y%zu.500 F1200", i % 997, i % 389));

    // The window is mapped and has painted once before the count, so that the count holds the
    // repaint of the large program and not the window's first showing.
    wxArrayString first;
    first.push_back("G0 X0 Y0");
    list->SetLines(std::move(first));
    ASSERT_TRUE(RepaintUntil(list, [&] { return list->drawnRows > 0; }))
        << "the list is never painted";

    size_t allocations = 0;
    bool painted = false;
    list->drawnRows = 0;
    {
        AllocationCounting counting;
        list->SetLines(std::move(program));
        list->SetSelection(kLines - 1);
        painted = RepaintUntil(list, [&] { return list->drawnRows > 0; });
        allocations = counting.Count();
    }
    ASSERT_TRUE(painted) << "nothing was painted while the allocations were counted";
    // Only the rows on screen are drawn: 400 pixels of rows, not the program.
    EXPECT_LT(list->drawnRows, 1000u);
    // A few hundred for the rows on screen and the toolkit's own work; never one per line.
    EXPECT_LT(allocations, kLines / 20);
    EXPECT_TRUE(program.empty()) << "the lines are taken over, not copied";
    EXPECT_EQ(list->GetItemCount(), kLines);
    ASSERT_EQ(list->GetLines().size(), kLines);
    EXPECT_EQ(list->GetLines()[kLines - 1], "G1 X599.000 Y53.500 F1200");
    EXPECT_EQ(list->GetSelection(), static_cast<int>(kLines - 1));
    EXPECT_TRUE(list->IsRowVisible(kLines - 1)) << "the selected row is scrolled into view";
}

TEST_F(GcodeListBoxTest, SelectionByCodeSendsNoEventAndEmptyingClearsTheRows) {
    CommandLog log(panel, {wxEVT_LISTBOX});
    wxArrayString program;
    for (const char* line : {"G21", "G0 X0 Y0", "M3", "G1 X10", "M30"})
        program.push_back(line);
    list->SetLines(std::move(program));
    list->SetSelection(3);
    EXPECT_EQ(list->GetSelection(), 3);
    EXPECT_TRUE(log.events.empty());

    wxArrayString none;
    list->SetLines(std::move(none));
    EXPECT_EQ(list->GetItemCount(), 0u);
    EXPECT_TRUE(list->GetLines().empty());
}

}  // namespace
