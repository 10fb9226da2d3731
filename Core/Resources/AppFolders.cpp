/*
 * Maps a folder kind to a path and, for callers that need the folder itself, makes it exist. Build
 * and its helpers only compose paths; an empty path is their failure value and passes through each
 * further join. GetAppFolderPath builds the path, returns it if it exists, and otherwise tries a
 * seeded copy for the user kinds before falling back to an empty folder. The functions at the end,
 * for DIB headers and a rectangle test, stand apart from the folders.
 */
#include "Core/Resources/AppFolders.h"

#include <string>
#include <system_error>

#include "Core/Object/ExceptionRec.h"
#include "Core/Resources/AppResources.h"
#include "Core/Resources/LanguageStrings.h"
#include "Core/Resources/LanguageLibraries.h"
#include "platform/sys.h"

namespace iw {

namespace appfolders_detail {

namespace fs = std::filesystem;

struct KindRow {
    int8_t base;   // -1 the user base, 2 the language folder
    int8_t item;   // item of list 4035
};

// Kinds built as base + item: 1 and 3 to 17 (3 is built apart).
constexpr KindRow kRows[kAppFolderCount] = {
    {0, 0},  {2, 6},   {0, 0},   {0, 0},   {2, 7},   {-1, 8},  {2, 4},   {-1, 2},  {-1, 3},  {-1, 1},
    {-1, 5}, {-1, 9},  {-1, 10}, {-1, 11}, {-1, 12}, {2, 13},  {2, 14},  {2, 15},  {0, 0},   {0, 0},
};

constexpr int32_t kColorLibraryList = 30200;
constexpr int32_t kColorLibraryListDoubleByte = 20235;

// An empty part empties the whole result. Appending an empty name would otherwise give the base
// folder itself, and a missing resource string would pass for a real folder.
fs::path Join(const fs::path& base, const std::string& name) {
    if (base.empty() || name.empty())
        return {};
    return base / name;
}

// Folder names come from the language module itself, so that the folders
// are known before (and without) the application's string loader.
std::string FolderText(int32_t list, int32_t item) {
    // A failed load becomes an empty name, which Join then turns into an empty path, so callers up
    // to GetAppFolderPath see "no folder" instead of this exception.
    try {
        return LoadLanguageListString(list, item);
    } catch (const ExceptionRec&) {
        return {};
    }
}

fs::path FolderItem(const fs::path& base, int32_t item) {
    return Join(base, FolderText(kFolderNameList, item));
}

fs::path Build(int32_t kind, bool seedSource);

fs::path ProgramFolder() { return plat::resourcesRoot(); }

fs::path LanguageFolder() {
    const fs::path program = ProgramFolder();
    return program.empty() ? program : Join(program / "lang", GetLanguageFolderName());
}

// Read from the inside out: application data, item 16, the language name, item 4. One missing
// piece empties the whole path.
fs::path UserFolder() {
    const fs::path appData = plat::folder(plat::Folder::AppData);
    return FolderItem(Join(FolderItem(appData, 16), GetLanguageFolderName()), 4);
}

// Kind 5, for example, has the row {-1, 8}: normally the user folder plus item 8, with seedSource
// the defaults folder plus item 8. Rows with base 2 give the same path either way.
fs::path Build(int32_t kind, bool seedSource) {
    switch (kind) {
        case kAppFolderProgram:
            return ProgramFolder();
        case kAppFolderLanguage:
            return LanguageFolder();
        case kAppFolderUser:
            return UserFolder();
        case kAppFolderDefaults:
            return FolderItem(LanguageFolder(), 17);
        case 3: {
            // The recursion ends after one step, because the user and defaults kinds have cases of
            // their own above.
            const fs::path base = Build(seedSource ? kAppFolderDefaults : kAppFolderUser, false);
            const int32_t list = GetLanguageMode() != 0 ? kColorLibraryListDoubleByte : kColorLibraryList;
            return Join(base, FolderText(list, 1));
        }
        default:
            break;
    }
    // This check must come before the table is indexed. The {0, 0} rows are placeholders for the
    // kinds handled in the switch and are never read.
    if (kind < 0 || kind >= kAppFolderCount)
        return {};
    const KindRow row = kRows[kind];
    const fs::path base = row.base == 2 ? LanguageFolder()
                                        : Build(seedSource ? kAppFolderDefaults : kAppFolderUser, false);
    return FolderItem(base, row.item);
}

// Copies the seed into a temporary sibling of the target and renames it
// into place; false (and nothing left behind) when any step fails.
bool SeedFolder(const fs::path& seed, const fs::path& target) {
    std::error_code ec;
    if (seed.empty() || !fs::is_directory(seed, ec))
        return false;
    // The temporary folder shares the target's parent, so the final step is a rename within one
    // directory rather than a second copy.
    const fs::path parent = target.parent_path();
    fs::create_directories(parent, ec);
    if (ec)
        return false;
    fs::path temp;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = ".";
        name += target.filename().string();
        name += ".seed-";
        name += std::to_string(plat::tickCount() + attempt);
        temp = parent / name;
        // False also when the name is already taken; the next attempt then adds one to the number
        // in the name. After 100 failures temp is empty and seeding gives up.
        if (fs::create_directory(temp, ec))
            break;
        temp.clear();
    }
    if (temp.empty())
        return false;
    fs::copy(seed, temp, fs::copy_options::recursive, ec);
    // The rename runs only after a complete copy, so the target name never shows a partly filled
    // folder.
    if (!ec)
        fs::rename(temp, target, ec);
    // Reached when the copy or the rename failed. The cleanup has its own error code, and if the
    // target is a directory by now, for instance because another process made it, that counts as
    // success.
    if (ec) {
        std::error_code ignored;
        fs::remove_all(temp, ignored);
        return fs::is_directory(target, ignored);
    }
    return true;
}

}  // namespace appfolders_detail

bool IsUserFolderKind(int32_t kind) {
    return kind == 3 || kind == 5 || (kind >= 8 && kind <= 14) || kind == kAppFolderUser;
}

// Build ignores seedSource for the user kind itself, so its seed is redirected here; otherwise the
// user folder would be named as its own source.
std::filesystem::path BuildAppFolderPath(int32_t kind, bool seedSource) {
    if (seedSource && kind == kAppFolderUser)
        return appfolders_detail::Build(kAppFolderDefaults, false);
    return appfolders_detail::Build(kind, seedSource);
}

// An empty path answers true without touching the disk, so callers that need a real folder test
// for emptiness first, as GetAppFolderPath does.
bool EnsureFolderExists(const std::filesystem::path& path, bool create) {
    std::error_code ec;
    if (path.empty() || std::filesystem::exists(path, ec))
        return true;
    if (!create)
        return false;
    std::filesystem::create_directories(path, ec);
    return !ec && std::filesystem::is_directory(path, ec);
}

std::filesystem::path GetAppFolderPath(int32_t kind) {
    const std::filesystem::path path = appfolders_detail::Build(kind, false);
    if (path.empty())
        return path;
    std::error_code ec;
    if (std::filesystem::exists(path, ec))
        return path;
    if (IsUserFolderKind(kind) && appfolders_detail::SeedFolder(BuildAppFolderPath(kind, true), path))
        return path;
    EnsureFolderExists(path, true);
    return path;
}

uint32_t DIBColorCount(const uint8_t* header, size_t size) {
    auto u16 = [&](size_t at) { return uint32_t(header[at]) | uint32_t(header[at + 1]) << 8; };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (!header || size < 12)
        return 0;
    uint32_t bits = 0;
    // The first four bytes hold the header's own size: 12 marks the core form, whose bit depth is
    // at offset 10 instead of 14 and which has no count of used colours.
    if (u32(0) == 12) {
        bits = u16(10);
    } else {
        if (size < 40)
            return 0;
        // A stated count wins over the bit depth: an 8-bit image that declares 16 colours has 16
        // entries, not 256.
        if (const uint32_t used = u32(32); used != 0)
            return used;
        bits = u16(14);
    }
    switch (bits) {
        case 1: return 2;
        case 4: return 16;
        case 8: return 256;
        default: return 0;
    }
}

// Core headers use 3-byte entries, the others 4: a full 8-bit table takes 768 or 1024 bytes. A
// rejected header has a count of 0 and so a size of 0.
uint32_t DIBPaletteBytes(const uint8_t* header, size_t size) {
    const uint32_t count = DIBColorCount(header, size);
    const bool core = header && size >= 4 && header[0] == 12 && header[1] == 0 && header[2] == 0 && header[3] == 0;
    return count * (core ? 3u : 4u);
}

bool PointInRectOpen(int32_t x, int32_t y, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return left < x && x < right && top < y && y < bottom;
}

}  // namespace iw
