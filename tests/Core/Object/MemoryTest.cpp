/*
 * Checks a block allocator and the handles built on it: contents, recorded sizes and addresses
 * after growing, shrinking, reserving and disposing, and what a failed allocation does. Blocks are
 * resized by passing in the old pointer and going on with the returned one, while a handle stays
 * the same and its master pointer leads to the data. Two seeded tests mirror each resize in a
 * std::vector and compare the bytes. The failure tests work through the hook and the handler held
 * by the shared Runtime, so the fixture resets it around each test. A last test covers reference
 * counting.
 */
#include "Core/Object/Memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Runtime.h"

namespace iw {
namespace {

class MemoryTest : public ::testing::Test {
protected:
    // Hooks and the out-of-memory handler live in the one Runtime and would outlast the test that
    // set them. WithoutTheHandlerFailuresAnswerNull expects null from its very first failure,
    // which holds only if no earlier test's handler is still installed.
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
};

// With n of 0 the loop never reads p, so an empty range counts as zero.
bool IsZero(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i])
            return false;
    return true;
}

TEST_F(MemoryTest, PtrNewZeroFillsAndRecordsSize) {
    void* p = PtrNew(37, true);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(PtrSize(p), 37u);
    EXPECT_TRUE(IsZero(p, 37));
    PtrDispose(p);
    EXPECT_EQ(PtrSize(nullptr), 0u);
    PtrDispose(nullptr);
}

TEST_F(MemoryTest, PtrResizeKeepsOldBytesAndZeroesNewOnes) {
    auto* p = static_cast<unsigned char*>(PtrNew(4, false));
    std::memcpy(p, "abcd", 4);
    EXPECT_EQ(PtrResize(p, 4), p);  // same recorded size: same block
    // From here p may be stale, since a resize can move the block; q and then r take over as the
    // only pointer to dispose.
    auto* q = static_cast<unsigned char*>(PtrResize(p, 10));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(std::memcmp(q, "abcd", 4), 0);
    EXPECT_TRUE(IsZero(q + 4, 6));
    auto* r = static_cast<unsigned char*>(PtrResize(q, 2));
    EXPECT_EQ(PtrSize(r), 2u);
    EXPECT_EQ(std::memcmp(r, "ab", 2), 0);
    PtrDispose(r);
    void* fresh = PtrResize(nullptr, 8);
    EXPECT_TRUE(IsZero(fresh, 8));
    PtrDispose(fresh);
}

TEST_F(MemoryTest, ABlockResizedManyTimesMatchesAReferenceBuffer) {
    // Seeded grows and shrinks across the geometric growth threshold, with
    // moves to larger allocations and back to small ones: after each step the
    // block holds the reference's bytes and every gained byte is zero.
    std::mt19937 random(43);
    std::vector<unsigned char> reference;
    void* block = PtrNew(0, true);
    for (int step = 0; step < 400; ++step) {
        // Steps 49, 99 and so on drop to 0 to 63 bytes; the others add 0 to 39999, so a block
        // grows through 49 steps before it collapses.
        const size_t size = step % 50 == 49 ? random() % 64 : reference.size() + random() % 40000;
        block = PtrResize(block, size);
        ASSERT_NE(block, nullptr);
        // The vector pads with zeros just as PtrResize must, so the one memcmp below covers both
        // the kept bytes and the gained ones.
        reference.resize(size, 0);
        ASSERT_EQ(PtrSize(block), size);
        ASSERT_EQ(std::memcmp(block, reference.data(), size), 0) << step;
        // The stride is drawn anew each time, 1 to 997 bytes, which scatters values through the
        // block. Without them the block would stay all zero, and stale bytes uncovered by a shrink
        // and a later growth could not be told from cleared ones.
        for (size_t i = 0; i < size; i += 1 + random() % 997) {
            const auto value = static_cast<unsigned char>(random());
            static_cast<unsigned char*>(block)[i] = value;
            reference[i] = value;
        }
        if (reference.size() > 4000000) {
            block = PtrResize(block, 100);
            reference.resize(100);
        }
    }
    PtrDispose(block);
}

TEST_F(MemoryTest, GrowingUnsetAndResizingMatchAReferenceBuffer) {
    // A writer's growth (bytes gained left unset, then filled) mixed with
    // ordinary resizes: the block always holds the reference's bytes, and
    // bytes an ordinary resize gains are zero even where an earlier unset
    // growth had reserved and filled the room.
    auto* p = static_cast<unsigned char*>(PtrGrowUnset(nullptr, 5000));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(PtrSize(p), 5000u);
    std::memset(p, 0xAB, 5000);
    // The bytes from 3000 to 4999 held 0xAB before this cut. Growing back to 5000 has to clear
    // them, whether or not the block moved in between.
    p = static_cast<unsigned char*>(PtrResize(p, 3000));
    p = static_cast<unsigned char*>(PtrResize(p, 5000));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[2999], 0xAB);
    EXPECT_TRUE(IsZero(p + 3000, 2000));
    PtrDispose(p);

    std::mt19937 random(44);
    std::vector<unsigned char> reference;
    void* block = nullptr;
    for (int step = 0; step < 600; ++step) {
        const bool writer = random() % 3 != 0;
        const size_t size = step % 60 == 59 ? random() % 64 : reference.size() + random() % (writer ? 300 : 20000);
        const size_t old = reference.size();
        block = writer ? PtrGrowUnset(block, size) : PtrResize(block, size);
        ASSERT_NE(block, nullptr);
        ASSERT_EQ(PtrSize(block), size);
        reference.resize(size, 0);
        // Gained bytes hold no defined value after an unset growth, so they are filled before the
        // comparison reads them. On a step that shrinks, old exceeds size and the loop does
        // nothing.
        if (writer) {
            for (size_t i = old; i < size; ++i) {
                // Setting the low bit makes each written byte nonzero, so one left behind where a
                // later PtrResize should have cleared can't pass for zero.
                const auto value = static_cast<unsigned char>(random() | 1);
                static_cast<unsigned char*>(block)[i] = value;
                reference[i] = value;
            }
        }
        ASSERT_EQ(std::memcmp(block, reference.data(), size), 0) << step;
    }
    PtrDispose(block);

    Handle h = HandleNew(0, true);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(HandleGrowUnset(h, HandleSize(h) + 7), h);
        // The master pointer is read again on each round because growth may move the data while h
        // stays the same. After 1000 rounds of 7 bytes the size is 7000 and the last piece starts
        // at 6993.
        std::memcpy(static_cast<unsigned char*>(*h) + HandleSize(h) - 7, "abcdefg", 7);
    }
    EXPECT_EQ(HandleSize(h), 7000u);
    EXPECT_EQ(std::memcmp(static_cast<unsigned char*>(*h) + 6993, "abcdefg", 7), 0);
    EXPECT_EQ(HandleGrowUnset(nullptr, 4), nullptr);
    HandleDispose(h);
}

TEST_F(MemoryTest, ReservedRoomKeepsBytesAndSizeAndLaterGrowthInPlace) {
    auto* p = static_cast<unsigned char*>(PtrNew(100, false));
    std::memset(p, 0x5A, 100);
    p = static_cast<unsigned char*>(PtrReserve(p, 1 << 20));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(PtrSize(p), 100u);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(p[i], 0x5A);
    // Growth within the room, by writers and ordinary resizes, and a
    // smaller reservation: the block stays where it is.
    EXPECT_EQ(PtrGrowUnset(p, 500000), p);
    // Both sizes, 500000 and 900000, fit in the 1048576 bytes reserved above, so neither step may
    // move the block.
    EXPECT_EQ(PtrResize(p, 900000), p);
    EXPECT_EQ(PtrReserve(p, 4096), p);
    EXPECT_EQ(PtrSize(p), 900000u);
    EXPECT_EQ(p[99], 0x5A);
    // Only the 400000 bytes gained by PtrResize are promised to be zero; those from 100 to 499999
    // came from the unset growth and are not looked at.
    EXPECT_TRUE(IsZero(p + 500000, 400000));
    // Room that cannot be had: null, nothing raised, the block as it was.
    InstallOutOfMemoryHandler();
    Runtime::Get().allocFailureHook = [](size_t size) { return size > 2000000; };
    // The null answer is compared, not assigned to p: p still owns the block, and overwriting it
    // would lose the only pointer to it.
    EXPECT_EQ(PtrReserve(p, 3000000), nullptr);
    Runtime::Get().allocFailureHook = nullptr;
    EXPECT_EQ(PtrSize(p), 900000u);
    EXPECT_EQ(p[0], 0x5A);
    PtrDispose(p);
    // Pooled blocks and null ones take no room.
    void* pooled = PtrNewPooled(24, true);
    EXPECT_EQ(PtrReserve(pooled, 1 << 20), nullptr);
    EXPECT_EQ(PtrSize(pooled), 24u);
    PtrDispose(pooled);
    EXPECT_EQ(PtrReserve(nullptr, 64), nullptr);
    Handle h = HandleNew(3, true);
    ASSERT_EQ(HandleReserve(h, 1 << 16), h);
    EXPECT_EQ(HandleSize(h), 3u);
    EXPECT_EQ(HandleReserve(nullptr, 16), nullptr);
    HandleDispose(h);
}

TEST_F(MemoryTest, AShrinkInPlaceKeepsTheBlockItsBytesAndItsRoom) {
    // Heap blocks and pooled ones, cut to a small part of their room (where
    // a resize would move them) and to nothing; a size past the block's
    // changes nothing.
    struct Case {
        const char* label;
        bool pooled;
        size_t size;
        size_t cut;
    };
    const Case cases[] = {
        {"heap, to a tenth", false, 400000, 40000},
        {"heap, to nothing", false, 5000, 0},
        {"heap, past its size", false, 5000, 6000},
        {"pooled, to a third", true, 90, 30},
        {"pooled, to nothing", true, 40, 0},
    };
    for (const Case& c : cases) {
        auto* p = static_cast<unsigned char*>(c.pooled ? PtrNewPooled(c.size, false) : PtrNew(c.size, false));
        ASSERT_NE(p, nullptr) << c.label;
        // The pattern gives neighbouring bytes different values and repeats only after 256, so a
        // byte shifted by a few places shows up.
        for (size_t i = 0; i < c.size; ++i)
            p[i] = static_cast<unsigned char>(i * 7);
        const size_t capacity = PtrCapacity(p);
        EXPECT_EQ(PtrShrinkInPlace(p, c.cut), p) << c.label;
        // A cut past the size leaves the size alone: min(5000, 6000) keeps 5000 bytes.
        const size_t kept = std::min(c.size, c.cut);
        EXPECT_EQ(PtrSize(p), kept) << c.label;
        EXPECT_EQ(PtrCapacity(p), capacity) << c.label;
        for (size_t i = 0; i < kept; ++i)
            ASSERT_EQ(p[i], static_cast<unsigned char>(i * 7)) << c.label;
        // Growing again within the room keeps it where it is.
        EXPECT_EQ(PtrGrowUnset(p, c.size), p) << c.label;
        PtrDispose(p);
    }
    EXPECT_EQ(PtrShrinkInPlace(nullptr, 0), nullptr);
    Handle h = HandleNew(300000, true);
    // The data address is saved first because h itself would look unchanged even if its block had
    // moved.
    void* data = *h;
    HandleShrinkInPlace(h, 10);
    EXPECT_EQ(*h, data);
    EXPECT_EQ(HandleSize(h), 10u);
    HandleShrinkInPlace(nullptr, 0);
    HandleDispose(h);
}

TEST_F(MemoryTest, HandlesHoldTheirDataBlock) {
    Handle h = HandleNew(6, true);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(HandleSize(h), 6u);
    EXPECT_EQ(HandleLock(h), *h);
    EXPECT_EQ(HandleDeref(h), *h);
    // HandleLock and HandleDeref were both called just above, yet neither state is reported: they
    // hand out the data address and leave no mark on the handle.
    EXPECT_FALSE(HandleIsLocked(h));
    EXPECT_FALSE(HandleIsDereferenced(h));
    // Six bytes take in the terminating zero, which the string comparisons below rely on.
    std::memcpy(*h, "hello", 6);
    Handle copy = HandleDuplicate(h, false);
    EXPECT_STREQ(static_cast<char*>(*copy), "hello");
    EXPECT_NE(*copy, *h);
    ASSERT_EQ(HandleResize(h, 12), h);
    EXPECT_EQ(HandleSize(h), 12u);
    EXPECT_STREQ(static_cast<char*>(*h), "hello");
    HandleDispose(copy);
    HandleDispose(h);
    HandleDispose(nullptr);
}

TEST_F(MemoryTest, DisposingAnEmptyHandleFreesOnlyTheMasterPointer) {
    Handle h = HandleNew(0, true);
    // The data block is disposed by hand, so the master pointer must be nulled before
    // HandleDispose, which would otherwise dispose the same block again.
    PtrDispose(*h);
    *h = nullptr;
    EXPECT_EQ(HandleSize(h), 0u);
    HandleDispose(h);  // no double free (checked by the address sanitizer)
}

TEST_F(MemoryTest, FirstAllocationFailureRaisesThenLaterOnesAnswerNull) {
    InstallOutOfMemoryHandler();
    Runtime::Get().allocFailureHook = [](size_t size) { return size > 1000000; };
    try {
        PtrNew(2000000, true);
        FAIL() << "first failure did not raise";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), err::kFirstAllocFailure);
        EXPECT_EQ(e.context(), 0);
    }
    // The same request that raised above now answers null, so callers have to handle both
    // outcomes.
    EXPECT_EQ(PtrNew(2000000, true), nullptr);
    EXPECT_EQ(HandleNew(2000000, true), nullptr);
    void* small = PtrNew(16, true);
    EXPECT_NE(small, nullptr);
    EXPECT_EQ(PtrResize(small, 3000000), nullptr);  // failed resize keeps the old block
    EXPECT_EQ(PtrSize(small), 16u);
    PtrDispose(small);
}

TEST_F(MemoryTest, WithoutTheHandlerFailuresAnswerNull) {
    // The hook refuses all sizes while it is set, so even 8 bytes fail.
    Runtime::Get().allocFailureHook = [](size_t) { return true; };
    EXPECT_EQ(PtrNew(8, true), nullptr);
    Runtime::Get().allocFailureHook = nullptr;
}

// Counts final releases in an integer owned by the test, which can still be read once the object
// is gone. That integer must outlive the object.
class Counted : public CDklObject {
public:
    explicit Counted(int* finals) : finals_(finals) {}
    int32_t QueryInterface(const void*, void** out) override {
        *out = nullptr;
        return -1;
    }
    void OnFinalRelease() override { ++*finals_; }

private:
    int* finals_;
};

TEST_F(MemoryTest, DklObjectStartsAtOneAndDeletesOnFinalRelease) {
    int finals = 0;
    auto* c = new Counted(&finals);
    EXPECT_EQ(c->GetRefCount(), 1);
    EXPECT_EQ(c->AddRef(), 2);
    EXPECT_EQ(c->SetOwner(9), 0);
    EXPECT_EQ(c->GetOwner(), 9);
    EXPECT_EQ(c->Release(), 1);
    EXPECT_EQ(finals, 0);
    // This drops the last reference, so c must not be used afterwards; only the outside counter is
    // read.
    EXPECT_EQ(c->Release(), 0);
    EXPECT_EQ(finals, 1);
}

}  // namespace
}  // namespace iw
