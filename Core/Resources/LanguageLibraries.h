#pragma once
// The program's resource modules and the language choice.
//
// The program's own module (resources/program) holds the texts needed before
// a language is chosen: the fatal-error messages, the languages key and the
// language list dialog. The language module (resources/lang/<folder>) holds
// every user-interface text, menu, dialog and accelerator table; the script
// module (resources/script/<name>) the icons and bitmaps of the edition the
// language module names (item 1 of string list 9999: 1 Japanese, 2
// Traditional Chinese, 3 Simplified Chinese, 4 Korean, 5 Hebrew, which is
// right-to-left).
//
// The choice lives in the settings store under the key of program string
// 50: its default value names a sub-key, whose default value is the folder.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/base.h"

namespace plat {
class Module;
}

namespace iw {

inline constexpr int32_t kLanguageListDialog = 1000;
inline constexpr uint32_t kLanguageListBox = 1001;
inline constexpr int32_t kLanguageModeList = 9999;
inline constexpr int32_t kLanguagesKeyString = 50;
inline constexpr int32_t kFirstLanguageName = 61, kLastLanguageName = 72;
inline constexpr int32_t kFatalCaptionString = 100;
// Error codes of the start-up (the program string of the same number is
// their message): no language module, no script module.
inline constexpr int32_t kErrNoLanguageModule = 1;
inline constexpr int32_t kErrNoScriptModule = 6;

// Chooses the language, loads the language and script modules and sets
// the language mode. A failure with a code below 7 is shown in a message
// box (program string of the code, captioned string 100), then raised. A
// cancelled language list raises 0: the program ends without a message.
void LoadLanguageLibraries();
void FreeLanguageLibraries();
// Re-reads the language mode from the language module (0 to 4; other
// numbers 0).
void LoadLanguageMode();
// The program module alone, for the start before a language is chosen;
// false when it is missing.
bool LoadProgramModule();

// Null before loading.
const plat::Module* GetProgramModule();
const plat::Module* GetScriptModule();
// The chosen language's folder ("English" until one is chosen).
const std::string& GetLanguageFolderName();
int32_t GetLanguageMode();
bool IsRightToLeft();
// The script number of the language module and the script module's name.
int32_t GetScriptNumber();
std::string_view ScriptModuleName(int32_t scriptNumber);

// The language choice steps.
void ChooseLanguage();
// Name to folder of every registered language whose folder exists; false
// when the key cannot be opened.
bool EnumerateLanguages(std::map<std::string, std::string>& languages);
bool GetLanguageChoice(std::string& name, std::string& folder);
bool SetLanguageChoice(std::string_view name);
bool CreateLanguagesKey(const std::string* defaultValue);
// True for an existing folder below the language folders; a name holding a
// path separator or "..", or empty, is refused.
bool LanguageFolderExists(std::string_view folder);
// 1 to 12 for the chosen language's place among program strings 61 to 72;
// 0 for any other.
int32_t GetLanguageIndex();
// The program's own string; empty when absent.
std::string LoadProgramString(int32_t id);

// The icon of that name from the module (0 when it has none).
plat::IconId LoadAppIcon(const plat::Module* module, std::string_view name);

// The message box of a start-up failure (no owner, error icon, OK).
void ShowFatalStartupMessage(int32_t code);

}  // namespace iw
