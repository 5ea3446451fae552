/*
 * Provides string.find, match, gmatch and gsub with a pattern matcher that can be aborted. A
 * Matcher walks the pattern recursively over one subject, records captures in capture_ and counts
 * units of work; every kCheckEvery units it calls RaiseIfSandboxAborted. The entry points build a
 * Matcher per call and Reset it before each start position, then turn the recorded captures into
 * Lua values with PushCaptures. InstallAbortablePatterns writes the four functions into the string
 * table.
 */
#include "scripting/LuaPatterns.h"

#include <cctype>
#include <cstring>
#include <string>

#include "scripting/MacroSandbox.h"

namespace {

// A match may open at most this many captures; opening one more raises "too many captures".
constexpr int kMaxCaptures = 32;
// Bounds the recursion of Match. Quantifiers, captures and '?' each nest one level, and after 200
// nested levels "pattern too complex" is raised.
constexpr int kMaxDepth = 200;
constexpr ptrdiff_t kUnfinished = -1;  // capture length: "(" seen, ")" not yet
constexpr ptrdiff_t kPosition = -2;    // capture length: a position capture "()"
constexpr char kEscape = '%';
// A find pattern containing none of these characters is searched as plain text.
constexpr const char* kSpecials = "^$*+?.([%-";
// Units of work between two looks at the abort flag. One unit is one pattern item tried at one
// place; long comparisons count one unit per 256 bytes.
constexpr unsigned kCheckEvery = 1024;
constexpr size_t kBytesPerUnit = 256;

unsigned char Byte(char c) {
    return static_cast<unsigned char>(c);
}

// cl is the character after '%'. A lower-case class letter tests membership and its upper-case
// form the complement, so %D is any non-digit; any other character, such as '.' in "%.", matches
// only itself.
bool MatchClass(int c, int cl) {
    bool result;
    switch (std::tolower(cl)) {
    case 'a': result = std::isalpha(c); break;
    case 'c': result = std::iscntrl(c); break;
    case 'd': result = std::isdigit(c); break;
    case 'g': result = std::isgraph(c); break;
    case 'l': result = std::islower(c); break;
    case 'p': result = std::ispunct(c); break;
    case 's': result = std::isspace(c); break;
    case 'u': result = std::isupper(c); break;
    case 'w': result = std::isalnum(c); break;
    case 'x': result = std::isxdigit(c); break;
    default: return cl == c;
    }
    return std::isupper(cl) ? !result : result;
}

// The state of one match attempt over subject [srcInit, srcEnd) and pattern [.., patEnd).
// Subject and pattern are Lua strings: a NUL byte follows each end.
class Matcher {
  public:
    Matcher(lua_State* L, const char* src, size_t srcLength, const char* patEnd)
        : L_(L), srcInit_(src), srcEnd_(src + srcLength), patEnd_(patEnd) {}

    const char* SrcEnd() const { return srcEnd_; }

    // Clears the capture level and restores the depth budget for a new start position.
    void Reset() {
        level_ = 0;
        depth_ = kMaxDepth;
    }

    // Batches the abort check. With items costing 1, the check runs on every 1024th unit; a single
    // large call such as Step(3000) triggers it at once and the excess is dropped.
    void Step(size_t units = 1) {
        steps_ += units;
        if (steps_ >= kCheckEvery) {
            steps_ = 0;
            RaiseIfSandboxAborted(L_);
        }
    }

    // The end of the match of pattern `p` at `s`, or null.
    const char* Match(const char* s, const char* p) {
        // The post-decrement fires only when depth_ was already 0. The error leaves the whole
        // call, so the count that is not restored does not matter.
        if (depth_-- == 0)
            luaL_error(L_, "pattern too complex");
        s = MatchItems(s, p);
        ++depth_;
        return s;
    }

    // Pushes the captures (or the whole match s..e when there are none and s is given).
    int PushCaptures(const char* s, const char* e) {
        // Without captures, the whole match counts as the single value when s is given. find
        // passes null, so it adds nothing beyond its two positions.
        const int levels = (level_ == 0 && s != nullptr) ? 1 : level_;
        luaL_checkstack(L_, levels, "too many captures");
        for (int i = 0; i < levels; ++i)
            PushCapture(i, s, e);
        return levels;
    }

    void PushCapture(int i, const char* s, const char* e) {
        const char* start = nullptr;
        const ptrdiff_t length = Capture(i, s, e, start);
        if (length != kPosition)
            lua_pushlstring(L_, start, static_cast<size_t>(length));
    }

    // Capture i: its start and length; a position capture is pushed and gives kPosition.
    ptrdiff_t Capture(int i, const char* s, const char* e, const char*& start) {
        // An index past the recorded captures is valid only as 0 when there are no captures, and
        // then means the whole match s..e.
        if (i >= level_) {
            if (i != 0)
                luaL_error(L_, "invalid capture index %%%d", i + 1);
            start = s;
            return e - s;
        }
        const ptrdiff_t length = capture_[i].length;
        start = capture_[i].init;
        if (length == kUnfinished)
            luaL_error(L_, "unfinished capture");
        // A position capture is pushed here as its 1-based offset, so "()" at the subject's start
        // gives 1. The caller then sees kPosition and pushes nothing more.
        if (length == kPosition)
            lua_pushinteger(L_, (capture_[i].init - srcInit_) + 1);
        return length;
    }

  private:
    // Plain items advance inside this loop, and recursion happens only where backtracking needs a
    // separate attempt, so "abc" costs no nesting.
    const char* MatchItems(const char* s, const char* p) {
        for (;;) {
            Step();
            if (p == patEnd_)
                return s;
            switch (*p) {
            case '(':
                // "()" is a position capture. Any other "(" opens a capture whose length stays
                // kUnfinished until its ")".
                if (p + 1 < patEnd_ && p[1] == ')')
                    return StartCapture(s, p + 2, kPosition);
                return StartCapture(s, p + 1, kUnfinished);
            case ')':
                return EndCapture(s, p + 1);
            case '$':
                // '$' anchors only as the pattern's last character; anywhere else it is an
                // ordinary character.
                if (p + 1 == patEnd_)
                    return s == srcEnd_ ? s : nullptr;
                break;
            case kEscape:
                if (p + 1 < patEnd_ && p[1] == 'b') {
                    s = MatchBalance(s, p + 2);
                    if (s == nullptr)
                        return nullptr;
                    // Skips "%b" and its two delimiters; MatchBalance has already raised if they
                    // are missing.
                    p += 4;
                    continue;
                }
                if (p + 1 < patEnd_ && p[1] == 'f') {
                    p += 2;
                    if (*p != '[')
                        luaL_error(L_, "missing '[' after '%%f' in pattern");
                    const char* ep = ClassEnd(p);
                    // %f[set] matches an empty place where the previous byte is outside the set
                    // and the current one is inside it. At the start the previous byte counts as
                    // NUL, and at the end *s is the NUL that follows the Lua string.
                    const char previous = (s == srcInit_) ? '\0' : s[-1];
                    if (MatchBracketClass(Byte(previous), p, ep - 1) ||
                        !MatchBracketClass(Byte(*s), p, ep - 1))
                        return nullptr;
                    p = ep;
                    continue;
                }
                // A digit after '%' is a back reference: the same bytes as that earlier, closed
                // capture must follow.
                if (p + 1 < patEnd_ && std::isdigit(Byte(p[1]))) {
                    s = MatchBackReference(s, Byte(p[1]));
                    if (s == nullptr)
                        return nullptr;
                    p += 2;
                    continue;
                }
                break;
            default:
                break;
            }
            // A single character class, possibly followed by a quantifier.
            const char* ep = ClassEnd(p);
            // A long bracket set costs one extra unit per 256 bytes.
            Step((ep - p) / kBytesPerUnit);
            if (!SingleMatch(s, p, ep)) {
                // A failed item is still acceptable when its quantifier allows zero repetitions.
                if (*ep == '*' || *ep == '?' || *ep == '-') {
                    p = ep + 1;  // accepts the empty match
                    continue;
                }
                return nullptr;
            }
            switch (*ep) {
            case '?': {
                // '?' first tries with one occurrence, then from the same place without it.
                const char* result = Match(s + 1, ep + 1);
                if (result != nullptr)
                    return result;
                p = ep + 1;
                continue;
            }
            // SingleMatch has already checked the one occurrence '+' needs, so expansion continues
            // from s + 1.
            case '+': return MaxExpand(s + 1, p, ep);
            case '*': return MaxExpand(s, p, ep);
            case '-': return MinExpand(s, p, ep);
            default:
                ++s;
                p = ep;
                continue;
            }
        }
    }

    // Returns the place just past one class: "%x" is two bytes, a bracket set runs to its "]", and
    // anything else is one byte.
    const char* ClassEnd(const char* p) {
        switch (*p++) {
        case kEscape:
            if (p == patEnd_)
                luaL_error(L_, "malformed pattern (ends with '%%')");
            return p + 1;
        case '[':
            if (*p == '^')
                ++p;
            do {  // the first character after "[" or "[^" is part of the set, even "]"
                if (p == patEnd_)
                    luaL_error(L_, "malformed pattern (missing ']')");
                // An escape inside the set skips the next byte, so "%]" does not close it.
                if (*(p++) == kEscape && p < patEnd_)
                    ++p;
            } while (*p != ']');
            return p + 1;
        default:
            return p;
        }
    }

    // The set [p, ec] (p at '[', ec at ']') holds c.
    bool MatchBracketClass(int c, const char* p, const char* ec) const {
        // For "[^...]" the answers flip: a hit returns false and no hit returns true.
        bool inSet = true;
        if (p[1] == '^') {
            inSet = false;
            ++p;
        }
        while (++p < ec) {
            if (*p == kEscape) {
                ++p;
                if (MatchClass(c, Byte(*p)))
                    return inSet;
            } else if (p[1] == '-' && p + 2 < ec) {
                p += 2;
                if (Byte(p[-2]) <= c && c <= Byte(*p))
                    return inSet;
            } else if (Byte(*p) == c) {
                return inSet;
            }
        }
        return !inSet;
    }

    bool SingleMatch(const char* s, const char* p, const char* ep) const {
        // Nothing matches past the end, not even '.', which stops every expansion at the subject's
        // end.
        if (s >= srcEnd_)
            return false;
        const int c = Byte(*s);
        switch (*p) {
        case '.': return true;
        case kEscape: return MatchClass(c, Byte(p[1]));
        case '[': return MatchBracketClass(c, p, ep - 1);
        default: return Byte(*p) == c;
        }
    }

    // Greedy: counts the repetitions, then tries the rest from the longest count down to zero. For
    // "a*b" on "aab", offset 2 is tried first.
    const char* MaxExpand(const char* s, const char* p, const char* ep) {
        ptrdiff_t count = 0;
        while (SingleMatch(s + count, p, ep)) {
            ++count;
            Step();
        }
        for (; count >= 0; --count) {
            const char* result = Match(s + count, ep + 1);
            if (result != nullptr)
                return result;
        }
        return nullptr;
    }

    // Lazy: tries the rest first and takes one more repetition only when that fails.
    const char* MinExpand(const char* s, const char* p, const char* ep) {
        for (;;) {
            const char* result = Match(s, ep + 1);
            if (result != nullptr)
                return result;
            if (!SingleMatch(s, p, ep))
                return nullptr;
            ++s;
        }
    }

    const char* StartCapture(const char* s, const char* p, ptrdiff_t what) {
        if (level_ >= kMaxCaptures)
            luaL_error(L_, "too many captures");
        // The capture is recorded before the rest is matched, so a later ")" or back reference
        // finds it. On failure the level drops again for the caller's next try.
        capture_[level_].init = s;
        capture_[level_].length = what;
        ++level_;
        const char* result = Match(s, p);
        if (result == nullptr)
            --level_;
        return result;
    }

    const char* EndCapture(const char* s, const char* p) {
        const int l = CaptureToClose();
        // If the rest fails, the capture is marked unfinished again so another path can close it
        // elsewhere.
        capture_[l].length = s - capture_[l].init;
        const char* result = Match(s, p);
        if (result == nullptr)
            capture_[l].length = kUnfinished;
        return result;
    }

    // The innermost open capture is the highest level still kUnfinished; a ")" with none open is
    // an error.
    int CaptureToClose() {
        for (int level = level_ - 1; level >= 0; --level) {
            if (capture_[level].length == kUnfinished)
                return level;
        }
        luaL_error(L_, "invalid pattern capture");
        return 0;
    }

    const char* MatchBalance(const char* s, const char* p) {
        // Both delimiters are required: "%b(" at the pattern's end raises.
        if (p + 1 >= patEnd_)
            luaL_error(L_, "malformed pattern (missing arguments to '%%b')");
        if (s >= srcEnd_ || *s != *p)
            return nullptr;
        const char open = p[0], close = p[1];
        // Counts nesting: %b() on "(a(b))c" ends after the second ")" and returns the place of
        // "c".
        int depth = 1;
        while (++s < srcEnd_) {
            Step();
            if (*s == close) {
                if (--depth == 0)
                    return s + 1;
            } else if (*s == open) {
                ++depth;
            }
        }
        return nullptr;
    }

    const char* MatchBackReference(const char* s, int digit) {
        // "%1" is capture 0. An index with no capture behind it, or one still open, is an error.
        const int l = digit - '1';
        if (l < 0 || l >= level_ || capture_[l].length == kUnfinished)
            luaL_error(L_, "invalid capture index %%%d", l + 1);
        const size_t length = static_cast<size_t>(capture_[l].length);
        Step(length / kBytesPerUnit);
        // Compares only when enough subject remains, so memcmp stays inside it.
        if (static_cast<size_t>(srcEnd_ - s) >= length &&
            std::memcmp(capture_[l].init, s, length) == 0)
            return s + length;
        return nullptr;
    }

    lua_State* L_;
    const char* srcInit_;
    const char* srcEnd_;
    const char* patEnd_;
    // level_ counts the captures opened in this attempt, depth_ the nesting left, and steps_ the
    // units since the last abort check.
    int level_ = 0;
    int depth_ = kMaxDepth;
    size_t steps_ = 0;
    struct {
        const char* init;
        ptrdiff_t length;
    } capture_[kMaxCaptures];
};

// Lua's relative start position: negative counts from the end, 0 and anything before the start
// give 1.
size_t StartPosition(lua_Integer pos, size_t length) {
    // With length 5: 3 stays 3, -2 gives 4 and -9 gives 1. A value past the end, such as 8, is
    // kept, and the callers test it.
    if (pos > 0)
        return static_cast<size_t>(pos);
    if (pos == 0)
        return 1;
    if (pos < -static_cast<lua_Integer>(length))
        return 1;
    return length + static_cast<size_t>(pos) + 1;
}

bool NoSpecials(const char* p, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        // A NUL byte is skipped because strchr would find the terminator of kSpecials for it.
        if (p[i] != '\0' && std::strchr(kSpecials, p[i]) != nullptr)
            return false;
    }
    return true;
}

const char* PlainFind(Matcher& m, const char* s, size_t length, const char* needle,
                      size_t needleLength) {
    // An empty needle matches at the start position.
    if (needleLength == 0)
        return s;
    if (needleLength > length)
        return nullptr;
    const char* last = s + (length - needleLength);
    while (s <= last) {
        // memchr finds the next candidate for the first byte. Each candidate costs one unit plus
        // one per 256 bytes of needle, and only its remaining bytes are compared.
        const void* first = std::memchr(s, needle[0], static_cast<size_t>(last - s) + 1);
        if (first == nullptr)
            return nullptr;
        s = static_cast<const char*>(first);
        m.Step(1 + needleLength / kBytesPerUnit);
        if (std::memcmp(s + 1, needle + 1, needleLength - 1) == 0)
            return s;
        ++s;
    }
    return nullptr;
}

int FindOrMatch(lua_State* L, bool find) {
    size_t length = 0, patternLength = 0;
    const char* s = luaL_checklstring(L, 1, &length);
    const char* p = luaL_checklstring(L, 2, &patternLength);
    // init is 0-based. init == length is still tried, because an empty pattern can match there;
    // anything further fails at once.
    const size_t init = StartPosition(luaL_optinteger(L, 3, 1), length) - 1;
    if (init > length) {
        luaL_pushfail(L);
        return 1;
    }
    Matcher m(L, s, length, p + patternLength);
    // A true fourth argument, or a pattern without special characters, gives a plain search; match
    // always uses patterns.
    if (find && (lua_toboolean(L, 4) || NoSpecials(p, patternLength))) {
        const char* found = PlainFind(m, s + init, length - init, p, patternLength);
        if (found != nullptr) {
            lua_pushinteger(L, (found - s) + 1);
            lua_pushinteger(L, (found - s) + static_cast<lua_Integer>(patternLength));
            return 2;
        }
    } else {
        // A leading '^' anchors the match to the start position and is not itself part of the
        // pattern.
        const bool anchor = *p == '^';
        if (anchor)
            ++p;
        const char* start = s + init;
        // Also tries the place at the very end, where an empty match or "$" can succeed. An
        // anchored pattern gets one try only.
        do {
            m.Reset();
            const char* end = m.Match(start, p);
            if (end != nullptr) {
                if (!find)
                    return m.PushCaptures(start, end);
                lua_pushinteger(L, (start - s) + 1);
                lua_pushinteger(L, end - s);
                return m.PushCaptures(nullptr, nullptr) + 2;
            }
        } while (start++ < m.SrcEnd() && !anchor);
    }
    luaL_pushfail(L);
    return 1;
}

int Find(lua_State* L) {
    return FindOrMatch(L, true);
}

int MatchFunction(lua_State* L) {
    return FindOrMatch(L, false);
}

// Held in a userdata upvalue, so it persists between calls of one iterator.
struct GmatchState {
    size_t next;       // where the next search starts (offset into the subject)
    size_t lastMatch;  // end offset of the previous match; SIZE_MAX before the first
};

int GmatchStep(lua_State* L) {
    size_t length = 0, patternLength = 0;
    const char* s = lua_tolstring(L, lua_upvalueindex(1), &length);
    const char* p = lua_tolstring(L, lua_upvalueindex(2), &patternLength);
    auto* state = static_cast<GmatchState*>(lua_touserdata(L, lua_upvalueindex(3)));
    Matcher m(L, s, length, p + patternLength);
    // A match ending where the previous one ended is skipped. For "a*" over "aab" this yields
    // "aa", then the empty match after "b", but none at offset 2.
    for (size_t start = state->next; start <= length; ++start) {
        m.Reset();
        const char* end = m.Match(s + start, p);
        if (end != nullptr && static_cast<size_t>(end - s) != state->lastMatch) {
            state->next = state->lastMatch = static_cast<size_t>(end - s);
            return m.PushCaptures(s + start, end);
        }
    }
    // Past the end, so any later call finds nothing at once.
    state->next = length + 1;
    return 0;
}

int Gmatch(lua_State* L) {
    size_t length = 0;
    luaL_checklstring(L, 1, &length);
    luaL_checkstring(L, 2);
    size_t init = StartPosition(luaL_optinteger(L, 3, 1), length) - 1;
    if (init > length)
        init = length + 1;
    // Drops the start argument, so the closure's upvalues are subject, pattern and state, in that
    // order.
    lua_settop(L, 2);
    auto* state = static_cast<GmatchState*>(lua_newuserdatauv(L, sizeof(GmatchState), 0));
    state->next = init;
    state->lastMatch = SIZE_MAX;
    lua_pushcclosure(L, GmatchStep, 3);
    return 1;
}

void CheckResultSize(lua_State* L, const std::string& out) {
    // kMemoryLimitBytes comes from MacroSandbox.h; a longer result raises instead of growing
    // further.
    if (out.size() > kMemoryLimitBytes)
        luaL_error(L, "resulting string too large");
}

// The replacement string (argument 3) with %0-%9 and %% expanded.
void AddReplacementString(lua_State* L, Matcher& m, std::string& out, const char* s,
                          const char* e) {
    size_t length = 0;
    const char* text = lua_tolstring(L, 3, &length);
    const char* end = text + length;
    for (const char* p = text; p < end; ++p) {
        if (*p != kEscape) {
            out += *p;
            continue;
        }
        ++p;  // at most the NUL after the text
        // %% is a literal percent and %0 the whole match. %1 to %9 are the captures, where %1
        // without captures is the whole match too.
        if (*p == kEscape) {
            out += kEscape;
        } else if (*p == '0') {
            out.append(s, static_cast<size_t>(e - s));
        } else if (std::isdigit(Byte(*p))) {
            const char* start = nullptr;
            const ptrdiff_t capture = m.Capture(*p - '1', s, e, start);
            // A position capture arrives as an integer on the stack and is written as decimal
            // text.
            if (capture == kPosition) {
                out += std::to_string(lua_tointeger(L, -1));
                lua_pop(L, 1);
            } else {
                out.append(start, static_cast<size_t>(capture));
            }
        } else {
            luaL_error(L, "invalid use of '%c' in replacement string", kEscape);
        }
    }
}

// Adds the replacement of the match s..e; false when the match was kept as it is.
bool AddReplacement(lua_State* L, Matcher& m, std::string& out, const char* s, const char* e,
                    int replacementType) {
    switch (replacementType) {
    case LUA_TFUNCTION: {
        lua_pushvalue(L, 3);
        const int n = m.PushCaptures(s, e);
        lua_call(L, n, 1);
        break;
    }
    case LUA_TTABLE:
        // A table is indexed by the first capture, or by the whole match when there is none.
        m.PushCapture(0, s, e);
        lua_gettable(L, 3);
        break;
    default:
        AddReplacementString(L, m, out, s, e);
        return true;
    }
    // false or nil keeps the original text of the match.
    if (!lua_toboolean(L, -1)) {
        lua_pop(L, 1);
        out.append(s, static_cast<size_t>(e - s));
        return false;
    }
    // lua_isstring also accepts numbers, which lua_tolstring then turns into text.
    if (!lua_isstring(L, -1))
        luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    size_t length = 0;
    const char* value = lua_tolstring(L, -1, &length);
    out.append(value, length);
    lua_pop(L, 1);
    return true;
}

int Gsub(lua_State* L) {
    size_t length = 0, patternLength = 0;
    const char* subject = luaL_checklstring(L, 1, &length);
    const char* p = luaL_checklstring(L, 2, &patternLength);
    const int replacementType = lua_type(L, 3);
    // The default is above any possible count, since a subject of n bytes has at most n + 1 places
    // to match.
    const lua_Integer maxReplacements =
        luaL_optinteger(L, 4, static_cast<lua_Integer>(length) + 1);
    luaL_argexpected(L,
                     replacementType == LUA_TNUMBER || replacementType == LUA_TSTRING ||
                         replacementType == LUA_TFUNCTION || replacementType == LUA_TTABLE,
                     3, "string/function/table");
    Matcher m(L, subject, length, p + patternLength);
    const bool anchor = *p == '^';
    if (anchor)
        ++p;
    std::string out;
    const char* src = subject;
    const char* lastMatch = nullptr;
    lua_Integer n = 0;
    bool changed = false;
    while (n < maxReplacements) {
        m.Reset();
        const char* end = m.Match(src, p);
        // The end check stops an empty match right after a replaced one from being replaced too:
        // gsub("abc", "%w*", "x") gives "x" and 1.
        if (end != nullptr && end != lastMatch) {
            ++n;
            changed = AddReplacement(L, m, out, src, end, replacementType) || changed;
            src = lastMatch = end;
        } else if (src < m.SrcEnd()) {
            // No match here, so the byte is copied unchanged and the search moves on one place.
            out += *src++;
        } else {
            break;
        }
        CheckResultSize(L, out);
        // An anchored pattern gets one attempt only, at the start.
        if (anchor)
            break;
    }
    // When nothing changed, the subject itself is returned without a copy. The count still
    // includes matches kept as they were.
    if (!changed) {
        lua_pushvalue(L, 1);
    } else {
        out.append(src, static_cast<size_t>(m.SrcEnd() - src));
        CheckResultSize(L, out);
        lua_pushlstring(L, out.data(), out.size());
    }
    lua_pushinteger(L, n);
    return 2;
}

}  // namespace

// Overwrites the four fields of the global string table, which must already exist.
void InstallAbortablePatterns(lua_State* L) {
    static const luaL_Reg kFunctions[] = {
        {"find", Find},
        {"match", MatchFunction},
        {"gmatch", Gmatch},
        {"gsub", Gsub},
    };
    lua_getglobal(L, LUA_STRLIBNAME);
    for (const luaL_Reg& f : kFunctions) {
        lua_pushcfunction(L, f.func);
        lua_setfield(L, -2, f.name);
    }
    lua_pop(L, 1);
}
