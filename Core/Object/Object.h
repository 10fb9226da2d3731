#pragma once
// Object: the root of every model, view, command and container class of the
// main program. Each instance has a reference count, an optional element
// array of fixed-size items, and a numeric class id; kinds are answered by
// class ids and metaclass records (IsKindOf), never by RTTI.
//
// Creation: factories named New<Class> allocate, construct and Init; the new
// object has count 0 and whoever keeps it retains it (OPtr, a list, a
// dictionary). The release that brings the count to 0 destroys it.
//
// Every class of the tree declares IW_OBJECT_CLASS(Class, id) in its body;
// classes that can be copied also declare IW_CLONEABLE(Class), and classes
// that add fields override SwapMembers.

#include <cstddef>
#include <cstdint>
#include <utility>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/Tag.h"

namespace iw {

class NoteableStream;
struct FixedMatrix;

// A pointer-sized argument word of the hook operations.
using Word = intptr_t;

// The standard "not implemented" result of QueryInterface.
inline constexpr int32_t kResultNotImplemented = static_cast<int32_t>(0x80004001u);

// Allocation of working buffers for the classes of the tree: size bytes
// from the heap; any failure (the -1100 of the first failure included)
// raises -108.
void* ObjAlloc(size_t size);
void ObjFree(void* p);
// The instances themselves come from the small-block pool (PoolAllocate),
// with the same failure rule; the instance's size frees them (PoolFree).
void* ObjNew(size_t size);
void PoolFree(void* block, size_t size);

// Called by the default bodies of operations a class does not implement.
void DebugHook();

class Object {
public:
    static constexpr int32_t kClassId = 272;

    static void* operator new(size_t size) { return ObjNew(size); }
    static void* operator new(size_t, void* place) noexcept { return place; }
    // Sized: a virtual destructor passes the size of the object's own class.
    static void operator delete(void* p, size_t size) { PoolFree(p, size); }
    static void operator delete(void*, void*) noexcept {}

    explicit Object(int32_t classId = 0);
    virtual ~Object();
    Object& operator=(const Object&) = delete;

    // --- Selector hooks: board deliveries, watcher notifications, text hooks
    virtual void Notify(Object* key, Object* value);           // selector 1
    virtual void SelectorHookA(Word, Word, Word) {}
    virtual void OnSelector13(Object*, Object*) {}              // tool manager
    virtual void OnSelector20(Object*, Object*) {}              // tracking display
    virtual void OnSelector21(Object*, Object*) {}              // ruler manager
    virtual void OnSelector2(Object*) {}
    virtual void OnSelector3(Object*) {}
    virtual Object* OnSelector14(Object*) { return nullptr; }
    virtual int32_t OnSelector15(Object*) { return 0; }
    virtual void SelectorHookB(Word, Word, Word, Word, Word, Word) {}
    virtual Object* SelectorHookC(Object*, void*) { return nullptr; }
    virtual Object* SelectorHookD(Object*, void*) { return nullptr; }
    virtual Object* SelectorHookE(Object*, void*);
    virtual Object* SelectorHookF(Object*, void*) { return nullptr; }
    virtual Object* SelectorHookG(Object*, void*) { return nullptr; }
    virtual int32_t SelectorHookH(Object*, void*) { return 0; }
    virtual int32_t SelectorHookI(Object*, void*) { return 0; }
    virtual void SelectorHookJ(Word) {}
    virtual void SelectorHookK() {}
    virtual void OnSelector17() {}                               // window aides
    virtual void OnSelector18(Object*, Word) {}
    virtual void OnSelector19(Object*, Word) {}

    // --- Class protocol
    virtual const MetaClass* GetMetaClass() const;
    // Field transfer through the field stream (filing, reading, reference
    // collection); nothing in Object.
    virtual void FileFields(NoteableStream& stream);
    virtual void FileElements(NoteableStream& stream);
    virtual int32_t QueryInterface(Word, Word, Word) { return kResultNotImplemented; }
    // refCount + 1; the new count.
    virtual int32_t Retain();
    // refCount - 1; at 0 destroys the instance; the new count.
    virtual int32_t Release();
    // Sets the class id field from GetClassId (the argument is ignored).
    virtual Object* Init(int32_t classId);
    // A copy with count 0 and its own copy of the element array. Raises -108
    // when no copy can be made; -1 (assertion) for a class without
    // CreateClone.
    virtual Object* Clone() const;
    // Three-way comparison (-1, 0, 1); Object compares addresses.
    virtual int32_t Compare(const Object* other) const;
    // Exchanges the contents of two objects of the same class; each keeps
    // its address and reference count. Raises 68 (err::kSwapSizeMismatch)
    // and changes nothing when the classes or sizes differ.
    virtual void Swap(Object& other);
    // Whether Swap exchanges the two in place: the same instance size and
    // the same class id. Callers that choose between an exchange in place
    // and a replacement ask this, so that they never pick an exchange that
    // Swap refuses.
    static bool SwapsInPlace(const Object& a, const Object& b) {
        return a.GetInstanceSize() == b.GetInstanceSize() && a.GetClassId() == b.GetClassId();
    }
    virtual int32_t GetClassId() const;
    bool IsClass(int32_t id) const { return GetClassId() == id; }
    // True when the class's record says id is its class or an ancestor; a
    // class without a record is kind of its own id only.
    bool IsKindOf(int32_t id) const { return IsKindOf(id, GetMetaClass()); }
    // IsKindOf with the class's record (GetMetaClass's answer, null when the
    // class has none) fetched by the caller, so that several kind tests of
    // one object ask for it once.
    bool IsKindOf(int32_t id, const MetaClass* record) const {
        return record ? record->IsKindOf(id) : id == GetClassId();
    }
    // The stored class name ("Object").
    virtual const char* GetClassName() const;
    // The copy Clone starts from; Object raises the assertion failure
    // "CreateClone is not implemented for class %s.".
    virtual Object* CreateClone(intptr_t ignored) const;
    virtual size_t GetInstanceSize() const { return sizeof(Object); }
    // Size in bytes of one element of the element array (0: no array).
    virtual size_t GetElemSize() const { return 0; }
    // The object's two transforms; Object fills each non-null one with the
    // identity.
    virtual void GetTransforms(FixedMatrix* first, FixedMatrix* second) const;

    // --- Hooks of particular families (defaults call DebugHook)
    virtual void DeleteAide();
    virtual void UpdateDependent(Object* changed, Object* other, int32_t changeBits, void* data, int16_t word);
    virtual void KeyChar(int32_t ch);
    virtual Object* GetOwnerManager();
    // Writes the value of a tag; Object leaves the out value untouched.
    virtual void GetTag(TagId id, TagValue* value) const;
    virtual void ListHookA(Word, Word);
    virtual void ListHookB(Word, Word);
    virtual void ListHookC();
    virtual bool ListHookD(Word, Word, Word, Word);
    virtual void ListHookE(Word, Word, Word, Word);
    virtual void ListHookF(Word);
    virtual void ListHookG(Word);
    virtual void ListHookH();
    virtual void ListHookI(Word);
    virtual void OnSelector8(Object* key, Object* value);      // document managers, windows, colour wells
    virtual int32_t InitAide(Word);
    virtual void TextHook();
    virtual void SetOwnerManager(Object* manager);
    virtual bool IsListRedrawOn();
    virtual bool EndListUpdate(bool redraw);
    virtual bool BeginListUpdate();
    // False for objects that hit testing of the order list skips.
    virtual bool IsHitTestable() const { return true; }

    // --- Reference count and element array
    int32_t GetRefCount() const { return refCount_; }
    int32_t GetElemCount() const { return elemCount_; }
    void* GetElems() const { return elems_; }
    // Resizes the element array to n elements, keeping the old ones and
    // zero-filling new ones; n <= 0 frees it. Answers false, the array
    // unchanged, when the new block cannot be had (the out-of-memory handler
    // has run: the first failure of the process raised -1100).
    bool SetElemCount(int32_t n);

protected:
    // Member-wise copy for CreateClone: count 0, the copy's own element
    // array (null when the source holds a block with count 0; empty when no
    // block can be had).
    Object(const Object& other);

    // Exchanges the members this class adds; overrides call their base's
    // first. Object exchanges the element arrays.
    virtual void SwapMembers(Object& other);

    // Typed view of the element array.
    template <class T>
    T* ElemsAs() const {
        return static_cast<T*>(elems_);
    }

private:
    friend class MetaClass;
    void SetClassIdField(int32_t id) { classId_ = id; }

    int32_t refCount_ = 0;
    int32_t elemCount_ = 0;
    void* elems_ = nullptr;
    int32_t classId_ = 0;
};

// Null-safe Retain; answers obj.
Object* RetainObj(Object* obj);
// Null-safe Release; the new count, 0 for null.
int32_t ReleaseObj(Object* obj);
// 0 when a and b are the same pointer (both null included), -1 when only a
// is null, 1 when only b is null, else a->Compare(b).
int32_t CompareObjects(const Object* a, const Object* b);
// True when p is a live object (answered from the registry of live objects,
// never by reading p) whose class id lies in 0..529.
bool IsValidObject(const void* p);

// The creation pattern of every factory: construct, then Init; an exception
// out of Init deletes the half-made object and passes the same code on.
template <class T, class... Args>
T* NewObject(Args&&... args) {
    T* obj = new T(std::forward<Args>(args)...);
    try {
        obj->Init(T::kClassId);
    } catch (...) {
        delete obj;
        throw;
    }
    return obj;
}

// NewObject followed by a set-up step; an exception out of setUp deletes the
// half-made object and passes the same code on.
template <class T, class SetUp, class... Args>
T* NewObjectWith(SetUp&& setUp, Args&&... args) {
    T* obj = NewObject<T>(std::forward<Args>(args)...);
    try {
        setUp(*obj);
    } catch (...) {
        delete obj;
        throw;
    }
    return obj;
}

// Owning pointer to an Object: assigning retains the new object and releases
// the one held before; destruction releases.
template <class T>
class OPtr {
public:
    OPtr() = default;
    OPtr(T* p) { Assign(p); }  // NOLINT(google-explicit-constructor): holders take factory results
    OPtr(const OPtr& other) { Assign(other.ptr_); }
    OPtr(OPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    template <class U>
    OPtr(const OPtr<U>& other) {  // NOLINT(google-explicit-constructor)
        Assign(other.get());
    }
    ~OPtr() { reset(); }

    OPtr& operator=(T* p) {
        Assign(p);
        return *this;
    }
    OPtr& operator=(const OPtr& other) {
        Assign(other.ptr_);
        return *this;
    }
    OPtr& operator=(OPtr&& other) noexcept {
        if (this != &other) {
            reset();
            ptr_ = std::exchange(other.ptr_, nullptr);
        }
        return *this;
    }

    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    T& operator*() const { return *ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

    // Releases the object held (if any) and holds nothing.
    void reset() {
        if (T* p = std::exchange(ptr_, nullptr))
            p->Release();
    }

private:
    void Assign(T* p) {
        if (p == ptr_)
            return;
        if (p)
            p->Retain();
        T* old = std::exchange(ptr_, p);
        if (old)
            old->Release();
    }

    T* ptr_ = nullptr;
};

// Down-cast after a kind test: null when obj is null or not kind of T.
template <class T>
T* ObjectCast(Object* obj) {
    return obj && obj->IsKindOf(T::kClassId) ? static_cast<T*>(obj) : nullptr;
}
template <class T>
const T* ObjectCast(const Object* obj) {
    return obj && obj->IsKindOf(T::kClassId) ? static_cast<const T*>(obj) : nullptr;
}

}  // namespace iw
