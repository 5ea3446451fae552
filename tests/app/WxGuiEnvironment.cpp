// Starts the wxWidgets GUI library once for the suite (a display is needed).

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include <cstdlib>

namespace {

class WxGuiEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "quilm_app_tests";
        static char* argv[] = {name, nullptr};
        wxApp::SetInstance(new wxApp());
        const char* display = std::getenv("DISPLAY");
        started = wxEntryStart(argc, argv);
        ASSERT_TRUE(started) << "wxWidgets could not start on DISPLAY="
                             << (display ? display : "(not set)");
        wxTheApp->CallOnInit();
    }
    // Nothing to end when the toolkit never started.
    void TearDown() override {
        if (started) wxEntryCleanup();
    }

  private:
    bool started = false;
};

::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new WxGuiEnvironment);

}  // namespace
