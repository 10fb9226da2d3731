#pragma once
// Heap blocks and handles under the object runtime. Blocks never move:
// locking and dereferencing a handle answer the data block. Every block
// records the size it was asked for, which is its "recorded size".
//
// Allocation failure: once InstallOutOfMemoryHandler has run, the first
// failure of the process raises ExceptionRec -1100 (err::kFirstAllocFailure);
// every later failure makes the allocation answer null, and the caller raises
// its own error (-108 for object creation) or handles the null. Before the
// handler is installed a failure simply answers null.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace iw {

// Allocates size bytes; with zero set the whole block is zero-filled.
// Answers null on failure (or raises -1100 for the first failure, see above).
void* PtrNew(size_t size, bool zero);
// With a null block: PtrNew(size, true). When size equals the recorded size:
// the same block. Otherwise a new zero-filled block receives min(old, size)
// bytes of the old one, which is freed. On failure answers null and the old
// block is left as it was.
void* PtrResize(void* block, size_t size);
// The form the element arrays call; the old size is not needed.
inline void* PtrResize(void* block, size_t size, size_t /*oldSize*/) { return PtrResize(block, size); }
// PtrResize for a writer that fills the bytes the block gains at once: they
// are left unset instead of zero-filled, and the allocation reserves ahead
// geometrically, so that a block grown by many small writes costs linear
// time and each byte is written once. A null block: PtrNew(size, false).
void* PtrGrowUnset(void* block, size_t size);
// Takes room for capacity bytes in the block's allocation, its recorded size
// and bytes unchanged, so that growing it up to capacity later keeps it in
// place. Answers the block (moved, perhaps), or null when the room cannot be
// had or the block is a pooled one; then the block is as it was and nothing
// is raised: room taken ahead only saves work.
void* PtrReserve(void* block, size_t capacity);
// Cuts the block's recorded size to size (at most its size now) where it
// lies, keeping its allocation: for room that was grown for a while and is
// given back, as a stream's lent room is, so that the block ends as growing
// it by the bytes written would have left it. A size past the block's: the
// block as it is.
void* PtrShrinkInPlace(void* block, size_t size);
// The bytes the block's allocation holds (at least its size): growing the
// block up to them keeps it in place and allocates nothing; 0 for null.
size_t PtrCapacity(const void* block);
// PtrNew from the main thread's small-block pool (Memory.cpp): for the
// element arrays of objects, which are many and small. PtrResize, PtrSize
// and PtrDispose take such a block like any other, on the main thread; a
// block too large for the pool comes from the heap as by PtrNew.
void* PtrNewPooled(size_t size, bool zero);
// Frees the block (null allowed).
void PtrDispose(void* block);

// Allocation for objects: size bytes from the small-block pool, without a
// block header (the caller gives the size back to PoolFree), or from the
// heap as by PtrNew when too large for the pool. Main thread only. Answers
// null on failure (or raises -1100 for the first failure, see above); the
// failure hook is asked about the same byte count as for PtrNew(size).
void* PoolAllocate(size_t size);
// Frees a block of PoolAllocate(size) (null allowed).
void PoolFree(void* block, size_t size);
// For tests of the small-block pool. Under the address sanitizer new pool
// blocks are heap chunks of their own unless the slabs are switched on,
// which runs the program's own path: blocks cut from slabs and free blocks
// chained through their first bytes. Blocks handed out under either choice
// may be freed under the other. Other builds always use the slabs, and the
// switch does nothing there.
void PoolUseSlabsForTesting(bool on);
// The number of slabs the pool has made so far.
size_t PoolSlabsMadeForTesting();
// Whether the address lies in one of the pool's slabs.
bool PoolHoldsInSlabForTesting(const void* block);

// The block's recorded size; 0 for null.
size_t PtrSize(const void* block);

// A handle: the address of a master pointer that holds the data block (null
// for an empty handle).
using Handle = void**;

// A data block as by PtrNew, then its master pointer. Null on failure.
Handle HandleNew(size_t size, bool zero);
// Replaces the data block by PtrResize(data, size) and answers the handle;
// answers null (handle and data unchanged) when the new block cannot be had.
Handle HandleResize(Handle handle, size_t size);
// HandleResize through PtrGrowUnset: the bytes gained are left unset.
Handle HandleGrowUnset(Handle handle, size_t size);
// PtrShrinkInPlace for the handle's data block.
void HandleShrinkInPlace(Handle handle, size_t size);
// PtrReserve for the handle's data block; null (the handle unchanged) when
// no room was taken.
Handle HandleReserve(Handle handle, size_t capacity);
// A new handle of the same size whose data is a copy; null on failure.
Handle HandleDuplicate(Handle handle, bool zero);
// Frees the data block (when not null) and the master pointer; null allowed.
void HandleDispose(Handle handle);
// The data block's recorded size; 0 for a null handle or an empty one.
size_t HandleSize(Handle handle);
// PtrCapacity of the data block; 0 for a null handle.
size_t HandleCapacity(Handle handle);
void* HandleLock(Handle handle);
void* HandleDeref(Handle handle);
inline void HandleUnlock(Handle) {}
inline void HandleRelease(Handle) {}
inline bool HandleIsLocked(Handle) { return false; }
inline bool HandleIsDereferenced(Handle) { return false; }

// Always true: blocks never become unreadable while referenced.
inline bool IsReadablePtr(const void*) { return true; }

// Hook at the start of the application's periodic clean-up; nothing to do.
inline void MemoryIdle() {}

// Makes allocation failures go through the out-of-memory handler (see top).
void InstallOutOfMemoryHandler();

// Runs the out-of-memory handler as an allocator does when it cannot satisfy
// a request: raises -1100 the first time (once installed), else returns so
// that the caller answers null.
void HandleOutOfMemory();

// The raw allocation every allocator of the runtime uses: malloc, subject to
// the test failure hook of the runtime. Null on failure; runs no handler.
void* RawAllocate(size_t size);

// Fixes the C library allocator's thresholds for the whole process (see
// Memory.cpp). The program calls it first thing in main; the benchmarks call
// it too, so that they measure under the program's own settings.
void SetAllocatorThresholds();

// Interface of the interlocked-count helpers (font family iterators, the
// symbol tree, printer services).
class IDklUnknown {
public:
    virtual int32_t QueryInterface(const void* iid, void** out) = 0;
    virtual int32_t AddRef() = 0;
    virtual int32_t Release() = 0;

protected:
    virtual ~IDklUnknown() = default;
};

// Base of those helpers: starts with count 1; the release that reaches 0
// calls OnFinalRelease and deletes the object. Counts change atomically.
class CDklObject : public IDklUnknown {
public:
    CDklObject() = default;
    CDklObject(const CDklObject&) = delete;
    CDklObject& operator=(const CDklObject&) = delete;

    int32_t AddRef() override;
    int32_t Release() override;
    virtual int32_t SetOwner(int32_t owner);
    virtual void OnFinalRelease() {}

    int32_t GetOwner() const { return owner_; }
    int32_t GetRefCount() const { return refCount_.load(); }

protected:
    ~CDklObject() override = default;

private:
    int32_t owner_ = 0;
    std::atomic<int32_t> refCount_{1};
};

}  // namespace iw
