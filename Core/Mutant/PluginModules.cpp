#include "Core/Mutant/PluginModules.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "Core/Mutant/ModletHost.h"
#include "Core/Resources/LanguageStrings.h"
#include "platform/resources.h"
#include "platform/sys.h"

namespace iw {

namespace {

namespace fs = std::filesystem;

// Read modules by library path; a library whose folder is missing or
// malformed keeps a null entry, so it is not read again.
std::map<fs::path, std::unique_ptr<plat::Module>>& PluginModuleTable() {
    static std::map<fs::path, std::unique_ptr<plat::Module>> modules;
    return modules;
}

}  // namespace

const plat::Module* PluginModuleOf(const void* address) {
    if (!address)
        return GetLanguageModule();
    const fs::path library = plat::modulePathOf(address);
    if (library.empty())
        return nullptr;
    // An address of the program's own code or data stands for the host.
    if (library == plat::modulePathOf(reinterpret_cast<const void*>(&PluginModuleOf)))
        return GetLanguageModule();
    auto& modules = PluginModuleTable();
    if (auto it = modules.find(library); it != modules.end())
        return it->second.get();
    std::unique_ptr<plat::Module> module;
    const fs::path folder = library.parent_path() / "resources";
    std::error_code ec;
    if (fs::is_directory(folder, ec)) {
        module = std::make_unique<plat::Module>();
        std::string error;
        if (!module->load(folder, &error)) {
            ModletDebugPrintf("%s: %s\n", folder.c_str(), error.c_str());
            module.reset();
        }
    }
    return (modules[library] = std::move(module)).get();
}

void ForgetPluginModules() { PluginModuleTable().clear(); }

}  // namespace iw
