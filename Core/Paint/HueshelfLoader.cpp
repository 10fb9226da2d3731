/*
 * Finds the colour-library module on first request, binds its two entry points and keeps the
 * outcome in one process-wide state. LoadHueshelf hands out copies of the binding, while the state
 * owns the library behind them. SetHueshelfFolders replaces the search list and resets the rest,
 * so the next load searches afresh.
 */
#include "Core/Paint/HueshelfLoader.h"

#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "Core/Resources/AppFolders.h"
#include "platform/sys.h"

namespace iw {

namespace hueshelfloader_detail {

inline constexpr int32_t kColorLibraryFolder = 3;

struct LoaderState {
    // Unset means the default folders; a list set to empty means that nothing is searched.
    std::optional<std::vector<std::filesystem::path>> folders;
    bool tried = false;
    std::unique_ptr<plat::DynLib> library;
    HueshelfBinding binding;
};

}  // namespace hueshelfloader_detail

namespace {
hueshelfloader_detail::LoaderState& TheHueshelfLoaderState() {
    static hueshelfloader_detail::LoaderState state;
    return state;
}
}  // namespace

void SetHueshelfFolders(std::vector<std::filesystem::path> folders) {
    auto& state = TheHueshelfLoaderState();
    state.folders = std::move(folders);
    state.tried = false;
    // Cleared before the library it points into. Copies handed out earlier must not be called
    // after this, as their entry points belong to the closed module.
    state.binding = {};
    state.library.reset();
}

HueshelfBinding LoadHueshelf() {
    auto& state = TheHueshelfLoaderState();
    if (state.tried)
        return state.binding;
    // Marked before the search, so a failure is remembered and not retried.
    state.tried = true;
    const std::vector<std::filesystem::path> folders =
        state.folders ? *state.folders
                      : std::vector<std::filesystem::path>{GetAppFolderPath(hueshelfloader_detail::kColorLibraryFolder),
                                                           GetAppFolderPath(kAppFolderLanguage),
                                                           plat::folder(plat::Folder::Program)};
    for (const auto& folder : folders) {
        if (folder.empty())
            continue;
        const std::filesystem::path file = folder / kHueshelfModuleName;
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error))
            continue;
        auto library = std::make_unique<plat::DynLib>();
        // The first file found decides: if it does not open or lacks an entry point, later folders
        // are not tried.
        if (!library->open(file))
            return state.binding;
        auto mainEntry = library->function<hueshelf::MainEntryFn>("MainEntry");
        auto init = library->function<hueshelf::InitEntry>("init");
        if (!mainEntry || !init)
            return state.binding;  // the library closes again
        init(library.get());
        state.binding = HueshelfBinding{library.get(), mainEntry};
        // Moving the pointer leaves the DynLib at the same address, so the handle given to init
        // and the binding stays valid.
        state.library = std::move(library);
        return state.binding;
    }
    return state.binding;
}

}  // namespace iw
