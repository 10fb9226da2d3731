#pragma once
// Small services of the platform side that code of many subsystems uses: a
// fixed table of loaded resources, string loading, the 16-bit scaling
// arithmetic, byte-swapping copies, a pool of fixed-size memory units for
// the raster code and a guard that opens and closes a reader's stream once.
// (The tools' right-click menu, ToolPopupMenu, is the framework's:
// Win/Framework/ToolPopupMenu.h.)

#include <cstddef>
#include <cstdint>

namespace plat {
class Module;
struct ResId;
}  // namespace plat

namespace iw {

class MStream;

// --- 16-bit scaling
// (a x b + c / 2) / c with a, b and c taken as unsigned 16-bit values and
// the arithmetic in unsigned 32 bits, so the quotient is rounded to nearest
// with halves up. c must not be 0 (an assertion failure, -1, otherwise).
uint16_t MulDiv16(uint32_t a, uint32_t b, uint32_t c);
// Each of count unsigned 16-bit values v becomes (c / 2 + v x b) / c, in
// place; nothing when count is 0. c must not be 0.
void ScaleArray16(uint32_t count, uint16_t* values, uint32_t b, uint32_t c);

// --- Loaded-resource table: seven slots; handles 1 to 7, 0 means failure.
inline constexpr int kResourceSlots = 7;
// Finds the resource (type, name) in the module and holds it in the first
// free slot; its handle, or 0 when the table is full or the resource absent.
uint16_t LoadResourceSlot(const plat::Module& module, const plat::ResId& type, const plat::ResId& name);
// The data of a held resource and its size in bytes; null for any other
// handle.
const void* LockResourceSlot(uint16_t handle, uint32_t* size = nullptr);
// Clears the slot of a handle from 1 to 7 (the resource itself stays with
// its module); other handles are ignored. Answers 0.
uint16_t ReleaseResourceSlot(uint16_t handle);
// Loads into a slot and locks it: 0 with the handle and the data, -1 when
// either step fails (the handle is then 0 when no slot was taken).
int32_t LoadAndLockResource(const plat::Module& module, const plat::ResId& type, const plat::ResId& name,
                            uint16_t* handle, const void** data);
// The same with the program's own module (-1 while none is loaded), and the
// release that goes with it.
int32_t LoadAndLockProgramResource(const plat::ResId& type, const plat::ResId& name, uint16_t* handle,
                                   const void** data);
uint16_t ReleaseProgramResource(uint16_t handle);

// --- Strings of the string table
// Copies string id (taken as a 16-bit value) of the module into the buffer
// of size bytes (taken as a 16-bit value), cut to size - 1 bytes and ended
// by a NUL; answers the bytes copied, 0 when the string is absent or the
// buffer has no room (the buffer then holds an empty text when size > 0).
int32_t LoadStringFrom(const plat::Module& module, uint32_t id, char* buffer, uint32_t size);
int32_t LoadProgramString(uint32_t id, char* buffer, uint32_t size);

// --- Byte-swapping copies
// Copies byteCount / 2 whole 16-bit words with their two bytes exchanged (an
// odd last byte is not copied). Ranges may overlap: a destination inside the
// source after its start is copied from the last word back.
void SwapCopy16(const void* source, void* destination, size_t byteCount);
// Copies byteCount / 4 whole 32-bit words with their bytes reversed; nothing
// for fewer than 4 bytes. A destination after the source's start and before
// its end is copied from the end back (then the first byteCount mod 4
// destination bytes stay; forwards, the last ones).
void SwapCopy32(const void* source, void* destination, size_t byteCount);

// --- Block pool: fixed-size units taken from blocks of unitsPerBlock units.
// Each block is one allocation: a header, then its units; each unit starts
// with a pointer to its block, then the payload (a free unit's payload
// starts with the link to the next free unit).
struct PoolBlock;
struct BlockPool {
    size_t unitSize = 0;  // payload rounded up to pointer alignment, plus the block pointer
    uint32_t unitsPerBlock = 0;
    uint32_t tag = 0;            // copied into every block
    int32_t nextBlockNumber = 0; // blocks are numbered in the order they are made
    bool keepEmptyBlocks = false;
    PoolBlock* first = nullptr;
    PoolBlock* last = nullptr;
    PoolBlock* current = nullptr;
};
// A block larger than this is not made (the largest fixed allocation the
// pool's users rely on).
inline constexpr size_t kMaxPoolBlockBytes = 0x7FFFFFFF;
void InitBlockPool(BlockPool& pool, size_t payloadSize, uint32_t unitsPerBlock, bool keepEmptyBlocks, uint32_t tag);
// A payload of payloadSize bytes, or null when a new block was needed and
// could not be made (the pool stays usable). Older blocks are filled first.
void* PoolAllocate(BlockPool& pool);
// Gives a unit back. A block left with no used unit is freed unless the pool
// keeps empty blocks. Null, and a payload of another pool, are ignored.
void PoolFree(BlockPool& pool, void* payload);
// Frees every block; the pool is empty afterwards (no block, numbering kept)
// and may be used again.
void PoolReleaseAll(BlockPool& pool);
// The pool's blocks from first to last, their numbers and used counts (for
// tests and the pool's benchmark).
size_t PoolBlockCount(const BlockPool& pool);
int32_t PoolBlockNumber(const BlockPool& pool, size_t index);
int32_t PoolBlockUsed(const BlockPool& pool, size_t index);

// --- The stream a reader reads from, opened and closed exactly once.
class ReaderGuard {
public:
    explicit ReaderGuard(MStream* stream) : stream_(stream) {}
    ReaderGuard(const ReaderGuard&) = delete;
    ReaderGuard& operator=(const ReaderGuard&) = delete;
    // Closes the stream if it is still open, so every way out of the reader
    // closes it.
    ~ReaderGuard();
    // Opens the stream with the mode (readers pass 0, read) unless there is
    // none or it is open already. Errors of MStream::Open travel on; the
    // guard then stays unopened.
    void Begin(int16_t mode);
    // Closes the stream when this guard opened it.
    void End();
    bool IsOpened() const { return opened_; }

private:
    MStream* stream_ = nullptr;
    bool opened_ = false;
};

}  // namespace iw
