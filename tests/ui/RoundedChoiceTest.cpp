/*
 * Tests RoundedChoice on ControlTest's panel: its item list and selection changed from code, Up
 * and Down key stepping, its popup menu, and its best size. A CommandLog on the panel records both
 * wxEVT_COMBOBOX and wxEVT_CHOICE. Each test can then check that a change made from code sends
 * nothing, and that a user change sends exactly one event of one kind. The fixture builds the
 * choice with id 38 at 120×30, and the event and size checks compare against those values.
 */
#include <wx/menu.h>

#include "UiTestSupport.h"
#include "ui/controls/RoundedChoice.h"

namespace {

class RoundedChoiceTest : public ControlTest {
  protected:
    void SetUp() override {
        ControlTest::SetUp();
        // Id 38 is checked as the id of every event the choice sends.
        choice = new RoundedChoice(panel, 38, wxSize(120, 30));
    }
    void AddThree() {
        for (const char* item : {"X", "Y", "Z"})
            choice->Append(item);
    }
    RoundedChoice* choice = nullptr;
};

TEST_F(RoundedChoiceTest, ItemsAndSelectionWithoutEvents) {
    // The log is opened before any item exists, so Append and SetSelection are covered by the "no
    // events" check at the end.
    CommandLog log(panel, {wxEVT_COMBOBOX, wxEVT_CHOICE});
    EXPECT_EQ(choice->GetSelection(), -1);
    EXPECT_EQ(choice->GetStringSelection(), "");
    AddThree();
    EXPECT_EQ(choice->GetCount(), 3u);
    EXPECT_EQ(choice->GetSelection(), 0) << "the first Append selects item 0";
    EXPECT_EQ(choice->FindString("Z"), 2);
    EXPECT_EQ(choice->FindString("z"), -1) << "case-sensitive";
    choice->SetSelection(2);
    EXPECT_EQ(choice->GetStringSelection(), "Z");
    // An index past the end (5 of 3 items) or a negative one clears the selection to -1, rather
    // than clamping or keeping the old one.
    choice->SetSelection(5);
    EXPECT_EQ(choice->GetSelection(), -1);
    EXPECT_EQ(choice->GetStringSelection(), "");
    choice->SetSelection(-3);
    EXPECT_EQ(choice->GetSelection(), -1);
    EXPECT_TRUE(log.events.empty());
}

TEST_F(RoundedChoiceTest, UpAndDownStepTheSelectionAndSendOneComboboxEvent) {
    struct Case {
        const char* name;
        int start;
        int key;
        int expected;
    };
    // Stepping stops at either end without wrapping, and with nothing selected both keys land on
    // item 0.
    const Case cases[] = {
        {"down from the first", 0, WXK_DOWN, 1},
        {"up from the last", 2, WXK_UP, 1},
        {"down at the last stays", 2, WXK_DOWN, 2},
        {"up at the first stays", 0, WXK_UP, 0},
        {"down from nothing selects the first", -1, WXK_DOWN, 0},
        {"up from nothing selects the first", -1, WXK_UP, 0},
    };
    AddThree();
    for (const Case& c : cases) {
        // The start selection is set before the log opens, so only the key's effect is recorded.
        choice->SetSelection(c.start);
        // A fresh log for each case, destroyed at the end of the iteration, so counts never carry
        // over.
        CommandLog log(panel, {wxEVT_COMBOBOX, wxEVT_CHOICE});
        SendKey(choice, c.key);
        EXPECT_EQ(choice->GetSelection(), c.expected) << c.name;
        // A key that does not move the selection must send nothing.
        if (c.expected == c.start) {
            EXPECT_TRUE(log.events.empty()) << c.name;
            continue;
        }
        // A handler bound to both kinds (or a parent catching both) runs once per change.
        ASSERT_EQ(log.events.size(), 1u) << c.name;
        const LoggedEvent& e = log.events[0];
        EXPECT_EQ(e.type, wxEVT_COMBOBOX) << c.name;
        EXPECT_EQ(e.intValue, c.expected) << c.name;
        // The event carries the new index and that item's text, e.g. 1 and "Y" for "down from the
        // first".
        EXPECT_EQ(e.text, choice->GetString(c.expected)) << c.name;
        EXPECT_EQ(e.id, 38) << c.name;
        EXPECT_EQ(e.object, choice) << c.name;
    }
}

TEST_F(RoundedChoiceTest, KeysOnAnEmptyChoiceOrOtherKeysChangeNothing) {
    CommandLog log(panel, {wxEVT_COMBOBOX, wxEVT_CHOICE});
    // On an empty choice Down has no item to select and stays at -1. Later, 'A' and Left leave
    // item 0 as it is.
    SendKey(choice, WXK_DOWN);
    EXPECT_EQ(choice->GetSelection(), -1);
    AddThree();
    SendKey(choice, 'A');
    SendKey(choice, WXK_LEFT);
    EXPECT_EQ(choice->GetSelection(), 0);
    EXPECT_TRUE(log.events.empty());
}

TEST_F(RoundedChoiceTest, PopupListsTheItemsAndAChosenItemSelectsIt) {
    AddThree();
    choice->SetSelection(1);
    // BuildPopupMenu returns a menu the caller owns, so it is inspected and driven here without
    // being shown.
    std::unique_ptr<wxMenu> menu = choice->BuildPopupMenu();
    ASSERT_EQ(menu->GetMenuItemCount(), 3u);
    for (int i = 0; i < 3; ++i) {
        // Menu item ids are kFirstItemId plus the item index, and only the current selection is
        // checked.
        const wxMenuItem* item = menu->FindItem(RoundedChoice::kFirstItemId + i);
        ASSERT_NE(item, nullptr) << i;
        EXPECT_EQ(item->GetItemLabelText(), choice->GetString(i)) << i;
        EXPECT_EQ(item->IsChecked(), i == 1) << i;
    }

    CommandLog log(panel, {wxEVT_COMBOBOX, wxEVT_CHOICE});
    // -2 is neither a valid index nor -1, so it shows whether the handler ever ran.
    int selectionSeenByHandler = -2;
    // The handler reads the selection while the event is delivered, proving it is updated before
    // the event goes out. Skip lets the event go on to the log.
    choice->Bind(wxEVT_COMBOBOX, [&](wxCommandEvent& event) {
        selectionSeenByHandler = choice->GetSelection();
        event.Skip();
    });
    menu->SendEvent(RoundedChoice::kFirstItemId + 1);  // the selected item: nothing
    EXPECT_TRUE(log.events.empty());
    menu->SendEvent(RoundedChoice::kFirstItemId + 9);  // no such item: nothing
    EXPECT_TRUE(log.events.empty());
    menu->SendEvent(RoundedChoice::kFirstItemId + 2);
    EXPECT_EQ(choice->GetSelection(), 2);
    // The handler saw 2, the new selection, not the old 1.
    EXPECT_EQ(selectionSeenByHandler, 2);
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0].type, wxEVT_COMBOBOX);
    EXPECT_EQ(log.events[0].text, "Z");
}

TEST_F(RoundedChoiceTest, BestSizeIsTheRequestedSizeWithDefaults) {
    EXPECT_EQ(choice->GetBestSize(), wxSize(120, 30));
    RoundedChoice unsized(panel, wxID_ANY, wxSize(-1, -1));
    // Unspecified parts default to 120×30, and a given width is kept: 200 with a default height
    // gives 200×30.
    EXPECT_EQ(unsized.GetBestSize(), wxSize(120, 30));
    RoundedChoice wide(panel, wxID_ANY, wxSize(200, -1));
    EXPECT_EQ(wide.GetBestSize(), wxSize(200, 30));
}

}  // namespace
