/*
 * Implements streams that wrap another stream: the base filter hands each operation to its source,
 * a byte-order filter reverses typed items on their way through, and an escaping filter rewrites
 * control bytes on output. A call enters at the top filter and moves down the chain through
 * Source(), which raises when nothing is attached, so SetSource must come before any forwarded
 * operation. Typed writes of the big-endian filter go through its own Write in converted chunks,
 * and so reach an escaping filter stacked below it. The escaping filter collects its output in a
 * member buffer and hands it on through PassOn.
 */
#include "Core/Object/Filter.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "Core/Object/Assert.h"
#include "Core/Object/ByteOrder.h"

namespace iw {

// ItemOrderFilter has no entry: its ReadOrdered and WriteOrdered are pure virtual, so no instance
// of it can exist.
IW_REGISTER_CLASS(Filter);
IW_REGISTER_CLASS(ByteSwapFilter);
IW_REGISTER_CLASS(NonByteSwapFilter);
IW_REGISTER_CLASS(StripFilter);

// --- Filter

MStream& Filter::Source() const {
    if (!source_)
        Raise(err::kMemory);
    return *source_;
}

// Turns this -> inner -> stream into this -> stream. If inner has no source, this filter ends up
// with none either, and its next forwarded call raises.
void Filter::Unchain() {
    auto* inner = ObjectCast<Filter>(source_.get());
    if (!inner)
        RaiseAssertion(__FILE__, __LINE__, "Unchain needs a filter as source");
    OPtr<MStream> keep = source_;  // the dropped filter lives until its source is taken
    SetSource(inner->GetSource());
}

bool Filter::AtEnd() { return Source().AtEnd(); }
void Filter::Close() { Source().Close(); }
void Filter::Flush() { Source().Flush(); }
int32_t Filter::GetSize() { return Source().GetSize(); }
int32_t Filter::GetPosition() { return Source().GetPosition(); }
bool Filter::IsOpen() { return Source().IsOpen(); }
void Filter::Open(int16_t mode) { Source().Open(mode); }
bool Filter::Read(int32_t* count, void* buffer) { return Source().Read(count, buffer); }
bool Filter::Seek(int32_t position) { return Source().Seek(position); }
void Filter::Write(int32_t* count, const void* buffer) { Source().Write(count, buffer); }
bool Filter::ReadBytes(int32_t count, void* buffer) { return Source().ReadBytes(count, buffer); }
void Filter::ReadCString(int32_t limit, char* buffer) { Source().ReadCString(limit, buffer); }
void Filter::ReadWString(int32_t limit, uint16_t* buffer) { Source().ReadWString(limit, buffer); }
void Filter::ReadLong(int32_t n, int32_t* items) { Source().ReadLong(n, items); }
void Filter::ReadShort(int32_t n, int16_t* items) { Source().ReadShort(n, items); }
void Filter::ReadDoubles(int32_t n, double* items) { Source().ReadDoubles(n, items); }
void Filter::ReadLongs(int32_t n, int32_t* items) { Source().ReadLongs(n, items); }
void Filter::ReadFixeds(int32_t n, int32_t* items) { Source().ReadFixeds(n, items); }
void Filter::ReadInt32s(int32_t n, int32_t* items) { Source().ReadInt32s(n, items); }
void Filter::ReadShorts(int32_t n, int16_t* items) { Source().ReadShorts(n, items); }
void Filter::WriteBytes(int32_t count, const void* buffer) { Source().WriteBytes(count, buffer); }
void Filter::WriteCString(const char* text) { Source().WriteCString(text); }
void Filter::WriteWString(const uint16_t* text) { Source().WriteWString(text); }
void Filter::WriteLong(int32_t n, const int32_t* items) { Source().WriteLong(n, items); }
void Filter::WriteShort(int32_t n, const int16_t* items) { Source().WriteShort(n, items); }
void Filter::WriteDoubles(int32_t n, const double* items) { Source().WriteDoubles(n, items); }
void Filter::WriteLongs(int32_t n, const int32_t* items) { Source().WriteLongs(n, items); }
void Filter::WriteFixeds(int32_t n, const int32_t* items) { Source().WriteFixeds(n, items); }
void Filter::WriteInt32s(int32_t n, const int32_t* items) { Source().WriteInt32s(n, items); }
void Filter::WriteShorts(int32_t n, const int16_t* items) { Source().WriteShorts(n, items); }
void Filter::AccessAttachment(Object** slot, bool get) { Source().AccessAttachment(slot, get); }

// --- NonByteSwapFilter

namespace {

// Reverses the bytes of each itemSize-byte item of a block (big-endian and
// host order are each other's reversal on the little-endian hosts we run on;
// on a big-endian host nothing changes).
void ReverseItems(uint8_t* bytes, size_t count, int32_t itemSize) {
    if constexpr (kHostIsBigEndian)
        return;
    // Only whole items are reversed: with count 10 and itemSize 4, bytes 0-3 and 4-7 are turned
    // round and bytes 8-9 stay as they are.
    for (size_t i = 0; i + static_cast<size_t>(itemSize) <= count; i += static_cast<size_t>(itemSize))
        std::reverse(bytes + i, bytes + i + itemSize);
}

// Big-endian writes convert this many bytes at a time (a multiple of every
// item size).
constexpr int32_t kSwapChunkBytes = 4096;

}  // namespace

// Reads the whole block into the caller's array first, then reverses it there, so no second buffer
// is needed.
void NonByteSwapFilter::ReadOrdered(int32_t n, void* items, int32_t itemSize) {
    ReadItems(n, items, itemSize);
    ReverseItems(static_cast<uint8_t*>(items), static_cast<size_t>(ItemBytes(n, itemSize)), itemSize);
}

void NonByteSwapFilter::WriteOrdered(int32_t n, const void* items, int32_t itemSize) {
    const int32_t total = ItemBytes(n, itemSize);
    // Must precede the loop, whose body runs at least once: a negative piece cast to size_t would
    // send ReverseItems far past the chunk.
    if (total < 0)
        Raise(err::kWriteFailed);
    const auto* from = static_cast<const uint8_t*>(items);
    std::array<uint8_t, kSwapChunkBytes> chunk;
    int32_t done = 0;
    // 600 doubles are 4800 bytes and go out as 4096 and then 704, both multiples of 8, so no item
    // is split between chunks. Zero items still cause one Write with a count of 0.
    do {
        const int32_t piece = std::min(total - done, kSwapChunkBytes);
        // With no items the caller's pointer may be null, which memcpy does not allow even for a
        // length of zero.
        if (piece > 0)
            std::memcpy(chunk.data(), from + done, static_cast<size_t>(piece));
        ReverseItems(chunk.data(), static_cast<size_t>(piece), itemSize);
        int32_t count = piece;
        Write(&count, chunk.data());
        done += piece;
    } while (done < total);
}

// --- StripFilter

namespace {

bool IsPrinterControlByte(uint8_t byte) {
    switch (byte) {
    case 0x03:
    case 0x04:
    case 0x11:
    case 0x13:
    case 0x14:
    case 0x1C:
        return true;
    default:
        return false;
    }
}

// Belongs to the escaped set itself, so a 1C in the data goes out as 1C 3C and cannot be mistaken
// for the start of an escape.
constexpr uint8_t kStripEscape = 0x1C;

}  // namespace

// In counting mode the source is never touched, so none need be attached. byteCount grows across
// calls and is not reset here; the owner must clear it before a new count.
void StripFilter::PassOn(int32_t collected) {
    if (countOnly) {
        byteCount += collected;
        return;
    }
    // The source gets a pointer to this local copy, so whatever it stores there reaches neither
    // Write nor its caller.
    int32_t count = collected;
    Source().Write(&count, collected_);
}

void StripFilter::Write(int32_t* count, const void* buffer) {
    const auto* in = static_cast<const uint8_t*>(buffer);
    int32_t collected = 0;
    for (int32_t i = 0; i < *count; ++i) {
        const uint8_t byte = in[i];
        if (IsPrinterControlByte(byte)) {
            collected_[collected++] = kStripEscape;
            // The shifted values are 23, 24, 31, 33, 34 and 3C, none of which is itself a control
            // byte of the set.
            collected_[collected++] = static_cast<uint8_t>(byte + 0x20);
        } else {
            collected_[collected++] = byte;
        }
        // Tested after every input byte because one byte can add two. From 31999 collected, an
        // escape brings the total to 32001, exactly the size of collected_; a later test would
        // allow an overrun.
        if (collected >= kStripChunkBytes) {
            PassOn(collected);
            collected = 0;
        }
    }
    // Hands on the remainder, so nothing stays in collected_ between calls. This also runs with 0
    // collected, as after empty input.
    PassOn(collected);
}

StripFilter* NewStripFilter(MStream* stream) {
    StripFilter* filter = NewObject<StripFilter>();
    filter->SetSource(stream);
    return filter;
}

}  // namespace iw
