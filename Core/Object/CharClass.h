#pragma once
// Character classes and spacing for double-byte text: a composition class
// per character (brackets, dots, small kana, spaces...), the extra space the
// Japanese composer puts between two characters, and the class-pair table
// the line breaker reads. Characters are in their stored form (double-byte
// characters as their two bytes).

#include <cstdint>

namespace iw {

// Composition classes.
namespace charclass {
inline constexpr uint8_t kLineEnd = 1;
inline constexpr uint8_t kTab = 2;
inline constexpr uint8_t kBreakMark = 3;       // U+F005
inline constexpr uint8_t kSingleByte = 0x20;   // ordinary single-byte character
inline constexpr uint8_t kDoubleByte = 0x21;   // ordinary double-byte character
inline constexpr uint8_t kOpening = 0x22;      // opening brackets and quotes
inline constexpr uint8_t kClosing = 0x23;      // closing brackets and quotes, commas
inline constexpr uint8_t kSmall = 0x24;        // small kana, sound and iteration marks
inline constexpr uint8_t kExclamation = 0x25;  // exclamation and question marks
inline constexpr uint8_t kMiddleDot = 0x26;    // middle dots, colons, semicolons
inline constexpr uint8_t kFullStop = 0x27;
inline constexpr uint8_t kDash = 0x28;         // dashes and leaders
inline constexpr uint8_t kSign = 0x29;         // currency, wave dash, at, circled numbers
inline constexpr uint8_t kUnit = 0x2A;         // degree, prime, Celsius, percent
inline constexpr uint8_t kIdeographicSpace = 0x2B;
inline constexpr uint8_t kSpace = 0x2C;
inline constexpr uint8_t kProlonged = 0x2F;    // counts as 0x21 for spacing
}  // namespace charclass

// Flag word bits the composer reads.
inline constexpr uint16_t kCharFlagHalfWidth = 0x0010;  // counts as class 0x20 for spacing

// Spacing settings the composer passes.
struct DbcsSpacing {
    uint8_t apply = 0;   // spacing is computed only when set
    uint8_t modeA = 0;   // 1: custom amount for kind-2 pairs
    uint8_t modeB = 0;   // 1: custom amount for kind-1 pairs
    int32_t customA = 0; // 16.16 fraction of the em
    int32_t customB = 0;
};

// The class of ch (in the low byte of the result) and its flag word (0
// unless the character has one). ordinary: the marked punctuation of
// Shift-JIS counts as an ordinary double-byte character.
int32_t GetCharClass(char16_t ch, bool ordinary, uint16_t* flagWord);
// The line breaker's value for a pair of classes; class 3 counts as 0x20;
// 0 when either class is below 0x20 (or outside the table).
int32_t ClassPairValue(int32_t leftClass, int32_t rightClass);
// The additional space between two characters as a 16.16 fraction of the
// em; 0 outside the Japanese edition.
int32_t CharSpacing(char16_t left, char16_t right, const DbcsSpacing& settings);
// In the Japanese edition, for a character of 256 or above whose class is
// 0x22..0x27, the adjustments (1/4096 em) before and after it; else 0.
void BracketAdjust(char16_t ch, int32_t cls, int32_t* before, int32_t* after);

}  // namespace iw
