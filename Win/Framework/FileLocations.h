#pragma once
// Where the application's files are looked for: the folder of the last
// file opened by path or chosen in a file dialog, the filter entry chosen
// last, and the opening of a file named by a path.

#include <cstdint>
#include <string>
#include <string_view>

#include "Core/Object/IWFile.h"

namespace iw {

// The error an unreadable file shows.
inline constexpr int32_t kErrUnreadableFile = 1002;

// An IWFile for a path: the folder becomes the current directory and the
// last folder; the file's key is the provisional one that lets the content
// decide. An unreadable file shows error 1002 and gives null.
OPtr<IWFile> OpenIWFileAtPath(std::string_view path);
// The current directory into out; when it cannot be read, the program's
// folder, which becomes current (answer true).
bool GetCurrentFolderOrProgramFolder(std::string* out);
// The folder of the last file opened by path or chosen, ending in "/".
const std::string& GetLastFileFolder();
// The folder becomes the last one (a "/" is added when it lacks one).
void NoteLastFileFolder(const std::string& folder);
// The 0-based filter entry chosen in the last file dialog.
int32_t GetLastFilterIndex();
void SetLastFilterIndex(int32_t index);

}  // namespace iw
