/*
 * Keeps texts under 16-bit keys in a packed array whose header also carries the handle of a string
 * pool. KeyStringTableAdd puts the text into the pool first and then appends the key with the
 * offset it got; KeyStringTableFind walks the entries from the front and reads the text back
 * through that offset. The functions reach the pool through the table, so callers need to keep
 * only the table's handle.
 */
#include "Core/Resources/KeyStringTable.h"

#include <cstring>

#include "Core/Object/PackedArray.h"
#include "Core/Object/StringPool.h"

namespace iw {

namespace keystringtable_detail {

// The pool handle lives in the caller's words after the packed array's own
// 12-byte header.
constexpr int32_t kPoolField = kPackedArrayHeaderSize;
constexpr int32_t kTableHeaderSize = kPackedArrayHeaderSize + static_cast<int32_t>(sizeof(Handle));
// Bytes 0 and 1 hold the key, bytes 2 and 3 the pool offset, so entry 3 starts at byte 12.
constexpr int32_t kEntrySize = 4;
constexpr int32_t kInitialEntries = 16;

Handle PoolOf(Handle table) {
    Handle pool = nullptr;
    // Copied bytewise because a handle at offset 12 need not be aligned for a pointer.
    std::memcpy(&pool, static_cast<uint8_t*>(*table) + kPoolField, sizeof pool);
    return pool;
}

void SetPool(Handle table, Handle pool) {
    std::memcpy(static_cast<uint8_t*>(*table) + kPoolField, &pool, sizeof pool);
}

}  // namespace keystringtable_detail

Handle NewKeyStringTable(Handle pool) {
    namespace d = keystringtable_detail;
    const bool ownPool = pool == nullptr;
    if (ownPool)
        pool = StringPoolNew(256, 256);
    Handle table = nullptr;
    try {
        table = PackedArray::New(d::kInitialEntries * d::kEntrySize, d::kInitialEntries * d::kEntrySize, d::kEntrySize,
                                 d::kTableHeaderSize);
    } catch (...) {
        // Only a pool made here is freed; one passed in stays with the caller when the table
        // cannot be made.
        if (ownPool)
            StringPoolFree(pool);
        throw;
    }
    d::SetPool(table, pool);
    return table;
}

void KeyStringTableAdd(Handle table, uint16_t key, std::string_view text) {
    namespace d = keystringtable_detail;
    if (!table || !*table)
        return;
    const uint16_t offset = StringPoolAdd(d::PoolOf(table), text);
    uint8_t entry[d::kEntrySize];
    std::memcpy(entry, &key, 2);
    std::memcpy(entry + 2, &offset, 2);
    PackedArray::Append(table, entry);
}

bool KeyStringTableFind(Handle table, uint16_t key, std::string& text) {
    namespace d = keystringtable_detail;
    text.clear();
    if (!table || !*table)
        return false;
    const int32_t count = PackedArray::Count(table);
    const uint8_t* data = PackedArray::Data(table);
    for (int32_t i = 0; i < count; ++i) {
        uint16_t entryKey = 0;
        uint16_t offset = 0;
        std::memcpy(&entryKey, data + i * d::kEntrySize, 2);
        if (entryKey != key)
            continue;
        std::memcpy(&offset, data + i * d::kEntrySize + 2, 2);
        // StringPoolGet answers an empty text for an offset past the pool.
        text = StringPoolGet(d::PoolOf(table), offset);
        return true;
    }
    return false;
}

void FreeKeyStringTable(Handle table) {
    if (!table)
        return;
    // The pool goes first, since its handle is stored inside the table's block.
    if (*table)
        StringPoolFree(keystringtable_detail::PoolOf(table));
    PackedArray::Free(table);
}

}  // namespace iw
