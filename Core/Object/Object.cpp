/*
 * Gives objects reference counting, cloning, ordering, a raw element array and do-nothing defaults
 * for a range of hooks. Constructors report each object to the Runtime and the destructor reports
 * its end; IsValidObject relies on that record. A clone starts with no references, so the first
 * holder must Retain it, and the matching Release deletes it. Elements are copied as plain bytes.
 */
#include "Core/Object/Object.h"

#include <cstring>

#include "Core/Math/FixedMatrix.h"
#include "Core/Object/Assert.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/Memory.h"
#include "Core/Object/Runtime.h"

namespace iw {

IW_REGISTER_CLASS(Object);

void* ObjAlloc(size_t size) {
    void* p = nullptr;
    try {
        p = PtrNew(size, false);
    } catch (const ExceptionRec&) {
        p = nullptr;  // the first failure's -1100 becomes the creation error
    }
    if (!p)
        Raise(err::kMemory);
    return p;
}

void ObjFree(void* p) {
    PtrDispose(p);
}

void* ObjNew(size_t size) {
    void* p = nullptr;
    try {
        p = PoolAllocate(size);
    } catch (const ExceptionRec&) {
        p = nullptr;  // the first failure's -1100 becomes the creation error
    }
    if (!p)
        Raise(err::kMemory);
    return p;
}

// The default hook bodies call this, so a breakpoint here shows when one of them is reached.
void DebugHook() {}

Object::Object(int32_t classId) : classId_(classId) {
    Runtime::Get().NoteObjectBorn(this);
}

Object::Object(const Object& other) : elemCount_(other.elemCount_), classId_(other.classId_) {
    if (other.elems_) {
        const size_t bytes = other.GetElemSize() * static_cast<size_t>(other.elemCount_);
        if (other.elemCount_ > 0 && bytes > 0) {
            elems_ = PtrNewPooled(bytes, true);
            if (elems_)
                std::memcpy(elems_, other.elems_, bytes);
        }
        // Without a block the count must drop to 0 too, or it would promise elements that do not
        // exist.
        if (!elems_)
            elemCount_ = 0;
    }
    Runtime::Get().NoteObjectBorn(this);
}

Object::~Object() {
    // Frees the block only; anything the elements own must be let go by the derived class
    // beforehand.
    PtrDispose(elems_);
    elems_ = nullptr;
    Runtime::Get().NoteObjectDied(this);
}

void Object::Notify(Object*, Object*) {
    DebugHook();
}

Object* Object::SelectorHookE(Object*, void*) {
    DebugHook();
    return nullptr;
}

const MetaClass* Object::GetMetaClass() const {
    return GetClassRecord(classid::kObject);
}

void Object::FileFields(NoteableStream&) {}
void Object::FileElements(NoteableStream&) {}

int32_t Object::Retain() {
    return ++refCount_;
}

int32_t Object::Release() {
    // Kept in a local because the member is gone after the delete. Once 0 is returned, the pointer
    // must not be used.
    const int32_t count = --refCount_;
    if (count == 0)
        delete this;
    return count;
}

Object* Object::Init(int32_t) {
    classId_ = GetClassId();
    return this;
}

Object* Object::Clone() const {
    Object* copy = CreateClone(0);
    if (!copy)
        Raise(err::kMemory);
    // Set here whatever CreateClone left in the field, so that the first Retain gives 1.
    copy->refCount_ = 0;
    copy->classId_ = copy->GetClassId();
    return copy;
}

// Orders by address, so a clone never equals its original and the order can differ between runs.
// std::less gives a consistent order even for unrelated pointers, which "<" does not guarantee.
int32_t Object::Compare(const Object* other) const {
    if (this == other)
        return 0;
    return std::less<const Object*>()(this, other) ? -1 : 1;
}

void Object::Swap(Object& other) {
    if (&other == this)
        return;
    if (!SwapsInPlace(*this, other))
        Raise(err::kSwapSizeMismatch);
    SwapMembers(other);
}

// The reference count and class id stay where they are, since holders refer to the object and not
// to its contents.
void Object::SwapMembers(Object& other) {
    std::swap(elemCount_, other.elemCount_);
    std::swap(elems_, other.elems_);
}

int32_t Object::GetClassId() const {
    return classid::kObject;
}

const char* Object::GetClassName() const {
    const MetaClass* record = GetMetaClass();
    return record ? record->name : "";
}

Object* Object::CreateClone(intptr_t) const {
    // No return follows, so this relies on RaiseAssertion not coming back.
    RaiseAssertion(__FILE__, __LINE__, "CreateClone is not implemented for class %s.", GetClassName());
}

void Object::GetTransforms(FixedMatrix* first, FixedMatrix* second) const {
    if (first)
        MtxSetIdentity(*first);
    if (second)
        MtxSetIdentity(*second);
}

void Object::DeleteAide() {
    DebugHook();
}

void Object::UpdateDependent(Object*, Object*, int32_t, void*, int16_t) {
    DebugHook();
}

void Object::KeyChar(int32_t) {
    DebugHook();
}

Object* Object::GetOwnerManager() {
    DebugHook();
    return nullptr;
}

void Object::GetTag(TagId, TagValue*) const {
    DebugHook();
}

void Object::ListHookA(Word, Word) { DebugHook(); }
void Object::ListHookB(Word, Word) { DebugHook(); }
void Object::ListHookC() { DebugHook(); }
bool Object::ListHookD(Word, Word, Word, Word) {
    DebugHook();
    return false;
}
void Object::ListHookE(Word, Word, Word, Word) { DebugHook(); }
void Object::ListHookF(Word) { DebugHook(); }
void Object::ListHookG(Word) { DebugHook(); }
void Object::ListHookH() { DebugHook(); }
void Object::ListHookI(Word) { DebugHook(); }

void Object::OnSelector8(Object*, Object*) {
    DebugHook();
}

int32_t Object::InitAide(Word) {
    DebugHook();
    return 0;
}

void Object::TextHook() {
    DebugHook();
}

void Object::SetOwnerManager(Object*) {
    DebugHook();
}

bool Object::IsListRedrawOn() {
    DebugHook();
    return false;
}

bool Object::EndListUpdate(bool) {
    DebugHook();
    return false;
}

bool Object::BeginListUpdate() {
    DebugHook();
    return false;
}

bool Object::SetElemCount(int32_t n) {
    const size_t elemSize = GetElemSize();
    // Multiplied in 64 bits: 200000000 elements of 12 bytes make 2400000000, more than an int32_t
    // holds.
    const int64_t bytes = static_cast<int64_t>(elemSize) * n;
    // A zero or negative n and an element size of 0 all end here; dropping the array counts as
    // success.
    if (bytes <= 0) {
        PtrDispose(elems_);
        elems_ = nullptr;
        elemCount_ = 0;
        return true;
    }
    void* block = elems_ ? PtrResize(elems_, static_cast<size_t>(bytes)) : PtrNewPooled(static_cast<size_t>(bytes), true);
    if (!block)
        return false;  // the old array stays as it was
    elems_ = block;
    elemCount_ = n;
    return true;
}

Object* RetainObj(Object* obj) {
    if (obj)
        obj->Retain();
    return obj;
}

int32_t ReleaseObj(Object* obj) {
    return obj ? obj->Release() : 0;
}

// Null sorts before every object and two nulls are equal, so Compare runs only with both present.
int32_t CompareObjects(const Object* a, const Object* b) {
    if (a == b)
        return 0;
    if (!a)
        return -1;
    if (!b)
        return 1;
    return a->Compare(b);
}

bool IsValidObject(const void* p) {
    if (!p)
        return false;
    const auto* obj = static_cast<const Object*>(p);
    // Has to come before GetClassId: p may belong to an object already destroyed, on which a
    // method call is undefined.
    if (!Runtime::Get().IsLiveObject(obj))
        return false;
    const int32_t id = obj->GetClassId();
    return id >= 0 && id < kClassTableSize;
}

}  // namespace iw
