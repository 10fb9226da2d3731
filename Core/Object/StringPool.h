#pragma once
// A string pool keeps many short zero-terminated texts in one growable
// block and names each by its 16-bit byte offset (the first text has offset
// 0), so tables can hold an offset instead of a pointer. At most 65535 bytes
// of texts.

#include <cstdint>
#include <string>
#include <string_view>

#include "Core/Object/Memory.h"

namespace iw {

// A new pool (a packed array of texts with a 12-byte header).
Handle StringPoolNew(int32_t initialCapacity, int32_t growth);
// Appends the text and its terminator; answers its offset. A null pool gives
// 0 and stores nothing. -108 when the pool cannot grow.
uint16_t StringPoolAdd(Handle pool, std::string_view text);
// The text at offset (up to its terminator or the end of the used bytes);
// empty when the offset is not below the used bytes.
std::string StringPoolGet(Handle pool, uint16_t offset);
void StringPoolFree(Handle pool);

}  // namespace iw
