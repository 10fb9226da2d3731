/*
 * Maps keywords to 16-bit values through buckets and chains kept in one packed array, with the
 * texts in a separate string pool. Add and Find reach the pool through the handle that New stored
 * in the table's block, so the pool has to outlive the table. Entries link by index, not by
 * pointer, which lets the block move as it grows. The pair list is independent of this: an
 * unsorted array scanned from the front.
 */
#include "Core/Object/KeywordTable.h"

#include <cstring>
#include <string>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/PackedArray.h"
#include "Core/Object/StringPool.h"

namespace iw {

namespace keyword_table_detail {

constexpr int32_t kEntrySize = 6;
constexpr int32_t kTableCapacity = 1800;
constexpr int32_t kTableGrowth = 120;
constexpr int32_t kTableHeaderSize = kPackedArrayHeaderSize + static_cast<int32_t>(sizeof(Handle));
constexpr int32_t kPairSize = 4;
constexpr int32_t kPairCapacity = 32;
constexpr int32_t kPairGrowth = 32;
constexpr uint16_t kEmptyBucket = 0xFFFF;

// Copied whole to and from the table by memcpy, so the field order is the stored layout and the
// size has to stay kEntrySize: three 16-bit numbers, 6 bytes.
struct Entry {
    uint16_t next = 0;
    uint16_t offset = 0;
    uint16_t value = 0;
};

Entry GetEntry(Handle table, int32_t index) {
    Entry e;
    std::memcpy(&e, PackedArray::Data(table) + index * kEntrySize, kEntrySize);
    return e;
}

void PutEntry(Handle table, int32_t index, const Entry& e) {
    std::memcpy(PackedArray::Data(table) + index * kEntrySize, &e, kEntrySize);
}

// Whether the pool's text at offset is exactly keyword; an offset outside
// the used bytes, or a text running to the end without its terminator,
// never matches.
bool TextEquals(Handle strings, uint16_t offset, std::string_view keyword) {
    const int32_t used = PackedArray::UsedBytes(strings);
    const uint8_t* data = PackedArray::Data(strings);
    if (!data || offset >= used)
        return false;
    // The terminator has to fit as well: with 6 used bytes and offset 3 the room is 3, so a
    // two-byte keyword can match and a three-byte one cannot.
    const size_t room = static_cast<size_t>(used - offset);
    if (keyword.size() >= room)
        return false;
    return std::memcmp(data + offset, keyword.data(), keyword.size()) == 0 && data[offset + keyword.size()] == 0;
}

}  // namespace keyword_table_detail

Handle KeywordTable::New(Handle strings) {
    using namespace keyword_table_detail;
    Handle table = PackedArray::New(kTableCapacity, kTableGrowth, kEntrySize, kTableHeaderSize);
    std::memcpy(static_cast<uint8_t*>(*table) + kPackedArrayHeaderSize, &strings, sizeof strings);
    try {
        const Entry empty{kEmptyBucket, 0, 0};
        for (int32_t i = 0; i < kKeywordBuckets; ++i)
            PackedArray::Append(table, &empty);
    } catch (...) {
        PackedArray::Free(table);
        throw;
    }
    return table;
}

Handle KeywordTable::Strings(Handle table) {
    using namespace keyword_table_detail;
    if (!table || !*table)
        return nullptr;
    Handle strings = nullptr;
    std::memcpy(&strings, static_cast<uint8_t*>(*table) + kPackedArrayHeaderSize, sizeof strings);
    return strings;
}

int32_t KeywordTable::Hash(std::string_view keyword) {
    // The sum wraps in 16 bits: "ab" gives 97 + 98 = 195 and bucket 36, as does "ba", while a lone
    // byte 0xE9 counts as -23, becomes 65513 and lands in bucket 5.
    uint16_t sum = 0;
    for (char c : keyword)
        sum = static_cast<uint16_t>(sum + static_cast<int16_t>(static_cast<signed char>(c)));
    return sum % kKeywordBuckets;
}

// Nothing looks for an existing entry: adding the text of a bucket's own keyword again leaves the
// old value in effect, while a repeated chain keyword hides its earlier entry.
void KeywordTable::Add(Handle table, std::string_view keyword, uint16_t value) {
    using namespace keyword_table_detail;
    Handle strings = Strings(table);
    if (!strings)
        return;
    keyword = keyword.substr(0, keyword.find('\0'));
    const uint16_t offset = StringPoolAdd(strings, keyword);
    const int32_t bucket = Hash(keyword);
    Entry head = GetEntry(table, bucket);
    if (head.next == kEmptyBucket) {
        PutEntry(table, bucket, Entry{0, offset, value});
        return;
    }
    const int32_t index = PackedArray::Count(table);
    if (index >= kEmptyBucket)
        Raise(err::kMemory);
    // With bucket 36 taken, the first chain entry of a new table gets index 53 and the next one in
    // that bucket 54, so Find visits 36, 54, 53. The bucket is relinked only after the append, so
    // a failed append leaves the chain as it was.
    const Entry chain{head.next, offset, value};
    PackedArray::Append(table, &chain);
    head.next = static_cast<uint16_t>(index);
    PutEntry(table, bucket, head);
}

uint16_t KeywordTable::Find(Handle table, std::string_view keyword) {
    using namespace keyword_table_detail;
    Handle strings = Strings(table);
    if (!strings)
        return 0;
    const int32_t count = PackedArray::Count(table);
    int32_t index = Hash(keyword);
    Entry e = GetEntry(table, index);
    if (e.next == kEmptyBucket)
        return 0;
    // A chain visits each entry once at most; the bound keeps a damaged
    // chain from looping.
    for (int32_t steps = 0; steps <= count; ++steps) {
        if (TextEquals(strings, e.offset, keyword))
            return e.value;
        if (e.next == 0 || e.next >= count || e.next < kKeywordBuckets)
            return 0;
        e = GetEntry(table, e.next);
    }
    return 0;
}

void KeywordTable::Free(Handle table) {
    PackedArray::Free(table);
}

Handle PairList::New() {
    using namespace keyword_table_detail;
    return PackedArray::New(kPairCapacity, kPairGrowth, kPairSize, kPackedArrayHeaderSize);
}

void PairList::Add(Handle list, uint16_t key, uint16_t value) {
    const uint16_t pair[2] = {key, value};
    PackedArray::Append(list, pair);
}

bool PairList::Find(Handle list, uint16_t key, uint16_t* value) {
    using namespace keyword_table_detail;
    const int32_t count = PackedArray::Count(list);
    const uint8_t* data = PackedArray::Data(list);
    // Add does not look for duplicates, so a later pair with the same key is never reached.
    for (int32_t i = 0; i < count; ++i) {
        uint16_t pair[2];
        std::memcpy(pair, data + i * kPairSize, kPairSize);
        if (pair[0] == key) {
            if (value)
                *value = pair[1];
            return true;
        }
    }
    if (value)
        *value = 0;
    return false;
}

void PairList::Free(Handle list) {
    PackedArray::Free(list);
}

}  // namespace iw
