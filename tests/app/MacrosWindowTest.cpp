// The Macros tab, the Probe Z button and an M-code macro of a running program, in the real
// window against the board simulator.

#include <gtest/gtest.h>

#include <wx/listbox.h>
#include <wx/stc/stc.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "app/WindowRig.h"
#include "ui/MacroPromptDialog.h"
#include "ui/MessageBox.h"

namespace {

namespace fs = std::filesystem;

RigOptions MacroEditorOn() {
    RigOptions options;
    options.extraSettings = "[UI]\nMacroEditor=1";
    return options;
}

bool ConsoleHas(MacrosTab& tab, const char* text) {
    return tab.Console()->GetValue().Contains(wxString::FromUTF8(text));
}

// Chooses the list's entry as a click does.
void SelectListItem(MacrosTab& tab, int item) {
    tab.MacroList()->SetSelection(item);
    wxCommandEvent select(wxEVT_LISTBOX, tab.MacroList()->GetId());
    select.SetEventObject(tab.MacroList());
    select.SetInt(item);
    tab.MacroList()->GetEventHandler()->ProcessEvent(select);
}

// The Macros page in front.
void SelectMacrosPage(WindowRig& rig, MacrosTab& tab) {
    wxAuiNotebook* notebook = MyFrameTestAccess::MainNotebook(rig.Frame());
    notebook->SetSelection(notebook->GetPageIndex(tab.Page()));
}

struct TextEntryGuard {
    explicit TextEntryGuard(const wxString& answer) {
        SetTextEntryResponder([answer](const wxString&) { return answer; });
    }
    ~TextEntryGuard() { SetTextEntryResponder({}); }
};

std::string FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(MacrosWindow, CreateCheckRunAndStopAMacro) {
    WindowRig rig(MacroEditorOn());
    MacrosTab* tab = MyFrameTestAccess::Macros(rig.Frame());
    ASSERT_NE(tab, nullptr) << "the tab follows /UI/MacroEditor from the start";
    ASSERT_TRUE(tab->Shown());
    SelectMacrosPage(rig, *tab);
    ASSERT_TRUE(rig.Connect());
    // The shipped probing macros were installed into the working folder at the start.
    EXPECT_TRUE(fs::exists(rig.Folder() / "macros" / "probe_z.lua"));

    {
        TextEntryGuard name("M100");
        rig.Click(tab->ButtonWindow(MacrosTab::Button::New));
    }
    EXPECT_TRUE(ConsoleHas(*tab, "Created: M100.lua")) << tab->Console()->GetValue();
    EXPECT_TRUE(fs::exists(rig.Folder() / "macros" / "M100.lua"));
    EXPECT_EQ(tab->FileLabel()->GetLabel(), "M100.lua");
    EXPECT_NE(tab->MacroList()->FindString("M100.lua"), wxNOT_FOUND);

    // A name that leaves the folder is refused.
    {
        TextEntryGuard name("../escape");
        rig.Click(tab->ButtonWindow(MacrosTab::Button::New));
    }
    EXPECT_TRUE(ConsoleHas(*tab, "Not a valid name: ../escape.lua"));
    EXPECT_FALSE(fs::exists(rig.Folder() / "escape.lua"));

    tab->Editor()->SetText("MoveTo({x = 6, y = 4, feed = 3000})\nif then");
    rig.Click(tab->ButtonWindow(MacrosTab::Button::CheckSyntax));
    EXPECT_TRUE(ConsoleHas(*tab, "Syntax error: ")) << tab->Console()->GetValue();
    EXPECT_TRUE(ConsoleHas(*tab, ":2:"));
    tab->Editor()->SetText("MoveTo({x = 6, y = 4, feed = 3000})\nMessage('listo')\n");
    rig.Click(tab->ButtonWindow(MacrosTab::Button::CheckSyntax));
    EXPECT_TRUE(ConsoleHas(*tab, "Syntax OK."));
    rig.Click(tab->ButtonWindow(MacrosTab::Button::Save));
    EXPECT_TRUE(ConsoleHas(*tab, "Saved: "));
    // Save wrote freed memory over the first 16 bytes (a buffer of a temporary string).
    EXPECT_EQ(FileBytes(rig.Folder() / "macros" / "M100.lua"),
              "MoveTo({x = 6, y = 4, feed = 3000})\nMessage('listo')\n");

    rig.asked.clear();
    rig.Click(tab->ButtonWindow(MacrosTab::Button::Test));
    ASSERT_EQ(rig.asked.size(), 1u) << "connected: Test asks first";
    ASSERT_TRUE(rig.PumpUntil([&] { return ConsoleHas(*tab, "[Test OK]"); }))
        << tab->Console()->GetValue();
    EXPECT_TRUE(ConsoleHas(*tab, "listo\n[Test OK]"));
    const auto moved = rig.SimPosition();
    EXPECT_NEAR(moved[0], 6, 1e-3);
    EXPECT_NEAR(moved[1], 4, 1e-3);

    // A macro that never ends, stopped by Stop.
    tab->Editor()->SetText("local n = 0\nwhile true do n = n + 1 end\n");
    rig.Click(tab->ButtonWindow(MacrosTab::Button::Test));
    ASSERT_TRUE(rig.PumpUntil([&] { return MyFrameTestAccess::Engine(rig.Frame()).running.load(); }));
    rig.PumpFor(std::chrono::milliseconds(300));
    EXPECT_TRUE(MyFrameTestAccess::Engine(rig.Frame()).running.load()) << "it loops";
    rig.KeepScreenshot("macros-tab-looping");
    rig.Click(tab->ButtonWindow(MacrosTab::Button::Stop));
    ASSERT_TRUE(rig.PumpUntil([&] { return ConsoleHas(*tab, "[Test ERROR]"); }))
        << tab->Console()->GetValue();
    EXPECT_TRUE(ConsoleHas(*tab, "[Stop] stop requested."));
    EXPECT_TRUE(ConsoleHas(*tab, "macro abortado (watchdog)"));
    ASSERT_FALSE(rig.warnings.empty());
    EXPECT_TRUE(rig.warnings.back().Contains("Error in macro Test"));
    rig.KeepScreenshot("macros-tab-stopped");

    // Leaving a file with unsaved edits asks; No keeps the file and its edits.
    tab->Editor()->AppendText("-- edit\n");
    const int probeItem = tab->MacroList()->FindString("probe_z.lua");
    ASSERT_NE(probeItem, wxNOT_FOUND);
    rig.asked.clear();
    rig.answer = [](const wxString&, long) { return wxNO; };
    SelectListItem(*tab, probeItem);
    EXPECT_EQ(rig.asked.size(), 1u);
    EXPECT_EQ(tab->FileLabel()->GetLabel(), "M100.lua");
    EXPECT_TRUE(tab->Editor()->GetText().Contains("-- edit"));

    // Hidden and shown again, the tab keeps its file and its console.
    rig.Frame().ShowMacrosTab(false);
    EXPECT_FALSE(tab->Shown());
    EXPECT_FALSE(tab->Page()->IsShown());
    rig.Frame().ShowMacrosTab(true);
    EXPECT_TRUE(tab->Shown());
    EXPECT_EQ(tab->FileLabel()->GetLabel(), "M100.lua");
    EXPECT_TRUE(ConsoleHas(*tab, "[Test ERROR]"));
}

// A macro file that cannot be decoded (a UTF-16 file cut to 5 bytes) opened as an empty file, and
// Save then wrote 0 bytes over it. It is refused with its reason in the interface's language,
// never shown as open, and Save never writes over it: picked from the list, or damaged on disk
// while it was open (Reload).
TEST(MacrosWindow, AnUndecodableMacroFileIsRefusedAndNeverSavedOver) {
    const struct {
        const char* language;
        const char* refused;  // the box and the console line, before the file's name
        const char* reason;   // after it
        const char* noFile;
    } cases[] = {
        {"en", "Could not open: ", " (not readable text (damaged encoding))", "No file is open."},
        {"fr", "Impossible d'ouvrir : ", " (pas un texte lisible (codage endommagé))",
         "Aucun fichier n'est ouvert."},
    };
    const std::string cut("\xFF\xFEM\0(", 5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        RigOptions options;
        options.extraSettings =
            std::string("[General]\nLanguage=") + c.language + "\n[UI]\nMacroEditor=1";
        WindowRig rig(options);
        MacrosTab* tab = MyFrameTestAccess::Macros(rig.Frame());
        ASSERT_NE(tab, nullptr);
        SelectMacrosPage(rig, *tab);
        const fs::path macros = rig.Folder() / "macros";
        WriteBytes(macros / "cut16.lua", cut);
        {
            // New lists the folder again: the cut file appears beside the new, open macro.
            TextEntryGuard name("M101");
            rig.Click(tab->ButtonWindow(MacrosTab::Button::New));
        }
        ASSERT_EQ(tab->FileLabel()->GetLabel(), "M101.lua");
        const std::string m101 = FileBytes(macros / "M101.lua");
        const int item = tab->MacroList()->FindString("cut16.lua");
        ASSERT_NE(item, wxNOT_FOUND);

        rig.asked.clear();
        SelectListItem(*tab, item);
        ASSERT_EQ(rig.asked.size(), 1u);
        const std::string refused = std::string(c.refused) + "cut16.lua" + c.reason;
        EXPECT_EQ(rig.asked[0], wxString::FromUTF8(refused));
        EXPECT_TRUE(ConsoleHas(*tab, refused.c_str())) << tab->Console()->GetValue();
        EXPECT_EQ(tab->FileLabel()->GetLabel(), "M101.lua") << "the file open before stays open";
        EXPECT_EQ(tab->MacroList()->GetStringSelection(), "M101.lua");
        rig.KeepScreenshot(std::string("macros-undecodable-") + c.language);
        rig.Click(tab->ButtonWindow(MacrosTab::Button::Save));
        EXPECT_EQ(FileBytes(macros / "cut16.lua"), cut);
        EXPECT_EQ(FileBytes(macros / "M101.lua"), m101);

        // The open file damaged on disk: Reload closes it, and Save has nothing to write.
        WriteBytes(macros / "M101.lua", cut);
        rig.Click(tab->ButtonWindow(MacrosTab::Button::Reload));
        EXPECT_TRUE(ConsoleHas(*tab, (std::string(c.refused) + "M101.lua" + c.reason).c_str()))
            << "the box names the file that was open";
        EXPECT_TRUE(tab->OpenMacroPath().empty());
        EXPECT_TRUE(tab->Editor()->GetText().empty());
        EXPECT_EQ(tab->MacroList()->GetSelection(), wxNOT_FOUND);
        rig.Click(tab->ButtonWindow(MacrosTab::Button::Save));
        EXPECT_TRUE(ConsoleHas(*tab, c.noFile)) << tab->Console()->GetValue();
        EXPECT_EQ(FileBytes(macros / "M101.lua"), cut);
        rig.KeepScreenshot(std::string("macros-undecodable-reloaded-") + c.language);
    }
}

// The native message dialog reported itself not modal on GTK, so an aborted macro's prompt
// stayed open: the prompt is a dialog the code ends.
TEST(MacrosWindow, AnAbortedMacroClosesItsPrompt) {
    WindowRig rig(MacroEditorOn());
    MacrosTab* tab = MyFrameTestAccess::Macros(rig.Frame());
    ASSERT_NE(tab, nullptr);
    SelectMacrosPage(rig, *tab);
    tab->Editor()->SetText("print(WaitForResume('Cambia la herramienta'))");
    MacroEngine& engine = MyFrameTestAccess::Engine(rig.Frame());
    // The prompt is modal on this thread; another one stands in for the Stop button.
    std::thread stopper([&] {
        while (MyFrameTestAccess::PromptShown(rig.Frame()) == false)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The rig's screenshot pumps events, which only the test's thread may do.
        if (const char* dir = std::getenv("QUILM_SCREENSHOT_DIR")) {
            const std::string command =
                std::string("import -window root '") + dir + "/macros-prompt.png' 2>/dev/null";
            EXPECT_EQ(std::system(command.c_str()), 0);
        }
        engine.abort = true;
    });
    rig.Click(tab->ButtonWindow(MacrosTab::Button::Test));
    const bool ended = rig.PumpUntil([&] { return ConsoleHas(*tab, "[Test ERROR]"); });
    stopper.join();
    ASSERT_TRUE(ended) << tab->Console()->GetValue();
    EXPECT_TRUE(ConsoleHas(*tab, "macro abortado"));
    EXPECT_FALSE(MyFrameTestAccess::PromptShown(rig.Frame()));
}

int Out1Packets(WindowRig& rig) {
    int count = 0;
    for (const boardsim::ReceivedPacket& p : rig.Sim().ReceivedLog())
        count += p.type == 11 && p.accepted ? 1 : 0;
    return count;
}

// Stop on a macro that had switched the torch on left output 1 on (only Escape switched it
// off), and so did a macro that failed after SetTorch(true).
TEST(MacrosWindow, AMacroThatIsStoppedOrFailsSwitchesOffTheTorch) {
    WindowRig rig(MacroEditorOn());
    MacrosTab* tab = MyFrameTestAccess::Macros(rig.Frame());
    ASSERT_NE(tab, nullptr);
    SelectMacrosPage(rig, *tab);
    ASSERT_TRUE(rig.Connect());

    tab->Editor()->SetText("SetTorch(true)\nwhile true do Sleep(50) end\n");
    rig.Click(tab->ButtonWindow(MacrosTab::Button::Test));
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.Sim().State().outputs[0]; }))
        << tab->Console()->GetValue();
    rig.KeepScreenshot("macros-torch-on");
    rig.Click(tab->ButtonWindow(MacrosTab::Button::Stop));
    ASSERT_TRUE(rig.PumpUntil([&] { return ConsoleHas(*tab, "[Test ERROR]"); }))
        << tab->Console()->GetValue();
    EXPECT_TRUE(ConsoleHas(*tab, "macro abortado"));
    EXPECT_TRUE(rig.PumpUntil([&] { return !rig.Sim().State().outputs[0]; }))
        << "output 1 is still on after Detener";
    rig.PumpUntil([&] { return !rig.Frame().Runtime().output1On.load(); });
    rig.KeepScreenshot("macros-torch-off-after-stop");

    const int before = Out1Packets(rig);
    tab->Editor()->SetText("SetTorch(true)\nerror('fallo tras encender', 0)\n");
    rig.Click(tab->ButtonWindow(MacrosTab::Button::Test));
    ASSERT_TRUE(rig.PumpUntil([&] {
        return ConsoleHas(*tab, "fallo tras encender\n[Test ERROR]");
    })) << tab->Console()->GetValue();
    EXPECT_TRUE(rig.PumpUntil([&] {
        return !rig.Sim().State().outputs[0] && Out1Packets(rig) >= before + 2;
    })) << "on, then off at the error";
}

// One line froze the window for minutes at gigabytes (error(("E"):rep(20 << 20))): the console
// took the whole text and trimmed only afterwards; one bad byte blanked a macro's output.
TEST(MacrosWindow, TheConsoleStaysWithinItsLimitAndShowsBadBytes) {
    WindowRig rig(MacroEditorOn());
    MacrosTab* tab = MyFrameTestAccess::Macros(rig.Frame());
    ASSERT_NE(tab, nullptr);
    SelectMacrosPage(rig, *tab);

    tab->Editor()->SetText("print('a\\255b') error(('E'):rep(20 << 20), 0)");
    rig.Click(tab->ButtonWindow(MacrosTab::Button::Test));
    ASSERT_TRUE(rig.PumpUntil([&] { return ConsoleHas(*tab, "[Test ERROR]"); }))
        << tab->Console()->GetValue().Left(200);
    EXPECT_LE(tab->Console()->GetLastPosition(), MacrosTab::kConsoleLimitChars);
    ASSERT_FALSE(rig.warnings.empty());
    EXPECT_LE(rig.warnings.back().length(), 2100u) << "the warning shows the end of the output";
    EXPECT_TRUE(rig.warnings.back().EndsWith("EEE..."));

    tab->Editor()->SetText("print('antes\\255despues')");
    rig.Click(tab->ButtonWindow(MacrosTab::Button::Test));
    ASSERT_TRUE(rig.PumpUntil([&] { return ConsoleHas(*tab, "[Test OK]"); }));
    EXPECT_TRUE(ConsoleHas(*tab, "antes\uFFFDdespues\n[Test OK]"));
    rig.KeepScreenshot("macros-console-bad-byte");

    // Whatever is appended, the console never holds more than its limit, and the newest text
    // is kept.
    const long limit = MacrosTab::kConsoleLimitChars;
    const struct {
        const char* name;
        wxString text;
    } appends[] = {
        {"one text above the limit", wxString('x', limit + 10) + "fin1\n"},
        {"short lines", "linea\n"},
        {"just below the limit", wxString('y', limit - 5) + "fin2\n"},
        {"a text without line ends", wxString('z', limit / 2) + "fin3"},
    };
    for (const auto& a : appends) {
        SCOPED_TRACE(a.name);
        tab->AppendConsole(a.text);
        EXPECT_LE(tab->Console()->GetLastPosition(), limit);
        EXPECT_TRUE(tab->Console()->GetValue().EndsWith(a.text.Right(4)));
    }
}

TEST(MacrosWindow, ProbeZOnTheProbeSurfaceZeroesZ) {
    RigOptions options = MacroEditorOn();
    options.sim.timeFactor = 4;  // the slow second touch
    WindowRig rig(options);
    rig.Sim().SetProbeSurface(-3.0);
    ASSERT_TRUE(rig.Connect());
    MacrosTab* tab = MyFrameTestAccess::Macros(rig.Frame());
    ASSERT_NE(tab, nullptr);
    // Not selected, the Macros page is not drawn over the main tab.
    EXPECT_FALSE(tab->Page()->IsShownOnScreen());

    rig.asked.clear();
    rig.Click(MyFrameTestAccess::ProbeZButton(rig.Frame()));
    ASSERT_EQ(rig.asked.size(), 1u) << "the confirmation";
    EXPECT_TRUE(MyFrameTestAccess::ProbeMacroBusy(rig.Frame()));
    ASSERT_TRUE(rig.PumpUntil([&] { return ConsoleHas(*tab, "[probe_z OK]") ||
                                           ConsoleHas(*tab, "[probe_z ERROR]"); }))
        << tab->Console()->GetValue();
    EXPECT_TRUE(ConsoleHas(*tab, "[probe_z OK]")) << tab->Console()->GetValue();
    EXPECT_FALSE(MyFrameTestAccess::ProbeMacroBusy(rig.Frame()));
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.SimIdle(); }));

    // Z was set to 0 at the plate (the tool offset is 0), then the tool rose 5 mm clear of it.
    bool zeroSent = false;
    for (const boardsim::ReceivedPacket& p : rig.Sim().ReceivedLog())
        zeroSent = zeroSent || (p.type == 10 && p.accepted);
    EXPECT_TRUE(zeroSent);
    EXPECT_NEAR(rig.SimPosition()[2], 5.0, 1e-3);
    rig.KeepScreenshot("macros-probe-z");

    // The shipped probe_z.lua tried with Test failed with "attempt to perform arithmetic on a
    // nil value (global 'PROBE_TOOL_OFFSET_Z_MM')": the test run gives it the preamble its
    // button does, and it touches the plate (8 mm below) again.
    SelectMacrosPage(rig, *tab);
    const int probeItem = tab->MacroList()->FindString("probe_z.lua");
    ASSERT_NE(probeItem, wxNOT_FOUND);
    SelectListItem(*tab, probeItem);
    ASSERT_EQ(tab->FileLabel()->GetLabel(), "probe_z.lua");
    rig.Click(tab->ButtonWindow(MacrosTab::Button::Test));
    ASSERT_TRUE(rig.PumpUntil([&] {
        return ConsoleHas(*tab, "[Test OK]") || ConsoleHas(*tab, "[Test ERROR]");
    })) << tab->Console()->GetValue();
    EXPECT_TRUE(ConsoleHas(*tab, "[Test OK]")) << tab->Console()->GetValue();
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.SimIdle(); }));
    EXPECT_NEAR(rig.SimPosition()[2], 5.0, 1e-3) << "Z set at the plate, then 5 mm clear";
    rig.KeepScreenshot("macros-probar-probe-z");

    // While a macro runs the button says why it does nothing.
    tab->Editor()->SetText("while true do end");
    rig.Click(tab->ButtonWindow(MacrosTab::Button::Test));
    ASSERT_TRUE(rig.PumpUntil([&] { return MyFrameTestAccess::Engine(rig.Frame()).running.load(); }));
    rig.asked.clear();
    rig.Click(MyFrameTestAccess::ProbeZButton(rig.Frame()));
    EXPECT_TRUE(rig.asked.empty());
    auto* banner = MyFrameTestAccess::BannerText(rig.Frame());
    EXPECT_TRUE(banner->GetLabel().Contains("macro")) << banner->GetLabel();
    rig.Click(tab->ButtonWindow(MacrosTab::Button::Stop));
    ASSERT_TRUE(rig.PumpUntil([&] { return !MyFrameTestAccess::Engine(rig.Frame()).running.load(); }));
}

TEST(MacrosWindow, PauseDuringAnMcodeMacroAbortsIt) {
    WindowRig rig(MacroEditorOn());
    fs::create_directories(rig.Folder() / "macros");
    std::ofstream(rig.Folder() / "macros" / "M101.lua") << "while true do Sleep(20) end\n";
    ASSERT_TRUE(rig.Connect());
    MacrosTab* tab = MyFrameTestAccess::Macros(rig.Frame());
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(rig.LoadProgram("G21 G90\nG1 X2 F1200\nM101\nG1 X4\nM30\n"));
    rig.Click(MyFrameTestAccess::RunButton(rig.Frame()));
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.Frame().Runtime().mcodeMacroActive.load() != 0; }))
        << "the program reached M101";
    rig.Click(MyFrameTestAccess::PauseButton(rig.Frame()));
    ASSERT_TRUE(rig.PumpUntil([&] { return ConsoleHas(*tab, "[M101 stopped by the operator]"); }))
        << tab->Console()->GetValue();
    EXPECT_EQ(rig.Frame().Runtime().mcodeMacroActive.load(), 0);
    for (const wxString& w : rig.warnings)
        EXPECT_FALSE(w.Contains("M101")) << w;
    // The rest of the program was not fed: the board stays short of X 4.
    rig.PumpFor(std::chrono::milliseconds(500));
    EXPECT_LT(rig.SimPosition()[0], 3.0);
    rig.KeepScreenshot("macros-mcode-paused");
}

// Find corner from the jog panel's probe box: the typed diameter is the one confirmed and used,
// both edges of the simulator's workpiece are touched, and the corner becomes X 0, Y 0.
TEST(MacrosWindow, FindCornerZeroesXAndYAtTheWorkpiecesCorner) {
    RigOptions options = MacroEditorOn();
    options.sim.timeFactor = 8;  // the slow probing moves
    WindowRig rig(options);
    // X- face at -12, Y- face at -8, top 1 mm below the tool: the tool starts over the work.
    rig.Sim().SetProbeBlock(boardsim::ProbeBlock{-12.0, -8.0, -1.0});
    ASSERT_TRUE(rig.Connect());
    MacrosTab* tab = MyFrameTestAccess::Macros(rig.Frame());
    ASSERT_NE(tab, nullptr);

    wxTextCtrl* diameter = MyFrameTestAccess::FindCornerDiameterEntry(rig.Frame());
    ASSERT_NE(diameter, nullptr);
    EXPECT_EQ(diameter->GetValue(), "3.00") << "the stored diameter, without a unit";
    rig.Type(diameter, "4");
    rig.asked.clear();
    rig.Click(MyFrameTestAccess::FindCornerButton(rig.Frame()));
    ASSERT_EQ(rig.asked.size(), 1u) << "the confirmation";
    EXPECT_TRUE(rig.asked[0].Contains("4.00 mm")) << rig.asked[0];
    ASSERT_TRUE(rig.PumpUntil([&] { return ConsoleHas(*tab, "[find_corner OK]") ||
                                           ConsoleHas(*tab, "[find_corner ERROR]"); }))
        << tab->Console()->GetValue();
    EXPECT_TRUE(ConsoleHas(*tab, "[find_corner OK]")) << tab->Console()->GetValue();
    // The edges: each face plus the tool's radius (the tool offsets are 0).
    EXPECT_TRUE(ConsoleHas(*tab, "esquina en X -10.00 mm, Y -6.00 mm")) << tab->Console()->GetValue();
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.SimIdle(); }));
    EXPECT_NEAR(rig.SimPosition()[0], 0.0, 1e-3) << "over the corner, now X 0";
    EXPECT_NEAR(rig.SimPosition()[1], 0.0, 1e-3) << "and Y 0";
    EXPECT_NEAR(rig.SimPosition()[2], 10.0, 1e-3) << "at the safe height";
    EXPECT_DOUBLE_EQ(MyFrameTestAccess::Settings(rig.Frame()).Values().findCornerDiameterMm, 4.0);
    rig.KeepScreenshot("macros-find-corner");
}

// Stop reached neither a macro held by the collector (the torch stayed on 77 s after Stop, the
// macro ran on 92 s: a chain of weak keys) nor one asking again after Cancel (the modal prompt
// covered Stop; only the board's E-stop ended it). Stop switches output 1 off itself, at once; no
// table can be made weak; the prompt has a Stop of its own.
TEST(MacrosWindow, StopFromTheWindowEndsCollectorAndPromptLoopsWithTheTorchOff) {
    WindowRig rig(MacroEditorOn());
    MacrosTab* tab = MyFrameTestAccess::Macros(rig.Frame());
    ASSERT_NE(tab, nullptr);
    SelectMacrosPage(rig, *tab);
    ASSERT_TRUE(rig.Connect());
    MacroEngine& engine = MyFrameTestAccess::Engine(rig.Frame());
    MachineRuntime& runtime = rig.Frame().Runtime();

    const struct {
        const char* name;
        const char* script;
    } loops[] = {
        {"a loop that keeps the collector busy over 200,000 live tables",
         "SetTorch(true) local keep = {} for i = 1, 200000 do keep[i] = {i} end "
         "while true do local t = {} for i = 1, 100 do t[i] = {i} end end"},
        {"a loop of long strings", "SetTorch(true) local s = ('x'):rep(1 << 20) "
                                   "while true do local t = s .. s end"},
    };
    for (const auto& loop : loops) {
        SCOPED_TRACE(loop.name);
        tab->Console()->Clear();
        tab->Editor()->SetText(loop.script);
        rig.Click(tab->ButtonWindow(MacrosTab::Button::Test));
        ASSERT_TRUE(rig.PumpUntil([&] { return rig.Sim().State().outputs[0]; }))
            << tab->Console()->GetValue();
        rig.PumpFor(std::chrono::milliseconds(300));
        ASSERT_TRUE(engine.running.load()) << "it loops";
        rig.KeepScreenshot("macros-collector-loop-torch-on");
        // The press as Click makes it, looked at before any other event runs (a status report
        // handled meanwhile could tell the board's output 1 from before the switch).
        wxWindow* stop = tab->ButtonWindow(MacrosTab::Button::Stop);
        wxCommandEvent press(wxEVT_BUTTON, stop->GetId());
        press.SetEventObject(stop);
        stop->GetEventHandler()->ProcessEvent(press);
        // Switched off by the Stop itself, not by the run when it has unwound.
        EXPECT_EQ(runtime.output1On.load(), 0) << "output 1 is off as soon as Stop returns";
        EXPECT_TRUE(rig.PumpUntil([&] { return !rig.Sim().State().outputs[0]; }));
        ASSERT_TRUE(rig.PumpUntil([&] { return ConsoleHas(*tab, "[Test ERROR]"); }))
            << tab->Console()->GetValue();
        EXPECT_TRUE(ConsoleHas(*tab, "macro abortado")) << tab->Console()->GetValue();
        rig.KeepScreenshot("macros-collector-loop-stopped");
    }

    // The weak-key chain is refused before it is built; the torch goes off with the failure.
    tab->Editor()->SetText(
        "SetTorch(true) local w = setmetatable({}, {__mode = 'k'}) local k = {} "
        "for i = 1, 100000 do local n = {} w[k] = n k = n end while true do local t = {} end");
    rig.Click(tab->ButtonWindow(MacrosTab::Button::Test));
    ASSERT_TRUE(rig.PumpUntil([&] { return ConsoleHas(*tab, "no está permitido en las macros"); }))
        << tab->Console()->GetValue();
    EXPECT_TRUE(rig.PumpUntil([&] { return !rig.Sim().State().outputs[0] && !engine.running; }));

    // A macro that asks again after Cancel, stopped with the prompt's own Stop. The prompt is
    // modal on this thread; another one plays the operator through queued calls, which the
    // prompt's loop runs.
    tab->Console()->Clear();
    tab->Editor()->SetText("while not WaitForResume('Seguimos?') do end");
    const auto press = [&rig](int id) {
        rig.Frame().CallAfter([id] {
            for (wxWindow* top : wxTopLevelWindows) {
                auto* prompt = dynamic_cast<MacroPromptDialog*>(top);
                wxWindow* button = prompt != nullptr ? prompt->FindWindow(id) : nullptr;
                if (button == nullptr)
                    continue;
                wxCommandEvent click(wxEVT_BUTTON, id);
                click.SetEventObject(button);
                button->GetEventHandler()->ProcessEvent(click);
            }
        });
    };
    const auto waitShown = [&rig](bool shown) {
        for (int i = 0; i < 3000 && MyFrameTestAccess::PromptShown(rig.Frame()) != shown; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return MyFrameTestAccess::PromptShown(rig.Frame()) == shown;
    };
    bool askedAgain = false;
    std::thread operatorThread([&] {
        if (!waitShown(true))
            return;
        press(wxID_CANCEL);
        askedAgain = waitShown(false) && waitShown(true);
        if (const char* dir = std::getenv("QUILM_SCREENSHOT_DIR")) {
            const std::string command = std::string("import -window root '") + dir +
                                        "/macros-prompt-with-stop.png' 2>/dev/null";
            EXPECT_EQ(std::system(command.c_str()), 0);
        }
        press(MacroPromptDialog::kStopId);
    });
    rig.Click(tab->ButtonWindow(MacrosTab::Button::Test));
    const bool ended = rig.PumpUntil([&] { return ConsoleHas(*tab, "[Test ERROR]"); });
    operatorThread.join();
    ASSERT_TRUE(ended) << tab->Console()->GetValue();
    EXPECT_TRUE(askedAgain) << "Cancel: the macro asked again";
    EXPECT_TRUE(ConsoleHas(*tab, "macro abortado")) << tab->Console()->GetValue();
    EXPECT_FALSE(MyFrameTestAccess::PromptShown(rig.Frame()));
    EXPECT_FALSE(engine.running.load());
    rig.KeepScreenshot("macros-prompt-loop-stopped");
}

}  // namespace
