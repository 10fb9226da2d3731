#include "Core/Object/StringPool.h"

#include <cstring>

#include "Core/Object/PackedArray.h"

namespace iw {

Handle StringPoolNew(int32_t initialCapacity, int32_t growth) {
    return PackedArray::New(initialCapacity, growth, 0, kPackedArrayHeaderSize);
}

uint16_t StringPoolAdd(Handle pool, std::string_view text) {
    if (!pool)
        return 0;
    // The texts are zero-terminated: an embedded NUL ends the text stored.
    const std::string terminated(text.substr(0, text.find('\0')));
    return PackedArray::Append(pool, terminated.c_str());
}

std::string StringPoolGet(Handle pool, uint16_t offset) {
    const int32_t used = PackedArray::UsedBytes(pool);
    if (offset >= used)
        return {};
    PackedArray::Lock(pool);
    const char* start = reinterpret_cast<const char*>(PackedArray::Data(pool)) + offset;
    const size_t room = static_cast<size_t>(used - offset);
    const size_t length = strnlen(start, room);
    std::string text(start, length);
    PackedArray::Unlock(pool);
    return text;
}

void StringPoolFree(Handle pool) {
    PackedArray::Free(pool);
}

}  // namespace iw
