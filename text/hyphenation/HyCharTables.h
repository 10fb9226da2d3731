// The character sets of the hyphenation dictionaries. Set 1 is laid out
// like code page 850 (0x89 e with diaeresis, 0xFA the middle dot), sets 2
// to 5 like the Windows code pages 1251, 1250, 1253 and 1254.
//
// Class bits: 0x04 lower-case letter, 0x08 upper-case letter, 0x10 letter
// without case, 0x20 digit, 0x40 ASCII letter, 0x02 apostrophe and hyphen,
// 0x01 other punctuation. The middle dot counts with the apostrophes and
// hyphens, so that Catalan can break at it. A code is a letter when any of
// 0x1C is set.
#pragma once

#include <cstdint>

namespace iw::hy {

inline constexpr int kHyCharSetCount = 5;
inline constexpr uint8_t kHyLower = 0x04;
inline constexpr uint8_t kHyUpper = 0x08;
inline constexpr uint8_t kHyCaseless = 0x10;
inline constexpr uint8_t kHyDigit = 0x20;
inline constexpr uint8_t kHyAscii = 0x40;
inline constexpr uint8_t kHyJoiner = 0x02;
inline constexpr uint8_t kHyPunct = 0x01;
inline constexpr uint8_t kHyLetter = 0x1C;

extern const uint8_t kHyCtype[kHyCharSetCount][256];
extern const uint8_t kHyToLower[kHyCharSetCount][256];
extern const uint8_t kHyToUnacc[kHyCharSetCount][256];
// The Unicode character of each code (0: none).
extern const uint16_t kHyUnicode[kHyCharSetCount][256];
// Windows-1252, the 8-bit text the composer hands over.
extern const uint16_t kCp1252Unicode[256];

}  // namespace iw::hy
