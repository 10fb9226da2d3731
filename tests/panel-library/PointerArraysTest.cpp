// The pointer arrays' cursor rules, refusals and sorting, and the
// sheet-procedure map's keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "panel-library/PointerArrays.h"
#include "support/SplitMix.h"

namespace {

using iw::DynArrayPtr;
using iw::OrderedPtrArray;

// The addresses of these elements serve as distinct pointers that are not null; their values are
// not used.
int gItems[8];
void* Item(int i) { return &gItems[i]; }

// Adds in order, so index i holds Item(i) and a test can tell from the pointer which element has
// moved.
DynArrayPtr Filled(int n) {
    DynArrayPtr a;
    for (int i = 0; i < n; ++i)
        a.add(Item(i));
    return a;
}

TEST(DynArrayPtrTest, NextOnTheLastElementAnswersNullAndKeepsTheCursor) {
    DynArrayPtr a = Filled(3);
    a.reset();
    EXPECT_EQ(a.current(), Item(0));
    EXPECT_EQ(a.next(), Item(1));
    EXPECT_EQ(a.next(), Item(2));
    // A refused step answers null but leaves the index at 2, so current still gives the last
    // element. A loop must stop on the null answer and not on current.
    EXPECT_EQ(a.next(), nullptr);
    EXPECT_EQ(a.index(), 2);
    EXPECT_EQ(a.current(), Item(2));
    EXPECT_EQ(a.previous(), Item(1));
    EXPECT_EQ(a.previous(), Item(0));
    EXPECT_EQ(a.previous(), nullptr);
    EXPECT_EQ(a.index(), 0);
}

TEST(DynArrayPtrTest, SetMinusOneLeavesNoCurrentUntilReset) {
    DynArrayPtr a = Filled(3);
    EXPECT_EQ(a.set(-1), nullptr);
    EXPECT_EQ(a.index(), -1);
    EXPECT_EQ(a.current(), nullptr);
    // An index not below the count changes nothing.
    EXPECT_EQ(a.set(3), nullptr);
    EXPECT_EQ(a.index(), -1);
    EXPECT_EQ(a.current(), nullptr);
    // next from -1 reaches the first element.
    EXPECT_EQ(a.next(), Item(0));
    a.set(-1);
    a.reset();
    EXPECT_EQ(a.current(), Item(0));
    EXPECT_EQ(a.set(2), Item(2));
    EXPECT_EQ(a.current(), Item(2));
}

TEST(DynArrayPtrTest, RemovingTheElementUnderTheCursorLeavesItOnTheNextOne) {
    DynArrayPtr a = Filled(4);
    a.set(1);
    EXPECT_EQ(a.remove(Item(1)), 1);
    // The elements are now 0, 2 and 3. The index stays 1 while the array closes up beneath it, so
    // current is the old third element.
    EXPECT_EQ(a.index(), 1);
    EXPECT_EQ(a.current(), Item(2));
    // Removing by index before the cursor does not move it either.
    EXPECT_EQ(a.remove(0), 0);
    EXPECT_EQ(a.index(), 1);
    // With elements 2 and 3 left, index 1 now gives Item(3): the cursor keeps its number and not
    // its element.
    EXPECT_EQ(a.current(), Item(3));
    // Removing the last element leaves the cursor outside.
    EXPECT_EQ(a.remove(1), 1);
    EXPECT_EQ(a.current(), nullptr);
    EXPECT_EQ(a.count(), 1);
}

TEST(DynArrayPtrTest, NullAndOutOfRangeAreRefused) {
    DynArrayPtr a = Filled(2);
    struct Case {
        const char* what;
        int32_t got, want;
    };
    // A braced list is evaluated from left to right, so the refusals run on two elements and the
    // add at the end makes three. The code -2 means a refused argument and -1 an element that was
    // not found. The cast on null picks the pointer overload of remove over the index one.
    const Case cases[] = {
        {"add null", a.add(nullptr), -2},
        {"find null", a.find(nullptr), -2},
        {"remove null", a.remove(static_cast<void*>(nullptr)), -2},
        {"remove below 0", a.remove(-1), -2},
        {"remove at the count", a.remove(2), -2},
        {"find absent", a.find(Item(5)), -1},
        {"remove absent", a.remove(Item(5)), -1},
        {"find present", a.find(Item(1)), 1},
        {"add answers the count", a.add(Item(3)), 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
    EXPECT_EQ(a.get(-1), nullptr);
    // The array holds three elements since the last case, so 3 is the first index past the end.
    EXPECT_EQ(a.get(3), nullptr);
    EXPECT_EQ(DynArrayPtr().top(), nullptr);
    EXPECT_EQ(a.top(), Item(0));
}

TEST(DynArrayPtrTest, CopiesTakeTheElementsAndTheCursor) {
    DynArrayPtr a = Filled(3);
    a.set(2);
    DynArrayPtr b = a;
    EXPECT_EQ(b.count(), 3);
    EXPECT_EQ(b.current(), Item(2));
    // Removing from the copy leaves the count of the original at 3, so the two do not share
    // storage.
    b.remove(0);
    EXPECT_EQ(a.count(), 3);
}

// Seeded tables of values sorted through the C comparator agree with
// std::sort, and the cursor stays.
TEST(OrderedPtrArrayTest, QsortOrdersAsTheComparatorSays) {
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        iw::test::SplitMix rng(seed);
        // The size can be 0, so sorting an empty array is allowed for.
        std::vector<int> values(size_t(rng.Int(0, 60)));
        for (int& v : values)
            v = int(rng.Int(-1000, 1000));
        OrderedPtrArray a;
        for (int& v : values)
            a.add(&v);
        a.set(int32_t(values.size() / 2));
        int32_t cursor = a.index();
        // The comparator gets the addresses of slots, and each slot holds a pointer to an int,
        // hence the double dereference.
        a.qsort([](const void* x, const void* y) {
            int l = **static_cast<int* const*>(x), r = **static_cast<int* const*>(y);
            return l < r ? -1 : l > r ? 1 : 0;
        });
        // The array points into values, so sorting values itself would change what it sees; the
        // copy is sorted instead. Values are compared and not pointers, which leaves the order of
        // equal values free.
        std::vector<int> want = values;
        std::sort(want.begin(), want.end());
        ASSERT_EQ(a.count(), int32_t(want.size())) << seed;
        for (int32_t i = 0; i < a.count(); ++i)
            EXPECT_EQ(*static_cast<int*>(a.get(i)), want[size_t(i)]) << "seed " << seed << " at " << i;
        EXPECT_EQ(a.index(), cursor);
    }
}

intptr_t ProcA(plat::Event&) { return 1; }
intptr_t ProcB(plat::Event&) { return 2; }

// Turns a lookup into a number: 1 for ProcA, 2 for ProcB and 0 when no procedure was found.
intptr_t Call(const plat::WndProc& p) {
    plat::Event e;
    return p ? p(e) : 0;
}

TEST(SheetProcMapTest, KeysAreDecimalTextsIgnoringCase) {
    // The numeric id and its decimal text name the same entry, so what is added by number can be
    // found and removed by text.
    ASSERT_EQ(iw::KUIAddProcToSheetMap(plat::ResId(4321u), ProcA), 1);
    EXPECT_EQ(Call(iw::KUIFindSheetProc("4321")), 1);
    EXPECT_EQ(Call(iw::KUIFindSheetProc(plat::ResId(4321u))), 1);
    EXPECT_EQ(iw::KUISheetKey(plat::ResId(4321u)), "4321");
    ASSERT_EQ(iw::KUIAddProcToSheetMap("LayerSheet", ProcA), 1);
    EXPECT_EQ(Call(iw::KUIFindSheetProc("layersheet")), 1);
    EXPECT_EQ(Call(iw::KUIFindSheetProc("LAYERSHEET")), 1);
    EXPECT_FALSE(iw::KUIFindSheetProc("LayerSheets"));
    // The map is reached through free functions and is not tied to this test, so the test removes
    // its entries again.
    EXPECT_EQ(iw::KUIRemoveProcToSheetMap("4321"), 1);
    EXPECT_EQ(iw::KUIRemoveProcToSheetMap("LAYERsheet"), 1);
    EXPECT_EQ(iw::KUIRemoveProcToSheetMap("LayerSheet"), 0);
    EXPECT_FALSE(iw::KUIFindSheetProc(plat::ResId(4321u)));
}

TEST(SheetProcMapTest, AKeyRegisteredTwiceIsFoundAndRemovedByItsEarlierEntry) {
    iw::KUIAddProcToSheetMap("Twice", ProcA);
    iw::KUIAddProcToSheetMap("TWICE", ProcB);
    // The second registration does not replace the first. It lies behind it and comes to light
    // once the earlier entry is removed.
    EXPECT_EQ(Call(iw::KUIFindSheetProc("twice")), 1);
    EXPECT_EQ(iw::KUIRemoveProcToSheetMap("twice"), 1);
    EXPECT_EQ(Call(iw::KUIFindSheetProc("twice")), 2);
    EXPECT_EQ(iw::KUIRemoveProcToSheetMap("twice"), 1);
    EXPECT_EQ(iw::KUIRemoveProcToSheetMap("twice"), 0);
}

}  // namespace
