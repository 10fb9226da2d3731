#pragma once
// The program's user-visible texts and other resources of the language
// resource library: every command name, message and standard name is an
// item of a numbered string list held there. The library is the resource
// module of the chosen language (resources/lang/<language>), opened on first
// use unless the application installed one.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace plat {
class Module;
struct ResId;
}  // namespace plat

namespace iw {

// Longest text of a list item (the 260-character buffers of the callers).
inline constexpr size_t kListStringMax = 259;

// The language library: the one installed, else the English module opened
// now; null when it cannot be opened.
const plat::Module* GetLanguageModule();
// Installs the library (null: the next use opens the default again).
void SetLanguageModule(std::unique_ptr<plat::Module> module);

// The data of a resource of the language library; null when the library or
// the resource is missing.
const std::string* FindLanguageResource(const plat::ResId& type, const plat::ResId& id);

// Item n (1-based) of a string list of the language library, at most 259
// characters; empty when the item does not exist. Raises -108 when the list
// does not exist.
std::string LoadLanguageListString(int32_t list, int32_t item);
// Makes the language library the source of the application's string lists
// (LoadListString, AppResources.h).
void InstallLanguageStrings();

// --- Text tokens: blank-separated tokens, numbers and parenthesised groups
// of the small text formats (structured comments of placed PostScript,
// printer-setup lines, the plug-in enable list). Positions are offsets
// into the text; a token is at most kListStringMax characters (the
// 260-character buffers of the formats): a longer run is cut there but
// still consumed to its end, so the position after it is right.

// Tab, line feed, carriage return and space; nothing else.
bool IsBlankChar(char c);
// The first position at or after at that is not blank (the end of the text
// when all are blank).
size_t SkipBlanks(std::string_view text, size_t at = 0);
// Skips blanks, then copies the run of non-blank characters into token (cut
// at 259); answers the position just after the run (at the blank or the
// end). An all-blank rest gives an empty token at the end.
size_t NextToken(std::string_view text, size_t at, std::string* token);
// The next token as a number in the C form whatever the locale (an
// optional sign, digits, a point, an exponent, "inf" or "nan"), read from
// its start as far as it is a number; a token that does not begin with one
// leaves value unchanged. Answers the position after the token.
size_t ReadNextDouble(std::string_view text, size_t at, double* value);
// When the text begins with the prefix, the position just after it; else
// npos (also when the text is shorter than the prefix).
size_t MatchPrefix(std::string_view text, std::string_view prefix);
// The contents of the first parenthesised group from at: text before the
// first opening parenthesis is skipped, the outer parentheses are not
// copied, nested groups keep theirs. A closing parenthesis before any
// opening one ends the reading with an empty text; without a closing one
// everything after the opening one is copied. Answers the position after
// the closing parenthesis (or the end). The text is cut at 259 characters.
size_t CopyParenthesized(std::string_view text, size_t at, std::string* out);

}  // namespace iw
