/*
 * Turns a macro's raw bytes into a wxString and trims its texts for display. Decoding checks each
 * sequence at its lead byte; prompts are capped in characters, lines and word length, and the
 * console and last-chars helpers drop text from the front.
 */
#include "scripting/MacroText.h"

namespace {

// The length of the valid UTF-8 sequence at text[i], or 0 when none begins there (a stray
// continuation byte, an overlong form, a surrogate, a code point above U+10FFFF, a cut-off end).
size_t ValidUtf8Length(const std::string& text, size_t i, wxUint32& codePoint) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    size_t length = 0;
    wxUint32 min = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, min = 0x80, codePoint = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, min = 0x800, codePoint = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, min = 0x10000, codePoint = lead & 0x07;
    } else {
        return 0;
    }
    // Checked before any continuation byte is read, so a sequence cut off by the end of the text
    // returns 0 instead of reading past it.
    if (i + length > text.size())
        return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (byte(i + k) & 0x3F);
    }
    // For example, C0 80 decodes to 0, below 0x80, so it is overlong; ED A0 80 decodes to 0xD800,
    // a surrogate.
    if (codePoint < min || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

}  // namespace

wxString FromMacroUtf8(const std::string& text) {
    wxString out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        wxUint32 codePoint = 0;
        const size_t length = ValidUtf8Length(text, i, codePoint);
        out += wxUniChar(length == 0 ? 0xFFFD : codePoint);
        // An invalid byte advances one byte only, so the next byte is tried as a lead: E2 28 gives
        // U+FFFD then '('.
        i += length == 0 ? 1 : length;
    }
    return out;
}

wxString LastChars(const wxString& text, size_t maxChars) {
    if (text.length() <= maxChars)
        return text;
    // The result is maxChars + 3 characters long.
    return "..." + text.Right(maxChars);
}

size_t ConsoleCut(const wxString& console, size_t addedChars, size_t keepChars) {
    if (addedChars >= keepChars)
        return console.length();
    const size_t keep = keepChars - addedChars;
    if (console.length() <= keep)
        return 0;
    // The search starts at the first character that would be kept: with 10 characters and keep 4
    // it starts at index 6, and a newline at 7 gives 8, leaving 2.
    const size_t lineEnd = console.find('\n', console.length() - keep);
    return lineEnd != wxString::npos ? lineEnd + 1 : console.length();
}

wxString PromptText(const wxString& text) {
    wxString out;
    size_t lines = 1, word = 0, taken = 0;
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it, ++taken) {
        const wxUniChar c = *it;
        // taken counts input characters already copied, not inserted breaks; a newline arriving on
        // the last allowed line cuts instead of opening another.
        if (taken == kPromptChars || (c == '\n' && lines == kPromptLines))
            return out + "...";
        if (c == '\n') {
            ++lines;
            word = 0;
        } else if (c == ' ' || c == '\t') {
            word = 0;
        } else if (++word > kPromptWordChars) {
            if (lines == kPromptLines)
                return out + "...";
            out += '\n';
            ++lines;
            word = 1;
        }
        out += c;
    }
    return out;
}
