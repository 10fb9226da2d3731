#pragma once
// AssocTable: the objects that depend on an object and must be told when it
// changes. Objects keep their table under tag 17193; changes accumulate as
// change bits and are delivered to every dependent in one pass. Entries are
// 12-byte records (dependent, word, kind); the dependent is not retained, a
// null dependent marks a forgotten entry, and forgotten entries are not
// reused.
//
// A dependent is not kept alive by the table, so a table must never call a
// dependent that has gone: every table is known to a process-wide index of
// dependents, and a model object that goes (AssocTablesForget, called by
// MpObject's destructor) is forgotten by every table that names it. The
// live-object test at delivery stays for other dependents, whose address
// could be reused. Forgotten entries are squeezed out when the 16-bit count
// would otherwise pass its limit.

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
    // Leaves the index of dependents.
    ~AssocTable() override;

    size_t GetElemSize() const override { return sizeof(Entry); }

    // Replaces word and kind of the dependent's entry, or appends one
    // (growing by 5 entries; when the table is at its 16-bit limit the
    // forgotten entries are squeezed out first). -108 when memory runs out
    // or the table is full of live entries.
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
    // Moves the live entries together (never while a delivery runs).
    void Compact();

    int32_t changeBits_ = 0;
    int16_t capacity_ = 0;
    int16_t count_ = 0;
    int32_t delivering_ = 0;
};

// A new empty table; -108 when memory runs out.
AssocTable* NewAssocTable();
// Every table forgets the dependent (it is going away).
void AssocTablesForget(Object* dependent);

}  // namespace iw
