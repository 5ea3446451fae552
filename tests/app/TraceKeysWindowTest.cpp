// Trace recording from the keyboard in the real window, with real key events against the
// simulator: the trace key adds the machine's position, the export writes the points, and Insert
// (the keyboard preset's trace undo) never moves the machine outside trace mode.

#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "app/JogWindowFixture.h"

namespace {

using namespace std::chrono_literals;

// The (x, y) of every VERTEX of a DXF file, read as pairs of group-code and value lines.
std::vector<std::pair<double, double>> DxfVertices(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string code, value;
    auto trim = [](std::string& s) {
        while (!s.empty() && (s.back() == '\r' || s.back() == ' ')) s.pop_back();
        s.erase(0, s.find_first_not_of(' '));
    };
    while (std::getline(in, code) && std::getline(in, value)) {
        trim(code);
        trim(value);
        pairs.emplace_back(code, value);
    }
    std::vector<std::pair<double, double>> vertices;
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (pairs[i] != std::make_pair(std::string("0"), std::string("VERTEX")))
            continue;
        double x = NAN, y = NAN;
        for (size_t j = i + 1; j < pairs.size() && pairs[j].first != "0"; ++j) {
            if (pairs[j].first == "10") x = std::stod(pairs[j].second);
            if (pairs[j].first == "20") y = std::stod(pairs[j].second);
        }
        vertices.emplace_back(x, y);
    }
    return vertices;
}

struct TraceKeysWindow : JogWindowInput {
    // Holds `key` until the board has gone `mm` along the axis (0 X, 1 Y), then lets go and
    // waits until the window has seen the stop.
    void JogBy(int key, int axis, double mm) {
        const double start = Rig().SimPosition()[axis];
        wxUIActionSimulator keys;
        keys.KeyDown(key);
        ASSERT_TRUE(Rig().PumpUntil([&] { return Rig().SimPosition()[axis] - start > mm; }, 20s));
        keys.KeyUp(key);
        ASSERT_TRUE(WaitUntilStopped());
    }
    // The window's machine position (what a trace point records), mm.
    std::pair<double, double> WindowPosition() {
        std::lock_guard<std::mutex> lock(Frame().Runtime().programLinesLock);
        return {Frame().Runtime().machineX, Frame().Runtime().machineY};
    }
    // The window's machine position has caught up with the board's (to a motor step).
    bool WindowSeesTheBoard() {
        return Rig().PumpUntil([&] {
            const auto p = Rig().SimPosition();
            const auto w = WindowPosition();
            return std::fabs(w.first - p[0]) < 0.02 && std::fabs(w.second - p[1]) < 0.02;
        }, 10s);
    }
};

// The shipped trace key (Num 5) added no point: with Num Lock off, as the X server starts, the
// keypad 5 arrives as Clear, which the binding of Num 5 did not match.
TEST_F(TraceKeysWindow, TheTraceKeyAddsPointsAndTheExportWritesThem) {
    TraceRecorder& trace = Frame().Trace();
    Rig().Click(MyFrameTestAccess::TraceButton(Frame()));
    ASSERT_TRUE(trace.TraceMode());
    FocusPreview();
    wxUIActionSimulator keys;
    // The trace starts at the first point the operator takes, not at machine zero.
    EXPECT_TRUE(trace.TracePoints().empty());
    std::vector<std::pair<double, double>> expected;
    const struct {
        int key, axis;
    } kMoves[] = {{WXK_RIGHT, 0}, {WXK_UP, 1}};
    for (const auto& move : kMoves) {
        JogBy(move.key, move.axis, 2.0);
        ASSERT_TRUE(WindowSeesTheBoard());
        const size_t before = trace.TracePoints().size();
        keys.Char(WXK_NUMPAD5);
        ASSERT_TRUE(Rig().PumpUntil([&] { return trace.TracePoints().size() == before + 1; }, 10s))
            << "the trace key adds a point";
        expected.push_back(WindowPosition());
    }
    // The screen button takes a point as the key does.
    JogBy(WXK_RIGHT, 0, 2.0);
    ASSERT_TRUE(WindowSeesTheBoard());
    wxWindow* pointButton = MyFrameTestAccess::TracePointButton(Frame());
    ASSERT_TRUE(pointButton->IsShownOnScreen()) << "shown while tracing";
    Rig().MouseClick(pointButton);
    ASSERT_TRUE(Rig().PumpUntil([&] { return trace.TracePoints().size() == 3; }, 10s))
        << "the Add point button adds a point";
    expected.push_back(WindowPosition());
    FocusPreview();
    EXPECT_EQ(Received(Rig(), PacketType::Move), 0u) << "no trace key moved the machine";
    EXPECT_TRUE(Rig().KeepScreenshot("trace-from-keys"));

    const std::filesystem::path file = Rig().Folder() / "trace.dxf";
    ASSERT_TRUE(trace.WriteTraceDxf(wxString(file.string())));
    const auto vertices = DxfVertices(file);
    ASSERT_EQ(vertices.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(vertices[i].first, expected[i].first, 1e-3) << "vertex " << i;
        EXPECT_NEAR(vertices[i].second, expected[i].second, 1e-3) << "vertex " << i;
    }
}

// With the keyboard preset Insert undoes trace points; outside trace mode it went to zero, a
// rapid across the table. Now it sends nothing.
TEST_F(TraceKeysWindow, InsertOutsideTraceModeSendsNothing) {
    Frame().Inputs().bindings.ApplyKeyboardBindings(kRemoteGenericKeyboard);
    JogBy(WXK_RIGHT, 0, 2.0);
    auto motionPackets = [&] {
        size_t n = 0;
        for (PacketType type : {PacketType::Move, PacketType::SegmentBatch, PacketType::Jog,
                                PacketType::ProbeMove})
            n += Received(Rig(), type);
        return n;
    };
    const size_t before = motionPackets();
    wxUIActionSimulator keys;
    keys.Char(WXK_INSERT);
    keys.Char(WXK_NUMPAD_SUBTRACT);  // jog speed down: once it shows, Insert was handled too
    ASSERT_TRUE(Rig().PumpUntil([&] { return Frame().Runtime().jogPercent.load() == 90; }, 10s));
    Rig().PumpFor(300ms);  // time for a move to reach the board
    EXPECT_EQ(motionPackets(), before);
    EXPECT_TRUE(XStandsStill());
}

}  // namespace
