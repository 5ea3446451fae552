// The diagnostics report: one line per item in a fixed order, then the warnings.
#include <gtest/gtest.h>

#include "core/Translation.h"
#include "board/BoardDiagReport.h"

namespace {

// Texts that show their arguments, so the lines can be checked without the language files.
struct DiagTexts : ::testing::Test {
    // Each text echoes its arguments with printf-style fields, and the reason and pin keys map to
    // short words, so the expected report can be written out literally.
    void SetUp() override {
        saved = TranslationTable;
        TranslationTable = {
            {"diag.l_fw", "fw %u.%u.%u"},      {"diag.l_uptime", "up %.2f"},
            {"diag.l_reason", "reason %s"},    {"diag.l_mem", "mem %u/%u"},
            {"diag.l_rejected", "rej %u"},     {"diag.l_dropped", "drop %u"},
            {"diag.l_queue", "queue %u"},      {"diag.l_red", "red %u %u"},
            {"diag.l_pins", "pins %s %s %s"},  {"diag.pin_active", "ON"},
            {"diag.pin_rest", "off"},          {"diag.reason_poweron", "power"},
            {"diag.reason_sw", "sw"},          {"diag.reason_crash", "crash"},
            {"diag.reason_brownout", "brown"}, {"diag.reason_other", "other %u"},
            {"diag.warn_crash", "W-crash"},    {"diag.warn_brownout", "W-brown"},
            {"diag.warn_drops", "W-drops"},    {"diag.warn_holes", "W-holes"},
        };
    }
    // Puts the global table back, so tests run after this fixture see the original texts.
    void TearDown() override { TranslationTable = saved; }
    std::map<wxString, wxString> saved;
};

TEST_F(DiagTexts, ReportLinesInOrder) {
    BoardDiag d;
    d.fwMajor = 1, d.fwMinor = 4, d.fwPatch = 2;
    // 5400000 ms divided by 3600000 ms per hour is 1.5, which the "%.2f" text prints as "up 1.50".
    d.uptimeMs = 5400000;  // 1.5 h
    d.resetCause = 1;
    d.heapFirst = 120000, d.heapSecond = 64000;
    d.rejectedPackets = 3, d.maxQueueFill = 200;
    d.repeatedSegments = 5;
    // 0x05 sets bits 0 and 2, so the first and third pins read ON and the middle one off.
    d.inputPins = 0x05;
    EXPECT_EQ(
        "fw 1.4.2\nup 1.50\nreason power\nmem 120000/64000\nrej 3\ndrop 0\nqueue 200\n"
        "red 5 0\npins ON off ON\n",
        FormatBoardDiag(d));
    // None of the summary's words are in the replaced table, so this line shows the summary's
    // labels do not come from the translation texts.
    EXPECT_EQ(
        "placa 1.4.2 reset=1 heap=120000/64000 rechazados=3 descartes=0 colaMax=200 "
        "repetidas=5 saltadas=0",
        FormatBoardDiagSummary(d));
}

// The cases expect a warning for cause 4 and one for cause 9, plus W-drops when any segment was
// dropped and W-holes when any was skipped, in that order after the pins line.
TEST_F(DiagTexts, ResetCausesAndWarnings) {
    struct Case {
        uint8_t cause;
        uint32_t dropped;
        uint16_t skipped;
        const char* reasonLine;
        const char* warnings;
    } cases[] = {
        {3, 0, 0, "reason sw", ""},
        {7, 0, 0, "reason other 7", ""},  // unknown causes show their number, no warning
        {4, 2, 0, "reason crash", "W-crash\nW-drops\n"},
        {9, 0, 1, "reason brown", "W-brown\nW-holes\n"},
        {1, 1, 1, "reason power", "W-drops\nW-holes\n"},
    };
    for (const Case& c : cases) {
        BoardDiag d;
        d.resetCause = c.cause;
        d.droppedSegments = c.dropped;
        d.skippedSegments = c.skipped;
        const wxString report = FormatBoardDiag(d);
        // Newlines on both sides make the reason match only as a whole line.
        EXPECT_NE(wxNOT_FOUND, report.Find("\n" + wxString(c.reasonLine) + "\n"))
            << int(c.cause) << "\n"
            << report;
        // With no pins set the pins line is all off, and the warnings must follow it directly; an
        // empty warnings text means the report ends at the pins line.
        EXPECT_TRUE(report.EndsWith("pins off off off\n" + wxString(c.warnings)))
            << int(c.cause) << "\n"
            << report;
    }
}

}  // namespace
