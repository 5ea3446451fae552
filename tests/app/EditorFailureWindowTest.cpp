// The real main window in Spanish: the box of a text editor that could not be started says why
// in Spanish (the reason used to come in English from the system layer).

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "app/WindowRig.h"

namespace {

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

}  // namespace
