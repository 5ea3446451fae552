// Loading programs in the real window: a file of lone CR line ends fills the G-code list one row a
// line, and a program the dialect cannot run is refused with the language file's message naming
// the feature and the file's own line, the loaded program staying in the list.

#include <gtest/gtest.h>

#include <string>

#include "app/WindowRig.h"

namespace {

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
                                   "O100 repeat at line 3; 2 lines with errors in all."))
        << (rig.warnings.empty() ? wxString("no warning") : rig.warnings.front());
    EXPECT_TRUE(AnyWarningHas(rig, "The program was not loaded."));
    EXPECT_EQ(3u, list->GetItemCount()) << "the loaded program stays";
    EXPECT_EQ("G1 X10 F600", list->LineText(1).utf8_string());
    EXPECT_TRUE(rig.KeepScreenshot("gcode-refused-program"));
}

}  // namespace
