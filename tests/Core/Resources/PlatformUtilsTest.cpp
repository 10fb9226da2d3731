/*
 * Checks low-level helpers: 16-bit scaling, a small table of resource slots, zeroed buffers,
 * string loading, byte-swapping copies, a pool of fixed-size units and a guard that opens and
 * closes a stream. Slots and allocation hooks live in the shared Runtime, so the tests that touch
 * them reset it to keep their state from reaching other tests. Failures are provoked through the
 * runtime's allocation hook, through full tables or through absent resources, and the tests then
 * check the outputs and that work can go on.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MStream.h"
#include "Core/Object/Runtime.h"
#include "Core/Geometry/PlaneGeometry.h"
#include "Core/Resources/PlatformUtils.h"
#include "platform/resources.h"

namespace iw {
namespace {

TEST(MulDiv16, RoundsHalvesUp) {
    EXPECT_EQ(MulDiv16(3, 5, 4), 4);
    // Exactly one half goes up: 1 * 1 / 2 gives 1. The product needs more than 16 bits, as 65535 *
    // 65535 in the next line shows.
    EXPECT_EQ(MulDiv16(1, 1, 2), 1);
    EXPECT_EQ(MulDiv16(65535, 65535, 65535), 65535);
    // 0x10003 is cut to 3, so the result is 3 * 2 / 4 = 1.5, rounded to 2.
    EXPECT_EQ(MulDiv16(0x10003, 2, 4), 2);  // operands taken as 16-bit values
    EXPECT_THROW(MulDiv16(1, 1, 0), ExceptionRec);
}

TEST(ScaleArray16, ScalesInPlace) {
    uint16_t values[] = {0, 100, 65535};
    // Each element is rounded as in MulDiv16: 65535 / 2 = 32767.5 becomes 32768, which still fits
    // the unsigned element.
    ScaleArray16(3, values, 1, 2);
    EXPECT_EQ(values[1], 50);
    EXPECT_EQ(values[2], 32768);
}

TEST(ResourceSlots, SevenSlotsThenFailure) {
    Runtime::Get().Reset();
    plat::Module module;
    std::string error;
    ASSERT_TRUE(module.parse("data 301 1 hex <<END\n01 02 03\nEND\n", "slots.iwr", {}, &error)) << error;
    const plat::ResId type(301u);
    const plat::ResId name(1u);
    uint16_t handles[7];
    // Loading the same resource again takes a new slot each time; slots are not shared. They are
    // numbered from 1, which leaves 0 free to mean failure.
    for (uint16_t& h : handles)
        h = LoadResourceSlot(module, type, name);
    EXPECT_EQ(handles[0], 1);
    EXPECT_EQ(handles[6], 7);
    EXPECT_EQ(LoadResourceSlot(module, type, name), 0);  // the eighth fails
    uint32_t size = 0;
    const auto* data = static_cast<const uint8_t*>(LockResourceSlot(3, &size));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(data[2], 3);
    EXPECT_EQ(ReleaseResourceSlot(3), 0);
    EXPECT_EQ(LockResourceSlot(3), nullptr);
    // Slot 3 is the one free place among seven, so the number is handed out again. A number kept
    // after its release may thus come to refer to another resource.
    EXPECT_EQ(LoadResourceSlot(module, type, name), 3);  // the freed slot is taken again
    EXPECT_EQ(LoadResourceSlot(module, plat::ResId(302u), name), 0);
    // Numbers outside 1 to 7 are ignored and answer 0, the same as a successful release, so the
    // result does not reveal a wrong number.
    EXPECT_EQ(ReleaseResourceSlot(0), 0);
    EXPECT_EQ(ReleaseResourceSlot(8), 0);
    Runtime::Get().Reset();
}

TEST(AllocHandleBuffer, ZeroedLockedBlockOrStatus) {
    Handle handle = nullptr;
    void* pointer = nullptr;
    ASSERT_EQ(AllocHandleBuffer(64, &handle, &pointer), 0);
    ASSERT_NE(pointer, nullptr);
    // Looks at the last of the 64 bytes, since a partly cleared block would most likely fail
    // there.
    EXPECT_EQ(static_cast<uint8_t*>(pointer)[63], 0);
    EXPECT_EQ(HandleSize(handle), 64u);
    ReleaseHandleBuffer(handle);
    ReleaseHandleBuffer(nullptr);

    Runtime::Get().Reset();
    // Makes requests above 100000 bytes fail, so the 200000 below is refused without using up
    // memory.
    Runtime::Get().allocFailureHook = [](size_t size) { return size > 100000; };
    EXPECT_EQ(AllocHandleBuffer(200000, &handle, &pointer), kBufferNoMemory);
    // Both variables still held values from the first allocation. On failure they are set to null,
    // so a caller cannot go on with a stale pointer.
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(pointer, nullptr);
    // The hook is global; left in place it would make large allocations fail in later tests.
    Runtime::Get().allocFailureHook = nullptr;
    Runtime::Get().Reset();
}

TEST(ResourceSlots, LoadAndLockAnswersZeroOrMinusOne) {
    Runtime::Get().Reset();
    plat::Module module;
    std::string error;
    ASSERT_TRUE(module.parse("data 301 1 hex <<END\nAA BB\nEND\n", "slots.iwr", {}, &error)) << error;
    // Starts at a value that is no slot number, so the assignment by the function is visible.
    uint16_t handle = 99;
    const void* data = nullptr;
    EXPECT_EQ(LoadAndLockResource(module, plat::ResId(301u), plat::ResId(1u), &handle, &data), 0);
    EXPECT_EQ(handle, 1);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(static_cast<const uint8_t*>(data)[1], 0xBB);
    EXPECT_EQ(LoadAndLockResource(module, plat::ResId(301u), plat::ResId(2u), &handle, &data), -1);
    EXPECT_EQ(handle, 0) << "absent: no slot";
    EXPECT_EQ(data, nullptr);
    // Slot 1 is still held, and six more loads fill the table of seven. The failed request for the
    // absent resource used none.
    for (int i = 0; i < 6; ++i)
        LoadResourceSlot(module, plat::ResId(301u), plat::ResId(1u));
    EXPECT_EQ(LoadAndLockResource(module, plat::ResId(301u), plat::ResId(1u), &handle, &data), -1) << "table full";
    // Releases by slot number in the same table, which is why the next load gets slot 1 again.
    EXPECT_EQ(ReleaseProgramResource(1), 0);
    EXPECT_EQ(LoadAndLockResource(module, plat::ResId(301u), plat::ResId(1u), &handle, &data), 0);
    EXPECT_EQ(handle, 1) << "the freed slot";
    Runtime::Get().Reset();
}

TEST(LoadStringFrom, CutsToTheBufferAndEndsWithNul) {
    plat::Module module;
    std::string error;
    ASSERT_TRUE(module.parse("strings\n  12 \"Hello world\"\nend\n", "strings.iwr", {}, &error)) << error;
    // The count leaves out the terminating NUL, so a size of 6 gives at most 5 characters. Both
    // numbers are cut to 16 bits: 0x1000C becomes 12, and 0x10006 becomes 6.
    struct Case {
        const char* label;
        uint32_t id, size;
        int32_t count;
        const char* text;
    } const cases[] = {
        {"whole", 12, 64, 11, "Hello world"},
        {"cut to size - 1", 12, 6, 5, "Hello"},
        {"one byte holds the NUL only", 12, 1, 0, ""},
        {"absent", 13, 64, 0, ""},
        {"id taken as 16 bits", 0x1000C, 64, 11, "Hello world"},
        {"size taken as 16 bits", 12, 0x10006, 5, "Hello"},
    };
    for (const Case& c : cases) {
        char buffer[64];
        // Filled with a non-zero byte, so the string comparison succeeds only if the function
        // wrote the NUL itself.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(LoadStringFrom(module, c.id, buffer, c.size), c.count) << c.label;
        EXPECT_STREQ(buffer, c.text) << c.label;
    }
    char untouched = 'x';
    EXPECT_EQ(LoadStringFrom(module, 12, &untouched, 0), 0);
    EXPECT_EQ(untouched, 'x') << "no room at all: nothing written";
}

// Takes ints and casts them, so the tests can list byte values without a cast or a narrowing error
// at each one.
std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> v;
    for (int b : list)
        v.push_back(static_cast<uint8_t>(b));
    return v;
}

TEST(SwapCopy, WordsSwappedOddBytesLeft) {
    std::vector<uint8_t> src = Bytes({1, 2, 3, 4, 5});
    // 0xEE marks bytes that were not written; the same value is used below for the tails that a
    // swap leaves alone.
    std::vector<uint8_t> dst(5, 0xEE);
    SwapCopy16(src.data(), dst.data(), 4);
    EXPECT_EQ(dst, Bytes({2, 1, 4, 3, 0xEE}));
    dst.assign(5, 0xEE);
    SwapCopy16(src.data(), dst.data(), 5);
    EXPECT_EQ(dst, Bytes({2, 1, 4, 3, 0xEE})) << "the fifth byte is not copied";

    std::vector<uint8_t> src32 = Bytes({1, 2, 3, 4, 5, 6, 7, 8});
    std::vector<uint8_t> dst32(8, 0);
    SwapCopy32(src32.data(), dst32.data(), 8);
    EXPECT_EQ(dst32, Bytes({4, 3, 2, 1, 8, 7, 6, 5}));
    std::vector<uint8_t> three(3, 0xEE);
    // Both functions work on whole words and leave the rest of the target untouched: 5 bytes make
    // two 16-bit words, 3 bytes make no 32-bit word.
    SwapCopy32(src32.data(), three.data(), 3);
    EXPECT_EQ(three, Bytes({0xEE, 0xEE, 0xEE})) << "fewer than 4 bytes: nothing";
}

// Runs longer than 65,535 bytes are swapped whole: the count is not cut to
// 16 bits (70,000 bytes would otherwise swap only 4,464).
TEST(SwapCopy, LongRunsAreSwappedWhole) {
    std::vector<uint8_t> src(70000);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<uint8_t>(i * 7 + 3);
    std::vector<uint8_t> d16(src.size()), d32(src.size());
    SwapCopy16(src.data(), d16.data(), src.size());
    SwapCopy32(src.data(), d32.data(), src.size());
    // 70000 divides by 2 and by 4, so the last words end exactly at the end of the buffer.
    // Neighbouring source bytes differ by 7, so an unswapped copy would not match.
    EXPECT_EQ(d16[69998], src[69999]);
    EXPECT_EQ(d16[69999], src[69998]);
    EXPECT_EQ(d32[69996], src[69999]);
    EXPECT_EQ(d32[69999], src[69996]);
}

// Overlapping copies shifted by whole words either way give what a copy
// into separate memory gives, for seeded random contents and lengths.
TEST(SwapCopy, OverlappingCopiesEqualSeparateOnes) {
    std::mt19937 random(90);
    for (int round = 0; round < 200; ++round) {
        const size_t words = 1 + random() % 40;
        const int shiftWords = static_cast<int>(random() % 5) - 2;  // -2 .. 2
        for (int width : {2, 4}) {
            const size_t n = words * size_t(width);
            // The spare 32 bytes hold the shifts. The source starts at 16 and the target moves by
            // at most 2 * 4 = 8 bytes either way, so it stays inside the buffer.
            std::vector<uint8_t> buffer(n + 8 * 4);
            for (uint8_t& b : buffer)
                b = static_cast<uint8_t>(random());
            const size_t at = 16;
            uint8_t* src = buffer.data() + at;
            uint8_t* dst = src + shiftWords * width;
            // The separate copy is made first, because the overlapping one overwrites parts of its
            // own source.
            std::vector<uint8_t> expected(n);
            (width == 2 ? SwapCopy16 : SwapCopy32)(src, expected.data(), n);
            (width == 2 ? SwapCopy16 : SwapCopy32)(src, dst, n);
            EXPECT_EQ(std::vector<uint8_t>(dst, dst + n), expected)
                << "round " << round << ", width " << width << ", shift " << shiftWords << " words of " << words;
        }
    }
}

TEST(BlockPool, UnitsBlocksAndNumbering) {
    Runtime::Get().Reset();
    BlockPool pool;
    // Units of 12 bytes, four to a block, with blocks given back as soon as they are empty.
    InitBlockPool(pool, 12, 4, false, 0x54455354);
    EXPECT_EQ(PoolBlockCount(pool), 0u);
    std::vector<void*> units;
    for (int i = 0; i < 9; ++i)
        units.push_back(PoolAllocate(pool));
    // Nine units fill two blocks and put one in a third: 4 + 4 + 1.
    ASSERT_EQ(PoolBlockCount(pool), 3u);
    EXPECT_EQ(PoolBlockNumber(pool, 2), 2);
    EXPECT_EQ(PoolBlockUsed(pool, 0), 4);
    EXPECT_EQ(PoolBlockUsed(pool, 2), 1);
    std::set<void*> distinct(units.begin(), units.end());
    EXPECT_EQ(distinct.size(), units.size());
    // Writes every byte of each unit. If the pool kept its own data there, the frees and
    // allocations that follow would go wrong.
    for (void* u : units)
        std::memset(u, 0x5A, 12);  // the whole payload is the caller's

    // The third block's only unit: freeing it frees the block.
    PoolFree(pool, units[8]);
    EXPECT_EQ(PoolBlockCount(pool), 2u);
    // A unit freed in the first block makes it current: older blocks fill first.
    PoolFree(pool, units[1]);
    // The second block is full and the first has just this one gap, so the freed unit itself comes
    // back.
    EXPECT_EQ(PoolAllocate(pool), units[1]);
    // The first and second full again; the next block is numbered after all.
    void* fresh = PoolAllocate(pool);
    ASSERT_NE(fresh, nullptr);
    ASSERT_EQ(PoolBlockCount(pool), 3u);
    // Position and number differ from here on: the block stands at index 2 but is numbered 3, as
    // the number of a freed block is not given out again.
    EXPECT_EQ(PoolBlockNumber(pool, 2), 3) << "after the freed block 2";
    PoolFree(pool, nullptr);
    BlockPool other;
    // A second pool of the same shape, so that the foreign unit can be refused only by its owner
    // and not by its size.
    InitBlockPool(other, 12, 4, false, 0);
    PoolFree(other, fresh);  // not that pool's: ignored
    EXPECT_EQ(PoolBlockUsed(pool, 2), 1);

    PoolReleaseAll(pool);
    EXPECT_EQ(PoolBlockCount(pool), 0u) << "empty, no freed blocks left behind";
    EXPECT_EQ(pool.current, nullptr);
    // Releasing everything keeps the unit size and block settings, so the pool works again without
    // another InitBlockPool.
    ASSERT_NE(PoolAllocate(pool), nullptr) << "usable again";
    PoolReleaseAll(pool);
}

TEST(BlockPool, KeptEmptyBlocksAndGrowthFailure) {
    Runtime::Get().Reset();
    BlockPool pool;
    // Two units of 8 bytes to a block, and here the flag keeps a block after its last unit is
    // freed.
    InitBlockPool(pool, 8, 2, true, 0);
    void* a = PoolAllocate(pool);
    PoolFree(pool, a);
    EXPECT_EQ(PoolBlockCount(pool), 1u) << "kept though empty";
    EXPECT_EQ(PoolAllocate(pool), a);

    Runtime::Get().allocFailureHook = [](size_t) { return true; };
    // Succeeds despite the hook, since the block still has its second unit free. The next request
    // needs a new block and returns null.
    PoolAllocate(pool);
    EXPECT_EQ(PoolAllocate(pool), nullptr) << "a new block cannot be had";
    EXPECT_EQ(PoolBlockCount(pool), 1u);
    Runtime::Get().allocFailureHook = nullptr;
    EXPECT_NE(PoolAllocate(pool), nullptr) << "the pool stays usable";
    PoolReleaseAll(pool);

    BlockPool huge;
    // One block would need 2^20 * 2^12 = 2^32 bytes. The request is answered with null, and no
    // hook is needed to make it fail.
    InitBlockPool(huge, size_t(1) << 20, 1u << 12, false, 0);
    EXPECT_EQ(PoolAllocate(huge), nullptr) << "a block past the largest allocation";
    Runtime::Get().Reset();
}

// A stream that counts its openings and closings.
class CountingStream : public MStream {
public:
    void Open(int16_t mode) override {
        ++opens;
        lastMode = mode;
    }
    void Close() override { ++closes; }
    int opens = 0, closes = 0;
    // Starts at -1 so that an opening with mode 0 can be told from no opening at all.
    int16_t lastMode = -1;
};

// The guard remembers whether it has opened the stream. A repeated Begin or End does nothing, so
// the counts go up by one for each pair.
TEST(ReaderGuard, OpensAndClosesOnce) {
    Runtime::Get().Reset();
    CountingStream s;
    {
        ReaderGuard guard(&s);
        guard.Begin(0);
        guard.Begin(0);
        EXPECT_EQ(s.opens, 1);
        EXPECT_EQ(s.lastMode, 0);
        guard.End();
        guard.End();
        EXPECT_EQ(s.closes, 1);
        // Left open on purpose: the destructor has to close it at the end of the block, which the
        // counts of 2 confirm.
        guard.Begin(0);
    }
    EXPECT_EQ(s.opens, 2);
    EXPECT_EQ(s.closes, 2) << "the way out closes what is open";
    {
        ReaderGuard none(nullptr);
        // With no stream Begin has nothing to open, and the guard goes on reporting itself as not
        // opened.
        none.Begin(0);
        EXPECT_FALSE(none.IsOpened());
    }
    {
        ReaderGuard unopened(&s);
    }
    EXPECT_EQ(s.closes, 2) << "an unopened stream is not closed";
}

}  // namespace
}  // namespace iw
