/*
 * Finds a dependent's entry by a linear search on its address, and empties entries in place so
 * that indices stay valid while UpdateDependents walks them. Set, Forget and the walk share the
 * element array, whose used part is count_ and whose allocated part is capacity_.
 */
#include "Core/Db/AssocTable.h"

#include "Core/Object/ExceptionRec.h"

namespace iw {

IW_REGISTER_CLASS(AssocTable);

void AssocTable::Set(Object* dependent, int32_t word, int16_t kind) {
    Entry* entries = ElemsAs<Entry>();
    for (int32_t i = 0; i < count_; ++i) {
        if (entries[i].dependent == dependent) {
            entries[i].word = word;
            entries[i].kind = kind;
            return;
        }
    }
    if (count_ >= capacity_) {
        const int32_t grown = capacity_ + kAssocTableGrowth;
        // The sum is made in 32 bits because capacity_ has 16: 32765 + 5 = 32770 is refused here
        // instead of wrapping.
        if (grown > INT16_MAX || !SetElemCount(grown))
            Raise(err::kMemory);
        capacity_ = static_cast<int16_t>(grown);
        entries = ElemsAs<Entry>();
    }
    entries[count_++] = Entry{dependent, word, kind};
}

void AssocTable::Forget(Object* dependent) {
    Entry* entries = ElemsAs<Entry>();
    for (int32_t i = 0; i < count_; ++i)
        if (entries[i].dependent == dependent)
            entries[i].dependent = nullptr;
}

bool AssocTable::UpdateDependents(Object* source, Object* other, void* context) {
    if (changeBits_ == 0 && source == other)
        return false;
    const int32_t bits = changeBits_;
    // Cleared before the walk, so bits marked by a dependent during it wait for the next call.
    changeBits_ = 0;
    // A dependent may add entries while it is told; the walk goes by index
    // and re-reads the array each time.
    for (int32_t i = count_ - 1; i >= 0; --i) {
        Entry& entry = ElemsAs<Entry>()[i];
        Object* dependent = entry.dependent;
        if (!dependent)
            continue;
        if (!IsValidObject(dependent)) {
            entry.dependent = nullptr;
            continue;
        }
        const int16_t kind = entry.kind;
        dependent->UpdateDependent(source, other, bits, context, kind);
    }
    return bits != 0;
}

AssocTable* NewAssocTable() {
    return NewObject<AssocTable>();
}

}  // namespace iw
