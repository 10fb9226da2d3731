/*
 * Checks the life of a raster context: initialising gives a fixed set of defaults, setting tag
 * entries may attach heap blocks to it, and releasing frees those blocks and brings the same
 * defaults back. The entry tests work on single entries outside a context and therefore look after
 * the blocks themselves. The last test fills a context with nested buffers and sub-images and
 * releases it in one call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

#include "Core/ImageLib/RasterFileContext.h"
#include "Core/Object/Runtime.h"
#include "Core/Geometry/PlaneGeometry.h"

namespace iw {
namespace {

void ExpectDefaults(const RasterFileContext& c) {
    EXPECT_EQ(c.byteOrder, 0x4949);
    EXPECT_EQ(c.version, 42);
    EXPECT_EQ(c.imageIndex, -1);
    EXPECT_FLOAT_EQ(c.targetResX, 72.0f);
    EXPECT_FLOAT_EQ(c.targetResY, 72.0f);
    for (const TagEntry& e : c.entries) {
        EXPECT_FALSE(e.present);
        EXPECT_FALSE(e.owned);
        EXPECT_EQ(e.block, nullptr);
    }
    // These entries are marked absent above, yet reading them still gives a usable default. Code
    // that needs to know whether the file held the tag has to look at present, not at the value.
    EXPECT_EQ(TiffFirstValue(c.entries[slot::kRowsPerStrip]), 65535u);
    EXPECT_EQ(TiffFirstValue(c.entries[slot::kBitsPerSample]), 1u);
    EXPECT_EQ(TiffFirstValue(c.entries[slot::kCompression]), 1u);
    EXPECT_EQ(TiffFirstValue(c.entries[slot::kSamplesPerPixel]), 1u);
    EXPECT_EQ(TiffFirstValue(c.entries[slot::kPredictor]), 1u);
    EXPECT_EQ(TiffFirstValue(c.entries[slot::kPhotometric]), 0u);
    // Only the first 16 bits are written.
    EXPECT_EQ(c.entries[slot::kRowsPerStrip].value[2], 0);
    EXPECT_EQ(c.clientData, nullptr);
    EXPECT_EQ(c.clientProc, nullptr);
    EXPECT_EQ(c.mode, 0u);
    EXPECT_EQ(c.formatCode, 0);
    EXPECT_EQ(c.subImageCount, 0);
}

// The caller owns the block. A failed allocation is only recorded as a test failure, and the null
// handle is still returned.
Handle Buffer(size_t size) {
    Handle handle = nullptr;
    void* pointer = nullptr;
    EXPECT_EQ(AllocHandleBuffer(size, &handle, &pointer), 0);
    return handle;
}

TEST(RasterFileContext, InitGivesTheDefaults) {
    RasterFileContext context;
    // A value other than the default, so that the check shows the call overwriting old contents
    // and not just the constructor's work.
    context.mode = 9;
    EXPECT_EQ(RasterFileContextInit(&context), 1);
    ExpectDefaults(context);
}

TEST(RasterFileContext, ReleaseOfAFreshContextKeepsTheDefaults) {
    RasterFileContext context;
    RasterFileContextInit(&context);
    EXPECT_EQ(RasterFileContextRelease(&context), 1);
    ExpectDefaults(context);
}

TEST(RasterFileContext, SlotsOfTags) {
    struct Case {
        uint16_t tag;
        int slotIndex;
    };
    // Slots do not follow tag order: 320 has slot 16 but 317 has slot 17, and 34675 comes before
    // 34377. A tag without a slot, such as 266, gives -1.
    for (const Case& c : {Case{256, 1}, Case{257, 2}, Case{258, 3}, Case{262, 5}, Case{277, 7}, Case{282, 10},
                          Case{283, 11}, Case{320, 16}, Case{317, 17}, Case{32775, 23}, Case{34675, 49},
                          Case{34377, 50}, Case{266, -1}, Case{0, -1}})
        EXPECT_EQ(TiffSlotOfTag(c.tag), c.slotIndex) << c.tag;
}

TEST(TiffSetEntryValue, InlineAndOwnedValues) {
    TagEntry entry;
    const uint16_t two[] = {7, 9};
    ASSERT_EQ(TiffSetEntryValue(258, kTiffShort, 2, two, &entry), 0);
    EXPECT_TRUE(entry.present);
    EXPECT_FALSE(entry.owned);
    EXPECT_EQ(std::memcmp(entry.value, two, 4), 0);

    const uint16_t three[] = {1, 2, 3};
    // An entry has four bytes of inline space. Two shorts fit exactly, while three need 6 bytes
    // and move to a block that the entry owns.
    ASSERT_EQ(TiffSetEntryValue(258, kTiffShort, 3, three, &entry), 0);
    EXPECT_TRUE(entry.owned);
    ASSERT_NE(entry.block, nullptr);
    EXPECT_EQ(HandleSize(entry.block), 6u);
    EXPECT_EQ(std::memcmp(TiffEntryValues(entry), three, 6), 0);
    EXPECT_EQ(std::memcmp(entry.value, three, 4), 0);  // first four bytes inline too
    uint16_t copy[3] = {};
    EXPECT_EQ(TiffGetEntryValue(entry, copy, sizeof copy), 6u);
    EXPECT_EQ(copy[2], 3);

    // Setting again frees the old block; a float and a rational.
    const float res = 300.0f;
    ASSERT_EQ(TiffSetEntryValue(282, kTiffFloat, 1, &res, &entry), 0);
    EXPECT_FALSE(entry.owned);
    EXPECT_EQ(entry.block, nullptr);
    EXPECT_FLOAT_EQ(TiffFirstFloat(entry, 0), 300.0f);
    const uint32_t rational[] = {72, 1};
    ASSERT_EQ(TiffSetEntryValue(282, kTiffRational, 1, rational, &entry), 0);
    EXPECT_TRUE(entry.owned);
    EXPECT_EQ(HandleSize(entry.block), 8u);
    // This entry belongs to no context whose release would free the 8-byte block of the rational,
    // so the test does it.
    ReleaseHandleBuffer(entry.block);
}

TEST(TiffSetEntryValue, AllocationFailureLeavesNoValues) {
    Runtime::Get().Reset();
    // Makes requests of 1000 to 1099 bytes fail, which catches the block for the 1000 values and
    // lets smaller allocations through.
    Runtime::Get().allocFailureHook = [](size_t size) { return size >= 1000 && size < 1100; };
    TagEntry entry;
    std::vector<uint8_t> bytes(1000);
    EXPECT_EQ(TiffSetEntryValue(34675, kTiffByte, 1000, bytes.data(), &entry), kRasterNoMemory);
    EXPECT_FALSE(entry.owned);
    EXPECT_EQ(entry.count, 0u);
    // The runtime is shared by the whole process; a hook left in place would make allocations of
    // that size fail in later tests.
    Runtime::Get().allocFailureHook = nullptr;
    Runtime::Get().Reset();
}

TEST(RasterFileContext, ReleaseFreesEverythingIncludingSubImages) {
    RasterFileContext context;
    RasterFileContextInit(&context);
    const uint8_t profile[40] = {1, 2, 3};
    ASSERT_EQ(TiffSetEntryValue(34675, kTiffByte, 40, profile, &context.entries[slot::kIccProfile]), 0);
    context.planeStrip[0] = Buffer(16);
    context.planeRow[4] = Buffer(16);
    context.messageBuffer = Buffer(kRasterMessageBufferBytes);
    context.readerHandles[0] = Buffer(sizeof(InputReaderRecord));
    // The record is built inside the block of its handle and itself holds the handle of a 64-byte
    // buffer. That inner handle has to be read and freed before the outer block goes.
    context.readers[0] = new (HandleDeref(context.readerHandles[0])) InputReaderRecord{Buffer(64), 16, 4};
    context.runTables[1] = Buffer(kRunLengthTableBytes);
    const uint16_t compression = 5;
    TiffSetEntryValue(259, kTiffShort, 1, &compression, &context.entries[slot::kCompression]);
    context.lzwState = Buffer(sizeof(LzwState));
    // The same nesting as for the reader record: two buffers of 4096 bytes are reachable only
    // through the block that holds the state.
    new (HandleDeref(context.lzwState)) LzwState{{Buffer(4096), Buffer(4096)}};

    // Two sub-images; the second has a tile cache of three tiles.
    for (int i = 0; i < 2; ++i) {
        context.subImageHandles[i] = Buffer(sizeof(RasterFileContext));
        // The handle gives raw memory, so the constructor has to run in place before the
        // sub-context can be initialised and used.
        auto* sub = new (HandleDeref(context.subImageHandles[i])) RasterFileContext;
        RasterFileContextInit(sub);
        sub->parent = &context;
        context.subImages[i] = sub;
    }
    context.subImageCount = 2;
    RasterFileContext* sub = context.subImages[1];
    sub->tileCache = Buffer(3 * sizeof(TileCacheEntry));
    auto* tiles = static_cast<TileCacheEntry*>(HandleDeref(sub->tileCache));
    for (uint32_t t = 0; t < 3; ++t)
        tiles[t] = {t, Buffer(256)};
    // The cache block is a plain array without a length of its own; this count tells how many tile
    // buffers hang from it.
    sub->tileCount = 3;

    EXPECT_EQ(RasterFileContextRelease(&context), 1);
    ExpectDefaults(context);
    // Runs over the whole array and not just the two slots used, as a pointer left behind would
    // refer to freed memory.
    for (int i = 0; i < kSubImagesMax; ++i) {
        EXPECT_EQ(context.subImages[i], nullptr);
        EXPECT_EQ(context.subImageHandles[i], nullptr);
    }
    EXPECT_EQ(context.readers[0], nullptr);
    EXPECT_EQ(context.lzwState, nullptr);
    // The leak checker of the test run verifies that every block was freed.
}

}  // namespace
}  // namespace iw
