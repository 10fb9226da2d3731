/*
 * Checks the string pool and the packed array it is built on through the handles they return. A
 * text added to a pool is named by the byte offset where it starts, and that offset reads it back.
 * PackedArray::Count works on the pool's handle too, giving used bytes there and items in an array
 * of larger ones.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/PackedArray.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/StringPool.h"

namespace iw {
namespace {

TEST(StringPool, TextsAreNamedByTheirOffsets) {
    Handle pool = StringPoolNew(4, 8);
    EXPECT_EQ(StringPoolAdd(pool, "ab"), 0);
    EXPECT_EQ(StringPoolAdd(pool, "c"), 3);
    EXPECT_EQ(StringPoolGet(pool, 3), "c");
    EXPECT_EQ(StringPoolGet(pool, 0), "ab");
    EXPECT_EQ(StringPoolGet(pool, 1), "b");   // inside a text: the rest of it
    EXPECT_EQ(StringPoolGet(pool, 5), "");    // the end of the used bytes
    EXPECT_EQ(StringPoolAdd(pool, "ab"), 5);  // stored twice
    // Each text takes its length plus a terminator: 3 + 2 + 3 = 8.
    EXPECT_EQ(PackedArray::Count(pool), 8);
    StringPoolFree(pool);
    // Zero is also the offset of a first text, so the result alone doesn't reveal a null pool.
    EXPECT_EQ(StringPoolAdd(nullptr, "x"), 0);
    EXPECT_EQ(StringPoolGet(nullptr, 0), "");
    StringPoolFree(nullptr);
}

TEST(StringPool, GrowsForLongTextsAndStopsAt65535Bytes) {
    Runtime::Get().Reset();
    Handle pool = StringPoolNew(0, 2);
    const std::string longText(1000, 'x');
    EXPECT_EQ(StringPoolAdd(pool, longText), 0);  // larger than one growth step
    EXPECT_EQ(StringPoolGet(pool, 0), longText);
    const std::string chunk(30000, 'y');
    EXPECT_EQ(StringPoolAdd(pool, chunk), 1001);
    EXPECT_EQ(StringPoolAdd(pool, chunk), 31002);
    try {
        // 61003 + 30001 would make 91004; the refused add must leave the count unchanged.
        StringPoolAdd(pool, chunk);
        ADD_FAILURE() << "the pool passed 65535 bytes";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), err::kMemory);
    }
    EXPECT_EQ(PackedArray::Count(pool), 61003);
    StringPoolFree(pool);
}

TEST(PackedArray, FixedSizeItems) {
    Handle items = PackedArray::New(8, 4, 4, 16);
    const uint32_t values[3] = {1, 2, 3};
    // Append returns a byte offset, not an index: 0, 4, 8 for 4-byte items.
    EXPECT_EQ(PackedArray::Append(items, &values[0]), 0);
    EXPECT_EQ(PackedArray::Append(items, &values[1]), 4);
    EXPECT_EQ(PackedArray::Append(items, &values[2]), 8);  // grew by the step
    EXPECT_EQ(PackedArray::Count(items), 3);
    uint32_t third = 0;
    std::memcpy(&third, PackedArray::Data(items) + 8, 4);
    EXPECT_EQ(third, 3u);
    // The caller's header words after the first 12 bytes are left alone.
    EXPECT_EQ(PackedArray::Data(items) - PackedArray::Lock(items), 16);
    PackedArray::DropLast(items, 2);
    EXPECT_EQ(PackedArray::Count(items), 1);
    // Dropping more than remain stops at zero.
    PackedArray::DropLast(items, 5);
    EXPECT_EQ(PackedArray::Count(items), 0);
    PackedArray::Free(items);
    EXPECT_EQ(PackedArray::Count(nullptr), 0);
}

}  // namespace
}  // namespace iw
