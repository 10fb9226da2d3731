#pragma once
// ScopedTable: 16-bit keys with 16-bit values that follow nested groups. A
// value set inside a group is forgotten when the group closes and the value
// held before it comes back (the RTF reader keeps the attributes that
// braces scope in one).
//
// A packed-array block (PackedArray.h) of 8-byte entries, four signed
// 16-bit fields each, in memory order:
//   link  for a key's first entry (its head): the index of the key's latest
//         version, 0 when the head itself is the latest; for a later
//         version: the link its head had before this version was made;
//   head  the index of the key's head;
//   key, value.
// Entry 0 is the head of key 0, the group mark: its link is the index where
// the current group begins (0 for the outermost group). Room for 30 entries
// at first, grown by 20.
//
// Errors: -108 when memory runs out or the table would pass the packed
// array's 65535 bytes (8191 entries); the table is then unchanged.

#include <cstdint>

#include "Core/Object/Memory.h"

namespace iw {

inline constexpr int32_t kScopedTableEntryBytes = 8;
inline constexpr int32_t kScopedTableInitialEntries = 30;
inline constexpr int32_t kScopedTableGrowthEntries = 20;

struct ScopedTable {
    // A new table with the outermost group open (key 0 set to 0).
    static Handle Create();
    // Frees the table (null allowed).
    static void Free(Handle table);
    // The value of the key's latest version; 0 for a key never set.
    static int16_t Get(Handle table, int16_t key);
    // Replaces the latest version when it was made in the current group,
    // else appends a version (a head for a key never set).
    static void Set(Handle table, int16_t key, int16_t value);
    // Sets key 0 to 0: a new group starts at the table's end.
    static void OpenGroup(Handle table);
    // Ends the current group: every version made in it is dropped and the
    // links it saved are given back. The outermost group is never closed
    // (nothing happens).
    static void CloseGroup(Handle table);
    // Sets the key, in the current group, to the value it got first;
    // nothing for a key never set.
    static void ResetToOuter(Handle table, int16_t key);
    // Entries in the table (for tests and checks).
    static int32_t Count(Handle table);
};

}  // namespace iw
