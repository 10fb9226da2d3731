#pragma once
// MFile names one file by a directory object and a file name and performs
// whole-file operations; MDirectory holds a directory path and offers
// navigation, enumeration and the process's current directory.
//
// Paths are UTF-8 with "/" as separator. A path of more than kMaxPathLength
// bytes is refused with 1005 (err::kFileFailed) rather than cut, since a cut
// path names another file.
//
// Errors: 1005 for failed file operations, the C library's error number for
// failed directory changes and removals, -108 when memory runs out.

#include <cstdint>
#include <string>
#include <string_view>

#include "Core/Object/ClassIds.h"
#include "Core/Object/FileSystem.h"
#include "Core/Object/Object.h"

namespace iw {

inline constexpr size_t kMaxPathLength = 4095;

class MDirectory;

class MFile : public Object {
    IW_OBJECT_CLASS(MFile, classid::kMFile)
public:
    using Object::Init;

    MFile() = default;

    // Creates the file, or truncates an existing one; 1005 on failure.
    virtual void Create();
    // Deletes the file; 1005 on failure.
    virtual void Delete();
    // The path names something that is not a directory.
    virtual bool Exists();
    // Seconds since 1970; -1 when the file's status cannot be read.
    virtual int32_t GetCreationTime();
    virtual int32_t GetModTime();
    // The directory object (not retained for the caller).
    virtual MDirectory* GetDirectory();
    // Replace the text of out with the name / the full path: the directory's
    // path, "/" unless it is empty or ends with one, then the name. GetPath
    // raises 1005 when the whole is longer than kMaxPathLength.
    virtual void GetName(std::string& out);
    virtual void GetPath(std::string& out);
    // The file's size; -1 when it cannot be opened or its size does not fit
    // 32 bits.
    virtual int32_t GetSize();
    // False when other is null. Two existing files are the same when they
    // are one file on the disk (device and inode); otherwise the full paths
    // must be equal.
    virtual bool SamePath(MFile* other);
    // A four-byte file type code; 0 here (the application's file class has
    // one).
    virtual uint32_t GetFileType();
    // Moves the file to target, replacing a file there (1005 on failure),
    // then names the target. A relative target lies in the file's own
    // directory.
    virtual void MoveTo(std::string_view target);
    // Moves other onto this file's path, replacing this file.
    virtual void CopyPathTo(MFile* other);
    // Whether the path may be written (forWrite) or read.
    virtual bool CanAccess(bool forWrite);
    // Splits path at its last "/": the part before becomes the directory
    // (replacing directory), the part after the name. A path without "/"
    // is the name, in directory or else in the current directory. 1005 for
    // an over-long path.
    virtual void Init(int32_t classId, std::string_view path, MDirectory* directory);
    // An open handle: mode 0 reads an existing file, 1 creates or truncates
    // it for writing, 2 reads and writes an existing file; 1005 on failure.
    virtual filesys::FileHandle OpenHandle(int16_t mode);

protected:
    // The directory's path and the name joined, or 1005.
    std::string FullPath();
    int32_t FileTime(bool creation);
    void SetName(std::string_view name) { name_ = name; }
    void SetDirectory(MDirectory* directory);

private:
    OPtr<MDirectory> directory_;
    std::string name_;
};

// Calls back once for every entry of a directory.
using DirectoryCallback = void (*)(MDirectory* directory, const char* name, int32_t reserved, void* userData);

class MDirectory : public Object {
    IW_OBJECT_CLASS(MDirectory, classid::kMDirectory)
public:
    using Object::Init;

    MDirectory() = default;

    // Makes the parent directory current and this object's path; false (the
    // path kept) at a root, for a path without "/" or when the change fails.
    virtual bool GoUp();
    // Removes the (empty) directory; raises the C library's error number.
    virtual void Remove();
    // Makes path/name current and this object's path; false when it fails.
    virtual bool ChangeTo(std::string_view name);
    // Calls back for every entry, "." and ".." included, in the system's
    // order; nothing for a missing directory.
    virtual void ForEach(DirectoryCallback callback, void* userData);
    // Whether ChangeTo(name) would succeed; the current directory is
    // restored afterwards.
    virtual bool HasSubdirectory(std::string_view name);
    // Makes this directory current, then answers whether path/name is an
    // existing file; false when the directory cannot be made current.
    virtual bool ContainsFile(std::string_view name);
    virtual void GetPath(std::string& out);
    // Makes the path current, without one trailing "/" (a lone "/" stays);
    // raises the C library's error number.
    virtual void MakeCurrent();
    // Stores the path; 1005 when it is longer than kMaxPathLength.
    virtual void SetPath(std::string_view path);
    virtual void CopyPath(std::string& out) { GetPath(out); }
    // A relative path is taken inside parent (when given); 1005 for an
    // over-long result.
    virtual void InitWithParent(int32_t classId, MDirectory* parent, std::string_view path);
    // The path of other, or with null the process's current directory.
    virtual void InitCopy(int32_t classId, MDirectory* other);

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Factories (-108 when memory runs out; a failed initialisation deletes the
// half-made object and passes its code on).
MFile* NewMFile(std::string_view path, MDirectory* directory);
MDirectory* NewMDirectory(MDirectory* parent, std::string_view path);
MDirectory* NewCurrentMDirectory(MDirectory* other);

// path + "/" + name, without a doubled "/" and without a leading one for an
// empty path.
std::string JoinPath(std::string_view path, std::string_view name);

}  // namespace iw
