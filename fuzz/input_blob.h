#pragma once
// The input of a fuzz target as the byte blob a reader's stream reads, made
// the way the program makes a blob of a given length: one Data blob when the
// bytes fit one (at most kMaxDataBytes), else a DataList of 16 KB blocks, so
// that an input of any size reaches the reader whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "Core/Object/ExceptionRec.h"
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

// A stream at position 0 over the input's blob (the stream keeps the blob);
// null when memory runs out making the blob, the one error that may stop a
// harness from making its input. Any other error aborts: it is a finding.
inline OPtr<DataStream> InputStream(const uint8_t* data, size_t size) {
    OPtr<Object> blob;
    try {
        blob = InputBlob(data, size);
    } catch (const ExceptionRec& e) {
        if (e.code() != err::kMemory)
            std::abort();
        return nullptr;
    }
    if (!blob)
        return nullptr;
    return OPtr<DataStream>(NewDataStream(blob.get()));
}

}  // namespace iw::fuzz
