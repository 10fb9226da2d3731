#pragma once
// The small store of user-interface settings in the settings registry of
// the current user: remembered dialog positions, texts and numbers of the
// file and option dialogs, and the warnings the user asked not to see again.
//
// Two keys, created on the first write: the settings key (item 1 of string
// list 9887) and the warnings key (item 2). A setting's value name is the
// caller's name followed by a suffix, item n of string list 9888; every
// value is a string. Reads answer false for a missing key or value, a value
// of another type, or a text longer than 259 characters.

#include <cstdint>
#include <string>
#include <string_view>

namespace iw {

inline constexpr int32_t kSettingKeysList = 9887;
inline constexpr int32_t kSettingSuffixList = 9888;
inline constexpr int32_t kSettingPositionSuffix = 1;
inline constexpr int32_t kSettingNumberSuffix = 4;
// Longest text a read gives (the 260-byte buffers of the callers).
inline constexpr size_t kSettingTextMax = 259;

// Positions ("%d %d"): a text without a blank reads as true and leaves the
// pair unchanged.
bool SaveSettingPosition(std::string_view name, int32_t x, int32_t y);
bool LoadSettingPosition(std::string_view name, int32_t& x, int32_t& y);
bool SaveSettingText2(std::string_view name, std::string_view text);
bool LoadSettingText2(std::string_view name, std::string& text);
bool SaveSettingText3(std::string_view name, std::string_view text);
bool LoadSettingText3(std::string_view name, std::string& text);
bool SaveSettingNumber(std::string_view name, int32_t number);
bool LoadSettingNumber(std::string_view name, int32_t& number);
bool SaveSettingTextN(std::string_view name, int32_t suffix, std::string_view text);
bool LoadSettingTextN(std::string_view name, int32_t suffix, std::string& text);

// Warnings: the value named by the two numbers as "%05d%05d", an empty
// string.
std::string WarningPairName(int32_t first, int32_t second);
bool SuppressWarningPair(int32_t first, int32_t second);
bool IsWarningPairSuppressed(int32_t first, int32_t second);

}  // namespace iw
