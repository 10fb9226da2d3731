#pragma once
// Folders only the user may enter, for files of the program's own that hold
// the user's documents (mail copies, recovery copies).

#include <filesystem>

namespace iw {

// Makes the folder, and the missing folders on the way to it, with mode
// 0700. The folder itself must then be a real folder of the user's own (a
// link someone could point elsewhere, a file or another user's folder is
// refused); an existing one whose mode lets others in is set to 0700. False
// when it cannot be had that way.
bool MakePrivateFolder(const std::filesystem::path& folder);

}  // namespace iw
