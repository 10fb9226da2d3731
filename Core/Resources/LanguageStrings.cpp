#include "Core/Resources/LanguageStrings.h"

#include "Core/Object/ExceptionRec.h"
#include "Core/Resources/AppResources.h"
#include "platform/resources.h"

namespace iw {

namespace {

// The library lives for the process: resources handed out stay valid while
// it is installed.
std::unique_ptr<plat::Module>& Installed() {
    static std::unique_ptr<plat::Module> module;
    return module;
}

}  // namespace

const plat::Module* GetLanguageModule() {
    auto& module = Installed();
    if (!module)
        module = plat::Module::open("lang", "English");
    return module.get();
}

void SetLanguageModule(std::unique_ptr<plat::Module> module) { Installed() = std::move(module); }

const std::string* FindLanguageResource(const plat::ResId& type, const plat::ResId& id) {
    const plat::Module* module = GetLanguageModule();
    return module ? module->raw(type, id) : nullptr;
}

std::string LoadLanguageListString(int32_t list, int32_t item) {
    const plat::Module* module = GetLanguageModule();
    if (list < 0 || !module || !module->hasList(plat::ResId(static_cast<uint32_t>(list))))
        Raise(err::kMemory);
    std::string text;
    if (item <= 0 || !module->findListItem(plat::ResId(static_cast<uint32_t>(list)), static_cast<uint32_t>(item), text))
        return {};
    if (text.size() > kListStringMax)
        text.resize(kListStringMax);
    return text;
}

void InstallLanguageStrings() { SetListStringLoader(&LoadLanguageListString); }

}  // namespace iw
