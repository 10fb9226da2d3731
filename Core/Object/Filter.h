#pragma once
// Filters: streams that sit on another stream, their source, and pass every
// operation through to it except those they override. Filters stack; the
// caller holds the top one.
//
// Every operation a filter class does not override goes unchanged to the
// source, the typed reads and writes included, so the typed operations of a
// transforming filter (buffering, Flate, escaping) act on its source directly.
// Typed data that must pass through such a filter goes through a byte-order
// filter stacked above it, whose typed operations use its own Read and Write.
//
// An operation that needs the source raises -108 (err::kMemory) when none is
// attached.

#include <cstddef>
#include <cstdint>

#include "Core/Object/MStream.h"

namespace iw {

class Filter : public MStream {
    IW_OBJECT_CLASS(Filter, classid::kFilter)
    IW_CLONEABLE(Filter)
public:
    Filter() = default;

    // --- Filter protocol
    // Start and end a filtering pass; nothing in Filter.
    virtual void Begin() {}
    virtual void End() {}
    // Replaces the source by the source's own source, dropping one filter
    // from the chain. The source must be a filter (assertion failure -1
    // otherwise, nothing changed).
    virtual void Unchain();
    // A pointer-sized value the owner keeps with the filter; copied by the
    // copy constructor, interpreted by no filter here.
    virtual void SetContext(intptr_t value) { context_ = value; }
    // Attaches the stream (retained) or, with null, detaches the current one.
    virtual void SetSource(MStream* stream) { source_ = stream; }

    MStream* GetSource() const { return source_.get(); }
    intptr_t GetContext() const { return context_; }

    // --- Forwarded to the source
    bool AtEnd() override;
    void Close() override;
    void Flush() override;
    int32_t GetSize() override;
    int32_t GetPosition() override;
    bool IsOpen() override;
    void Open(int16_t mode) override;
    bool Read(int32_t* count, void* buffer) override;
    bool Seek(int32_t position) override;
    void Write(int32_t* count, const void* buffer) override;
    bool ReadBytes(int32_t count, void* buffer) override;
    void ReadCString(int32_t limit, char* buffer) override;
    void ReadWString(int32_t limit, uint16_t* buffer) override;
    void ReadLong(int32_t n, int32_t* items) override;
    void ReadShort(int32_t n, int16_t* items) override;
    void ReadDoubles(int32_t n, double* items) override;
    void ReadLongs(int32_t n, int32_t* items) override;
    void ReadFixeds(int32_t n, int32_t* items) override;
    void ReadInt32s(int32_t n, int32_t* items) override;
    void ReadShorts(int32_t n, int16_t* items) override;
    void WriteBytes(int32_t count, const void* buffer) override;
    void WriteCString(const char* text) override;
    void WriteWString(const uint16_t* text) override;
    void WriteLong(int32_t n, const int32_t* items) override;
    void WriteShort(int32_t n, const int16_t* items) override;
    void WriteDoubles(int32_t n, const double* items) override;
    void WriteLongs(int32_t n, const int32_t* items) override;
    void WriteFixeds(int32_t n, const int32_t* items) override;
    void WriteInt32s(int32_t n, const int32_t* items) override;
    void WriteShorts(int32_t n, const int16_t* items) override;
    void AccessAttachment(Object** slot, bool get) override;

protected:
    Filter(const Filter& other) : MStream(other), source_(other.source_), context_(other.context_) {}

    // The source; raises -108 when none is attached.
    MStream& Source() const;

private:
    OPtr<MStream> source_;
    intptr_t context_ = 0;
};

// Base of the byte-order filters: their typed operations move the items
// through the filter's own Read and Write (so they pass through the filters
// below instead of bypassing them), in the item order the filter defines.
class ItemOrderFilter : public Filter {
public:
    void ReadLong(int32_t n, int32_t* items) override { ReadOrdered(n, items, 4); }
    void ReadShort(int32_t n, int16_t* items) override { ReadOrdered(n, items, 2); }
    void ReadDoubles(int32_t n, double* items) override { ReadOrdered(n, items, 8); }
    void ReadLongs(int32_t n, int32_t* items) override { ReadOrdered(n, items, 4); }
    void ReadFixeds(int32_t n, int32_t* items) override { ReadOrdered(n, items, 4); }
    void ReadInt32s(int32_t n, int32_t* items) override { ReadOrdered(n, items, 4); }
    void ReadShorts(int32_t n, int16_t* items) override { ReadOrdered(n, items, 2); }
    void WriteLong(int32_t n, const int32_t* items) override { WriteOrdered(n, items, 4); }
    void WriteShort(int32_t n, const int16_t* items) override { WriteOrdered(n, items, 2); }
    void WriteDoubles(int32_t n, const double* items) override { WriteOrdered(n, items, 8); }
    void WriteLongs(int32_t n, const int32_t* items) override { WriteOrdered(n, items, 4); }
    void WriteFixeds(int32_t n, const int32_t* items) override { WriteOrdered(n, items, 4); }
    void WriteInt32s(int32_t n, const int32_t* items) override { WriteOrdered(n, items, 4); }
    void WriteShorts(int32_t n, const int16_t* items) override { WriteOrdered(n, items, 2); }

protected:
    ItemOrderFilter() = default;
    ItemOrderFilter(const ItemOrderFilter& other) = default;

    // n items of itemSize bytes, by the typed read and write rules.
    virtual void ReadOrdered(int32_t n, void* items, int32_t itemSize) = 0;
    virtual void WriteOrdered(int32_t n, const void* items, int32_t itemSize) = 0;
};

// Typed items in host order.
class ByteSwapFilter : public ItemOrderFilter {
    IW_OBJECT_CLASS(ByteSwapFilter, classid::kByteSwapFilter)
    IW_CLONEABLE(ByteSwapFilter)
public:
    ByteSwapFilter() = default;

protected:
    ByteSwapFilter(const ByteSwapFilter& other) = default;
    void ReadOrdered(int32_t n, void* items, int32_t itemSize) override { ReadItems(n, items, itemSize); }
    void WriteOrdered(int32_t n, const void* items, int32_t itemSize) override { WriteItems(n, items, itemSize); }
};

// Typed items big-endian in the stream. Writes convert a copy in a fixed
// buffer, so the caller's array is never changed, also when Write raises.
class NonByteSwapFilter : public ItemOrderFilter {
    IW_OBJECT_CLASS(NonByteSwapFilter, classid::kNonByteSwapFilter)
    IW_CLONEABLE(NonByteSwapFilter)
public:
    NonByteSwapFilter() = default;

protected:
    NonByteSwapFilter(const NonByteSwapFilter& other) = default;
    void ReadOrdered(int32_t n, void* items, int32_t itemSize) override;
    void WriteOrdered(int32_t n, const void* items, int32_t itemSize) override;
};

// Escapes the bytes a PostScript printer's channel takes as control
// characters: 03 04 11 13 14 1C each become 1C followed by the byte + 20.
// Output goes to the source in pieces of about kStripChunkBytes; with
// countOnly set nothing is written and byteCount counts what would have been.
// Reading is not unescaped.
inline constexpr int32_t kStripChunkBytes = 32000;

class StripFilter : public Filter {
    IW_OBJECT_CLASS(StripFilter, classid::kStripFilter)
    IW_CLONEABLE(StripFilter)
public:
    StripFilter() = default;

    // The owner sets and reads these between passes.
    int32_t byteCount = 0;
    bool countOnly = false;

    // The caller's count is not changed.
    void Write(int32_t* count, const void* buffer) override;

protected:
    StripFilter(const StripFilter& other) : Filter(other), byteCount(other.byteCount), countOnly(other.countOnly) {}

private:
    void PassOn(int32_t collected);

    // Collected output of the Write in progress; each filter has its own.
    uint8_t collected_[kStripChunkBytes + 1];
};

// A StripFilter over stream (retained). Raises -108 when memory runs out.
StripFilter* NewStripFilter(MStream* stream);

}  // namespace iw
