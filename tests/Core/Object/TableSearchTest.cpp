/*
 * Checks TableSearch and Table::Intern on tables of objects that carry one number. Intern keeps a
 * table sorted: it either returns the equal element already stored or puts the key beside the
 * index where the search ended. Searches and inserts on one table therefore have to share the same
 * ordering. Fixed cases cover the ends of the table, and a seeded random test compares whole
 * tables with a sorted vector.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "Core/Object/Object.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/Table.h"

namespace iw {
namespace table_search_test {

class TableSearchTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
};

// A key that carries one number.
class Num : public Object {
    IW_OBJECT_CLASS(Num, classid::kObject)
public:
    int32_t value = 0;
};

OPtr<Num> MakeNum(int32_t v) {
    OPtr<Num> n = NewObject<Num>();
    n->value = v;
    return n;
}

// The cast is unchecked, so only Num objects may go into tables compared with these functions.
int32_t Value(const Object* o) {
    return static_cast<const Num*>(o)->value;
}

// -1 before, 0 equal, 1 after.
int32_t CompareUnit(const Object* key, const Object* entry) {
    const int32_t a = Value(key), b = Value(entry);
    return a < b ? -1 : (a == b ? 0 : 1);
}

// -1 before, 0 equal, the distance when after (a comparison that answers
// "any other value" for after).
int32_t CompareDistance(const Object* key, const Object* entry) {
    const int32_t a = Value(key), b = Value(entry);
    // Key 99 against 50 gives 49, so a caller may test for -1 and 0 but must not expect 1.
    return a < b ? -1 : a - b;
}

TEST_F(TableSearchTest, EmptyTableGivesIndexZeroAndResultZero) {
    OPtr<Table> table = NewTable();
    OPtr<Num> key = MakeNum(7);
    int32_t index = -5;
    // Result 0 also means "equal", so a caller must look at the count before it takes index 0 as a
    // match.
    EXPECT_EQ(TableSearch(*table, key.get(), &CompareUnit, &index), 0);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(table->Intern(key.get(), &CompareUnit), key.get());
    ASSERT_EQ(table->GetCount(), 1);
    EXPECT_EQ(table->At(0), key.get());
}

TEST_F(TableSearchTest, KeyAboveEveryElementEndsOnTheLastAndGoesAfterIt) {
    for (TableCompare compare : {&CompareUnit, &CompareDistance}) {
        OPtr<Table> table = NewTable();
        // Holds a reference to each key, so the pointers stay valid whatever the table itself
        // does.
        std::vector<OPtr<Num>> keep;
        for (int32_t v : {10, 20, 30, 40, 50}) {
            keep.push_back(MakeNum(v));
            table->Intern(keep.back().get(), compare);
        }
        OPtr<Num> big = MakeNum(99);
        int32_t index = -1;
        const int32_t result = TableSearch(*table, big.get(), compare, &index);
        // The search stops on the last element, not one past it. The result, neither -1 nor 0, is
        // what tells Intern to insert at index + 1.
        EXPECT_EQ(index, 4);
        EXPECT_NE(result, -1);
        EXPECT_NE(result, 0);
        table->Intern(big.get(), compare);
        ASSERT_EQ(table->GetCount(), 6);
        EXPECT_EQ(table->At(5), big.get());
        // Below every element: ends on the first, goes before it.
        OPtr<Num> small = MakeNum(1);
        EXPECT_EQ(TableSearch(*table, small.get(), compare, &index), -1);
        EXPECT_EQ(index, 0);
    }
}

TEST_F(TableSearchTest, EqualKeysAreNeverInsertedTwice) {
    OPtr<Table> table = NewTable();
    OPtr<Num> a = MakeNum(5), b = MakeNum(3), twin = MakeNum(5);
    table->Intern(a.get(), &CompareUnit);
    table->Intern(b.get(), &CompareUnit);
    int32_t index = -1;
    EXPECT_EQ(TableSearch(*table, twin.get(), &CompareUnit, &index), 0);
    // The table is sorted as 3, 5, so the twin is found at index 1 although 5 went in first.
    EXPECT_EQ(index, 1);
    // The stored object is returned, and the caller's twin stays out of the table.
    EXPECT_EQ(table->Intern(twin.get(), &CompareUnit), a.get());
    EXPECT_EQ(table->GetCount(), 2);
}

// Seeded random insert sequences against a sorted vector kept with
// std::lower_bound: same order, same members, the stored twin answered.
TEST_F(TableSearchTest, RandomInsertSequencesMatchLowerBound) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        // Odd seeds draw from 101 values and so repeat often; even seeds draw from 200001 and
        // rarely do. This exercises both branches below.
        const int32_t range = seed % 2 ? 50 : 100000;
        std::uniform_int_distribution<int32_t> pick(-range, range);
        const TableCompare compare = seed % 3 ? &CompareUnit : &CompareDistance;
        OPtr<Table> table = NewTable();
        std::vector<OPtr<Num>> keep;
        std::vector<int32_t> oracle;
        const int count = 1 + static_cast<int>(rng() % 400);
        for (int i = 0; i < count; ++i) {
            keep.push_back(MakeNum(pick(rng)));
            Num* key = keep.back().get();
            // The iterator is reused for the insert below, which is valid only because oracle does
            // not change in between.
            const auto at = std::lower_bound(oracle.begin(), oracle.end(), key->value);
            const bool present = at != oracle.end() && *at == key->value;
            Object* got = table->Intern(key, compare);
            if (present) {
                ASSERT_NE(got, key) << "seed " << seed;
                ASSERT_EQ(Value(got), key->value) << "seed " << seed;
            } else {
                ASSERT_EQ(got, key) << "seed " << seed;
                oracle.insert(at, key->value);
            }
        }
        ASSERT_EQ(table->GetCount(), static_cast<int32_t>(oracle.size())) << "seed " << seed;
        for (int32_t i = 0; i < table->GetCount(); ++i)
            ASSERT_EQ(Value(table->At(i)), oracle[static_cast<size_t>(i)]) << "seed " << seed << " at " << i;
    }
}

}  // namespace table_search_test
}  // namespace iw
