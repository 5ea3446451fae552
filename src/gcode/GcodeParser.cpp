#include "gcode/GcodeParser.h"

#include "platform/LargeBlock.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>

namespace {

bool IsWordSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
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
// way the dialect does not model (G10 offsets, G33 threading, G93 inverse time, cutter
// compensation, canned cycles, other work offsets, ...) and is refused.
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
        case 32:
        case 40:
        case 43:
        case 49:
        case 53:
        case 54:
        case 61:
        case 64:
        case 76:
        case 80:
        case 90:
        case 91:
        case 94:
        case 95:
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

bool IsSettingGCode(int32_t c) {
    switch (c) {
        case 17:
        case 20:
        case 21:
        case 40:
        case 43:
        case 49:
        case 54:
        case 61:
        case 64:
        case 80:
        case 90:
            return true;
        default:
            return false;
    }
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
    incremental_ = false;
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
    size_t pos = 0;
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
    BeginParse();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    // One read of the whole file when it has a size; a stream without one (a pipe) is read in
    // pieces.
    std::string data;
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (!ec && size > 0 && size < data.max_size()) {
        data.reserve(static_cast<size_t>(size));
        platform::AdviseHugePages(data.data(), static_cast<size_t>(size));
        data.resize(static_cast<size_t>(size));
        in.read(data.data(), static_cast<std::streamsize>(size));
        data.resize(static_cast<size_t>(in.gcount()));
    }
    std::vector<char> chunk(1 << 16);
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
        data.append(chunk.data(), static_cast<size_t>(in.gcount()));
    }
    // Text mode on the system the format comes from drops the CR of a CR LF pair.
    return ParseAll(std::make_shared<const std::string>(std::move(data)), false);
}

void GcodeParser::StripComments(std::string_view text, std::string& stripped) {
    stripped.clear();
    int depth = 0;
    for (const char c : text) {
        if (c == '(') {
            ++depth;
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

void GcodeParser::ParseLine(std::string_view text, std::vector<ProgramLine>& out) {
    ++fileLine_;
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

    ProgramLine line;
    line.text = text;
    line.source = source_;
    if (notText != std::string_view::npos) {
        // The words of such a line are not read: the data is not G-code.
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(text[notText]));
        SetLineError(GcodeError::kNotText, hex, true);
    } else {
        ParseWords(stripped, line);
    }

    const int32_t lineNumber = static_cast<int32_t>(out.size()) + 1;
    if (lineIsHome_) {
        homeLines_.push_back(lineNumber);
        homeFileLines_.push_back(fileLine_);
    }

    const bool hasAxisWord =
        line.hasX || line.hasY || line.hasZ || line.hasI || line.hasJ || line.hasR;
    if (!line.hasCode && hasModalMotion_ && hasAxisWord) {
        line.code = modalMotion_;
        line.hasCode = true;
    }
    if (!line.hasX && hasModalX_)
        line.x = modalX_, line.hasX = true;
    if (!line.hasY && hasModalY_)
        line.y = modalY_, line.hasY = true;
    if (!line.hasZ && hasModalZ_)
        line.z = modalZ_, line.hasZ = true;
    if (!line.hasF && hasModalF_)
        line.f = modalF_, line.hasF = true;

    // A feed move with no positive feed would run at whatever feed was in force before.
    const bool feedMove = line.hasCode && line.code >= 1 && line.code <= 3;
    if (feedMove && line.hasF && !(line.f > 0))
        SetLineError(GcodeError::kFeed, nonPositiveF_, false);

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

void GcodeParser::ParseWords(std::string_view s, ProgramLine& line) {
    int32_t distanceMode = 0, homeCode = 0, unit = 0;
    // The numbers of the X, Y, Z, I, J, R and F words as written, for a range error after the
    // inch conversion (views into the line, nothing copied).
    std::string_view writtenX, writtenY, writtenZ, writtenI, writtenJ, writtenR, writtenF;
    int32_t motionCode = 0, settingCode = 0, otherCode = 0;
    bool hasMotion = false, hasSetting = false, hasOther = false, g53 = false;

    size_t k = 0;
    while (k < s.size()) {
        const size_t letterAt = k;
        char letter = s[k++];
        if (letter >= 'a' && letter <= 'z')
            letter = static_cast<char>(letter - 'a' + 'A');
        if (letter < 'A' || letter > 'Z') {
            // Features of richer dialects: what follows them on the line is no longer a list of
            // words (#<x1> is not an X1 move), so the line is not read further.
            GcodeError feature = GcodeError::kNone;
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
            if (feature != GcodeError::kNone) {
                SetLineError(feature, FeatureText(s, letterAt), false);
                break;
            }
            continue;
        }
        if (letter == 'O' && IsControlFlow(s, letterAt, k))
            break;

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
        if (digits == 0)
            continue;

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

        int32_t truncated = 0;
        switch (letter) {
            case 'F':
                line.f = value, line.hasF = true, writtenF = number;
                if (!(value > 0))
                    nonPositiveF_ = WordText(letter, number);
                break;
            case 'I':
                line.i = value, line.hasI = true, writtenI = number;
                break;
            case 'J':
                line.j = value, line.hasJ = true, writtenJ = number;
                break;
            case 'R':
                line.r = value, line.hasR = true, writtenR = number;
                break;
            case 'X':
                line.x = value, line.hasX = true, writtenX = number;
                break;
            case 'Y':
                line.y = value, line.hasY = true, writtenY = number;
                break;
            case 'Z':
                line.z = value, line.hasZ = true, writtenZ = number;
                break;
            case 'P':
                if (std::fabs(value) > kMaxDwellSeconds)
                    SetLineError(GcodeError::kValueRange, WordText(letter, number), false);
                else
                    line.p = value, line.hasP = true;
                break;
            case 'S':
                if (std::fabs(value) > kMaxSpindleWord)
                    SetLineError(GcodeError::kValueRange, WordText(letter, number), false);
                else
                    line.s = value, line.hasS = true;
                break;
            case 'N':
            case 'T':
            case 'M':
                if (!TruncToInt32(value, truncated)) {
                    SetLineError(GcodeError::kValueRange, WordText(letter, number), false);
                } else if (letter == 'N') {
                    line.n = truncated, line.hasN = true;
                } else if (letter == 'T') {
                    line.t = truncated, line.hasT = true;
                } else {
                    line.mCodes.push_back(truncated);
                }
                break;
            case 'G': {
                if (!TruncToInt32(value, truncated)) {
                    SetLineError(GcodeError::kValueRange, WordText(letter, number), false);
                    break;
                }
                if (std::fabs(value - static_cast<float>(truncated)) >= 0.001f) {
                    if (!IsHarmlessFractionalGCode(value)) {
                        std::string text(1, 'G');
                        text.append(s[numberStart] == '+' ? number.substr(1) : number);
                        SetLineError(GcodeError::kUnsupportedCode, text, true);
                    }
                    break;
                }
                const int32_t c = truncated;
                if (!IsDialectGCode(c)) {
                    std::string text(1, 'G');
                    text += std::to_string(c);
                    SetLineError(GcodeError::kUnsupportedCode, text, true);
                }
                if (c == 90 || c == 91)
                    distanceMode = c;
                if (c == 28 || c == 30)
                    homeCode = c;
                if (c == 20 || c == 21)
                    unit = c;
                if (c == 53) {
                    otherCode = 53, hasOther = true;
                    g53 = true;
                } else if (c >= 0 && c <= 3) {
                    motionCode = c, hasMotion = true;
                } else if (c == 94 || c == 95) {
                    line.feedMode = c, line.hasFeedMode = true;
                    settingCode = c, hasSetting = true;
                } else if (IsSettingGCode(c)) {
                    settingCode = c, hasSetting = true;
                } else {
                    otherCode = c, hasOther = true;
                }
                break;
            }
            default:
                if (unsupportedLetters_.find(letter) == std::string::npos) {
                    unsupportedLetters_.push_back(letter);
                }
                break;
        }
    }

    if (distanceMode != 0)
        incremental_ = distanceMode == 91;
    if (unit != 0) {
        inch_ = unit == 20;
        if (unit == 20)
            inchSeen_ = true;
    }

    if (inch_) {
        constexpr float kMmPerInch = 25.4f;
        if (line.hasX)
            line.x *= kMmPerInch;
        if (line.hasY)
            line.y *= kMmPerInch;
        if (line.hasZ)
            line.z *= kMmPerInch;
        if (line.hasI)
            line.i *= kMmPerInch;
        if (line.hasJ)
            line.j *= kMmPerInch;
        if (line.hasR)
            line.r *= kMmPerInch;
        if (line.hasF)
            line.f *= kMmPerInch;
    }
    // Range of the converted values: an inch value can overflow single precision here, and a
    // coordinate beyond kMaxCoordinateMm would overflow derived lengths and chord counts.
    const struct {
        bool has;
        float value;
        char letter;
        std::string_view written;
        float limit;
    } ranged[] = {
        {line.hasX, line.x, 'X', writtenX, kMaxCoordinateMm},
        {line.hasY, line.y, 'Y', writtenY, kMaxCoordinateMm},
        {line.hasZ, line.z, 'Z', writtenZ, kMaxCoordinateMm},
        {line.hasI, line.i, 'I', writtenI, kMaxCoordinateMm},
        {line.hasJ, line.j, 'J', writtenJ, kMaxCoordinateMm},
        {line.hasR, line.r, 'R', writtenR, kMaxCoordinateMm},
        {line.hasF, line.f, 'F', writtenF, std::numeric_limits<float>::max()},
    };
    for (const auto& w : ranged) {
        if (w.has && !(std::fabs(w.value) <= w.limit))
            SetLineError(GcodeError::kValueRange, WordText(w.letter, w.written), false);
    }

    bool forcedRapid = false;
    if (homeCode != 0) {
        lineIsHome_ = true;
        line.hasX = line.hasY = line.hasZ = line.hasI = line.hasJ = line.hasR = false;
        line.code = homeCode, line.hasCode = true;
    } else {
        if (g53) {
            if (line.hasX || line.hasY) {
                SetLineError(GcodeError::kG53, "G53", false);
            } else if (line.hasZ) {
                if (hasSafeZ_) {
                    line.z = hasModalZ_ ? std::max(safeZ_, modalZ_) : safeZ_;
                    line.hasI = line.hasJ = line.hasR = false;
                    forcedRapid = true;
                } else {
                    SetLineError(GcodeError::kG53, "G53", false);
                }
            }
        }
        if (hasMotion && !g53)
            modalMotion_ = motionCode, hasModalMotion_ = true;

        const bool hasAxisWord =
            line.hasX || line.hasY || line.hasZ || line.hasI || line.hasJ || line.hasR;
        if (incremental_ && hasAxisWord)
            SetLineError(GcodeError::kIncremental, "G91", false);

        if (hasOther) {
            line.code = otherCode, line.hasCode = true;
        } else if (hasMotion) {
            line.code = motionCode, line.hasCode = true;
        } else if (hasAxisWord) {
            line.code = modalMotion_, line.hasCode = hasModalMotion_;
        } else if (hasSetting) {
            line.code = settingCode, line.hasCode = true;
        }
        if (forcedRapid)
            line.code = 0, line.hasCode = true;

        if (line.hasX)
            modalX_ = line.x, hasModalX_ = true;
        if (line.hasY)
            modalY_ = line.y, hasModalY_ = true;
        if (line.hasZ)
            modalZ_ = line.z, hasModalZ_ = true;
    }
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
    if (h < 1e-6 || h > 2.0 * std::fabs(r) * 1.0001) {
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
    const double tolerance = std::max(kArcToleranceMm, kArcToleranceRatio * radius);
    if (!(std::fabs(endRadius - radius) <= tolerance))
        AddBadArc(GcodeBadArc::kEndOffCircle, lineNumber);
}
