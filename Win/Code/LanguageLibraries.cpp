/*
 * Owns the program's resource module and hands the language module to the string code; loading
 * publishes both or neither, and the pointer from GetProgramModule lasts until the modules are
 * freed or loaded again.
 */
#include "Win/Code/LanguageLibraries.h"

#include <memory>
#include <string>

#include "Win/Code/AppResources.h"
#include "tools/LanguageStrings.h"
#include "platform/controls.h"
#include "platform/gfx.h"
#include "platform/resources.h"

namespace iw {

namespace langlib_detail {

std::unique_ptr<plat::Module> gProgram;

}  // namespace langlib_detail

bool LoadLanguageLibraries() {
    auto program = plat::Module::open("program");
    auto language = plat::Module::open("lang", "English");
    // Nothing has been stored yet, so a failure leaves modules from an earlier load in place.
    if (!program || !language)
        return false;
    langlib_detail::gProgram = std::move(program);
    SetLanguageModule(std::move(language));
    InstallLanguageStrings();
    return true;
}

void FreeLanguageLibraries() {
    // The string loader goes before the module, so no list lookup runs against a released module.
    SetListStringLoader(nullptr);
    SetLanguageModule(nullptr);
    langlib_detail::gProgram.reset();
}

const plat::Module* GetProgramModule() {
    return langlib_detail::gProgram.get();
}

plat::IconId LoadAppIcon(const plat::Module* module, std::string_view name) {
    if (!module)
        return 0;
    plat::Bitmap image = module->icon(plat::ResId(name), 32);
    return image.empty() ? 0 : plat::createIcon(image);
}

}  // namespace iw
