// The real window started on a damaged settings.ini beside the good backup of an earlier start,
// without any language file: the questions show English text (not their keys), and each answer
// does what it says. Before, the question showed only "message.settings_damaged" and No saved
// over the damaged file.

#include <gtest/gtest.h>

#include <wx/msgdlg.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "WindowRig.h"
#include "core/SettingsFiles.h"

namespace {

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(DamagedSettingsWindow, TheQuestionsAreEnglishWithoutLanguageFilesAndNoKeepsTheFile) {
    std::string full = ReadAll(QUILM_SOURCE_DIR "/tests/core/fixtures/settings/full.ini");
    // A negative tool offset would be refused by the probe page at every save.
    if (const size_t at = full.find("ToolOffsetYmm=-"); at != std::string::npos)
        full.erase(at + 14, 1);
    // "YStepsPerMm=81.5" cut to "81": the file ends inside the number.
    const std::string cut = full.substr(0, full.find("YStepsPerMm=81.5") + 14);
    const struct Case {
        const char* name;
        std::vector<int> answers;  // to the questions, in order
        size_t questions;
        bool held;                 // no save writes settings.ini in this session
        bool restored;             // settings.ini is the backup now
    } cases[] = {
        {"No, No: kept as it is", {wxNO, wxNO}, 2, true, false},
        {"Yes: the backup", {wxYES}, 1, false, true},
        {"No, then Yes: saved over", {wxNO, wxYES}, 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RigOptions options;
        options.files = {{"settings.ini", cut}, {"settings.ini.bak", full}};
        options.languageFiles = false;
        std::vector<wxString> texts;
        options.answer = [&](const wxString& text, long style) {
            texts.push_back(text);
            EXPECT_TRUE((style & wxYES_NO) == wxYES_NO) << text;
            return texts.size() <= c.answers.size() ? c.answers[texts.size() - 1] : wxCANCEL;
        };
        WindowRig rig(options);
        ASSERT_EQ(c.questions, texts.size());
        EXPECT_NE(wxString::npos, texts[0].find("Use the backup settings.ini.bak instead?"))
            << texts[0];
        EXPECT_NE(wxString::npos, texts[0].find("its last line, 9, has no line end")) << texts[0];
        for (const wxString& text : texts)
            EXPECT_EQ(wxString::npos, text.find("message.")) << "a bare key: " << text;
        if (c.questions > 1) {
            EXPECT_NE(wxString::npos, texts[1].find("Save the current settings over it?"))
                << texts[1];
        }
        EXPECT_TRUE(rig.KeepScreenshot(std::string("damaged-settings-") +
                                       std::to_string(&c - cases)));

        SettingsStore& store = MyFrameTestAccess::Settings(rig.Frame());
        EXPECT_EQ(c.held, store.HoldsDamagedFile());
        const MachineConfig start = DefaultMachineConfig();
        EXPECT_EQ(c.restored ? 81.5f : start.yStepsPerMm, rig.Frame().Runtime().machineConfig.yStepsPerMm)
            << "the cut number is never read";
        const std::filesystem::path folder = rig.Folder();
        ASSERT_TRUE(rig.CloseWindow(true));  // the close saves, unless the file is held
        EXPECT_EQ(full, ReadAll(folder / "settings.ini.bak"));
        const std::string after = ReadAll(folder / "settings.ini");
        if (c.held) {
            EXPECT_EQ(cut, after);
        } else if (c.restored) {
            EXPECT_EQ(cut, ReadAll(folder / "settings.ini.damaged"));
            EXPECT_NE(std::string::npos, after.find("YStepsPerMm=81.5")) << after;
        } else {
            EXPECT_NE(cut, after);
            EXPECT_NE(std::string::npos, after.find("[Jogging]")) << after;
        }
    }
}

}  // namespace
