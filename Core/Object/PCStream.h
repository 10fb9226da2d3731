#pragma once
// PCStream: a growable memory stream over a memory block (a handle of the
// runtime's memory); the clipboard, drag and drop and the preview cache read
// and write data held in such blocks. The stream's length is the block's
// size; writing past it grows the block by exactly what the write needs. The
// block belongs to its owner: the stream never frees it (GetHandle hands a
// block the stream allocated itself to whoever takes it).
//
// Open before reading or writing; Close (or destruction) ends the use of the
// block.
//
// Errors: -108 (err::kMemory) when the block cannot be allocated or grown,
// or would pass 2 GB; the stream is then unchanged.

#include <cstdint>

#include "Core/Object/MStream.h"
#include "Core/Object/Memory.h"

namespace iw {

class PCStream : public MStream {
    IW_OBJECT_CLASS(PCStream, classid::kPCStream)
public:
    PCStream() = default;
    ~PCStream() override;

    virtual Handle GetHandle() { return handle_; }
    // Takes the block (or null: the first write allocates one), position 0,
    // the length the block's size.
    virtual void InitWithHandle(int32_t classId, Handle block);
    // Whether Close and destruction leave the block's lock alone (a block
    // that holds a metafile handle).
    virtual bool GetNoUnlock() { return noUnlock_; }
    virtual void SetNoUnlock() { noUnlock_ = true; }

    // Locks the block and moves to the start; the mode is ignored.
    void Open(int16_t mode) override;
    // Delivers min(*count, bytes left); answers true when that is 0.
    bool Read(int32_t* count, void* buffer) override;
    // Lends min(*count, bytes left) of the block; null when that is 0.
    const uint8_t* ReadArea(int32_t* count) override;
    void Write(int32_t* count, const void* buffer) override;
    // Lends the room after the end of the stream, growing the block for it;
    // null, with the stream unchanged, when the position is not at the end
    // of the stream and of its block, when the block cannot grow or when
    // the area would pass 2 GB (Write then does what it always does).
    uint8_t* OpenWriteArea(int32_t bytes) override;
    void CloseWriteArea(int32_t written) override;
    // The room the block's allocation holds past the end of the stream and
    // of its block, when the end lies in its last three quarters (so that
    // handing room back never moves the block); else 0.
    int32_t FreeWriteRoom() override;
    // Takes room for the block up to the position plus bytes; a stream
    // without a block yet takes it when the block is made.
    void ReserveWrite(int32_t bytes) override;
    // Moves to position, held inside 0..size; answers false.
    bool Seek(int32_t position) override;
    int32_t GetSize() override { return size_; }
    int32_t GetPosition() override { return position_; }
    void Close() override;

    // Cuts the length at the first 0 byte of the block (at most the old
    // length), so a text block is read only up to its terminator.
    void TrimToText();

private:
    void Unlock();
    // Room for the block of a fresh stream that ReserveWrite asked for.
    void TakeReservedRoom();

    Handle handle_ = nullptr;
    void* pointer_ = nullptr;  // the block's data while the stream has it locked
    int32_t position_ = 0;
    int32_t size_ = 0;
    bool noUnlock_ = false;
    // While an area is lent: its size, and the block's size and whether the
    // block existed before the loan, so that closing it leaves the block as
    // the equivalent Write would.
    int32_t areaBytes_ = -1;
    size_t areaBlockSize_ = 0;
    bool areaMadeBlock_ = false;
    // Room ReserveWrite asked for before the stream had a block.
    size_t reserved_ = 0;
};

// A PCStream over block (null: empty, allocating on its first write).
// -108 when memory runs out.
PCStream* NewPCStream(Handle block);

// Cuts a stream's length at its text's terminating 0 (see TrimToText).
void TrimToText(PCStream* stream);
inline void PCStreamTrimAtZero(PCStream* stream) { TrimToText(stream); }

}  // namespace iw
