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

TEST_F(ContainerTest, MadeStaticBoxIsWhiteHighlightedAndFitsItsSizer) {
    RoundedStaticBox* box = MakeRoundedStaticBox(panel, "Connectivity");
    EXPECT_TRUE(box->IsHighlighted());
    EXPECT_TRUE(box->HasAccent());
    EXPECT_TRUE(SameColour(box->GetAccent(), ThemePalette::White));
    EXPECT_EQ(box->GetBackgroundColour(), ThemePalette::White);
    EXPECT_EQ(box->GetLabel(), "Connectivity");
    auto* label = new wxStaticText(box, wxID_ANY, "Board address");
    EXPECT_EQ(label->GetBackgroundColour(), ThemePalette::White) << "children take the fill";
    auto* sizer = new RoundedStaticBoxSizer(box, wxVERTICAL);
    sizer->Add(label);
    panel->SetSizer(sizer);
    panel->Layout();
    EXPECT_EQ(sizer->GetStaticBox(), box);
}

// The box takes the sizer's whole rectangle; its children sit inside the frame, below the
// caption, and a stretching child gets all the room that is left.
TEST_F(ContainerTest, BoxSizerPlacesTheChildrenInsideTheFrameBelowTheCaption) {
    struct Case {
        const char* name;
        int orient;
    };
    // Both orientations run the same layout. Each pass replaces the panel's sizer and destroys the
    // box at its end, so the next pass starts on an empty panel.
    for (const Case c : {Case{"vertical", wxVERTICAL}, Case{"horizontal", wxHORIZONTAL}}) {
        auto* outer = new wxBoxSizer(wxVERTICAL);
        auto* box = MakeRoundedStaticBox(panel, "Jog controls");
        auto* sizer = new RoundedStaticBoxSizer(box, c.orient);
        auto* fixed = new wxPanel(box, wxID_ANY, wxDefaultPosition, wxSize(40, 20));
        auto* stretching = new wxPanel(box, wxID_ANY, wxDefaultPosition, wxSize(30, 10));
        sizer->Add(fixed, 0, wxALL, 2);
        sizer->Add(stretching, 1, wxEXPAND);
        outer->Add(sizer, 1, wxEXPAND | wxALL, 10);
        panel->SetSizer(outer, true);
        panel->SetSize(400, 300);
        panel->Layout();

        // Worked: the 400 by 300 panel, less the 10-pixel border on every side, leaves 380 by 280
        // at (10, 10).
        EXPECT_EQ(box->GetRect(), wxRect(10, 10, 380, 280)) << c.name;
        int top = 0;
        int other = 0;
        // GetContentBorders gives the top inset, which holds the frame and the caption, and one
        // inset shared by the other three sides. Every position checked below is measured from
        // these two.
        box->GetContentBorders(&top, &other);
        EXPECT_GT(top, box->GetCharHeight()) << c.name << ": contents start below the caption";
        EXPECT_GT(other, 0) << c.name;
        // Child positions are relative to the box, so the fixed panel sits at the inset plus its
        // own 2-pixel wxALL border.
        EXPECT_EQ(fixed->GetPosition(), wxPoint(other + 2, top + 2)) << c.name;
        // The room inside the frame. For example, with top 20 and other 4 it is (4, 20, 372, 256).
        const wxRect room(other, top, 380 - 2 * other, 280 - top - other);
        const wxRect s = stretching->GetRect();
        if (c.orient == wxVERTICAL) {
            EXPECT_EQ(s.GetBottom(), room.GetBottom()) << c.name << ": stretches to the frame";
            EXPECT_EQ(s.width, room.width) << c.name;
        } else {
            EXPECT_EQ(s.GetRight(), room.GetRight()) << c.name << ": stretches to the frame";
            EXPECT_EQ(s.height, room.height) << c.name;
        }

        const wxSize min = sizer->CalcMin();
        EXPECT_GE(min.x, box->GetBestSize().x) << c.name << ": wide enough for the caption";
        // 24 is the fixed panel's 20-pixel height plus its 2-pixel border above and below. In
        // either orientation the minimum must hold at least that between the insets.
        EXPECT_GE(min.y, top + other + 24) << c.name;
        EXPECT_EQ(box->GetContentSizer()->GetOrientation(), c.orient) << c.name;

        // ShowItems on this sizer must hide and show the box itself, not only the children it lays
        // out.
        sizer->ShowItems(false);
        EXPECT_FALSE(box->IsShown()) << c.name;
        sizer->ShowItems(true);
        EXPECT_TRUE(box->IsShown()) << c.name;
        // The outer sizer is deleted first and the box destroyed after, leaving the panel bare for
        // the next orientation.
        panel->SetSizer(nullptr, true);
        box->Destroy();
    }
}

// A native static box is painted by the toolkit and never runs a paint handler; this box
// paints itself.
TEST_F(ContainerTest, StaticBoxReceivesItsPaintEvents) {
    auto* box = MakeRoundedStaticBox(panel, "Probe");
    box->SetSize(10, 10, 200, 120);
    int paints = 0;
    box->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
        ++paints;
        event.Skip();  // the box's own handler draws
    });
    // Painting arrives asynchronously. The loop refreshes, updates and yields up to 50 times and
    // stops at the first paint, instead of relying on one round.
    for (int i = 0; i < 50 && paints == 0; ++i) {
        box->Refresh();
        box->Update();
        wxTheApp->Yield();
    }
    EXPECT_GT(paints, 0);
}

TEST_F(ContainerTest, StaticBoxCaptionChangesItsBestWidth) {
    auto* box = new RoundedStaticBox(panel, wxID_ANY, "X");
    // The width is first taken with a one-letter caption, so a longer caption that adds more than
    // 50 pixels shows the best width follows the label.
    const int narrow = box->GetBestSize().x;
    box->SetLabel("A much longer caption than before");
    EXPECT_EQ(box->GetLabel(), "A much longer caption than before");
    EXPECT_GT(box->GetBestSize().x, narrow + 50);
}

TEST_F(ContainerTest, PendantOutlineRepaintsWhenItsModelChanges) {
    auto* outline = new RefreshCounting<PendantOutline>(panel);
    EXPECT_EQ(outline->GetModel(), 0);
    outline->SetModel(2);
    EXPECT_EQ(outline->GetModel(), 2);
    // A changed model costs one Refresh. Setting the same model again leaves the count at 1.
    EXPECT_EQ(outline->refreshes, 1);
    outline->SetModel(2);
    EXPECT_EQ(outline->refreshes, 1);
}

TEST_F(ContainerTest, RefreshTreeRepaintsTheWindowAndEveryDescendant) {
    // A null window is accepted and does nothing, before any real tree exists.
    RefreshTree(nullptr);
    auto* root = new CountingPanel(panel, wxID_ANY);
    auto* child = new CountingPanel(root, wxID_ANY);
    auto* grandchild = new CountingPanel(child, wxID_ANY);
    auto* sibling = new CountingPanel(panel, wxID_ANY);
    RefreshTree(root);
    EXPECT_EQ(root->refreshes, 1);
    EXPECT_EQ(child->refreshes, 1);
    EXPECT_EQ(grandchild->refreshes, 1);
    // The sibling shares the outer panel but lies outside root's subtree, so its count stays at 0.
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
    // Both sash events are bound on the splitter's parent. They reach it only if the splitter's
    // own handling lets them travel on.
    panel->Bind(wxEVT_SPLITTER_SASH_POS_CHANGED, [&](wxSplitterEvent&) { ++passedOn; });
    panel->Bind(wxEVT_SPLITTER_SASH_POS_CHANGING, [&](wxSplitterEvent&) { ++passedOn; });

    // Each event is processed directly by the splitter's handler, without a real drag. Every pane
    // and each pane's child must have been refreshed more than before.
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
    // Two handlers, one per event type: each event reached the panel exactly once.
    EXPECT_EQ(passedOn, 2);
    EXPECT_EQ(splitter->GetName(), "splitter");
    EXPECT_TRUE(splitter->HasFlag(wxSP_LIVE_UPDATE));
}

}  // namespace
