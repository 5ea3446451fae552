// The settings tab in the real window against the board simulator.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <fstream>
#include <regex>
#include <sstream>

#include <wx/aui/auibook.h>
#include <wx/checkbox.h>
#include <wx/scrolwin.h>
#include <wx/statbmp.h>

#include "QuilmProcess.h"
#include "WindowRig.h"
#include "core/TrFormat.h"
#include "core/Translation.h"
#include "link/WireProtocol.h"
#include "ui/controls/FlatButton.h"
#include "ui/controls/RoundedChoice.h"
#include "ui/controls/RoundedEntry.h"

namespace {

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What a selection in the popup does: the new item selected, then the choice's event.
void Choose(RoundedChoice* choice, int item) {
    choice->SetSelection(item);
    choice->SendChoiceEvent();
}

// The window connected to the simulator, the settings tab in front.
struct ConnectedSettingsTab {
    ConnectedSettingsTab() : rig(Options()), tab(MyFrameTestAccess::Tab(rig.Frame())) {
        rig.asked.clear();  // the connect's own notices (the first session's key pin)
        MyFrameTestAccess::MainNotebook(rig.Frame())->SetSelection(1);
    }
    static RigOptions Options() {
        RigOptions options;
        options.connect = true;
        return options;
    }
    WindowRig rig;
    SettingsTab& tab;
};

wxString BannerLabel(WindowRig& rig) { return MyFrameTestAccess::BannerText(rig.Frame())->GetLabel(); }

// Moves the real focus to `field` (the frame raised first, as the operator's click does).
bool FocusOn(WindowRig& rig, wxWindow* field) {
    rig.Frame().Raise();
    field->SetFocus();
    return rig.PumpUntil([field] { return wxWindow::FindFocus() == field; },
                         std::chrono::seconds(10));
}

// Scrolls the settings page that holds `control` so that it is in view, for a screenshot.
void ScrollIntoView(wxScrolledWindow* page, wxWindow* control) {
    const wxPoint shown = page->ScreenToClient(control->GetScreenPosition());
    const wxPoint inPage = page->CalcUnscrolledPosition(shown);
    int unitX = 0, unitY = 0;
    page->GetScrollPixelsPerUnit(&unitX, &unitY);
    if (unitY > 0)
        page->Scroll(-1, std::max(0, inPage.y - 60) / unitY);
}

// Steps per mm typed on the tab and applied reach the connected board and are in settings.ini
// the moment the Apply is accepted, as the status line says. A kill right then leaves that file
// (no close runs to save it): the real program started again on it connects and pushes the new
// value to a board that had another one.
TEST(SettingsTabWindow, AppliedStepsAreSavedAtOnceAndReachTheBoardAfterAKill) {
    std::string onDisk;
    {
        ConnectedSettingsTab window;
        WindowRig& rig = window.rig;
        SettingsTab& tab = window.tab;
        rig.Type(tab.axisStepsEntry->GetTextCtrl(), "300");
        rig.Click(tab.applyAxisButton);
        ASSERT_TRUE(rig.PumpUntil([&] {
            return std::fabs(rig.Sim().State().config.stepsPerMm[0] - 300.0f) < 1e-3f;
        })) << "the board got the new steps per mm";
        EXPECT_TRUE(rig.asked.empty()) << (rig.asked.empty() ? "" : rig.asked[0]);
        const wxString said =
            TrFormat("message.settings_applied_confirmed", Tr("settings.axis_settings") + " (X)");
        EXPECT_TRUE(rig.PumpUntil([&] { return BannerLabel(rig) == said; }))
            << "the status line: " << BannerLabel(rig);
        rig.KeepScreenshot("settings_apply_saved");
        // What a kill now leaves on disk.
        onDisk = ReadFile(rig.Folder() / "settings.ini");
        EXPECT_NE(onDisk.find("XStepsPerMm=300\n"), std::string::npos) << onDisk;
        EXPECT_FALSE(std::filesystem::exists(rig.Folder() / "settings.ini.tmp"));
    }

    boardsim::SimOptions options;
    options.deadManMs = LoadedMachineDeadManMs();
    boardsim::BoardSimulator sim(options);
    sim.SetSessionSide(std::make_unique<boardsim::SimSession>());
    std::string error;
    ASSERT_TRUE(sim.Start(&error)) << error;
    ASSERT_GT(std::fabs(sim.State().config.stepsPerMm[0] - 300.0f), 1.0f) << "a board of its own";
    // The same file, pointing at this board.
    const std::string file = std::regex_replace(onDisk, std::regex("Port=[0-9]+"),
                                                "Port=" + std::to_string(sim.Port()));
    QuilmProcess app;
    app.WriteFile("settings.ini", file);
    app.WriteFile("job.nc", "G21 G90\nG1 X1 F600\n");
    app.Start({"--selftest-run-placa", "127.0.0.1", "job.nc", "60"});
    EXPECT_TRUE(sim.WaitUntil(
        [](const boardsim::BoardState& b) {
            return std::fabs(b.config.stepsPerMm[0] - 300.0f) < 1e-3f;
        },
        std::chrono::seconds(120)))
        << "the next start pushed the saved steps per mm\n"
        << app.Stderr();
    int status = 0;
    EXPECT_TRUE(app.WaitForExit(status, std::chrono::seconds(120))) << app.Stderr();
    sim.Stop();
}

// A refused value says why where it was typed: the field, the text and the range in the display
// unit. The axis box's Apply tells it in its box and marks the entry, which keeps the text; an
// immediate entry keeps the text and the focus on Enter, with the reason on the status line, and
// shows the value in use again, with a word, once the operator moves on. An accepted one is in
// settings.ini at once.
TEST(SettingsTabWindow, ARefusedValueSaysWhyWhereItWasTyped) {
    ConnectedSettingsTab window;
    WindowRig& rig = window.rig;
    SettingsTab& tab = window.tab;
    const float steps = rig.Sim().State().config.stepsPerMm[0];
    const std::string before = ReadFile(rig.Folder() / "settings.ini");

    rig.Type(tab.axisStepsEntry->GetTextCtrl(), "5e6");
    rig.Click(tab.applyAxisButton);
    ASSERT_TRUE(rig.PumpUntil([&] { return !rig.asked.empty(); }));
    const wxString reason = wxString::FromUTF8(
        "X Steps/mm: \u201c5e6\u201d is not accepted (allowed: 0.001 to 1000000 steps/mm).");
    EXPECT_EQ(rig.asked[0], reason);
    EXPECT_TRUE(tab.axisStepsEntry->Refused());
    EXPECT_EQ(tab.axisStepsEntry->GetTextCtrl()->GetToolTipText(), reason);
    EXPECT_EQ(tab.axisStepsEntry->GetLabel(), "5e6") << "the typed text stays";
    EXPECT_FLOAT_EQ(rig.Sim().State().config.stepsPerMm[0], steps);
    EXPECT_EQ(ReadFile(rig.Folder() / "settings.ini"), before) << "nothing saved";

    ASSERT_TRUE(FocusOn(rig, tab.maxRpmEntry->GetTextCtrl()));
    rig.Type(tab.maxRpmEntry->GetTextCtrl(), "1e9", true);
    const wxString rpmReason = wxString::FromUTF8(
        "Max RPM: \u201c1e9\u201d is not accepted (allowed: 1 to 1000000 rpm).");
    EXPECT_TRUE(tab.maxRpmEntry->Refused());
    EXPECT_EQ(tab.maxRpmEntry->GetLabel(), "1e9");
    EXPECT_EQ(wxWindow::FindFocus(), tab.maxRpmEntry->GetTextCtrl()) << "to be mended there";
    EXPECT_EQ(BannerLabel(rig), rpmReason);
    EXPECT_EQ(rig.Frame().Runtime().maxRpm.load(), 24000);
    ScrollIntoView(tab.pages[0], tab.maxRpmEntry);
    rig.KeepScreenshot("settings_refused_reason");

    ASSERT_TRUE(FocusOn(rig, tab.junctionDeviationEntry->GetTextCtrl()));
    EXPECT_EQ(tab.maxRpmEntry->GetLabel(), "24000") << "moving on shows the value in use";
    EXPECT_FALSE(tab.maxRpmEntry->Refused());
    EXPECT_EQ(BannerLabel(rig), rpmReason + " " + TrFormat("message.setting_value_kept", "24000"));
    EXPECT_EQ(ReadFile(rig.Folder() / "settings.ini"), before);

    rig.Type(tab.junctionDeviationEntry->GetTextCtrl(), "0.05", true);
    EXPECT_NE(ReadFile(rig.Folder() / "settings.ini").find("JunctionDeviationMm=0.05\n"),
              std::string::npos)
        << "saved at once";
    EXPECT_EQ(BannerLabel(rig), TrFormat("message.setting_saved", "Junction dev. (mm)", "0.050"));
    rig.KeepScreenshot("settings_immediate_saved");
}

// Applied while connected over a link that loses the SetConfig: it is read back and sent again
// until the board has it. A board that keeps its own configuration is told to the operator in
// one box, and the PC keeps the values the board works with.
TEST(SettingsTabWindow, AppliedStepsAreReadBackAndABoardThatKeepsItsOwnIsTold) {
    ConnectedSettingsTab window;
    WindowRig& rig = window.rig;
    SettingsTab& tab = window.tab;

    rig.Sim().LoseNext(TypeByte(PacketType::SetConfig), 2);
    rig.Type(tab.axisStepsEntry->GetTextCtrl(), "321.5");
    rig.Click(tab.applyAxisButton);
    ASSERT_TRUE(rig.PumpUntil([&] {
        return std::fabs(rig.Sim().State().config.stepsPerMm[0] - 321.5f) < 1e-3f;
    })) << "the board got the new steps per mm";
    EXPECT_TRUE(rig.asked.empty()) << (rig.asked.empty() ? "" : rig.asked[0]);
    EXPECT_FLOAT_EQ(rig.Frame().Runtime().machineConfig.xStepsPerMm, 321.5f);

    rig.Sim().SetConfigRefused(true);
    rig.Type(tab.axisStepsEntry->GetTextCtrl(), "400");
    rig.Click(tab.applyAxisButton);
    ASSERT_TRUE(rig.PumpUntil([&] { return !rig.asked.empty(); }));
    rig.PumpFor(std::chrono::milliseconds(300));
    ASSERT_EQ(rig.asked.size(), 1u) << "one box for one refused send";
    for (const wxString& w : rig.warnings)
        EXPECT_FALSE(w.Contains(Tr("message.config_readback_differs").BeforeFirst('%'))) << w;
    EXPECT_TRUE(rig.asked[0].StartsWith(Tr("message.config_readback_differs").BeforeFirst('%')))
        << "the box says the board kept another configuration: " << rig.asked[0];
    EXPECT_TRUE(rig.asked[0].EndsWith(Tr("message.settings_send_failed_restored")));
    EXPECT_FLOAT_EQ(rig.Sim().State().config.stepsPerMm[0], 321.5f);
    EXPECT_FLOAT_EQ(rig.Frame().Runtime().machineConfig.xStepsPerMm, 321.5f)
        << "the PC decodes positions with the board's values";
    rig.KeepScreenshot("settings_config_refused");
}

// A choice change runs its handler once: one save, one notice. Inches take effect at the next
// start, which shows the unit in the labels and the axis values per inch.
TEST(SettingsTabWindow, UnitsChoiceSavesOnceAndTheNextStartRelabels) {
    {
        WindowRig rig;
        SettingsTab& tab = MyFrameTestAccess::Tab(rig.Frame());
        Choose(tab.unitsChoice, 1);
        rig.PumpFor(std::chrono::milliseconds(200));
        ASSERT_EQ(rig.asked.size(), 1u) << "one notice for one change";
        EXPECT_NE(ReadFile(rig.Folder() / "settings.ini").find("Units=in"), std::string::npos);
        Choose(tab.languageChoice, 2);
        rig.PumpFor(std::chrono::milliseconds(200));
        EXPECT_EQ(rig.asked.size(), 2u);
    }
    RigOptions inches;
    inches.extraSettings = "[General]\nUnits=in\n[Motion]\nXStepsPerMm=100\n";
    WindowRig rig(inches);
    SettingsTab& tab = MyFrameTestAccess::Tab(rig.Frame());
    bool relabelled = false;
    for (const auto& [window, format] : tab.unitLabels) {
        if (format == "Safe Z (%s)") {
            EXPECT_EQ(window->GetLabel(), "Safe Z (in)");
            relabelled = true;
        }
    }
    EXPECT_TRUE(relabelled);
    EXPECT_EQ(tab.axisStepsEntry->GetLabel(), "2540.000") << "steps per inch";
}

// Inch mode: the axis headers name inches, a maximum speed typed in inches per minute reaches the
// board in mm/min, and closing with nothing else touched pushes and stores nothing more: the
// untouched acceleration stays 60 exactly instead of coming back from its inch text as 59.9948.
TEST(SettingsTabWindow, InchModeHeadersAndATypedSpeedReachTheBoardInMillimetres) {
    RigOptions options;
    options.connect = true;
    options.extraSettings = "[General]\nUnits=in\n[Motion]\nXMaxAccelMmS2=60\n";
    WindowRig rig(options);
    rig.asked.clear();
    SettingsTab& tab = MyFrameTestAccess::Tab(rig.Frame());
    MyFrameTestAccess::MainNotebook(rig.Frame())->SetSelection(1);
    std::map<wxString, wxString> headers;
    for (const auto& [window, format] : tab.unitLabels)
        headers[format] = window->GetLabel();
    EXPECT_EQ(headers[Tr("settings.pulses_per_mm")], "Steps/in");
    EXPECT_EQ(headers[Tr("settings.max_speed")], "Max. speed (in/min)");
    EXPECT_EQ(headers[Tr("settings.max_accel")], wxString::FromUTF8("Max. accel. (in/s²)"));
    EXPECT_EQ(tab.axisAccelEntry->GetLabel(), "2.362");

    rig.Type(tab.axisSpeedEntry->GetTextCtrl(), "100");
    rig.Click(tab.applyAxisButton);
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.Sim().State().config.maxSpeedMmMin[0] == 2540.0f; }))
        << "100 in/min is 2540 mm/min on the board; connected "
        << rig.Frame().Runtime().connected.load()
        << ", box: " << (rig.asked.empty() ? "" : rig.asked[0]);
    EXPECT_EQ(rig.Sim().State().config.maxAccelMmS2[0], 60.0f);
    EXPECT_TRUE(rig.asked.empty()) << (rig.asked.empty() ? "" : rig.asked[0]);
    rig.KeepScreenshot("settings_inch_mode");

    auto saveConfigs = [&] {
        const std::vector<uint8_t> types = rig.ReceivedTypes();
        return std::count(types.begin(), types.end(), TypeByte(PacketType::SaveConfig));
    };
    const auto savesBefore = saveConfigs();
    ASSERT_TRUE(rig.CloseWindow());
    EXPECT_EQ(saveConfigs(), savesBefore) << "the board already has every value";
    EXPECT_EQ(rig.Sim().State().config.maxAccelMmS2[0], 60.0f);
    const std::string saved = ReadFile(rig.Folder() / "settings.ini");
    EXPECT_NE(saved.find("XMaxSpeedMmMin=2540\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("XMaxAccelMmS2=60\n"), std::string::npos) << saved;
}

// The immediate values apply when the operator is done with the entry (Enter, or leaving it),
// never a prefix of what is being typed: typing "1.5" into Spin-up stored 1 ms. Max RPM shows
// the value in use, and the slaved A axis's entries look disabled.
TEST(SettingsTabWindow, ImmediateValuesApplyOnEnterAndDisabledEntriesLookDisabled) {
    WindowRig rig;
    SettingsTab& tab = MyFrameTestAccess::Tab(rig.Frame());
    std::atomic<int32_t>& dwell = rig.Frame().Runtime().spinUpDwellMs;
    const int before = dwell.load();
    struct Step {
        const char* typed;
        bool enter;
        int want;  // spin-up dwell in use afterwards, -1: the one before
    };
    const Step steps[] = {
        {"1", false, -1},    // the first key of "1.5": nothing yet
        {"1.5", false, -1},
        {"1.5", true, -1},   // not a whole number of ms: refused, the value stays
        {"150", false, -1},
        {"150", true, 150},  // applied on Enter
        {"20", false, 150},
    };
    for (const Step& step : steps) {
        rig.Type(tab.dwellEntry->GetTextCtrl(), step.typed, step.enter);
        const int want = step.want < 0 ? before : step.want;
        EXPECT_EQ(dwell.load(), want) << step.typed << (step.enter ? " + Enter" : "");
        if (step.enter) {
            EXPECT_EQ(tab.dwellEntry->GetLabel(), step.typed)
                << step.typed << ": a refused text stays to be mended, an applied one as typed";
            EXPECT_EQ(tab.dwellEntry->Refused(), step.want < 0) << step.typed;
        }
    }
    EXPECT_EQ(tab.maxRpmEntry->GetLabel(), "24000") << "the maximum rpm in use";
    rig.Type(tab.maxRpmEntry->GetTextCtrl(), "0", true);
    EXPECT_TRUE(tab.maxRpmEntry->Refused()) << "a refused 0 is marked";
    EXPECT_EQ(rig.Frame().Runtime().maxRpm.load(), 24000);

    ASSERT_TRUE(tab.aSlaveCheck->GetValue()) << "the start configuration slaves A to X";
    EXPECT_FALSE(tab.aStepsEntry->IsEnabled());
    EXPECT_NE(tab.aStepsEntry->GetTextCtrl()->GetBackgroundColour(), *wxWHITE)
        << "a disabled entry is greyed";
    EXPECT_EQ(tab.axisStepsEntry->GetTextCtrl()->GetBackgroundColour(), *wxWHITE);
}

// Applying the axis box while a job runs changes nothing on the board and says why.
TEST(SettingsTabWindow, AxisApplyIsRefusedWhileAJobRuns) {
    RigOptions options;
    options.connect = true;
    WindowRig rig(options);
    rig.asked.clear();  // the connect's own notices (the first session's key pin)
    SettingsTab& tab = MyFrameTestAccess::Tab(rig.Frame());
    const float before = rig.Sim().State().config.stepsPerMm[0];
    rig.Frame().Runtime().paused.store(1);
    rig.Type(tab.axisStepsEntry->GetTextCtrl(), "999");
    rig.Click(tab.applyAxisButton);
    rig.PumpFor(std::chrono::milliseconds(300));
    rig.Frame().Runtime().paused.store(0);
    ASSERT_EQ(rig.asked.size(), 1u);
    EXPECT_FLOAT_EQ(rig.Sim().State().config.stepsPerMm[0], before);
    EXPECT_NE(rig.Frame().Runtime().machineConfig.xStepsPerMm, 999.0f);
}

// The probe page shows the tool and sensor picture of the resources, 420 pixels wide, beside
// the offset boxes.
TEST(SettingsTabWindow, TheProbePageShowsTheToolSensorPicture) {
    WindowRig rig;
    SettingsTab& tab = MyFrameTestAccess::Tab(rig.Frame());
    wxWindow* probe = tab.pages[1];
    ASSERT_NE(nullptr, probe);
    MyFrameTestAccess::MainNotebook(rig.Frame())->SetSelection(1);
    if (auto* notebook = dynamic_cast<wxAuiNotebook*>(probe->GetParent()))
        notebook->SetSelection(notebook->GetPageIndex(probe));
    rig.PumpFor(std::chrono::milliseconds(200));

    wxStaticBitmap* picture = nullptr;
    for (wxWindow* child : probe->GetChildren())
        if (auto* bitmap = dynamic_cast<wxStaticBitmap*>(child); bitmap != nullptr)
            picture = bitmap;
    ASSERT_NE(nullptr, picture) << "the picture is on the page";
    EXPECT_EQ(420, picture->GetBitmap().GetWidth());
    EXPECT_TRUE(picture->IsShownOnScreen());
    EXPECT_TRUE(rig.KeepScreenshot("settings_probe_page"));
}

// What a click on a check box does: the new state, then the box's event.
void Tick(wxCheckBox* box, bool on) {
    box->SetValue(on);
    wxCommandEvent click(wxEVT_CHECKBOX, box->GetId());
    click.SetEventObject(box);
    click.SetInt(on ? 1 : 0);
    box->GetEventHandler()->ProcessEvent(click);
}

// The "Macro editor" box shows and hides the Macros tab at once and keeps the choice in
// settings.ini; a start with the setting on ticks the box.
TEST(SettingsTabWindow, MacroEditorBoxShowsTheTabAndKeepsTheChoice) {
    {
        WindowRig rig;
        SettingsTab& tab = MyFrameTestAccess::Tab(rig.Frame());
        wxAuiNotebook* main = MyFrameTestAccess::MainNotebook(rig.Frame());
        ASSERT_NE(nullptr, tab.macroEditorCheck);
        EXPECT_FALSE(tab.macroEditorCheck->GetValue());
        const size_t pages = main->GetPageCount();

        Tick(tab.macroEditorCheck, true);
        ASSERT_NE(nullptr, MyFrameTestAccess::Macros(rig.Frame()));
        EXPECT_TRUE(MyFrameTestAccess::Macros(rig.Frame())->Shown());
        EXPECT_EQ(pages + 1, main->GetPageCount());
        EXPECT_NE(ReadFile(rig.Folder() / "settings.ini").find("MacroEditor=1"), std::string::npos);

        Tick(tab.macroEditorCheck, false);
        EXPECT_FALSE(MyFrameTestAccess::Macros(rig.Frame())->Shown());
        EXPECT_EQ(pages, main->GetPageCount());
    }
    RigOptions restart;
    restart.extraSettings = "[UI]\nMacroEditor=1";
    WindowRig rig(restart);
    EXPECT_TRUE(MyFrameTestAccess::Tab(rig.Frame()).macroEditorCheck->GetValue());
}

}  // namespace
