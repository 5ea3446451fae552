// Cards, group boxes, the pendant outline, the splitter and RefreshTree.

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "UiTestSupport.h"
#include "ui/controls/PendantOutline.h"
#include "ui/controls/RefreshTree.h"
#include "ui/controls/RoundedCard.h"
#include "ui/controls/RoundedStaticBox.h"
#include "ui/controls/ThemePalette.h"
#include "ui/controls/VisibleSplitter.h"

namespace {

using CountingPanel = RefreshCounting<wxPanel>;

class ContainerTest : public ControlTest {};

TEST_F(ContainerTest, CardChildrenInheritTheFill) {
    auto* card = new RoundedCard(panel, ThemePalette::Teal, ThemePalette::Border, 8, 1);
    EXPECT_EQ(card->GetBackgroundColour(), ThemePalette::Teal);
    auto* label = new wxStaticText(card, wxID_ANY, "inside");
    EXPECT_EQ(label->GetBackgroundColour(), ThemePalette::Teal);
}

TEST_F(ContainerTest, MadeStaticBoxIsWhiteHighlightedAndFitsAStaticBoxSizer) {
    RoundedStaticBox* box = MakeRoundedStaticBox(panel, "Connectivity");
    EXPECT_TRUE(box->IsHighlighted());
    EXPECT_TRUE(box->HasAccent());
    EXPECT_TRUE(SameColour(box->GetAccent(), ThemePalette::White));
    EXPECT_EQ(box->GetBackgroundColour(), ThemePalette::White);
    EXPECT_EQ(box->GetLabel(), "Connectivity");
    auto* sizer = new wxStaticBoxSizer(box, wxVERTICAL);
    sizer->Add(new wxStaticText(box, wxID_ANY, "Board address"));
    panel->SetSizer(sizer);
    panel->Layout();
    EXPECT_EQ(sizer->GetStaticBox(), box);
}

TEST_F(ContainerTest, PendantOutlineRepaintsWhenItsModelChanges) {
    auto* outline = new RefreshCounting<PendantOutline>(panel);
    EXPECT_EQ(outline->GetModel(), 0);
    outline->SetModel(2);
    EXPECT_EQ(outline->GetModel(), 2);
    EXPECT_EQ(outline->refreshes, 1);
    outline->SetModel(2);
    EXPECT_EQ(outline->refreshes, 1);
}

TEST_F(ContainerTest, RefreshTreeRepaintsTheWindowAndEveryDescendant) {
    RefreshTree(nullptr);
    auto* root = new CountingPanel(panel, wxID_ANY);
    auto* child = new CountingPanel(root, wxID_ANY);
    auto* grandchild = new CountingPanel(child, wxID_ANY);
    auto* sibling = new CountingPanel(panel, wxID_ANY);
    RefreshTree(root);
    EXPECT_EQ(root->refreshes, 1);
    EXPECT_EQ(child->refreshes, 1);
    EXPECT_EQ(grandchild->refreshes, 1);
    EXPECT_EQ(sibling->refreshes, 0);
}

TEST_F(ContainerTest, MovingTheSashRepaintsBothPanesAndPassesTheEventOn) {
    auto* splitter = new VisibleSplitter(panel, wxID_ANY, wxDefaultPosition, wxSize(600, 400));
    splitter->SetMinimumPaneSize(160);
    auto* left = new CountingPanel(splitter, wxID_ANY);
    auto* leftChild = new CountingPanel(left, wxID_ANY);
    auto* right = new CountingPanel(splitter, wxID_ANY);
    auto* rightChild = new CountingPanel(right, wxID_ANY);
    splitter->SplitVertically(left, right, 300);
    int passedOn = 0;
    panel->Bind(wxEVT_SPLITTER_SASH_POS_CHANGED, [&](wxSplitterEvent&) { ++passedOn; });
    panel->Bind(wxEVT_SPLITTER_SASH_POS_CHANGING, [&](wxSplitterEvent&) { ++passedOn; });

    for (const wxEventType type : {wxEVT_SPLITTER_SASH_POS_CHANGING, wxEVT_SPLITTER_SASH_POS_CHANGED}) {
        const int before[] = {left->refreshes, leftChild->refreshes, right->refreshes,
                              rightChild->refreshes};
        wxSplitterEvent moved(type, splitter);
        moved.SetSashPosition(320);
        splitter->GetEventHandler()->ProcessEvent(moved);
        EXPECT_GT(left->refreshes, before[0]);
        EXPECT_GT(leftChild->refreshes, before[1]);
        EXPECT_GT(right->refreshes, before[2]);
        EXPECT_GT(rightChild->refreshes, before[3]);
    }
    EXPECT_EQ(passedOn, 2);
    EXPECT_EQ(splitter->GetName(), "splitter");
    EXPECT_TRUE(splitter->HasFlag(wxSP_LIVE_UPDATE));
}

}  // namespace
