#include "platform/AppPaths.h"

#include <gtest/gtest.h>

namespace {

TEST(AppPaths, ExecutableFolderNotTheWorkingFolder) {
    // The suites' binaries are built in <build>/tests/.
    EXPECT_EQ(wxString(QUILM_BINARY_DIR "/tests/"), platform::ExecutableDir());
    EXPECT_TRUE(platform::InstalledResourcesDir().EndsWith("/share/quilm/"))
        << platform::InstalledResourcesDir();
}

}  // namespace
