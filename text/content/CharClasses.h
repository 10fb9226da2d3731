#pragma once
// Character classes of the text engine: spaces, break characters,
// punctuation, digits, letters and capitals, and the Latin case table that
// case changes and capital tests use. All take the program's 16-bit
// characters; the right-to-left additions apply only in that edition.

#include <cstdint>

namespace iw {

// 9, 11, 13, 32, en, em and thin space, line separator (0xF1A0 in the
// right-to-left edition).
bool IsSpaceChar(char16_t c);
// 9, 11, 13, 31, 32, full stop and soft hyphen (0xF1A0 instead of the soft
// hyphen in the right-to-left edition).
bool IsWordBreakChar(char16_t c);
// A line may break after it: 9, 11, 13, 31, 32, hyphen, en, em and thin
// space, em dash, line separator (0xF1A0 in the right-to-left edition).
bool IsLineBreakChar(char16_t c);
bool IsPunctuation(char16_t c);
bool IsDigitChar(char16_t c);
// Whole-word matching: letters and every character that is neither a
// digit, a space, a word break nor punctuation.
bool IsWordChar(char16_t c);
bool IsUpperCaseChar(char16_t c);
// Letters for word finding and case changes: ASCII letters and, from 0xC0
// on, every character that is not a space, punctuation, a digit, the
// multiplication or division sign, or in the general punctuation block.
bool IsLetterChar(char16_t c);

// The Latin case table: 137 (upper, lower) pairs, then the end (0, 0).
struct CasePair {
    char16_t upper;
    char16_t lower;
};
const CasePair* LatinCaseTable();
inline constexpr int kLatinCasePairs = 137;

char16_t ToLowerLatin(char16_t c);
// The upper-case partner; the lower-case letters of the digraph triples
// (454, 457, 460, 499) answer the first of their pairs.
char16_t ToUpperLatin(char16_t c);
bool IsUpperLatin(char16_t c);
// ASCII and the Latin case table together.
char16_t ToUpperChar(char16_t c);
char16_t ToLowerChar(char16_t c);

}  // namespace iw
