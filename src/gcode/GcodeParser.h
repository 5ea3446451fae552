#pragma once
// The G-code parser: text in, one ProgramLine per non-blank line out.
//
// The dialect is small: absolute coordinates in millimetres or inches, G0 to G3 (arcs by centre
// offset I/J or by radius R), G4 P dwell, G94/G95 feed modes, M, S, F, T and N words, and G53 G0 Z0
// (and "G28 G91 Z0" before the first move) as the retract to the safe height. docs/gcode.md
// describes it for the operator.
//
// What the dialect cannot run is refused, never guessed at: a line that holds any of the following
// is an error line, and one error or bad-arc line rejects the whole program (the result is empty
// and the warning lists say why):
//   - a G code outside the dialect (every integer code it does not list, see IsDialectGCode, and
//     the non-integer codes other than G61.1, G64.1 and G91.1), a G53 move other than the
//     retract (with X or Y, under G1 or no motion mode, Z below 0, no safe Z), axis words under
//     G91, a G4 without P, M98 and M99 (subprograms), an A or B word (program moves carry X, Y
//     and Z only);
//   - a byte above 0x7F outside a comment (a picture, not G-code text), a UTF-8 byte order mark
//     anywhere but before the first line (there it is skipped);
//   - parameters ("#"), expressions ("[", "]"), O-word control flow (an O word followed by sub,
//     call, if, while, ... or any "O<name>" label) and polar words ("@", "^"): the rest of such a
//     line is not read, since its letters are no longer words (#<x1> is not an X1 move);
//   - any other byte that is neither a letter, a blank nor part of a number ("$1", "/", "*57"),
//     and a word whose number is not one: a letter with no number, a blank after the sign or
//     between digits ("X- 5", "X1 0.5"), an exponent ("X1e2"), "NaN" or "inf";
//   - a word value out of range (below);
//   - words that contradict each other: a letter given twice (G and M aside), two codes of one
//     modal group (G0 G1, G20 G21, G90 G91, M3 M5, ...; see the word readers), an arc with R and
//     I or J, a dwell on an arc line (P would be both), a home code with a motion code;
//   - axis words (X, Y, Z, I, J, R) while no motion mode is in force (before the first G0 to G3,
//     or after G80);
//   - a P other than 1 on an arc (the number of turns, which Quilm does not cut);
//   - a feed move (G1, G2, G3) with F 0 or negative in force, or with no F given before it (unless
//     the caller says that the machine's own feed is in force, as for an MDI line), or with no F
//     given since the feed mode changed (F is mm/min under G94, mm/rev under G95; a parse starts
//     per minute), or per revolution with no positive S in force;
//   - a G28 or G30 line followed by motion: the home move is skipped, so the motion would start
//     from wherever the machine stands (the error is the home line's).
// An arc whose R cannot be fitted to its end points, whose centre gives radius 0, or whose end
// lies farther from its circle than ArcToleranceMm(radius) is a bad-arc line. Letters that are not
// handled (a plain program number "O100" among them) are listed once each and do not reject the
// program; G28/G30 lines that no motion follows are listed and skipped.
//
// A G4 on a line with a move dwells, then moves ("G04 P.001 G0 X1 Y1" is both). A comment stands
// for a blank ("X1(c)0" is no number). Whether an arc is a full circle is decided on X and Y as
// written, in double: an end a hair ahead of the start that single precision stores as the start
// marks the line a short arc (ProgramLine::shortArc). M2 and M30 end
// the program after their line, and so does a "%" line after the first program line (a "%" line
// before it opens the program): the lines after the end are not read, and the first of them that
// would move is told (EndFileLine, MotionAfterEndFileLine).
//
// Lines end at a line feed, a CR LF pair or a lone carriage return. Each warning list has two
// numberings: records (1-based positions in the result list, blank and comment-only lines not
// counted: the G-code list's rows) and file lines (1-based, as an editor shows them).
//
// Numbers are read with std::from_chars, never with the process locale. A word whose value single
// precision cannot represent (overflow, or a non-zero value that underflows), an N, T, M or G value
// outside the 32-bit integer range, a P above kMaxDwellSeconds, an S above kMaxSpindleWord and an
// axis, offset or radius word beyond kMaxCoordinateMm (after inch conversion) are error lines whose
// error text is the word as written; later stages convert these values to integers or derive
// lengths and chord counts from them, and would otherwise overflow.
//
// Speed: the parse allocates nothing per line beyond the record itself (its M codes): a line's
// text is a view into the program's text, which the lines share; error texts are built only for
// error lines.
//
// Threads: one parser object belongs to one caller; it has no shared state.

#include "gcode/ProgramLine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Why a line is an error line; the loader words its message by the kind of the first one. The
// error text beside it is given in each comment.
enum class GcodeError : uint8_t {
    kNone,
    kUnsupportedCode,  // "G" and the code: "G18", "G10", as written when not an integer: "G38.2"
    kG53,              // "G53"
    kIncremental,      // "G91"
    kValueRange,       // the word as written: "N99999999999"
    kParameter,        // from the "#" to the next blank: "#<x1>"
    kExpression,       // from the bracket to the next blank: "[#1+2]"
    kControlFlow,      // the O word and its keyword: "O100 repeat", "o<dir10> else"
    kPolar,            // from the "@" or "^" to the next blank: "@10"
    kFeed,             // the F word in force, as written: "F0", "F-200"
    kNoFeed,           // the feed move's code: "G1"
    kNotText,          // the first byte that text does not hold: "0x00"
    kUnknownByte,      // from the byte to the next blank: "$1"
    kNotNumber,        // the word as written: "X1 0.5", "X- 5", "X1e2", "XNaN"
    kConflict,         // the two words as written: "G0 G1", "X10 X20", "M3 M5", "R5 I2"
    kNoMotionMode,     // the first axis word as written: "X10"
    kArcTurns,         // the P word as written: "P3"
    kHomeThenMotion,   // the home code: "G28", "G30"
    kDwellNoP,         // the dwell code as written: "G4"
    kFeedModeNoF,      // the feed move's code: "G1"
    kNoSpindleSpeed,   // the feed move's code: "G1"
    kSubprogram,       // the M word as written: "M98"
    kRotaryAxis,       // the word as written: "A90"
};

// Why an arc is a bad arc.
enum class GcodeBadArc : uint8_t {
    kNone,
    kRadiusNotFitted,  // R is too small for the chord, or the end equals the start
    kZeroRadius,       // I and J put the centre on the start point
    kEndOffCircle,     // the end is off the circle by more than the tolerance
};

class GcodeParser {
  public:
    // Largest P (seconds) accepted: its milliseconds still fit a 32-bit integer.
    static constexpr float kMaxDwellSeconds = 2147483.0f;
    // Largest |S| accepted: S + 0.5 still truncates into a 32-bit integer.
    static constexpr float kMaxSpindleWord = 2147483520.0f;
    // Largest |X|, |Y|, |Z|, |I|, |J|, |R| in mm: far beyond any machine, small enough that every
    // length, radius and chord count derived from it stays finite.
    static constexpr float kMaxCoordinateMm = 1e9f;
    // How far an arc's end may lie from its circle, mm: kArcToleranceRatio of the radius, at
    // least kArcToleranceMm so that rounded CAM output still loads, and never more than
    // kArcToleranceMaxMm so that a large radius never hides a jump to the end point.
    static constexpr double kArcToleranceMm = 0.01;
    static constexpr double kArcToleranceRatio = 0.001;
    static constexpr double kArcToleranceMaxMm = 0.05;
    static double ArcToleranceMm(double radiusMm) {
        return std::max(kArcToleranceMm, std::min(kArcToleranceRatio * radiusMm, kArcToleranceMaxMm));
    }
    // An arc whose centre lies closer to its start than this has radius 0, mm.
    static constexpr double kMinArcRadiusMm = 1e-6;

    GcodeParser() = default;

    // Settings, written between construction and the parse.
    void SetDefaultInch(bool inch) { defaultInch_ = inch; }
    // A safe Z that is not a finite number counts as unknown (G53 Z then makes an error line).
    void SetSafeZ(float safeZMm) {
        safeZ_ = safeZMm;
        hasSafeZ_ = std::isfinite(safeZMm);
    }
    // The machine's own feed stands in for an F before the first one (an MDI line runs with the
    // feed box); a program file has no feed before its first F.
    void SetMachineFeedInForce(bool inForce) { machineFeed_ = inForce; }

    // Reads the file (ReadProgramFile) and parses it as ParseFileText does. A file that cannot
    // be opened or read yields an empty list and empty warning lists.
    std::vector<ProgramLine> ParseFile(const std::string& path);
    // Parses the text of a program file as ReadProgramFile gives it: LF, CR LF and a lone CR
    // each end a line, and no line keeps a carriage return of its line end (gcode/ProgramText.h).
    std::vector<ProgramLine> ParseFileText(std::string text);
    // Parses text held in memory, split at line ends (the carriage return of a CR LF pair stays
    // in the line's text). The lines view the text, which they keep: pass it moved when the
    // caller has no more use for it.
    std::vector<ProgramLine> ParseText(std::string text);

    // Warnings of the last parse. Each list of record numbers has its file lines beside it.
    const std::vector<int32_t>& BadArcLines() const { return badArcLines_; }
    const std::vector<int32_t>& BadArcFileLines() const { return badArcFileLines_; }
    GcodeBadArc FirstBadArc() const { return firstBadArc_; }
    const std::string& UnsupportedLetters() const { return unsupportedLetters_; }
    const std::vector<int32_t>& ErrorLines() const { return errorLines_; }
    const std::vector<int32_t>& ErrorFileLines() const { return errorFileLines_; }
    GcodeError FirstErrorKind() const { return firstErrorKind_; }
    const std::string& FirstError() const { return firstError_; }
    const std::vector<int32_t>& HomeLines() const { return homeLines_; }
    const std::vector<int32_t>& HomeFileLines() const { return homeFileLines_; }
    bool InchSeen() const { return inchSeen_; }
    // The file line of the program's end (M2, M30, a closing "%"), 0 when it runs to the last
    // line; the first file line after it that would move, 0 when none does.
    int32_t EndFileLine() const { return endFileLine_; }
    int32_t MotionAfterEndFileLine() const { return motionAfterEndFileLine_; }

    // The steps of a parse, public so that tests can pin each rule.
    // Parses the next source line (one file line further) and appends its record to `out`
    // (nothing for a blank line).
    void ParseLine(std::string_view text, std::vector<ProgramLine>& out);
    // Drops "(...)" comments (nested) and everything after a ";" outside them.
    static void StripComments(std::string_view text, std::string& stripped);
    // Reads the words of a stripped line into `line` and updates the modal state.
    void ParseWords(std::string_view stripped, ProgramLine& line);
    // Converts an R arc into I and J from the arc start (startX, startY); a chord that no circle of
    // radius R fits makes the line a bad-arc line.
    void FitArcRadius(ProgramLine& line, float startX, bool hasStartX, float startY, bool hasStartY,
                      int32_t lineNumber);
    // Checks an arc's centre against its start and end (the same start as FitArcRadius): radius 0
    // or an end off the circle makes the line a bad-arc line.
    void CheckArcCentre(const ProgramLine& line, float startX, bool hasStartX, float startY,
                        bool hasStartY, int32_t lineNumber);

  private:
    // Modal groups: a line holds at most one word of each (G and M words; the other letters at
    // most once each). M7 and M8 are two groups so that mist and flood go together; M9 is both.
    enum ModalGroup : uint8_t {
        kGNonModal,  // G4, G28, G30, G53
        kGMotion,    // G0 to G3, G80
        kGPlane,     // G17
        kGDistance,  // G90, G91
        kGArcDistance,  // G91.1
        kGFeedMode,     // G94, G95
        kGUnits,        // G20, G21
        kGCutterComp,   // G40
        kGToolLength,   // G43, G49
        kGWorkOffset,   // G54
        kGPathControl,  // G61, G61.1, G64, G64.1
        kGSpindleMode,  // G97
        kMStop,         // M0, M1, M2, M30, M60
        kMToolChange,   // M6
        kMSpindle,      // M3, M4, M5
        kMMist,         // M7 (and M9)
        kMFlood,        // M8 (and M9)
        kMOverride,     // M48, M49
        kGroupCount,
    };
    // One word as the loop read it.
    struct Word {
        char letter;               // upper case
        float value;               // as written, before any inch conversion
        std::string_view text;     // the letter to the last digit, as written: "X 10"
        std::string_view number;   // the number alone: "10"
    };
    // What the words of the line being parsed asked for, beyond the record's own fields.
    struct LineWords {
        int32_t motionCode = 0, settingCode = 0;
        bool hasMotion = false, hasSetting = false;
        int32_t distanceMode = 0, homeCode = 0, unit = 0;
        bool g53 = false, dwell = false, cancelMotion = false;
        uint32_t letters = 0;  // one bit per letter read, G and M aside
        uint32_t groups = 0;   // one bit per ModalGroup
        std::string_view groupWord[kGroupCount];  // the word that holds each group
        std::string_view words[26];               // each letter's word as written
        std::string_view numbers[26];             // each letter's number as written
        std::string_view firstAxisWord;
        // X and Y as written, in double (after inch conversion): whether an arc's end is its
        // start is decided on these, never on the stored single-precision values.
        double exactX = 0, exactY = 0;
    };
    // The modal groups a word holds (bits of ModalGroup): none for letters other than G and M.
    static uint32_t ModalGroups(char letter, float value);
    // A word reader stores its letter's word; the loop has checked it first.
    using WordReader = void (GcodeParser::*)(const Word&, ProgramLine&, LineWords&);
    static const WordReader kWordReaders[26];
    void ReadG(const Word& w, ProgramLine& line, LineWords& lw);
    void ReadM(const Word& w, ProgramLine& line, LineWords& lw);
    void ReadF(const Word& w, ProgramLine& line, LineWords& lw);
    void ReadAxis(const Word& w, ProgramLine& line, LineWords& lw);  // X Y Z I J R
    void ReadP(const Word& w, ProgramLine& line, LineWords& lw);
    void ReadS(const Word& w, ProgramLine& line, LineWords& lw);
    void ReadInteger(const Word& w, ProgramLine& line, LineWords& lw);  // N T
    void ReadIgnored(const Word& w, ProgramLine& line, LineWords& lw);
    void ReadRotary(const Word& w, ProgramLine& line, LineWords& lw);  // A B

    // The steps of ParseWords.
    // The loop over the words: reads each letter and number and owns the checks that apply to
    // every word (a byte that is no word, a number that is not one, a letter twice, two codes of
    // one modal group), then hands the word to its letter's reader.
    void ReadWords(std::string_view s, ProgramLine& line, LineWords& lw);
    // Inch conversion and the range of the converted values.
    void ConvertUnits(ProgramLine& line, LineWords& lw);
    // The line's code from its words and the modal motion, the rules that need the code, and
    // the modal state the line leaves, in these steps:
    void ResolveCode(ProgramLine& line, const LineWords& lw);
    // 1. The modes the line sets whatever its code: distance mode, feed mode (a change leaves
    //    no F in force), the spindle speed's sign; a dwell without P is refused.
    void TakeModeWords(const ProgramLine& line, const LineWords& lw);
    // 2. A home code (G28, G30) takes the axis words and ends the line's resolution there; the
    //    router header "G28 G91 Z0" becomes the retract to the safe height.
    void ResolveHome(ProgramLine& line, const LineWords& lw);
    // 3. The motion mode in force after the line; on a G53 line only the retract to the safe
    //    height is allowed. True when the line is that retract (a forced rapid).
    bool TakeMotionMode(ProgramLine& line, const LineWords& lw);
    // 4. The line's code: the retract, G53, the motion mode for axis words, a dwell, the
    //    line's own motion or setting code.
    void AssignCode(ProgramLine& line, const LineWords& lw, bool hasAxisWord, bool forcedRapid);
    // 5. An arc's own rules (P, R with I or J) and the mark of a short arc.
    void CheckArcWords(ProgramLine& line, const LineWords& lw);
    // 6. The modal X, Y, Z and F the line leaves.
    void CarryModalValues(const ProgramLine& line, const LineWords& lw);

    void BeginParse();
    // Splits at LF, CR LF and lone CR and parses each line; keepCr keeps the CR of a CR LF pair.
    // The lines view `source`, and hold it.
    std::vector<ProgramLine> ParseAll(std::shared_ptr<const std::string> source, bool keepCr);
    void SetLineError(GcodeError kind, std::string_view text, bool replace);
    // Makes an earlier line (record and file line) an error line, in order among the others.
    void AddEarlierError(GcodeError kind, const std::string& text, int32_t record,
                         int32_t fileLine);
    void AddBadArc(GcodeBadArc kind, int32_t lineNumber);
    // Reads an O word at s[k] (just after the letter): true, with the line error set, when it is
    // control flow rather than a plain program number.
    bool IsControlFlow(std::string_view s, size_t oAt, size_t k);
    // A line after the program's end: not read, only looked at for motion to tell.
    void SkipAfterEnd(std::string_view text);

    // Modal state, cleared only by construction.
    int32_t modalMotion_ = 0;
    bool hasModalMotion_ = false;
    float modalX_ = 0, modalY_ = 0, modalZ_ = 0, modalF_ = 0;
    bool hasModalX_ = false, hasModalY_ = false, hasModalZ_ = false, hasModalF_ = false;
    double modalExactX_ = 0, modalExactY_ = 0;  // the modal X and Y as written (LineWords)

    // Warnings of the current parse.
    std::vector<int32_t> badArcLines_, badArcFileLines_;
    GcodeBadArc firstBadArc_ = GcodeBadArc::kNone;
    std::string unsupportedLetters_;
    std::vector<int32_t> errorLines_, errorFileLines_;
    std::vector<int32_t> homeLines_, homeFileLines_;
    GcodeError firstErrorKind_ = GcodeError::kNone;
    std::string firstError_;
    int32_t fileLine_ = 0;  // file line of the line being parsed
    int32_t endFileLine_ = 0, motionAfterEndFileLine_ = 0;
    bool ended_ = false;  // M2, M30 or a closing "%" was read
    // Home lines that no motion has followed yet: record, file line, code.
    struct PendingHome {
        int32_t record, fileLine, code;
    };
    std::vector<PendingHome> pendingHomes_;

    // The line being parsed.
    GcodeError lineErrorKind_ = GcodeError::kNone;
    std::string lineError_;
    bool lineIsHome_ = false;
    bool lineMoves_ = false;  // a motion code with the line's own axis words (G53 aside)
    // The last F word of zero or less as written (modal, like the F itself): the error text of a
    // feed move that runs with it.
    std::string nonPositiveF_;

    bool incremental_ = false;
    // Feed mode of the parse (G95 per revolution, else per minute; each parse starts per
    // minute, as the segment builder does), and whether it changed since the last F: the F in
    // force then means mm/min under one mode and mm/rev under the other, so a feed move needs
    // its own F.
    bool perRev_ = false;
    bool feedModeChanged_ = false;
    bool spindleSpeed_ = false;  // a positive S is in force (the feed per revolution needs it)
    bool moved_ = false;         // a line of this parse moved (G28 G91 Z0 retracts before it)
    bool defaultInch_ = false;
    bool inch_ = false;
    bool inchSeen_ = false;
    float safeZ_ = 0;
    bool hasSafeZ_ = false;
    bool machineFeed_ = false;

    std::string stripped_;                       // working copy reused across lines
    std::shared_ptr<const std::string> source_;  // the text being parsed
};
