#pragma once
// Helpers of the plane-geometry module that the raster code shares: locked
// handle buffers. A buffer is a movable memory block that stays locked while
// its owner uses it; blocks never move here, so the locked address is the
// block itself.

#include <cstddef>
#include <cstdint>

#include "Core/Object/Memory.h"

namespace iw {

// Status codes of the buffer helpers (the raster reader's codes).
inline constexpr uint16_t kBufferNoMemory = 0x4001;   // the block cannot be allocated
inline constexpr uint16_t kBufferLockFailed = 0x4002; // the block cannot be locked

// Allocates a zero-filled block of size bytes and locks it. 0 with handle
// and pointer set; 0x4001 with both null when no block can be had; 0x4002
// with both null (the block freed again) when it cannot be locked.
uint16_t AllocHandleBuffer(size_t size, Handle* handle, void** pointer);
// Unlocks and frees the block (null allowed).
void ReleaseHandleBuffer(Handle handle);

}  // namespace iw
