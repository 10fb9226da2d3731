#pragma once
// The binding of the colour-library module "hueshelf.dll": looked for in
// the colour-library folder (application folder 3), then in the language
// folder (2), then beside the program (where the build puts it); loaded
// once per process. A module without both entry points
// `MainEntry` and `init` is unloaded again and counts as absent.

#include <filesystem>
#include <vector>

#include "Core/Paint/HueshelfProtocol.h"

namespace iw {

inline constexpr const char* kHueshelfModuleName = "hueshelf.dll";

struct HueshelfBinding {
    // The host's handle of the loaded module (opaque to the module).
    void* module = nullptr;
    hueshelf::MainEntryFn mainEntry = nullptr;
    explicit operator bool() const { return mainEntry != nullptr; }
};

// The process's binding, loading the module on first use; empty when
// there is none.
HueshelfBinding LoadHueshelf();
// The folders searched, in order (application folders 3 and 2 and the
// program's folder by default).
// Setting them forgets a binding made before, so that the next
// LoadHueshelf looks again.
void SetHueshelfFolders(std::vector<std::filesystem::path> folders);

}  // namespace iw
