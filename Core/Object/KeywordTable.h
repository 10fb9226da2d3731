#pragma once
// Keyword tables: the word lists the file readers look their control words
// and operator names up in. A chained hash table of 53 buckets over a
// string pool (StringPool.h), plus a plain list of 16-bit key and value
// pairs. Both are packed-array blocks (PackedArray.h) and hold no objects.
//
// Table entries are 6 bytes: the next entry's index, the keyword's byte
// offset in the string pool and its value (16 bits each). Entries 0..52 are
// the buckets (next 0xFFFF: empty); chain entries are appended after them
// and a next of 0 ends a chain. The string pool's handle sits in the
// table's own header words after the packed-array header.

#include <cstdint>
#include <string_view>

#include "Core/Object/Memory.h"

namespace iw {

inline constexpr int32_t kKeywordBuckets = 53;

struct KeywordTable {
    // A table with the 53 empty buckets over the string pool (which stays
    // the caller's: Free leaves it alone). -108 when memory runs out.
    static Handle New(Handle strings);
    // Adds the keyword (up to its first zero byte) with its value: the text
    // goes into the string pool; an empty bucket takes it itself, otherwise
    // a chain entry is put right after the bucket, so the newest keyword of
    // a bucket is met first after the bucket's own. -108 when memory runs
    // out or the pool or table would pass 65535 bytes.
    static void Add(Handle table, std::string_view keyword, uint16_t value);
    // The value of the first entry on the keyword's chain whose text equals
    // it exactly (case counts); 0 when none, so callers store non-zero
    // values. A null table answers 0.
    static uint16_t Find(Handle table, std::string_view keyword);
    // The bucket of a keyword: the sum of its bytes as signed characters,
    // kept in 16 unsigned bits, modulo 53.
    static int32_t Hash(std::string_view keyword);
    // The string pool given to New; null for a null table.
    static Handle Strings(Handle table);
    // Frees the table's block (null allowed).
    static void Free(Handle table);
};

struct PairList {
    // An empty list. -108 when memory runs out.
    static Handle New();
    // Appends a pair. -108 when memory runs out.
    static void Add(Handle list, uint16_t key, uint16_t value);
    // Scans the pairs in order: *value receives the value of the first pair
    // with that key (0 when none); answers whether one was found.
    static bool Find(Handle list, uint16_t key, uint16_t* value);
    // Frees the list (null allowed).
    static void Free(Handle list);
};

}  // namespace iw
