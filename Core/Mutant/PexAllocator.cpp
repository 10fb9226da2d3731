// The host allocator (CIWCalloc), the runtime's pool allocator and the
// table of destroyed objects.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Core/Mutant/PexRuntime.h"
#include "Core/Object/Assert.h"
#include "Core/Object/Memory.h"

namespace pexallocator_detail {

// Fills the slots of the table that replaces an object's method table when the object is
// destroyed.
PexResult Destroyed() {
    return PEX_E_DESTROYED;
}
// Wide enough for the longest table of the runtime (the registry's 21).
using AnySlot = PexResult (*)();
struct DestroyedTable {
    AnySlot slots[32];
};
constexpr DestroyedTable MakeDestroyedTable() {
    DestroyedTable t{};
    // No slot is left null, so reading any of the 32 gives a callable function.
    for (AnySlot& s : t.slots)
        s = &Destroyed;
    return t;
}
const DestroyedTable kDestroyed = MakeDestroyedTable();

// --- CIWCalloc

struct CIWCalloc {
    // First member, so that a pointer to the object can serve as an IPexCalloc pointer; the
    // methods cast it back.
    const IPexCallocVtbl* vtbl;
    uint32_t refs;
};
int32_t gLiveCIWCalloc = 0;

PexResult CIWQuery(IPexCalloc* self, const PexGuid* iid, void** out) {
    if (*iid == PexIID_IPexUnknown || *iid == PexIID_IPexCalloc) {
        // The answered pointer carries a reference of its own, which the caller must release.
        self->vtbl->AddRef(self);
        *out = self;
        return 0;
    }
    *out = nullptr;
    return PEX_E_NOINTERFACE;
}
uint32_t CIWAddRef(IPexCalloc* self) {
    return ++reinterpret_cast<CIWCalloc*>(self)->refs;
}
// The object's end: its count must be 0 by then.
void CIWDestroy(CIWCalloc* c) {
    // CIWRelease comes here only with a count of 0; the check catches a destruction by another
    // path.
    if (c->refs != 0)
        iw::RaiseAssertion("Core\\Mutant\\mutmgr", 223, "CIWCalloc::~CIWCalloc refCount is not zero!");
    c->vtbl = reinterpret_cast<const IPexCallocVtbl*>(&kDestroyed);
    std::free(c);
    --gLiveCIWCalloc;
}
uint32_t CIWRelease(IPexCalloc* self) {
    auto* c = reinterpret_cast<CIWCalloc*>(self);
    const uint32_t left = --c->refs;
    if (left == 0)
        CIWDestroy(c);
    return left;
}
void* CIWAlloc(IPexCalloc*, size_t size) {
    // A size of 0 is raised to 1, so a null answer means failure and not an empty request. The
    // memory is zeroed.
    return std::calloc(1, size ? size : 1);
}
void CIWFree(IPexCalloc*, void* block) {
    if (block)
        std::free(block);
}
const IPexCallocVtbl kCIWVtbl = {CIWQuery, CIWAddRef, CIWRelease, CIWAlloc, CIWFree};

// --- PexAllocator

// A chunk's head: the link, the chunk's size and the index of its note.
struct PexChunkHead {
    PexChunkHead* next;
    uint32_t size;
    uint32_t index;
    uint64_t unused[2];
};
// FirstBlock steps over the head by the constant, so the constant and the structure must have the
// same size.
static_assert(sizeof(PexChunkHead) == kPexChunkHeader);

}  // namespace pexallocator_detail

struct PexChunkNote {
    pexallocator_detail::PexChunkHead* chunk;
    // The largest free block found by the last full scan; it can be relied on only while freesSeen
    // equals the allocator's count of frees.
    uint32_t largestFree;
    uint64_t freesSeen;
};

namespace pexallocator_detail {

PexAllocator* Self(IPexCalloc* c) {
    return reinterpret_cast<PexAllocator*>(c);
}

int32_t* FirstBlock(PexChunkHead* chunk) {
    return reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(chunk) + kPexChunkHeader);
}
uint8_t* ChunkEnd(PexChunkHead* chunk) {
    return reinterpret_cast<uint8_t*>(chunk) + chunk->size;
}
int32_t* Step(int32_t* block, int32_t size) {
    // Block sizes are in bytes, so the step is made on a byte pointer; adding to the int32_t
    // pointer would go four times too far.
    return reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(block) + size);
}

// A block taken from the system directly: header 0.
void* Direct(size_t b) {
    // The zeroed memory already contains the header of 0 by which PoolFree recognises a block to
    // hand back to the system.
    void* raw = std::calloc(1, b);
    if (!raw)
        return nullptr;
    return static_cast<uint8_t*>(raw) + kPexBlockHeader;
}

// Serves b bytes from the chunk, starting at start; null when it has no room.
void* FromChunk(PexAllocator* a, PexChunkHead* chunk, int32_t* start, size_t b, size_t n) {
    uint8_t* end = ChunkEnd(chunk);
    int32_t* block = start;
    // Only a scan from the first block sees the whole chunk and may update its note; a scan from
    // the rover sees just a part.
    const bool whole = start == FirstBlock(chunk);
    uint32_t largest = 0;
    while (reinterpret_cast<uint8_t*>(block) + kPexBlockHeader <= end) {
        // The header gives the block's size, itself included: positive for a free block, negative
        // for one in use. Zero stops the scan, as a step of 0 would never advance.
        int32_t header = *block;
        if (header == 0)
            break;
        if (header > 0) {
            // Merge the free blocks that follow.
            int32_t* after = Step(block, header);
            // Freeing only flips a sign, so neighbouring free blocks are joined here, during the
            // search: 64 followed by 32 becomes one block of 96.
            while (reinterpret_cast<uint8_t*>(after) + kPexBlockHeader <= end && *after > 0) {
                header += *after;
                after = Step(block, header);
            }
            *block = header;
            // The rover may be one of the blocks just merged or about to be handed out, so it is
            // dropped and set again only if a remainder is left.
            a->rover = nullptr;
            const size_t s = static_cast<size_t>(header);
            largest = std::max(largest, static_cast<uint32_t>(s));
            if (s >= b) {
                // One less than the current count can't match it, so the next search scans this
                // chunk instead of trusting a stale largest size.
                a->notes[chunk->index].freesSeen = a->frees - 1;  // unknown again
                int32_t* used = block;
                // Split only if the rest can hold at least a header. The front stays free and the
                // tail is used: for s = 208 and b = 48, the front keeps 160 and the used block
                // starts 160 bytes in with header -48. Otherwise the whole block is given, slack
                // included.
                if (s >= b + kPexBlockHeader) {
                    *block = static_cast<int32_t>(s - b);
                    a->rover = block;
                    a->roverEnd = end;
                    a->roverChunk = reinterpret_cast<PexChunk*>(chunk);
                    used = Step(block, static_cast<int32_t>(s - b));
                    *used = -static_cast<int32_t>(b);
                } else {
                    *block = -static_cast<int32_t>(s);
                }
                uint8_t* data = reinterpret_cast<uint8_t*>(used) + kPexBlockHeader;
                // A reused block still holds old data. Only the n requested bytes are cleared, not
                // the padding from rounding.
                std::memset(data, 0, n);
                return data;
            }
            block = Step(block, header);
        } else {
            block = Step(block, -header);
        }
    }
    if (whole) {
        a->notes[chunk->index].largestFree = largest;
        // The recorded size holds until something is freed or a block is taken from this chunk.
        a->notes[chunk->index].freesSeen = a->frees;
    }
    return nullptr;
}

PexChunkHead* ChunkOf(PexAllocator* a, const void* p) {
    // The range tested includes the chunk's head. Blocks taken directly from the system lie in no
    // chunk and give null.
    for (auto* c = reinterpret_cast<PexChunkHead*>(a->chunks); c; c = c->next)
        if (p >= reinterpret_cast<uint8_t*>(c) && p < ChunkEnd(c))
            return c;
    return nullptr;
}

void* PoolAlloc(IPexCalloc* self, size_t n) {
    PexAllocator* a = Self(self);
    if (a->wrapped)
        return a->wrapped->vtbl->Alloc(a->wrapped, n);
    // Refused before the rounding below, and only without a wrapped allocator, which gets the size
    // unchecked.
    if (n > kPexMaxRequest)
        return nullptr;
    // Rounds up to a multiple of 16 and adds the header: a request of 20 gives 32 plus the header,
    // a request of 0 the header alone.
    const size_t b = ((n + 15) & ~size_t(15)) + kPexBlockHeader;
    // Large requests go to the system; if it has no memory, the chunks are still tried.
    if (b >= a->threshold)
        if (void* p = Direct(b))
            return p;
    // The remainder of the last split is tried first, which serves a run of small requests without
    // a scan from the chunk's start.
    if (a->rover && *a->rover > 0 && static_cast<size_t>(*a->rover) >= b)
        if (void* p = FromChunk(a, reinterpret_cast<PexChunkHead*>(a->roverChunk), a->rover, b, n))
            return p;
    // Newest chunk first, as the chunk list runs.
    for (uint32_t i = a->noteCount; i-- > 0;) {
        const PexChunkNote& note = a->notes[i];
        // A chunk is skipped only when its note is current and its largest free block is too
        // small.
        if (note.freesSeen != a->frees || note.largestFree >= b)
            if (void* p = FromChunk(a, note.chunk, FirstBlock(note.chunk), b, n))
                return p;
    }
    if (b + kPexChunkHeader <= a->chunkSize && a->noteCount < UINT32_MAX) {
        if (a->noteCount == a->noteCapacity) {
            const uint32_t grown = a->noteCapacity ? a->noteCapacity * 2 : 16;
            // If growing fails, the old array stays valid and the capacity unchanged. No chunk is
            // then made, and the request falls through to Direct.
            if (auto* notes = static_cast<PexChunkNote*>(std::realloc(a->notes, sizeof(PexChunkNote) * grown))) {
                a->notes = notes;
                a->noteCapacity = grown;
            }
        }
        auto* c = a->noteCount < a->noteCapacity ? static_cast<PexChunkHead*>(std::calloc(1, a->chunkSize)) : nullptr;
        if (c) {
            c->index = a->noteCount;
            // The note starts out of date on purpose, so its largest size of 0 is not believed.
            a->notes[a->noteCount++] = {c, 0, a->frees - 1};
            c->size = a->chunkSize;
            c->next = reinterpret_cast<PexChunkHead*>(a->chunks);
            a->chunks = reinterpret_cast<PexChunk*>(c);
            *FirstBlock(c) = static_cast<int32_t>(a->chunkSize - kPexChunkHeader);
            // The new chunk is one free block. With a 32-byte head, a chunk of 65536 starts with
            // 65504 free bytes, and the size test above ensures that b fits.
            return FromChunk(a, c, FirstBlock(c), b, n);
        }
    }
    return Direct(b);
}

void PoolFree(IPexCalloc* self, void* block) {
    PexAllocator* a = Self(self);
    if (a->wrapped) {
        a->wrapped->vtbl->Free(a->wrapped, block);
        return;
    }
    if (!block)
        return;
    int32_t* header = reinterpret_cast<int32_t*>(static_cast<uint8_t*>(block) - kPexBlockHeader);
    // A block in a chunk is only marked free; its memory stays with the chunk until the allocator
    // ends.
    if (*header < 0) {
        *header = -*header;
        // Raising the count makes the notes of all chunks out of date at once, without finding
        // which chunk the block is in.
        ++a->frees;
    }
    else if (*header == 0)
        std::free(header);
}

PexResult PoolQuery(IPexCalloc* self, const PexGuid* iid, void** out) {
    *out = nullptr;
    PexAllocator* a = Self(self);
    if (a->wrapped)
        return a->wrapped->vtbl->QueryInterface(a->wrapped, iid, out);
    return PEX_E_NOINTERFACE;
}
uint32_t PoolAddRef(IPexCalloc* self) {
    return ++Self(self)->refs;
}
uint32_t PoolRelease(IPexCalloc* self) {
    PexAllocator* a = Self(self);
    const uint32_t left = --a->refs;
    if (left != 0)
        return left;
    if (a->wrapped)
        a->wrapped->vtbl->Release(a->wrapped);
    for (auto* c = reinterpret_cast<PexChunkHead*>(a->chunks); c;) {
        // Read before the chunk that contains the link is freed.
        PexChunkHead* next = c->next;
        std::free(c);
        c = next;
    }
    std::free(a->notes);
    a->vtbl = reinterpret_cast<const IPexCallocVtbl*>(&kDestroyed);
    std::free(a);
    return 0;
}
const IPexCallocVtbl kPoolVtbl = {PoolQuery, PoolAddRef, PoolRelease, PoolAlloc, PoolFree};

}  // namespace pexallocator_detail

using pexallocator_detail::kDestroyed;
using pexallocator_detail::CIWCalloc;
using pexallocator_detail::gLiveCIWCalloc;
using pexallocator_detail::kCIWVtbl;
using pexallocator_detail::kPoolVtbl;
using pexallocator_detail::PexChunkHead;
using pexallocator_detail::ChunkOf;

const void* PexDestroyedTable() {
    return &kDestroyed;
}

IPexCalloc* CIWCallocCreate() {
    auto* c = static_cast<CIWCalloc*>(std::calloc(1, sizeof(CIWCalloc)));
    if (!c)
        return nullptr;
    c->vtbl = &kCIWVtbl;
    // This first reference belongs to the creator.
    c->refs = 1;
    ++gLiveCIWCalloc;
    return reinterpret_cast<IPexCalloc*>(c);
}

int32_t CIWCallocLiveCount() {
    return gLiveCIWCalloc;
}

PexAllocator* PexCallocCreate(uint32_t chunkSize, uint32_t threshold, IPexCalloc* wrapped, uintptr_t handle) {
    auto* a = static_cast<PexAllocator*>(std::calloc(1, sizeof(PexAllocator)));
    if (!a)
        return nullptr;
    a->vtbl = &kPoolVtbl;
    a->signature = kPexAllocatorSignature;
    a->refs = 1;
    a->handle = handle;
    // A given size is rounded up to a multiple of 16, so 1000 becomes 1008; 0 selects 65536.
    a->chunkSize = chunkSize ? (chunkSize + 15) & ~15u : 65536;
    a->threshold = threshold ? threshold : 4096;
    a->wrapped = wrapped;
    // The reference keeps the wrapped allocator alive until PoolRelease gives it back. While it is
    // set, allocations, frees and queries are passed on and no chunks are made.
    if (wrapped)
        wrapped->vtbl->AddRef(wrapped);
    return a;
}

bool PexAllocatorOwns(const PexAllocator* allocator, const void* address) {
    // False for blocks taken directly from the system and for those of a wrapped allocator, though
    // this allocator handed them out.
    return ChunkOf(const_cast<PexAllocator*>(allocator), address) != nullptr;
}

size_t PexAllocatorChunkCount(const PexAllocator* allocator) {
    size_t n = 0;
    for (auto* c = reinterpret_cast<const PexChunkHead*>(allocator->chunks); c; c = c->next)
        ++n;
    return n;
}

void* PexHostAlloc(size_t size, IPexCalloc* allocator) {
    void* block = allocator ? allocator->vtbl->Alloc(allocator, size) : std::calloc(1, size ? size : 1);
    if (!block) {
        // The program's allocation-failure handler raises its error the
        // first time; afterwards it frees nothing, and null is answered.
        iw::HandleOutOfMemory();
    }
    return block;
}

void PexHostFree(void* block, IPexCalloc* allocator) {
    // The allocator must be the one given to PexHostAlloc for this block, null included: a pool
    // block is preceded by a header, so its address is not one the system can free.
    if (allocator)
        allocator->vtbl->Free(allocator, block);
    else
        std::free(block);
}
