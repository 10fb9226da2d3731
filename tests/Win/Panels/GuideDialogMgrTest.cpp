// The guide dialog manager's entry arrays: room opened for listed and
// pending entries, the capacity grown past what is used, removals taken
// from the part they fall in.
#include <gtest/gtest.h>

#include "Win/Panels/GuideDialogMgr.h"

namespace iw {
namespace {

GuidePageRecord Record(int16_t listed, int16_t pending, int16_t capacity) {
    GuidePageRecord r;
    r.entries.resize(size_t(listed + pending));
    for (int32_t i = 0; i < listed + pending; ++i)
        r.entries[size_t(i)].position = i * kFixedOne;
    r.listed = listed;
    r.pending = pending;
    r.capacity = capacity;
    return r;
}

TEST(GuideDialogMgrEntries, InsertAndRemoveKeepTheListedAndPendingCounts) {
    const struct {
        const char* label;
        int16_t listed, pending, capacity;
        int32_t index, count;
        bool listedFlag;
        int16_t listedAfter, pendingAfter, capacityAfter;
    } cases[] = {
        {"room left: the capacity stays", 2, 0, 10, 2, 1, true, 3, 0, 10},
        {"reaching the capacity grows it by three past the use", 2, 1, 4, 2, 1, true, 3, 1, 7},
        {"a pending entry at the end", 2, 1, 10, 3, 1, false, 2, 2, 10},
        {"several at once", 0, 0, 1, 0, 5, true, 5, 0, 8},
        {"removing a listed entry", 3, 2, 6, 1, -1, true, 2, 2, 6},
        {"removing a pending entry", 3, 2, 6, 4, -1, false, 3, 1, 6},
        {"removing more than there is stops at the end", 3, 0, 6, 2, -5, true, 2, 0, 6},
    };
    for (const auto& c : cases) {
        GuidePageRecord r = Record(c.listed, c.pending, c.capacity);
        GuideDialogMgr::InsertEntries(r, c.index, c.count, c.listedFlag);
        EXPECT_EQ(r.listed, c.listedAfter) << c.label;
        EXPECT_EQ(r.pending, c.pendingAfter) << c.label;
        EXPECT_EQ(r.capacity, c.capacityAfter) << c.label;
        EXPECT_EQ(int32_t(r.entries.size()), r.listed + r.pending) << c.label;
    }
    // The entries after the index move up and keep their order.
    GuidePageRecord r = Record(3, 1, 10);
    GuideDialogMgr::InsertEntries(r, 1, 2, true);
    const Fixed expected[] = {0, 0, 0, kFixedOne, 2 * kFixedOne, 3 * kFixedOne};
    ASSERT_EQ(r.entries.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(r.entries[i].position, expected[i]) << i;
}

}  // namespace
}  // namespace iw
