// Loading programs in the real window: a file of lone CR line ends fills the G-code list one row a
// line, and a program the dialect cannot run is refused with the language file's message naming
// the feature and the file's own line, the loaded program staying in the list; the toolkit's
// warning box shows that reason in its own text.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <wx/dialog.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>

#include <string>

#include "app/WindowRig.h"

namespace {

// Watches the modal boxes the toolkit opens: records each one's class and text, and once the box
// is on the screen takes the screenshot and answers it (OK), so that the test never blocks.
class BoxWatch : public wxModalDialogHook {
  public:
    explicit BoxWatch(WindowRig& rig) : rig_(rig) {
        Register();
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
        timer_.Start(50);
    }
    ~BoxWatch() override {
        timer_.Stop();
        Unregister();
    }

    struct Box {
        bool messageBox;  // a plain message box: all its text is in view (no Details)
        wxString text;
    };
    std::vector<Box> boxes;
    int closed = 0;

  protected:
    int Enter(wxDialog* dialog) override {
        const auto* message = dynamic_cast<const wxMessageDialogBase*>(dialog);
        boxes.push_back({message != nullptr, message ? message->GetMessage() : dialog->GetTitle()});
        open_ = dialog;
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {
        open_ = nullptr;
        ++closed;
    }

  private:
    // The message box is the toolkit's native one: it is answered through GTK itself.
    void Tick() {
        if (open_ == nullptr)
            return;
        using Mapped = int (*)(void*);
        using Respond = void (*)(void*, int);
        static const auto mapped = reinterpret_cast<Mapped>(dlsym(RTLD_DEFAULT, "gtk_widget_get_mapped"));
        static const auto respond = reinterpret_cast<Respond>(dlsym(RTLD_DEFAULT, "gtk_dialog_response"));
        void* widget = open_->GetHandle();
        if (mapped == nullptr || respond == nullptr || widget == nullptr) {
            open_->EndModal(wxID_OK);
            return;
        }
        if (!mapped(widget))
            return;  // not on the screen yet
        if (++mappedTicks_ < 4)
            return;  // a few rounds for the first paint
        rig_.KeepScreenshot("gcode-refused-box");
        mappedTicks_ = 0;
        constexpr int kGtkResponseOk = -5;
        respond(widget, kGtkResponseOk);
    }

    WindowRig& rig_;
    wxTimer timer_;
    wxDialog* open_ = nullptr;
    int mappedTicks_ = 0;
};

bool AnyWarningHas(const WindowRig& rig, const std::string& part) {
    for (const wxString& w : rig.warnings) {
        if (w.utf8_string().find(part) != std::string::npos)
            return true;
    }
    return false;
}

TEST(GcodeLoadWindow, RefusedProgramNamesTheFileLineAndKeepsTheLoadedOne) {
    WindowRig rig;
    GcodeListBox* list = MyFrameTestAccess::GcodeList(rig.Frame());
    ASSERT_NE(nullptr, list);

    ASSERT_TRUE(rig.LoadProgram("G0 X0 Y0\rG1 X10 F600\rG2 X20 Y0 I5 J0\r", "cr.nc"));
    ASSERT_TRUE(rig.PumpUntil([&] { return list->GetItemCount() == 3; }))
        << "a lone CR ends a line: " << list->GetItemCount() << " rows";
    EXPECT_EQ("G1 X10 F600", list->LineText(1).utf8_string());
    // The rig's small settings.ini may give a start-up notice; none names a program line.
    const size_t before = rig.warnings.size();
    for (const wxString& w : rig.warnings)
        EXPECT_EQ(std::string::npos, w.utf8_string().find("line")) << w;

    EXPECT_FALSE(rig.LoadProgram("(loop)\n\nO100 repeat [3]\nG1 X5 F600\nO100 endrepeat\n",
                                 "loop.nc"));
    rig.PumpFor(std::chrono::milliseconds(200));
    EXPECT_GT(rig.warnings.size(), before);
    EXPECT_TRUE(AnyWarningHas(rig, "O-word subroutines, loops and conditions are not supported: "
                                   "O100 repeat at line 3. 2 lines with errors in all."))
        << (rig.warnings.empty() ? wxString("no warning") : rig.warnings.front());
    EXPECT_TRUE(AnyWarningHas(rig, "The program was not loaded."));
    EXPECT_EQ(3u, list->GetItemCount()) << "the loaded program stays";
    EXPECT_EQ("G1 X10 F600", list->LineText(1).utf8_string());
    EXPECT_TRUE(rig.KeepScreenshot("gcode-refused-program"));

    // Regression: the Run-from-line box kept the old program's line after another load; a new
    // program's entry names its first file line.
    wxTextCtrl* startLine = MyFrameTestAccess::StartLineEntry(rig.Frame());
    ASSERT_NE(nullptr, startLine);
    startLine->ChangeValue("2");
    ASSERT_TRUE(rig.LoadProgram("G0 X5\n", "other.nc"));
    EXPECT_EQ("1", startLine->GetValue());
}

// Regression: the reason and the not-loaded notice were two warnings, so the toolkit's box showed
// "The program was not loaded" with the reason and its line under a collapsed "Details"; and one
// error line read "1 lines".
TEST(GcodeLoadWindow, RefusedProgramShowsItsReasonInTheBoxItself) {
    WindowRig rig;
    // The window's own warning box in place of the rig's record of warnings.
    wxLog* rigLog = wxLog::SetActiveTarget(new wxLogGui);
    {
        BoxWatch watch(rig);
        EXPECT_FALSE(rig.LoadProgram("G0 X0 Y0\nG1 X10 F600\nM3 $1\nG1 X20\n", "scribe.nc"));
        ASSERT_TRUE(rig.PumpUntil([&] { return watch.closed > 0; }))
            << "the warning box never opened";
        ASSERT_EQ(1u, watch.boxes.size());
        const BoxWatch::Box& box = watch.boxes.front();
        EXPECT_TRUE(box.messageBox) << "a box with Details hides all but its last message: "
                                    << box.text;
        const std::string text = box.text.utf8_string();
        EXPECT_NE(std::string::npos, text.find("$1 at line 3 is not G-code this machine reads"))
            << text;
        EXPECT_NE(std::string::npos, text.find("1 line with errors in all.")) << text;
        EXPECT_NE(std::string::npos, text.find("The program was not loaded.")) << text;
        EXPECT_NE(std::string::npos, text.find("scribe.nc")) << text;
    }
    delete wxLog::SetActiveTarget(rigLog);
}

}  // namespace
