#pragma once
// Fileable: the base of everything that can be stored in a native document.
// It adds the bookkeeping of the container writer (filer link, file index),
// the document context the object was made in, the read/write/post-read
// operations, the tag protocol and the dictionary protocol, with neutral
// defaults that subclasses give meaning.
//
// Filing: the container reader creates an object by class id, reads and sets
// its element count when the class has an element signature, calls ReadFrom
// with the current field stream, then ResolveAfterRead. The writer writes the
// element count when the class has one, then calls WriteTo. The field stream
// itself (NoteableStream) belongs to the container.

#include <cstdint>

#include "Core/Math/FixedMath.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/Object.h"
#include "Core/Object/Tag.h"

namespace iw {

class DocumentContext;
class InstanceListHolder;

class Fileable : public Object {
    IW_OBJECT_CLASS(Fileable, classid::kFileable)
    IW_CLONEABLE(Fileable)
public:
    Fileable();
    ~Fileable() override = default;

    // Object's Clone; the copy is outside any filing (no filer link, file
    // index 0) and records the current document context.
    Object* Clone() const override;

    // --- Filing
    // The object that takes this one's place after reading (this one by
    // default). flag points to a byte the reader set to true.
    virtual Object* ResolveAfterRead(bool* flag);
    // FileFields, then FileElements when the class has an element signature.
    virtual void ReadFrom(NoteableStream& fields);
    // Called once on the root after a whole container was read.
    virtual void ReadComplete(InstanceListHolder* holder);
    // FileFields, then FileElements when the class has an element signature
    // (the writer has written the element count before).
    virtual void WriteTo(NoteableStream& fields);

    // --- Common protocol of document objects (neutral defaults)
    virtual void SetParent(Object* parent);
    virtual Object* GetParent() const { return nullptr; }
    // The memory the container writer's collecting walk reads soon after
    // this object's (an element's property list), so that the walk can
    // fetch it ahead while it is busy with earlier objects; null for none.
    virtual const void* WalkAheadMemory() const { return nullptr; }
    virtual bool IsElement();
    virtual Object* DeepClone();
    // Blend interpolation of procedures and colours: a new object between
    // this one and other at fraction t (16.16); null by default.
    virtual Object* Interpolate(Object* other, Fixed t, int32_t mode, int16_t* status);
    // The class id of the inspector page that edits the object; 0 for none.
    virtual int32_t GetInspectorPageId() { return 0; }

    // --- Tag protocol (GetTag is Object's)
    // Stores or replaces a tag; object-typed tags retain the new object and
    // release the replaced one. Fileable ignores the call.
    virtual void PutTag(TagId id, const TagValue* value);
    virtual void RemoveTag(TagId id);
    // State bits (kTagPresent...); 0: no such tag.
    virtual uint16_t TagState(TagId id);

    // --- Dictionary protocol
    // The pair at index (either out pointer may be null).
    virtual int32_t GetAt(int32_t index, Object** key, Object** value);
    virtual Object* Lookup(Object* key);
    virtual bool Find(Object* key, Object** value);
    virtual bool Contains(Object* key);
    virtual void Set(Object* key, Object* value);
    virtual bool Replace(Object* key, Object* value);
    // Removes the entry; the former index, -1 when absent.
    virtual int32_t Remove(Object* key);
    virtual void SetCapacity(int32_t n);
    virtual int32_t GetEntryCount();

    // --- Filing bookkeeping
    Fileable* GetFilerLink() const { return filerLink_; }
    void SetFilerLink(Fileable* link) { filerLink_ = link; }
    int32_t GetFileIndex() const { return fileIndex_; }
    void SetFileIndex(int32_t index) { fileIndex_ = index; }
    DocumentContext* GetDocContext() const { return docContext_; }
    void SetDocContext(DocumentContext* context) { docContext_ = context; }

protected:
    Fileable(const Fileable& other) = default;
    void SwapMembers(Object& other) override;

private:
    Fileable* filerLink_ = nullptr;
    int32_t fileIndex_ = 0;
    DocumentContext* docContext_ = nullptr;
};

// A Fileable's class record says whether an element count travels with it.
bool HasElems(const Object* obj);

}  // namespace iw
