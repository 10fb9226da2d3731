// The hyphenation library: one language's dictionary of compressed
// hyphenation patterns and exceptions, and the points it gives a word, one
// code per character (the code at i concerns the break between characters
// i and i + 1). Words are 8-bit texts in the dictionary's character set
// (HyCharTables.h); the caller converts.
//
// Point codes: 0 no break; low nibble 4 a point, 5 a good point, 6 a poor
// point; the high nibble names the language rule that marked the point.
// Codes of 16 and above are removed by HyCheckPoints.
//
// A dictionary file is checked while it opens: every table size and block
// offset must lie inside the file (code 3). A block whose key runs past 63
// characters, whose values fall outside the word or whose stream runs off
// its page gives the word no points.
#pragma once

#include <cstdint>

namespace iw {

struct HyHandle;

inline constexpr int32_t kMaxHyphenWord = 64;  // MAXHWORD: 63 characters and a NUL
inline constexpr int32_t kHyPageSize = 1024;
inline constexpr int32_t kHyLanguageCount = 28;
inline constexpr int32_t kHyBoundary = 0x60;

// HyOpen error codes.
inline constexpr int32_t kHyErrMemory = 1;
inline constexpr int32_t kHyErrOpen = 2;
inline constexpr int32_t kHyErrRead = 3;
inline constexpr int32_t kHyErrMagic = 4;
inline constexpr int32_t kHyErrFormat = 5;
inline constexpr int32_t kHyErrLanguage = 6;

// Opens the dictionary whose language section starts at firstPage (1,024-
// byte units). Null with *error set on failure, nothing left open; a null
// path or error pointer gives null without a code.
HyHandle* HyOpen(const char* path, int32_t firstPage, int32_t* error);
void HyClose(HyHandle* handle);
// Fills one code per character of word (NUL-terminated); codes past the
// 63rd character are cleared. Answers the number of non-zero codes; 0 for a
// null argument, a word without letters, an unreadable page or a damaged
// block.
int32_t HyHyphenate(const uint8_t* word, uint8_t* points, HyHandle* handle);
// Clears every code of 16 or more and answers the number of codes left.
int32_t HyCheckPoints(const uint8_t* word, uint8_t* points);
// Regrades the points (4 into 5 or 6) by the language's ranking; never
// turns a point into a non-point or the reverse.
void HyRankPoints(const uint8_t* word, uint8_t* points, HyHandle* handle);

// The language table: ids 1 to 28.
const char* HyLanguageName(int32_t id);
const char* HyLanguageFileStem(int32_t id);
// The id whose stem, then upper-case name, then name equals text ignoring
// case; 0 for none or null.
int32_t HyLanguageId(const char* text);
bool HyLanguageSupported(int32_t id);
// The character set (1 to 5) of a language; 0 outside the table.
int32_t HyLanguageCharSet(int32_t id);
// The language of an open dictionary.
int32_t HyHandleLanguage(const HyHandle* handle);

}  // namespace iw
