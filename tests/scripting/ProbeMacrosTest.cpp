// Probing: the generated preamble, the entries, the gate, and the shipped macro files run
// against a fake host.

#include <gtest/gtest.h>

#include "MacroFakes.h"
#include "MacroTempDir.h"
#include "common/SettingRangeRows.h"
#include "core/Translation.h"
#include "core/Units.h"
#include "link/WireProtocol.h"
#include "platform/NumberText.h"
#include "scripting/MacroEngine.h"
#include "scripting/MacroFiles.h"
#include "scripting/ProbeMacros.h"

namespace {

// Sets the global inchMode for the life of the guard and puts back the value it found.
// LengthEntries holds two guards, so on leaving it the inch guard restores 0 first, then the
// millimetre guard restores the value from before the test.
struct InchModeGuard {
    uint8_t saved = inchMode;
    explicit InchModeGuard(uint8_t mode) { inchMode = mode; }
    ~InchModeGuard() { inchMode = saved; }
};

// Values that show how the preamble writes numbers: 0 and 5 come out bare, while 0.1 and 6.35 come
// out with the 17 significant digits that read back as the same double.
ProbeSettings ExampleSettings() {
    ProbeSettings s;
    s.toolOffsetXMm = 0;
    s.toolOffsetYMm = 0.1;
    s.toolOffsetZMm = 5;
    s.findCornerSafeZMm = 10;
    s.findCornerProbeZMm = -5;
    s.findCornerDiameterMm = 6.35;
    return s;
}

// Five local assignments sit on one line, each ending in "; ", with no line break. The diameter is
// not among them: it appears only in the find-corner script, as a global assignment after the
// preamble.
TEST(ProbeMacros, PreambleHandsTheSettingsOverExactly) {
    EXPECT_EQ(BuildProbePreamble(ExampleSettings()),
              "local PROBE_TOOL_OFFSET_X_MM = 0; "
              "local PROBE_TOOL_OFFSET_Y_MM = 0.10000000000000001; "
              "local PROBE_TOOL_OFFSET_Z_MM = 5; "
              "local FIND_CORNER_SAFE_Z_MM = 10; "
              "local FIND_CORNER_PROBE_Z_MM = -5; ");
    EXPECT_EQ(BuildProbeZScript(ExampleSettings(), "BODY"),
              BuildProbePreamble(ExampleSettings()) + "BODY");
    EXPECT_EQ(BuildFindCornerScript(ExampleSettings(), "BODY"),
              BuildProbePreamble(ExampleSettings()) +
                  "FIND_CORNER_DIAMETER_MM = 6.3499999999999996; BODY");
}

// The preamble's five lines moved every line number in the macro's error messages.
TEST(ProbeMacros, ErrorsNameTheMacroFilesOwnLines) {
    struct Case {
        const char* name;
        std::string script;
    } cases[] = {
        {"Probe Z", BuildProbeZScript(ExampleSettings(), "-- comment\n\nerror('here')\n")},
        {"Find corner",
         BuildFindCornerScript(ExampleSettings(), "-- comment\n\nerror('here')\n")},
        {"a file beginning with a parenthesis",
         BuildProbeZScript(ExampleSettings(), "(print)('x')\n\nerror('here')\n")},
    };
    // Each body raises its error on its own third line, so ":3: here" in the message shows the
    // preamble added no line of its own. In the third case the trailing "; " keeps Lua from
    // reading the body's leading parenthesis as a call on the last preamble value.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MacroEngine engine;
        std::string output;
        // Run returns false on a Lua error and leaves the error message in output.
        EXPECT_FALSE(engine.Run(c.script, output));
        EXPECT_NE(output.find(":3: here"), std::string::npos) << output;
    }
}

// A German locale writes a decimal comma and groups digits, so "-1234.5" and "1e+21" must come out
// with neither. The test fails outright rather than skipping when that locale is not installed.
TEST(ProbeMacros, PreambleNumbersAreLocaleFree) {
    std::locale german;
    try {
        german = std::locale("de_DE.UTF-8");
    } catch (const std::runtime_error&) {
        FAIL() << "locale de_DE.UTF-8 is missing (scripts/deps installs locales-all)";
    }
    // Both the C++ global locale and, through it, the C library's.
    const std::locale saved = std::locale::global(german);
    const std::string negative = FormatPreambleNumber(-1234.5);
    const std::string large = FormatPreambleNumber(1e21);
    // The old global locale is put back before any expectation, so the rest of the run keeps it
    // even when a check fails.
    std::locale::global(saved);
    EXPECT_EQ(negative, "-1234.5");
    EXPECT_EQ(large, "1e+21");
}

// Lua's print joins its values with tabs and ends with a newline. "true" shows that
// 0.10000000000000001 reads back as exactly 0.1, and 6.3499999999999996 prints as 6.35.
TEST(ProbeMacros, PreambleValuesReachTheMacro) {
    MacroEngine engine;
    std::string output;
    ASSERT_TRUE(
        engine.Run(BuildFindCornerScript(ExampleSettings(),
                                         "print(PROBE_TOOL_OFFSET_Y_MM == 0.1, "
                                         "FIND_CORNER_PROBE_Z_MM, FIND_CORNER_DIAMETER_MM)"),
                   output))
        << output;
    EXPECT_EQ(output, "true\t-5\t6.35\n");
}

TEST(ProbeMacros, LengthEntries) {
    InchModeGuard mm(0);
    struct Case {
        const char* text;
        bool allowEmpty;
        double current;
        bool ok;
        double out;
    } cases[] = {
        {"", true, 3, true, 0},
        {"  ", true, 3, true, 0},
        {"", false, 3, false, 0},
        {"12.5", false, 0, true, 12.5},
        {" -4 ", false, 0, true, -4},
        {"abc", true, 0, false, 0},
        // An untouched field keeps the stored value, not its rounded text.
        {"1.23", false, 1.23456, true, 1.23456},
        {"1.24", false, 1.23456, true, 1.24},
    };
    // Empty or blank text reads as 0 only where allowEmpty is set, and surrounding spaces are
    // ignored. Text equal to the current value as the field shows it, "1.23" for 1.23456, returns
    // the unrounded current value. Any other text is taken as typed. out starts at -99 and is
    // compared only on success.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.text << "'");
        double out = -99;
        EXPECT_EQ(ParseLengthEntry(c.text, c.allowEmpty, out, c.current), c.ok);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(out, c.out);
        }
    }
    // With inch mode on, "1" is read as one inch and returned as 25.4 mm.
    InchModeGuard inch(1);
    double out = 0;
    ASSERT_TRUE(ParseLengthEntry("1", false, out, 0));
    EXPECT_DOUBLE_EQ(out, 25.4);
}

TEST(ProbeMacros, ProbePageEntries) {
    InchModeGuard mm(0);
    struct Case {
        const char* name;
        ProbeEntryTexts texts;
        ProbeEntriesCheck result;
    } cases[] = {
        {"empty offsets count as 0", {"", "", "", "10", "-5"}, ProbeEntriesCheck::Ok},
        {"negative offset", {"0", "-1", "0", "10", "-5"}, ProbeEntriesCheck::OffsetsInvalid},
        {"offset not a number", {"x", "0", "0", "10", "-5"}, ProbeEntriesCheck::OffsetsInvalid},
        {"safe Z equal to probing Z", {"", "", "", "3", "3"}, ProbeEntriesCheck::HeightsInvalid},
        {"safe Z below probing Z", {"", "", "", "-6", "-5"}, ProbeEntriesCheck::HeightsInvalid},
        {"empty safe Z", {"", "", "", "", "-5"}, ProbeEntriesCheck::HeightsInvalid},
        {"empty probing Z", {"", "", "", "10", ""}, ProbeEntriesCheck::HeightsInvalid},
        {"both negative, in order", {"1", "2", "3", "-1", "-5"}, ProbeEntriesCheck::Ok},
    };
    // The five texts are the X, Y and Z tool offsets, safe Z and probing Z. Empty offsets count as
    // 0, but negative or non-numeric ones are refused. Both heights are required, and safe Z must
    // lie strictly above probing Z, negative values included. A refused set must leave the
    // settings untouched, checked through an X offset of 7 set beforehand.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeSettings settings = ExampleSettings();
        settings.toolOffsetXMm = 7;
        const ProbeSettings before = settings;
        EXPECT_EQ(ReadProbeEntries(c.texts, settings), c.result);
        if (c.result != ProbeEntriesCheck::Ok) {
            EXPECT_EQ(settings.toolOffsetXMm, before.toolOffsetXMm);  // nothing stored
            EXPECT_EQ(settings.findCornerSafeZMm, before.findCornerSafeZMm);
        }
    }
    // On success the values are written even into a default-constructed settings object.
    ProbeSettings settings;
    ASSERT_EQ(ReadProbeEntries({"", "0.5", "2", "10", "-5"}, settings), ProbeEntriesCheck::Ok);
    EXPECT_DOUBLE_EQ(settings.toolOffsetYMm, 0.5);
    EXPECT_DOUBLE_EQ(settings.findCornerProbeZMm, -5);
}

TEST(ProbeMacros, CornerDiameter) {
    InchModeGuard mm(0);
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {{"6", true}, {"0", false}, {"-3", false}, {"", false}, {"abc", false}};
    // Only a positive number is accepted and stored; on any failure the diameter keeps 3.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ProbeSettings settings;
        settings.findCornerDiameterMm = 3;
        EXPECT_EQ(ReadFindCornerDiameter(c.text, settings), c.ok);
        EXPECT_DOUBLE_EQ(settings.findCornerDiameterMm, c.ok ? 6 : 3);
    }
    // In millimetre mode the text is the plain number followed by " mm".
    EXPECT_EQ(FindCornerDiameterText(6.35), "6.35 mm");
}

// The probing macros take the probe page's values and the diameter within the same ranges as
// settings.ini and the settings tab: both ends, and nothing beyond them.
TEST(ProbeMacros, TheProbeValuesKeepTheRangesOfTheSettingsFile) {
    InchModeGuard mm(0);
    // Walks the shared range table, keeping rows whose path starts with "/Probe/" (rfind at
    // position 0 is a prefix test). RangeProbes gives values for the row, each marked inside or
    // outside its range, and they are typed as text through FormatG, as a user would.
    for (const SettingRangeRow& row : kSettingRangeRows) {
        const std::string path(row.path);
        if (path.rfind("/Probe/", 0) != 0)
            continue;
        for (const RangeProbe& probe : RangeProbes(row)) {
            const wxString typed(numtext::FormatG(probe.value));
            SCOPED_TRACE(path + "=" + std::string(typed.utf8_str()));
            ProbeSettings settings = ExampleSettings();
            if (path == "/Probe/FindCornerDiameterMm") {
                EXPECT_EQ(ReadFindCornerDiameter(typed, settings), probe.inside);
                continue;
            }
            // The other entries start at values accepted on their own, so only the value under
            // test and its pinned partner decide the outcome.
            ProbeEntryTexts texts{"0", "0", "0", "10", "-5"};
            // Safe Z must also lie above the probing Z: the partner sits at the far end, and
            // the lowest safe Z and the highest probing Z have none.
            bool pairRefuses = false;
            if (path == "/Probe/ToolOffsetXmm") texts.toolOffsetX = typed;
            if (path == "/Probe/ToolOffsetYmm") texts.toolOffsetY = typed;
            if (path == "/Probe/ToolOffsetZmm") texts.toolOffsetZ = typed;
            if (path == "/Probe/FindCornerSafeZmm") {
                texts.safeZ = typed;
                texts.probeZ = "-10000";
                // This marks the in-range safe Z that cannot lie strictly above its pinned
                // partner; for probing Z below, it marks the value that cannot lie strictly under
                // it.
                pairRefuses = probe.value == row.lowest;
            }
            if (path == "/Probe/FindCornerProbeZmm") {
                texts.probeZ = typed;
                texts.safeZ = "10000";
                pairRefuses = probe.value == row.highest;
            }
            EXPECT_EQ(ReadProbeEntries(texts, settings) == ProbeEntriesCheck::Ok,
                      probe.inside && !pairRefuses);
        }
    }
}

TEST(ProbeMacros, GateOfTheButtons) {
    struct Case {
        const char* name;
        ProbeGateState state;
        bool motionAllowed;
        ProbeGateResult result;
        bool motionAsked;
    } cases[] = {
        {"ready", {true, 0, false, false, false, false, false}, true, ProbeGateResult::Pass, true},
        {"not connected",
         {false, 0, false, false, false, false, false},
         true,
         ProbeGateResult::NotConnected,
         false},
        {"motion refused",
         {true, 0, false, false, false, false, false},
         false,
         ProbeGateResult::MotionRefused,
         true},
        {"E-stop",
         {true, kSafetyEStop, false, false, false, false, false},
         true,
         ProbeGateResult::SafetyStop,
         true},
        {"Z limit",
         {true, kSafetyLimitZ, false, false, false, false, false},
         true,
         ProbeGateResult::SafetyStop,
         true},
        // The macro's host refuses motion after a dead-man stop: the button says so at once.
        {"dead-man stop",
         {true, kSafetyDeadMan, false, false, false, false, false},
         true,
         ProbeGateResult::SafetyStop,
         true},
        {"software E-stop latch",
         {true, 0, true, false, false, false, false},
         true,
         ProbeGateResult::SafetyStop,
         true},
        {"program running",
         {true, 0, false, true, false, false, false},
         true,
         ProbeGateResult::ProgramRunning,
         true},
        {"program paused passes",
         {true, 0, false, true, true, false, false},
         true,
         ProbeGateResult::Pass,
         true},
        {"probing macro busy",
         {true, 0, false, false, false, true, false},
         true,
         ProbeGateResult::Busy,
         true},
        {"another macro runs",
         {true, 0, false, false, false, false, true},
         true,
         ProbeGateResult::Busy,
         true},
    };
    // The state fields, in order, are: connected, safety bits, software E-stop latch, program
    // running, program paused, probing macro busy, another macro running. The motion callback is
    // never called when not connected, but it is called in every connected case, even where the
    // result is a safety stop or busy. A paused program does not block.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool asked = false;
        EXPECT_EQ(CheckProbeGate(c.state,
                                 [&] {
                                     asked = true;
                                     return c.motionAllowed;
                                 }),
                  c.result);
        EXPECT_EQ(asked, c.motionAsked);
    }
}

// ---- The shipped macro files ----

std::string ShippedMacro(const char* file) {
    std::string text;
    EXPECT_TRUE(ReadMacroFile(wxString(QUILM_SOURCE_DIR "/resources/macros/") + file, text));
    return text;
}

TEST(ProbeMacros, ShippedMacrosCompile) {
    MacroEngine engine;
    // Both files are wrapped in the find-corner script, whose text is the Probe Z preamble plus
    // the diameter. CheckSyntax only compiles, so no host or clock is attached.
    for (const char* file : {kProbeZMacroFile, kFindCornerMacroFile}) {
        SCOPED_TRACE(file);
        std::string error;
        EXPECT_TRUE(
            engine.CheckSyntax(BuildFindCornerScript(ExampleSettings(), ShippedMacro(file)), error))
            << error;
    }
}

// A button's macro file that is missing or not text says so (with the file's path) instead of
// launching; one that is not in the folder at all says nothing.
TEST(ProbeMacros, AMacroFileThatCannotBeReadIsTold) {
    // The translation table is swapped for known texts so the reported messages compare exactly,
    // and it is restored at the end.
    const auto savedTexts = TranslationTable;
    TranslationTable = {{"message.probe_macro_missing", "missing %s"},
                        {"message.macro_open_failed", "failed %s"},
                        {"message.macro_read_not_text", "not text"}};
    MacroTempDir dir;
    dir.Write("macros/probe_z.lua", "print(1)\n");
    dir.Write("macros/find_corner.lua", std::string("print(1)\0", 9));
    const wxString folder = dir.Macros();
    const struct {
        const char* file;
        bool read;
        wxString problem;
    } cases[] = {
        {"probe_z.lua", true, ""},
        {"find_corner.lua", false, "failed " + folder + "/find_corner.lua (not text)"},
        {"absent.lua", false, "missing " + folder + "/absent.lua"},
        {"../outside.lua", false, ""},
    };
    // problem starts as "stale", so each case also shows it is overwritten. It is empty on success
    // and for a name that leaves the folder. It reads "failed ... (not text)" for the file with a
    // zero byte and "missing ..." for an absent file.
    for (const auto& c : cases) {
        std::string text;
        wxString problem = "stale";
        EXPECT_EQ(c.read, ReadProbeMacroFile(folder, c.file, text, problem)) << c.file;
        EXPECT_EQ(c.problem, problem) << c.file;
        if (c.read) {
            EXPECT_EQ("print(1)\n", text);
        }
    }
    TranslationTable = savedTexts;
}

TEST(ProbeMacros, ProbeZSetsZOnThePlate) {
    FakeMacroHost host;
    FakeMacroClock clock;
    // probeAt is indexed from 0, with index 2 for Z, while probe and zero calls number axes from
    // 1, with 3 for Z. This sets the Z at which the fake probe touches.
    host.probeAt[2] = -12;
    MacroEngine engine;
    engine.host = &host;
    engine.clock = &clock;
    std::string output;
    ASSERT_TRUE(
        engine.Run(BuildProbeZScript(ExampleSettings(), ShippedMacro(kProbeZMacroFile)), output))
        << output;
    ASSERT_EQ(host.probes.size(), 2u);  // a search and a slow touch, both down in Z
    for (const auto& p : host.probes) {
        EXPECT_EQ(p.axis, 3);
        EXPECT_EQ(p.direction, -1);
    }
    EXPECT_LT(host.probes[1].speedMmS, host.probes[0].speedMmS);
    ASSERT_EQ(host.zeroCalls.size(), 1u);
    // Z is set to 5, the example's Z tool offset, at the touch point.
    EXPECT_EQ(host.zeroCalls[0], (std::pair<int, double>{3, 5}));
    ASSERT_FALSE(host.moves.empty());
    EXPECT_GT(host.moves.back().to[2], 5);  // clear of the plate
}

// The shipped probe_z.lua tried from the Macros tab failed with "attempt to perform arithmetic
// on a nil value (global 'PROBE_TOOL_OFFSET_Z_MM')": the tab ran the file without the preamble.
TEST(ProbeMacros, AMacroFileRunsWithWhatItsButtonGivesIt) {
    struct Case {
        const char* relativeName;
        std::string expected;  // the script for the file text "BODY"
    };
    const Case cases[] = {
        {kProbeZMacroFile, BuildProbeZScript(ExampleSettings(), "BODY")},
        {kFindCornerMacroFile, BuildFindCornerScript(ExampleSettings(), "BODY")},
        {"M3.lua", "BODY"},
        {"events/onConnect.lua", "BODY"},
        {"sub/probe_z.lua", "BODY"},  // not the file behind the button
        {"Probe_Z.lua", "BODY"},
        {"", "BODY"},  // no file open
    };
    // Only the exact relative names of the two button files get a preamble. A file in another
    // folder, a name in different letter case, or an empty name gets the body unchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relativeName);
        EXPECT_EQ(BuildMacroFileScript(c.relativeName, ExampleSettings(), "BODY"), c.expected);
    }
}

TEST(ProbeMacros, ProbeZWithoutContactAsksAndStops) {
    FakeMacroHost host;
    FakeMacroClock clock;
    // probeCode 0 and promptAnswer 0 make the probe find no contact and the user pick Cancel. The
    // run must then fail with the macro's cancel message after a single retry prompt, without
    // zeroing any axis.
    host.probeCode = 0;
    host.promptAnswer = 0;  // Cancel
    MacroEngine engine;
    engine.host = &host;
    engine.clock = &clock;
    std::string output;
    EXPECT_FALSE(
        engine.Run(BuildProbeZScript(ExampleSettings(), ShippedMacro(kProbeZMacroFile)), output));
    EXPECT_NE(output.find("Probe Z cancelado"), std::string::npos) << output;
    ASSERT_EQ(host.prompts.size(), 1u);
    EXPECT_TRUE(host.prompts[0].second);  // the retry kind
    EXPECT_TRUE(host.zeroCalls.empty());
}

TEST(ProbeMacros, FindCornerZeroesXAndYAtTheCorner) {
    FakeMacroHost host;
    FakeMacroClock clock;
    host.posX = 0;
    host.posY = 0;
    host.posZ = 10;
    // The X probe touches at X -12, the Y probe at Y -7 (tool centre positions).
    host.onCall = [&host](const char* op) {
        if (std::string(op) != "ProbeMove")
            return;
        const bool firstProbe = host.probes.empty();
        host.probeAt[0] = firstProbe ? -12 : 0;
        host.probeAt[1] = firstProbe ? 0 : -7;
        host.probeAt[2] = -5;
    };
    // Diameter 6 gives a 3 mm radius, and the Y offset of 0.5 enters only the Y edge.
    ProbeSettings settings = ExampleSettings();
    settings.toolOffsetYMm = 0.5;
    settings.findCornerDiameterMm = 6;
    MacroEngine engine;
    engine.host = &host;
    engine.clock = &clock;
    std::string output;
    ASSERT_TRUE(
        engine.Run(BuildFindCornerScript(settings, ShippedMacro(kFindCornerMacroFile)), output))
        << output;

    // X is probed first, in the positive direction, and Y second.
    ASSERT_EQ(host.probes.size(), 2u);
    EXPECT_EQ(host.probes[0].axis, 1);
    EXPECT_EQ(host.probes[1].axis, 2);
    EXPECT_EQ(host.probes[0].direction, 1);
    // Every probing move starts at the probing height; travel happens at the safe height.
    for (const FakeMacroHost::Move& m : host.moves) {
        if (m.to[0] != m.from[0] || m.to[1] != m.from[1]) {
            EXPECT_TRUE(m.to[2] == 10 || m.to[2] == -5) << m.to[2];
        }
    }
    // Edges: X -12 + 3 = -9; Y -7 + 3 + 0.5 = -3.5. After the Y probe the tool backed off to
    // X 0, Y -9.
    ASSERT_EQ(host.zeroCalls.size(), 2u);
    // Each zero call sets the axis to the current position minus the edge, which makes the edge 0.
    // X at 0 with edge -9 becomes 9, and Y at -9 with edge -3.5 becomes -5.5.
    EXPECT_EQ(host.zeroCalls[0].first, 1);
    EXPECT_DOUBLE_EQ(host.zeroCalls[0].second, 0 - -9.0);
    EXPECT_EQ(host.zeroCalls[1].first, 2);
    EXPECT_DOUBLE_EQ(host.zeroCalls[1].second, -9 - -3.5);
    // The run ends with a move to X 0, Y 0 at the safe height of 10.
    const FakeMacroHost::Move& last = host.moves.back();
    EXPECT_DOUBLE_EQ(last.to[0], 0);
    EXPECT_DOUBLE_EQ(last.to[1], 0);
    EXPECT_DOUBLE_EQ(last.to[2], 10);
}

}  // namespace
