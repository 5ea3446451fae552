// Program files: loading stops the job and installs only what was read and accepted, the edit
// goes through a temporary copy that is deleted after a good read-back and kept when it cannot
// be installed, closing asks first, the list selection feeds the start-line entry.

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <wx/defs.h>

#include <cerrno>
#include <condition_variable>
#include <chrono>
#include <deque>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/Translation.h"
#include "core/Units.h"
#include "job/ProgramFile.h"
#include "job/RunControlTestFakes.h"
#include "machine/RuntimeTestFakes.h"

namespace {

namespace fs = std::filesystem;

// Records every call of the program file's window in plain fields and vectors; the boxes and their
// scripted answers come from ScriptedBoxes.
class FakeProgramView : public IProgramFileView, public runcontroltest::ScriptedBoxes {
  public:
    int ShowMessageBox(const char* messageKey, const char*, MessageKind kind) override {
        // Message boxes are recorded by key; text boxes are recorded by their UTF-8 text, so
        // translated notices can be compared as strings.
        return Box(messageKey, kind);
    }
    int ShowTextBox(const wxString& text, const wxString&, MessageKind kind) override {
        return Box(text.utf8_string(), kind);
    }
    void ShowStatus(const char* key, int ms) override {
        // A status is recorded as its key followed by its duration, for example
        // "banner.program_loading 5000".
        statuses.push_back(std::string(key) + " " + std::to_string(ms));
    }
    void WarnAndLog(const wxString& text) override { warnings.push_back(text.utf8_string()); }
    void LogDiag(const char* tag, const wxString& text) override {
        diag.push_back(std::string(tag) + ": " + text.utf8_string());
    }
    // Calls meant for the UI thread are only queued here; they run when the test's thread drains
    // the queue with RunQueued or RunQueuedUntil.
    void PostToUiThread(std::function<void()> call) override {
        std::lock_guard<std::mutex> lock(ui->lock);
        ui->calls.push_back(std::move(call));
        ui->changed.notify_all();
    }
    // Keeps the text of every line shown and counts the fills, so a test can tell a refused load,
    // with no fill, from a closed program, with one fill of an empty list.
    void FillGcodeList(std::shared_ptr<const ProgramLines::List> lines) override {
        list.clear();
        for (const ProgramLine& l : *lines)
            list.emplace_back(l.text);
        ++fills;
    }
    void SetFileNameText(const wxString& name) override { fileName = name.utf8_string(); }
    void SetFeedText(const wxString& text) override { feedText = text.utf8_string(); }
    void InvalidatePreview() override { ++previewInvalidations; }
    // Counts the elements of the geometry the worker built, so the tests can check that the
    // preview got it without building it again.
    void InstallPreview(ToolpathGeometry&& geometry) override {
        previewElements = geometry.Elements().size();
        ++previewInstalls;
    }
    void ShowLoadProgress(bool shown) override { progressShown.push_back(shown); }
    void SelectLine(int line) override { selected = line; }
    void SetStartLineText(const wxString& text) override { startLineText = text.utf8_string(); }
    // A fixed safe Z of 5 mm.
    double SafeZMm() override { return 5.0; }
    void DiscardJob() override { ++jobsDiscarded; }
    void ResetLineIndexes() override { ++indexResets; }

    // The calls the loader's worker queued for the UI thread (the test's thread runs them).
    struct UiQueue {
        std::mutex lock;
        std::condition_variable changed;
        std::deque<std::function<void()>> calls;
    };
    // Held by shared_ptr, so Reset, which replaces the whole view, also brings in a fresh, empty
    // queue.
    std::shared_ptr<UiQueue> ui = std::make_shared<UiQueue>();

    std::vector<std::string> statuses, warnings, diag, list;
    std::vector<bool> progressShown;
    size_t previewElements = 0;
    int previewInstalls = 0;
    // "(unset)" tells a field the code never wrote from one it set to empty, as closing does with
    // the file name.
    std::string fileName = "(unset)", feedText = "(unset)", startLineText = "(unset)";
    int fills = 0, previewInvalidations = 0, selected = -1, jobsDiscarded = 0, indexResets = 0;
};

// The result of an editor that ran and exited with 0.
platform::EditResult Ran(bool waited) {
    platform::EditResult result;
    result.started = true;
    result.editorWaited = waited;
    result.exitCode = 0;
    return result;
}

// An editor that runs a test's edit on the path instead of a process.
class FakeEditor : public platform::ITextEditor {
  public:
    // Records the copy's path and its bytes as the editor found them, then runs the test's edit on
    // the file and returns the scripted result.
    platform::EditResult Edit(const std::string& path) override {
        paths.push_back(path);
        copyAtStart = ReadBytes(path);
        if (edit)
            edit(path);
        return result;
    }
    static std::string ReadBytes(const fs::path& path) {
        // Read in binary so that bytes such as CR or 0xE9 come back as they are; a file that
        // cannot be opened reads as empty.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::function<void(const std::string&)> edit;
    platform::EditResult result = Ran(true);
    std::vector<std::string> paths;
    std::string copyAtStart;
};

std::vector<std::string> Texts(const std::vector<ProgramLine>& lines) {
    std::vector<std::string> out;
    for (const ProgramLine& l : lines)
        out.emplace_back(l.text);
    return out;
}

// Appends in binary, creating the file when it is missing.
void Append(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

struct ProgramFileFixture : runtimetest::RuntimeFixture {
    // mkdtemp replaces the XXXXXX with a unique name, so each fixture works in its own folder; the
    // tmp subfolder is the only temporary folder the edit copies go to, which lets TempFiles see
    // exactly those copies.
    ProgramFileFixture() : files(runtime, runLink, view, editor) {
        std::string tmpl = (fs::temp_directory_path() / "quilm-program-XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        dir = tmpl;
        fs::create_directory(dir / "tmp");
        files.SetTempFolder((dir / "tmp").string());
        // Disconnected and in millimetre mode unless a test says otherwise, so a load sends
        // nothing to the board.
        runtime.connected = 0;
        inchMode = 0;
    }
    ~ProgramFileFixture() override {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of a destructor; the
        // translations and the global inch mode are cleared because tests change both.
        fs::remove_all(dir, ec);
        TranslationTable.clear();
        inchMode = 0;
    }

    fs::path Write(const std::string& name, const std::string& content) {
        std::ofstream(dir / name, std::ios::binary) << content;
        return dir / name;
    }
    // Writes the file and loads it on the calling thread, returning what LoadGcodeFile returns.
    bool Load(const std::string& name, const std::string& content) {
        return files.LoadGcodeFile(Write(name, content).string());
    }
    // Runs the calls the loader queued for the UI thread, waiting for them, until `done` holds;
    // false when a generous deadline passed first.
    bool RunQueuedUntil(const std::function<bool()>& done) {
        // One deadline covers every wait of the call, so a load that never ends fails the test
        // after a minute instead of hanging it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            std::function<void()> call;
            {
                std::unique_lock<std::mutex> lock(view.ui->lock);
                if (!view.ui->changed.wait_until(lock, deadline,
                                                 [&] { return !view.ui->calls.empty(); }))
                    return false;
                // Each call is taken out under the lock and run after the lock is released, so a
                // call that queues another call does not deadlock on the same mutex.
                call = std::move(view.ui->calls.front());
                view.ui->calls.pop_front();
            }
            call();
        }
        return true;
    }
    // Runs what is queued now, without waiting.
    void RunQueued() {
        // The whole queue is swapped out under the lock and run outside it; calls queued while
        // these run wait for the next drain.
        std::deque<std::function<void()>> calls;
        {
            std::lock_guard<std::mutex> lock(view.ui->lock);
            calls.swap(view.ui->calls);
        }
        for (auto& call : calls)
            call();
    }
    // The Edit button: the copy is written on the loader's worker, then the editor runs on the
    // UI thread (here: from the queued completion). Returns once the editor has run or the edit
    // ended without it.
    bool Edit() {
        // OnBtnEditFile returns with the copy still being written, so the queued completion, which
        // starts the editor, must be drained here.
        files.OnBtnEditFile();
        return RunQueuedUntil([&] { return !files.EditCopyUnderWay(); });
    }
    // The texts of one language file over the English ones, as the window loads them.
    static void UseLanguage(const char* language) {
        // English is loaded first and the chosen language over it, so a key missing from that
        // language still shows in English; for "en" the same file is loaded twice.
        TranslationTable.clear();
        LoadIniIntoTranslations(QUILM_SOURCE_DIR "/resources/ui_en.ini");
        LoadIniIntoTranslations(wxString(QUILM_SOURCE_DIR "/resources/ui_") + language + ".ini");
    }
    std::vector<std::string> Program() {
        // The program lines are read under their lock, since a worker may install them.
        std::lock_guard<std::mutex> lock(runtime.programLinesLock);
        return Texts(runtime.programLines);
    }
    std::vector<MotionSegment> Segments() {
        std::lock_guard<std::mutex> lock(runtime.programLock);
        return runtime.segments.ToVector();
    }
    std::vector<fs::path> TempFiles() {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(dir / "tmp"))
            out.push_back(e.path());
        return out;
    }
    // Forgets the recorded window calls and the board's sent commands between cases; the loaded
    // program and the runtime flags stay.
    void Reset() {
        view = FakeProgramView{};
        runLink.sent.clear();
    }
    // Sets or clears, all at once, the flags that make a job count as under way.
    void SetRunFlags(uint8_t on) {
        for (auto* f : {&runtime.run, &runtime.paused, &runtime.stopPend, &runtime.pausePend,
                        &runtime.resumePend, &runtime.feedEnable})
            f->store(on);
    }

    fs::path dir;
    runcontroltest::FakeRunLink runLink;
    FakeProgramView view;
    FakeEditor editor;
    // Declared last, so it is built after the view, editor and link it refers to and destroyed
    // before them; that destruction joins its workers, as the tests' scoped ProgramFile objects
    // rely on.
    ProgramFile files;
};

// Holds the worker at each piece of the edit's copy until the test lets one piece go.
class CopyWriteHold {
  public:
    std::function<void()> Hold() {
        // Each piece counts itself as arrived and then waits until that many pieces are allowed;
        // after LetGo(1), allowed is 1, the first piece passes and the second waits with arrived
        // at 2. The one-minute cap keeps a forgotten LetGo from hanging the worker for ever.
        return [this] {
            std::unique_lock<std::mutex> lock(lock_);
            ++arrived_;
            changed_.notify_all();
            changed_.wait_for(lock, std::chrono::minutes(1), [&] { return allowed_ >= arrived_; });
        };
    }
    // Waits until the worker is held at its `n`th piece.
    bool HeldAt(int n) {
        std::unique_lock<std::mutex> lock(lock_);
        // The result is false when a minute passed without the worker reaching its nth piece.
        return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return arrived_ >= n; });
    }
    // With no count, enough pieces are allowed for every piece still to come.
    void LetGo(int pieces = 1000000) {
        std::lock_guard<std::mutex> lock(lock_);
        allowed_ += pieces;
        changed_.notify_all();
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    int arrived_ = 0, allowed_ = 0;
};

// A program of `lines` short lines (14 bytes each).
std::string ManyLines(int lines) {
    std::string text;
    for (int k = 0; k < lines; ++k)
        text += "G1 X" + std::to_string(k % 10) + " Y1 F600\n";
    return text;
}

// The lines kOldFile yields when it is loaded; the refused loads and edits below must leave
// exactly these.
const std::vector<std::string> kOld = {"G0 X1 Y1", "G1 X2 F300", "M5"};
const char* const kOldFile = "G0 X1 Y1\nG1 X2 F300\nM5\n";

// ---------------------------------------------------------------------------------------------
// Loading

TEST_F(ProgramFileFixture, LoadInstallsTheFileAndRefreshesTheWindow) {
    runtime.feedMmMin = 10;
    view.startLineText = "12";  // the Run-from-line box held the old program's line
    // CR LF line ends, a blank line and a last line with no newline; the blank line must not
    // become a program line.
    ASSERT_TRUE(Load("part one.nc", "G0 (start)\r\nG0 X1 Y1\r\n\r\nG1 X2 F300\nG1 X3"));

    EXPECT_EQ(Program(),
              (std::vector<std::string>{"G0 (start)", "G0 X1 Y1", "G1 X2 F300", "G1 X3"}))
        << "carriage returns of CR LF pairs are dropped, blank lines are not program lines";
    EXPECT_EQ(view.list, Program());
    EXPECT_EQ(view.fileName, "part one.nc");
    // The first positive F, 300, becomes both the shown feed and the feed in force.
    EXPECT_EQ(view.feedText, "300");
    EXPECT_DOUBLE_EQ(runtime.feedMmMin.load(), 300);
    EXPECT_EQ(view.indexResets, 1);
    EXPECT_EQ(view.startLineText, "1") << "the box starts the new program at its first line";
    EXPECT_EQ(view.previewInstalls, 1) << "the preview takes the geometry built with the lines";
    EXPECT_EQ(view.previewElements, 4u);
    EXPECT_EQ(view.previewInvalidations, 0);
    EXPECT_TRUE(view.warnings.empty());
    EXPECT_TRUE(view.boxes.empty());
}

// A board that takes no motion from this computer (a pinned board without its session, a
// lost session) gets the stop and output 1 off but no ResetController, as the connect sends it
// none (the "blocked" row failed on the old code: the reset went out).
TEST_F(ProgramFileFixture, LoadingStopsTheJobBeforeParsing) {
    // blocked makes the fake link refuse motion from this computer; the expected sends differ only
    // in the final reset.
    const struct {
        const char* what;
        bool connected, blocked;
        std::vector<std::string> sent;
    } cases[] = {
        {"connected", true, false, {"SetOut1=0", "StopMotion", "ResetController"}},
        {"connected, motion blocked", true, true, {"SetOut1=0", "StopMotion"}},
        {"not connected", false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        runtime.connected = c.connected;
        runLink.motionBlocked = c.blocked;
        // Every job flag and output 1 are raised, and two records are installed, so the checks
        // show that the load clears all of them.
        SetRunFlags(1);
        runtime.output1On = 1;
        Install({MotionSegment{}, MotionSegment{}});

        ASSERT_TRUE(Load("a.nc", kOldFile));

        EXPECT_EQ(runLink.sent, c.sent);
        for (auto* f : {&runtime.run, &runtime.paused, &runtime.stopPend, &runtime.pausePend,
                        &runtime.resumePend, &runtime.feedEnable, &runtime.output1On})
            EXPECT_EQ(f->load(), 0);
        EXPECT_TRUE(Segments().empty());
        EXPECT_EQ(SendPosition(), 0u);
        EXPECT_EQ(runtime.lastSentSeg.load(), 0u);
        EXPECT_EQ(view.jobsDiscarded, 1) << "a plan still being built must not be installed";
    }
    runLink.motionBlocked = false;
}

// A file that could not be read, or a rejected program, replaced the loaded (maybe edited)
// program with an empty one.
TEST_F(ProgramFileFixture, FailedLoadKeepsTheLoadedProgram) {
    // A folder named like a program gives a path that exists but cannot be read as a file.
    fs::create_directory(dir / "folder.nc");
    struct Case {
        const char* what;
        const char* name;
        const char* content;  // null: not written
        const char* warning;  // part of one warning
    } cases[] = {
        {"missing file", "missing.nc", nullptr, "missing.nc"},
        {"a folder", "folder.nc", nullptr, "folder.nc"},
        {"unsupported G code", "bad.nc", "G0 X0\nG90.1\nG1 X5\n", "log.g_unsupported"},
        {"impossible arc", "arc.nc", "G0 X0 Y0\nG2 X10 Y0 R1 F100\n", "log.arc_r_invalid"},
        // Regression: an empty file silently replaced the loaded program with nothing.
        {"empty file", "empty.nc", "", "message.file_no_program"},
        {"only comments and blank lines", "blank.nc", "(setup sheet)\n\n; nothing\n",
         "message.file_no_program"},
    };
    for (const Case& c : cases) {
        // The old program is loaded again before each case, because each case checks that the
        // failed load leaves exactly kOld.
        ASSERT_TRUE(Load("old.nc", kOldFile)) << c.what;
        Reset();
        if (c.content != nullptr)
            Write(c.name, c.content);

        EXPECT_FALSE(files.LoadGcodeFile((dir / c.name).string())) << c.what;

        EXPECT_EQ(Program(), kOld) << c.what;
        EXPECT_EQ(view.fills, 0) << c.what;
        EXPECT_EQ(view.fileName, "(unset)") << c.what << ": the old name stays shown";
        // named checks that some warning carries the cause; told checks that some warning both
        // says the old program stays and names the file that failed.
        bool named = false, told = false;
        for (const std::string& w : view.warnings) {
            named = named || w.find(c.warning) != std::string::npos;
            // No language file is loaded here: the notice shows its key.
            const bool keepsOld = w.find("message.file_not_read") != std::string::npos ||
                                  w.find("message.program_not_loaded") != std::string::npos;
            told = told || (keepsOld && w.find(c.name) != std::string::npos);
        }
        EXPECT_TRUE(named) << c.what;
        EXPECT_TRUE(told) << c.what << ": the operator learns the old program stays";
        EXPECT_TRUE(view.statuses.empty()) << c.what;
    }
}

// A rejected program's notice named "those lines were skipped" and the position among non-blank
// lines; it names what the dialect cannot run, the word as written and the file's own line.
TEST_F(ProgramFileFixture, RejectedProgramNamesWhatAndTheFileLine) {
    // Each text shows its key and its arguments.
    for (const char* key :
         {"log.g_unsupported", "log.gcode_control_flow", "log.gcode_expressions", "log.gcode_feed",
          "log.gcode_g53", "log.gcode_incremental", "log.gcode_not_text", "log.gcode_parameters",
          "log.gcode_polar", "log.gcode_value_range", "log.gcode_no_feed",
          "log.gcode_unknown_byte", "log.gcode_not_number", "log.gcode_conflict",
          "log.gcode_no_motion_mode", "log.gcode_arc_turns", "log.gcode_home_then_motion",
          "log.gcode_dwell_no_p", "log.gcode_feed_mode_no_f", "log.gcode_no_spindle_speed",
          "log.gcode_subprogram", "log.gcode_rotary_axis"})
        TranslationTable[key] = std::string(key) + " %s at %d";
    // The arc keys take only a line, and no word, to show.
    for (const char* key : {"log.arc_r_invalid", "log.arc_zero_radius", "log.arc_off_circle"})
        TranslationTable[key] = std::string(key) + " at %d";
    // The counts: one and more than one (regression: "1 lines").
    TranslationTable["log.gcode_error_lines_one"] = "of one line";
    // Singular and plural forms are both given, so each row shows which of the two the count
    // picked.
    TranslationTable["log.gcode_error_lines"] = "of %d lines";
    TranslationTable["log.arc_bad_count_one"] = "of one arc";
    TranslationTable["log.arc_bad_count"] = "of %d arcs";
    TranslationTable["message.program_not_loaded"] = "not loaded:";
    struct Case {
        const char* what;
        std::string program;
        std::string reasons;  // before the not-loaded notice, in the same warning
    } cases[] = {
        {"parameter after a comment and a blank line", "(head)\n\nG0 X0\nG1 X1 #<a>\n",
         "log.gcode_parameters #<a> at 4 of one line"},
        {"code, CR LF lines", "G0 X0\r\n\r\nG10 L2 P1 X0\r\nG38.2 Z-5\r\n",
         "log.g_unsupported G10 at 3 of 2 lines"},
        {"loop, CR lines",
         "G0 X0\r\rO100 repeat [2]\r",
         "log.gcode_control_flow O100 repeat at 3 of one line"},
        {"expression", "G1 X[1+2] F100", "log.gcode_expressions [1+2] at 1 of one line"},
        {"polar", "G1 @5 F100", "log.gcode_polar @5 at 1 of one line"},
        {"feed", "G0 X0\nG1 X1 F-5", "log.gcode_feed F-5 at 2 of one line"},
        {"G53", "G53 X0", "log.gcode_g53 G53 at 1 of one line"},
        {"incremental", "G91\n\nX1", "log.gcode_incremental G91 at 3 of one line"},
        {"value range: the word as written",
         "G0 X0\nN99999999999",
         "log.gcode_value_range N99999999999 at 2 of one line"},
        {"not text", std::string("G0 X0\nG1\0X1", 11), "log.gcode_not_text 0x00 at 2 of one line"},
        {"R arc", "G0 X0 Y0\n\nG2 X10 Y0 R1 F100", "log.arc_r_invalid at 3 of one arc"},
        {"arc without centre", "G2 X1 Y1 F100", "log.arc_zero_radius at 1 of one arc"},
        {"arc end off its circle", "G0 X0 Y0\nG2 X5 Y1 I1 J0 F100\nG2 X0 Y0 I0 J0",
         "log.arc_off_circle at 2 of 2 arcs"},
        {"errors and bad arcs",
         "G10\nG2 X1 Y1 F100",
         "log.g_unsupported G10 at 1 of one line\nlog.arc_zero_radius at 2 of one arc"},
        {"number with a blank inside", "G0 X0\nG0 X1 0.5\nG0 X2 5", "log.gcode_not_number X1 0.5 at 2 of 2 lines"},
        {"feed move before any F", "G0 X0\n\nG1 X5", "log.gcode_no_feed G1 at 3 of one line"},
        {"home then motion", "G28\nG0 X1", "log.gcode_home_then_motion G28 at 1 of one line"},
        {"G4 without P", "G0 X0\nG4 X2", "log.gcode_dwell_no_p G4 at 2 of one line"},
        {"feed mode changed, F carried", "G1 X1 F500\nG95 S100\nG1 X2",
         "log.gcode_feed_mode_no_f G1 at 3 of one line"},
        {"per revolution without S", "G95 G1 X1 F0.2", "log.gcode_no_spindle_speed G1 at 1 of one line"},
        {"subprogram call", "G0 X0\nM98 P100", "log.gcode_subprogram M98 at 2 of one line"},
        {"A word", "G0 X0 A90", "log.gcode_rotary_axis A90 at 1 of one line"},
        {"threading at load, with its line", "G0 X0\nG76 X1", "log.g_unsupported G76 at 2 of one line"},
        {"a picture: its first byte, not quoted", std::string("\x89PNG\r\n\x1A\n\0\0", 10),
         "log.gcode_not_text 0x89 at 1 of 2 lines"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Load("old.nc", kOldFile)) << c.what;
        Reset();
        // The bad file is loaded over kOld; its notice must be one warning made of the reasons, a
        // blank line, the not-loaded text and the full path.
        EXPECT_FALSE(Load("bad.nc", c.program)) << c.what;
        EXPECT_EQ(Program(), kOld) << c.what;
        // One warning: the reason, the line and the count stand in the box's own text.
        EXPECT_EQ(view.warnings, std::vector<std::string>{c.reasons + "\n\nnot loaded:\n" +
                                                          (dir / "bad.nc").string()})
            << c.what;
    }
}

TEST_F(ProgramFileFixture, WarningsOfAnAcceptedProgram) {
    // Translations with their arguments, so the warnings and log lines below can be compared as
    // plain text.
    TranslationTable["log.gcode_unsupported_words"] = "ignored words: %s";
    TranslationTable["log.g28_skipped"] = "home skipped: first %d,";
    TranslationTable["log.g28_count"] = "%d in all";
    TranslationTable["log.gcode_after_end"] = "ends at %d, motion at %d";
    TranslationTable["banner.gcode_tool_length_ignored"] = "H ignored";
    struct Case {
        const char* what;
        const char* program;
        std::vector<std::string> warnings, statuses, diag;
    } cases[] = {
        {"only H: a banner, no dialog",
         "G0 X1 H2\nG1 X2 H3 F100\n",
         {},
         {"banner.gcode_tool_length_ignored 15000"},
         {"AVISO: H ignored"}},
        {"O and H: one warning naming both", "O100\nG0 X1 H2\n", {"ignored words: O H"}, {}, {}},
        {"motion after the end: told with the ignored words, in one warning",
         "O100\nG0 X1\nM30\n\nG0 X5\n",
         {"ignored words: O\nends at 3, motion at 5"},
         {},
         {}},
        {"home lines: logged with the first file line and the count",
         "G0 X1\n\n(c)\nG28\nM5\nG30 Z0\n",
         {},
         {"banner.gcode_home_skipped 15000"},
         {"AVISO: home skipped: first 4, 2 in all"}},
    };
    // Each row loads onto the previous one after Reset, and each must still be accepted.
    for (const Case& c : cases) {
        Reset();
        ASSERT_TRUE(Load("w.nc", c.program)) << c.what;
        EXPECT_EQ(view.warnings, c.warnings) << c.what;
        EXPECT_EQ(view.statuses, c.statuses) << c.what;
        EXPECT_EQ(view.diag, c.diag) << c.what;
    }
}

TEST_F(ProgramFileFixture, InchProgramNoticeOnlyInMillimetreMode) {
    struct Case {
        uint8_t inch;
        const char* program;
        size_t boxes;
        const char* feed;
    } cases[] = {
        {0, "G20\nG1 X1 F10\n", 1, "254"},  // F10 in/min = 254 mm/min
        {1, "G20\nG1 X1 F10\n", 0, "10"},
        {0, "G21\nG1 X1 F10\n", 0, "10"},
    };
    for (const Case& c : cases) {
        Reset();
        // inchMode is a global the fixture's constructor and destructor reset to 0.
        inchMode = c.inch;
        ASSERT_TRUE(Load("inch.nc", c.program));
        EXPECT_EQ(view.boxes.size(), c.boxes) << c.program << " inchMode=" << int(c.inch);
        if (c.boxes == 1) {
            EXPECT_EQ(view.boxes[0], "message.file_in_inches");
            ASSERT_EQ(view.diag.size(), 1u);
            EXPECT_EQ(view.diag[0].rfind("UNITS: G20 program loaded with the app in mm: ", 0), 0u);
        }
        EXPECT_EQ(view.feedText, c.feed) << c.program << " inchMode=" << int(c.inch);
    }
}

TEST_F(ProgramFileFixture, FeedShownIsTheFirstPositiveFTimesTheOverride) {
    struct Case {
        const char* program;
        int overridePercent;
        const char* shown;
        double feedMmMin;
    } cases[] = {
        {"G0 X1 F0\nG1 X2 F600\nG1 X3 F900\n", 100, "600", 600},
        {"G1 X1 F600\n", 50, "300", 600},
        {"G1 X1 F600\n", 0, "6", 600},  // at least 1 %
        {"G0 X1\n", 100, "42", 42},     // no F: the feed in force stays
    };
    for (const Case& c : cases) {
        // Reset before each row: a program with no F must leave this 42 in force.
        runtime.feedMmMin = 42;
        runtime.feedOverridePercent = c.overridePercent;
        ASSERT_TRUE(Load("f.nc", c.program));
        EXPECT_EQ(view.feedText, c.shown) << c.program << " override " << c.overridePercent;
        EXPECT_DOUBLE_EQ(runtime.feedMmMin.load(), c.feedMmMin) << c.program;
    }
}

// ---------------------------------------------------------------------------------------------
// The load button's load, on a worker

// The load ran on the UI thread: a million-line program froze the window for seconds. The
// worker's load must end exactly as the UI thread's did: the same install, the same refusals.
TEST_F(ProgramFileFixture, LoadOnTheWorkerEndsAsTheLoadOnTheUiThread) {
    fs::create_directory(dir / "folder.nc");
    struct Case {
        const char* what;
        const char* name;
        const char* content;  // null: not written
        bool installed;
        std::vector<std::string> program;
    } cases[] = {
        {"accepted", "new.nc", "G0 X5 Y5\nG1 X6 F450\n", true, {"G0 X5 Y5", "G1 X6 F450"}},
        {"rejected", "bad.nc", "G0 X0\nG90.1\n", false, kOld},
        {"unreadable", "folder.nc", nullptr, false, kOld},
        {"empty file: refused, the old program stays", "empty.nc", "", false, kOld},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Load("old.nc", kOldFile)) << c.what;
        Reset();
        // Connected and running, so starting the load must send the stop at once, before any file
        // is read.
        runtime.connected = 1;
        runtime.run = 1;
        if (c.content != nullptr)
            Write(c.name, c.content);
        std::vector<bool> done;

        // The callback gets whether the program was installed; each case expects it to be called
        // exactly once.
        files.StartLoad((dir / c.name).string(), [&](bool installed) { done.push_back(installed); });

        EXPECT_EQ(runLink.sent,
                  (std::vector<std::string>{"SetOut1=0", "StopMotion", "ResetController"}))
            << c.what << ": the job stops when the load starts";
        EXPECT_EQ(runtime.run.load(), 0) << c.what;
        EXPECT_TRUE(files.LoadUnderWay()) << c.what;
        // Until the worker ends, the old program stays in place whatever the outcome.
        EXPECT_EQ(Program(), kOld) << c.what << ": the old program stays until the new is ready";
        // Drains the queued UI calls until the completion has reported.
        ASSERT_TRUE(RunQueuedUntil([&] { return !done.empty(); })) << c.what;
        EXPECT_FALSE(files.LoadUnderWay()) << c.what;
        EXPECT_EQ(done, std::vector<bool>{c.installed}) << c.what;
        // The progress shows when the load starts and hides when it ends, for refused loads as
        // well.
        EXPECT_EQ(view.progressShown, (std::vector<bool>{true, false})) << c.what;
        EXPECT_EQ(Program(), c.program) << c.what;
        EXPECT_EQ(view.fills, c.installed ? 1 : 0) << c.what;
        EXPECT_EQ(view.previewInstalls, c.installed ? 1 : 0) << c.what;
        EXPECT_EQ(view.fileName, c.installed ? c.name : "(unset)") << c.what;
        EXPECT_EQ(view.warnings.empty(), c.installed) << c.what;
        runtime.connected = 0;
    }
}

// A cancelled or replaced load must change nothing, whenever its worker ends: its result is
// dropped even when it was already queued for the UI thread.
TEST_F(ProgramFileFixture, CancelledOrReplacedLoadNeverInstalls) {
    ASSERT_TRUE(Load("old.nc", kOldFile));
    Write("a.nc", "G0 X7\n");
    Write("b.nc", "G0 X8\n");
    struct Case {
        const char* what;
        std::function<void(ProgramFile&)> after;  // what follows the load of a.nc
        std::vector<std::string> program;         // once every worker has ended
        std::vector<bool> progressShown;
    } cases[] = {
        {"cancelled", [](ProgramFile& f) { f.CancelLoad(); }, kOld, {true, false}},
        {"replaced by another load",
         [this](ProgramFile& f) { f.StartLoad((dir / "b.nc").string()); },
         {"G0 X8"},
         {true, true, false}},
        {"replaced by a load on the UI thread",
         [this](ProgramFile& f) { ASSERT_TRUE(f.LoadGcodeFile((dir / "b.nc").string())); },
         {"G0 X8"},
         {true, false}},
    };
    for (const Case& c : cases) {
        Reset();
        ASSERT_TRUE(Load("old.nc", kOldFile)) << c.what;
        view.fills = 0;
        {
            // A ProgramFile of its own, so that leaving the scope joins every worker it started.
            ProgramFile loads(runtime, runLink, view, editor);
            bool aDone = false;
            loads.StartLoad((dir / "a.nc").string(), [&](bool) { aDone = true; });
            // What follows comes right after A starts, while A's worker may still be running or
            // may have already queued its result.
            c.after(loads);
            // A's worker may end before or after this; the wait is for the last load.
            ASSERT_TRUE(RunQueuedUntil([&] { return !loads.LoadUnderWay(); })) << c.what;
            // A was superseded, so its callback must never be called, whether its worker ended
            // before or after the cancel or the new load.
            EXPECT_FALSE(aDone) << c.what;
        }  // every worker joined
        // Runs whatever a late worker queued before the join, to show that dropped results install
        // nothing.
        RunQueued();
        EXPECT_EQ(Program(), c.program) << c.what;
        EXPECT_EQ(view.fills, c.program == kOld ? 0 : 1) << c.what;
        // A second StartLoad shows the progress again; a load on the UI thread only stops A, so
        // the progress is shown and hidden once.
        EXPECT_EQ(view.progressShown, c.progressShown) << c.what;
    }
}

TEST_F(ProgramFileFixture, EditWaitsForALoadUnderWay) {
    ASSERT_TRUE(Load("old.nc", kOldFile));
    Reset();
    files.StartLoad(Write("new.nc", "G0 X9\n").string());
    // Edit is refused while the load runs: only the loading banner, for 5000 ms, and no editor.
    files.OnBtnEditFile();
    EXPECT_EQ(view.statuses, std::vector<std::string>{"banner.program_loading 5000"});
    EXPECT_TRUE(editor.paths.empty());
    ASSERT_TRUE(RunQueuedUntil([&] { return !files.LoadUnderWay(); }));
    EXPECT_EQ(Program(), std::vector<std::string>{"G0 X9"});
}

// ---------------------------------------------------------------------------------------------
// Editing

TEST_F(ProgramFileFixture, EditRoundTripsThroughATemporaryCopy) {
    // The 0xE9 byte is not valid UTF-8 alone; the copy must carry it through unchanged.
    ASSERT_TRUE(Load("old.nc", "G0 X1 Y1\nG0 Y2 (caf\xe9)\nM5\n"));
    Install({MotionSegment{}});
    runtime.feedMmMin = 77;
    Reset();
    fs::perms copyPerms = fs::perms::unknown;
    editor.edit = [&](const std::string& path) {
        // The copy's permissions are read while the editor has it, since the copy is deleted after
        // a good read-back.
        copyPerms = fs::status(path).permissions() & fs::perms::all;
        Append(path, "G1 X9 F1000\n");
    };

    ASSERT_TRUE(Edit());
    // The copy is read back on the loader's worker, as a load is: nothing changed yet.
    EXPECT_TRUE(files.LoadUnderWay());
    EXPECT_EQ(Program(), (std::vector<std::string>{"G0 X1 Y1", "G0 Y2 (caf\xe9)", "M5"}));
    ASSERT_TRUE(RunQueuedUntil([&] { return !files.LoadUnderWay(); }));

    ASSERT_EQ(editor.paths.size(), 1u);
    const fs::path copy = editor.paths[0];
    EXPECT_EQ(copy.parent_path(), dir / "tmp");
    EXPECT_EQ(copy.filename().string().rfind("Quilm_Gcode_", 0), 0u) << copy;
    EXPECT_EQ(copyPerms, fs::perms::owner_read | fs::perms::owner_write)
        << "the copy is the operator's alone";
    EXPECT_EQ(editor.copyAtStart, "G0 X1 Y1\nG0 Y2 (caf\xe9)\nM5\n")
        << "bytes go through unchanged";
    EXPECT_EQ(Program(),
              (std::vector<std::string>{"G0 X1 Y1", "G0 Y2 (caf\xe9)", "M5", "G1 X9 F1000"}));
    EXPECT_EQ(view.list, Program());
    EXPECT_EQ(view.indexResets, 1);
    EXPECT_EQ(view.previewInstalls, 1) << "the worker built the preview's geometry";
    EXPECT_EQ(view.previewInvalidations, 0) << "no geometry is built on the UI thread";
    // Two show/hide pairs: one for writing the copy and one for reading it back.
    EXPECT_EQ(view.progressShown, (std::vector<bool>{true, false, true, false}))
        << "the copy's write, then the read-back";
    EXPECT_TRUE(TempFiles().empty()) << "the copy is deleted after use";
    // Unlike loading: no stop, the list and the feed stay, no name change.
    EXPECT_TRUE(runLink.sent.empty());
    EXPECT_EQ(Segments().size(), 1u);
    EXPECT_DOUBLE_EQ(runtime.feedMmMin.load(), 77);
    EXPECT_EQ(view.fileName, "(unset)");
    EXPECT_EQ(view.jobsDiscarded, 0);
}

// The copy of a big program was written in the Edit handler: the window froze before the
// editor started. It is written on the loader's worker, with the load's progress; the editor
// starts once the copy is whole, and Edit is refused meanwhile.
TEST_F(ProgramFileFixture, TheCopyIsWrittenOnTheWorkerBeforeTheEditorStarts) {
    // 100000 lines × 14 bytes = 1.4 MB, which the copy writes in two pieces.
    const std::string text = ManyLines(100000);  // 1.4 MB: two pieces
    ASSERT_TRUE(Load("big.nc", text));
    Reset();
    CopyWriteHold hold;
    // The hold stops the worker before each piece, so the test sees the state between pieces.
    files.SetCopyWriteHold(hold.Hold());

    files.OnBtnEditFile();
    ASSERT_TRUE(hold.HeldAt(1));
    EXPECT_TRUE(files.EditCopyUnderWay());
    EXPECT_TRUE(files.LoadUnderWay()) << "Run and Run from line are refused meanwhile";
    EXPECT_EQ(view.progressShown, std::vector<bool>{true});
    EXPECT_TRUE(editor.paths.empty()) << "the editor waits for the whole copy";
    // A second Edit while the copy is written only shows the copy-writing banner.
    files.OnBtnEditFile();
    EXPECT_EQ(view.statuses, std::vector<std::string>{"banner.edit_copy_writing 5000"});
    EXPECT_STREQ(files.BusyBannerKey(), "banner.edit_copy_writing");
    hold.LetGo(1);
    ASSERT_TRUE(hold.HeldAt(2));
    // After the first piece, about 1 MiB of the 1.4 MB is written, so the progress is past half
    // and not yet complete.
    EXPECT_GT(files.LoadProgress(), 500) << "the first MiB is written";
    EXPECT_LT(files.LoadProgress(), 1000);
    EXPECT_TRUE(editor.paths.empty());

    hold.LetGo();
    ASSERT_TRUE(RunQueuedUntil([&] { return !files.LoadUnderWay(); }));
    ASSERT_EQ(editor.paths.size(), 1u);
    EXPECT_EQ(editor.copyAtStart, text);
    // Once the copy is done, the busy banner is the loading one again, for the read-back.
    EXPECT_STREQ(files.BusyBannerKey(), "banner.program_loading");
    EXPECT_EQ(Program().size(), 100000u);
    EXPECT_TRUE(view.warnings.empty());
    EXPECT_TRUE(TempFiles().empty());
}

// A copy whose write is dropped before the editor starts (Cancel, a load, the program closed or
// a job started meanwhile) starts no editor and leaves no file: no edit was made yet.
TEST_F(ProgramFileFixture, ACopyDroppedBeforeTheEditorLeavesNothingBehind) {
    struct Case {
        const char* what;
        // whileHeld: the drop comes while the worker is held before its first piece; otherwise it
        // comes after every piece, once the completion is waiting in the UI queue.
        bool whileHeld;  // what follows happens while the worker is held, else once the
                         // completion is queued
        std::function<void(ProgramFile&)> after;
        std::vector<std::string> program;
    } cases[] = {
        {"cancelled", true, [](ProgramFile& f) { f.CancelLoad(); }, kOld},
        {"cancelled with its completion queued", false, [](ProgramFile& f) { f.CancelLoad(); },
         kOld},
        {"replaced by a load", true,
         [this](ProgramFile& f) { f.StartLoad((dir / "b.nc").string()); }, {"G0 X8"}},
        {"replaced by a load on the UI thread", false,
         [this](ProgramFile& f) { ASSERT_TRUE(f.LoadGcodeFile((dir / "b.nc").string())); },
         {"G0 X8"}},
        {"program closed", false, [](ProgramFile& f) { f.OnBtnCloseFile(); }, {}},
        {"a job started meanwhile", false, [this](ProgramFile&) { runtime.run = 1; }, kOld},
    };
    Write("b.nc", "G0 X8\n");
    for (const Case& c : cases) {
        ASSERT_TRUE(Load("old.nc", kOldFile)) << c.what;
        Reset();
        editor.paths.clear();
        {
            // Declared before edits, so it is destroyed after edits has joined the worker that
            // waits on it.
            CopyWriteHold hold;  // outlives the workers, which `edits` joins
            ProgramFile edits(runtime, runLink, view, editor);
            edits.SetTempFolder((dir / "tmp").string());
            edits.SetCopyWriteHold(hold.Hold());

            edits.OnBtnEditFile();
            ASSERT_TRUE(hold.HeldAt(1)) << c.what;
            if (!c.whileHeld) {
                // Every piece is allowed, and the test waits for the completion to be queued
                // without running it, so the drop overtakes a finished copy.
                hold.LetGo();
                std::unique_lock<std::mutex> lock(view.ui->lock);
                ASSERT_TRUE(view.ui->changed.wait_for(lock, std::chrono::minutes(1),
                                                      [&] { return !view.ui->calls.empty(); }))
                    << c.what;
            }
            c.after(edits);
            hold.LetGo();
            // Every piece is allowed again, so a worker still held can finish and find its copy
            // dropped.
            ASSERT_TRUE(RunQueuedUntil([&] { return !edits.LoadUnderWay(); })) << c.what;
            RunQueued();  // a completion queued before the drop is dropped
            EXPECT_FALSE(edits.EditCopyUnderWay()) << c.what;
        }  // every worker joined
        RunQueued();
        // Clears the run flag the "a job started meanwhile" row set.
        runtime.run = 0;

        // The editor never started and no copy is left in any of the cases; the closed row leaves
        // an empty program.
        EXPECT_TRUE(editor.paths.empty()) << c.what;
        EXPECT_TRUE(TempFiles().empty()) << c.what;
        EXPECT_EQ(Program(), c.program) << c.what;
        EXPECT_TRUE(view.warnings.empty()) << c.what;
        ASSERT_FALSE(view.progressShown.empty()) << c.what;
        EXPECT_FALSE(view.progressShown.back()) << c.what;
    }
}

TEST_F(ProgramFileFixture, EditIsRefusedWhileAJobIsUnderWay) {
    ASSERT_TRUE(Load("old.nc", kOldFile));
    // Any one of these flags alone counts as a job under way.
    std::atomic<uint8_t>* flags[] = {&runtime.run, &runtime.paused, &runtime.pausePend,
                                     &runtime.resumePend, &runtime.stopPend};
    for (size_t i = 0; i < std::size(flags); ++i) {
        Reset();
        flags[i]->store(1);
        files.OnBtnEditFile();
        // The flag is cleared right after the call, so the next flag is tried alone.
        flags[i]->store(0);
        EXPECT_EQ(view.boxes, std::vector<std::string>{"message.edit_program_running"})
            << "flag " << i;
        EXPECT_TRUE(editor.paths.empty()) << "flag " << i;
        EXPECT_TRUE(TempFiles().empty()) << "flag " << i;
    }
}

TEST_F(ProgramFileFixture, EditOfNoProgramDoesNothing) {
    files.OnBtnEditFile();
    EXPECT_TRUE(editor.paths.empty());
    EXPECT_TRUE(view.boxes.empty());
}

// A copy that cannot be made or written whole never reaches the editor (the operator would save
// a truncated program) and leaves no file; the box says why.
TEST_F(ProgramFileFixture, ACopyNotWrittenWholeStartsNoEditor) {
    struct Case {
        const char* what;
        std::function<void()> before, after;
    } cases[] = {
        {"no such folder", [this] { files.SetTempFolder((dir / "no such folder").string()); },
         [this] { files.SetTempFolder((dir / "tmp").string()); }},
        // The file size limit stops the write after 64 KiB, as a full disk does.
        {"write cut short",
         [] {
             // SIGXFSZ is ignored so that going past the size limit makes the write fail instead
             // of ending the test process; only the soft limit is lowered, so the after step can
             // raise it back to the hard limit.
             signal(SIGXFSZ, SIG_IGN);
             rlimit limit{};
             getrlimit(RLIMIT_FSIZE, &limit);
             limit.rlim_cur = 64 * 1024;
             setrlimit(RLIMIT_FSIZE, &limit);
         },
         [] {
             rlimit limit{};
             getrlimit(RLIMIT_FSIZE, &limit);
             limit.rlim_cur = limit.rlim_max;
             setrlimit(RLIMIT_FSIZE, &limit);
             signal(SIGXFSZ, SIG_DFL);
         }},
    };
    // 20000 × 14 bytes = 280 KB, well past the 64 KiB limit.
    const std::string big = ManyLines(20000);  // 280 KB
    for (const Case& c : cases) {
        ASSERT_TRUE(Load("big.nc", big)) << c.what;
        Reset();
        editor.paths.clear();
        c.before();
        // The limit is restored before the assertion, so a failed Edit cannot leave the whole test
        // run with a 64 KiB file limit.
        const bool ended = Edit();
        c.after();
        ASSERT_TRUE(ended) << c.what;

        EXPECT_TRUE(editor.paths.empty()) << c.what;
        // Both keys in one box: that no temporary file could be made and that the copy failed.
        EXPECT_EQ(view.boxes, std::vector<std::string>{"message.temp_file_create_failed\n"
                                                       "message.temp_copy_failed"})
            << c.what;
        EXPECT_TRUE(TempFiles().empty()) << c.what;
        EXPECT_EQ(Program().size(), 20000u) << c.what;
        EXPECT_FALSE(files.LoadUnderWay()) << c.what;
        // Only the copy's progress: no read-back was started.
        EXPECT_EQ(view.progressShown, (std::vector<bool>{true, false})) << c.what;
    }
}

// Why the copy could not be written, in the interface's language.
TEST_F(ProgramFileFixture, AFailedCopyIsToldInTheInterfacesLanguage) {
    struct Case {
        int error;
        const char* en;
        const char* es;
        const char* fr;
    } cases[] = {
        {ENOSPC, "The disk of /tmp/q is full.", "El disco de /tmp/q está lleno.",
         "Le disque de /tmp/q est plein."},
        {EDQUOT, "The disk of /tmp/q is full.", "El disco de /tmp/q está lleno.",
         "Le disque de /tmp/q est plein."},
        {EACCES, "Writing in /tmp/q is not permitted.", "No hay permiso para escribir en /tmp/q.",
         "L'écriture dans /tmp/q n'est pas permise."},
        {EROFS, "Writing in /tmp/q is not permitted.", "No hay permiso para escribir en /tmp/q.",
         "L'écriture dans /tmp/q n'est pas permise."},
        {EIO, "/tmp/q could not be written to: system error 5.",
         "No se pudo escribir en /tmp/q: error del sistema 5.",
         "Impossible d'écrire dans /tmp/q : erreur système 5."},
    };
    for (const char* language : {"en", "es", "fr"}) {
        UseLanguage(language);
        for (const Case& c : cases) {
            const std::string lang = language;
            EXPECT_EQ(TempCopyFailureText(c.error, "/tmp/q").utf8_string(),
                      lang == "en" ? c.en : lang == "es" ? c.es : c.fr)
                << language << ": " << c.error;
        }
    }
}

// The editor that did not start: the box says why in the interface's language (the reason
// used to come in English from the system layer), and the copy is removed.
TEST_F(ProgramFileFixture, AnEditorThatDidNotStartIsToldInTheInterfacesLanguage) {
    using platform::EditFailure;
    // Each result stands for one way the editor failed to start; the copies change only the field
    // that picks another text.
    platform::EditResult notFound;
    notFound.failure = EditFailure::StartFailed;
    notFound.program = "gvimx";
    notFound.source = "VISUAL";
    notFound.systemError = ENOENT;
    platform::EditResult noOpener = notFound;
    noOpener.program = "xdg-open";
    noOpener.source = "xdg-open";
    platform::EditResult noPermission = notFound;
    noPermission.systemError = EACCES;
    platform::EditResult otherError = notFound;
    otherError.source = "EDITOR";
    // E2BIG appears in the text only as its number, 7.
    otherError.systemError = E2BIG;
    platform::EditResult unreadable;
    unreadable.failure = EditFailure::CommandUnreadable;
    unreadable.source = "EDITOR";
    platform::EditResult noPath;
    noPath.failure = EditFailure::NoAbsolutePath;
    noPath.path = "prog.nc";
    platform::EditResult notPrepared;
    notPrepared.failure = EditFailure::PrepareFailed;

    struct Case {
        const char* what;
        // A reference, valid because the results above outlive the cases array.
        const platform::EditResult& edit;
        const char* en;
        const char* es;
        const char* fr;
    } cases[] = {
        {"not found", notFound, "gvimx (set in VISUAL) was not found.",
         "No se encontró gvimx (indicado en VISUAL).", "gvimx (indiqué dans VISUAL) est introuvable."},
        {"no desktop opener", noOpener, "xdg-open (the desktop's opener) was not found.",
         "No se encontró xdg-open (el abridor del escritorio).",
         "xdg-open (l'ouvreur du bureau) est introuvable."},
        {"no permission", noPermission, "gvimx (set in VISUAL) may not be run: no permission.",
         "No hay permiso para ejecutar gvimx (indicado en VISUAL).",
         "gvimx (indiqué dans VISUAL) ne peut pas être exécuté : pas de permission."},
        {"another system error", otherError,
         "gvimx (set in EDITOR) could not be started: system error 7.",
         "No se pudo arrancar gvimx (indicado en EDITOR): error del sistema 7.",
         "gvimx (indiqué dans EDITOR) n'a pas pu être lancé : erreur système 7."},
        {"unreadable command", unreadable,
         "$EDITOR cannot be read as a command (a quote without its closing quote?).",
         "$EDITOR no se puede leer como una orden (¿una comilla sin cerrar?).",
         "$EDITOR ne peut pas être lu comme une commande (un guillemet non fermé ?)."},
        {"no absolute path", noPath, "The program's temporary copy has no full path: prog.nc",
         "La copia temporal del programa no tiene una ruta completa: prog.nc",
         "La copie temporaire du programme n'a pas de chemin complet : prog.nc"},
        {"start not prepared", notPrepared, "The system could not prepare the editor's start.",
         "El sistema no pudo preparar el arranque del editor.",
         "Le système n'a pas pu préparer le lancement de l'éditeur."},
    };
    ASSERT_TRUE(Load("old.nc", kOldFile));
    for (const char* language : {"en", "es", "fr"}) {
        UseLanguage(language);
        for (const Case& c : cases) {
            const std::string lang = language;
            const char* reason = lang == "en" ? c.en : lang == "es" ? c.es : c.fr;
            Reset();
            editor.paths.clear();
            editor.result = c.edit;

            ASSERT_TRUE(Edit());

            // The expected warning is the translated "editor not started" line, a newline, then
            // the reason in the same language.
            const std::string expected =
                (Tr("message.editor_not_started") + "\n").utf8_string() + reason;
            EXPECT_EQ(view.warnings, std::vector<std::string>{expected})
                << language << ": " << c.what;
            ASSERT_EQ(editor.paths.size(), 1u);
            // The editor never ran, so nothing was edited and the copy is removed.
            EXPECT_TRUE(TempFiles().empty()) << "the copy is removed: " << c.what;
            EXPECT_EQ(Program(), kOld) << c.what;
        }
    }
}

// An edited copy that could not be installed was deleted: the operator's edits were lost.
TEST_F(ProgramFileFixture, EditedCopyThatCannotBeInstalledIsKept) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> edit;
        bool kept;
    } cases[] = {
        {"rejected", [](const std::string& p) { Append(p, "G90.1\n"); }, true},
        {"job started meanwhile",
         [this](const std::string& p) {
             Append(p, "G0 X5\n");
             runtime.run = 1;
         },
         true},
        {"copy removed by the editor", [](const std::string& p) { fs::remove(p); }, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Load("old.nc", kOldFile));
        Reset();
        editor.paths.clear();
        editor.edit = c.edit;

        ASSERT_TRUE(Edit()) << c.what;
        // Clears the run flag set inside the editor, before the read-back worker is waited for.
        runtime.run = 0;
        ASSERT_TRUE(RunQueuedUntil([&] { return !files.LoadUnderWay(); })) << c.what;

        ASSERT_EQ(editor.paths.size(), 1u) << c.what;
        EXPECT_EQ(Program(), kOld) << c.what;
        EXPECT_EQ(view.fills, 0) << c.what;
        // A kept copy must stay on disk and be named in a warning; the test removes it afterwards.
        EXPECT_EQ(fs::exists(editor.paths[0]), c.kept) << c.what;
        if (c.kept) {
            bool told = false;
            for (const std::string& w : view.warnings)
                told = told || w.find(editor.paths[0]) != std::string::npos;
            EXPECT_TRUE(told) << c.what << ": the warning names where the edits are";
            fs::remove(editor.paths[0]);
        } else {
            EXPECT_FALSE(view.warnings.empty()) << c.what;
        }
    }
}

// The edit's read-back runs on the loader's worker: a load started meanwhile replaces it (the
// newest wins) and a Cancel drops it; the edits must then stay in their copy, never be lost.
TEST_F(ProgramFileFixture, AnEditReadBackOvertakenOrCancelledKeepsTheCopy) {
    struct Case {
        const char* what;
        std::function<void(ProgramFile&)> after;  // what follows the edit's return
        std::vector<std::string> program;          // once every worker has ended
    } cases[] = {
        {"cancelled", [](ProgramFile& f) { f.CancelLoad(); }, kOld},
        {"replaced by a load", [this](ProgramFile& f) { f.StartLoad((dir / "b.nc").string()); },
         {"G0 X8"}},
        {"replaced by a load on the UI thread",
         [this](ProgramFile& f) { ASSERT_TRUE(f.LoadGcodeFile((dir / "b.nc").string())); },
         {"G0 X8"}},
    };
    Write("b.nc", "G0 X8\n");
    for (const Case& c : cases) {
        ASSERT_TRUE(Load("old.nc", kOldFile)) << c.what;
        Reset();
        editor.paths.clear();
        editor.edit = [](const std::string& p) { Append(p, "G0 X5\n"); };

        // The editor has appended a line; the read-back has started on the worker and has
        // installed nothing yet.
        ASSERT_TRUE(Edit()) << c.what;
        ASSERT_TRUE(files.LoadUnderWay()) << c.what << ": the read-back";
        c.after(files);
        ASSERT_TRUE(RunQueuedUntil([&] { return !files.LoadUnderWay(); })) << c.what;
        RunQueued();  // the edit's result, had its worker queued it, is dropped

        EXPECT_EQ(Program(), c.program) << c.what;
        ASSERT_EQ(editor.paths.size(), 1u) << c.what;
        // Whatever overtook the read-back, the copy holds the old program plus the appended line.
        EXPECT_EQ(FakeEditor::ReadBytes(editor.paths[0]), std::string(kOldFile) + "G0 X5\n")
            << c.what << ": the edits stay in their copy";
        // One warning: the kept-copy text and the copy's path.
        EXPECT_EQ(view.warnings, std::vector<std::string>{"message.edited_copy_kept\n" +
                                                          editor.paths[0]})
            << c.what;
        fs::remove(editor.paths[0]);
    }
}

// The desktop opener returned before the edit was done: the copy was read back unchanged and
// deleted under the operator's editor.
TEST_F(ProgramFileFixture, DetachedEditorWaitsForTheOperator) {
    ASSERT_TRUE(Load("old.nc", kOldFile));
    Reset();
    // An editor that returned at once: a box is shown for the operator to say the edit is done,
    // and the read-back waits for it.
    editor.result = Ran(false);
    // The operator saves while the box is open.
    view.whileBoxOpen = [this] { Append(editor.paths.at(0), "G0 X7\n"); };

    files.OnBtnEditFile();
    ASSERT_TRUE(RunQueuedUntil([&] { return !files.LoadUnderWay(); }));

    EXPECT_EQ(view.boxes.size(), 1u);
    // The line saved during the box was read back, and the copy was deleted afterwards.
    EXPECT_EQ(Program().back(), "G0 X7");
    EXPECT_TRUE(TempFiles().empty());
}

// ---------------------------------------------------------------------------------------------
// Closing and the list

TEST_F(ProgramFileFixture, CloseAsksAndRefusesWhileRunning) {
    struct Case {
        const char* what;
        bool loaded;
        uint8_t run;
        int answer;
        bool startsJobInBox;
        std::vector<std::string> boxes;
        bool closed;
    } cases[] = {
        {"running", true, 1, wxYES, false, {"message.file_close_running"}, false},
        {"nothing loaded", false, 0, wxYES, false, {"message.no_file_loaded"}, false},
        {"answer no", true, 0, wxNO, false, {"message.confirm_close_file"}, false},
        {"answer yes", true, 0, wxYES, false, {"message.confirm_close_file"}, true},
        {"job started in the box",
         true,
         0,
         wxYES,
         true,
         {"message.confirm_close_file", "message.file_close_running"},
         false},
    };
    for (const Case& c : cases) {
        {
            // The program is emptied so the "nothing loaded" row really has no program.
            std::lock_guard<std::mutex> lock(runtime.programLinesLock);
            runtime.programLines.clear();
        }
        if (c.loaded) {
            ASSERT_TRUE(Load("old.nc", kOldFile));
        }
        // A record the close must leave in place.
        Install({MotionSegment{}});
        Reset();
        runtime.run = c.run;
        // Paused and stop are raised so the closed row can show that closing clears them along
        // with run.
        runtime.paused = 1;
        runtime.stop = 1;
        view.answers = {c.answer};
        if (c.startsJobInBox)
            view.whileBoxOpen = [this] { runtime.run = 1; };

        files.OnBtnCloseFile();

        EXPECT_EQ(view.boxes, c.boxes) << c.what;
        EXPECT_EQ(Program().empty(), c.closed || !c.loaded) << c.what;
        EXPECT_EQ(Segments().size(), 1u) << c.what << ": what was sent stays";
        if (c.closed) {
            EXPECT_EQ(view.fills, 1) << c.what;
            EXPECT_TRUE(view.list.empty()) << c.what;
            EXPECT_EQ(view.fileName, "") << c.what;
            EXPECT_EQ(view.indexResets, 1) << c.what;
            // Closing clears run, paused and stop, so their sum is 0.
            EXPECT_EQ(runtime.run.load() + runtime.paused.load() + runtime.stop.load(), 0)
                << c.what;
        } else {
            EXPECT_EQ(view.fills, 0) << c.what;
        }
        // Cleared for the next row, which sets its own run value.
        runtime.run = 0;
    }
}

// The box takes the file's own line of the row picked (the list numbers its rows so): a row
// after blank lines is not its row index.
TEST_F(ProgramFileFixture, ListSelectionFeedsTheStartLine) {
    ASSERT_TRUE(Load("part.nc", "G0 X1 Y1\n\n\nG1 X2 F300\r\n\r\nG1 X3\n"));
    files.OnGcodeListSelect(1);
    EXPECT_EQ(view.selected, 1);
    EXPECT_EQ(view.startLineText, "4");
    files.OnGcodeListSelect(2);
    EXPECT_EQ(view.startLineText, "6");

    Reset();
    // -1, no row, is passed on as the selection, and the start-line entry keeps what it had.
    files.OnGcodeListSelect(-1);
    EXPECT_EQ(view.selected, -1);
    EXPECT_EQ(view.startLineText, "(unset)");
}

}  // namespace
