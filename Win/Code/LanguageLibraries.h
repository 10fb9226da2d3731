#pragma once
// The program's resource modules: its own (resources/program) and the
// language module (resources/lang/<language>). Only the English language
// module exists; the choice of language, the script modules and the
// right-to-left and double-byte editions come with the language start-up.

#include <string_view>

#include "platform/base.h"

namespace plat {
class Module;
}

namespace iw {

// Opens the program and English language modules, installs the language
// module (tools/LanguageStrings.h: GetLanguageModule) and its string lists.
// False with nothing loaded when either is missing or damaged.
bool LoadLanguageLibraries();
void FreeLanguageLibraries();
// Null before loading.
const plat::Module* GetProgramModule();
// The icon of that name from the module (0 when it has none).
plat::IconId LoadAppIcon(const plat::Module* module, std::string_view name);

}  // namespace iw
