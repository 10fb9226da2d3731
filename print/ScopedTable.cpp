/*
 * Keeps 16-bit keys and values in one packed array that works as a stack of versions. Set
 * overwrites or appends, OpenGroup appends a mark by setting key 0, and CloseGroup gives the saved
 * links back and cuts the array at that mark. The marks are chained through key 0's links, so
 * CloseGroup ends the innermost group.
 */
#include "print/ScopedTable.h"

#include <cstring>

#include "Core/Object/PackedArray.h"

namespace iw {

namespace {

struct Entry {
    int16_t link = 0;
    int16_t head = 0;
    int16_t key = 0;
    int16_t value = 0;
};
static_assert(sizeof(Entry) == kScopedTableEntryBytes);

Entry Read(Handle table, int32_t index) {
    Entry e;
    std::memcpy(&e, PackedArray::Data(table) + index * kScopedTableEntryBytes, sizeof e);
    return e;
}

void Store(Handle table, int32_t index, const Entry& e) {
    std::memcpy(PackedArray::Data(table) + index * kScopedTableEntryBytes, &e, sizeof e);
}

// The index of the key's head, -1 when the key was never set.
int32_t FindHead(Handle table, int16_t key) {
    // A head is appended before its later versions, so the first match is the head.
    const int32_t n = PackedArray::Count(table);
    for (int32_t i = 0; i < n; ++i)
        if (Read(table, i).key == key)
            return i;
    return -1;
}

int32_t Latest(Handle table, int32_t head) {
    const int16_t link = Read(table, head).link;
    return link != 0 ? link : head;
}

int32_t Append(Handle table, const Entry& e) {
    const int32_t index = PackedArray::Count(table);
    PackedArray::Append(table, &e);
    return index;
}

}  // namespace

Handle ScopedTable::Create() {
    Handle table = PackedArray::New(kScopedTableInitialEntries * kScopedTableEntryBytes,
                                    kScopedTableGrowthEntries * kScopedTableEntryBytes, kScopedTableEntryBytes,
                                    kPackedArrayHeaderSize);
    // Nobody else holds the table yet, so a failed first append must free it here.
    try {
        Append(table, Entry{});
    } catch (...) {
        PackedArray::Free(table);
        throw;
    }
    return table;
}

void ScopedTable::Free(Handle table) {
    PackedArray::Free(table);
}

int16_t ScopedTable::Get(Handle table, int16_t key) {
    if (!table)
        return 0;
    const int32_t head = FindHead(table, key);
    return head < 0 ? 0 : Read(table, Latest(table, head)).value;
}

// With key 5 set to 1 at entry 1, OpenGroup adds entry 2 as the mark; setting 5 to 9 then adds
// entry 3 and links entry 1 to it. Closing resets both links to 0 and drops two entries, so Get
// gives 1 again.
void ScopedTable::Set(Handle table, int16_t key, int16_t value) {
    if (!table)
        return;
    const int32_t head = FindHead(table, key);
    if (head < 0) {
        const int32_t index = PackedArray::Count(table);
        Append(table, Entry{0, static_cast<int16_t>(index), key, value});
        return;
    }
    const int32_t latest = Latest(table, head);
    const int32_t groupStart = Read(table, 0).link;
    // The test is strict because key 0's latest version is the group mark itself: setting key 0
    // must append, never overwrite.
    if (latest > groupStart) {
        Entry e = Read(table, latest);
        e.value = value;
        Store(table, latest, e);
        return;
    }
    Entry h = Read(table, head);
    const int32_t index = Append(table, Entry{h.link, h.head, key, value});
    h = Read(table, head);
    // Linked only after the append succeeded, so that a raise leaves the head's link as it was.
    h.link = static_cast<int16_t>(index);
    Store(table, head, h);
}

void ScopedTable::OpenGroup(Handle table) {
    Set(table, 0, 0);
}

void ScopedTable::CloseGroup(Handle table) {
    if (!table)
        return;
    // Read before the loop, because its first pass, on the mark itself, puts the outer group's
    // start back into entry 0.
    const int32_t groupStart = Read(table, 0).link;
    if (groupStart <= 0)
        return;
    const int32_t n = PackedArray::Count(table);
    for (int32_t i = groupStart; i < n; ++i) {
        const Entry e = Read(table, i);
        if (e.head < 0 || e.head >= n)
            continue;
        Entry h = Read(table, e.head);
        h.link = e.link;
        Store(table, e.head, h);
    }
    PackedArray::DropLast(table, n - groupStart);
}

void ScopedTable::ResetToOuter(Handle table, int16_t key) {
    if (!table)
        return;
    const int32_t head = FindHead(table, key);
    // The head holds the value last set in the group where the key first appeared.
    if (head >= 0)
        Set(table, key, Read(table, head).value);
}

int32_t ScopedTable::Count(Handle table) {
    return PackedArray::Count(table);
}

}  // namespace iw
