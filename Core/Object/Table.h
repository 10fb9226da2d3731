#pragma once
// Table: a plain, sorted, non-owning array of object pointers, used as the
// intern table of shared instances (arrowheads, colours, line patterns,
// procedures). Entries are kept in the order of the owner's comparison;
// interned objects remove themselves when they are destroyed.

#include <cstdint>

#include "Core/Object/ClassIds.h"
#include "Core/Object/Object.h"

namespace iw {

inline constexpr int32_t kTableGrowth = 3;

// Three-way comparison of a candidate with a stored entry: -1, 0 or 1.
using TableCompare = int32_t (*)(const Object* candidate, const Object* entry);

class Table : public Object {
    IW_OBJECT_CLASS(Table, classid::kTable)
public:
    Table() = default;

    size_t GetElemSize() const override { return sizeof(Object*); }

    // The entry at index; an index outside 0..count-1 raises the assertion
    // failure (-1).
    Object* At(int32_t index) const;
    int32_t GetCount() const { return count_; }
    int32_t GetCapacity() const { return capacity_; }

    // The stored entry equal to candidate, or candidate after inserting it
    // in order (not retained). -108 when the table cannot grow.
    Object* Intern(Object* candidate, TableCompare compare);
    Object* FindOrInsert(Object* candidate, TableCompare compare) { return Intern(candidate, compare); }
    // Removes the first slot holding obj, closing the gap; nothing when
    // absent.
    void Remove(const Object* obj);
    void RemoveObject(const Object* obj) { Remove(obj); }

private:
    Object** Slots() const { return ElemsAs<Object*>(); }
    int32_t capacity_ = 0;
    int32_t count_ = 0;
};

Table* NewTable();

}  // namespace iw
