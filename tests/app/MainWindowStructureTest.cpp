// The real main window's structure and its canvas: its icon; no notebook page can be closed or
// moved; the main tab's canvas is the toolpath preview and pans and zooms as the operator
// expects; the Trace button switches trace mode; the arrow keys move the caret of a text field
// inside the notebook and are kept from the notebook's tabs.

#include <gtest/gtest.h>
#include <wx/aui/auibook.h>
#include <wx/iconbndl.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "app/WindowRig.h"
#include "core/Translation.h"
#include "preview/TraceRecorder.h"
#include "ui/BlinkList.h"

namespace {

using namespace std::chrono_literals;
using Access = MyFrameTestAccess;

void CollectNotebooks(wxWindow* window, std::vector<wxAuiNotebook*>& out) {
    if (auto* notebook = dynamic_cast<wxAuiNotebook*>(window))
        out.push_back(notebook);
    for (wxWindow* child : window->GetChildren())
        CollectNotebooks(child, out);
}

bool IsInside(wxWindow* window, wxWindow* ancestor) {
    for (wxWindow* w = window; w != nullptr; w = w->GetParent())
        if (w == ancestor)
            return true;
    return false;
}

TEST(MainWindowStructure, NoNotebookPageCanBeClosedOrMoved) {
    WindowRig rig;
    std::vector<wxAuiNotebook*> notebooks;
    CollectNotebooks(&rig.Frame(), notebooks);
    ASSERT_GE(notebooks.size(), 2u) << "the main and the program notebooks at least";

    const long closeOrMove = wxAUI_NB_CLOSE_BUTTON | wxAUI_NB_CLOSE_ON_ACTIVE_TAB |
                             wxAUI_NB_CLOSE_ON_ALL_TABS | wxAUI_NB_TAB_MOVE |
                             wxAUI_NB_TAB_SPLIT | wxAUI_NB_TAB_EXTERNAL_MOVE;
    for (wxAuiNotebook* notebook : notebooks) {
        EXPECT_EQ(0, notebook->GetWindowStyleFlag() & closeOrMove) << notebook->GetName();
        // A close asked for by any other way is refused for every page.
        const size_t pages = notebook->GetPageCount();
        for (size_t k = 0; k < pages; ++k) {
            wxAuiNotebookEvent close(wxEVT_AUINOTEBOOK_PAGE_CLOSE, notebook->GetId());
            close.SetEventObject(notebook);
            close.SetSelection(static_cast<int>(k));
            notebook->GetEventHandler()->ProcessEvent(close);
            EXPECT_FALSE(close.IsAllowed()) << "page " << k << " of " << notebook->GetName();
        }
        EXPECT_EQ(pages, notebook->GetPageCount());
    }
}

TEST(MainWindowStructure, TheMainTabsCanvasIsTheToolpathPreview) {
    WindowRig rig;
    MyFrame& f = rig.Frame();
    ToolpathPreview* canvas = Access::PreviewCanvas(f);
    ASSERT_NE(nullptr, canvas);
    wxAuiNotebook* main = Access::MainNotebook(f);
    EXPECT_TRUE(IsInside(canvas, main->GetPage(0))) << "on the main tab";
    EXPECT_TRUE(canvas->IsShownOnScreen());
    EXPECT_GT(canvas->GetClientSize().GetWidth(), 200);
    EXPECT_GT(canvas->GetClientSize().GetHeight(), 200);
}

TEST(MainWindowStructure, TheWindowCarriesItsIconInEverySize) {
    WindowRig rig;
    const wxIconBundle& icons = rig.Frame().GetIcons();
    ASSERT_EQ(6u, icons.GetIconCount());
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const wxIcon icon = icons.GetIconOfExactSize(size);
        EXPECT_TRUE(icon.IsOk()) << size;
    }
}

// Wheel events as the toolkit sends them to the canvas.
void Wheel(wxWindow* canvas, int rotation, wxMouseWheelAxis axis = wxMOUSE_WHEEL_VERTICAL) {
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.SetEventObject(canvas);
    wheel.m_wheelRotation = rotation;
    wheel.m_wheelDelta = 120;
    wheel.m_wheelAxis = axis;
    wheel.m_x = canvas->GetClientSize().GetWidth() / 2;
    wheel.m_y = canvas->GetClientSize().GetHeight() / 2;
    canvas->GetEventHandler()->ProcessEvent(wheel);
}

TEST(MainWindowStructure, CanvasZoomsByWholeNotchesAndIgnoresSidewaysScrolls) {
    WindowRig rig;
    ToolpathPreview* canvas = Access::PreviewCanvas(rig.Frame());
    const double start = canvas->View().scale;

    Wheel(canvas, 240, wxMOUSE_WHEEL_HORIZONTAL);
    EXPECT_DOUBLE_EQ(start, canvas->View().scale) << "a sideways scroll is no zoom";

    // A smooth-scrolling wheel: a notch in three parts zooms once, on the third.
    Wheel(canvas, 40);
    Wheel(canvas, 40);
    EXPECT_DOUBLE_EQ(start, canvas->View().scale);
    Wheel(canvas, 40);
    EXPECT_DOUBLE_EQ(start * 1.25, canvas->View().scale);
    // A classic notch back restores it.
    Wheel(canvas, -120);
    EXPECT_NEAR(start, canvas->View().scale, 1e-12);
}

// The cases that move the X server's pointer or press its keys. The pointer and the keyboard
// focus belong to the whole display, so beside other windows' tests another window could take
// the press: they run alone on a display of their own (QUILM_PRIVATE_DISPLAY set by the ctest
// entry that starts it).
bool DisplayIsOurs() { return std::getenv("QUILM_PRIVATE_DISPLAY") != nullptr; }

TEST(MainWindowInput, RightDragHoldsTheMouseUntilReleaseOrCaptureLoss) {
    if (!DisplayIsOurs())
        GTEST_SKIP() << "needs the display alone: ctest MainWindowInputOnItsOwnDisplay runs it";
    WindowRig rig;
    MyFrame& f = rig.Frame();
    ToolpathPreview* canvas = Access::PreviewCanvas(f);
    f.Raise();
    rig.PumpFor(100ms);
    const wxRect rect = canvas->GetScreenRect();
    const wxPoint centre = rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2);
    wxUIActionSimulator mouse;

    // A pan that ends with the button released outside the canvas.
    const double panX = canvas->View().panX;
    mouse.MouseMove(centre);
    rig.PumpFor(50ms);
    mouse.MouseDown(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(rig.PumpUntil([&] { return canvas->View().dragging; }, 5s));
    EXPECT_TRUE(canvas->HasCapture()) << "the pan holds the mouse";
    mouse.MouseMove(centre + wxPoint(rect.width / 2 + 40, 0));  // out past the right edge
    rig.PumpFor(100ms);
    mouse.MouseUp(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(rig.PumpUntil([&] { return !canvas->View().dragging; }, 5s))
        << "the release outside the canvas ends the pan";
    EXPECT_FALSE(canvas->HasCapture());
    EXPECT_NEAR(panX + rect.width / 2 + 40, canvas->View().panX, 2) << "the pan followed";

    // A pan whose capture another window takes: it ends where it was. (Pressed away from the
    // first press and after a pause, so that the toolkit does not see a double-click, which
    // resets the view instead.)
    const wxPoint second = centre + wxPoint(-100, 60);
    mouse.MouseMove(second);
    rig.PumpFor(700ms);
    mouse.MouseDown(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(rig.PumpUntil([&] { return canvas->View().dragging; }, 5s));
    wxMouseCaptureLostEvent lost(canvas->GetId());
    lost.SetEventObject(canvas);
    canvas->GetEventHandler()->ProcessEvent(lost);
    EXPECT_FALSE(canvas->View().dragging);
    const double panAfterLoss = canvas->View().panX;
    mouse.MouseMove(second + wxPoint(-60, 0));
    rig.PumpFor(100ms);
    EXPECT_DOUBLE_EQ(panAfterLoss, canvas->View().panX) << "no pan after the loss";
    mouse.MouseUp(wxMOUSE_BTN_RIGHT);
    rig.PumpFor(100ms);
    EXPECT_FALSE(canvas->View().dragging);
}

TEST(MainWindowStructure, TraceButtonSwitchesTraceMode) {
    WindowRig rig;
    MyFrame& f = rig.Frame();
    TraceRecorder& trace = f.Trace();
    wxWindow* button = Access::TraceButton(f);

    rig.Click(button);
    EXPECT_TRUE(trace.TraceMode());
    EXPECT_TRUE(BlinkList::Has("trace")) << "the button blinks while the mode is on";
    ASSERT_EQ(0u, trace.TracePoints().size()) << "the first point is the operator's own";

    // With a line taken (two points), the end of the mode asks; Continue keeps it on with its
    // points.
    trace.AddTracePoint(10, 5);
    trace.AddTracePoint(20, 5);
    rig.answer = [](const wxString&, long) { return wxCANCEL; };
    rig.Click(button);
    EXPECT_TRUE(trace.TraceMode());
    EXPECT_EQ(2u, trace.TracePoints().size());
    ASSERT_FALSE(rig.asked.empty());
    EXPECT_EQ(Tr("message.trace_exit"), rig.asked.back());

    // Discard ends it and forgets the points.
    rig.answer = [](const wxString&, long) { return wxNO; };
    rig.Click(button);
    EXPECT_FALSE(trace.TraceMode());
    EXPECT_TRUE(trace.TracePoints().empty());
    EXPECT_FALSE(BlinkList::Has("trace"));
}

TEST(MainWindowInput, ArrowKeysMoveTheCaretInATextFieldAndNothingElse) {
    if (!DisplayIsOurs())
        GTEST_SKIP() << "needs the display alone: ctest MainWindowInputOnItsOwnDisplay runs it";
    WindowRig rig;
    MyFrame& f = rig.Frame();
    wxTextCtrl* mdi = Access::MdiEntry(f);
    rig.Type(mdi, "G0X1");
    rig.TypeKeys(mdi, {});  // the focus only: the toolkit selects the text as the field gets it
    mdi->SetInsertionPointEnd();
    wxUIActionSimulator keys;
    const auto press = [&](int key) {
        keys.Char(key);
        rig.PumpFor(50ms);
    };
    press(WXK_LEFT);
    press(WXK_LEFT);
    EXPECT_EQ(2, mdi->GetInsertionPoint()) << "Left moves the caret";
    press(WXK_RIGHT);
    EXPECT_EQ(3, mdi->GetInsertionPoint()) << "Right moves it back";
    EXPECT_EQ("G0X1", mdi->GetValue());

    // On the notebook's own tabs, which would switch the page with them, they do nothing.
    wxAuiNotebook* main = Access::MainNotebook(f);
    wxAuiTabCtrl* tabs = nullptr;
    for (wxWindow* child : main->GetChildren())
        if (auto* t = dynamic_cast<wxAuiTabCtrl*>(child); t != nullptr && tabs == nullptr)
            tabs = t;
    ASSERT_NE(nullptr, tabs);
    const int page = main->GetSelection();
    rig.TypeKeys(tabs, {WXK_RIGHT, WXK_RIGHT});
    EXPECT_EQ(page, main->GetSelection());
    EXPECT_TRUE(rig.KeepScreenshot("window-structure"));
}

}  // namespace
