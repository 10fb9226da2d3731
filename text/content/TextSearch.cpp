#include "text/content/TextSearch.h"

#include "Core/Object/CharSet.h"
#include "text/content/CharClasses.h"

namespace iw {

namespace {

bool DoubleByte(char16_t c) { return IsDoubleByteMode() && c > 0xFF; }

// The find or replace text's bytes as 16-bit characters.
std::u16string Widen(std::string_view text) {
    if (IsDoubleByteMode())
        return MultiByteToWChars(text, GetSystemCharset());
    return BytesToWChars(text);
}

// A lower-case byte of the Western code page.
uint8_t LowerByte(uint8_t b) {
    if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7))
        return static_cast<uint8_t>(b + 32);
    switch (b) {
        case 0x8A: return 0x9A;  // S caron
        case 0x8C: return 0x9C;  // OE
        case 0x8E: return 0x9E;  // Z caron
        case 0x9F: return 0xFF;  // Y diaeresis
        default: return b;
    }
}

// White space as the codes see it: the spaces outside the printable ASCII
// characters.
bool IsSearchSpace(char16_t c) { return !(c >= 33 && c <= 127) && IsSpaceChar(c); }

// The character a code stands for in the find text; 0 for the class codes
// (w, @, *, #), which match by class.
char16_t CodeCharacter(char16_t letter) {
    switch (letter) {
        case 't': return 9;
        case 'p': return 13;
        case 'd': return 11;
        case 'n': return 0x2028;
        case 'S': return 160;
        case 'M': return 0x2003;
        case 'N': return 0x2002;
        case 'T': return 0x2009;
        case '-': return 31;
        case 'u': return IsDoubleByteMode() ? char16_t(0x2014) : letter;
        case 'v': return IsDoubleByteMode() ? char16_t(0x2013) : letter;
        case 'w': case '@': case '*': case '#': return 0;
        default: return letter;
    }
}

// Whether the text character belongs to the class of a code.
bool InClass(char16_t letter, char16_t c) {
    switch (letter) {
        case 'w': return IsSearchSpace(c) && c != 11 && c != 13 && c != 0x2028;
        case '@': return true;
        case '*': return IsWordChar(c);
        case '#': return IsDigitChar(c);
        default: return c == CodeCharacter(letter);
    }
}

// The pattern matched at the start of text: the characters taken, or -1.
int32_t MatchAt(std::u16string_view pattern, std::u16string_view text, bool matchCase) {
    size_t p = 0, i = 0;
    while (p < pattern.size()) {
        if (i >= text.size())
            return -1;
        const char16_t pc = pattern[p];
        if (pc == '^' && p + 1 < pattern.size() && pattern[p + 1] != 0 && !DoubleByte(pattern[p + 1])) {
            const char16_t letter = pattern[p + 1];
            const char16_t c = text[i];
            if (letter == 'w' && c == ' ' && i + 1 < text.size() && !IsSearchSpace(text[i + 1]))
                return -1;  // one space between words is not a run of white space
            if (!InClass(letter, c))
                return -1;
            ++i;
            if (letter == 'w')
                while (i < text.size() && InClass(letter, text[i]))
                    ++i;
            p += 2;
            continue;
        }
        const char16_t c = text[i];
        if (matchCase || DoubleByte(pc) || DoubleByte(c)) {
            if (c != pc)
                return -1;
        } else if (FoldSearchCase(c) != pc) {
            return -1;
        }
        ++p;
        ++i;
    }
    return static_cast<int32_t>(i);
}

}  // namespace

char16_t FoldSearchCase(char16_t c) {
    if (c >= 256)
        return c;
    const uint8_t byte = WCharToByte(c);
    const uint8_t lower = LowerByte(byte);
    if (lower == byte)
        return c;
    char16_t back = 0;
    BytesToWChars(&lower, &back, 1);
    return back;
}

bool IsSearchWordSeparator(char16_t c) {
    if (DoubleByte(c))
        return true;
    return !IsWordChar(c) && !IsDigitChar(c);
}

std::u16string EncodeFindPattern(std::string_view findText, bool matchCase) {
    std::u16string pattern = Widen(findText);
    if (matchCase)
        return pattern;
    bool afterCaret = false;
    for (char16_t& c : pattern) {
        if (!afterCaret && c < 256)
            c = FoldSearchCase(c);
        // A caret makes the next character a code letter, which keeps its
        // case; "^^" is a caret code, so the caret after it is a letter.
        afterCaret = !afterCaret && c == '^';
    }
    return pattern;
}

std::u16string EncodeReplacement(std::string_view replaceText) {
    const std::u16string chars = Widen(replaceText);
    std::u16string out;
    for (size_t i = 0; i < chars.size(); ++i) {
        if (chars[i] != '^') {
            out += chars[i];
            continue;
        }
        if (i + 1 >= chars.size())
            break;  // a caret at the end inserts nothing
        const char16_t letter = chars[++i];
        const char16_t code = CodeCharacter(letter);
        out += code ? code : letter;
    }
    return out;
}

bool FindInText(std::u16string_view pattern, std::u16string_view text, bool matchCase, bool wholeWords,
                int32_t* start, int32_t* length) {
    const size_t n = text.size();
    size_t s = 0;
    while (s < n) {
        const int32_t taken = pattern.empty() ? -1 : MatchAt(pattern, text.substr(s), matchCase);
        if (taken > 0) {
            const size_t end = s + size_t(taken);
            if (!wholeWords || end == n || IsSearchWordSeparator(text[end])) {
                *start = static_cast<int32_t>(s);
                *length = taken;
                return true;
            }
        }
        if (wholeWords)
            while (s < n && !IsSearchWordSeparator(text[s]))
                ++s;
        ++s;
    }
    return false;
}

std::string ShortenedFindText(std::string_view findText) {
    if (!IsDoubleByteMode()) {
        if (findText.size() <= 20)
            return std::string(findText);
        return std::string(findText.substr(0, 17)) + "...";
    }
    // Count characters, a lead byte and its trail byte being one.
    size_t characters = 0, cut = 0;
    for (size_t i = 0; i < findText.size(); ++characters) {
        if (characters == 17)
            cut = i;
        i += IsLeadByte(static_cast<uint8_t>(findText[i])) && i + 1 < findText.size() ? 2 : 1;
    }
    if (characters <= 20)
        return std::string(findText);
    return std::string(findText.substr(0, cut)) + "...";
}

}  // namespace iw
