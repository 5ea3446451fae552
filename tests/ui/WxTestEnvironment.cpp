// Starts the GUI toolkit once for the whole suite (the tests create real windows, so they need a
// display: an Xvfb of the process's own when there is one, else DISPLAY). It runs from the test environment, not from main, so that
// listing the tests at build time needs no display. A toolkit assertion fails the running test
// instead of opening a dialog.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "common/PrivateDisplay.h"
#include "platform/ScrollBars.h"

namespace {
class TestApp : public wxApp {
  public:
    bool OnInit() override { return true; }
};

void AssertToFailure(const wxString& file, int line, const wxString& func, const wxString& cond,
                     const wxString& msg) {
    ADD_FAILURE() << "wx assertion " << cond.utf8_string() << " in " << func.utf8_string()
                  << " at " << file.utf8_string() << ":" << line << ": " << msg.utf8_string();
}

class WxEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        display_ = std::make_unique<PrivateDisplay>();
        if (!display_->Name().empty())
            setenv("DISPLAY", display_->Name().c_str(), 1);
        platform::KeepScrollBarsShown();  // as the application does
        wxApp::SetInstance(new TestApp);
        static char name[] = "quilm_ui_tests";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        const char* display = std::getenv("DISPLAY");
        started = wxEntryStart(argc, argv);
        if (!started) {
            // Ends the run: after a failed environment every test would report itself
            // skipped, and a skipped test is no failure to ctest.
            std::fprintf(stderr, "the GUI toolkit did not start on DISPLAY=%s\n",
                         display ? display : "(not set)");
            std::fflush(stderr);
            std::_Exit(1);
        }
        ASSERT_TRUE(wxTheApp->CallOnInit());
        wxSetAssertHandler(AssertToFailure);
    }
    // Nothing to end when the toolkit never started (a failed start leaves no application).
    void TearDown() override {
        if (!started) return;
        wxTheApp->OnExit();
        wxEntryCleanup();
        display_.reset();
    }

  private:
    bool started = false;
    std::unique_ptr<PrivateDisplay> display_;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new WxEnvironment);
}  // namespace
