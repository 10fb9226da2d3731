/*
 * Adds dependency tracking, recorded edits and deep copying to a tag dictionary. The dependency
 * table is itself a tag value, and the three change notices pass it an old and a new object, with
 * null standing for absence. Recorded edits go to the copy a command holds, not to this object.
 * Duplicate clones the dictionary and then replaces or drops its object values, under a nesting
 * counter shared by all deep copies of tag objects.
 */
#include "Core/Props/VMpObj.h"

#include <algorithm>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/NewGuard.h"
#include "Core/Props/AssocTable.h"
#include "Core/Props/AttributedCopy.h"
#include "Core/Props/CommandCopies.h"

namespace iw {

IW_REGISTER_CLASS(VMpObj);

namespace {

// Main thread only, like every text object.
int32_t g_duplicateDepth = 0;

// The result is borrowed: the tag keeps the table after the local OPtr lets go of it.
AssocTable* MakeTable(VMpObj* object) {
    if (AssocTable* table = object->GetDependents())
        return table;
    OPtr<AssocTable> table(NewAssocTable());
    PutTagObject(object, tag::kAssocTable, table.get());
    return table.get();
}

}  // namespace

int32_t VMpObjDuplicateDepth() {
    return g_duplicateDepth;
}

void EnterTagObjectDuplicate() {
    // Ten nested copies pass; the eleventh makes the counter 11, which resets it to 0 and raises.
    if (++g_duplicateDepth > kVMpObjMaxDuplicateDepth) {
        g_duplicateDepth = 0;
        Raise(10);
    }
}

void LeaveTagObjectDuplicate(bool failed) {
    // The floor at 0 matters when an outer copy survives an inner failure: the failure has already
    // reset the counter, and the outer copy's own leave would take it to -1.
    g_duplicateDepth = failed ? 0 : std::max(g_duplicateDepth - 1, 0);
}

VMpObj::~VMpObj() {
    AssocTablesForget(this);
}

AssocTable* VMpObj::GetDependents() const {
    return ObjectCast<AssocTable>(GetTagObject(this, tag::kAssocTable));
}

void VMpObj::AddDependent(Object* dependent, int16_t kind, int32_t word) {
    MakeTable(this)->Set(dependent, word, kind);
}

void VMpObj::ForgetDependent(Object* dependent) {
    if (AssocTable* table = GetDependents())
        table->Forget(dependent);
}

void VMpObj::NoteChange(int32_t bits) {
    MakeTable(this)->MarkChanged(bits);
}

void VMpObj::SetInDocument(bool) {}

void VMpObj::SwappedIn(DocMan* document) {
    // The object's own hook runs before the dependents are told, so they meet it in its new state.
    // SwappedOut keeps the same order.
    SetInDocument(true);
    if (AssocTable* table = GetDependents())
        table->UpdateDependents(nullptr, this, document);
}

void VMpObj::SwappedOut(DocMan* document) {
    SetInDocument(false);
    if (AssocTable* table = GetDependents())
        table->UpdateDependents(this, nullptr, document);
}

void VMpObj::ChangedInPlace(DocMan* document) {
    if (AssocTable* table = GetDependents())
        table->UpdateDependents(this, this, document);
}

void VMpObj::PutTagRecorded(AssocCmd* command, TagId id, const TagValue* value) {
    // If the command yields no copy for this object, the edit is dropped and the caller is not
    // told.
    if (auto* copy = static_cast<Fileable*>(CommandCopyOf(command, this)))
        copy->PutTag(id, value);
}

void VMpObj::RemoveTagRecorded(AssocCmd* command, TagId id) {
    if (auto* copy = static_cast<Fileable*>(CommandCopyOf(command, this)))
        copy->RemoveTag(id);
}

Object* VMpObj::Snapshot() {
    return Clone();
}

OPtr<Object> DuplicateTagObjectValue(Object* object, DocumentContext* target, Block* block, Object* container,
                                     DocMan* docMan) {
    OPtr<Object> replacement;
    if (object->IsKindOf(classid::kMList) && !object->IsKindOf(classid::kTString))
        replacement = object->Clone();
    else
        replacement = CloneIfAttributed(object, target, block, container, docMan);
    return replacement;
}

Object* VMpObj::Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) {
    // Stands outside the try block: a raise here has already reset the counter, and this level has
    // nothing to clean up.
    EnterTagObjectDuplicate();
    try {
        // The guard destroys the partial copy if a later step throws; Hand gives it up on success.
        // The loop edits this clone only, so the source keeps its tags.
        NewGuard<VMpObj> copy(static_cast<VMpObj*>(Clone()));
        // The index moves on only when a tag stays. After a removal the following tag has taken
        // position i, and advancing would skip it.
        for (int32_t i = 0; i < copy->TagCount();) {
            TagValue value;
            const TagId id = copy->GetTagAt(i, &value);
            if (!IsObjectTag(id)) {
                ++i;
                continue;
            }
            // Memory-only objects (the dependency table, caches) belong to
            // the source and stay behind.
            if (IsMemoryOnlyTag(id)) {
                copy->RemoveTag(id);
                continue;
            }
            if (Object* object = value.AsObject()) {
                OPtr<Object> replacement = DuplicateTagObjectValue(object, target, block, container, docMan);
                PutTagObject(copy.get(), id, replacement.get());
            }
            ++i;
        }
        LeaveTagObjectDuplicate(false);
        return copy.Hand();
    } catch (...) {
        LeaveTagObjectDuplicate(true);
        throw;
    }
}

VMpObj* NewVMpObj() {
    return NewObject<VMpObj>();
}

}  // namespace iw
