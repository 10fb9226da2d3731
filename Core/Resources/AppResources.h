#pragma once
// The application's texts from the language resources, as the code below
// the application shell reads them. The shell installs the loader of its
// resource module at start-up; until then every item reads as empty.

#include <cstdint>
#include <string>

namespace iw {

class MName;

// Item (1-based) of a string list; "" when absent.
using ListStringLoader = std::string (*)(int32_t list, int32_t item);
void SetListStringLoader(ListStringLoader loader);
std::string LoadListString(int32_t list, int32_t item);

// The application's standard names and words: item n + 1 of string list
// 20163.
inline constexpr int32_t kStandardNamesList = 20163;
std::string GetStandardFontName(int32_t n);

// The interned name of the default font, null while there is none: the font
// manager's default font name (through the hook it installs), else the name
// last set.
MName* GetDefaultFont();
void SetDefaultFontName(MName* name);
using DefaultFontNameHook = MName* (*)();
void SetDefaultFontNameHook(DefaultFontNameHook hook);

}  // namespace iw
