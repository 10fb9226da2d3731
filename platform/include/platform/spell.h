// The spelling-checker kit: a session of lexicons checked together,
// Hunspell dictionaries as the compressed lexicons and word lists of our
// own (text lexicons) for the user dictionary and the session's lists.
//
// Texts are Windows-1252 bytes; each Hunspell dictionary's own encoding is
// the adapter's business. Calls on a dead session or lexicon answer
// kSpellErrBadId and change nothing.
//
// Lexicon files:
// - a text lexicon (".tlx") is a list of entries, one a line (LF or CRLF):
//   the word, or the word, a tab and its replacement (a change-all pair).
//   An optional first line "#language N" gives the kit's language number
//   (30840, every language, without it). Entries of more than
//   kSpellMaxWord bytes, and lines with control bytes, are dropped on
//   reading.
// - an installed Hunspell dictionary (an ".aff" beside a ".dic") is a
//   compressed lexicon; its language comes from the file name ("en_US" is
//   24941 "am", "de_DE" 26469 "ge" ...). It is loaded on its first check.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

inline constexpr int32_t kSpellMaxWord = 80;
inline constexpr uint16_t kSpellAnyLanguage = 30840;
inline constexpr int32_t kLexFormatCompressed = 0, kLexFormatText = 1;

// Negative results.
inline constexpr int32_t kSpellErrBadId = -1, kSpellErrFile = -2, kSpellErrFormat = -3, kSpellErrFull = -8;

// Check results (bits as the kit reports them).
inline constexpr int32_t kSpellOk = 0, kSpellMisspelled = 1, kSpellChangeAll = 2, kSpellUncapped = 8,
                         kSpellDoubled = 128;

// Options.
inline constexpr uint32_t kSpellOptIgnoreNumbers = 4, kSpellOptIgnoreCaps = 8, kSpellOptReportCase = 16,
                          kSpellOptReportDoubled = 256, kSpellOptSplitElisions = 2048,
                          kSpellOptSplitCompounds = 4096, kSpellOptIgnoreAddresses = 0x40000;

// A text lexicon's stored form, read from bytes; false (out untouched) for
// a header whose number is not a language number. Bad lines are dropped.
struct TextLexicon {
    uint16_t language = kSpellAnyLanguage;
    // word, replacement (empty for a word that is accepted)
    std::vector<std::pair<std::string, std::string>> entries;
};
bool parseTextLexicon(std::string_view bytes, TextLexicon* out);
std::string formatTextLexicon(const TextLexicon& lexicon);

// The kit's language number of a Hunspell dictionary's name ("en_US",
// "de_DE_frami" ...), 0 for a language the kit does not know.
uint16_t spellLanguageOfDictionary(std::string_view stem);

// The folders searched for installed Hunspell dictionaries: $DICPATH
// (colon-separated) when set, else /usr/share/hunspell and
// /usr/local/share/hunspell.
std::vector<std::string> spellDictionaryFolders();
// The lexicon files of a folder (".tlx" and ".clx", extension in either
// case, names longer than 4 characters), then, when installed is set, the
// ".dic" files of the dictionary folders that have an ".aff" beside them.
// Sorted by name within each folder.
std::vector<std::string> spellLexiconFiles(const std::string& folder, bool text, bool compressed, bool installed);

int32_t spellOpenSession();
// A lexicon number, or a negative result.
int32_t spellOpenLex(int32_t session, const std::string& path);
// A new empty text lexicon; an empty path makes a temporary one, otherwise
// the file is written at once (and at every change).
int32_t spellCreateLex(int32_t session, const std::string& path, uint16_t language);
int32_t spellGetLexInfo(int32_t session, int32_t lex, int32_t* size, int32_t* format, uint16_t* language);
int32_t spellCloseLex(int32_t session, int32_t lex);
int32_t spellClearLex(int32_t session, int32_t lex);
// The entries separated by NUL, a tab before a replacement.
int32_t spellGetLex(int32_t session, int32_t lex, std::string* contents);
// action 'i' (accept the word) or 'a' (change it to the replacement); a
// word longer than kSpellMaxWord answers kSpellErrFormat. Only text
// lexicons take words.
int32_t spellAddToLex(int32_t session, int32_t lex, std::string_view word, char action,
                      std::string_view replacement);
int32_t spellSetOption(int32_t session, uint32_t option, uint32_t value);
uint32_t spellGetOption(int32_t session, uint32_t option);

// Checks the words of text from *cursor on; at a problem *cursor is the
// word's offset, word holds it and, for kSpellChangeAll, replacement its
// replacement. kSpellOk at the end of the text.
int32_t spellCheckString(int32_t session, std::string_view text, int32_t* cursor, std::string* word,
                         std::string* replacement);
// The first word of a text (the kit's block word), its offset in *position;
// false when the text has none.
bool spellFirstWord(int32_t session, std::string_view text, int32_t* position, std::string* word);
// The suggestions of the open lexicons for a word, best first, at most
// maxCount: a change-all replacement, then the dictionaries' suggestions
// in their order, except that those which only swap two neighbouring
// letters of the word come first. The scores are non-zero for the entries
// given. depth is the kit's search effort (the dictionaries' own search
// ignores it).
int32_t spellSuggest(int32_t session, std::string_view word, int32_t depth, std::vector<std::string>* list,
                     std::vector<int16_t>* scores, int32_t maxCount);

// The word breaking of the checker: the offsets and lengths of the words
// of a text, as checks see them.
struct SpellWord {
    int32_t offset = 0, length = 0;
};
std::vector<SpellWord> spellWords(int32_t session, std::string_view text);

}  // namespace plat
