#pragma once
// MStream: the abstract byte stream. Files, memory blocks, filters and the
// streams of other subsystems derive from it; code that moves bytes holds an
// MStream and calls these operations without knowing the medium.
//
// Positions, sizes and counts are signed 32-bit byte values. Typed items move
// in host byte order unless a byte-order filter is stacked on the stream.
// Errors are raised as ExceptionRec with context 0.
//
// A plain MStream (created by class id) is inert: it reads and writes
// nothing and reports size and position 0.

#include <cstdint>

#include "Core/Object/ClassIds.h"
#include "Core/Object/Object.h"

namespace iw {

// Open modes.
inline constexpr int16_t kStreamRead = 0;
inline constexpr int16_t kStreamWrite = 1;      // create or truncate
inline constexpr int16_t kStreamReadWrite = 2;  // the medium must exist

class MStream : public Object {
    IW_OBJECT_CLASS(MStream, classid::kMStream)
    IW_CLONEABLE(MStream)
public:
    MStream() = default;

    // --- The contract a concrete stream implements
    // GetPosition() >= GetSize().
    virtual bool AtEnd();
    virtual void Close() {}
    virtual void Flush() {}
    virtual int32_t GetSize() { return 0; }
    virtual int32_t GetPosition() { return 0; }
    virtual bool IsOpen() { return false; }
    virtual void Open(int16_t /*mode*/) {}
    // Copies at most *count bytes into buffer and stores the number delivered
    // in *count; answers true when the stream has nothing more to deliver
    // (the exact condition is the concrete stream's).
    virtual bool Read(int32_t* count, void* buffer);
    // Moves to an absolute position; answers true when it is at or beyond
    // the end.
    virtual bool Seek(int32_t /*position*/) { return false; }
    // Writes *count bytes or raises.
    virtual void Write(int32_t* /*count*/, const void* /*buffer*/) {}
    // A stream that keeps its bytes in memory may lend a writer the room for
    // its next bytes, so that they are stored once instead of being copied
    // from the writer's buffer: OpenWriteArea answers bytes writable bytes
    // at the position, or null when the stream lends none (then Write is
    // used). CloseWriteArea(n) ends the loan and makes the area's first n
    // bytes written, exactly as one Write of them would have (0: nothing
    // written, the stream as before the loan). Between the two the stream
    // is used for nothing else. Errors: as Write's, raised by OpenWriteArea.
    virtual uint8_t* OpenWriteArea(int32_t /*bytes*/) { return nullptr; }
    virtual void CloseWriteArea(int32_t /*written*/) {}
    // The room OpenWriteArea lends now without taking memory: lent and
    // handed back with any part of it written, it leaves the stream's
    // memory exactly as Writes of that part would (0: none such).
    virtual int32_t FreeWriteRoom() { return 0; }
    // A writer about to write about bytes more from the position may say
    // so: a stream that keeps its bytes in memory then takes the room at
    // once instead of growing to it step by step (and copying what it holds
    // at each step). Only a saving: the stream's length and bytes stay as
    // they are, and nothing is raised.
    virtual void ReserveWrite(int32_t /*bytes*/) {}
    // Likewise a reader may be lent the stream's next bytes instead of a
    // copy of them: ReadArea answers where at most *count of them are, stores
    // how many in *count and moves past them, as Read of them would. The
    // bytes stay as they are until the stream is written, resized, closed or
    // destroyed. Null, with nothing moved, when the stream lends none or has
    // nothing left (then Read is used).
    virtual const uint8_t* ReadArea(int32_t* /*count*/) { return nullptr; }

    // --- Conveniences built on the contract
    // Read of count bytes; the number delivered is not passed back.
    virtual bool ReadBytes(int32_t count, void* buffer);
    // Reads bytes up to and including a 0, storing at most limit - 1
    // characters; the text is always terminated (also when the stream ends
    // first). The rest of an over-long text stays in the stream. Nothing
    // happens for limit < 1.
    virtual void ReadCString(int32_t limit, char* buffer);
    // The same over 16-bit units, each read with ReadShorts (so a byte-order
    // filter applies); an early end raises -201 with the text terminated.
    virtual void ReadWString(int32_t limit, uint16_t* buffer);
    // Forward to ReadInt32s / ReadShorts.
    virtual void ReadLong(int32_t n, int32_t* items);
    virtual void ReadShort(int32_t n, int16_t* items);
    // Typed reads of n items: raise -201 (err::kReadPastEnd) when fewer bytes
    // arrive, leaving those that did in the array. A negative n, or one
    // whose byte count does not fit 32 bits, raises -201 before reading.
    virtual void ReadDoubles(int32_t n, double* items);
    virtual void ReadLongs(int32_t n, int32_t* items);
    virtual void ReadFixeds(int32_t n, int32_t* items);
    virtual void ReadInt32s(int32_t n, int32_t* items);
    virtual void ReadShorts(int32_t n, int16_t* items);

    virtual void WriteBytes(int32_t count, const void* buffer);
    // The text and its terminating 0.
    virtual void WriteCString(const char* text);
    // The units and their terminating 0, through WriteShorts.
    virtual void WriteWString(const uint16_t* text);
    // Forward to WriteInt32s / WriteShorts.
    virtual void WriteLong(int32_t n, const int32_t* items);
    virtual void WriteShort(int32_t n, const int16_t* items);
    // One Write of n items; a byte count that does not fit 32 bits raises 74
    // (err::kWriteFailed) before writing.
    virtual void WriteDoubles(int32_t n, const double* items);
    virtual void WriteLongs(int32_t n, const int32_t* items);
    virtual void WriteFixeds(int32_t n, const int32_t* items);
    virtual void WriteInt32s(int32_t n, const int32_t* items);
    virtual void WriteShorts(int32_t n, const int16_t* items);

    // The companion object: with get, stores it (or null) in *slot; else
    // takes *slot as the new companion. A plain stream has none.
    virtual void AccessAttachment(Object** slot, bool get);

    // Passes n bytes from this stream to destination (null skips them), in
    // pieces of 1024. Answers false when this stream ended early; a raise
    // from Read or Write passes through.
    bool CopyTo(MStream* destination, int32_t n);

protected:
    MStream(const MStream& other) : Object(other) {}

    // The typed read and write rules, for the filters that act on their own
    // Read and Write instead of forwarding.
    void ReadItems(int32_t n, void* items, int32_t itemSize);
    void WriteItems(int32_t n, const void* items, int32_t itemSize);
};

// The byte count of n items of itemSize bytes; -1 when n is negative or the
// count does not fit 32 bits.
int32_t ItemBytes(int32_t n, int32_t itemSize);

}  // namespace iw
