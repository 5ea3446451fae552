// The window at the small screens it must serve (1024 x 768 and 1280 x 800), in each language:
// every control of the main tab, the jog column and the action bar inside the window, every
// control of the settings pages reachable by scrolling, labels inside their buttons, and the
// pages kept as screenshots to look at (QUILM_SCREENSHOT_DIR).

#include <gtest/gtest.h>
#include <wx/aui/auibook.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/scrolwin.h>
#include <wx/stattext.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/WindowRig.h"
#include "core/Translation.h"
#include "ui/controls/FlatButton.h"
#include "ui/controls/RoundedChoice.h"
#include "ui/controls/GcodeListBox.h"

namespace {

using namespace std::chrono_literals;
using Access = MyFrameTestAccess;

struct Screen {
    const char* language;
    int width;
    int height;
};

const Screen kScreens[] = {
    {"en", 1024, 768}, {"es", 1024, 768}, {"fr", 1024, 768},
    {"en", 1280, 800}, {"es", 1280, 800}, {"fr", 1280, 800},
};

std::string Name(const Screen& s) {
    return std::string(s.language) + "-" + std::to_string(s.width) + "x" + std::to_string(s.height);
}

RigOptions InLanguage(const char* language) {
    RigOptions options;
    options.extraSettings =
        std::string("[General]\nLanguage=") + language + "\n[UI]\nMacroEditor=1\nLogsTab=1";
    return options;
}

// The window as a window manager gives it on a screen of that size: restored, at the origin.
void FitToScreen(WindowRig& rig, const Screen& s) {
    MyFrame& f = rig.Frame();
    f.Maximize(false);
    f.SetSize(0, 0, s.width, s.height);
    rig.PumpUntil([&] { return f.GetSize() == wxSize(s.width, s.height); }, 5s);
    f.Layout();
    rig.PumpFor(200ms);
}

wxString Describe(wxWindow* w) {
    wxString label = w->GetLabel();
    if (label.length() > 30)
        label = label.Left(30) + "...";
    return w->GetClassInfo()->GetClassName() + wxString(" '") + label + "' (" + w->GetName() + ")";
}

// The part of `w` the operator can see: its rectangle clipped by every ancestor's client area up
// to the frame. A window inside a scrolled page counts against the page's whole scrollable
// area: the operator reaches it by scrolling.
bool Reachable(wxWindow* w, wxWindow* frame, wxString& why) {
    wxRect rect(w->GetScreenPosition(), w->GetSize());
    for (wxWindow* parent = w->GetParent(); parent != nullptr; parent = parent->GetParent()) {
        if (auto* scrolled = dynamic_cast<wxScrolledWindow*>(parent)) {
            const wxRect inside(
                scrolled->CalcUnscrolledPosition(scrolled->ScreenToClient(rect.GetPosition())),
                rect.GetSize());
            const wxRect area(wxPoint(0, 0), scrolled->GetVirtualSize());
            if (!area.Contains(inside)) {
                why = "outside the scrollable area of its page";
                return false;
            }
            return true;  // the page itself is checked as a window of its own
        }
        const wxRect client(parent->ClientToScreen(wxPoint(0, 0)), parent->GetClientSize());
        if (!client.Contains(rect)) {
            why = "cut by " + Describe(parent);
            return false;
        }
        if (parent == frame)
            return true;
    }
    return true;
}

void CollectControls(wxWindow* window, std::vector<wxWindow*>& out) {
    for (wxWindow* child : window->GetChildren()) {
        if (!child->IsShown())
            continue;
        if (child->IsKindOf(wxCLASSINFO(wxControl)) || dynamic_cast<FlatButton*>(child) != nullptr)
            out.push_back(child);
        CollectControls(child, out);
    }
}

// Every shown control of `page` (a notebook page that is on show) reachable, and every button's
// label inside the button.
void CheckPage(WindowRig& rig, wxWindow* page, const std::string& where) {
    std::vector<wxWindow*> controls;
    CollectControls(page, controls);
    ASSERT_FALSE(controls.empty()) << where;
    for (wxWindow* w : controls) {
        if (!w->IsShownOnScreen())
            continue;
        wxString why;
        EXPECT_TRUE(Reachable(w, &rig.Frame(), why)) << where << ": " << Describe(w) << " " << why;
        if (auto* button = dynamic_cast<FlatButton*>(w);
            button != nullptr && !button->GetLabel().empty()) {
            wxClientDC dc(button);
            dc.SetFont(button->GetFont());
            int widest = 0;
            for (const wxString& line : wxSplit(button->GetLabel(), '\n'))
                widest = std::max(widest, dc.GetTextExtent(line).x);
            EXPECT_LE(widest + 4, button->GetClientSize().x)
                << where << ": the label of " << Describe(w) << " overflows its button";
        }
        // A drop-down list as wide as its longest item (the Spanish and French Inputs items
        // were cut by the arrow).
        if (dynamic_cast<wxStaticText*>(w) != nullptr || dynamic_cast<wxCheckBox*>(w) != nullptr ||
            dynamic_cast<RoundedChoice*>(w) != nullptr) {
            EXPECT_GE(w->GetSize().x, w->GetBestSize().x)
                << where << ": " << Describe(w) << " is narrower than its text";
        }
    }
}

void Select(wxAuiNotebook* book, wxWindow* page) {
    book->SetSelection(static_cast<size_t>(book->GetPageIndex(page)));
}

TEST(WindowLayout, EveryControlIsReachableOnSmallScreensInEveryLanguage) {
    for (const Screen& s : kScreens) {
        SCOPED_TRACE(Name(s));
        WindowRig rig(InLanguage(s.language));
        MyFrame& f = rig.Frame();
        FitToScreen(rig, s);
        EXPECT_EQ(wxSize(s.width, s.height), f.GetSize()) << "the window's smallest size";
        wxAuiNotebook* main = Access::MainNotebook(f);
        main->SetSelection(0);
        rig.PumpFor(200ms);
        // The main tab, the read-outs, the jog column and the action bar.
        CheckPage(rig, &f, Name(s) + " main");
        // The preview gets a fair share beside the program list (at 1024 x 768 it was 180 px
        // beside a 430 px list).
        const int previewWidth = Access::PreviewCanvas(f)->GetSize().x;
        const int listWidth = Access::GcodeList(f)->GetSize().x;
        // At least two thirds of the list's width, where the list's rows of buttons leave room.
        EXPECT_GE(3 * previewWidth, 2 * listWidth)
            << Name(s) << ": preview " << previewWidth << " px beside a list of " << listWidth
            << " px";
        std::printf("%s: preview %d px, list %d px\n", Name(s).c_str(), previewWidth, listWidth);
        EXPECT_TRUE(rig.KeepScreenshot("layout-" + Name(s) + "-main"));

        SettingsTab& tab = Access::Tab(f);
        Select(main, tab.settingsPanel);
        for (size_t i = 0; i < tab.pages.size(); ++i) {
            wxAuiNotebook* inner = dynamic_cast<wxAuiNotebook*>(tab.pages[i]->GetParent());
            ASSERT_NE(nullptr, inner);
            Select(inner, tab.pages[i]);
            rig.PumpFor(200ms);
            CheckPage(rig, tab.pages[i], Name(s) + " settings page " + std::to_string(i));
            EXPECT_TRUE(rig.KeepScreenshot("layout-" + Name(s) + "-settings-" + std::to_string(i)));
        }

        Select(main, Access::Macros(f)->Page());
        rig.PumpFor(200ms);
        CheckPage(rig, Access::Macros(f)->Page(), Name(s) + " macros");
        EXPECT_TRUE(rig.KeepScreenshot("layout-" + Name(s) + "-macros"));

        Select(main, Access::LogsPanel(f));
        rig.PumpFor(200ms);
        CheckPage(rig, Access::LogsPanel(f), Name(s) + " logs");
        EXPECT_TRUE(rig.KeepScreenshot("layout-" + Name(s) + "-logs"));
    }
}

}  // namespace
