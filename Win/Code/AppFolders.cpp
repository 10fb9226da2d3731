/*
 * Turns a folder kind into a path and makes the folder when it is missing. GetAppFolderPath has
 * Build join the user folder and a name from the language strings; for a missing envelopes folder
 * it calls Build again on the defaults folder to find the copy to seed from.
 */
#include "Win/Code/AppFolders.h"

#include <memory>
#include <string>
#include <system_error>

#include "platform/resources.h"
#include "platform/sys.h"

namespace iw {

namespace {

constexpr uint32_t kFolderNameList = 4035;
constexpr uint32_t kEnvelopesItem = 9;
constexpr uint32_t kDefaultsItem = 17;

// Item of the folder-name list of the language resources; empty when absent.
std::string FolderName(uint32_t item) {
    // Opened once and kept; if that fails, every name is empty.
    static const std::unique_ptr<plat::Module> module = plat::Module::open("lang", "English");
    std::string text;
    if (module) module->findListItem(plat::ResId(kFolderNameList), item, text);
    return text;
}

// The path of a kind built on the given base (the user folder, or the
// default settings when a seed is looked for).
std::filesystem::path Build(int32_t kind, const std::filesystem::path& base) {
    switch (kind) {
        case kAppFolderEnvelopes: {
            const std::string name = FolderName(kEnvelopesItem);
            // Joining an empty name would give the base folder itself, so the path is refused
            // instead.
            if (base.empty() || name.empty()) return {};
            return base / name;
        }
        case kAppFolderUser:
            return plat::settingsFolder();
        case kAppFolderDefaults: {
            const std::string name = FolderName(kDefaultsItem);
            const std::filesystem::path root = plat::resourcesRoot();
            if (root.empty() || name.empty()) return {};
            return root / "lang" / "English" / name;
        }
        default:
            return {};
    }
}

bool IsUserKind(int32_t kind) { return kind == kAppFolderEnvelopes || kind == kAppFolderUser; }

}  // namespace

std::filesystem::path GetAppFolderPath(int32_t kind) {
    const std::filesystem::path path = Build(kind, Build(kAppFolderUser, {}));
    if (path.empty()) return path;
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return path;
    // The user folder is left out because Build ignores the base for it: its seed would be the
    // folder itself.
    if (IsUserKind(kind) && kind != kAppFolderUser) {
        const std::filesystem::path seed = Build(kind, Build(kAppFolderDefaults, {}));
        if (!seed.empty() && std::filesystem::is_directory(seed, ec)) {
            // The copy makes the target folder but not its missing parents.
            std::filesystem::create_directories(path.parent_path(), ec);
            std::filesystem::copy(seed, path, std::filesystem::copy_options::recursive, ec);
            if (!ec) return path;
        }
    }
    // Also reached when there is no seed or the copy failed.
    std::filesystem::create_directories(path, ec);
    return path;
}

}  // namespace iw
