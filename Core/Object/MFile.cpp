#include "Core/Object/MFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <limits>

#include "Core/Object/NewObjectWith.h"

namespace iw {

IW_REGISTER_CLASS(MFile);
IW_REGISTER_CLASS(MDirectory);

namespace {

using filesys::kSeparator;

void CheckPathLength(std::string_view path) {
    if (path.size() > kMaxPathLength)
        Raise(err::kFileFailed);
}

bool IsAbsolute(std::string_view path) {
    return !path.empty() && path.front() == kSeparator;
}

int32_t ClampTime(int64_t seconds) {
    return static_cast<int32_t>(std::clamp<int64_t>(seconds, 0, std::numeric_limits<int32_t>::max()));
}

// Splits a path at its last separator into folder and name; a separator at
// the very start leaves the root "/" as folder. False when there is none.
bool SplitAtLastSeparator(std::string_view path, std::string_view* folder, std::string_view* name) {
    const size_t at = path.rfind(kSeparator);
    if (at == std::string_view::npos)
        return false;
    *folder = at == 0 ? path.substr(0, 1) : path.substr(0, at);
    *name = path.substr(at + 1);
    return true;
}

}  // namespace

std::string JoinPath(std::string_view path, std::string_view name) {
    std::string joined(path);
    if (!joined.empty() && joined.back() != kSeparator)
        joined += kSeparator;
    joined += name;
    return joined;
}

// --- MFile

void MFile::SetDirectory(MDirectory* directory) {
    directory_ = directory;
}

std::string MFile::FullPath() {
    std::string path;
    GetPath(path);
    return path;
}

void MFile::Init(int32_t classId, std::string_view path, MDirectory* directory) {
    Object::Init(classId);
    CheckPathLength(path);
    OPtr<MDirectory> folder = directory;
    std::string_view folderPath;
    std::string_view name = path;
    if (SplitAtLastSeparator(path, &folderPath, &name))
        folder = NewMDirectory(nullptr, folderPath);
    if (!folder)
        folder = NewCurrentMDirectory(nullptr);
    name_ = name;
    directory_ = folder;
}

void MFile::Create() {
    const filesys::FileHandle file = filesys::OpenFile(FullPath(), 1);
    if (file == filesys::kNoFile)
        Raise(err::kFileFailed);
    if (!filesys::CloseFile(file))
        Raise(err::kFileFailed);
}

void MFile::Delete() {
    if (!filesys::DeleteFile(FullPath()))
        Raise(err::kFileFailed);
}

bool MFile::Exists() {
    try {
        return filesys::FileExists(FullPath());
    } catch (const ExceptionRec&) {
        return false;
    }
}

int32_t MFile::GetCreationTime() {
    return FileTime(true);
}

int32_t MFile::GetModTime() {
    return FileTime(false);
}

int32_t MFile::FileTime(bool creation) {
    int64_t created = 0;
    int64_t modified = 0;
    try {
        if (!filesys::FileTimes(FullPath(), &created, &modified))
            return -1;
    } catch (const ExceptionRec&) {
        return -1;
    }
    return ClampTime(creation ? created : modified);
}

MDirectory* MFile::GetDirectory() {
    return directory_.get();
}

void MFile::GetName(std::string& out) {
    out = name_;
}

void MFile::GetPath(std::string& out) {
    std::string path = directory_ ? JoinPath(directory_->Path(), name_) : name_;
    CheckPathLength(path);
    out = std::move(path);
}

int32_t MFile::GetSize() {
    filesys::FileHandle file = filesys::kNoFile;
    try {
        file = filesys::OpenFile(FullPath(), 0);
    } catch (const ExceptionRec&) {
        return -1;
    }
    if (file == filesys::kNoFile)
        return -1;
    const int64_t size = filesys::FileSize(file);
    filesys::CloseFile(file);
    if (size < 0 || size > std::numeric_limits<int32_t>::max())
        return -1;
    return static_cast<int32_t>(size);
}

bool MFile::SamePath(MFile* other) {
    if (!other)
        return false;
    std::string mine;
    std::string theirs;
    try {
        GetPath(mine);
        other->GetPath(theirs);
    } catch (const ExceptionRec&) {
        return false;
    }
    // Two names of one existing file (a link, "..", a second mount of the
    // folder) are the same file: device and inode decide. A file that does
    // not exist yet has only its name to compare.
    struct stat a {};
    struct stat b {};
    const bool mineExists = ::stat(mine.c_str(), &a) == 0;
    const bool theirsExists = ::stat(theirs.c_str(), &b) == 0;
    if (mineExists && theirsExists)
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    if (mineExists != theirsExists)
        return false;
    return mine == theirs;
}

uint32_t MFile::GetFileType() {
    return 0;
}

void MFile::MoveTo(std::string_view target) {
    const std::string from = FullPath();
    std::string to = IsAbsolute(target) || !directory_ ? std::string(target) : JoinPath(directory_->Path(), target);
    CheckPathLength(to);
    // The rename replaces a file at the target in one step, so a failed move
    // leaves that file as it was.
    if (!filesys::MoveFile(from, to))
        Raise(err::kFileFailed);
    std::string_view folder;
    std::string_view name = to;
    if (SplitAtLastSeparator(to, &folder, &name) && (!directory_ || directory_->Path() != folder))
        directory_ = NewMDirectory(nullptr, folder);
    name_ = name;
}

void MFile::CopyPathTo(MFile* other) {
    other->MoveTo(FullPath());
}

bool MFile::CanAccess(bool forWrite) {
    try {
        return filesys::CanAccess(FullPath(), forWrite);
    } catch (const ExceptionRec&) {
        return false;
    }
}

filesys::FileHandle MFile::OpenHandle(int16_t mode) {
    const filesys::FileHandle file = filesys::OpenFile(FullPath(), mode);
    if (file == filesys::kNoFile)
        Raise(err::kFileFailed);
    return file;
}

MFile* NewMFile(std::string_view path, MDirectory* directory) {
    return NewObjectInitWith<MFile>([&](MFile& file) { file.Init(MFile::kClassId, path, directory); });
}

// --- MDirectory

bool MDirectory::GoUp() {
    if (path_.empty() || path_.back() == kSeparator)
        return false;  // a root
    std::string_view parent;
    std::string_view name;
    if (!SplitAtLastSeparator(path_, &parent, &name))
        return false;
    const std::string shortened(parent);
    if (filesys::ChangeDirectory(shortened) != 0)
        return false;
    path_ = shortened;
    return true;
}

void MDirectory::Remove() {
    if (const int error = filesys::RemoveDirectory(path_))
        Raise(error);
}

bool MDirectory::ChangeTo(std::string_view name) {
    std::string full = JoinPath(path_, name);
    if (full.size() > kMaxPathLength || filesys::ChangeDirectory(full) != 0)
        return false;
    path_ = std::move(full);
    return true;
}

void MDirectory::ForEach(DirectoryCallback callback, void* userData) {
    std::vector<std::string> names;
    if (!filesys::ListDirectory(path_, &names))
        return;
    for (const std::string& name : names)
        callback(this, name.c_str(), 0, userData);
}

bool MDirectory::HasSubdirectory(std::string_view name) {
    const std::string current = filesys::CurrentDirectory();
    const std::string full = JoinPath(path_, name);
    if (full.size() > kMaxPathLength || filesys::ChangeDirectory(full) != 0)
        return false;
    if (!current.empty())
        filesys::ChangeDirectory(current);
    return true;
}

bool MDirectory::ContainsFile(std::string_view name) {
    try {
        MakeCurrent();
    } catch (const ExceptionRec&) {
        return false;
    }
    return filesys::FileExists(JoinPath(path_, name));
}

void MDirectory::GetPath(std::string& out) {
    out = path_;
}

void MDirectory::MakeCurrent() {
    std::string_view path = path_;
    if (path.size() >= 2 && path.back() == kSeparator)
        path.remove_suffix(1);
    if (const int error = filesys::ChangeDirectory(path))
        Raise(error);
}

void MDirectory::SetPath(std::string_view path) {
    CheckPathLength(path);
    path_ = path;
}

void MDirectory::InitWithParent(int32_t classId, MDirectory* parent, std::string_view path) {
    Object::Init(classId);
    if (parent && !IsAbsolute(path))
        SetPath(JoinPath(parent->path_, path));
    else
        SetPath(path);
}

void MDirectory::InitCopy(int32_t classId, MDirectory* other) {
    Object::Init(classId);
    SetPath(other ? other->path_ : filesys::CurrentDirectory());
}

MDirectory* NewMDirectory(MDirectory* parent, std::string_view path) {
    return NewObjectInitWith<MDirectory>(
        [&](MDirectory& directory) { directory.InitWithParent(MDirectory::kClassId, parent, path); });
}

MDirectory* NewCurrentMDirectory(MDirectory* other) {
    return NewObjectInitWith<MDirectory>([&](MDirectory& directory) { directory.InitCopy(MDirectory::kClassId, other); });
}

}  // namespace iw
