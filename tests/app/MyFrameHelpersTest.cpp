// The main window's GUI-free rules: the self-test switch, the banner history, the blink gate and
// the two Enter rules of the main tab.

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "ui/BlinkList.h"
#include "ui/MainTab.h"
#include "ui/SelfTestSwitch.h"
#include "job/BannerHistory.h"

namespace {

// Checks the main window's rules that need no window by calling each helper directly and comparing
// its results with fixed values. It covers which arguments after --selftest-run-placa make an
// active request, how banner texts are recorded and browsed with the wheel, when the blink may
// advance, and which texts the main tab's start-line and jog-speed entries accept.
TEST(MyFrameSelfTestSwitch, ArgumentsAfterTheSwitch) {
    struct Row {
        const char* name;
        std::vector<wxString> args;
        bool active;
        long cap;
        const char* address;
    };
    // A cap of zero or not a number leaves the default of 300 seconds; the switch needs both
    // address and path after it, but need not be the first argument.
    const Row rows[] = {
        {"address, path and cap", {"--selftest-run-placa", "127.0.0.1", "p.nc", "120"}, true, 120,
         "127.0.0.1"},
        {"cap 0 is not consumed", {"--selftest-run-placa", "127.0.0.1", "p.nc", "0"}, true, 300,
         "127.0.0.1"},
        {"cap not a number", {"--selftest-run-placa", "10.0.0.2", "p.nc", "12s"}, true, 300,
         "10.0.0.2"},
        {"no cap", {"x", "--selftest-run-placa", "10.0.0.2", "p.nc"}, true, 300, "10.0.0.2"},
        {"address alone is ignored", {"--selftest-run-placa", "127.0.0.1"}, false, 300, ""},
        {"no switch", {"127.0.0.1", "p.nc"}, false, 300, ""},
    };
    for (const Row& row : rows) {
        const SelfTestRequest r = ParseSelfTestSwitch(row.args);
        EXPECT_EQ(row.active, r.active) << row.name;
        EXPECT_EQ(row.cap, r.capSeconds) << row.name;
        EXPECT_EQ(wxString(row.address), r.boardAddress) << row.name;
    }
}

TEST(MyFrameBannerHistory, WheelStepsThroughThreeEntries) {
    std::deque<wxString> history;
    wxString last;
    int offset = 0;
    // Five texts give three entries: the second "two" repeats the last one and the empty text is
    // skipped. The live text "three" is itself the newest entry, so offset 0 shows it without a
    // prefix.
    for (const char* text : {"one", "two", "two", "", "three"})
        NoteBannerText(history, last, offset, text);
    ASSERT_EQ(3u, history.size()) << "a repeated or empty text is not recorded";

    // Four steps back stop at the oldest entry; two steps forward return to the live text.
    const struct {
        int rotation;
        const char* shown;
    } steps[] = {{120, "[2/3]  two"}, {120, "[1/3]  one"}, {120, "[1/3]  one"},
                 {120, "[1/3]  one"}, {-120, "[2/3]  two"}, {-120, "three"}};
    int step = 0;
    for (const auto& s : steps) {
        offset = StepBannerHistoryOffset(offset, history.size(), s.rotation);
        EXPECT_EQ(wxString(s.shown), FormatBannerHistory(history, offset, last)) << "step " << step;
        ++step;
    }
}

TEST(MyFrameBannerHistory, KeepsTheNewestForty) {
    std::deque<wxString> history;
    wxString last;
    // Starting at 5 checks that recording a new text sets the offset back to the live text.
    int offset = 5;
    for (int i = 0; i < 45; ++i)
        NoteBannerText(history, last, offset, wxString::Format("t%d", i));
    EXPECT_EQ(kBannerHistoryMax, history.size());
    // Of t0..t44 the five oldest were dropped, leaving forty, t5 to t44.
    EXPECT_EQ("t5", history.front());
    EXPECT_EQ("t44", last);
    EXPECT_EQ(0, offset);
}

TEST(MyFrameBlinkGate, AdvancesOnlyAfter380Ms) {
    int64_t last = 0;
    std::vector<int64_t> advanced;
    // In 50 ms steps from 1000 the gate opens at 1000, then at 1400, the first step at least 380
    // ms later, then at 1800; each advance stores its time in last.
    for (int64_t now = 1000; now <= 2000; now += 50) {
        if (BlinkAdvanceDue(now, last))
            advanced.push_back(now);
    }
    EXPECT_EQ((std::vector<int64_t>{1000, 1400, 1800}), advanced);
    // A clock set backwards: no advance until it passes the last advance again.
    EXPECT_FALSE(BlinkAdvanceDue(1000, last));
    // 2180 is exactly 380 ms after the advance at 1800, so a gap equal to 380 ms is already due.
    EXPECT_TRUE(BlinkAdvanceDue(2180, last));
}

TEST(MyFrameMainTab, StartLineAndJogSpeedEntries) {
    const struct {
        const char* text;
        bool ok;
        long line;
    } lines[] = {{"1", true, 1}, {"104", true, 104}, {" 12 ", true, 12}, {"0", false, 0},
                 {"-1", false, 0}, {"abc", false, 0}, {"", false, 0}};
    for (const auto& row : lines) {
        // -7 shows whether a successful parse wrote the value.
        long line = -7;
        EXPECT_EQ(row.ok, ParseStartLine(row.text, line)) << row.text;
        if (row.ok) {
            EXPECT_EQ(row.line, line) << row.text;
        }
    }
    const struct {
        const char* text;
        bool ok;
        int percent;
    } speeds[] = {{"75 %", true, 75}, {" 10% ", true, 10}, {"100", true, 100}, {"5", false, 0},
                  {"150", false, 0}, {"fast", false, 0}};
    for (const auto& row : speeds) {
        int percent = -7;
        EXPECT_EQ(row.ok, ParseJogPercent(row.text, percent)) << row.text;
        if (row.ok) {
            EXPECT_EQ(row.percent, percent) << row.text;
        }
    }
}

}  // namespace
