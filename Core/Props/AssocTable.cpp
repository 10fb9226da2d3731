/*
 * Keeps the dependents of an object and delivers accumulated change bits to them in one pass. An
 * index shared by all tables leads from a dependent back to the tables naming it, so a dying
 * dependent is dropped without a search through every table. Set, Forget and the destructor keep
 * that index in step with the entries. Forgetting only nulls an entry, so positions hold still
 * during a delivery; Compact closes the gaps later.
 */
#include "Core/Props/AssocTable.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "Core/Object/BoardMessage.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Runtime.h"

namespace iw {

IW_REGISTER_CLASS(AssocTable);

namespace assoc_table_detail {

// Dependent -> the tables that hold an entry for it (a table once per
// dependent).
struct AssocIndexState : RuntimeState {
    std::unordered_map<const Object*, std::vector<AssocTable*>> tables;
};

AssocIndexState& TheAssocIndex() {
    return Runtime::Get().State<AssocIndexState>();
}

void IndexAdd(const Object* dependent, AssocTable* table) {
    std::vector<AssocTable*>& tables = TheAssocIndex().tables[dependent];
    if (std::find(tables.begin(), tables.end(), table) == tables.end())
        tables.push_back(table);
}

void IndexRemove(const Object* dependent, AssocTable* table) {
    auto& index = TheAssocIndex().tables;
    auto found = index.find(dependent);
    if (found == index.end())
        return;
    std::erase(found->second, table);
    if (found->second.empty())
        index.erase(found);
}

}  // namespace assoc_table_detail

AssocTable::~AssocTable() {
    // An index record left behind would make AssocTablesForget call into a destroyed table.
    for (int32_t i = 0; i < count_; ++i)
        if (Object* dependent = ElemsAs<Entry>()[i].dependent)
            assoc_table_detail::IndexRemove(dependent, this);
}

void AssocTable::Compact() {
    Entry* entries = ElemsAs<Entry>();
    int16_t kept = 0;
    // Order is preserved, and kept never passes i, so no unread entry is overwritten: A, null, B
    // becomes A, B with a count of 2.
    for (int16_t i = 0; i < count_; ++i)
        if (entries[i].dependent)
            entries[kept++] = entries[i];
    count_ = kept;
}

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
        // Capacity steps 0, 5, 10 and so on to 32765; the next step, 32770, exceeds INT16_MAX, so
        // only closing gaps can make room. A running delivery forbids that, since moved entries
        // would upset its walk by index.
        const int32_t grown = capacity_ + kAssocTableGrowth;
        if (grown > INT16_MAX && delivering_ == 0)
            Compact();
        if (count_ >= capacity_) {
            if (grown > INT16_MAX || !SetElemCount(grown))
                Raise(err::kMemory);
            capacity_ = static_cast<int16_t>(grown);
        }
        entries = ElemsAs<Entry>();
    }
    // Indexed only once there is room, so a failed growth leaves no record without an entry.
    if (dependent)
        assoc_table_detail::IndexAdd(dependent, this);
    entries[count_++] = Entry{dependent, word, kind};
}

void AssocTable::Forget(Object* dependent) {
    if (!dependent)
        return;
    Entry* entries = ElemsAs<Entry>();
    for (int32_t i = 0; i < count_; ++i)
        if (entries[i].dependent == dependent)
            entries[i].dependent = nullptr;
    assoc_table_detail::IndexRemove(dependent, this);
}

bool AssocTable::UpdateDependents(Object* source, Object* other, void* context) {
    if (changeBits_ == 0 && source == other)
        return false;
    // Cleared before the walk, so bits a dependent marks meanwhile wait for the next call.
    const int32_t bits = changeBits_;
    changeBits_ = 0;
    ++delivering_;
    try {
        // A dependent may add entries while it is told; the walk goes by
        // index and re-reads the array each time.
        for (int32_t i = count_ - 1; i >= 0; --i) {
            if (i >= count_)
                continue;
            Entry& entry = ElemsAs<Entry>()[i];
            Object* dependent = entry.dependent;
            if (!dependent)
                continue;
            if (!IsValidObject(dependent)) {
                entry.dependent = nullptr;
                assoc_table_detail::IndexRemove(dependent, this);
                continue;
            }
            // The message may lead to Set growing the array, so entry must not be read after it.
            const int16_t kind = entry.kind;
            DeliverDependencyMessage(dependent, source, other, bits, context, kind);
        }
    } catch (...) {
        --delivering_;
        throw;
    }
    --delivering_;
    // With no bits but differing source and other, dependents are told with 0 and the answer is
    // still false.
    return bits != 0;
}

AssocTable* NewAssocTable() {
    return NewObject<AssocTable>();
}

void AssocTablesForget(Object* dependent) {
    auto& index = assoc_table_detail::TheAssocIndex().tables;
    auto found = index.find(dependent);
    if (found == index.end())
        return;
    // Detached from the index first, because Forget calls IndexRemove, which would otherwise erase
    // from the vector being walked.
    const std::vector<AssocTable*> tables = std::move(found->second);
    index.erase(found);
    for (AssocTable* table : tables)
        table->Forget(dependent);
}

}  // namespace iw
