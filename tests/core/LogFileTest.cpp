#include "core/LogFile.h"

#include <gtest/gtest.h>
#include <wx/log.h>
#include <wx/string.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "TempWorkDir.h"
#include "core/MachineConfig.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// Every test works in a folder of its own and leaves no header provider behind.
class LogFiles : public ::testing::Test {
  protected:
    void TearDown() override { LogFile::SetHeaderProvider({}); }
    TempWorkDir dir;
};

TEST_F(LogFiles, LineFormat) {
    struct Case {
        const char* category;  // null: LogText
        bool stamps;
        const char* text;
        const char* pattern;
    } cases[] = {
        {"CONN", false, "conectada", R"(\[CONN\]\tconectada)"},
        {"AVISO", false, "", R"(\[AVISO\]\t)"},
        {nullptr, false, "FeedThread unknown exception", R"(FeedThread unknown exception)"},
        {"MANDO", true, "tecla F1", R"(\[MANDO\]\t0ms\ttecla F1)"},
        {nullptr, true, "sin categoria", R"(0ms\tsin categoria)"},
        {"DIAG", false, "\xc3\xb1 UTF-8", "\\[DIAG\\]\t\xc3\xb1 UTF-8"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "case" + std::to_string(n++) + ".txt";
        {
            LogFile log(0, true, c.stamps, name);
            if (c.category)
                log.Log(c.category, c.text);
            else
                log.LogText(c.text);
        }
        const std::vector<std::string> lines = Lines(dir.Read(name));
        ASSERT_EQ(1u, lines.size()) << name;
        EXPECT_TRUE(std::regex_match(lines[0], std::regex(c.pattern))) << "got: " << lines[0];
    }
}

TEST_F(LogFiles, HeaderOnTheFirstLineOfEachOpening) {
    LogFile::SetHeaderProvider([] { return std::string("hdr"); });
    LogFile log(0, false, false, "diag.txt");
    log.SetEnabled(true);
    log.Log("CONN", "one");
    log.SetEnabled(false);
    EXPECT_EQ("# hdr\n[CONN]\tone\n", dir.Read("diag.txt"));

    // Off and on again: the session's earlier lines stay, the new opening gets its header.
    log.SetEnabled(true);
    log.Log("CONN", "two");
    log.SetEnabled(false);
    EXPECT_EQ("# hdr\n[CONN]\tone\n# hdr\n[CONN]\ttwo\n", dir.Read("diag.txt"));

    // A truncating log truncates what an earlier run left, at its first opening only.
    std::ofstream(dir.Path() / "old.txt") << "earlier run\n";
    LogFile fresh(0, false, false, "old.txt");
    fresh.SetEnabled(true);
    fresh.Log("CONN", "new");
    fresh.SetEnabled(false);
    EXPECT_EQ("# hdr\n[CONN]\tnew\n", dir.Read("old.txt"));

    // An append-mode log keeps what it had and adds a header for the new opening.
    LogFile appended(1, true, false, "crash.txt");
    appended.LogText("first");
    appended.SetEnabled(false);
    appended.SetEnabled(true);
    appended.LogText("second");
    EXPECT_EQ("# hdr\nfirst\n# hdr\nsecond\n", dir.Read("crash.txt"));

    // Without a provider there is no header line.
    LogFile::SetHeaderProvider({});
    LogFile bare(0, true, false, "bare.txt");
    bare.LogText("x");
    EXPECT_EQ("x\n", dir.Read("bare.txt"));
}

TEST_F(LogFiles, FlushPutsUnflushedLinesOnDisk) {
    LogFile log(0, true, false, "diag.txt");
    log.Log("CONN", "buffered");
    log.Flush();
    EXPECT_EQ("[CONN]\tbuffered\n", dir.Read("diag.txt"));
    LogFile off(0, false, false, "off.txt");
    off.Flush();  // nothing open: nothing happens
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "off.txt"));
}

TEST_F(LogFiles, NothingOnDiskUntilALineIsWritten) {
    LogFile::SetHeaderProvider([] { return std::string("hdr"); });
    {
        LogFile crash(1, true, false, "feed_crash.txt");  // enabled from the start
    }
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "feed_crash.txt"));

    LogFile off(0, false, false, "off.txt");
    off.Log("CONN", "lost");  // written while off: lost, not kept for later
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "off.txt"));
    off.SetEnabled(true);
    off.SetEnabled(false);
    EXPECT_EQ("# hdr\n", dir.Read("off.txt"));
}

TEST_F(LogFiles, UnwritablePathIsRetriedOnEveryLine) {
    LogFile log(0, true, false, "missing-folder/log.txt");
    log.LogText("while the folder is missing");
    std::filesystem::create_directory(dir.Path() / "missing-folder");
    log.LogText("once it exists");
    log.SetEnabled(false);
    EXPECT_EQ("once it exists\n", dir.Read("missing-folder/log.txt"));
}

TEST_F(LogFiles, StampsCountFromTheFirstStampedLineAcrossOffAndOn) {
    LogFile log(0, true, true, "remote.txt");
    log.Log("MANDO", "first");
    // Taken after the first line: its stamp is the log's zero, so this is a lower bound.
    const auto start = std::chrono::steady_clock::now();
    log.SetEnabled(false);
    EXPECT_EQ("[MANDO]\t0ms\tfirst\n", dir.Read("remote.txt"));

    std::this_thread::sleep_for(std::chrono::milliseconds(120));  // off for a while
    log.SetEnabled(true);
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
    log.Log("MANDO", "after");
    log.SetEnabled(false);

    std::smatch m;
    const std::string text = dir.Read("remote.txt");
    ASSERT_TRUE(std::regex_match(
        text, m, std::regex("\\[MANDO\\]\t0ms\tfirst\n\\[MANDO\\]\t([0-9]+)ms\tafter\n")))
        << text;
    // The stamp is never reset: it includes at least the time the log was off.
    EXPECT_GE(std::stoll(m[1].str()), elapsed) << text;
}

TEST_F(LogFiles, ConcurrentWritersNeverInterleaveWithinALine) {
    constexpr int kThreads = 8;
    constexpr int kLines = 2000;
    const std::string payload(300, 'x');
    {
        LogFile log(0, true, true, "busy.txt");
        std::vector<std::thread> writers;
        for (int t = 0; t < kThreads; ++t) {
            writers.emplace_back([&, t] {
                for (int i = 0; i < kLines; ++i) {
                    const std::string text =
                        std::to_string(t) + ":" + std::to_string(i) + ":" + payload;
                    if (i % 2)
                        log.Log("T", text);
                    else
                        log.LogText(text);
                }
            });
        }
        for (auto& w : writers)
            w.join();
    }
    const std::regex line("(\\[T\\]\t)?[0-9]+ms\t([0-9]+):([0-9]+):x{300}");
    std::vector<int> next(kThreads, 0);
    size_t count = 0;
    for (const std::string& l : Lines(dir.Read("busy.txt"))) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, line)) << "mixed line: " << l.substr(0, 120);
        const int t = std::stoi(m[2].str());
        ASSERT_EQ(next[t], std::stoi(m[3].str())) << "thread " << t << " lines out of order";
        ++next[t];
        ++count;
    }
    EXPECT_EQ(size_t(kThreads) * kLines, count);
}

TEST_F(LogFiles, HeaderText) {
    LogHeaderBoard board;
    board.Publish(kDefaultBoardAddress, 2055, true);
    LogFile::SetHeaderProvider(MakeLogHeaderProvider(board, "Dec 15 2026", "12:34:56"));
    LogFile log(0, true, false, "diag.txt");
    log.LogText("x");
    board.Publish(0x0A000001, 9000, false);  // the header was taken when the file opened
    log.SetEnabled(false);
    const std::regex first(
        "# Quilm build Dec 15 2026 12:34:56  \\|  sesion [0-9]{4}-[0-9]{2}-[0-9]{2} "
        "[0-9]{2}:[0-9]{2}:[0-9]{2}  \\|  placa 192\\.168\\.1\\.50:2055 \\(conectada\\)");
    const std::vector<std::string> lines = Lines(dir.Read("diag.txt"));
    ASSERT_EQ(2u, lines.size());
    EXPECT_TRUE(std::regex_match(lines[0], first)) << lines[0];

    log.SetEnabled(true);
    log.SetEnabled(false);
    EXPECT_NE(std::string::npos, dir.Read("diag.txt").find("placa 10.0.0.1:9000 (sin conectar)"));
}

// A header provider reading UI-owned fields from a worker thread is a data race; the published
// copy is read whole from any thread (run under ThreadSanitizer to see the difference).
TEST_F(LogFiles, PublishedBoardValuesAreReadWhole) {
    LogHeaderBoard board;
    std::atomic<bool> stop{false};
    std::thread ui([&] {
        for (uint32_t i = 0; !stop; ++i)
            board.Publish(i, uint16_t(i), (i & 1) != 0);
    });
    for (int i = 0; i < 100000; ++i) {
        const LogHeaderBoard::Values v = board.Read();
        ASSERT_EQ(uint16_t(v.address), v.port);
        ASSERT_EQ((v.address & 1) != 0, v.connected);
    }
    stop = true;
    ui.join();
}

TEST_F(LogFiles, WarnAndLogWritesItsLineBeforeTheWarning) {
    // A log target that looks at the diagnostic log when the warning arrives.
    struct Target : wxLog {
        TempWorkDir* dir = nullptr;
        std::string seenAtWarning;
        wxString warning;
        void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override {
            if (level != wxLOG_Warning)
                return;
            warning = msg;
            GetDiagLog().SetEnabled(false);  // closing flushes what was written so far
            seenAtWarning = dir->Read("Quilm_DiagLog.txt");
            GetDiagLog().SetEnabled(true);
        }
    };
    Target target;
    target.dir = &dir;
    wxLog* previous = wxLog::SetActiveTarget(&target);
    GetDiagLog().SetEnabled(true);
    const wxString text = wxString::FromUTF8("E-stop desactivada en la configuración");
    WarnAndLog(text);
    wxLog::SetActiveTarget(previous);
    EXPECT_EQ("[AVISO]\tE-stop desactivada en la configuraci\xc3\xb3n\n", target.seenAtWarning);
    EXPECT_EQ(text, target.warning);

    // With warnings not shown at all, the line is still logged (after the session's first).
    GetDiagLog().SetEnabled(true);
    {
        wxLogNull quiet;
        WarnAndLog("sin aviso visible");
    }
    GetDiagLog().SetEnabled(false);
    EXPECT_EQ("[AVISO]\tE-stop desactivada en la configuraci\xc3\xb3n\n[AVISO]\tsin aviso visible\n",
              dir.Read("Quilm_DiagLog.txt"));
}

}  // namespace
