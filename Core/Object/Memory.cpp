#include "Core/Object/Memory.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Runtime.h"

namespace iw {

namespace {

// Each block starts with a header that records its size; the header keeps
// the data at the allocator's full alignment.
struct alignas(std::max_align_t) BlockHeader {
    size_t size;
    size_t capacity;  // bytes allocated after the header, at least size
};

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
    if (capacity > SIZE_MAX - sizeof(BlockHeader)) {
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
    if (capacity > SIZE_MAX - sizeof(BlockHeader)) {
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

}  // namespace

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
    // Within the allocation (growing, or not shrinking to a small part of
    // it) the block stays where it is.
    if (size <= header->capacity && (size > oldSize || size >= header->capacity / 4)) {
        if (size > oldSize && zeroGained)
            std::memset(static_cast<unsigned char*>(block) + oldSize, 0, size - oldSize);
        header->size = size;
        return block;
    }
    size_t capacity = size;
    const bool geometric = zeroGained ? size >= kGeometricGrowthFrom : true;
    if (size > oldSize && geometric && header->capacity <= SIZE_MAX / 3)
        capacity = std::max({size, header->capacity + header->capacity / 2, zeroGained ? size_t{0} : size_t{256}});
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

void PtrDispose(void* block) {
    if (!block)
        return;
    BlockHeader* header = HeaderOf(block);
    header->~BlockHeader();
    std::free(header);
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

Handle HandleResize(Handle handle, size_t size) {
    if (!handle)
        return nullptr;
    void* data = PtrResize(*handle, size);
    if (!data)
        return nullptr;
    *handle = data;
    return handle;
}

Handle HandleGrowUnset(Handle handle, size_t size) {
    if (!handle)
        return nullptr;
    void* data = PtrGrowUnset(*handle, size);
    if (!data)
        return nullptr;
    *handle = data;
    return handle;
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
void SetAllocatorThresholds() {
#ifdef M_MMAP_THRESHOLD
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

}  // namespace iw
