/*
 * Opens a file named by a path and remembers, in the runtime's state, the folder and the filter
 * entry used last. OpenIWFileAtPath tests the file, moves to its folder, reads the current
 * directory back and records it through NoteLastFileFolder before it makes the IWFile. The current
 * directory belongs to the whole process, so opening a file also changes how later relative paths
 * resolve.
 */
#include "Win/Framework/FileLocations.h"

#include "Core/Object/FileSystem.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Win/Framework/ErrorAlerts.h"
#include "Win/Framework/PlatformChecks.h"
#include "import/FileRecognition.h"
#include "platform/sys.h"

namespace iw {

namespace filelocations_detail {

struct FileState : RuntimeState {
    std::string lastFolder;
    int32_t lastFilterIndex = 0;
};

FileState& TheFileState() {
    return Runtime::Get().State<FileState>();
}

}  // namespace filelocations_detail

void NoteLastFileFolder(const std::string& folder) {
    std::string& last = filelocations_detail::TheFileState().lastFolder;
    last = folder;
    if (last.empty())
        return;  // none: the root folder is not where anything was last opened
    // C:/Work becomes C:/Work/, while a folder that already ends in a slash stays as it is.
    if (last.back() != '/')
        last.push_back('/');
}

bool GetCurrentFolderOrProgramFolder(std::string* out) {
    std::string current = filesys::CurrentDirectory();
    if (!current.empty()) {
        *out = current;
        return false;
    }
    *out = plat::folder(plat::Folder::Program).string();
    filesys::ChangeDirectory(*out);
    return true;
}

const std::string& GetLastFileFolder() { return filelocations_detail::TheFileState().lastFolder; }
int32_t GetLastFilterIndex() { return filelocations_detail::TheFileState().lastFilterIndex; }
void SetLastFilterIndex(int32_t index) { filelocations_detail::TheFileState().lastFilterIndex = index; }

OPtr<IWFile> OpenIWFileAtPath(std::string_view path) {
    const std::string text(path);
    if (!FileIsReadable(text)) {
        ShowErrorAlert(kErrUnreadableFile, 0, PathDisplayText(text).c_str());
        return nullptr;
    }
    std::string folder, name;
    SplitPathParts(text, &folder, &name);
    // A bare file name has no folder part: the current directory then stays and serves as the
    // file's directory below.
    if (!folder.empty())
        filesys::ChangeDirectory(folder);
    std::string current;
    // Read after the change of directory, so the folder noted is the one the file system reports.
    GetCurrentFolderOrProgramFolder(&current);
    NoteLastFileFolder(current);
    OPtr<MDirectory> directory(NewMDirectory(nullptr, folder.empty() ? current : folder));
    OPtr<IWFile> file = NewIWFile(name, directory.get());
    MName* key = DataTypeItem(kDataTypeProvisional);
    file->AccessDataType(&key, false);
    return file;
}

}  // namespace iw
