/*
 * Keeps ownership straight for a shared record of an outside file: the path and the open file are
 * counted references, the file reference is a handle with one owner, and the list of users belongs
 * to a single descriptor. Init and Clone create that list, and UpdateUser makes one when it is
 * absent. Copying, swapping and destruction follow the same rules.
 */
#include "Core/Props/FileDescriptor.h"

#include <cstring>
#include <utility>

#include "Core/Object/MFile.h"
#include "Core/Object/MList.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Object/UString.h"

namespace iw {

IW_REGISTER_CLASS(FileDescriptor);

FileDescriptor* NewFileDescriptor() {
    return NewObject<FileDescriptor>();
}

// Leaves users_ null; Clone gives the finished copy its own list.
FileDescriptor::FileDescriptor(const FileDescriptor& other)
    : MpObject(other), path_(other.path_), fileType_(other.fileType_), file_(other.file_) {
    RetainObj(path_);
    RetainObj(file_);
    if (other.fileRef_) {
        // The destructor disposes the handle, so two descriptors sharing one would free it twice.
        fileRef_ = HandleDuplicate(other.fileRef_, false);
        if (!fileRef_)
            Raise(err::kMemory);
    }
}

void FileDescriptor::SwapMembers(Object& other) {
    MpObject::SwapMembers(other);
    auto& o = static_cast<FileDescriptor&>(other);
    // The references move along with the raw pointers, so no count changes.
    std::swap(path_, o.path_);
    std::swap(users_, o.users_);
    std::swap(fileType_, o.fileType_);
    std::swap(fileRef_, o.fileRef_);
    std::swap(file_, o.file_);
}

FileDescriptor::~FileDescriptor() {
    ReleaseObj(std::exchange(users_, nullptr));
    ReleaseObj(std::exchange(file_, nullptr));
    HandleDispose(std::exchange(fileRef_, nullptr));
    ReleaseObj(std::exchange(path_, nullptr));
}

Object* FileDescriptor::Init(int32_t classId) {
    MpObject::Init(classId);
    users_ = static_cast<MList*>(RetainObj(NewMList(classid::kImport)));
    return this;
}

Object* FileDescriptor::Clone() const {
    auto* copy = static_cast<FileDescriptor*>(MpObject::Clone());
    try {
        copy->users_ = static_cast<MList*>(RetainObj(NewMList(classid::kImport)));
    } catch (...) {
        // The copy has not been handed out yet; its destructor releases what the copy constructor
        // retained.
        delete copy;
        throw;
    }
    return copy;
}

int32_t CompareHandleBytes(Handle a, Handle b) {
    const size_t sizeA = HandleSize(a);
    const size_t sizeB = HandleSize(b);
    // A 3-byte handle sorts before a 4-byte one whatever their bytes hold.
    if (sizeA != sizeB)
        return sizeA < sizeB ? -1 : 1;
    if (sizeA == 0)
        return 0;
    const int order = std::memcmp(HandleDeref(a), HandleDeref(b), sizeA);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

int32_t FileDescriptor::Compare(const Object* other) const {
    const auto* o = ObjectCast<FileDescriptor>(other);
    if (!o)
        return MpObject::Compare(other);
    const int32_t paths = CompareObjects(path_, o->path_);
    if (paths != 0)
        return paths;
    return CompareHandleBytes(fileRef_, o->fileRef_);
}

std::string FileDescriptor::GetPathText() const {
    return path_ ? path_->GetString() : std::string();
}

void FileDescriptor::SetPath(UString* path) {
    // Retaining first keeps the path alive when the same object is set again and this was its last
    // reference.
    RetainObj(path);
    ReleaseObj(std::exchange(path_, path));
}

void FileDescriptor::SetFile(MFile* file) {
    if (file == file_)
        return;
    RetainObj(file);
    ReleaseObj(std::exchange(file_, file));
}

void FileDescriptor::SetFileRef(Handle ref) {
    // Without this test, setting the same handle again would dispose the one being kept.
    if (ref == fileRef_)
        return;
    HandleDispose(std::exchange(fileRef_, ref));
}

// With users A and B, adding C answers 2 and adding A again answers 0. A null element answers -1
// and changes nothing.
int32_t FileDescriptor::UpdateUser(Object* element, bool add) {
    if (!element)
        return -1;
    if (!users_)
        users_ = static_cast<MList*>(RetainObj(NewMList(classid::kImport)));
    const int32_t index = users_->IndexOf(element);
    if (add) {
        if (index >= 0)
            return index;
        users_->Append(element);
        return users_->Count() - 1;
    }
    if (index >= 0)
        users_->RemoveAt(index);
    return index;
}

// The order of these calls determines the stored layout.
void FileDescriptor::FileFields(NoteableStream& stream) {
    stream.ObjectRefOf(&path_, true);
    stream.ObjectRefOf(&users_, true);
    stream.LongD(&fileType_);
    stream.Handle(&fileRef_);
}

}  // namespace iw
