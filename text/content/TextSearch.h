#pragma once
// The matching of find and replace: a find text with its caret codes turned
// into a pattern, the pattern matched over a text's 16-bit characters (case
// folded or not, whole words or not), and a replace text turned into the
// characters it inserts.
//
// Caret codes (the letter after the caret keeps its case):
//   ^t tab, ^p paragraph end (13), ^d line break (11), ^n U+2028,
//   ^S non-breaking space, ^M em space, ^N en space, ^T thin space,
//   ^- character 31, ^u em dash and ^v en dash (double-byte editions only),
//   ^w a run of white space (inserts "w"), ^@ any character, ^* any letter,
//   ^# any digit (each inserts its own sign), ^x the character x itself
//   (^^ a caret); a caret at the end matches a caret and inserts nothing.

#include <cstdint>
#include <string>
#include <string_view>

namespace iw {

// Find and replace texts of this many bytes or more are refused.
inline constexpr size_t kSearchTextLimit = 260;

// The find text's 8-bit characters (the system code page, double-byte pairs
// in the double-byte editions) as the pattern the matcher reads: unless case
// matters, every character below 256 that does not follow a caret is case
// folded.
std::u16string EncodeFindPattern(std::string_view findText, bool matchCase);
// The characters the replace text inserts, its caret codes resolved.
std::u16string EncodeReplacement(std::string_view replaceText);

// A character taken to the code page, lower-cased there and brought back
// (characters from 256 on unchanged).
char16_t FoldSearchCase(char16_t c);
// Whole-word matching's separators: neither a letter nor a digit (and every
// double-byte character in the double-byte editions).
bool IsSearchWordSeparator(char16_t c);

// The first match of pattern in text: true with its start and length
// (at least one character). With wholeWords a match starts at the text's
// start or after a separator and ends at the text's end or before one.
bool FindInText(std::u16string_view pattern, std::u16string_view text, bool matchCase, bool wholeWords,
                int32_t* start, int32_t* length);

// The find text as the end-of-search report shows it: up to 20 characters
// as they are, a longer one cut to its first 17 characters and "...".
std::string ShortenedFindText(std::string_view findText);

}  // namespace iw
