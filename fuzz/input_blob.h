#pragma once
// The input of a fuzz target as the byte blob a reader's stream reads, made
// the way the program makes a blob of a given length: one Data blob when the
// bytes fit one (at most kMaxDataBytes), else a DataList of 16 KB blocks, so
// that an input of any size reaches the reader whole.
#include <cstddef>
#include <cstdint>
#include <limits>

#include "Core/Props/Data.h"

namespace iw::fuzz {

// Inputs a 32-bit stream can hold: the blobs and streams count in int32.
inline constexpr size_t kMaxBlobInput = static_cast<size_t>(std::numeric_limits<int32_t>::max());

// The blob; null for an input above kMaxBlobInput. It raises what the
// blobs raise (-108 when memory runs out); call it inside the target's try.
inline OPtr<Object> InputBlob(const uint8_t* data, size_t size) {
    if (size > kMaxBlobInput)
        return nullptr;
    const auto length = static_cast<int32_t>(size);
    OPtr<Object> blob(length <= kMaxDataBytes ? static_cast<Object*>(NewData(length))
                                              : static_cast<Object*>(NewDataList(length)));
    if (length > 0)
        BlobWriteBytes(blob.get(), 0, length, data);
    return blob;
}

}  // namespace iw::fuzz
