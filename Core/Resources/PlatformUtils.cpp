/*
 * Resource slots, pool units and a reader's stream each follow a fixed order of calls here. A
 * resource goes from LoadResourceSlot through LockResourceSlot to ReleaseResourceSlot; the table
 * is shared through the Runtime state, so a slot that is not released stays taken. A pool needs
 * InitBlockPool first; PoolAllocate then takes units from the free chain of the current block and
 * PoolFree puts them back, and both move pool.current. Scaling, string loading and the swapping
 * copies keep no state between calls.
 */
#include "Core/Resources/PlatformUtils.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "Core/Object/Assert.h"
#include "Core/Object/MStream.h"
#include "Core/Object/Memory.h"
#include "Core/Object/Runtime.h"
#include "Core/Resources/LanguageLibraries.h"
#include "platform/resources.h"

namespace iw {

namespace {

struct ResourceSlot {
    // Points at the module's own data, not at a copy, so the module must outlive the use of the
    // slot.
    const std::string* resource = nullptr;  // the loaded resource; null: the slot is free
    const plat::Module* info = nullptr;     // the module that holds it
};

struct ResourceSlotState : RuntimeState {
    std::array<ResourceSlot, kResourceSlots> slots{};
};

ResourceSlotState& Slots() { return Runtime::Get().State<ResourceSlotState>(); }

}  // namespace

// The masks come before the zero test, so c = 65536 counts as 0. They also keep the sum within 32
// bits: the largest, 65535 x 65535 + 32767, is 4,294,868,992. For 7 x 3 / 2 the result is (21 + 1)
// / 2 = 11. A quotient above 65535 keeps only its low 16 bits.
uint16_t MulDiv16(uint32_t a, uint32_t b, uint32_t c) {
    a &= 0xFFFF;
    b &= 0xFFFF;
    c &= 0xFFFF;
    if (c == 0)
        RaiseAssertion(__FILE__, __LINE__, "MulDiv16 by zero");
    return static_cast<uint16_t>((a * b + c / 2) / c);
}

void ScaleArray16(uint32_t count, uint16_t* values, uint32_t b, uint32_t c) {
    for (uint32_t i = 0; i < count; ++i)
        values[i] = MulDiv16(values[i], b, c);
}

// Loading the same resource twice takes two slots, each with its own handle to release.
uint16_t LoadResourceSlot(const plat::Module& module, const plat::ResId& type, const plat::ResId& name) {
    auto& slots = Slots().slots;
    for (int i = 0; i < kResourceSlots; ++i) {
        if (slots[i].resource)
            continue;
        // Looked up only once a free slot is found; an absent resource leaves that slot free.
        const std::string* data = module.raw(type, name);
        if (!data)
            return 0;
        slots[i] = {data, &module};
        // Handles are the index plus one, which leaves 0 free to mean failure.
        return static_cast<uint16_t>(i + 1);
    }
    return 0;
}

const void* LockResourceSlot(uint16_t handle, uint32_t* size) {
    if (handle < 1 || handle > kResourceSlots)
        return nullptr;
    const ResourceSlot& slot = Slots().slots[handle - 1];
    if (!slot.resource)
        return nullptr;
    if (size)
        *size = static_cast<uint32_t>(slot.resource->size());
    return slot.resource->data();
}

uint16_t ReleaseResourceSlot(uint16_t handle) {
    if (handle >= 1 && handle <= kResourceSlots)
        Slots().slots[handle - 1] = {};
    return 0;
}

int32_t LoadAndLockResource(const plat::Module& module, const plat::ResId& type, const plat::ResId& name,
                            uint16_t* handle, const void** data) {
    // Both outputs are written before the failure test, so a caller never reads stale values: on a
    // failed load the handle is 0 and the data null.
    const uint16_t h = LoadResourceSlot(module, type, name);
    if (handle)
        *handle = h;
    if (data)
        *data = nullptr;
    if (!h)
        return -1;
    const void* locked = LockResourceSlot(h);
    if (data)
        *data = locked;
    return locked ? 0 : -1;
}

int32_t LoadAndLockProgramResource(const plat::ResId& type, const plat::ResId& name, uint16_t* handle,
                                   const void** data) {
    if (const plat::Module* own = GetProgramModule())
        return LoadAndLockResource(*own, type, name, handle, data);
    if (handle)
        *handle = 0;
    if (data)
        *data = nullptr;
    return -1;
}

uint16_t ReleaseProgramResource(uint16_t handle) { return ReleaseResourceSlot(handle); }

// With size 5 the text "Layout" is stored as "Layo" and a NUL, and the answer is 4. A size of
// 65536 is masked to 0, so the buffer is left untouched.
int32_t LoadStringFrom(const plat::Module& module, uint32_t id, char* buffer, uint32_t size) {
    size &= 0xFFFF;
    if (!buffer || size == 0)
        return 0;
    buffer[0] = 0;
    std::string text;
    if (!module.string(id & 0xFFFF, text))
        return 0;
    const size_t n = std::min<size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return static_cast<int32_t>(n);
}

int32_t LoadProgramString(uint32_t id, char* buffer, uint32_t size) {
    if (const plat::Module* own = GetProgramModule())
        return LoadStringFrom(*own, id, buffer, size);
    // Without a program module the buffer still becomes an empty text, as LoadStringFrom does for
    // an absent string.
    if (buffer && (size & 0xFFFF))
        buffer[0] = 0;
    return 0;
}

// The counts are full sizes: a 16-bit count would swap only the low 16 bits'
// worth of a longer run (70,000 bytes would swap 4,464) and leave the rest.
void SwapCopy16(const void* source, void* destination, size_t byteCount) {
    const auto* src = static_cast<const uint8_t*>(source);
    auto* dst = static_cast<uint8_t*>(destination);
    const size_t words = byteCount / 2;
    if (!src || !dst || words == 0)
        return;
    // Both bytes are read before either is written, so source and destination may be the same
    // address.
    auto copy = [&](size_t i) {
        const uint8_t lo = src[2 * i], hi = src[2 * i + 1];
        dst[2 * i] = hi;
        dst[2 * i + 1] = lo;
    };
    // Going forward here would overwrite source words not yet read.
    if (dst > src && dst < src + 2 * words)
        for (size_t i = words; i-- > 0;)
            copy(i);
    else
        for (size_t i = 0; i < words; ++i)
            copy(i);
}

void SwapCopy32(const void* source, void* destination, size_t byteCount) {
    const auto* src = static_cast<const uint8_t*>(source);
    auto* dst = static_cast<uint8_t*>(destination);
    const size_t words = byteCount / 4;
    if (!src || !dst || words == 0)
        return;
    // The four bytes go through b because the ranges may overlap within a single word.
    auto copy = [](const uint8_t* from, uint8_t* to) {
        uint8_t b[4];
        std::memcpy(b, from, 4);
        to[0] = b[3];
        to[1] = b[2];
        to[2] = b[1];
        to[3] = b[0];
    };
    // With 10 bytes the backward copy moves offsets 6 to 9, then 2 to 5, and leaves 0 and 1; the
    // forward copy moves 0 to 7 and leaves 8 and 9.
    if (dst > src && dst < src + byteCount) {
        // From the end back: the last whole word ends at the range's end.
        for (size_t i = 0; i < words; ++i)
            copy(src + byteCount - 4 * (i + 1), dst + byteCount - 4 * (i + 1));
    } else {
        for (size_t i = 0; i < words; ++i)
            copy(src + 4 * i, dst + 4 * i);
    }
}

// ---- Block pool

struct PoolBlock {
    uint32_t tag = 0;
    BlockPool* pool = nullptr;
    PoolBlock* next = nullptr;
    PoolBlock* previous = nullptr;
    void* firstFree = nullptr;  // the payload of the first free unit
    // Units handed out and not yet given back; PoolFree decides by it whether the block is empty.
    int32_t used = 0;
    // Rises along the list, because AddBlock numbers blocks in order and appends them; PoolFree
    // compares it to find the older block.
    int32_t number = 0;
};

namespace {

constexpr size_t kUnitAlign = alignof(void*);
// Rounded up so that the first unit starts on the strictest standard alignment: at an alignment of
// 16, a 40-byte header would take 48 bytes.
constexpr size_t kBlockHeader = (sizeof(PoolBlock) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
                                alignof(std::max_align_t);

uint8_t* UnitsOf(PoolBlock* b) { return reinterpret_cast<uint8_t*>(b) + kBlockHeader; }

void* PayloadOf(uint8_t* unit) { return unit + sizeof(PoolBlock*); }

// Reads the pointer stored just before the payload, so the payload must come from PoolAllocate and
// its block must still exist.
PoolBlock* BlockOfPayload(void* payload) {
    PoolBlock* b;
    std::memcpy(&b, static_cast<uint8_t*>(payload) - sizeof(PoolBlock*), sizeof b);
    return b;
}

void* NextFree(void* payload) {
    void* next;
    std::memcpy(&next, payload, sizeof next);
    return next;
}

PoolBlock* AddBlock(BlockPool& pool) {
    // Dividing the limit instead of multiplying the sizes keeps the test itself from overflowing;
    // the zero tests before it also guard the division.
    if (pool.unitsPerBlock == 0 || pool.unitSize == 0 ||
        pool.unitSize > (kMaxPoolBlockBytes - kBlockHeader) / pool.unitsPerBlock)
        return nullptr;
    const size_t bytes = kBlockHeader + size_t(pool.unitsPerBlock) * pool.unitSize;
    void* memory = RawAllocate(bytes);
    if (!memory)
        return nullptr;
    auto* b = new (memory) PoolBlock;
    b->tag = pool.tag;
    // The block remembers the pool's address and PoolFree checks it, so a pool that has blocks
    // must not be moved or copied to another place.
    b->pool = &pool;
    b->number = pool.nextBlockNumber++;
    b->previous = pool.last;
    if (pool.last)
        pool.last->next = b;
    else
        pool.first = b;
    pool.last = b;
    // Every unit points at its block; the free chain runs in address order.
    uint8_t* units = UnitsOf(b);
    for (uint32_t i = 0; i < pool.unitsPerBlock; ++i) {
        uint8_t* unit = units + size_t(i) * pool.unitSize;
        std::memcpy(unit, &b, sizeof b);
        // The links hold payload addresses, not unit addresses; the last unit ends the chain with
        // null.
        void* next = i + 1 < pool.unitsPerBlock ? PayloadOf(unit + pool.unitSize) : nullptr;
        std::memcpy(PayloadOf(unit), &next, sizeof next);
    }
    b->firstFree = PayloadOf(units);
    pool.current = b;
    return b;
}

void UnlinkAndFree(BlockPool& pool, PoolBlock* b) {
    if (b->previous)
        b->previous->next = b->next;
    else
        pool.first = b->next;
    if (b->next)
        b->next->previous = b->previous;
    else
        pool.last = b->previous;
    // The first block may be full or missing; PoolAllocate copes with both by searching again or
    // adding a block.
    if (pool.current == b)
        pool.current = pool.first;
    b->~PoolBlock();
    std::free(b);
}

}  // namespace

// Overwrites the pool without freeing anything, so call PoolReleaseAll first on one that has
// blocks. With 8-byte pointers a payload of 20 bytes is rounded to 24 and the unit takes 32; a
// payload of 0 still gets 8, for the free link.
void InitBlockPool(BlockPool& pool, size_t payloadSize, uint32_t unitsPerBlock, bool keepEmptyBlocks, uint32_t tag) {
    // A free unit's payload holds a pointer, and payloads stay aligned for
    // pointers and 64-bit values.
    const size_t payload = std::max(payloadSize, sizeof(void*));
    pool = BlockPool{};
    pool.unitSize = (payload + kUnitAlign - 1) / kUnitAlign * kUnitAlign + sizeof(PoolBlock*);
    pool.unitsPerBlock = unitsPerBlock;
    pool.tag = tag;
    pool.keepEmptyBlocks = keepEmptyBlocks;
}

void* PoolAllocate(BlockPool& pool) {
    // A full current block starts a search from the oldest one. When none has a free unit, current
    // stays null and a new block is made.
    if (pool.current && !pool.current->firstFree) {
        pool.current = nullptr;
        for (PoolBlock* b = pool.first; b; b = b->next)
            if (b->firstFree) {
                pool.current = b;
                break;
            }
    }
    if (!pool.current && !AddBlock(pool))
        return nullptr;
    PoolBlock* b = pool.current;
    void* payload = b->firstFree;
    b->firstFree = NextFree(payload);
    ++b->used;
    return payload;
}

void PoolFree(BlockPool& pool, void* payload) {
    if (!payload)
        return;
    PoolBlock* b = BlockOfPayload(payload);
    if (!b || b->pool != &pool)
        return;
    // The unit goes to the head of the chain, so the unit freed last is the first this block hands
    // out again. The link overwrites the start of the payload.
    std::memcpy(payload, &b->firstFree, sizeof(void*));
    b->firstFree = payload;
    --b->used;
    if (b->used <= 0 && !pool.keepEmptyBlocks) {
        UnlinkAndFree(pool, b);
        return;
    }
    // Moving current back to an older block makes later allocations fill it before newer ones.
    if (!pool.current || b->number < pool.current->number)
        pool.current = b;
}

void PoolReleaseAll(BlockPool& pool) {
    for (PoolBlock* b = pool.first; b;) {
        // Read before the block is freed, as the link lies inside it.
        PoolBlock* next = b->next;
        b->~PoolBlock();
        std::free(b);
        b = next;
    }
    pool.first = pool.last = pool.current = nullptr;
}

size_t PoolBlockCount(const BlockPool& pool) {
    size_t n = 0;
    for (PoolBlock* b = pool.first; b; b = b->next)
        ++n;
    return n;
}

namespace {
// Null when the index is past the last block; the two callers turn that into -1.
const PoolBlock* BlockAt(const BlockPool& pool, size_t index) {
    const PoolBlock* b = pool.first;
    while (b && index--)
        b = b->next;
    return b;
}
}  // namespace

int32_t PoolBlockNumber(const BlockPool& pool, size_t index) {
    const PoolBlock* b = BlockAt(pool, index);
    return b ? b->number : -1;
}

int32_t PoolBlockUsed(const BlockPool& pool, size_t index) {
    const PoolBlock* b = BlockAt(pool, index);
    return b ? b->used : -1;
}

// ---- ReaderGuard

ReaderGuard::~ReaderGuard() {
    try {
        End();
    } catch (...) {
        // A close that fails on the way out of a reader must not replace the
        // error that is already travelling.
    }
}

void ReaderGuard::Begin(int16_t mode) {
    if (!stream_ || opened_)
        return;
    stream_->Open(mode);
    // Set only after Open has returned, so a failed Open is not followed by a Close.
    opened_ = true;
}

void ReaderGuard::End() {
    if (!stream_ || !opened_)
        return;
    // Cleared before Close, so that if Close throws, the destructor does not close the stream a
    // second time.
    opened_ = false;
    stream_->Close();
}

}  // namespace iw
