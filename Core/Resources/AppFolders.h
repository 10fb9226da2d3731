#pragma once
// The application folders: every file the program keeps outside documents
// lives in one of twenty folders addressed by a small kind number. The
// folder names are items of string list 4035 of the language resources.
//
//   0  the program's installed files (the resources folder)
//   1  plug-ins: kind 2 + item 6          2  the language folder: kind 0 +
//   3  colour libraries: base + item 1 of    "lang" + the chosen language
//      list 30200 (20235 in the double-  4  printer descriptions: kind 2 + 7
//      byte editions)                    5  PostScript includes: base + 8
//   6  kind 2 + item 4                   7  output settings: base + 2 (made
//   8  shortcut sets: base + 3              empty, never seeded)
//   9  toolbar layouts: base + 1         10 style libraries: base + 5
//   11 envelope presets: base + 9        12 symbol libraries: base + 10
//   13 brushes: base + 11                14 colour libraries: base + 12
//   15 help movies: kind 2 + 13          16 help files: kind 2 + 14
//   17 the context page: kind 2 + 15
//   18 the user folder: the application data folder + item 16 + the
//      language + item 4
//   19 the default settings, the seed of the user kinds: kind 2 + item 17
//
// "base" is the user folder (kind 18), or the default settings (kind 19)
// when the same kind is built as the seed of a missing user folder. The
// user kinds are 3, 5, 8 to 14 and 18.

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace iw {

inline constexpr int32_t kAppFolderCount = 20;
inline constexpr int32_t kAppFolderProgram = 0;
inline constexpr int32_t kAppFolderPlugins = 1;
inline constexpr int32_t kAppFolderLanguage = 2;
inline constexpr int32_t kAppFolderPostScript = 5;
inline constexpr int32_t kAppFolderOutputSettings = 7;
inline constexpr int32_t kAppFolderEnvelopes = 11;
inline constexpr int32_t kAppFolderUser = 18;
inline constexpr int32_t kAppFolderDefaults = 19;
inline constexpr int32_t kFolderNameList = 4035;

// The folder of a kind; empty for an unknown kind or one whose path cannot
// be built (a folder name missing from the resources). A missing user kind
// is seeded with a copy of its default settings, made in a temporary sibling
// and renamed into place, so an interrupted copy never leaves a half-seeded
// folder; a missing folder of another kind, or one whose seed is absent or
// could not be copied, is created empty. A folder that cannot be made is
// not reported: the caller then finds its files absent.
std::filesystem::path GetAppFolderPath(int32_t kind);
// The path a kind is built at (the default settings as base when asked),
// without creating or seeding anything.
std::filesystem::path BuildAppFolderPath(int32_t kind, bool seedSource = false);
bool IsUserFolderKind(int32_t kind);
// True when the path exists, or when asked to create it and that worked.
bool EnsureFolderExists(const std::filesystem::path& path, bool create);

// A DIB's colour table from its information header (the first 40 bytes,
// or a 12-byte core header): the number of entries and their byte size.
// Null or too short headers have none.
uint32_t DIBColorCount(const uint8_t* header, size_t size);
uint32_t DIBPaletteBytes(const uint8_t* header, size_t size);

// True when left < x < right and top < y < bottom (edges excluded).
bool PointInRectOpen(int32_t x, int32_t y, int32_t left, int32_t top, int32_t right, int32_t bottom);

}  // namespace iw
