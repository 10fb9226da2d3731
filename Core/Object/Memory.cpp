#include "Core/Object/Memory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MemoryPrefault.h"
#include "Core/Object/Runtime.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// The sanitizer's allocator answers whether an address starts a chunk it
// handed out and that is not yet freed (not every compiler ships the header
// that declares it).
extern "C" int __sanitizer_get_ownership(const volatile void* p);
#define IW_POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define IW_POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#define IW_POOL_SANITIZED 1
#else
#define IW_POOL_POISON(p, n) ((void)(p), (void)(n))
#define IW_POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#define IW_POOL_SANITIZED 0
#endif

namespace iw {

namespace {

// Each block starts with a header that records its size; the header keeps
// the data at the allocator's full alignment.
struct alignas(std::max_align_t) BlockHeader {
    size_t size;
    size_t capacity;  // bytes allocated after the header, at least size
};

// The capacity of a block that came from the small-block pool carries this
// bit; the rest of the field is the capacity as for any block. Capacities
// of heap blocks stay below it: no allocation of half the address space
// can succeed, so larger requests are refused as out of memory first.
constexpr size_t kPooledCapacity = size_t{1} << (sizeof(size_t) * 8 - 1);

// Blocks of this size or more grow geometrically, so that a block resized
// by many small steps (a memory stream written piece by piece) costs linear
// time; smaller blocks are allocated to their exact size.
constexpr size_t kGeometricGrowthFrom = 4096;

BlockHeader* HeaderOf(const void* block) {
    return reinterpret_cast<BlockHeader*>(const_cast<unsigned char*>(static_cast<const unsigned char*>(block)) -
                                          sizeof(BlockHeader));
}

// Allocates a block through the handler protocol: answers the block, or null
// after the handler ran (which raises -1100 the first time).
void* AllocateBlock(size_t size, bool zero, size_t capacity = 0) {
    capacity = std::max(size, capacity);
    if (capacity >= kPooledCapacity - sizeof(BlockHeader)) {
        HandleOutOfMemory();
        return nullptr;
    }
    void* raw = RawAllocate(sizeof(BlockHeader) + capacity);
    if (!raw) {
        HandleOutOfMemory();
        return nullptr;
    }
    auto* header = new (raw) BlockHeader{size, capacity};
    void* block = header + 1;
    if (zero)
        std::memset(block, 0, size);
    return block;
}

// Moves a block to an allocation of capacity bytes after the header, keeping
// the header and min(size, capacity) bytes of data, through the handler
// protocol like AllocateBlock; the old block is left as it was on failure.
// The C library's realloc grows large blocks by remapping their pages
// instead of copying them.
BlockHeader* ReallocateBlock(BlockHeader* header, size_t capacity) {
    if (capacity >= kPooledCapacity - sizeof(BlockHeader)) {
        HandleOutOfMemory();
        return nullptr;
    }
    const size_t bytes = sizeof(BlockHeader) + capacity;
    Runtime& rt = Runtime::Get();
    void* raw = (rt.allocFailureHook && rt.allocFailureHook(bytes)) ? nullptr : std::realloc(header, bytes);
    if (!raw) {
        HandleOutOfMemory();
        return nullptr;
    }
    return static_cast<BlockHeader*>(raw);
}

// --- The small-block pool
//
// A document's objects and their element arrays are many and small (a
// document of 100,000 paths makes 300,000 of them), and the C library's
// allocator spends more on each than the reader spends filling it. The pool
// serves them in size classes of kPoolGranule bytes up to kPoolLargestBlock:
// each class keeps the blocks freed to it on a list for its next request,
// and new blocks are cut one after another from the current slab whatever
// their class, so an object and the element array made with it lie side by
// side. Slabs stay with the program (like the path pools' pages) and are
// chained from a global, so the leak checker sees them as owned memory.
// A slab is one huge page of the heap, on a huge page boundary and marked
// for huge pages before anything touches it: a large document's objects
// fill slab after slab, and a walk over all of them (a save, a redraw)
// then misses the processor's address translations once a 2 MB page
// rather than once a 4 KB one. Where the system keeps small pages the
// mark does nothing and the slab is plain heap memory.
// Under the address sanitizer each new block is by default a heap chunk of
// its own instead of a piece of a slab, so that the leak checker still tells
// every object that nothing refers to (free chunks stay reachable from their
// class's array, emptied of the references they held); tests switch the
// slabs on to run the program's own path under the sanitizer. Either way a
// block's bytes are addressable only while it is handed out, and only as
// many as were asked for. A freed block goes back to where it came from:
// a chunk to its class's array, a piece of a slab to its class's list,
// whichever kind of block is being made at the time. The pool belongs to
// the main thread, like the live-object registry every object's
// construction passes through.
constexpr size_t kPoolGranule = 16;
constexpr size_t kPoolLargestBlock = 512;
constexpr size_t kPoolClasses = kPoolLargestBlock / kPoolGranule;
constexpr size_t kPoolSlabBytes = kHeapHugePageBytes;

struct alignas(std::max_align_t) PoolSlab {
    PoolSlab* next;
};

// Each class's free pieces of slabs are chained through their first bytes.
struct SmallBlockPool {
    void* freeBlocks[kPoolClasses];
    // The unused rest of the newest slab.
    unsigned char* cut;
    unsigned char* cutEnd;
    PoolSlab* slabs;
    size_t slabCount;
};
constinit SmallBlockPool gPool{};

#if IW_POOL_SANITIZED
bool gPoolUseSlabs = false;

bool PoolUsesSlabs() {
    return gPoolUseSlabs;
}

// Whether a block handed out by the pool is a piece of a slab rather than a
// heap chunk of its own: a piece never starts a chunk.
bool PoolBlockInSlab(const void* block) {
    return !__sanitizer_get_ownership(block);
}
#else
constexpr bool PoolUsesSlabs() {
    return true;
}

constexpr bool PoolBlockInSlab(const void*) {
    return true;
}
#endif

// The class of a block of 1 to kPoolLargestBlock bytes, and its bytes.
size_t PoolClassOf(size_t bytes) {
    return (bytes - 1) / kPoolGranule;
}
size_t PoolClassBytes(size_t index) {
    return (index + 1) * kPoolGranule;
}

// Starts a new slab (the rest of the current one is left unused); false
// when the heap has none. The slab itself is not subject to the failure
// hook: each block handed out asks it, as a heap block would. Its blocks
// are addressable only once handed out.
bool PoolAddSlab() {
    void* raw = std::aligned_alloc(kPoolSlabBytes, kPoolSlabBytes);
    if (!raw)
        return false;
    madvise(raw, kPoolSlabBytes, MADV_HUGEPAGE);
    PoolSlab* slab = new (raw) PoolSlab{gPool.slabs};
    gPool.slabs = slab;
    ++gPool.slabCount;
    gPool.cut = reinterpret_cast<unsigned char*>(slab + 1);
    gPool.cutEnd = static_cast<unsigned char*>(raw) + kPoolSlabBytes;
    IW_POOL_POISON(gPool.cut, static_cast<size_t>(gPool.cutEnd - gPool.cut));
    return true;
}

#if IW_POOL_SANITIZED
// Under the sanitizer a class's free blocks are held in an array of their
// own instead of being chained through their first bytes: the leak checker
// follows no pointer kept in poisoned memory.
struct FreeStack {
    void** items;
    size_t count;
    size_t capacity;
};
constinit FreeStack gFreeStacks[kPoolClasses]{};
#endif

// A block of the class with its first used bytes addressable, or null when
// no slab can be had.
void* PoolTake(size_t index, size_t used) {
    const size_t bytes = PoolClassBytes(index);
#if IW_POOL_SANITIZED
    if (!PoolUsesSlabs()) {
        FreeStack& stack = gFreeStacks[index];
        void* block = stack.count > 0 ? stack.items[--stack.count] : std::malloc(bytes);
        if (!block)
            return nullptr;
        IW_POOL_POISON(block, bytes);
        IW_POOL_UNPOISON(block, used);
        return block;
    }
#endif
    void* block = gPool.freeBlocks[index];
    if (block) {
        IW_POOL_UNPOISON(block, sizeof(void*));
        // The class's next request reads the next free block's link: it is
        // fetched while the caller fills this block, instead of making that
        // request wait for memory (a document released a while ago has long
        // left the cache).
        void* next = *static_cast<void**>(block);
        gPool.freeBlocks[index] = next;
        if (next)
            __builtin_prefetch(next, 1);
    } else {
        if (static_cast<size_t>(gPool.cutEnd - gPool.cut) < bytes && !PoolAddSlab())
            return nullptr;
        block = gPool.cut;
        gPool.cut += bytes;
    }
    IW_POOL_POISON(block, bytes);
    IW_POOL_UNPOISON(block, used);
    return block;
}

void PoolGive(void* block, size_t index) {
    const size_t bytes = PoolClassBytes(index);
#if IW_POOL_SANITIZED
    // A block freed twice is poisoned already: the sanitizer reports this
    // read of it.
    (void)*static_cast<volatile unsigned char*>(block);
    if (!PoolBlockInSlab(block)) {
        FreeStack& stack = gFreeStacks[index];
        if (stack.count == stack.capacity) {
            const size_t capacity = std::max<size_t>(64, stack.capacity * 2);
            auto* items = static_cast<void**>(std::realloc(stack.items, capacity * sizeof(void*)));
            if (!items) {
                IW_POOL_UNPOISON(block, bytes);
                std::free(block);
                return;
            }
            stack.items = items;
            stack.capacity = capacity;
        }
        // What the block referred to must not look referred to from here.
        IW_POOL_UNPOISON(block, bytes);
        std::memset(block, 0, bytes);
        IW_POOL_POISON(block, bytes);
        stack.items[stack.count++] = block;
        return;
    }
#endif
    IW_POOL_UNPOISON(block, sizeof(void*));
    *static_cast<void**>(block) = gPool.freeBlocks[index];
    gPool.freeBlocks[index] = block;
    IW_POOL_POISON(block, bytes);
}

// Asks the failure hook about a block of rawBytes, as RawAllocate does.
bool HookRefuses(size_t rawBytes) {
    Runtime& rt = Runtime::Get();
    return rt.allocFailureHook && rt.allocFailureHook(rawBytes);
}

// A pooled block with a header, for size bytes of data (header and data at
// most kPoolLargestBlock), through the handler protocol like AllocateBlock.
void* AllocatePooledBlock(size_t size, bool zero) {
    const size_t total = sizeof(BlockHeader) + size;
    const size_t index = PoolClassOf(total);
    void* raw = HookRefuses(total) ? nullptr : PoolTake(index, total);
    if (!raw) {
        HandleOutOfMemory();
        return nullptr;
    }
    auto* header = new (raw) BlockHeader{size, (PoolClassBytes(index) - sizeof(BlockHeader)) | kPooledCapacity};
    void* block = header + 1;
    if (zero)
        std::memset(block, 0, size);
    return block;
}

// The pool class of a pooled block's header.
size_t PooledClassOf(const BlockHeader* header) {
    return PoolClassOf(sizeof(BlockHeader) + (header->capacity & ~kPooledCapacity));
}

}  // namespace

void* PoolAllocate(size_t size) {
    if (size == 0)
        size = 1;
    if (size > kPoolLargestBlock)
        return PtrNew(size, false);
    // The hook is asked about the bytes a heap block of this size takes.
    void* block = HookRefuses(sizeof(BlockHeader) + size) ? nullptr : PoolTake(PoolClassOf(size), size);
    if (!block)
        HandleOutOfMemory();
    return block;
}

void PoolFree(void* block, size_t size) {
    if (!block)
        return;
    if (size == 0)
        size = 1;
    if (size > kPoolLargestBlock) {
        PtrDispose(block);
        return;
    }
    PoolGive(block, PoolClassOf(size));
}

void PoolUseSlabsForTesting([[maybe_unused]] bool on) {
#if IW_POOL_SANITIZED
    gPoolUseSlabs = on;
#endif
}

size_t PoolSlabsMadeForTesting() {
    return gPool.slabCount;
}

bool PoolHoldsInSlabForTesting(const void* block) {
    const auto address = reinterpret_cast<uintptr_t>(block);
    for (const PoolSlab* slab = gPool.slabs; slab; slab = slab->next) {
        const auto begin = reinterpret_cast<uintptr_t>(slab);
        if (address >= begin + sizeof(PoolSlab) && address < begin + kPoolSlabBytes)
            return true;
    }
    return false;
}

void* PtrNewPooled(size_t size, bool zero) {
    if (size > kPoolLargestBlock - sizeof(BlockHeader))
        return AllocateBlock(size, zero);
    return AllocatePooledBlock(size, zero);
}

void* RawAllocate(size_t size) {
    Runtime& rt = Runtime::Get();
    if (rt.allocFailureHook && rt.allocFailureHook(size))
        return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}

void HandleOutOfMemory() {
    Runtime& rt = Runtime::Get();
    if (!rt.outOfMemoryHandlerInstalled)
        return;
    // The heap has no compaction step to run here; the allocator returns
    // freed memory to the system by itself.
    if (!rt.firstAllocFailureSeen) {
        rt.firstAllocFailureSeen = true;
        Raise(err::kFirstAllocFailure);
    }
}

void InstallOutOfMemoryHandler() {
    Runtime::Get().outOfMemoryHandlerInstalled = true;
}

void* PtrNew(size_t size, bool zero) {
    return AllocateBlock(size, zero);
}

namespace memory_detail {

// PtrResize's work; with zeroGained unset the bytes a larger block gains are
// left as they are (the caller fills them at once), and any block growing
// reserves ahead geometrically, not only large ones.
void* ResizeBlock(void* block, size_t size, bool zeroGained) {
    BlockHeader* header = HeaderOf(block);
    const size_t oldSize = header->size;
    if (size == oldSize)
        return block;
    const bool pooled = (header->capacity & kPooledCapacity) != 0;
    const size_t oldCapacity = header->capacity & ~kPooledCapacity;
    // Within the allocation (growing, or not shrinking to a small part of
    // it) the block stays where it is.
    if (size <= oldCapacity && (size > oldSize || size >= oldCapacity / 4)) {
        if (pooled) {
            IW_POOL_POISON(header, sizeof(BlockHeader) + oldCapacity);
            IW_POOL_UNPOISON(header, sizeof(BlockHeader) + size);
        }
        if (size > oldSize && zeroGained)
            std::memset(static_cast<unsigned char*>(block) + oldSize, 0, size - oldSize);
        header->size = size;
        return block;
    }
    size_t capacity = size;
    const bool geometric = zeroGained ? size >= kGeometricGrowthFrom : true;
    if (size > oldSize && geometric && oldCapacity <= SIZE_MAX / 3)
        capacity = std::max({size, oldCapacity + oldCapacity / 2, zeroGained ? size_t{0} : size_t{256}});
    if (pooled) {
        // A pooled block moves to the pool's class for the new size, or to
        // the heap when it outgrows the pool.
        void* fresh = capacity > kPoolLargestBlock - sizeof(BlockHeader) ? AllocateBlock(size, false, capacity)
                                                                          : AllocatePooledBlock(size, false);
        if (!fresh)
            return nullptr;
        std::memcpy(fresh, block, std::min(size, oldSize));
        if (size > oldSize && zeroGained)
            std::memset(static_cast<unsigned char*>(fresh) + oldSize, 0, size - oldSize);
        PoolGive(header, PooledClassOf(header));
        return fresh;
    }
    BlockHeader* moved = ReallocateBlock(header, capacity);
    if (!moved)
        return nullptr;
    moved->size = size;
    moved->capacity = capacity;
    void* fresh = moved + 1;
    if (size > oldSize && zeroGained)
        std::memset(static_cast<unsigned char*>(fresh) + oldSize, 0, size - oldSize);
    return fresh;
}

}  // namespace memory_detail

void* PtrResize(void* block, size_t size) {
    if (!block)
        return PtrNew(size, true);
    return memory_detail::ResizeBlock(block, size, true);
}

void* PtrGrowUnset(void* block, size_t size) {
    if (!block)
        return PtrNew(size, false);
    return memory_detail::ResizeBlock(block, size, false);
}

void* PtrReserve(void* block, size_t capacity) {
    if (!block)
        return nullptr;
    BlockHeader* header = HeaderOf(block);
    if (header->capacity & kPooledCapacity)
        return nullptr;
    if (capacity <= header->capacity)
        return block;
    if (capacity >= kPooledCapacity - sizeof(BlockHeader) || HookRefuses(sizeof(BlockHeader) + capacity))
        return nullptr;
    auto* moved = static_cast<BlockHeader*>(std::realloc(header, sizeof(BlockHeader) + capacity));
    if (!moved)
        return nullptr;
    moved->capacity = capacity;
    return moved + 1;
}

void* PtrShrinkInPlace(void* block, size_t size) {
    if (!block)
        return nullptr;
    BlockHeader* header = HeaderOf(block);
    if (size >= header->size)
        return block;
    if (header->capacity & kPooledCapacity) {
        const size_t capacity = header->capacity & ~kPooledCapacity;
        IW_POOL_POISON(header, sizeof(BlockHeader) + capacity);
        IW_POOL_UNPOISON(header, sizeof(BlockHeader) + size);
    }
    header->size = size;
    return block;
}

void PtrDispose(void* block) {
    if (!block)
        return;
    BlockHeader* header = HeaderOf(block);
    if (header->capacity & kPooledCapacity) {
        PoolGive(header, PooledClassOf(header));
        return;
    }
    header->~BlockHeader();
    std::free(header);
}

size_t PtrCapacity(const void* block) {
    return block ? HeaderOf(block)->capacity & ~kPooledCapacity : 0;
}

size_t PtrSize(const void* block) {
    return block ? HeaderOf(block)->size : 0;
}

Handle HandleNew(size_t size, bool zero) {
    void* data = PtrNew(size, zero);
    if (!data)
        return nullptr;
    auto master = static_cast<Handle>(PtrNew(sizeof(void*), true));
    if (!master) {
        PtrDispose(data);
        return nullptr;
    }
    *master = data;
    return master;
}

namespace {

// The handle with its block replaced by the one change answers for it;
// null, the handle unchanged, when there is no handle or change answers none.
template <class Change>
Handle ReplaceHandleBlock(Handle handle, Change change) {
    if (!handle)
        return nullptr;
    void* data = change(*handle);
    if (!data)
        return nullptr;
    *handle = data;
    return handle;
}

}  // namespace

Handle HandleResize(Handle handle, size_t size) {
    return ReplaceHandleBlock(handle, [size](void* data) { return PtrResize(data, size); });
}

Handle HandleGrowUnset(Handle handle, size_t size) {
    return ReplaceHandleBlock(handle, [size](void* data) { return PtrGrowUnset(data, size); });
}

void HandleShrinkInPlace(Handle handle, size_t size) {
    if (handle)
        PtrShrinkInPlace(*handle, size);
}

Handle HandleReserve(Handle handle, size_t capacity) {
    return ReplaceHandleBlock(handle, [capacity](void* data) { return PtrReserve(data, capacity); });
}

Handle HandleDuplicate(Handle handle, bool zero) {
    if (!handle)
        return nullptr;
    const size_t size = HandleSize(handle);
    Handle copy = HandleNew(size, zero);
    if (copy && size > 0)
        std::memcpy(*copy, *handle, size);
    return copy;
}

void HandleDispose(Handle handle) {
    if (!handle)
        return;
    PtrDispose(*handle);
    PtrDispose(handle);
}

size_t HandleCapacity(Handle handle) {
    return handle ? PtrCapacity(*handle) : 0;
}

size_t HandleSize(Handle handle) {
    return handle ? PtrSize(*handle) : 0;
}

void* HandleLock(Handle handle) {
    return handle ? *handle : nullptr;
}

void* HandleDeref(Handle handle) {
    return handle ? *handle : nullptr;
}

int32_t CDklObject::AddRef() {
    return refCount_.fetch_add(1) + 1;
}

int32_t CDklObject::Release() {
    const int32_t count = refCount_.fetch_sub(1) - 1;
    if (count == 0) {
        OnFinalRelease();
        delete this;
        return 0;
    }
    return count;
}

int32_t CDklObject::SetOwner(int32_t owner) {
    owner_ = owner;
    return 0;
}

// The C library's allocator takes every block above its threshold (128 KB
// at start) fresh from the system and gives it back when freed, raising the
// threshold only to the size of the block just freed. Tables that grow by
// doubling always ask for more than the last freed block, so a large job
// that is run again maps its tables anew and pays a page fault for every
// 4 KB it touches (two arrays of a million numbers grown one by one take
// about 5,300 faults on every run; with the thresholds below, none after
// the first run). With fixed thresholds, blocks up to 32 MB (the
// allocator's largest threshold) come from its heap, and up to 64 MB free
// at the heap's top stay with the program, so repeated jobs find their
// memory touched already. The path pools keep their own memory (PathPool.h).
// The heap grows by at least 8 MB at a time (its top pad), so that the
// memory a large job takes next lies past its last block, untouched, when
// that block is backed: PrefaultForWrite (Core/Object/MemoryPrefault.h) then
// has the system back it with huge pages, at a small part of the cost of
// small pages touched one by one. Memory that is never touched costs
// nothing.
void SetAllocatorThresholds() {
#ifdef M_MMAP_THRESHOLD
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_TOP_PAD, 8 << 20);
#endif
}

}  // namespace iw
