#pragma once
// VMpObj: the tag dictionary with the document-object protocol of the
// objects that take part in documents without being elements (text effects,
// page records, text attribute sets). It stores nothing beyond the
// dictionary; its dependency table lives in the memory-only tag 17193 and
// is made on first need.

#include "Core/Object/VDict.h"

namespace iw {

class AssocCmd;
class AssocTable;

// Deepest nesting of VMpObj::Duplicate calls; one more raises 10.
inline constexpr int32_t kVMpObjMaxDuplicateDepth = 10;

class VMpObj : public VDict {
    IW_OBJECT_CLASS(VMpObj, classid::kVMpObj)
    IW_CLONEABLE(VMpObj)
public:
    VMpObj() = default;
    // A dependent that goes leaves every dependency table that names it.
    ~VMpObj() override;

    // --- Dependencies (the table under tag 17193)
    // Creates the table when absent, then records (dependent, word, kind).
    virtual void AddDependent(Object* dependent, int16_t kind, int32_t word);
    // Empties the dependent's entries; nothing without a table.
    virtual void ForgetDependent(Object* dependent);
    // Marks change bits for the next update; the table is made when absent.
    virtual void NoteChange(int32_t bits);
    // The table, or null while none was made.
    AssocTable* GetDependents() const;

    // --- Presence in the document
    // What a subclass does on entering (true) or leaving (false) the
    // document; nothing here.
    virtual void SetInDocument(bool inDocument);
    // SetInDocument (true), then the dependents told (no old object, this
    // as the new one).
    virtual void SwappedIn(DocMan* document);
    // SetInDocument (false), then the dependents told (this as the old
    // object, no new one).
    virtual void SwappedOut(DocMan* document);
    // The dependents told with this as both old and new object.
    virtual void ChangedInPlace(DocMan* document);

    // --- Recorded edits: on the command's editable copy of this object.
    virtual void PutTagRecorded(AssocCmd* command, TagId id, const TagValue* value);
    virtual void RemoveTagRecorded(AssocCmd* command, TagId id);

    // --- Copies
    // The state a command keeps to undo a change: a clone.
    virtual Object* Snapshot();
    // Deep copy: a clone whose memory-only object tags are dropped, whose
    // list values (other than styled texts) are cloned and whose other
    // object values are copied as attributed objects are. More than ten
    // nested calls raise 10; a failure destroys the partial copy and resets
    // the nesting counter before passing on.
    Object* Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) override;

protected:
    VMpObj(const VMpObj& other) = default;
};

// The deep copy of one object value of a tag for the target document: a
// plain list by its Clone, any other object through CloneIfAttributed.
OPtr<Object> DuplicateTagObjectValue(Object* object, DocumentContext* target, Block* block, Object* container,
                                     DocMan* docMan);

// The nesting counter of the deep copies of tag objects (VMpObj and the
// text containers), 0 outside a copy. Entering past the tenth level resets
// it and raises 10; a copy that fails resets it, one that succeeds leaves.
int32_t VMpObjDuplicateDepth();
void EnterTagObjectDuplicate();
void LeaveTagObjectDuplicate(bool failed);

// As for VDict: the element-like text kinds are no dictionaries in memory.
template <>
inline VMpObj* ObjectCast<VMpObj>(Object* obj) {
    return obj && obj->IsKindOf(classid::kVMpObj) && !obj->IsKindOf(classid::kVElement) ? static_cast<VMpObj*>(obj)
                                                                                          : nullptr;
}
template <>
inline const VMpObj* ObjectCast<VMpObj>(const Object* obj) {
    return obj && obj->IsKindOf(classid::kVMpObj) && !obj->IsKindOf(classid::kVElement)
               ? static_cast<const VMpObj*>(obj)
               : nullptr;
}

// An empty tag set (count 0); -108 when memory runs out.
VMpObj* NewVMpObj();

}  // namespace iw
