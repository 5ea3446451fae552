// Trace mode: the trace button's states, the exit question, undo and restart.

#include "core/TempWorkDir.h"
#include "preview/TraceRecorder.h"

#include <gtest/gtest.h>

#include <wx/defs.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

class FakeTraceView final : public ITraceView {
  public:
    bool running = false;
    TraceExitChoice choice = TraceExitChoice::Continue;
    wxString exportPath;  // empty: the file dialog is cancelled
    int questions = 0, warnings = 0, failures = 0, refreshes = 0;
    MessageKind warningKind = MessageKind::Information;
    std::string warningKey;
    bool blinking = false;

    bool JobRunningOrPaused() override { return running; }
    int ShowMessageBox(const char* messageKey, const char*, MessageKind kind) override {
        ++warnings;
        warningKey = messageKey;
        warningKind = kind;
        return wxOK;
    }
    TraceExitChoice AskTraceExit() override {
        ++questions;
        return choice;
    }
    bool ChooseTraceExportPath(wxString& path) override {
        path = exportPath;
        return !exportPath.empty();
    }
    void ShowTraceExportFailed() override { ++failures; }
    void ShowTraceExported(const wxString& path) override { exported.push_back(path); }
    std::vector<wxString> exported;  // the paths the status line named
    void SetTraceBlinking(bool on) override { blinking = on; }
    void RefreshTracePreview() override { ++refreshes; }
};

struct TraceRecorderTest : ::testing::Test {
    FakeTraceView view;
    TraceRecorder trace{view};
    TempWorkDir dir;

    // Trace mode on with the given points.
    void StartWith(std::initializer_list<TracePoint> points) {
        trace.PressTraceButton();
        ASSERT_TRUE(trace.TraceMode());
        for (const TracePoint& p : points)
            trace.AddTracePoint(p.x, p.y);
    }
};

// A trace starts without points: its first point is the operator's (a trace that began at the
// origin drew a line from machine zero to the template into every DXF).
TEST_F(TraceRecorderTest, PressStartsWithoutPointsAndBlinks) {
    trace.PressTraceButton();
    EXPECT_TRUE(trace.TraceMode());
    EXPECT_TRUE(trace.TracePoints().empty());
    EXPECT_TRUE(view.blinking);
    trace.AddTracePoint(120, 80);
    ASSERT_EQ(trace.TracePoints().size(), 1u);
    EXPECT_EQ(trace.TracePoints()[0].x, 120);
    EXPECT_EQ(trace.TracePoints()[0].y, 80);
}

// No polyline to save: the mode ends without the question, and without points.
TEST_F(TraceRecorderTest, FewerThanTwoPointsEndWithoutQuestionOrPoints) {
    for (const size_t points : {0u, 1u}) {
        FakeTraceView v;
        TraceRecorder t(v);
        t.PressTraceButton();
        if (points == 1)
            t.AddTracePoint(3, 4);
        t.PressTraceButton();
        EXPECT_FALSE(t.TraceMode()) << points;
        EXPECT_TRUE(t.TracePoints().empty()) << points;
        EXPECT_EQ(v.questions, 0) << points;
        EXPECT_FALSE(v.blinking) << points;
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST_F(TraceRecorderTest, RefusedWhileAProgramRunsOrIsPaused) {
    view.running = true;
    trace.PressTraceButton();
    EXPECT_FALSE(trace.TraceMode());
    EXPECT_TRUE(trace.TracePoints().empty());
    EXPECT_EQ(view.warnings, 1);
    EXPECT_EQ(view.warningKey, "message.trace_only_idle");
    EXPECT_EQ(view.warningKind, MessageKind::Warning);
}

TEST_F(TraceRecorderTest, ExitQuestionOutcomes) {
    const struct {
        const char* name;
        TraceExitChoice choice;
        const char* file;  // chosen in the save dialog; null: dialog cancelled
        bool modeAfter;
        size_t pointsAfter;
        int failures;
    } cases[] = {
        {"discard", TraceExitChoice::Discard, nullptr, false, 0, 0},
        {"continue", TraceExitChoice::Continue, nullptr, true, 3, 0},
        {"export cancelled", TraceExitChoice::Export, nullptr, true, 3, 0},
        {"export", TraceExitChoice::Export, "out.dxf", false, 3, 0},
        {"export fails", TraceExitChoice::Export, "no/such/folder/out.dxf", true, 3, 1},
    };
    for (const auto& c : cases) {
        FakeTraceView v;
        TraceRecorder t(v);
        t.PressTraceButton();
        t.AddTracePoint(20, 10);
        t.AddTracePoint(10, 5);
        t.AddTracePoint(-2.5, 7);
        v.choice = c.choice;
        v.exportPath = c.file ? wxString((dir.Path() / c.file).string()) : wxString();
        t.PressTraceButton();
        EXPECT_EQ(v.questions, 1) << c.name;
        EXPECT_EQ(t.TraceMode(), c.modeAfter) << c.name;
        EXPECT_EQ(v.blinking, c.modeAfter) << c.name;
        EXPECT_EQ(t.TracePoints().size(), c.pointsAfter) << c.name;
        EXPECT_EQ(v.failures, c.failures) << c.name;
        // Only a written file is named, with its path.
        EXPECT_EQ(v.exported, c.file != nullptr && c.failures == 0
                                  ? std::vector<wxString>{v.exportPath}
                                  : std::vector<wxString>{})
            << c.name;
    }
    EXPECT_EQ(dir.Read("out.dxf"), FormatTraceDxf({{20, 10}, {10, 5}, {-2.5, 7}}));
}

TEST_F(TraceRecorderTest, ExportedPointsStayUntilTheNextPressOrProgram) {
    StartWith({{1, 2}, {3, 4}});
    view.choice = TraceExitChoice::Export;
    view.exportPath = (dir.Path() / "a.dxf").string();
    trace.PressTraceButton();
    ASSERT_FALSE(trace.TraceMode());
    EXPECT_EQ(trace.TracePoints().size(), 2u);

    trace.PressTraceButton();  // only clears
    EXPECT_FALSE(trace.TraceMode());
    EXPECT_TRUE(trace.TracePoints().empty());

    trace.PressTraceButton();  // a new trace
    EXPECT_TRUE(trace.TraceMode());
    EXPECT_TRUE(trace.TracePoints().empty());
    EXPECT_EQ(view.questions, 1);

    // A trace under way keeps its points through a new program; kept points go with it.
    trace.AddTracePoint(5, 6);
    trace.AddTracePoint(7, 8);
    trace.ProgramInstalled();
    EXPECT_EQ(trace.TracePoints().size(), 2u);
    trace.PressTraceButton();  // export again
    ASSERT_FALSE(trace.TraceMode());
    ASSERT_EQ(trace.TracePoints().size(), 2u);
    const int refreshes = view.refreshes;
    trace.ProgramInstalled();
    EXPECT_TRUE(trace.TracePoints().empty()) << "the old trace left the picture";
    EXPECT_EQ(view.refreshes, refreshes + 1);
}

TEST_F(TraceRecorderTest, UndoRemovesTheLastPointAndRestartEmpties) {
    StartWith({{1, 1}, {2, 2}});
    trace.UndoTracePoint();
    ASSERT_EQ(trace.TracePoints().size(), 1u);
    EXPECT_EQ(trace.TracePoints()[0].x, 1);
    trace.UndoTracePoint();
    trace.UndoTracePoint();  // nothing left to undo
    EXPECT_TRUE(trace.TracePoints().empty());

    trace.AddTracePoint(5, 5);
    trace.RestartTrace();
    EXPECT_TRUE(trace.TracePoints().empty());
    EXPECT_TRUE(trace.TraceMode());
}

// The preview keyed its picture on the number of points, so an undo and a new point between two
// paints left the old point drawn.
TEST_F(TraceRecorderTest, EveryChangeCountsAndRepaints) {
    StartWith({{1, 1}, {2, 2}});
    const uint64_t before = trace.Revision();
    const int refreshes = view.refreshes;
    trace.UndoTracePoint();
    trace.AddTracePoint(9, 9);
    EXPECT_EQ(trace.TracePoints().size(), 2u);
    EXPECT_NE(trace.Revision(), before);
    EXPECT_EQ(view.refreshes, refreshes + 2);
}

TEST_F(TraceRecorderTest, WriteWithOnePointFails) {
    StartWith({{1, 1}});
    EXPECT_FALSE(trace.WriteTraceDxf((dir.Path() / "x.dxf").string()));
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

}  // namespace
