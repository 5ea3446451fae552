// The trace export: the DXF text, its numbers, and writes that fail half-way.

#include "core/TempWorkDir.h"
#include "preview/DxfWriter.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The text with every line ended by CR LF.
std::string Crlf(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines)
        out += line + "\r\n";
    return out;
}

// One VERTEX group on layer "0" as ten lines of code and value, with z always written as 0.0.
std::vector<std::string> Vertex(const char* x, const char* y) {
    return {"0", "VERTEX", "8", "0", "10", x, "20", y, "30", "0.0"};
}

// Three points whose extremes are x from -2.5 to 10 and y from 0 to 7, so $EXTMIN must read
// (-2.5000, 0.0000) and $EXTMAX (10.0000, 7.0000), while $INSBASE and every z stay 0.0.
TEST(DxfWriterTest, GoldenTextOfASmallTrace) {
    std::vector<std::string> lines = {
        "0", "SECTION", "2", "HEADER",                                               //
        "9", "$ACADVER", "1", "AC1009",                                              //
        "9", "$INSBASE", "10", "0.0", "20", "0.0", "30", "0.0",                      //
        "9", "$EXTMIN", "10", "-2.5000", "20", "0.0000", "30", "0.0",                //
        "9", "$EXTMAX", "10", "10.0000", "20", "7.0000", "30", "0.0",                //
        "0", "ENDSEC",                                                               //
        "0", "SECTION", "2", "TABLES",                                               //
        "0", "TABLE", "2", "LTYPE", "70", "1",                                       //
        "0", "LTYPE", "2", "CONTINUOUS", "70", "0", "3", "Solid line", "72", "65",   //
        "73", "0", "40", "0.0", "0", "ENDTAB",                                       //
        "0", "TABLE", "2", "LAYER", "70", "1",                                       //
        "0", "LAYER", "2", "0", "70", "0", "62", "7", "6", "CONTINUOUS",             //
        "0", "ENDTAB", "0", "ENDSEC",                                                //
        "0", "SECTION", "2", "ENTITIES",                                             //
        "0", "POLYLINE", "8", "0", "66", "1", "70", "0"};
    // Vertices follow in the order of the points given, after a POLYLINE header with flag 66 set
    // to 1.
    for (const auto& v : {Vertex("0.0000", "0.0000"), Vertex("10.0000", "5.0000"),
                          Vertex("-2.5000", "7.0000")})
        lines.insert(lines.end(), v.begin(), v.end());
    for (const char* l : {"0", "SEQEND", "8", "0", "0", "ENDSEC", "0", "EOF"})
        lines.push_back(l);

    // The whole text is compared at once, so any extra, missing or reordered line fails.
    EXPECT_EQ(FormatTraceDxf({{0, 0}, {10, 5}, {-2.5, 7}}), Crlf(lines));
}

TEST(DxfWriterTest, CoordinatesHaveFourDecimals) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {12.5, "12.5000"},  {-3, "-3.0000"},        {0.00004, "0.0000"},
        {1.23456, "1.2346"}, {-1234.56789, "-1234.5679"}, {100000, "100000.0000"},
        // Zero is written without a sign, however it was reached.
        {-0.0, "0.0000"},   {-0.00004, "0.0000"},   {-0.00005, "-0.0001"},
    };
    // Each value becomes the x of the second point, whose y is 0, so its vertex reads as that text
    // followed by 0.0000.
    for (const Case& c : cases) {
        const std::string text = FormatTraceDxf({{0, 0}, {c.value, 0}});
        // The pattern runs from the x code to the z code, so it matches only a whole x and y pair;
        // 1.23456 must appear as 1.2346 and -0.00005 as -0.0001.
        const std::string vertex = "10\r\n" + std::string(c.text) + "\r\n20\r\n0.0000\r\n30";
        EXPECT_NE(text.find(vertex), std::string::npos) << c.value;
    }
}

TEST(DxfWriterTest, EveryLineEndsWithCrLf) {
    const std::string text = FormatTraceDxf({{0, 0}, {1, 2}});
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    // Checks both directions: every LF must follow a CR and every CR must precede an LF, so
    // neither a bare LF nor a bare CR passes.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
        }
        if (text[i] == '\r') {
            ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare CR at " << i;
        }
    }
}

// An existing file is overwritten by the new text, and the file with .tmp added to its name must
// not remain afterwards.
TEST(DxfWriterTest, WritesTheFileAndReplacesAnOldOne) {
    TempWorkDir dir;
    const wxString path = (dir.Path() / "trazado.dxf").string();
    dir.Write("trazado.dxf", "old content");
    const std::vector<TracePoint> points = {{0, 0}, {3, 4}};
    ASSERT_TRUE(WriteTraceDxfFile(points, path));
    EXPECT_EQ(dir.Read("trazado.dxf"), FormatTraceDxf(points));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "trazado.dxf.tmp"));
}

// Both calls report failure, and the folder stays empty: neither the chosen file nor a temporary
// is created.
TEST(DxfWriterTest, FewerThanTwoPointsCreateNoFile) {
    TempWorkDir dir;
    const wxString path = (dir.Path() / "one.dxf").string();
    EXPECT_FALSE(WriteTraceDxfFile({}, path));
    EXPECT_FALSE(WriteTraceDxfFile({{0, 0}}, path));
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

// The disk, with one step made to fail: the write after half of the text, or the rename.
class FailingFiles final : public DxfFileOps {
  public:
    // Which step fails; every operation not chosen goes to the real disk.
    enum Step { kWrite, kRename };
    explicit FailingFiles(Step step) : step_(step) {}

    bool WriteSynced(const wxString& path, const std::string& content) override {
        if (step_ != kWrite)
            return DiskDxfFiles().WriteSynced(path, content);
        // Half of the text does reach the disk before the failure is reported, so a partial
        // temporary exists and the writer must remove it itself.
        DiskDxfFiles().WriteSynced(path, content.substr(0, content.size() / 2));
        return false;
    }
    bool Rename(const wxString& from, const wxString& to) override {
        // With kRename the disk rename is never called, so the temporary is left in place for the
        // writer to clean up.
        return step_ != kRename && DiskDxfFiles().Rename(from, to);
    }
    // Removal always works, so the cleanup after either failure can succeed.
    bool Remove(const wxString& path) override { return DiskDxfFiles().Remove(path); }

  private:
    Step step_;
};

// A failed export used to truncate the chosen file first and leave it half-written.
TEST(DxfWriterTest, FailedWriteLeavesTheOldFileAndNoTemporary) {
    const struct {
        const char* name;
        FailingFiles::Step step;
    } cases[] = {{"write", FailingFiles::kWrite}, {"rename", FailingFiles::kRename}};
    for (const auto& c : cases) {
        // A fresh folder for each case, so one case's leftovers cannot hide another's.
        TempWorkDir dir;
        const std::string old = "0\r\nSECTION\r\nan older drawing\r\n";
        dir.Write("part.dxf", old);
        FailingFiles files(c.step);
        EXPECT_FALSE(
            WriteTraceDxfFile({{0, 0}, {1, 1}}, (dir.Path() / "part.dxf").string(), files))
            << c.name;
        // The old file must be unchanged byte for byte after either failure.
        EXPECT_EQ(dir.Read("part.dxf"), old) << c.name;
        EXPECT_FALSE(std::filesystem::exists(dir.Path() / "part.dxf.tmp")) << c.name;
    }
}

// The parent folder does not exist, so writing fails, and nothing may be created in the folder
// above it.
TEST(DxfWriterTest, UnwritableFolderFails) {
    TempWorkDir dir;
    EXPECT_FALSE(
        WriteTraceDxfFile({{0, 0}, {1, 1}}, (dir.Path() / "missing" / "x.dxf").string()));
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

}  // namespace
