/*
 * Gives storable objects their base behaviour: fields are filed before elements, and the
 * operations left to subclasses get neutral answers, many after a call to DebugHook. The
 * constructor and Clone take the owner from the current document context, so that must be set
 * before either runs.
 */
#include "Core/Object/Fileable.h"

#include <utility>

#include "Core/Object/DocContext.h"

namespace iw {

IW_REGISTER_CLASS(Fileable);

Fileable::Fileable() : docContext_(GetCurrentDocContext()) {}

Object* Fileable::Clone() const {
    auto* copy = static_cast<Fileable*>(Object::Clone());
    // The defaulted copy constructor carries filing state over; a link or index left in place
    // could make the copy pass for an object already listed by a writer.
    copy->filerLink_ = nullptr;
    copy->fileIndex_ = 0;
    copy->docContext_ = GetCurrentDocContext();
    return copy;
}

void Fileable::SwapMembers(Object& other) {
    Object::SwapMembers(other);
    // The cast is unchecked: other must be a Fileable.
    auto& o = static_cast<Fileable&>(other);
    std::swap(filerLink_, o.filerLink_);
    std::swap(fileIndex_, o.fileIndex_);
    std::swap(docContext_, o.docContext_);
}

bool HasElems(const Object* obj) {
    const MetaClass* record = obj ? obj->GetMetaClass() : nullptr;
    return record && record->HasElems();
}

Object* Fileable::ResolveAfterRead(bool*) {
    return this;
}

void Fileable::ReadFrom(NoteableStream& fields) {
    // WriteTo makes the same two calls in the same order; changing one alone would make written
    // data unreadable.
    FileFields(fields);
    if (HasElems(this))
        FileElements(fields);
}

// Filer::Read calls this after the records are read and its slots released.
void Fileable::ReadComplete(InstanceListHolder*) {}

void Fileable::WriteTo(NoteableStream& fields) {
    FileFields(fields);
    if (HasElems(this))
        FileElements(fields);
}

void Fileable::SetParent(Object*) {}

bool Fileable::IsElement() {
    DebugHook();
    return false;
}

Object* Fileable::DeepClone() {
    DebugHook();
    return nullptr;
}

Object* Fileable::Interpolate(Object*, Fixed, int32_t, int16_t*) {
    DebugHook();
    return nullptr;
}

void Fileable::PutTag(TagId, const TagValue*) {
    DebugHook();
}

void Fileable::RemoveTag(TagId) {
    DebugHook();
}

uint16_t Fileable::TagState(TagId) {
    DebugHook();
    return 0;
}

int32_t Fileable::GetAt(int32_t, Object**, Object**) {
    DebugHook();
    return 0;
}

Object* Fileable::Lookup(Object*) {
    DebugHook();
    return nullptr;
}

bool Fileable::Find(Object*, Object**) {
    DebugHook();
    return false;
}

bool Fileable::Contains(Object*) {
    DebugHook();
    return false;
}

void Fileable::Set(Object*, Object*) {
    DebugHook();
}

bool Fileable::Replace(Object*, Object*) {
    DebugHook();
    return false;
}

int32_t Fileable::Remove(Object*) {
    DebugHook();
    // 0 would name the first entry, so absence needs a negative answer.
    return -1;
}

void Fileable::SetCapacity(int32_t) {
    DebugHook();
}

int32_t Fileable::GetEntryCount() {
    DebugHook();
    return 0;
}

}  // namespace iw
