// The hyphenation service: one current language for the application, the
// active counter the composer raises around a composition, and the word
// question the line fitting asks. Main thread only.
//
// The pattern library that reads the dictionaries is not here yet: the
// start-up is told the dictionary folder and the installed languages, and
// a dictionary never opens, so a word gets no points.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace iw {

// Start-up: does nothing once available. Without a folder, or with no
// installed language, hyphenation stays unavailable; otherwise the first
// installed language becomes current and hyphenation is available.
void InitHyphenation(const std::string& dictionaryFolder, const std::vector<int16_t>& installedLanguages);
bool HyphenationAvailable();
int32_t HyphenationLanguageCount();
// The current language's id; -1 before the first selection.
int16_t CurrentHyphenationLanguage();
// Before composing: when available, the counter 0 or below and the folder
// known, the counter becomes 1.
void BeginHyphenation();
// After composing: when available, the counter goes down by one, not below
// 0.
void EndHyphenation();
int16_t HyphenationCounter();
// The usable break points of an 8-bit word, one code per character in
// points (non-zero: a break after that character): unavailable clears the
// codes and answers 0; a counter at 0 or below begins hyphenation first
// and answers 0 when it stays there; a dictionary that cannot be opened
// answers 0 and is tried again on the next word.
int32_t HyphenateWordPoints(const uint8_t* word, int32_t length, uint8_t* points);
// The composer's begin and end hooks set to this service (done once at
// static initialisation).
void InstallHyphenationService();

}  // namespace iw
