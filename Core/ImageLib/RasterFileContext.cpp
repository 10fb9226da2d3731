/*
 * Keeps the in-memory TIFF directory of an image and owns the buffers that hang on it.
 * Initialising wipes a context and writes defaults into slots that stay marked absent; releasing
 * frees what the context owns, recurses into sub-images and initialises again, so the context can
 * be reused. Values go in through TiffSetEntryValue, which picks inline or block storage, and the
 * copy functions pass through it too. Readers come back through TiffEntryValues, or read the
 * inline bytes directly when only the first value is wanted. Every block-backed entry repeats its
 * first 4 bytes inline, which is what makes that shortcut work.
 */
#include "Core/ImageLib/RasterFileContext.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Core/ImageLib/CallbackSource.h"
#include "Core/Geometry/PlaneGeometry.h"
#include "Core/Resources/PlatformUtils.h"

namespace iw {

namespace {

// Tag numbers by slot; 0 for the slots no reader fills and for the ASCII
// slots 39 to 48, which take any other ASCII tag.
constexpr uint16_t kSlotTags[kTagSlotCount] = {
    254,   256,   257,   258,   259,   262,   273,   277,   278, 279, 282, 283, 284,   290,   291,   296,   320,
    317,   0,     32770, 32772, 32773, 32774, 32775, 32776, 32777, 32778, 32779, 0, 32781, 32782, 322, 323,
    324,   325,   32771, 330,   0,     338,   0,     0,     0,     0,     0,     0,     0,     0,     0,     0,
    34675, 34377};

// Writes only the first two inline bytes and leaves present at 0. TiffFirstValue therefore returns
// the default, while TiffEntryValues still treats the slot as absent.
void StoreInline16(TagEntry& entry, uint16_t value) { std::memcpy(entry.value, &value, sizeof value); }

// Nulls the caller's handle through the reference, so a later pass over the same field does not
// release the block twice.
void FreeHandle(Handle& handle) {
    ReleaseHandleBuffer(handle);
    handle = nullptr;
}

}  // namespace

// The answer is at least 1 for any type, unknown ones included, so callers can divide by it.
uint32_t TiffTypeSize(uint16_t type) {
    switch (type) {
    case kTiffShort:
        return 2;
    case kTiffLong:
    case kTiffFloat:
        return 4;
    case kTiffRational:
        return 8;
    default:
        return 1;
    }
}

// Zero marks unassigned slots in the table, so without this test tag 0 would match slot 18. Tag
// 322, for example, is found at index 31.
int TiffSlotOfTag(uint16_t tag) {
    if (tag == 0)
        return -1;
    const auto* end = kSlotTags + kTagSlotCount;
    const auto* found = std::find(kSlotTags, end, tag);
    return found == end ? -1 : static_cast<int>(found - kSlotTags);
}

// Overwrites handles without freeing them, so a context that already owns buffers has to go
// through RasterFileContextRelease instead.
int RasterFileContextInit(RasterFileContext* context) {
    *context = RasterFileContext{};
    context->byteOrder = 0x4949;
    context->version = 42;
    StoreInline16(context->entries[slot::kBitsPerSample], 1);
    StoreInline16(context->entries[slot::kCompression], 1);
    StoreInline16(context->entries[slot::kPhotometric], 0);
    StoreInline16(context->entries[slot::kSamplesPerPixel], 1);
    StoreInline16(context->entries[slot::kRowsPerStrip], 0xFFFF);
    StoreInline16(context->entries[slot::kPredictor], 1);
    context->imageIndex = -1;
    context->targetResX = 72.0f;
    context->targetResY = 72.0f;
    return 1;
}

int RasterFileContextRelease(RasterFileContext* context) {
    // Has to come before the closing initialisation, which wipes the client fields of the context.
    CallbackSourceClose(context);

    // Only owned entries are marked absent here. Inline values stay as they are, so the
    // Compression value can still be read further down.
    for (TagEntry& entry : context->entries) {
        if (entry.owned) {
            FreeHandle(entry.block);
            entry.owned = 0;
            entry.present = 0;
        }
    }
    for (int plane = 0; plane < kRasterPlanesMax; ++plane) {
        FreeHandle(context->planeStrip[plane]);
        FreeHandle(context->planeRow[plane]);
    }
    FreeHandle(context->interleaveRow);
    FreeHandle(context->unpackRow);
    FreeHandle(context->encodedStrip);
    FreeHandle(context->formatPrivate);
    FreeHandle(context->messageBuffer);
    // Stops at the first null handle, so readers must fill the array from index 0 without gaps.
    // The record's own buffer goes first, while the record can still be reached.
    for (int i = 0; i < kInputReaders && context->readerHandles[i]; ++i) {
        if (InputReaderRecord* record = context->readers[i])
            FreeHandle(record->buffer);
        FreeHandle(context->readerHandles[i]);
        context->readers[i] = nullptr;
    }
    FreeHandle(context->packedRow);
    FreeHandle(context->runTables[0]);
    FreeHandle(context->runTables[1]);
    for (uint16_t& slotNumber : context->codeTableSlots) {
        if (slotNumber != 0) {
            ReleaseResourceSlot(slotNumber);
            slotNumber = 0;
        }
    }
    // The two tables are reachable only through the state block, so they are freed before it.
    if (TiffFirstValue(context->entries[slot::kCompression]) == 5 && context->lzwState) {
        TiffLzwCleanup(context);
        FreeHandle(context->lzwState);
    }
    if (context->tileCache) {
        auto* tiles = static_cast<TileCacheEntry*>(HandleDeref(context->tileCache));
        // The loop is bounded by what the block can hold as well as by tileCount, so a count that
        // is too large does not run past the table.
        const size_t capacity = HandleSize(context->tileCache) / sizeof(TileCacheEntry);
        for (size_t i = 0; i < std::min<size_t>(context->tileCount, capacity); ++i)
            FreeHandle(tiles[i].pixels);
        FreeHandle(context->tileCache);
        context->tileCount = 0;
    }
    FreeHandle(context->fileData);
    for (int i = 0; i < kSubImagesMax; ++i) {
        if (RasterFileContext* sub = context->subImages[i]) {
            // The sub-context lies in the block of subImageHandles[i] and is written again by its
            // own release, so that block is freed only afterwards.
            RasterFileContextRelease(sub);
            context->subImages[i] = nullptr;
        }
        FreeHandle(context->subImageHandles[i]);
    }
    context->subImageCount = 0;
    return RasterFileContextInit(context);
}

// values must not point into this same entry: its old block is freed and its inline bytes are
// zeroed before the copy. filePosition is left untouched.
uint16_t TiffSetEntryValue(uint16_t tag, uint16_t type, uint32_t count, const void* values, TagEntry* entry) {
    if (entry->owned) {
        FreeHandle(entry->block);
        entry->owned = 0;
    }
    entry->block = nullptr;
    entry->tag = tag;
    entry->type = type;
    entry->count = count;
    entry->present = 1;
    std::memset(entry->value, 0, sizeof entry->value);
    // Multiplied in 64 bits so a large count cannot wrap. Two SHORTs make 4 bytes and stay inline;
    // three make 6 and need a block.
    const uint64_t bytes = uint64_t{count} * TiffTypeSize(type);
    if (bytes <= sizeof entry->value) {
        if (bytes)
            std::memcpy(entry->value, values, static_cast<size_t>(bytes));
        return 0;
    }
    if (bytes > SIZE_MAX / 2) {
        entry->count = 0;
        return kRasterNoMemory;
    }
    Handle block = nullptr;
    void* data = nullptr;
    if (const uint16_t status = AllocHandleBuffer(static_cast<size_t>(bytes), &block, &data)) {
        // The entry stays present with zeroed inline bytes; the count of 0 keeps readers from
        // expecting elements.
        entry->count = 0;
        return status;
    }
    std::memcpy(data, values, static_cast<size_t>(bytes));
    std::memcpy(entry->value, data, sizeof entry->value);
    entry->block = block;
    entry->owned = 1;
    return 0;
}

const void* TiffEntryValues(const TagEntry& entry) {
    if (!entry.present)
        return nullptr;
    if (entry.owned && entry.block)
        return HandleDeref(entry.block);
    return entry.value;
}

size_t TiffGetEntryValue(const TagEntry& entry, void* buffer, size_t size) {
    const void* values = TiffEntryValues(entry);
    if (!values)
        return 0;
    const size_t have = entry.owned && entry.block ? HandleSize(entry.block) : sizeof entry.value;
    // The smallest of the caller's room, the storage and the claimed size wins, so neither side is
    // overrun.
    const size_t bytes = std::min<size_t>({size, have, size_t{entry.count} * TiffTypeSize(entry.type)});
    std::memcpy(buffer, values, bytes);
    return bytes;
}

// Reads the inline bytes only, never the block. Types other than SHORT, LONG and 0 yield just
// their first byte.
uint32_t TiffFirstValue(const TagEntry& entry) {
    if (!entry.present || entry.type == kTiffShort || entry.type == 0) {
        uint16_t v = 0;
        std::memcpy(&v, entry.value, sizeof v);
        return v;
    }
    if (entry.type == kTiffLong) {
        uint32_t v = 0;
        std::memcpy(&v, entry.value, sizeof v);
        return v;
    }
    return entry.value[0];
}

float TiffFirstFloat(const TagEntry& entry, float fallback) {
    if (!entry.present || entry.type != kTiffFloat)
        return fallback;
    float v = 0;
    std::memcpy(&v, entry.value, sizeof v);
    return v;
}

// The source and destination must be different slots, since setting the destination frees its
// block before the values are copied.
uint16_t TiffCopyEntryAs(RasterFileContext* destination, int destinationSlot, const RasterFileContext& source,
                         int sourceSlot, uint16_t tag) {
    if (destinationSlot < 0 || destinationSlot >= kTagSlotCount || sourceSlot < 0 || sourceSlot >= kTagSlotCount)
        return kRasterBadValue;
    const TagEntry& from = source.entries[sourceSlot];
    const void* values = TiffEntryValues(from);
    if (!values)
        return kRasterBadValue;
    const size_t have = from.owned && from.block ? HandleSize(from.block) : sizeof from.value;
    // Ten LONGs claim 40 bytes; if the block holds 24, the copy gets 24 / 4 = 6 elements.
    const uint64_t bytes = uint64_t{from.count} * TiffTypeSize(from.type);
    // A slot whose count claims more than its block holds is copied as far
    // as it holds.
    const uint32_t count = bytes <= have ? from.count : static_cast<uint32_t>(have / TiffTypeSize(from.type));
    TagEntry& to = destination->entries[destinationSlot];
    const uint32_t position = from.filePosition;
    if (const uint16_t status = TiffSetEntryValue(tag, from.type, count, values, &to))
        return status;
    to.filePosition = position;
    return 0;
}

uint16_t TiffCopyEntry(const RasterFileContext& source, RasterFileContext* destination, int slotIndex) {
    if (slotIndex < 0 || slotIndex >= kTagSlotCount)
        return kRasterBadValue;
    // Passes the entry's own tag rather than the table's, because the ASCII slots 39 to 48 have no
    // fixed tag.
    return TiffCopyEntryAs(destination, slotIndex, source, slotIndex, source.entries[slotIndex].tag);
}

// Writing through the pointer to a block does not refresh the inline copy, so TiffFirstValue keeps
// returning the earlier first value.
uint16_t TiffLockEntryValue(TagEntry* entry, void** values) {
    *values = const_cast<void*>(TiffEntryValues(*entry));
    return *values ? 0 : kRasterBadValue;
}

namespace {

// The type must match exactly: a SHORT slot asked for as LONG gives null, with no widening. T must
// have the element size of type.
template <typename T>
const T* TypedValues(const RasterFileContext& context, int slotIndex, uint16_t type) {
    if (slotIndex < 0 || slotIndex >= kTagSlotCount)
        return nullptr;
    const TagEntry& entry = context.entries[slotIndex];
    if (!entry.present || entry.type != type)
        return nullptr;
    return static_cast<const T*>(TiffEntryValues(entry));
}

// The elements a slot's values really hold (its count, bounded by its block).
uint32_t HeldCount(const TagEntry& entry) {
    // An inline SHORT entry claiming 5 elements gives min(5, 4 / 2) = 2.
    const size_t have = entry.owned && entry.block ? HandleSize(entry.block) : sizeof entry.value;
    return static_cast<uint32_t>(std::min<uint64_t>(entry.count, have / TiffTypeSize(entry.type)));
}

// TypedValues checks the slot range first, so the entry is indexed only after a non-null answer.
// On failure value is left unwritten.
template <typename T>
uint16_t ItemOf(const RasterFileContext& context, int slotIndex, uint16_t type, uint32_t i, T* value) {
    const T* values = TypedValues<T>(context, slotIndex, type);
    if (!values || i >= HeldCount(context.entries[slotIndex]))
        return kRasterBadValue;
    std::memcpy(value, values + i, sizeof(T));
    return 0;
}

// An out-of-range slot counts as absent. The search starts at 0, which suits the unsigned types
// used here; a present slot without elements succeeds with 0.
template <typename T>
uint16_t MaxOf(const RasterFileContext& context, int slotIndex, uint16_t type, T* max) {
    if (slotIndex < 0 || slotIndex >= kTagSlotCount || !context.entries[slotIndex].present)
        return kTiffSlotAbsent;
    const T* values = TypedValues<T>(context, slotIndex, type);
    if (!values)
        return kRasterBadValue;
    T best = 0;
    for (uint32_t i = 0, n = HeldCount(context.entries[slotIndex]); i < n; ++i) {
        T v;
        std::memcpy(&v, values + i, sizeof v);
        best = std::max(best, v);
    }
    *max = best;
    return 0;
}

}  // namespace

uint16_t TiffGetLongItem(const RasterFileContext& context, int slotIndex, uint32_t i, uint32_t* value) {
    return ItemOf(context, slotIndex, kTiffLong, i, value);
}
uint16_t TiffGetShortItem(const RasterFileContext& context, int slotIndex, uint32_t i, uint16_t* value) {
    return ItemOf(context, slotIndex, kTiffShort, i, value);
}
uint16_t TiffMaxLongValue(const RasterFileContext& context, int slotIndex, uint32_t* max) {
    return MaxOf(context, slotIndex, kTiffLong, max);
}
uint16_t TiffMaxShortValue(const RasterFileContext& context, int slotIndex, uint16_t* max) {
    return MaxOf(context, slotIndex, kTiffShort, max);
}

uint16_t TiffLzwCleanup(RasterFileContext* context) {
    if (TiffFirstValue(context->entries[slot::kCompression]) != 5 || !context->lzwState)
        return 0;
    auto* state = static_cast<LzwState*>(HandleDeref(context->lzwState));
    // The block is treated as an LzwState only when it is large enough to hold one. The table
    // handles are nulled inside the block.
    if (state && HandleSize(context->lzwState) >= sizeof(LzwState)) {
        FreeHandle(state->tables[0]);
        FreeHandle(state->tables[1]);
    }
    return 0;
}

}  // namespace iw
