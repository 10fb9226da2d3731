#pragma once
// The double-byte code pages of the East-Asian editions, as our own tables:
// Shift-JIS (character set 128), Hangul (129), GB2312 (134) and Big5 (136).
// They answer the lead-byte test and the conversion between a two-byte code
// and its Unicode character, which the text boundary of the platform layer
// needs. Single-byte characters are not covered here.

#include <cstdint>

namespace iw {

inline constexpr int kCharsetAnsi = 0;
inline constexpr int kCharsetShiftJis = 128;
inline constexpr int kCharsetHangul = 129;
inline constexpr int kCharsetGb2312 = 134;
inline constexpr int kCharsetBig5 = 136;

// True for 128, 129, 134 and 136.
bool IsDbcsCharset(int charset);
// Whether byte starts a two-byte character in the character set's code page
// (false for every byte of a single-byte character set).
bool IsDbcsLeadByteEx(int charset, uint8_t byte);
// The Unicode character of a two-byte code (lead << 8 | trail); 0 when the
// code page maps none or the set is not double-byte.
char16_t CodePageToUnicode(int charset, uint16_t code);
// The two-byte code of a Unicode character; 0 when the code page has none.
uint16_t UnicodeToCodePage(int charset, char16_t ch);

}  // namespace iw
