#include "gcode/GcodeParser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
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

bool IsErrorGCode(int32_t c) {
    return c == 18 || c == 19 || c == 41 || c == 42 || (c >= 55 && c <= 59) ||
           (c >= 81 && c <= 89) || c == 92;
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

}  // namespace

void GcodeParser::BeginParse() {
    badArcLines_.clear();
    unsupportedLetters_.clear();
    errorLines_.clear();
    homeLines_.clear();
    firstError_.clear();
    incremental_ = false;
    inch_ = defaultInch_;
    inchSeen_ = false;
}

std::vector<ProgramLine> GcodeParser::EndParse(std::vector<ProgramLine> lines) {
    if (!badArcLines_.empty() || !errorLines_.empty()) {
        lines.clear();
        lines.shrink_to_fit();
    }
    return lines;
}

std::vector<ProgramLine> GcodeParser::ParseText(std::string_view text) {
    BeginParse();
    std::vector<ProgramLine> lines;
    lines.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    size_t pos = 0;
    while (pos <= text.size()) {
        const size_t lf = text.find('\n', pos);
        const size_t end = lf == std::string_view::npos ? text.size() : lf;
        ParseLine(text.substr(pos, end - pos), lines);
        if (lf == std::string_view::npos)
            break;
        pos = lf + 1;
    }
    return EndParse(std::move(lines));
}

std::vector<ProgramLine> GcodeParser::ParseFile(const std::string& path) {
    BeginParse();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::string data;
    std::vector<char> chunk(1 << 20);
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
        data.append(chunk.data(), static_cast<size_t>(in.gcount()));
    }
    std::vector<ProgramLine> lines;
    lines.reserve(static_cast<size_t>(std::count(data.begin(), data.end(), '\n')) + 1);
    const std::string_view text(data);
    size_t pos = 0;
    while (pos <= text.size()) {
        const size_t lf = text.find('\n', pos);
        size_t end = lf == std::string_view::npos ? text.size() : lf;
        // Text mode on the system the format comes from drops the CR of a CR LF pair.
        if (lf != std::string_view::npos && end > pos && text[end - 1] == '\r')
            --end;
        ParseLine(text.substr(pos, end - pos), lines);
        if (lf == std::string_view::npos)
            break;
        pos = lf + 1;
    }
    return EndParse(std::move(lines));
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

void GcodeParser::SetLineError(std::string text, bool replace) {
    if (replace || lineError_.empty())
        lineError_ = std::move(text);
}

void GcodeParser::ParseLine(std::string_view text, std::vector<ProgramLine>& out) {
    // Most lines hold no comment: they are their own stripped copy.
    std::string_view stripped = text;
    if (std::any_of(text.begin(), text.end(), [](char c) { return c == '(' || c == ';'; })) {
        StripComments(text, stripped_);
        stripped = stripped_;
    }
    if (std::all_of(stripped.begin(), stripped.end(),
                    [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; })) {
        return;
    }

    const float startX = modalX_, startY = modalY_;
    const bool hasStartX = hasModalX_, hasStartY = hasModalY_;
    lineError_.clear();
    lineIsHome_ = false;

    ProgramLine line;
    line.text.assign(text);
    ParseWords(stripped, line);

    const int32_t lineNumber = static_cast<int32_t>(out.size()) + 1;
    if (!lineError_.empty()) {
        errorLines_.push_back(lineNumber);
        if (firstError_.empty())
            firstError_ = lineError_;
    }
    if (lineIsHome_)
        homeLines_.push_back(lineNumber);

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

    if (!line.hasCode || (line.code != 2 && line.code != 3))
        line.hasI = line.hasJ = false;

    FitArcRadius(line, startX, hasStartX, startY, hasStartY, lineNumber);
    out.push_back(std::move(line));
}

void GcodeParser::ParseWords(std::string_view s, ProgramLine& line) {
    int32_t distanceMode = 0, homeCode = 0, unit = 0;
    int32_t motionCode = 0, settingCode = 0, otherCode = 0;
    bool hasMotion = false, hasSetting = false, hasOther = false, g53 = false;

    size_t k = 0;
    while (k < s.size()) {
        char letter = s[k++];
        if (letter >= 'a' && letter <= 'z')
            letter = static_cast<char>(letter - 'a' + 'A');
        if (letter < 'A' || letter > 'Z')
            continue;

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
            SetLineError(WordText(letter, number), false);
            continue;
        }

        int32_t truncated = 0;
        switch (letter) {
            case 'F':
                line.f = value, line.hasF = true;
                break;
            case 'I':
                line.i = value, line.hasI = true;
                break;
            case 'J':
                line.j = value, line.hasJ = true;
                break;
            case 'R':
                line.r = value, line.hasR = true;
                break;
            case 'X':
                line.x = value, line.hasX = true;
                break;
            case 'Y':
                line.y = value, line.hasY = true;
                break;
            case 'Z':
                line.z = value, line.hasZ = true;
                break;
            case 'P':
                if (std::fabs(value) > kMaxDwellSeconds)
                    SetLineError(WordText(letter, number), false);
                else
                    line.p = value, line.hasP = true;
                break;
            case 'S':
                if (std::fabs(value) > kMaxSpindleWord)
                    SetLineError(WordText(letter, number), false);
                else
                    line.s = value, line.hasS = true;
                break;
            case 'N':
            case 'T':
            case 'M':
                if (!TruncToInt32(value, truncated)) {
                    SetLineError(WordText(letter, number), false);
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
                    SetLineError(WordText(letter, number), false);
                    break;
                }
                if (std::fabs(value - static_cast<float>(truncated)) >= 0.001f) {
                    if (std::fabs(value - 90.1f) < 0.001f)
                        SetLineError("G90.1", true);
                    break;  // other non-integer codes (G38.2, G64.1, ...) are ignored
                }
                const int32_t c = truncated;
                if (IsErrorGCode(c)) {
                    std::string text(1, 'G');
                    text += std::to_string(c);
                    SetLineError(std::move(text), true);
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
        if (w.has && !(std::fabs(w.value) <= w.limit)) {
            char number[32];
            const auto res = std::to_chars(number, number + sizeof number, w.value);
            SetLineError(WordText(w.letter, std::string_view(number, res.ptr - number)), false);
        }
    }

    bool forcedRapid = false;
    if (homeCode != 0) {
        lineIsHome_ = true;
        line.hasX = line.hasY = line.hasZ = line.hasI = line.hasJ = line.hasR = false;
        line.code = homeCode, line.hasCode = true;
    } else {
        if (g53) {
            if (line.hasX || line.hasY) {
                SetLineError("G53", false);
            } else if (line.hasZ) {
                if (hasSafeZ_) {
                    line.z = hasModalZ_ ? std::max(safeZ_, modalZ_) : safeZ_;
                    line.hasI = line.hasJ = line.hasR = false;
                    forcedRapid = true;
                } else {
                    SetLineError("G53", false);
                }
            }
        }
        if (hasMotion && !g53)
            modalMotion_ = motionCode, hasModalMotion_ = true;

        const bool hasAxisWord =
            line.hasX || line.hasY || line.hasZ || line.hasI || line.hasJ || line.hasR;
        if (incremental_ && hasAxisWord)
            SetLineError("G91", false);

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
        badArcLines_.push_back(lineNumber);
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
