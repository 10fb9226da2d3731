#pragma once
// The application folders: every file the program keeps outside documents
// lives in a folder addressed by a small kind number. The user's own folders
// are seeded from the program's default copy when they are missing.
//
//   kind 11  envelope presets: the user folder + item 9 of string list 4035
//   kind 18  the user folder: the program's folder in the XDG config folder
//   kind 19  the default settings that seed the user folders: the language
//            folder + item 17 of string list 4035

#include <cstdint>
#include <filesystem>

namespace iw {

inline constexpr int32_t kAppFolderEnvelopes = 11;
inline constexpr int32_t kAppFolderUser = 18;
inline constexpr int32_t kAppFolderDefaults = 19;

// The folder of a kind, made when it does not exist (a user kind is first
// copied from its default copy); empty for a kind that is not known or whose
// path cannot be built. A folder that cannot be made is not reported: the
// caller then finds its files absent.
std::filesystem::path GetAppFolderPath(int32_t kind);

}  // namespace iw
