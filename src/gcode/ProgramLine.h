#pragma once
// One parsed G-code line, as GcodeParser makes it.
//
// Modal values are already carried into the line: X, Y, Z and F hold the value in force when the
// line itself did not write one. Every value field has a set flag beside it; a field whose flag is
// clear has no meaning. Lengths are millimetres (inch programs are converted while parsing), F is
// mm/min (or mm per spindle revolution under G95), P is seconds and S the spindle speed word, both
// as written.
//
// Lists of lines are large (one record per program line) and are moved, not copied, wherever the
// caller does not need a copy: the flags sit together at the end so that a record stays small.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct ProgramLine {
    // The source line as read, comments included, without its line feed: a view into the text of
    // the whole program, which `source` holds for every line of one parse (no copy per line). A
    // carriage return before the line feed stays when the text was parsed from memory; files drop
    // it. A line made by hand may leave `source` empty and view text that outlives it.
    std::string_view text;
    std::shared_ptr<const std::string> source;
    std::vector<int32_t> mCodes;  // every M word in order of appearance, truncated toward zero

    int32_t n = 0;     // N word, truncated toward zero
    int32_t code = 0;  // the G code that governs the line (0-3 motion, 4 dwell, 28/30 home, ...)
                       // a line with G4 and a move has the move's code and `dwell` set
    int32_t feedMode = 0;  // 94 per minute, 95 per revolution, when the line holds one of them
    int32_t t = 0;         // T word, truncated toward zero

    float x = 0, y = 0, z = 0;  // target, mm
    float f = 0;                // feed, mm/min (mm/rev under G95)
    float i = 0, j = 0;         // arc centre offset from the arc's start point, mm (G2/G3 only)
    float p = 0;                // P word (dwell seconds for G4), never converted
    float s = 0;                // S word (spindle speed), never converted
    float r = 0;                // arc radius, mm; cleared once converted into I and J

    // One bit each: a million lines are a million records.
    bool hasN : 1 = false, hasCode : 1 = false, hasFeedMode : 1 = false, hasT : 1 = false;
    bool hasX : 1 = false, hasY : 1 = false, hasZ : 1 = false, hasF : 1 = false;
    bool hasI : 1 = false, hasJ : 1 = false, hasP : 1 = false, hasS : 1 = false, hasR : 1 = false;
    // G4 on a line with a move: dwell P seconds, then move.
    bool dwell : 1 = false;
    // An arc whose end, as written, lies a hair ahead of its start: closer than the stored
    // coordinates tell apart (X, Y above hold the same value as the start), so it is the short
    // arc, never a full circle (a G2 or G3 whose end is its start as written is one).
    bool shortArc : 1 = false;
};

static_assert(sizeof(ProgramLine) <= 112, "keep the record compact: it exists millions of times");

// The file line (1-based, as an editor numbers them) of each record of one parse: the parser
// keeps no record for a blank line, so record n is file line n + 1 only in a program without
// blank lines. Counted from the line ends between the records' texts in their shared source (a
// line feed, a CR LF pair or a lone carriage return ends a line, as the parser splits them); a
// list whose records view no common source (made by hand) counts record n as line n + 1.
std::vector<int32_t> RecordFileLines(const std::vector<ProgramLine>& lines);

// The loaded program's lines, held so that a reader can go on reading them after it let go of
// the lock that guards the holder: Share() hands out the current list, which a later load
// replaces but never changes. The list itself is never copied (a million lines are over a
// hundred megabytes and an allocation per line with M words). Reads through the holder and
// replacing the list follow the lock of whoever owns the holder.
class ProgramLines {
public:
    using List = std::vector<ProgramLine>;

    ProgramLines() : list_(EmptyList()), fileLines_(EmptyFileLines()) {}
    ProgramLines& operator=(List&& lines) {
        list_ = std::make_shared<const List>(std::move(lines));
        fileLines_ = std::make_shared<const std::vector<int32_t>>(RecordFileLines(*list_));
        return *this;
    }
    // The current list, to read after the lock is released.
    std::shared_ptr<const List> Share() const { return list_; }
    const List& Lines() const { return *list_; }
    operator const List&() const { return *list_; }

    bool empty() const { return list_->empty(); }
    size_t size() const { return list_->size(); }
    const ProgramLine& operator[](size_t i) const { return (*list_)[i]; }
    List::const_iterator begin() const { return list_->begin(); }
    List::const_iterator end() const { return list_->end(); }
    void clear() {
        list_ = EmptyList();
        fileLines_ = EmptyFileLines();
    }
    void swap(ProgramLines& other) noexcept {
        list_.swap(other.list_);
        fileLines_.swap(other.fileLines_);
    }

    // The operator's line numbers are the file's (the list shows them, run from line takes
    // them, every message names them); records are what the runtime counts in.
    // The file line of record `record`; 0 for no record (a negative index or past the end).
    int32_t FileLine(int record) const {
        return record >= 0 && static_cast<size_t>(record) < fileLines_->size()
                   ? (*fileLines_)[static_cast<size_t>(record)]
                   : 0;
    }
    // The record of file line `fileLine`, or of the first line after it that holds one (a blank
    // line runs from the next line that does); -1 past the last record.
    int RecordAtFileLine(int64_t fileLine) const;

private:
    static std::shared_ptr<const List> EmptyList() {
        static const std::shared_ptr<const List> empty = std::make_shared<const List>();
        return empty;
    }
    static std::shared_ptr<const std::vector<int32_t>> EmptyFileLines() {
        static const std::shared_ptr<const std::vector<int32_t>> empty =
            std::make_shared<const std::vector<int32_t>>();
        return empty;
    }
    std::shared_ptr<const List> list_;
    std::shared_ptr<const std::vector<int32_t>> fileLines_;  // one per record of list_
};
