#pragma once
// A stream over a byte vector for the stream and filter tests: it behaves
// like a file (seeking past the end is allowed; a write there fills the gap
// with zeros) and records every transfer, so tests can check what a filter
// passed to its source.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Core/Object/MStream.h"

namespace iw::testing {

class MemoryTestStream : public MStream {
    IW_OBJECT_CLASS(MemoryTestStream, classid::kMStream)
public:
    MemoryTestStream() = default;
    explicit MemoryTestStream(std::vector<uint8_t> initial) : bytes(std::move(initial)) {}

    struct Transfer {
        int32_t position;
        int32_t count;
        bool operator==(const Transfer&) const = default;
    };

    std::vector<uint8_t> bytes;
    int32_t position = 0;
    std::vector<Transfer> writes;
    std::vector<Transfer> reads;
    int opens = 0;
    int closes = 0;
    int flushes = 0;
    bool isOpen = false;
    // When >= 0, a write that would pass this size raises 74.
    int32_t failWritesBeyond = -1;

    bool Read(int32_t* count, void* buffer) override {
        const int32_t n = std::clamp(*count, 0, std::max(0, Size() - position));
        reads.push_back({position, *count});
        if (n > 0)
            std::memcpy(buffer, bytes.data() + position, static_cast<size_t>(n));
        position += n;
        *count = n;
        return n == 0;
    }
    void Write(int32_t* count, const void* buffer) override {
        const int32_t n = std::max(0, *count);
        writes.push_back({position, n});
        if (failWritesBeyond >= 0 && position + n > failWritesBeyond)
            Raise(err::kWriteFailed);
        if (position + n > Size())
            bytes.resize(static_cast<size_t>(position + n), 0);
        if (n > 0)
            std::memcpy(bytes.data() + position, buffer, static_cast<size_t>(n));
        position += n;
    }
    bool Seek(int32_t to) override {
        position = to;
        return to >= Size();
    }
    int32_t GetSize() override { return Size(); }
    int32_t GetPosition() override { return position; }
    bool IsOpen() override { return isOpen; }
    void Open(int16_t mode) override {
        ++opens;
        isOpen = true;
        position = 0;
        if (mode == kStreamWrite)
            bytes.clear();
    }
    void Close() override {
        ++closes;
        isOpen = false;
    }
    void Flush() override { ++flushes; }

    std::string Text() const { return std::string(bytes.begin(), bytes.end()); }

private:
    int32_t Size() const { return static_cast<int32_t>(bytes.size()); }
};

// n bytes counting up from seed (mod 251, so patterns do not repeat at
// powers of two).
inline std::vector<uint8_t> Pattern(size_t n, uint32_t seed = 0) {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>((i + seed) % 251);
    return out;
}

}  // namespace iw::testing
