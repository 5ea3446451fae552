// Starts the wxWidgets GUI library once for the suite, on an X server of the process's own
// (PrivateDisplay.h, and QUILM_PRIVATE_DISPLAY set) when Xvfb is at hand, else on DISPLAY.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "common/PrivateDisplay.h"
#include "platform/ScrollBars.h"

namespace {

class WxGuiEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "quilm_app_tests";
        static char* argv[] = {name, nullptr};
        display_ = std::make_unique<PrivateDisplay>();
        if (!display_->Name().empty()) {
            setenv("DISPLAY", display_->Name().c_str(), 1);
            // The cases that press the pointer and keys may run: nothing else is on it.
            setenv("QUILM_PRIVATE_DISPLAY", "1", 1);
        }
        platform::KeepScrollBarsShown();  // as the application does
        wxApp::SetInstance(new wxApp());
        const char* display = std::getenv("DISPLAY");
        started = wxEntryStart(argc, argv);
        if (!started) {
            // Ends the run: after a failed environment every test would report itself
            // skipped, and a skipped test is no failure to ctest.
            std::fprintf(stderr, "wxWidgets could not start on DISPLAY=%s\n",
                         display ? display : "(not set)");
            std::fflush(stderr);
            std::_Exit(1);
        }
        wxTheApp->CallOnInit();
    }
    // Nothing to end when the toolkit never started.
    void TearDown() override {
        if (started) wxEntryCleanup();
        display_.reset();
    }

  private:
    bool started = false;
    std::unique_ptr<PrivateDisplay> display_;
};

::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new WxGuiEnvironment);

}  // namespace
