#pragma once
// FileDescriptor: the persistent reference to an outside file that placed
// graphics show, shared by all of them: the file's path, the placed graphics
// that use it, a four-character file type, the platform's opaque file
// reference, and in memory the open file.

#include <cstdint>
#include <string>

#include "Core/Props/MpObject.h"
#include "Core/Object/Memory.h"

namespace iw {

class MFile;
class MList;
class UString;

class FileDescriptor : public MpObject {
    IW_OBJECT_CLASS(FileDescriptor, classid::kFileDescriptor)
    IW_CLONEABLE(FileDescriptor)
public:
    FileDescriptor() = default;
    ~FileDescriptor() override;

    // A new empty list of users (placed graphics, class 181).
    Object* Init(int32_t classId) override;
    // Shares the path and the open file, copies the file reference, starts
    // with no users. -108 when memory runs out.
    Object* Clone() const override;
    // The paths as objects; equal paths by the file references: first by
    // size, then byte by byte unsigned. -1, 0 or 1.
    int32_t Compare(const Object* other) const override;

    UString* GetPath() const { return path_; }
    // The path as text; empty without one.
    std::string GetPathText() const;
    void SetPath(UString* path);
    MFile* GetFile() const { return file_; }
    void SetFile(MFile* file);
    uint32_t GetFileType() const { return fileType_; }
    void SetFileType(uint32_t type) { fileType_ = type; }
    Handle GetFileRef() const { return fileRef_; }
    // The replaced handle is freed; the descriptor owns the new one.
    void SetFileRef(Handle ref);
    MList* GetUsers() const { return users_; }
    // With add: appends the element unless it is there and answers its
    // index; without: removes it and answers its former index (-1 when it
    // was not there).
    int32_t UpdateUser(Object* element, bool add);

    // Path and users as references, the type (32-bit), the file reference
    // as a handle; the open file is not stored.
    void FileFields(NoteableStream& stream) override;

protected:
    FileDescriptor(const FileDescriptor& other);
    void SwapMembers(Object& other) override;

private:
    UString* path_ = nullptr;   // retained
    MList* users_ = nullptr;    // retained
    uint32_t fileType_ = 0;
    Handle fileRef_ = nullptr;  // owned
    MFile* file_ = nullptr;     // retained
};

// A new descriptor (count 0); -108 when memory runs out.
FileDescriptor* NewFileDescriptor();
// Sizes first (the difference's sign), then bytes unsigned: -1, 0 or 1.
int32_t CompareHandleBytes(Handle a, Handle b);

}  // namespace iw
