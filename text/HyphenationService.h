// The hyphenation service: one current language for the application, its
// dictionary opened on the first word, the active counter the composer
// raises around a composition, and the word question the line fitting
// asks (installed as TextBlok's word hook). Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace iw {

// Start-up: the dictionary folder is the language folder; every language
// 1 to 27 whose "<stem>.hyp" is there is installed (Hungarian, 28, is never
// offered). Does nothing once available.
void InitHyphenation();
// The same on a given folder. With installedLanguages empty the folder is
// searched; otherwise the list is taken as found. Without a folder or with
// no installed language hyphenation stays unavailable; otherwise the
// language "HypLangName" names is selected, else the first installed one.
void InitHyphenation(const std::string& dictionaryFolder, const std::vector<int16_t>& installedLanguages);
bool HyphenationAvailable();
int32_t HyphenationLanguageCount();
// False with an empty name when index is not below the count.
bool GetHyphenationLanguageName(int32_t index, std::string& name);
// True when the language changed. A name the library does not know, or the
// current language, answers false and changes nothing; otherwise the open
// dictionary closes, and an installed language becomes current and its name
// is stored as "HypLangName"; one not installed answers false.
bool SelectHyphenationLanguage(const std::string& name);
// The current language's id; -1 before the first selection.
int16_t CurrentHyphenationLanguage();
bool HyphenationDictionaryOpen();
// Before composing: when available, the counter 0 or below and the folder
// known, the counter becomes 1.
void BeginHyphenation();
// After composing: when available, the counter goes down by one, not below
// 0.
void EndHyphenation();
int16_t HyphenationCounter();
// The usable break points of an 8-bit word in the dictionary's character
// set, one code per character in points (non-zero: a break after that
// character): unavailable clears the codes and answers 0; a counter at 0
// or below begins hyphenation first and answers 0 when it stays there; a
// dictionary that cannot be opened answers 0 and is tried again on the
// next word.
int32_t HyphenateWordPoints(const uint8_t* word, int32_t length, uint8_t* points);
// The composer's words: Windows-1252 text converted to the dictionary's
// character set, then HyphenateWordPoints.
void HyphenateComposerWord(const uint8_t* word, int32_t length, uint8_t* marks);
// The composer's begin and end hooks and its word hook set to this service
// (done once at static initialisation).
void InstallHyphenationService();

}  // namespace iw
