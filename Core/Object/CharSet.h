#pragma once
// Conversions between the program's 16-bit characters and 8-bit text:
// the ANSI code page of the interface and fonts (with the program's own
// mapping outside it), Mac Roman (the bytes of 8-bit strings), and the
// double-byte code pages of the East-Asian editions; the Symbol font's
// encoding; double-byte-safe helpers for paths.
//
// In double-byte mode (edition code 1..4) a double-byte character is stored
// as its two bytes (lead << 8 | trail) and Shift-JIS half-width katakana as
// 0x80A1..0x80DF; these 16-bit values are not Unicode.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Core/Object/CodePage.h"

namespace iw {

// --- Edition and character set (process state, see Runtime)
// 0 none, 1 Japanese, 2 Traditional Chinese, 3 Simplified Chinese, 4 Korean.
int GetEditionCode();
// Stores the edition code (values outside 0..4 become 0). PrepareDbcsTables
// is a separate start-up step.
void SetEditionCode(int code);
bool IsDoubleByteMode();
bool IsJapaneseEdition();
bool IsRightToLeftEdition();
void SetRightToLeftEdition(bool on);
// The character set of the system font (128, 129, 134, 136 double-byte).
int GetSystemCharset();
void SetSystemCharset(int charset);
// The lead-byte test of the active code page (the system character set's).
bool IsLeadByte(uint8_t byte);
// At start-up, in double-byte mode: the bullet 0xA5 that stands for a
// character without a Mac Roman byte becomes "*" (upper half of the table).
void PrepareDbcsTables();

// --- Private characters: 16-bit values that stand for one 8-bit value
bool IsPrivateChar(char16_t ch);
char16_t MakePrivateChar(uint8_t byte);

// --- ANSI
void BytesToWChars(const uint8_t* bytes, char16_t* out, size_t count);
void WCharsToBytes(const char16_t* chars, uint8_t* out, size_t count);
uint8_t WCharToByte(char16_t ch);
std::u16string BytesToWChars(std::string_view bytes);
std::string WCharsToBytes(std::u16string_view chars);

// --- Mac Roman
void RomanBytesToWChars(const uint8_t* bytes, char16_t* out, size_t count);
void WCharsToRomanBytes(const char16_t* chars, uint8_t* out, size_t count);
std::u16string RomanBytesToWChars(std::string_view bytes);
std::string WCharsToRomanBytes(std::u16string_view chars);

// --- Double-byte code pages
// Bytes to 16-bit characters; answers the number of characters written
// (at most byteCount).
size_t MultiByteToWChars(const uint8_t* text, char16_t* out, size_t byteCount, int charset);
std::u16string MultiByteToWChars(std::string_view text, int charset);
// One character to one or two bytes; answers whether two were written.
bool WCharToMultiByte(char16_t ch, uint8_t out[2], int charset);
// The double-byte form of a typographic character (quotes, daggers, maths
// signs...) in the character set; private characters answer their low byte;
// others "*".
char16_t DbcsCharForSpecial(char16_t ch, int charset);
// En and em dashes to the character set's dashes; other characters unchanged.
char16_t DashToDbcs(char16_t ch, int charset);
// Vertical-form codes 0xEB41..0xEDFE move down by 0x6A00.
char16_t VerticalToDbcs(char16_t ch);
// In-place conversions between the private characters of the running
// program and their stored form in the oldest documents.
void PrivateToStored(char16_t* chars, size_t count);
void StoredToPrivate(char16_t* chars, size_t count);

// --- The Unicode boundary (platform layer): a Unicode character to the
// program's 16-bit form in the running edition, and back.
char16_t UnicodeToStoredChar(char16_t unicode);
char16_t StoredCharToUnicode(char16_t ch);
// Unicode text to the bytes of the edition's code page: the ANSI bytes in a
// single-byte edition, one or two bytes a character in a double-byte one.
std::string UnicodeToEditionBytes(std::u16string_view unicode);

// --- Symbol font
// The Symbol-font index of a character the ANSI code page cannot show; 0
// for characters below 256, for those WCharsToBytes represents, and for
// those the Symbol font lacks.
uint8_t SymbolCharIndex(char16_t ch);
// The character at a Symbol-font byte (0 where the font has none).
char16_t SymbolByteToWChar(uint8_t byte);

// --- Bytes and paths
bool IsWhiteSpace(uint8_t byte);
// The last occurrence of ch in text that is not the trail byte of a
// double-byte character; null when none.
const char* StrRChrDbcs(const char* text, char ch);
// Appends "\" unless the path is empty or already ends with a backslash of
// its own (not a trail byte); answers whether one was appended.
bool AppendBackslash(std::string& path);
// True when text[position] is a backslash and the byte before it is not a
// lead byte.
bool IsBackslashAt(std::string_view text, size_t position);

// Neutral forms of per-character font hooks of the text code.
char16_t CharInfoStub(intptr_t value, char16_t ch, intptr_t ignored, intptr_t* out);
inline char16_t CharIdentity(char16_t ch) { return ch; }

}  // namespace iw
