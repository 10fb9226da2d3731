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
    // in order (not retained): the element TableSearch last probed is
    // answered when it compared equal; otherwise candidate goes before it,
    // or after it when candidate sorts after it. -108 when the table cannot
    // grow.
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

// Binary search of a sorted table for key: low := 0, high := count; each
// step probes (low + high - 1) / 2 and narrows to the lower half when key
// sorts before the probed element (a negative result), to the upper half
// otherwise, stopping at an equal element. *index receives the last index
// probed (0 for an empty table, whose result is 0); the answer is the last
// comparison result.
int32_t TableSearch(const Table& table, const Object* key, TableCompare compare, int32_t* index);

}  // namespace iw
