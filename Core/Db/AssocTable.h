#pragma once
// AssocTable: the objects that depend on an object and must be told when it
// changes. Objects keep their table under tag 17193; changes accumulate as
// change bits and are delivered to every dependent in one pass. Entries are
// 12-byte records (dependent, word, kind); the dependent is not retained, a
// null dependent marks a forgotten entry, and forgotten entries are not
// reused.

#include <cstdint>

#include "Core/Object/ClassIds.h"
#include "Core/Object/Object.h"

namespace iw {

inline constexpr int32_t kAssocTableGrowth = 5;

class AssocTable : public Object {
    IW_OBJECT_CLASS(AssocTable, classid::kAssocTable)
public:
    struct Entry {
        Object* dependent;
        int32_t word;
        int16_t kind;
    };

    AssocTable() = default;

    size_t GetElemSize() const override { return sizeof(Entry); }

    // Replaces word and kind of the dependent's entry, or appends one
    // (growing by 5 entries). -108 when memory runs out.
    void Set(Object* dependent, int32_t word, int16_t kind);
    // Empties every entry of the dependent.
    void Forget(Object* dependent);
    void MarkChanged(int32_t bits) { changeBits_ |= bits; }
    // With bits pending (or source and other differing): takes the bits and
    // notifies the dependents from the last entry down (UpdateDependent with
    // source, other, the bits, context and the entry's kind); entries whose
    // dependent is no longer alive are emptied. Answers whether bits were
    // pending.
    bool UpdateDependents(Object* source, Object* other, void* context);

    int32_t GetChangeBits() const { return changeBits_; }
    int32_t Count() const { return count_; }
    int32_t Capacity() const { return capacity_; }
    const Entry& EntryAt(int32_t index) const { return ElemsAs<Entry>()[index]; }

private:
    int32_t changeBits_ = 0;
    int16_t capacity_ = 0;
    int16_t count_ = 0;
};

// A new empty table; -108 when memory runs out.
AssocTable* NewAssocTable();

}  // namespace iw
