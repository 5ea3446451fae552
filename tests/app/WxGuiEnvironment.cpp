// Starts the wxWidgets GUI library once for the suite (a display is needed).

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

namespace {

class WxGuiEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "quilm_app_tests";
        static char* argv[] = {name, nullptr};
        wxApp::SetInstance(new wxApp());
        ASSERT_TRUE(wxEntryStart(argc, argv)) << "wxWidgets could not start: is DISPLAY set?";
        wxTheApp->CallOnInit();
    }
    void TearDown() override { wxEntryCleanup(); }
};

::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new WxGuiEnvironment);

}  // namespace
