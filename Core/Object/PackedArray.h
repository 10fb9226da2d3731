#pragma once
// PackedArray: a growable handle block of items behind a 12-byte header:
// fixed-size items, or zero-terminated texts when the item size is 0. Items
// are named by their 16-bit byte offset in the data area, so a block holds
// at most 65535 bytes of items.
//
// Header (in memory, 16-bit fields): capacity of the data area, growth step,
// used bytes, item count, item size, header size (12 or more; the caller's
// own header words follow the first 12 bytes).

#include <cstddef>
#include <cstdint>

#include "Core/Object/Memory.h"

namespace iw {

inline constexpr int32_t kPackedArrayHeaderSize = 12;
inline constexpr int32_t kPackedArrayMaxBytes = 0xFFFF;

struct PackedArray {
    // A new block with room for initialCapacity data bytes (the block's real
    // size decides the capacity). -108 when memory runs out.
    static Handle New(int32_t initialCapacity, int32_t growth, int32_t itemSize, int32_t headerSize);
    // Appends one item (a text with its NUL when the item size is 0),
    // growing by the growth step (more when the item needs it); answers its
    // byte offset. A null block gives 0. -108 when memory runs out or the
    // data would pass 65535 bytes.
    static uint16_t Append(Handle block, const void* item);
    // The used bytes for texts, the count for fixed-size items; 0 for null.
    static int32_t Count(Handle block);
    // Removes the last n fixed-size items (all when n is not smaller).
    static void DropLast(Handle block, int32_t n);
    // Start of the data area; null for a null block.
    static uint8_t* Data(Handle block);
    static uint8_t* Lock(Handle block) { return static_cast<uint8_t*>(HandleLock(block)); }
    static void Unlock(Handle block) { HandleUnlock(block); }
    // Frees the block (null allowed).
    static void Free(Handle block) { HandleDispose(block); }

    static int32_t Capacity(Handle block);
    static int32_t UsedBytes(Handle block);
};

}  // namespace iw
