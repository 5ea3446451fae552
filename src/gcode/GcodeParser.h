#pragma once
// The G-code parser: text in, one ProgramLine per non-blank line out.
//
// The dialect is small: absolute coordinates in millimetres or inches, G0 to G3 (arcs by centre
// offset I/J or by radius R), G4 dwell, G94/G95 feed modes, M, S, F, T and N words, and G53 Z as a
// retract to the safe height. Unsupported G codes, G90.1, G53 with X or Y, G53 Z without a safe Z,
// axis words under G91 and word values out of range make a line an error line; an R arc that
// cannot be fitted is a bad-arc line. One error or bad-arc line rejects the whole program: the
// result is empty and the warning lists say why. Letters that are not handled are listed once
// each and do not reject the program; G28/G30 lines are listed and skipped.
//
// Line numbers in the warning lists are 1-based positions in the result list (blank and
// comment-only lines are not counted).
//
// Numbers are read with std::from_chars, never with the process locale. A word whose value single
// precision cannot represent (overflow, or a non-zero value that underflows), an N, T, M or G value
// outside the 32-bit integer range, a P above kMaxDwellSeconds, an S above kMaxSpindleWord and an
// axis, offset or radius word beyond kMaxCoordinateMm (after inch conversion) are error lines whose
// error text is the word as written; later stages convert these values to integers or derive
// lengths and chord counts from them, and would otherwise overflow.
//
// Threads: one parser object belongs to one caller; it has no shared state.

#include "gcode/ProgramLine.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class GcodeParser {
  public:
    // Largest P (seconds) accepted: its milliseconds still fit a 32-bit integer.
    static constexpr float kMaxDwellSeconds = 2147483.0f;
    // Largest |S| accepted: S + 0.5 still truncates into a 32-bit integer.
    static constexpr float kMaxSpindleWord = 2147483520.0f;
    // Largest |X|, |Y|, |Z|, |I|, |J|, |R| in mm: far beyond any machine, small enough that every
    // length, radius and chord count derived from it stays finite.
    static constexpr float kMaxCoordinateMm = 1e9f;

    GcodeParser() = default;

    // Settings, written between construction and the parse.
    void SetDefaultInch(bool inch) { defaultInch_ = inch; }
    // A safe Z that is not a finite number counts as unknown (G53 Z then makes an error line).
    void SetSafeZ(float safeZMm) {
        safeZ_ = safeZMm;
        hasSafeZ_ = std::isfinite(safeZMm);
    }

    // Reads the file in binary and parses it; a carriage return before a line feed is dropped. A
    // file that cannot be opened yields an empty list and empty warning lists.
    std::vector<ProgramLine> ParseFile(const std::string& path);
    // Parses text held in memory, split at "\n" (a carriage return stays in the line's text).
    std::vector<ProgramLine> ParseText(std::string_view text);

    // Warnings of the last parse.
    const std::vector<int32_t>& BadArcLines() const { return badArcLines_; }
    const std::string& UnsupportedLetters() const { return unsupportedLetters_; }
    const std::vector<int32_t>& ErrorLines() const { return errorLines_; }
    const std::vector<int32_t>& HomeLines() const { return homeLines_; }
    const std::string& FirstError() const { return firstError_; }
    bool InchSeen() const { return inchSeen_; }

    // The steps of a parse, public so that tests can pin each rule.
    // Parses one source line and appends its record to `out` (nothing for a blank line).
    void ParseLine(std::string_view text, std::vector<ProgramLine>& out);
    // Drops "(...)" comments (nested) and everything after a ";" outside them.
    static void StripComments(std::string_view text, std::string& stripped);
    // Reads the words of a stripped line into `line` and updates the modal state.
    void ParseWords(std::string_view stripped, ProgramLine& line);
    // Converts an R arc into I and J from the arc start (startX, startY); a chord that no circle of
    // radius R fits makes the line a bad-arc line.
    void FitArcRadius(ProgramLine& line, float startX, bool hasStartX, float startY, bool hasStartY,
                      int32_t lineNumber);

  private:
    void BeginParse();
    std::vector<ProgramLine> EndParse(std::vector<ProgramLine> lines);
    void SetLineError(std::string text, bool replace);

    // Modal state, cleared only by construction.
    int32_t modalMotion_ = 0;
    bool hasModalMotion_ = false;
    float modalX_ = 0, modalY_ = 0, modalZ_ = 0, modalF_ = 0;
    bool hasModalX_ = false, hasModalY_ = false, hasModalZ_ = false, hasModalF_ = false;

    // Warnings of the current parse.
    std::vector<int32_t> badArcLines_;
    std::string unsupportedLetters_;
    std::vector<int32_t> errorLines_;
    std::vector<int32_t> homeLines_;
    std::string firstError_;

    // The line being parsed.
    std::string lineError_;
    bool lineIsHome_ = false;

    bool incremental_ = false;
    bool defaultInch_ = false;
    bool inch_ = false;
    bool inchSeen_ = false;
    float safeZ_ = 0;
    bool hasSafeZ_ = false;

    std::string stripped_;  // working copy reused across lines
};
