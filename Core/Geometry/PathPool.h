#pragma once
// The private memory pools of the path library: up to 60 large pools from the
// system (64000 bytes at first, each new pool twice the last up to 1024 times
// the first, about 65 MB, and past that up to about 1 GB while the job fills
// them with smaller blocks), carved from one pool's unused tail at a time;
// freed blocks of up to 512 bytes wait on one list per size, larger ones in
// bins by size, all shared by the pools, so that finding room costs the same
// however many pools a job uses.
// Pools of a megabyte or more are mappings of their own on whole 2 MB
// pages, which the system is asked to back with huge pages; a fresh pool of
// 4 MB or more is backed by a short-lived thread ahead of the job carving
// it (MemoryPrefault.h).
// Every block starts with a header (magic word, size including the header,
// free-list link).

#include <cstddef>
#include <cstdint>
#include <new>

namespace iw {

inline constexpr int kMaxPathPools = 60;
inline constexpr size_t kPathPoolMinBytes = 64000;
// Pools double this many times whatever the requests; a job of blocks
// smaller than its pools keeps doubling them up to kPathPoolMaxBytes, so the
// 60 pools can hold about 47 GB: the system's memory runs out before the
// table does.
inline constexpr int kPathPoolDoublings = 10;
inline constexpr size_t kPathPoolMaxBytes = kPathPoolMinBytes << 14;
inline constexpr int kPathPoolSpareJobs = 8;
inline constexpr size_t kPathPoolSpareMaxBytes = size_t{256} << 20;
inline constexpr uint32_t kPoolMagicInUse = 0xBEEFDEAD;
inline constexpr uint32_t kPoolMagicFree = 0x2B2BD000;

// Polls the abort check first (cancel: ExceptionRec 0). -108 when the 60
// pools are full, the request is over 1 GB or the system refuses memory;
// 8203 when a free block's or the pool's end marker is damaged. The block is
// not cleared.
void* PathPoolAlloc(size_t bytes);
// PathPoolAlloc for the small records made in large numbers (up to 512
// bytes with the header): a freed block of the same size is used first;
// otherwise the block comes from a run of 64 blocks of its size reserved at
// once from the free lists or the carving pool, which saves searching the
// lists for every block. Each block is an ordinary block (PathPoolFree takes
// it); the abort is polled and errors raised as by PathPoolAlloc. Where no
// run fits, the block is placed as PathPoolAlloc places it.
void* PathPoolAllocRun(size_t bytes);
// PathPoolAllocRun for up to count blocks of `bytes` each in a row, for
// records made many at a time: the blocks that many calls would hand out,
// in the same order, written to out. It stops early, returning how many it
// handed out, where the next call would do more than take a block (poll an
// installed abort callback, reserve a new run, or raise for a damaged free
// block), so that PathPoolAllocRun, taking the next one, does that at the
// same point. Never raises.
size_t PathPoolAllocRunBlocks(size_t bytes, void** out, size_t count);
// 8203 when p is not a block in use of one of the pools; nothing changes then.
void PathPoolFree(void* p);
// PathPoolFree for blocks[0] to blocks[count - 1] in turn: the same free
// lists in the same order, and a bad block raises 8203 with the blocks
// before it freed and the rest untouched.
void PathPoolFreeBlocks(void* const* blocks, size_t count);
// A new block with the old contents (as far as they fit); the old block is
// freed. Errors as PathPoolAlloc and PathPoolFree.
void* PathPoolRealloc(void* p, size_t bytes);
// Releases every pool; all blocks become invalid. The pools' memory is
// kept for the next jobs up to the most pool memory any of the last
// kPathPoolSpareJobs jobs used, and never more than kPathPoolSpareMaxBytes;
// the rest goes back to the system.
void PathPoolFreeAll();
int PathPoolCount();
// Pool memory kept for the next jobs, in bytes.
size_t PathPoolSpareBytes();

// Allocates a T from the pools and value-initialises it.
template <typename T>
T* PathPoolNew() {
    return new (PathPoolAlloc(sizeof(T))) T();
}

}  // namespace iw
