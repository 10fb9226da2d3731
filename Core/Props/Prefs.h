#pragma once
// Preferences: the user's lasting settings, texts on the preferences board
// (the parent of the application board) under interned keys. They are
// registered with their defaults, overridden by the language library and the
// user's country, loaded from and saved to the preferences file, clamped,
// and some feed tables derived at start-up.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "Core/Math/FixedMath.h"

namespace iw {

class BlackBoard;
class MName;
class MString;
class Object;

// The preferences board, made on first use with every built-in default.
BlackBoard* GetPrefsBoard();

// Interns the name, stores the default text as its value and answers the
// key.
MName* RegisterPref(std::string_view name, std::string_view defaultText);
// The text as a new string (the shared yes or no value for "Yes" and "No"),
// declared on the preferences board.
void SetPrefText(MName* key, std::string_view text);
// A present key takes the value and its listeners are told; another is
// added without telling anybody.
void DeclareValue(MName* key, Object* value);
// Sets the text of a preference, declaring it when it was not registered.
void SetPrefByName(std::string_view name, std::string_view text);
// The preference's value; null when it was never registered, set or read
// from the preferences file.
MString* GetPrefValue(std::string_view name);
// True when the value is "Yes" or begins with Y or y; false when missing.
bool GetPrefBool(std::string_view name);
// The value read as a decimal number; 0 when missing.
int32_t GetPrefInteger(std::string_view name);

// A built-in default, declared at namespace scope beside the code that reads
// the preference; every fresh preference board holds all of them after the
// built-in table. Both texts must outlive the program (string literals).
struct PrefDefault {
    PrefDefault(std::string_view name, std::string_view defaultText);
};

// The registration and loading sequence: the built-in defaults, the locale
// and file step (when an application installed it), the derived tables and
// the keys registered unless present.
void RegisterPrefs();
void RegisterMorePrefs();
// The locale and file step of the application (the language library's
// overrides, the country, the preferences file); none without application.
using LocaleDefaultsHook = void (*)();
void SetLocaleDefaultsHook(LocaleDefaultsHook hook);

// Clamps the numeric preferences into their ranges (without telling
// listeners), then rebuilds the stock line weights.
void ClampPrefs();
void ClampPref(MName* key, bool isFixed, Fixed minimum, Fixed maximum);

// Derived tables.
void LoadColorAdjustTable();
const uint16_t* ColorAdjustTable();  // 7 RGB triples: C, M, Y, R, G, B, K
void ParseStockLineWeights();
const Fixed* StockLineWeights();     // up to 63 values, then -1.0 (64 slots)
int32_t MaxZoomLevel();              // the highest usable zoom level, 0..18
Fixed ZoomLevelValue(int32_t level); // 1/16 x 2^level
int32_t SmartQuoteTypePref();

// The smart-quote type (the index of the quote style) goes to the text
// typing code, which turns typed straight quotes into that style's
// typographic quotes. The program installs the text code's setter at
// start-up; without it the type is only recorded.
using SmartQuoteTypeHook = void (*)(int32_t type);
void SetSmartQuoteTypeHook(SmartQuoteTypeHook hook);
// Records the type (SmartQuoteTypePref) and hands it to the text code.
void HandSmartQuoteType(int32_t type);

// The preferences file: the name is item 2 of string list 20103 in the
// user's settings folder; its first line is item 3.
inline constexpr int32_t kPrefsFileList = 20103;
// Item 8 of the list: the message shown when the file is damaged.
inline constexpr int32_t kDamagedPrefsItem = 8;
std::filesystem::path OpenPrefsFile();
// Reads the file; nothing when it does not exist or its header differs;
// -1 when it exists but cannot be opened. Keys that no board declares are
// kept as text beside the board (GetPrefValue, SetPrefByName and the
// registration take them over) and saved with it. Nothing else is raised:
// false when the file is damaged (a read failed, or memory ran out), and
// then nothing of it is taken.
bool LoadPrefsFile();
bool LoadPrefsFile(const std::filesystem::path& path);
// Writes every text of the board (through a temporary file). Never reports
// a failure; answers whether the file was written.
bool SavePrefsFile();
bool SavePrefsFile(const std::filesystem::path& path);

// The user's country code (the dialling code of the locale's territory).
int32_t GetUserCountryCode();
// Country codes of the Americas use letter-size templates.
bool CountryUsesLetter(int32_t country);
// The locale's overrides (string list 25000) and the country's template,
// spelling and hyphenation languages.
void ApplyLocalePrefs(int32_t country);

// Every built-in preference back to its default (listeners told), the
// clipboard conversions, the country's template, then the defaults-restored
// hook.
void RestoreDefaultPreferences();
// What follows a restore of the defaults: the application reads its colour
// management settings again (ApplyColorManagementPrefs, installed at
// start-up); none without application.
using DefaultsRestoredHook = void (*)();
void SetDefaultsRestoredHook(DefaultsRestoredHook hook);

}  // namespace iw
