#include "Core/Object/PackedArray.h"

#include <algorithm>
#include <cstring>

#include "Core/Object/ExceptionRec.h"

namespace iw {

namespace {

enum HeaderField { kCapacity = 0, kGrowth = 2, kUsed = 4, kCount = 6, kItemSize = 8, kHeaderSize = 10 };

uint16_t Get(Handle block, HeaderField field) {
    uint16_t v = 0;
    std::memcpy(&v, static_cast<uint8_t*>(*block) + field, sizeof v);
    return v;
}

void Put(Handle block, HeaderField field, int32_t value) {
    const auto v = static_cast<uint16_t>(value);
    std::memcpy(static_cast<uint8_t*>(*block) + field, &v, sizeof v);
}

int32_t CapacityFromSize(Handle block, int32_t headerSize) {
    const auto data = static_cast<int64_t>(HandleSize(block)) - headerSize;
    return static_cast<int32_t>(std::clamp<int64_t>(data, 0, kPackedArrayMaxBytes));
}

}  // namespace

Handle PackedArray::New(int32_t initialCapacity, int32_t growth, int32_t itemSize, int32_t headerSize) {
    headerSize = std::max(headerSize, kPackedArrayHeaderSize);
    initialCapacity = std::clamp(initialCapacity, 0, kPackedArrayMaxBytes);
    Handle block = HandleNew(static_cast<size_t>(headerSize + initialCapacity), true);
    if (!block)
        Raise(err::kMemory);
    Put(block, kCapacity, CapacityFromSize(block, headerSize));
    Put(block, kGrowth, std::clamp(growth, 0, 0xFFFF));
    Put(block, kUsed, 0);
    Put(block, kCount, 0);
    Put(block, kItemSize, std::clamp(itemSize, 0, 0xFFFF));
    Put(block, kHeaderSize, headerSize);
    return block;
}

uint16_t PackedArray::Append(Handle block, const void* item) {
    if (!block || !*block)
        return 0;
    const int32_t itemSize = Get(block, kItemSize);
    const int32_t headerSize = Get(block, kHeaderSize);
    const int32_t length = itemSize ? itemSize : static_cast<int32_t>(std::strlen(static_cast<const char*>(item)) + 1);
    const int32_t used = Get(block, kUsed);
    if (used + length > kPackedArrayMaxBytes)
        Raise(err::kMemory);
    int32_t capacity = Get(block, kCapacity);
    if (capacity - used < length) {
        // Grows by the growth step, or by what the item needs when that is
        // more, so that the item always fits.
        const int32_t step = std::max<int32_t>(Get(block, kGrowth), length - (capacity - used));
        const auto newSize = static_cast<size_t>(capacity + step + headerSize + kPackedArrayHeaderSize);
        if (!HandleResize(block, newSize))
            Raise(err::kMemory);
        capacity = CapacityFromSize(block, headerSize);
        Put(block, kCapacity, capacity);
    }
    std::memcpy(Data(block) + used, item, static_cast<size_t>(length));
    Put(block, kUsed, used + length);
    Put(block, kCount, Get(block, kCount) + 1);
    return static_cast<uint16_t>(used);
}

int32_t PackedArray::Count(Handle block) {
    if (!block || !*block)
        return 0;
    return Get(block, kItemSize) ? Get(block, kCount) : Get(block, kUsed);
}

void PackedArray::DropLast(Handle block, int32_t n) {
    if (!block || !*block)
        return;
    const int32_t itemSize = Get(block, kItemSize);
    if (itemSize == 0 || n <= 0)
        return;
    const int32_t count = Get(block, kCount);
    const int32_t remaining = n >= count ? 0 : count - n;
    Put(block, kCount, remaining);
    Put(block, kUsed, remaining * itemSize);
}

uint8_t* PackedArray::Data(Handle block) {
    if (!block || !*block)
        return nullptr;
    return static_cast<uint8_t*>(*block) + Get(block, kHeaderSize);
}

int32_t PackedArray::Capacity(Handle block) {
    return block && *block ? Get(block, kCapacity) : 0;
}

int32_t PackedArray::UsedBytes(Handle block) {
    return block && *block ? Get(block, kUsed) : 0;
}

}  // namespace iw
