/*
 * Checks two handle-based structures: a table that maps 16-bit keys to strings, and the conversion
 * of a region into a flat list of rectangles. The table is filled with KeyStringTableAdd, searched
 * in the order of adding and released as a whole. The rectangle list is a block of 32-bit integers
 * in records of four, which a later conversion may reuse or replace, so the handle returned last
 * is the one to keep and dispose of.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Core/Object/StringPool.h"
#include "Core/Resources/KeyStringTable.h"
#include "Win/Framework/PlatformChecks.h"
#include "platform/constants.h"
#include "platform/gfx.h"

namespace iw {
namespace {

TEST(KeyStringTable, FirstEntryOfAKeyWinsAndMissingKeysAnswerEmpty) {
    Handle table = NewKeyStringTable(nullptr);
    KeyStringTableAdd(table, 7, "par");
    // An empty text is a real entry: key 9 is found and answers true with an empty string. Only
    // the return value tells it from the missing key 8.
    KeyStringTableAdd(table, 9, "");
    KeyStringTableAdd(table, 7, "line");
    std::string text = "left over";
    EXPECT_TRUE(KeyStringTableFind(table, 7, text));
    EXPECT_EQ(text, "par");
    EXPECT_TRUE(KeyStringTableFind(table, 9, text));
    EXPECT_EQ(text, "");
    // Refilled so that the failed search can be seen to clear the caller's string.
    text = "left over";
    EXPECT_FALSE(KeyStringTableFind(table, 8, text));
    EXPECT_EQ(text, "");
    FreeKeyStringTable(table);
    FreeKeyStringTable(nullptr);
}

TEST(KeyStringTable, ManyEntriesAgainstAMap) {
    // Seeded keys with repeats, checked against a first-wins map.
    Handle table = NewKeyStringTable(StringPoolNew(16, 16));
    std::mt19937 random(11);
    std::vector<std::pair<uint16_t, std::string>> added;
    // 600 entries over 200 keys make about three per key, so repeats are certain, and lengths from
    // 0 to 11 include empty texts.
    for (int i = 0; i < 600; ++i) {
        const auto key = static_cast<uint16_t>(random() % 200);
        std::string text(random() % 12, static_cast<char>('a' + i % 26));
        KeyStringTableAdd(table, key, text);
        added.emplace_back(key, text);
    }
    // The reference answer is a plain scan that stops at the first match. Keys that were not drawn
    // stay not found with an empty text, so misses are covered too.
    for (uint16_t key = 0; key < 200; ++key) {
        std::string expected;
        bool found = false;
        for (const auto& [k, t] : added)
            if (k == key) {
                expected = t;
                found = true;
                break;
            }
        std::string text;
        EXPECT_EQ(KeyStringTableFind(table, key, text), found) << key;
        EXPECT_EQ(text, expected) << key;
    }
    FreeKeyStringTable(table);
}

// Copies the integers out of the block, so the values stay valid when a later conversion
// overwrites or replaces it.
std::vector<int32_t> Records(Handle block) {
    const auto* values = static_cast<const int32_t*>(*block);
    return {values, values + HandleSize(block) / sizeof(int32_t)};
}

TEST(RegionToRectList, HeaderBoundsThenBandsAndReuse) {
    EXPECT_EQ(RegionToRectList(nullptr, nullptr), nullptr);

    plat::Region region(plat::Rect{0, 0, 10, 10});
    plat::Region other(plat::Rect{20, 5, 30, 15});
    region.combine(region, other, plat::RGN_OR);
    const size_t count = region.rects().size();
    ASSERT_GE(count, 2u);

    Handle block = RegionToRectList(&region, nullptr);
    ASSERT_NE(block, nullptr);
    std::vector<int32_t> values = Records(block);
    // A record is four integers, 16 bytes. One header record and one bounds record come before the
    // rectangles, hence count + 2.
    ASSERT_GE(values.size(), (count + 2) * 4);
    EXPECT_EQ(values[0], 0);
    // The header's count includes the bounds record but not the header itself.
    EXPECT_EQ(values[1], static_cast<int32_t>(count + 1));
    EXPECT_EQ((std::vector<int32_t>{values[4], values[5], values[6], values[7]}),
              (std::vector<int32_t>{0, 0, 30, 15}));
    for (size_t i = 0; i < count; ++i) {
        const plat::Rect& r = region.rects()[i];
        // Skips the header and the bounds: the first rectangle begins at integer 8, the second at
        // 12.
        const size_t at = 4 * (i + 2);
        EXPECT_EQ((std::vector<int32_t>{values[at], values[at + 1], values[at + 2], values[at + 3]}),
                  (std::vector<int32_t>{r.left, r.top, r.right, r.bottom}));
    }

    // A block large enough is reused and cleared; a single rectangle leaves
    // zeros after its records.
    plat::Region single(plat::Rect{1, 2, 3, 4});
    Handle again = RegionToRectList(&single, block);
    EXPECT_EQ(again, block);
    values = Records(again);
    EXPECT_EQ(values[1], 2);
    EXPECT_EQ((std::vector<int32_t>{values[8], values[9], values[10], values[11]}), (std::vector<int32_t>{1, 2, 3, 4}));
    // The block still has the size needed for the larger region, so any old coordinates behind the
    // single rectangle would show up here.
    for (size_t i = 12; i < values.size(); ++i)
        EXPECT_EQ(values[i], 0) << i;

    // A too small block is replaced by one that holds every record.
    Handle small = HandleNew(8, true);
    // The small block has 8 bytes, less than a single record. It belongs to the function from here
    // on, and only the returned handle is disposed of; the reused block is likewise freed once,
    // through its second name.
    Handle grown = RegionToRectList(&region, small);
    EXPECT_GE(HandleSize(grown), (count + 2) * 16);
    HandleDispose(grown);
    HandleDispose(again);

    // The empty region: only the count record (1) and an empty box.
    plat::Region empty;
    Handle none = RegionToRectList(&empty, nullptr);
    values = Records(none);
    EXPECT_EQ(values.size(), 8u);
    EXPECT_EQ(values[1], 1);
    HandleDispose(none);
}

}  // namespace
}  // namespace iw
