#pragma once
// The spelling service: the session of the spelling-checker kit
// (platform/spell.h), the spelling languages its lexicons cover, the
// lexicons of the current language (opened on the first check or
// suggestion, closed when the language changes), checks of a text piece by
// piece with the sentence-start capital check, suggestions, the session's
// ignore-all and change-all lists, the user dictionary and its editor.
//
// Texts are Windows-1252 bytes. Main thread only.
//
// Lexicons: the ".tlx"/".clx" files of the language folder and the
// installed Hunspell dictionaries (each ".dic" with its ".aff"), whose
// language comes from the file name. The user dictionary is a text lexicon,
// "userdic.tlx" in the user folder while "SpellUserDict" is "::".

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace iw {

// The kit's language numbers (two characters, high byte first).
inline constexpr uint16_t kSpellLangUsEnglish = 24941, kSpellLangBritish = 25202, kSpellLangGerman = 26469,
                          kSpellLangFrench = 26226, kSpellLangItalian = 26996, kSpellLangAny = 30840;
inline constexpr int32_t kMaxSpellingLanguages = 20, kMaxMainLexicons = 10;
// Longest word of the session lists (79 characters and a NUL), and of the
// user dictionary's editor (80).
inline constexpr int32_t kMaxListWord = 79, kMaxEditorWord = 80;

// Results of CheckSpelling.
inline constexpr int32_t kSpellNoProblem = 0, kSpellQuestioned = 1, kSpellDoubledWord = 2,
                         kSpellMissingCapital = 3, kSpellKitError = -1;
// Sentence states.
inline constexpr int32_t kSentenceStart = 4, kSentenceInside = 5, kSentenceAfterChange = 6;

// True when at least one spelling language is available. The first call
// opens the session, finds the languages of the lexicon files and reads
// "SpellUserDict"; later calls only answer whether the session is open.
bool InitSpelling();
bool SpellingAvailable();
int32_t SpellingLanguageCount();
// False and empty past the end.
bool GetSpellingLanguageName(int32_t index, std::string* name);
// False (and empty) for a code outside the table of 20.
bool SpellingLanguageName(uint16_t code, std::string* name);
// 0 for a name that is not one of the 20 (compared exactly).
uint16_t SpellingLanguageCode(std::string_view name);
uint16_t CurrentSpellingLanguage();
// Nothing for a name outside the available list or the current language
// (false); otherwise the language becomes current, every open lexicon is
// closed and the language's kit options are set (true).
bool SelectSpellingLanguage(std::string_view name);
// Opens the session lexicon, the user lexicon and the language's main
// lexicons where they are not open.
void EnsureSpellingLexicons(uint16_t code);
void CloseSpellingLexicons();
int32_t OpenMainLexiconCount();

// A result above; for a problem, its position in the text and its length
// (the word's, or 1 for a missing capital).
int32_t CheckSpelling(std::string_view text, int32_t* position, int32_t* length);
// The number of suggestions (into list); the change flag is the one of the
// last check. With "DoSmartQuotes" each "'" of a suggestion becomes 0x92.
// At most listBytes bytes of NUL-terminated texts and the closing NUL.
int32_t GetSpellingSuggestions(std::string_view word, std::vector<std::string>* list, int32_t listBytes,
                               bool* changeFlag);
int32_t SuggestSpelling(std::string_view word, std::vector<std::string>* list, int32_t listBytes);
void IgnoreAllWord(std::string_view word);
void ChangeAllWord(std::string_view word, std::string_view replacement);
void AddToUserDictionary(std::string_view word, std::string_view unused, bool lowerCase);
void SetSentenceState(int32_t state);
int32_t GetSentenceState();

std::string GetUserDictionaryPath();
// Stores the path in "SpellUserDict" and closes the user lexicon, so that
// the next use opens the new file.
void SetUserDictionaryPath(const std::string& path);
// The dialog "EditUserDictDlg" on the text lexicon at the path (the open
// user lexicon when it is the current one); nothing for a lexicon that
// cannot be opened or is not a text lexicon.
void EditUserDictionary(const std::string& path);

// The user-dictionary editor's halves: the words of a lexicon one a line
// (replacements dropped), and the text written back (the lexicon cleared,
// every blank-separated word of at most 80 characters added; longer ones
// dropped).
std::string LoadUserDictionaryText(int32_t lexicon);
void SaveUserDictionaryText(int32_t lexicon, std::string_view text);
// Runs the editor dialog on an open text lexicon; installed by the
// application (the dialog lives with the spelling panel).
using UserDictionaryEditor = std::function<void(int32_t lexicon)>;
void SetUserDictionaryEditor(UserDictionaryEditor editor);

// "A" to "Z" and the Windows-1252 capitals above 191 lower-cased.
std::string LowerCaseForLexicon(std::string_view word);

// Names the preferences page knows the language list by.
inline int32_t GetLexiconLanguageCount() { return SpellingLanguageCount(); }
std::string GetLexiconLanguageName(int32_t index);

// Test seams: the folder searched for lexicon files (empty: the language
// folder), and languages offered without looking at lexicon files.
void SetSpellingLexiconFolderForTesting(const std::string& folder);
void SetSpellingLanguagesForTesting(std::vector<uint16_t> codes);

}  // namespace iw
