#include "gcode/GcodeParser.h"
#include "gcode/ProgramText.h"

#include "platform/LargeBlock.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>

namespace {

// Blanks between words and between a letter and its number; the DOS end-of-file mark counts as
// one.
bool IsWordSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' ||
           c == 0x1A;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Truncation toward zero into int32, refused when the value lies outside the int32 range (a plain
// conversion would be undefined there).
bool TruncToInt32(float value, int32_t& out) {
    if (!(value >= -2147483648.0f && value < 2147483648.0f))
        return false;
    out = static_cast<int32_t>(value);
    return true;
}

// Error text of a word whose value is out of range: the letter and the number as written, cut to
// a length that still fits a log line.
std::string WordText(char letter, std::string_view number) {
    constexpr size_t kMaxShown = 24;
    std::string text(1, letter);
    if (number.size() > kMaxShown) {
        text.append(number.substr(0, kMaxShown));
        text.append("...");
    } else {
        text.append(number);
    }
    return text;
}

// The integer G codes of the dialect. Every other integer code moves or changes modal state in a
// way the dialect does not model (G10 offsets, G32, G33 and G76 threading, G93 inverse time,
// G96 constant surface speed, cutter compensation, canned cycles, other work offsets, ...) and is
// refused. G97 (constant spindle speed) is how the dialect runs a spindle anyway.
bool IsDialectGCode(int32_t c) {
    switch (c) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 17:
        case 20:
        case 21:
        case 28:
        case 30:
        case 40:
        case 43:
        case 49:
        case 53:
        case 54:
        case 61:
        case 64:
        case 80:
        case 90:
        case 91:
        case 94:
        case 95:
        case 97:
            return true;
        default:
            return false;
    }
}

// The non-integer codes that change nothing the dialect runs: exact-stop and blending modes, and
// G91.1 (arc centres relative to the arc start, which is how I and J are always read). Every
// other one (G5.x splines, G38.x probing, G90.1 absolute arc centres, ...) is refused.
bool IsHarmlessFractionalGCode(float value) {
    for (const float code : {61.1f, 64.1f, 91.1f}) {
        if (std::fabs(value - code) < 0.001f)
            return true;
    }
    return false;
}

// Bytes that text holds: everything from the blank up, tab, the line ends, vertical tab, form
// feed and the DOS end-of-file mark. Anything else (NUL first of all) means the data is not a
// G-code text at all, for instance a UTF-16 file or a binary one.
constexpr bool IsTextByte(unsigned char c) {
    return c >= 0x20 || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == 0x1A;
}

// Byte classes for the one pass over a raw line: comment starts, and bytes that text does not
// hold. ORing table entries keeps that pass free of branches.
constexpr uint8_t kCommentByte = 1, kNotTextByte = 2;
constexpr std::array<uint8_t, 256> kByteClass = [] {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        if (c == '(' || c == ';')
            t[c] = kCommentByte;
        else if (!IsTextByte(static_cast<unsigned char>(c)))
            t[c] = kNotTextByte;
    }
    return t;
}();

// The error text of a feature that starts at s[at]: up to the next blank, cut like WordText.
std::string_view FeatureText(std::string_view s, size_t at) {
    constexpr size_t kMaxShown = 24;
    size_t end = at + 1;
    while (end < s.size() && end - at < kMaxShown && !IsWordSpace(s[end]))
        ++end;
    return s.substr(at, end - at);
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool EqualsNoCase(std::string_view a, std::string_view lowerB) {
    if (a.size() != lowerB.size())
        return false;
    for (size_t k = 0; k < a.size(); ++k) {
        char c = a[k];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerB[k])
            return false;
    }
    return true;
}

}  // namespace

void GcodeParser::BeginParse() {
    badArcLines_.clear();
    badArcFileLines_.clear();
    firstBadArc_ = GcodeBadArc::kNone;
    unsupportedLetters_.clear();
    errorLines_.clear();
    errorFileLines_.clear();
    homeLines_.clear();
    homeFileLines_.clear();
    firstErrorKind_ = GcodeError::kNone;
    firstError_.clear();
    fileLine_ = 0;
    endFileLine_ = motionAfterEndFileLine_ = 0;
    ended_ = false;
    pendingHomes_.clear();
    incremental_ = false;
    perRev_ = feedModeChanged_ = spindleSpeed_ = moved_ = false;
    inch_ = defaultInch_;
    inchSeen_ = false;
}

std::vector<ProgramLine> GcodeParser::ParseAll(std::shared_ptr<const std::string> source,
                                               bool keepCr) {
    source_ = std::move(source);
    const std::string_view text = *source_;
    std::vector<ProgramLine> lines;
    lines.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    // Filling a fresh list of a million records is mostly first-touch page faults.
    platform::AdviseHugePages(lines.data(), lines.capacity() * sizeof(ProgramLine));
    const char* const data = text.data();
    const size_t size = text.size();
    // A UTF-8 byte order mark before the first line is no part of it.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    size_t pos = text.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
    // The next line feed at or after pos; kept across lone CRs so that a file of CR line ends is
    // not searched to its end for every line.
    size_t lf = text.find('\n');
    while (true) {
        if (lf != std::string_view::npos && lf < pos)
            lf = text.find('\n', pos);
        size_t end = lf == std::string_view::npos ? size : lf;
        const void* cr = pos < end ? std::memchr(data + pos, '\r', end - pos) : nullptr;
        if (cr != nullptr) {
            const size_t at = static_cast<size_t>(static_cast<const char*>(cr) - data);
            if (at + 1 < end || lf == std::string_view::npos) {
                ParseLine(text.substr(pos, at - pos), lines);  // a lone CR ends the line
                pos = at + 1;
                continue;
            }
            if (!keepCr)
                end = at;  // the CR of a CR LF pair
        }
        ParseLine(text.substr(pos, end - pos), lines);
        if (lf == std::string_view::npos)
            break;
        pos = lf + 1;
    }
    if (!badArcLines_.empty() || !errorLines_.empty()) {
        lines.clear();
        lines.shrink_to_fit();
    }
    source_.reset();  // the lines hold it
    return lines;
}

std::vector<ProgramLine> GcodeParser::ParseText(std::string text) {
    BeginParse();
    return ParseAll(std::make_shared<const std::string>(std::move(text)), true);
}

std::vector<ProgramLine> GcodeParser::ParseFile(const std::string& path) {
    std::string text;
    if (!ReadProgramFile(path, text)) {
        BeginParse();
        return {};
    }
    return ParseFileText(std::move(text));
}

std::vector<ProgramLine> GcodeParser::ParseFileText(std::string text) {
    BeginParse();
    return ParseAll(std::make_shared<const std::string>(std::move(text)), false);
}

void GcodeParser::StripComments(std::string_view text, std::string& stripped) {
    stripped.clear();
    int depth = 0;
    for (const char c : text) {
        if (c == '(') {
            // A comment stands for a blank: it separates words, and inside a number it makes
            // the number no number ("X1(c)0" is not X10).
            if (depth++ == 0)
                stripped.push_back(' ');
        } else if (depth > 0) {
            if (c == ')')
                --depth;
        } else if (c == ';') {
            break;
        } else {
            stripped.push_back(c);
        }
    }
}

void GcodeParser::SetLineError(GcodeError kind, std::string_view text, bool replace) {
    if (replace || lineErrorKind_ == GcodeError::kNone) {
        lineErrorKind_ = kind;
        lineError_.assign(text);
    }
}

void GcodeParser::AddBadArc(GcodeBadArc kind, int32_t lineNumber) {
    if (badArcLines_.empty())
        firstBadArc_ = kind;
    badArcLines_.push_back(lineNumber);
    badArcFileLines_.push_back(fileLine_);
}

void GcodeParser::AddEarlierError(GcodeError kind, const std::string& text, int32_t record,
                                  int32_t fileLine) {
    const auto at = std::lower_bound(errorLines_.begin(), errorLines_.end(), record);
    if (at != errorLines_.end() && *at == record)
        return;  // already an error line
    const auto index = at - errorLines_.begin();
    errorLines_.insert(at, record);
    errorFileLines_.insert(errorFileLines_.begin() + index, fileLine);
    if (index == 0) {
        firstErrorKind_ = kind;
        firstError_ = text;
    }
}

namespace {

// A line after the program's end that would move: it holds an axis word.
bool HoldsAxisWord(std::string_view stripped) {
    for (size_t k = 0; k < stripped.size(); ++k) {
        const char c = static_cast<char>(stripped[k] & ~0x20);  // upper case for letters
        if (c != 'X' && c != 'Y' && c != 'Z' && c != 'I' && c != 'J' && c != 'R')
            continue;
        size_t n = k + 1;
        while (n < stripped.size() && IsWordSpace(stripped[n]))
            ++n;
        if (n < stripped.size() && (IsDigit(stripped[n]) || stripped[n] == '-' ||
                                    stripped[n] == '+' || stripped[n] == '.'))
            return true;
    }
    return false;
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsWordSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsWordSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

}  // namespace

void GcodeParser::SkipAfterEnd(std::string_view text) {
    if (motionAfterEndFileLine_ != 0)
        return;
    StripComments(text, stripped_);
    if (HoldsAxisWord(stripped_))
        motionAfterEndFileLine_ = fileLine_;
}

void GcodeParser::ParseLine(std::string_view text, std::vector<ProgramLine>& out) {
    ++fileLine_;
    if (ended_) {
        SkipAfterEnd(text);
        return;
    }
    // One pass finds comments and bytes that text does not hold. Most lines have neither and are
    // their own stripped copy.
    uint8_t classes = 0;
    for (const char c : text)
        classes |= kByteClass[static_cast<unsigned char>(c)];
    const bool hasComment = (classes & kCommentByte) != 0;
    size_t notText = std::string_view::npos;
    if ((classes & kNotTextByte) != 0) {
        notText = static_cast<size_t>(
            std::find_if(
                text.begin(), text.end(),
                [](char c) { return kByteClass[static_cast<unsigned char>(c)] == kNotTextByte; }) -
            text.begin());
    }
    std::string_view stripped = text;
    if (hasComment) {
        StripComments(text, stripped_);
        stripped = stripped_;
    }
    if (notText == std::string_view::npos &&
        std::all_of(stripped.begin(), stripped.end(),
                    [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; })) {
        return;
    }

    const float startX = modalX_, startY = modalY_;
    const bool hasStartX = hasModalX_, hasStartY = hasModalY_;
    lineErrorKind_ = GcodeError::kNone;
    lineError_.clear();
    lineIsHome_ = false;
    lineMoves_ = false;

    ProgramLine line;
    line.text = text;
    line.source = source_;
    const int32_t lineNumber = static_cast<int32_t>(out.size()) + 1;
    // A "%" line opens the program before its first line and ends it anywhere after.
    const bool percentLine = notText == std::string_view::npos && TrimBlanks(stripped) == "%";
    if (percentLine) {
        if (lineNumber > 1)
            ended_ = true;
    } else if (notText != std::string_view::npos) {
        // The words of such a line are not read: the data is not G-code.
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(text[notText]));
        SetLineError(GcodeError::kNotText, hex, true);
    } else {
        ParseWords(stripped, line);
    }

    if (lineIsHome_ && lineErrorKind_ == GcodeError::kNone) {
        homeLines_.push_back(lineNumber);
        homeFileLines_.push_back(fileLine_);
        pendingHomes_.push_back({lineNumber, fileLine_, line.code});
    }
    if (lineMoves_) {
        // The home move is skipped: this motion would start from wherever the machine stands.
        for (const PendingHome& home : pendingHomes_) {
            AddEarlierError(GcodeError::kHomeThenMotion, "G" + std::to_string(home.code),
                            home.record, home.fileLine);
        }
        pendingHomes_.clear();
    }

    if (!line.hasX && hasModalX_)
        line.x = modalX_, line.hasX = true;
    if (!line.hasY && hasModalY_)
        line.y = modalY_, line.hasY = true;
    if (!line.hasZ && hasModalZ_)
        line.z = modalZ_, line.hasZ = true;
    if (!line.hasF && hasModalF_)
        line.f = modalF_, line.hasF = true;

    // A feed move with no positive feed would run at whatever feed was set before.
    const bool feedMove = line.hasCode && line.code >= 1 && line.code <= 3;
    if (feedMove && line.hasF && !(line.f > 0))
        SetLineError(GcodeError::kFeed, nonPositiveF_, false);
    if (feedMove && lineMoves_ && !line.hasF && feedModeChanged_)
        SetLineError(GcodeError::kFeedModeNoF, "G" + std::to_string(line.code), false);
    if (feedMove && lineMoves_ && !line.hasF && !machineFeed_)
        SetLineError(GcodeError::kNoFeed, "G" + std::to_string(line.code), false);
    // Per revolution, the feed is F times the program's own spindle speed.
    if (feedMove && lineMoves_ && perRev_ && !spindleSpeed_)
        SetLineError(GcodeError::kNoSpindleSpeed, "G" + std::to_string(line.code), false);
    if (lineMoves_)
        moved_ = true;

    if (lineErrorKind_ != GcodeError::kNone) {
        errorLines_.push_back(lineNumber);
        errorFileLines_.push_back(fileLine_);
        if (firstErrorKind_ == GcodeError::kNone) {
            firstErrorKind_ = lineErrorKind_;
            firstError_ = lineError_;
        }
    }

    if (!line.hasCode || (line.code != 2 && line.code != 3))
        line.hasI = line.hasJ = false;

    // An error line already rejects the program, and its words may not all have been read.
    if (lineErrorKind_ == GcodeError::kNone) {
        FitArcRadius(line, startX, hasStartX, startY, hasStartY, lineNumber);
        CheckArcCentre(line, startX, hasStartX, startY, hasStartY, lineNumber);
    }
    // M2 and M30 end the program once their line has run.
    if (std::any_of(line.mCodes.begin(), line.mCodes.end(), [](int32_t m) { return m == 2 || m == 30; }))
        ended_ = true;
    if (ended_)
        endFileLine_ = fileLine_;
    out.push_back(std::move(line));
}

bool GcodeParser::IsControlFlow(std::string_view s, size_t oAt, size_t k) {
    static constexpr std::string_view kKeywords[] = {
        "sub",      "endsub", "call",   "if",        "elseif", "else",     "endif",  "while",
        "endwhile", "do",     "repeat", "endrepeat", "break",  "continue", "return",
    };
    while (k < s.size() && IsWordSpace(s[k]))
        ++k;
    bool named = false;
    if (k < s.size() && s[k] == '<') {
        named = true;
        while (k < s.size() && s[k] != '>')
            ++k;
        if (k < s.size())
            ++k;
    } else {
        const size_t digitsAt = k;
        while (k < s.size() && IsDigit(s[k]))
            ++k;
        if (k == digitsAt)
            return false;
    }
    size_t wordAt = k;
    while (wordAt < s.size() && IsWordSpace(s[wordAt]))
        ++wordAt;
    size_t wordEnd = wordAt;
    while (wordEnd < s.size() && IsAsciiLetter(s[wordEnd]))
        ++wordEnd;
    const std::string_view word = s.substr(wordAt, wordEnd - wordAt);
    // Letters followed by a number are words of their own ("O100 IF2" is not a condition).
    const bool numberFollows = wordEnd < s.size() && (IsDigit(s[wordEnd]) || s[wordEnd] == '.');
    bool keyword = false;
    for (const std::string_view kw : kKeywords)
        keyword = keyword || (!numberFollows && EqualsNoCase(word, kw));
    if (!named && !keyword)
        return false;
    const size_t end = keyword ? wordEnd : k;
    SetLineError(GcodeError::kControlFlow, s.substr(oAt, std::min<size_t>(end - oAt, 32)), false);
    return true;
}

namespace {

bool IsNumberByte(char c) {
    return IsDigit(c) || c == '.' || c == '+' || c == '-';
}

// The text of a word whose number is not one: the letter and what follows it that could belong
// to a number (digits, points, signs, blanks, an exponent), or up to the next blank when nothing
// does ("XNaN").
std::string_view NotNumberText(std::string_view s, size_t letterAt) {
    constexpr size_t kMaxShown = 24;
    size_t end = letterAt + 1;
    size_t last = end;
    while (end < s.size() && end - letterAt < kMaxShown) {
        const char c = s[end];
        const bool exponent = (c == 'e' || c == 'E') && last > letterAt + 1;
        if (!IsNumberByte(c) && !IsWordSpace(c) && !exponent)
            break;
        ++end;
        if (!IsWordSpace(c))
            last = end;
    }
    if (last == letterAt + 1)
        return FeatureText(s, letterAt);
    return s.substr(letterAt, last - letterAt);
}

// The word that holds a group bit, for the error text of a conflict.
uint32_t LowestBit(uint32_t bits) {
    return bits & (~bits + 1);
}

int BitIndex(uint32_t bit) {
    int k = 0;
    while (bit > 1)
        bit >>= 1, ++k;
    return k;
}

std::string Pair(std::string_view first, std::string_view second) {
    std::string text(first);
    text += ' ';
    text.append(second);
    return text;
}

}  // namespace

uint32_t GcodeParser::ModalGroups(char letter, float value) {
    if (letter == 'G' && std::fabs(value) < 1000) {
        if (std::fabs(value - 61.1f) < 0.001f || std::fabs(value - 64.1f) < 0.001f)
            return 1u << kGPathControl;
        if (std::fabs(value - 91.1f) < 0.001f)
            return 1u << kGArcDistance;
        switch (static_cast<int>(std::lround(value))) {
            case 0:
            case 1:
            case 2:
            case 3:
            case 80:
                return 1u << kGMotion;
            case 4:
            case 28:
            case 30:
            case 53:
                return 1u << kGNonModal;
            case 17:
                return 1u << kGPlane;
            case 90:
            case 91:
                return 1u << kGDistance;
            case 94:
            case 95:
                return 1u << kGFeedMode;
            case 20:
            case 21:
                return 1u << kGUnits;
            case 40:
                return 1u << kGCutterComp;
            case 43:
            case 49:
                return 1u << kGToolLength;
            case 54:
                return 1u << kGWorkOffset;
            case 61:
            case 64:
                return 1u << kGPathControl;
            case 97:
                return 1u << kGSpindleMode;
            default:
                return 0;  // outside the dialect: refused by the reader
        }
    }
    if (letter == 'M' && value >= 0 && value < 100 && value == std::floor(value)) {
        switch (static_cast<int>(value)) {
            case 0:
            case 1:
            case 2:
            case 30:
            case 60:
                return 1u << kMStop;
            case 3:
            case 4:
            case 5:
                return 1u << kMSpindle;
            case 6:
                return 1u << kMToolChange;
            case 7:
                return 1u << kMMist;
            case 8:
                return 1u << kMFlood;
            case 9:
                return (1u << kMMist) | (1u << kMFlood);
            case 48:
            case 49:
                return 1u << kMOverride;
            default:
                break;
        }
    }
    return 0;  // machine M codes (macros, outputs) and the other letters belong to no group
}

// One reader per letter; the letters without a use in the dialect are listed and ignored.
const GcodeParser::WordReader GcodeParser::kWordReaders[26] = {
    &GcodeParser::ReadRotary,   // A
    &GcodeParser::ReadRotary,   // B
    &GcodeParser::ReadIgnored,  // C
    &GcodeParser::ReadIgnored,  // D
    &GcodeParser::ReadIgnored,  // E
    &GcodeParser::ReadF,        // F
    &GcodeParser::ReadG,        // G
    &GcodeParser::ReadIgnored,  // H
    &GcodeParser::ReadAxis,     // I
    &GcodeParser::ReadAxis,     // J
    &GcodeParser::ReadIgnored,  // K
    &GcodeParser::ReadIgnored,  // L
    &GcodeParser::ReadM,        // M
    &GcodeParser::ReadInteger,  // N
    &GcodeParser::ReadIgnored,  // O (a program number; control flow is refused before)
    &GcodeParser::ReadP,        // P
    &GcodeParser::ReadIgnored,  // Q
    &GcodeParser::ReadAxis,     // R
    &GcodeParser::ReadS,        // S
    &GcodeParser::ReadInteger,  // T
    &GcodeParser::ReadIgnored,  // U
    &GcodeParser::ReadIgnored,  // V
    &GcodeParser::ReadIgnored,  // W
    &GcodeParser::ReadAxis,     // X
    &GcodeParser::ReadAxis,     // Y
    &GcodeParser::ReadAxis,     // Z
};

void GcodeParser::ParseWords(std::string_view s, ProgramLine& line) {
    LineWords lw;
    ReadWords(s, line, lw);
    ConvertUnits(line, lw);
    ResolveCode(line, lw);
}

void GcodeParser::ReadWords(std::string_view s, ProgramLine& line, LineWords& lw) {
    size_t k = 0;
    while (k < s.size()) {
        const size_t letterAt = k;
        char letter = s[k++];
        if (IsWordSpace(letter))
            continue;
        if (static_cast<unsigned char>(letter) >= 0x80) {
            // Outside a comment such a byte is no G-code at all: a binary file (a picture) or
            // text of another kind. Its hex value is the text: quoting it would show nothing.
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(letter));
            SetLineError(GcodeError::kNotText, hex, false);
            break;
        }
        if (letter >= 'a' && letter <= 'z')
            letter = static_cast<char>(letter - 'a' + 'A');
        if (letter < 'A' || letter > 'Z') {
            // Features of richer dialects: what follows them on the line is no longer a list of
            // words (#<x1> is not an X1 move), so the line is not read further. Any other byte
            // ("$1", "/", "*57") means something Quilm does not know either.
            GcodeError feature = GcodeError::kUnknownByte;
            switch (letter) {
                case '#':
                    feature = GcodeError::kParameter;
                    break;
                case '[':
                case ']':
                    feature = GcodeError::kExpression;
                    break;
                case '@':
                case '^':
                    feature = GcodeError::kPolar;
                    break;
                default:
                    break;
            }
            SetLineError(feature, FeatureText(s, letterAt), false);
            break;
        }
        if (letter == 'O' && IsControlFlow(s, letterAt, k))
            break;

        // The number: blanks before it, an optional sign right before the digits, digits with
        // at most one point, and nothing after it that would continue a number.
        while (k < s.size() && IsWordSpace(s[k]))
            ++k;
        const size_t numberStart = k;
        if (k < s.size() && (s[k] == '+' || s[k] == '-'))
            ++k;
        const size_t digitsStart = k;
        size_t digits = 0;
        while (k < s.size() && IsDigit(s[k]))
            ++k, ++digits;
        if (k < s.size() && s[k] == '.') {
            ++k;
            while (k < s.size() && IsDigit(s[k]))
                ++k, ++digits;
        }
        if (digits == 0 && k == numberStart && k < s.size() &&
            (s[k] == '#' || s[k] == '[' || s[k] == '@' || s[k] == '^')) {
            continue;  // "X #<x1>": the feature that stands for the number is refused as such
        }
        size_t after = k;
        while (after < s.size() && IsWordSpace(s[after]))
            ++after;
        const bool exponent = after == k && k < s.size() && (s[k] == 'e' || s[k] == 'E') &&
                              k + 1 < s.size() && IsNumberByte(s[k + 1]);
        if (digits == 0 || exponent || (after < s.size() && IsNumberByte(s[after]))) {
            SetLineError(GcodeError::kNotNumber, NotNumberText(s, letterAt), false);
            break;
        }

        const std::string_view number = s.substr(numberStart, k - numberStart);
        // from_chars takes no leading '+'; the sign it does take is '-'.
        const size_t convertFrom = s[numberStart] == '+' ? digitsStart : numberStart;
        float value = 0;
        const auto [end, ec] =
            std::from_chars(s.data() + convertFrom, s.data() + k, value, std::chars_format::fixed);
        if (ec != std::errc() || end != s.data() + k || !std::isfinite(value)) {
            SetLineError(GcodeError::kValueRange, WordText(letter, number), false);
            continue;
        }

        const Word word{letter, value, s.substr(letterAt, k - letterAt), number};
        const int index = letter - 'A';
        const uint32_t letterBit = 1u << index;
        if (letter != 'G' && letter != 'M') {
            if ((lw.letters & letterBit) != 0) {
                SetLineError(GcodeError::kConflict, Pair(lw.words[index], word.text), false);
                continue;
            }
            lw.letters |= letterBit;
        }
        const uint32_t groups = ModalGroups(letter, value);
        if ((lw.groups & groups) != 0) {
            const int held = BitIndex(LowestBit(lw.groups & groups));
            SetLineError(GcodeError::kConflict, Pair(lw.groupWord[held], word.text), false);
            continue;
        }
        lw.groups |= groups;
        for (uint32_t bits = groups; bits != 0; bits &= bits - 1)
            lw.groupWord[BitIndex(LowestBit(bits))] = word.text;
        if (lw.words[index].empty())
            lw.words[index] = word.text, lw.numbers[index] = number;
        (this->*kWordReaders[index])(word, line, lw);
    }
}

void GcodeParser::ReadG(const Word& w, ProgramLine& line, LineWords& lw) {
    const float value = w.value;
    int32_t c = 0;
    if (!TruncToInt32(value, c)) {
        SetLineError(GcodeError::kValueRange, WordText('G', w.number), false);
        return;
    }
    if (std::fabs(value - static_cast<float>(c)) >= 0.001f) {
        if (!IsHarmlessFractionalGCode(value)) {
            std::string text(1, 'G');
            text.append(w.number[0] == '+' ? w.number.substr(1) : w.number);
            SetLineError(GcodeError::kUnsupportedCode, text, true);
        }
        return;
    }
    if (!IsDialectGCode(c)) {
        SetLineError(GcodeError::kUnsupportedCode, "G" + std::to_string(c), true);
        return;
    }
    switch (c) {
        case 0:
        case 1:
        case 2:
        case 3:
            lw.motionCode = c, lw.hasMotion = true;
            return;
        case 4:
            lw.dwell = true;
            return;
        case 28:
        case 30:
            lw.homeCode = c;
            return;
        case 53:
            lw.g53 = true;
            return;
        case 80:
            lw.cancelMotion = true;
            break;
        case 90:
        case 91:
            lw.distanceMode = c;
            break;
        case 94:
        case 95:
            line.feedMode = c, line.hasFeedMode = true;
            break;
        case 20:
        case 21:
            lw.unit = c;
            break;
        default:
            break;
    }
    lw.settingCode = c, lw.hasSetting = true;
}

void GcodeParser::ReadM(const Word& w, ProgramLine& line, LineWords&) {
    int32_t m = 0;
    if (!TruncToInt32(w.value, m))
        SetLineError(GcodeError::kValueRange, WordText('M', w.number), false);
    else if (m == 98 || m == 99)  // a subprogram call or return: its body would not be cut
        SetLineError(GcodeError::kSubprogram, w.text, false);
    else
        line.mCodes.push_back(m);
}

void GcodeParser::ReadF(const Word& w, ProgramLine& line, LineWords&) {
    line.f = w.value, line.hasF = true;
    if (!(w.value > 0))
        nonPositiveF_ = WordText('F', w.number);
}

void GcodeParser::ReadAxis(const Word& w, ProgramLine& line, LineWords& lw) {
    // X and Y also as written, in double (their number has passed as a float already).
    const auto exact = [&w] {
        const std::string_view digits = w.number[0] == '+' ? w.number.substr(1) : w.number;
        double v = 0;
        std::from_chars(digits.data(), digits.data() + digits.size(), v, std::chars_format::fixed);
        return v;
    };
    switch (w.letter) {
        case 'X':
            line.x = w.value, line.hasX = true;
            lw.exactX = exact();
            break;
        case 'Y':
            line.y = w.value, line.hasY = true;
            lw.exactY = exact();
            break;
        case 'Z':
            line.z = w.value, line.hasZ = true;
            break;
        case 'I':
            line.i = w.value, line.hasI = true;
            break;
        case 'J':
            line.j = w.value, line.hasJ = true;
            break;
        default:  // R
            line.r = w.value, line.hasR = true;
            break;
    }
    if (lw.firstAxisWord.empty())
        lw.firstAxisWord = w.text;
}

void GcodeParser::ReadP(const Word& w, ProgramLine& line, LineWords&) {
    if (std::fabs(w.value) > kMaxDwellSeconds)
        SetLineError(GcodeError::kValueRange, WordText('P', w.number), false);
    else
        line.p = w.value, line.hasP = true;
}

void GcodeParser::ReadS(const Word& w, ProgramLine& line, LineWords&) {
    if (std::fabs(w.value) > kMaxSpindleWord)
        SetLineError(GcodeError::kValueRange, WordText('S', w.number), false);
    else
        line.s = w.value, line.hasS = true;
}

void GcodeParser::ReadInteger(const Word& w, ProgramLine& line, LineWords&) {
    int32_t truncated = 0;
    if (!TruncToInt32(w.value, truncated))
        SetLineError(GcodeError::kValueRange, WordText(w.letter, w.number), false);
    else if (w.letter == 'N')
        line.n = truncated, line.hasN = true;
    else
        line.t = truncated, line.hasT = true;
}

void GcodeParser::ReadRotary(const Word& w, ProgramLine&, LineWords&) {
    // Program moves carry X, Y and Z only: an A or B word (a helix's turns, an indexing move)
    // would be dropped from the move it belongs to.
    SetLineError(GcodeError::kRotaryAxis, w.text, false);
}

void GcodeParser::ReadIgnored(const Word& w, ProgramLine&, LineWords&) {
    if (unsupportedLetters_.find(w.letter) == std::string::npos)
        unsupportedLetters_.push_back(w.letter);
}

void GcodeParser::ConvertUnits(ProgramLine& line, LineWords& lw) {
    if (lw.unit != 0) {
        inch_ = lw.unit == 20;
        if (lw.unit == 20)
            inchSeen_ = true;
    }
    if (inch_) {
        constexpr float kMmPerInch = 25.4f;
        const std::pair<bool, float*> words[] = {
            {bool(line.hasX), &line.x}, {bool(line.hasY), &line.y}, {bool(line.hasZ), &line.z},
            {bool(line.hasI), &line.i}, {bool(line.hasJ), &line.j}, {bool(line.hasR), &line.r},
            {bool(line.hasF), &line.f}};
        for (const auto& [has, value] : words) {
            if (has)
                *value *= kMmPerInch;
        }
        lw.exactX *= 25.4;
        lw.exactY *= 25.4;
    }
    // Range of the converted values: an inch value can overflow single precision here, and a
    // coordinate beyond kMaxCoordinateMm would overflow derived lengths and chord counts.
    const struct {
        bool has;
        float value;
        char letter;
        float limit;
    } ranged[] = {
        {line.hasX, line.x, 'X', kMaxCoordinateMm},
        {line.hasY, line.y, 'Y', kMaxCoordinateMm},
        {line.hasZ, line.z, 'Z', kMaxCoordinateMm},
        {line.hasI, line.i, 'I', kMaxCoordinateMm},
        {line.hasJ, line.j, 'J', kMaxCoordinateMm},
        {line.hasR, line.r, 'R', kMaxCoordinateMm},
        {line.hasF, line.f, 'F', std::numeric_limits<float>::max()},
    };
    for (const auto& w : ranged) {
        if (w.has && !(std::fabs(w.value) <= w.limit))
            SetLineError(GcodeError::kValueRange, WordText(w.letter, lw.numbers[w.letter - 'A']),
                         false);
    }
}

namespace {

// The sweep of an arc from (x0, y0) to (x1, y1) about the centre (cx, cy), in the arc's
// direction, with no full-circle rule: start and end differ.
double OpenArcSweep(double x0, double y0, double x1, double y1, double cx, double cy,
                    bool clockwise) {
    constexpr double kTwoPi = 6.283185307179586;
    double sweep = std::atan2(y1 - cy, x1 - cx) - std::atan2(y0 - cy, x0 - cx);
    if (clockwise && sweep >= 0)
        sweep -= kTwoPi;
    if (!clockwise && sweep <= 0)
        sweep += kTwoPi;
    return sweep;
}

}  // namespace

void GcodeParser::ResolveCode(ProgramLine& line, const LineWords& lw) {
    TakeModeWords(line, lw);
    if (lw.homeCode != 0) {
        ResolveHome(line, lw);
        return;
    }
    const bool hasAxisWord =
        line.hasX || line.hasY || line.hasZ || line.hasI || line.hasJ || line.hasR;
    const bool forcedRapid = TakeMotionMode(line, lw);
    if (incremental_ && hasAxisWord)
        SetLineError(GcodeError::kIncremental, "G91", false);
    AssignCode(line, lw, hasAxisWord, forcedRapid);
    if (lineMoves_ && (line.code == 2 || line.code == 3))
        CheckArcWords(line, lw);
    CarryModalValues(line, lw);
}

void GcodeParser::TakeModeWords(const ProgramLine& line, const LineWords& lw) {
    if (lw.distanceMode != 0)
        incremental_ = lw.distanceMode == 91;
    // A change of feed mode leaves no F in force: F is mm/min under G94 and mm/rev under G95.
    if (line.hasFeedMode && (line.feedMode == 95) != perRev_) {
        perRev_ = line.feedMode == 95;
        if (!line.hasF) {
            feedModeChanged_ = true;
            hasModalF_ = false;
            nonPositiveF_.clear();
        }
    }
    if (line.hasF)
        feedModeChanged_ = false;
    if (line.hasS)
        spindleSpeed_ = line.s > 0;
    if (lw.dwell && !line.hasP)  // "G4 X2" is another dialect's dwell: here X2 would be a move
        SetLineError(GcodeError::kDwellNoP, lw.groupWord[kGNonModal], false);
}

void GcodeParser::ResolveHome(ProgramLine& line, const LineWords& lw) {
    // The axis words belong to the home code; a motion code would want them too.
    if (lw.hasMotion)
        SetLineError(GcodeError::kConflict, Pair(lw.groupWord[kGNonModal], lw.groupWord[kGMotion]),
                     false);
    if (line.hasF)
        modalF_ = line.f, hasModalF_ = true;
    // "G28 G91 Z0" before the first move, a common router header, sends Z home through
    // where it stands: the retract to the safe height, as G53 G0 Z0.
    const bool retract = lw.homeCode == 28 && incremental_ && line.hasZ && line.z == 0 &&
                         !line.hasX && !line.hasY && !line.hasI && !line.hasJ && !line.hasR &&
                         !moved_ && hasSafeZ_ && !lw.hasMotion;
    if (retract) {
        line.z = hasModalZ_ ? std::max(safeZ_, modalZ_) : safeZ_;
        line.code = 0, line.hasCode = true;
        modalZ_ = line.z, hasModalZ_ = true;
        return;
    }
    lineIsHome_ = true;
    line.hasX = line.hasY = line.hasZ = line.hasI = line.hasJ = line.hasR = false;
    line.code = lw.homeCode, line.hasCode = true;
}

bool GcodeParser::TakeMotionMode(ProgramLine& line, const LineWords& lw) {
    if (!lw.g53) {
        if (lw.hasMotion)
            modalMotion_ = lw.motionCode, hasModalMotion_ = true;
        if (lw.cancelMotion)
            hasModalMotion_ = false;
        return false;
    }
    // G53 here is only the retract to the safe height: a rapid (G0 on the line or in force)
    // to Z 0 or above, the top of the machine's travel. Any other G53 move goes to a
    // machine position Quilm does not know.
    const bool rapid = lw.hasMotion ? lw.motionCode == 0 : hasModalMotion_ && modalMotion_ == 0;
    if (lw.hasMotion)  // the motion code of a G53 line stays in force
        modalMotion_ = lw.motionCode, hasModalMotion_ = true;
    if (line.hasX || line.hasY) {
        SetLineError(GcodeError::kG53, "G53", false);
    } else if (line.hasZ) {
        if (rapid && line.z >= 0 && hasSafeZ_) {
            line.z = hasModalZ_ ? std::max(safeZ_, modalZ_) : safeZ_;
            line.hasI = line.hasJ = line.hasR = false;
            return true;
        }
        SetLineError(GcodeError::kG53, "G53", false);
    }
    return false;
}

void GcodeParser::AssignCode(ProgramLine& line, const LineWords& lw, bool hasAxisWord,
                             bool forcedRapid) {
    if (forcedRapid) {
        line.code = 0, line.hasCode = true;
    } else if (lw.g53) {
        line.code = 53, line.hasCode = true;
    } else if (hasAxisWord) {
        // Axis words move with the motion mode in force, this line's own code included.
        if (hasModalMotion_) {
            line.code = modalMotion_, line.hasCode = true;
            line.dwell = lw.dwell;
            lineMoves_ = true;
        } else {
            SetLineError(GcodeError::kNoMotionMode, lw.firstAxisWord, false);
        }
    } else if (lw.dwell) {
        line.code = 4, line.hasCode = true;
    } else if (lw.hasMotion) {
        line.code = lw.motionCode, line.hasCode = true;
    } else if (lw.hasSetting) {
        line.code = lw.settingCode, line.hasCode = true;
    }
}

void GcodeParser::CheckArcWords(ProgramLine& line, const LineWords& lw) {
    const std::string arcCode = "G" + std::to_string(line.code);
    if (line.dwell)  // P would be both the dwell and the arc's turns
        SetLineError(GcodeError::kConflict, Pair(lw.groupWord[kGNonModal], arcCode), false);
    else if (line.hasP && line.p != 1.0f)
        SetLineError(GcodeError::kArcTurns, lw.words['P' - 'A'], false);
    if (line.hasR && (line.hasI || line.hasJ))
        SetLineError(GcodeError::kConflict,
                     Pair(lw.words['R' - 'A'], lw.words[(line.hasI ? 'I' : 'J') - 'A']), false);
    // A full circle is an end equal to the start as written. An end that differs from the
    // start by less than the stored coordinates tell apart ("Y2500.0001" from Y2500 is
    // 2500 in single precision) is the short arc when it lies a hair ahead of the start:
    // the line marks it, so that it is never cut as a full circle. A hair behind, the arc
    // is the full turn less that hair, cut as the full circle it nearly is.
    const double x0 = hasModalX_ ? modalExactX_ : 0.0, y0 = hasModalY_ ? modalExactY_ : 0.0;
    const double x1 = line.hasX ? lw.exactX : x0, y1 = line.hasY ? lw.exactY : y0;
    const float fx0 = hasModalX_ ? modalX_ : 0.0f, fy0 = hasModalY_ ? modalY_ : 0.0f;
    const float fx1 = line.hasX ? line.x : fx0, fy1 = line.hasY ? line.y : fy0;
    if ((x1 != x0 || y1 != y0) && std::fabs(double(fx1) - fx0) < 1e-6 &&
        std::fabs(double(fy1) - fy0) < 1e-6) {
        const double cx = x0 + (line.hasI ? line.i : 0.0f);
        const double cy = y0 + (line.hasJ ? line.j : 0.0f);
        const double sweep = OpenArcSweep(x0, y0, x1, y1, cx, cy, line.code == 2);
        line.shortArc = std::fabs(sweep) < 3.141592653589793;
    }
}

void GcodeParser::CarryModalValues(const ProgramLine& line, const LineWords& lw) {
    if (line.hasX)
        modalX_ = line.x, hasModalX_ = true, modalExactX_ = lw.exactX;
    if (line.hasY)
        modalY_ = line.y, hasModalY_ = true, modalExactY_ = lw.exactY;
    if (line.hasZ)
        modalZ_ = line.z, hasModalZ_ = true;
    if (line.hasF)
        modalF_ = line.f, hasModalF_ = true;
}

void GcodeParser::FitArcRadius(ProgramLine& line, float startX, bool hasStartX, float startY,
                               bool hasStartY, int32_t lineNumber) {
    if (!line.hasCode || (line.code != 2 && line.code != 3))
        return;
    if (!line.hasR || line.hasI || line.hasJ)
        return;

    const double x0 = hasStartX ? startX : 0.0;
    const double y0 = hasStartY ? startY : 0.0;
    const double x1 = line.hasX ? line.x : x0;
    const double y1 = line.hasY ? line.y : y0;
    const double r = line.r;
    const double h = std::hypot(x1 - x0, y1 - y0);
    // A chord a little longer than the diameter (rounded output) makes a half circle of radius
    // h / 2: no more than the arc tolerance away from R.
    if (h < 1e-6 || h > 2.0 * std::fabs(r) * 1.0001 ||
        h / 2.0 - std::fabs(r) > kArcToleranceMaxMm) {
        AddBadArc(GcodeBadArc::kRadiusNotFitted, lineNumber);
        return;
    }
    const double m = std::min(std::fabs(r), h / 2.0);
    const double o = std::sqrt(std::max(r * r - m * m, 0.0));
    double t = line.code == 3 ? 1.0 : -1.0;
    if (r < 0)
        t = -t;  // a negative radius selects the arc longer than a half circle
    t *= o;
    line.i = static_cast<float>((x0 + x1) / 2.0 - t * (y1 - y0) / h - x0);
    line.j = static_cast<float>((y0 + y1) / 2.0 + t * (x1 - x0) / h - y0);
    line.hasI = line.hasJ = true;
    line.hasR = false;
}

void GcodeParser::CheckArcCentre(const ProgramLine& line, float startX, bool hasStartX,
                                 float startY, bool hasStartY, int32_t lineNumber) {
    if (!line.hasCode || (line.code != 2 && line.code != 3))
        return;
    if (line.hasR && !line.hasI && !line.hasJ)
        return;  // an R arc that could not be fitted, already a bad arc
    const double x0 = hasStartX ? startX : 0.0;
    const double y0 = hasStartY ? startY : 0.0;
    const double i = line.hasI ? line.i : 0.0;
    const double j = line.hasJ ? line.j : 0.0;
    // Values are at most kMaxCoordinateMm: the squares cannot overflow, and sqrt is cheaper than
    // hypot on a path taken by every arc.
    const double radius = std::sqrt(i * i + j * j);
    if (radius < kMinArcRadiusMm) {
        AddBadArc(GcodeBadArc::kZeroRadius, lineNumber);
        return;
    }
    // The end as the segment builder takes it: carried values are already in X and Y.
    const double x1 = line.hasX ? line.x : x0;
    const double y1 = line.hasY ? line.y : y0;
    const double ex = x1 - (x0 + i), ey = y1 - (y0 + j);
    const double endRadius = std::sqrt(ex * ex + ey * ey);
    const double tolerance = ArcToleranceMm(radius);
    if (!(std::fabs(endRadius - radius) <= tolerance))
        AddBadArc(GcodeBadArc::kEndOffCircle, lineNumber);
}
