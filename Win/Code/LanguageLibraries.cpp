#include "Win/Code/LanguageLibraries.h"

#include <memory>
#include <string>

#include "Win/Code/AppResources.h"
#include "platform/controls.h"
#include "platform/gfx.h"
#include "platform/resources.h"

namespace iw {

namespace langlib_detail {

std::unique_ptr<plat::Module> gProgram;
std::unique_ptr<plat::Module> gLanguage;

std::string ListItemOfLanguage(int32_t list, int32_t item) {
    std::string text;
    if (gLanguage && item > 0)
        gLanguage->findListItem(plat::ResId(static_cast<uint32_t>(list)), static_cast<uint32_t>(item), text);
    return text;
}

}  // namespace langlib_detail

bool LoadLanguageLibraries() {
    auto program = plat::Module::open("program");
    auto language = plat::Module::open("lang", "English");
    if (!program || !language)
        return false;
    langlib_detail::gProgram = std::move(program);
    langlib_detail::gLanguage = std::move(language);
    SetListStringLoader(langlib_detail::ListItemOfLanguage);
    return true;
}

void FreeLanguageLibraries() {
    SetListStringLoader(nullptr);
    langlib_detail::gLanguage.reset();
    langlib_detail::gProgram.reset();
}

const plat::Module* GetProgramModule() {
    return langlib_detail::gProgram.get();
}

const plat::Module* GetLanguageModule() {
    return langlib_detail::gLanguage.get();
}

plat::IconId LoadAppIcon(const plat::Module* module, std::string_view name) {
    if (!module)
        return 0;
    plat::Bitmap image = module->icon(plat::ResId(name), 32);
    return image.empty() ? 0 : plat::createIcon(image);
}

}  // namespace iw
