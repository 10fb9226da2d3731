#pragma once
// Helpers of the stream, filter, file and channel tests: a fixture that
// starts and ends each test with a fresh runtime, the error code an action
// raises, byte patterns, and a stream over a byte vector that behaves like a
// file (seeking past the end is allowed; a write there fills the gap with
// zeros) and records every transfer, so tests can check what a filter
// passed to its source.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Core/Object/MStream.h"
#include "Core/Object/Runtime.h"

namespace iw::testing {

class FreshRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
};

// The code of the ExceptionRec the action raises; 1 when it raises nothing.
inline int32_t CodeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const ExceptionRec& e) {
        return e.code();
    }
    return 1;
}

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
    std::vector<uint8_t> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i)
        out.push_back(static_cast<uint8_t>((i + seed) % 251));
    return out;
}

}  // namespace iw::testing
