/*
 * Builds the typed, text and copying operations of a stream on the virtual Read and Write, so a
 * concrete stream need supply little more than those. Typed calls turn an item count into bytes
 * through ItemBytes and then make a single Read or Write. Wide text goes through ReadShorts and
 * WriteShorts, so a subclass that overrides these also changes how text moves.
 */
#include "Core/Object/MStream.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace iw {

IW_REGISTER_CLASS(MStream);

int32_t ItemBytes(int32_t n, int32_t itemSize) {
    // The product is taken in 64 bits so that it cannot wrap: 600,000,000 items of 4 bytes give
    // 2,400,000,000, which is over INT32_MAX and answers -1.
    const int64_t bytes = int64_t{n} * itemSize;
    if (n < 0 || bytes > INT32_MAX)
        return -1;
    return static_cast<int32_t>(bytes);
}

bool MStream::AtEnd() {
    return GetPosition() >= GetSize();
}

bool MStream::Read(int32_t* count, void*) {
    *count = 0;
    return false;
}

bool MStream::ReadBytes(int32_t count, void* buffer) {
    return Read(&count, buffer);
}

namespace {

// Reads units with fetch (false: the stream ended) up to and including a 0,
// storing at most limit - 1 units; the text is always terminated, also when
// the stream ends or fetch raises.
template <class Unit, class Fetch>
void ReadTerminated(int32_t limit, Unit* buffer, Fetch fetch) {
    if (limit < 1)
        return;
    Unit* next = buffer;
    try {
        // next stays inside the buffer here, so both early exits can store a 0 at it. When limit
        // units arrive without a 0, next is one past the buffer and the last unit gives its place
        // to the terminator: limit 4 keeps 3 characters.
        while (limit > 0) {
            if (!fetch(next)) {
                *next = 0;
                return;
            }
            if (*next == 0)
                return;
            ++next;
            --limit;
        }
    } catch (...) {
        *next = 0;
        throw;
    }
    next[-1] = 0;
}

}  // namespace

void MStream::ReadCString(int32_t limit, char* buffer) {
    ReadTerminated(limit, buffer, [this](char* unit) {
        int32_t count = 1;
        Read(&count, unit);
        // The count decides, not Read's answer, since a stream may answer true along with its last
        // byte.
        return count == 1;
    });
}

void MStream::ReadWString(int32_t limit, uint16_t* buffer) {
    ReadTerminated(limit, buffer, [this](uint16_t* unit) {
        // ReadShorts raises at the end of the stream, so this fetch has no false case;
        // ReadTerminated ends the text and passes the raise on.
        int16_t value = 0;
        ReadShorts(1, &value);
        *unit = static_cast<uint16_t>(value);
        return true;
    });
}

void MStream::ReadLong(int32_t n, int32_t* items) {
    ReadInt32s(n, items);
}

void MStream::ReadShort(int32_t n, int16_t* items) {
    ReadShorts(n, items);
}

void MStream::ReadItems(int32_t n, void* items, int32_t itemSize) {
    const int32_t wanted = ItemBytes(n, itemSize);
    if (wanted < 0)
        Raise(err::kReadPastEnd);
    if (wanted == 0)
        return;
    int32_t count = wanted;
    const bool ended = Read(&count, items);
    if (ended || count < wanted)
        Raise(err::kReadPastEnd);
}

void MStream::ReadDoubles(int32_t n, double* items) {
    ReadItems(n, items, 8);
}

void MStream::ReadLongs(int32_t n, int32_t* items) {
    ReadItems(n, items, 4);
}

void MStream::ReadFixeds(int32_t n, int32_t* items) {
    ReadItems(n, items, 4);
}

void MStream::ReadInt32s(int32_t n, int32_t* items) {
    ReadItems(n, items, 4);
}

void MStream::ReadShorts(int32_t n, int16_t* items) {
    ReadItems(n, items, 2);
}

void MStream::WriteBytes(int32_t count, const void* buffer) {
    // Write takes a pointer to the count; it gets this call's own copy, so the caller's value
    // cannot change.
    Write(&count, buffer);
}

void MStream::WriteCString(const char* text) {
    WriteBytes(static_cast<int32_t>(std::strlen(text) + 1), text);
}

void MStream::WriteWString(const uint16_t* text) {
    int32_t length = 0;
    while (text[length] != 0)
        ++length;
    WriteShorts(length + 1, reinterpret_cast<const int16_t*>(text));
}

void MStream::WriteLong(int32_t n, const int32_t* items) {
    WriteInt32s(n, items);
}

void MStream::WriteShort(int32_t n, const int16_t* items) {
    WriteShorts(n, items);
}

void MStream::WriteItems(int32_t n, const void* items, int32_t itemSize) {
    int32_t count = ItemBytes(n, itemSize);
    if (count < 0)
        Raise(err::kWriteFailed);
    Write(&count, items);
}

void MStream::WriteDoubles(int32_t n, const double* items) {
    WriteItems(n, items, 8);
}

void MStream::WriteLongs(int32_t n, const int32_t* items) {
    WriteItems(n, items, 4);
}

void MStream::WriteFixeds(int32_t n, const int32_t* items) {
    WriteItems(n, items, 4);
}

void MStream::WriteInt32s(int32_t n, const int32_t* items) {
    WriteItems(n, items, 4);
}

void MStream::WriteShorts(int32_t n, const int16_t* items) {
    WriteItems(n, items, 2);
}

void MStream::AccessAttachment(Object** slot, bool get) {
    // The plain stream keeps no companion, so one offered with get false is ignored.
    if (get)
        *slot = nullptr;
}

bool MStream::CopyTo(MStream* destination, int32_t n) {
    // A buffer per call: a destination whose Write copies again cannot
    // overwrite the bytes in flight.
    std::array<uint8_t, 1024> buffer;
    while (n > 0) {
        // For n = 2500 the pieces are 1024, 1024 and 452 bytes.
        const int32_t piece = std::min<int32_t>(n, static_cast<int32_t>(buffer.size()));
        int32_t count = piece;
        Read(&count, buffer.data());
        // The count comes back from a virtual call; clamping keeps it within the bytes the buffer
        // holds for this piece.
        count = std::clamp(count, 0, piece);
        if (destination) {
            int32_t written = count;
            destination->Write(&written, buffer.data());
        }
        n -= piece;
        // The bytes that did arrive have been passed on by now. A stream that ends exactly after n
        // bytes still counts as a full copy.
        if (count < piece)
            return false;
    }
    return true;
}

}  // namespace iw
