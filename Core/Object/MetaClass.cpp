/*
 * Answers questions about classes by following parent ids through one global table of records, and
 * creates objects from the factories stored there. Each walk goes from a record to its parent and
 * ends where the parent id has no named row. Factories must be registered in the table before
 * creation by id can succeed. In-use marks live in the Runtime's state, while the depth-sorted
 * list is a function static, built once and then reused.
 */
#include "Core/Object/MetaClass.h"

#include <array>
#include <bitset>
#include <cstring>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Object.h"
#include "Core/Object/Runtime.h"

namespace iw {

namespace {

// The container writer's in-use marks: process state, cleared by a reset.
struct ClassMarks : RuntimeState {
    std::bitset<kClassTableSize> inUse;
};

bool InTable(int32_t id) {
    return id >= 0 && id < kClassTableSize;
}

// The member pointer picks which signature is joined, so both public getters share one walk. With
// "a" on the class, null on its parent and "b" on the grandparent, the result is "ab".
std::string JoinSignatures(const MetaClass* record, const char* MetaClass::*field) {
    std::string joined;
    for (const MetaClass* r = record; r; r = r->Parent())
        if (const char* sig = r->*field)
            joined += sig;
    return joined;
}

struct SortedTable {
    bool built = false;
    std::vector<const MetaClass*> records;
};

SortedTable& Sorted() {
    static SortedTable table;
    return table;
}

}  // namespace

// Null for kNoParent and for an id whose row is empty, which is what stops the loops over
// ancestors.
const MetaClass* MetaClass::Parent() const {
    return GetClassRecord(parentId_);
}

int MetaClass::GetDepth() const {
    int depth = 0;
    for (const MetaClass* r = Parent(); r; r = r->Parent())
        ++depth;
    return depth;
}

std::string MetaClass::GetFieldSignature() const {
    return JoinSignatures(this, &MetaClass::fieldSignature);
}

std::string MetaClass::GetElemSignature() const {
    return JoinSignatures(this, &MetaClass::elemSignature);
}

bool MetaClass::WalkHasElems() const {
    for (const MetaClass* r = this; r; r = r->Parent())
        if (r->elemSignature)
            return true;
    return false;
}

bool MetaClass::WalkIsKindOf(int32_t id) const {
    for (const MetaClass* r = this; r; r = r->Parent())
        if (r->classId == id)
            return true;
    return false;
}

Object* MetaClass::New() const {
    if (!newFn_)
        Raise(err::kBadData);
    Object* obj = newFn_();
    // Set after construction, so the object carries the id of the record it was made from.
    obj->SetClassIdField(classId);
    return obj;
}

// The id is the bit index and test throws when it is out of range, so a record with the default id
// of -1 must not be asked.
bool MetaClass::IsInUse() const {
    return Runtime::Get().State<ClassMarks>().inUse.test(static_cast<size_t>(classId));
}

void MetaClass::SetInUse(bool used) const {
    Runtime::Get().State<ClassMarks>().inUse.set(static_cast<size_t>(classId), used);
}

bool RegisterClassFactory(int32_t id, MetaClass::NewFn newFn, size_t instanceSize) {
    // A class whose row is missing is a programming error caught by the
    // class-table test; registering it anyway would create unnamed classes.
    if (!InTable(id) || !gClassRecords[static_cast<size_t>(id)].name)
        return false;
    MetaClass& record = gClassRecords[static_cast<size_t>(id)];
    // Only the factory and size change, so the row's kind answers stay valid; a second
    // registration replaces the first.
    record.newFn_ = newFn;
    record.instanceSize_ = instanceSize;
    return true;
}

int32_t FindClassIdByName(std::string_view name) {
    const MetaClass* record = FindClassByName(name);
    return record ? record->classId : -1;
}

const MetaClass* FindClassByName(std::string_view name) {
    for (const MetaClass& record : gClassRecords)
        if (record.name && name == record.name)
            return &record;
    return nullptr;
}

const char* GetClassNameById(int32_t id) {
    const MetaClass* record = GetClassRecord(id);
    return record ? record->name : nullptr;
}

Object* NewObjectByClassId(int32_t id) {
    const MetaClass* record = GetClassRecord(id);
    if (!record)
        Raise(err::kBadData);
    return record->New();
}

void SortClassTable() {
    SortedTable& table = Sorted();
    if (table.built)
        return;
    // Registered records in id order, then one partitioning pass per depth:
    // every record comes after all of its ancestors.
    std::vector<const MetaClass*> pending;
    for (const MetaClass& record : gClassRecords)
        if (record.name)
            pending.push_back(&record);
    std::vector<const MetaClass*> ordered;
    ordered.reserve(pending.size());
    for (int depth = 0; !pending.empty(); ++depth) {
        std::vector<const MetaClass*> rest;
        // Both lists keep the incoming order, so records of equal depth stay in ascending id
        // order. A parent is one level shallower and was therefore placed a pass earlier.
        for (const MetaClass* record : pending)
            (record->GetDepth() == depth ? ordered : rest).push_back(record);
        pending.swap(rest);
    }
    table.records = std::move(ordered);
    table.built = true;
}

const std::vector<const MetaClass*>& GetSortedClassTable() {
    SortClassTable();
    return Sorted().records;
}

void ClearClassUsed() {
    Runtime::Get().State<ClassMarks>().inUse.reset();
}

void MarkClassUsed(int32_t id) {
    const MetaClass* start = GetClassRecord(id);
    if (!start)
        return;
    start->SetInUse(true);
    for (const MetaClass& record : gClassRecords) {
        if (!record.name || record.classId == id || !record.IsInUse())
            continue;
        // Stopping at a marked ancestor loses nothing, as the outer loop handles that record's own
        // ancestors in its turn, except for id, whose ancestors are left alone.
        for (const MetaClass* r = record.Parent(); r && !r->IsInUse(); r = r->Parent())
            r->SetInUse(true);
    }
}

}  // namespace iw
