#pragma once
// The codes of characters in right-to-left fonts. Such a font shows the
// bytes of its code page (1255 for Hebrew, 1256 for Arabic); the styled text
// keeps most of its characters in the symbol range (0xF100 + the byte),
// while text typed into a Unicode control arrives as the Unicode letters
// themselves. These functions read either form as the byte it stands for
// and give the Unicode character a byte shows.

#include <cstdint>

namespace iw {

// The byte a character in a right-to-left font stands for: the low byte of
// a symbol-range character (0xF100..0xF1FF), an ASCII character itself, or
// the character's byte in the code page; -1 when the code page lacks it.
int32_t RightToLeftCodeOf(char16_t c, bool arabic);
// The Unicode character of a code-page byte; 0 where the code page defines
// none.
char16_t RightToLeftUnicodeOf(uint8_t code, bool arabic);
// A character as a Unicode control shows it: a symbol-range character as
// the Unicode character of its byte (unchanged where the code page defines
// none), every other character unchanged.
char16_t RightToLeftShownChar(char16_t c, bool arabic);

}  // namespace iw
