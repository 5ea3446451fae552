// The Edit button in the real window: the box of a text editor that could not be started says
// why in the interface's language (the reason came in English from the system layer), a big
// program's copy is written for the editor and the edited program is read back, parsed and drawn
// off the UI thread (each froze the window).

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/gauge.h>
#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/WindowRig.h"

namespace {

namespace fs = std::filesystem;
using Access = MyFrameTestAccess;

// $VISUAL set for one test, restored afterwards.
class VisualSetting {
  public:
    explicit VisualSetting(const std::string& value) {
        if (const char* v = std::getenv("VISUAL"))
            saved_ = v;
        setenv("VISUAL", value.c_str(), 1);
    }
    ~VisualSetting() {
        if (saved_)
            setenv("VISUAL", saved_->c_str(), 1);
        else
            unsetenv("VISUAL");
    }
    VisualSetting(const VisualSetting&) = delete;
    VisualSetting& operator=(const VisualSetting&) = delete;

  private:
    std::optional<std::string> saved_;
};

// A warning box like the operator's, shown without a modal loop of its own (the rig pumps).
class WarningBox : public wxGenericMessageDialog {
  public:
    WarningBox(wxWindow* parent, const wxString& text)
        : wxGenericMessageDialog(parent, text, wxTheApp->GetAppDisplayName(),
                                 wxOK | wxICON_WARNING) {
        DoCreateMsgdialog();
        Show();
    }
};

TEST(EditorFailureWindow, AnEditorThatIsNotThereIsToldInSpanish) {
    RigOptions options;
    options.extraSettings = "[General]\nLanguage=es";
    WindowRig rig(options);
    MyFrame& f = rig.Frame();
    VisualSetting visual("quilm-no-such-editor -f");
    ASSERT_TRUE(rig.LoadProgram("G21 G90\nG1 X10 F600\nM30\n"));

    rig.Click(Access::EditFileButton(f));
    ASSERT_TRUE(rig.PumpUntil([&] { return !rig.warnings.empty(); }));

    ASSERT_EQ(1u, rig.warnings.size());
    // The log line of the warning: its time, its level, then the box's text.
    const wxString expected = wxString::FromUTF8(
        "No se pudo abrir el editor de texto (indique el editor en VISUAL o EDITOR):\n"
        "No se encontró quilm-no-such-editor (indicado en VISUAL).");
    EXPECT_TRUE(rig.warnings[0].EndsWith(expected)) << rig.warnings[0];
    EXPECT_EQ(3u, f.Runtime().programLines.size()) << "the program stays loaded";

    // The rig takes the operator's warnings instead of showing them; for the picture the box
    // shows the text that came in, over the window.
    WarningBox box(&f, expected);
    ASSERT_TRUE(rig.PumpUntil([&] { return box.IsShownOnScreen(); }));
    EXPECT_TRUE(rig.KeepScreenshot("editor-not-started-es"));
    box.Hide();
}

// Short feed lines in rows over 0..100 x 0..(lines / 800) mm, as a nest of small parts has them.
std::string RowsOfCuts(int lines) {
    std::string text = "G21 G90\n";
    char line[64];
    for (int k = 0; k < lines; ++k) {
        const double x = (k % 200) * 0.5, y = (k / 200) * 0.25;
        std::snprintf(line, sizeof line, "G1 X%.2f Y%.2f F1500\n", x, y + (k % 2) * 0.2);
        text += line;
    }
    return text;
}

// Writes the edited program into the copy the editor replaced by a pipe, once the test lets it
// (or after a minute: a read-back on the UI thread would wait for it there, and the test then
// fails instead of hanging). The pipe holds the read-back under way for as long as the test needs.
class EditedCopyFeeder {
  public:
    EditedCopyFeeder(fs::path pathFile, std::string text)
        : thread_([this, pathFile = std::move(pathFile), text = std::move(text)] {
              Feed(pathFile, text);
          }) {}
    ~EditedCopyFeeder() {
        LetGo();
        thread_.join();
    }
    void LetGo() {
        std::lock_guard<std::mutex> lock(lock_);
        go_ = true;
        changed_.notify_all();
    }

  private:
    void Feed(const fs::path& pathFile, const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        std::string copy;
        struct stat info {};
        // The editor writes where the copy is, then makes it a pipe.
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream(pathFile) >> copy;
            if (!copy.empty() && stat(copy.c_str(), &info) == 0 && S_ISFIFO(info.st_mode))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        {
            std::unique_lock<std::mutex> lock(lock_);
            changed_.wait_until(lock, deadline, [this] { return go_; });
        }
        std::ofstream(copy, std::ios::binary) << text;  // opens once the reader has
    }

    std::mutex lock_;
    std::condition_variable changed_;
    bool go_ = false;
    std::thread thread_;
};

TEST(ProgramEditWindow, ABigEditedProgramIsReadBackWhileTheWindowAnswers) {
    WindowRig rig;
    MyFrame& f = rig.Frame();
    ProgramFile& files = Access::Program(f);
    ToolpathPreview* preview = Access::PreviewCanvas(f);
    // The old program: one feed line at Y-80, left of the origin.
    ASSERT_TRUE(rig.LoadProgram("G0 X-50 Y-80\nG1 X-10 Y-80 F600\n", "old.nc"));
    const int oldGeneration = preview->ProgramGeneration();

    // The editor tells where the copy is and replaces it by a pipe; the edited program (rows of
    // cuts and a feed line at Y-40) comes through it when the test lets it.
    const fs::path editor = rig.Folder() / "hold-editor.sh";
    const fs::path pathFile = rig.Folder() / "copy-path";
    {
        std::ofstream out(editor, std::ios::binary);
        out << "#!/bin/sh\nprintf '%s' \"$1\" > '" << pathFile.string()
            << "'\nrm -f \"$1\"\nmkfifo \"$1\"\n";
    }
    ASSERT_EQ(0, chmod(editor.c_str(), 0755));
    VisualSetting visual(editor.string());
    const std::string edited = RowsOfCuts(200000) + "G0 X10 Y-40\nG1 X60 Y-40 F600\n";
    EditedCopyFeeder feeder(pathFile, edited);

    rig.Click(Access::EditFileButton(f));
    ASSERT_TRUE(files.LoadUnderWay()) << "the edited copy is read back on the UI thread";
    EXPECT_TRUE(Access::LoadGauge(f)->IsShown());
    EXPECT_TRUE(Access::CancelLoadButton(f)->IsShown());

    // While the read-back is under way a real click is handled: Redraw fits a zoomed view again.
    preview->ZoomFromWindow(true);
    ASSERT_FALSE(preview->ViewFitted());
    rig.MouseClick(Access::RedrawButton(f));
    EXPECT_TRUE(rig.PumpUntil([&] { return preview->ViewFitted(); }))
        << "the click on Redraw waits for the read-back";
    EXPECT_TRUE(files.LoadUnderWay());
    EXPECT_TRUE(rig.KeepScreenshot("program-edit-reading-back"));

    // The edited program comes in: listed, drawn, and its copy deleted.
    feeder.LetGo();
    ASSERT_TRUE(rig.PumpUntil([&] { return !files.LoadUnderWay(); }));
    EXPECT_TRUE(rig.warnings.empty()) << rig.warnings.front();
    EXPECT_EQ(200003u, Access::GcodeList(f)->GetItemCount());
    EXPECT_EQ("old.nc", Access::FileNameText(f)->GetLabel().utf8_string());
    EXPECT_NE(oldGeneration, preview->ProgramGeneration());
    std::string copy;
    std::ifstream(pathFile) >> copy;
    EXPECT_FALSE(fs::exists(copy)) << copy;
    preview->Refresh(false);
    ASSERT_TRUE(rig.PumpUntil([&] { return preview->PictureCurrent(); }));
    const PreviewTransform view = preview->View();
    const int h = preview->GetClientSize().GetHeight();
    const ToolpathColour feed = ToolpathStyle().feed;
    EXPECT_EQ(feed, preview->ShownPicture().Pixel(static_cast<int>(view.ScreenX(30)),
                                                  static_cast<int>(view.ScreenY(-40, h))))
        << "the edited program's line is drawn";
    EXPECT_FALSE(preview->ShownPicture().Pixel(static_cast<int>(view.ScreenX(-30)),
                                               static_cast<int>(view.ScreenY(-80, h))) == feed)
        << "the old program is drawn";
    EXPECT_TRUE(rig.KeepScreenshot("program-edit-read-back"));
}

// Holds the copy's worker at its first piece until the test lets it go (or a minute passed: a
// write on the UI thread would wait for it there, and the test then fails instead of hanging).
class CopyWriteHold {
  public:
    std::function<void()> Hold() {
        return [this] {
            std::unique_lock<std::mutex> lock(lock_);
            held_ = true;
            changed_.wait_for(lock, std::chrono::minutes(1), [this] { return go_; });
        };
    }
    bool Held() {
        std::lock_guard<std::mutex> lock(lock_);
        return held_;
    }
    void LetGo() {
        std::lock_guard<std::mutex> lock(lock_);
        go_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool held_ = false, go_ = false;
};

TEST(ProgramEditWindow, ABigProgramsCopyIsWrittenWhileTheWindowAnswers) {
    WindowRig rig;
    MyFrame& f = rig.Frame();
    ProgramFile& files = Access::Program(f);
    ToolpathPreview* preview = Access::PreviewCanvas(f);
    const std::string program = RowsOfCuts(200000);
    ASSERT_TRUE(rig.LoadProgram(program, "big.nc"));

    // The editor keeps what it was given and adds a line.
    const fs::path editor = rig.Folder() / "append-editor.sh";
    const fs::path seen = rig.Folder() / "seen.nc";
    {
        std::ofstream out(editor, std::ios::binary);
        out << "#!/bin/sh\ncp \"$1\" '" << seen.string()
            << "'\nprintf 'G1 X60 Y-40 F600\\n' >> \"$1\"\n";
    }
    ASSERT_EQ(0, chmod(editor.c_str(), 0755));
    VisualSetting visual(editor.string());
    CopyWriteHold hold;
    files.SetCopyWriteHold(hold.Hold());

    rig.Click(Access::EditFileButton(f));
    ASSERT_TRUE(rig.PumpUntil([&] { return hold.Held(); }));
    ASSERT_TRUE(files.EditCopyUnderWay()) << "the copy is written on the UI thread";
    EXPECT_TRUE(Access::LoadGauge(f)->IsShown());
    EXPECT_TRUE(Access::CancelLoadButton(f)->IsShown());
    EXPECT_FALSE(fs::exists(seen)) << "the editor waits for the whole copy";

    // While the copy is written a real click is handled, and Edit is refused with a banner.
    preview->ZoomFromWindow(true);
    ASSERT_FALSE(preview->ViewFitted());
    rig.MouseClick(Access::RedrawButton(f));
    EXPECT_TRUE(rig.PumpUntil([&] { return preview->ViewFitted(); }))
        << "the click on Redraw waits for the copy";
    rig.Click(Access::EditFileButton(f));
    EXPECT_EQ("The program's copy for the editor is being written: wait until the editor opens",
              Access::BannerText(f)->GetLabel().utf8_string());
    EXPECT_TRUE(files.EditCopyUnderWay());
    EXPECT_TRUE(rig.KeepScreenshot("program-edit-writing-copy"));

    // The copy is written whole, the editor runs on it, the edited program comes back.
    hold.LetGo();
    ASSERT_TRUE(rig.PumpUntil([&] { return !files.LoadUnderWay() && fs::exists(seen); }));
    files.SetCopyWriteHold(nullptr);
    EXPECT_TRUE(rig.warnings.empty()) << rig.warnings.front();
    std::ifstream in(seen, std::ios::binary);
    const std::string given((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(given == program) << "the editor was given " << given.size() << " of "
                                  << program.size() << " bytes";
    EXPECT_EQ(200002u, Access::GcodeList(f)->GetItemCount());
}

}  // namespace
