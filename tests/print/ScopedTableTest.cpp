// The scoped value table: values set in a group come back to the earlier
// ones when it closes, one entry per key and group, the first value through
// ResetToOuter, keys first set inside a closed group, the outermost group
// kept, and a seeded walk checked against a stack of maps.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "Core/Object/Runtime.h"
#include "print/ScopedTable.h"

namespace iw::scoped_table_test {
namespace {

class ScopedTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        table = ScopedTable::Create();
    }
    void TearDown() override {
        ScopedTable::Free(table);
        Runtime::Get().Reset();
    }
    Handle table = nullptr;
};

TEST_F(ScopedTableTest, AGroupHidesAndGivesBackAValue) {
    EXPECT_EQ(ScopedTable::Count(table), 1) << "entry 0, the group mark";
    ScopedTable::Set(table, 5, 1);
    ScopedTable::OpenGroup(table);
    ScopedTable::Set(table, 5, 2);
    EXPECT_EQ(ScopedTable::Get(table, 5), 2);
    ScopedTable::CloseGroup(table);
    EXPECT_EQ(ScopedTable::Get(table, 5), 1);
    EXPECT_EQ(ScopedTable::Count(table), 2);
}

TEST_F(ScopedTableTest, TwoSetsInOneGroupAddOneEntry) {
    ScopedTable::Set(table, 5, 1);
    ScopedTable::Set(table, 5, 4);
    EXPECT_EQ(ScopedTable::Count(table), 2) << "the outermost group replaces too";
    ScopedTable::OpenGroup(table);
    const int32_t opened = ScopedTable::Count(table);
    ScopedTable::Set(table, 5, 2);
    ScopedTable::Set(table, 5, 3);
    EXPECT_EQ(ScopedTable::Count(table), opened + 1);
    EXPECT_EQ(ScopedTable::Get(table, 5), 3);
}

TEST_F(ScopedTableTest, ResetToOuterGivesTheFirstValueUntilTheGroupCloses) {
    ScopedTable::Set(table, 5, 7);
    ScopedTable::OpenGroup(table);
    ScopedTable::Set(table, 5, 8);
    ScopedTable::OpenGroup(table);
    ScopedTable::Set(table, 5, 9);
    ScopedTable::ResetToOuter(table, 5);
    EXPECT_EQ(ScopedTable::Get(table, 5), 7);
    ScopedTable::CloseGroup(table);
    EXPECT_EQ(ScopedTable::Get(table, 5), 8);
    ScopedTable::ResetToOuter(table, 6);
    EXPECT_EQ(ScopedTable::Get(table, 6), 0) << "a key never set stays unset";
}

TEST_F(ScopedTableTest, AKeySetOnlyInAClosedGroupReadsItsEarlierValue) {
    ScopedTable::OpenGroup(table);
    ScopedTable::Set(table, 9, 3);
    ScopedTable::CloseGroup(table);
    EXPECT_EQ(ScopedTable::Get(table, 9), 0);
    EXPECT_EQ(ScopedTable::Count(table), 1);
    // Closing with no group open keeps the outermost group and its values.
    ScopedTable::Set(table, 4, 2);
    ScopedTable::CloseGroup(table);
    EXPECT_EQ(ScopedTable::Get(table, 4), 2);
    ScopedTable::OpenGroup(table);
    ScopedTable::Set(table, 4, 5);
    ScopedTable::CloseGroup(table);
    EXPECT_EQ(ScopedTable::Get(table, 4), 2);
}

// Random sets, group opens and closes against a stack of maps, the plain
// model of nested scopes.
TEST_F(ScopedTableTest, SeededWalksAgreeWithAStackOfMaps) {
    std::mt19937 random(20261231);
    for (int walk = 0; walk < 40; ++walk) {
        ScopedTable::Free(table);
        table = ScopedTable::Create();
        std::vector<std::map<int16_t, int16_t>> scopes(1);
        const auto expected = [&](int16_t key) -> int16_t {
            for (auto it = scopes.rbegin(); it != scopes.rend(); ++it)
                if (auto f = it->find(key); f != it->end())
                    return f->second;
            return 0;
        };
        // The first value of a key is the one of the outermost scope that
        // holds it (its head's).
        const auto outermost = [&](int16_t key) -> const int16_t* {
            for (auto& scope : scopes)
                if (auto f = scope.find(key); f != scope.end())
                    return &f->second;
            return nullptr;
        };
        for (int step = 0; step < 400; ++step) {
            const int action = static_cast<int>(random() % 10);
            const auto key = static_cast<int16_t>(1 + random() % 12);
            if (action < 5) {
                const auto value = static_cast<int16_t>(random() % 2000 - 1000);
                ScopedTable::Set(table, key, value);
                scopes.back()[key] = value;
            } else if (action < 7 && scopes.size() < 20) {
                ScopedTable::OpenGroup(table);
                scopes.emplace_back();
            } else if (action < 9 && scopes.size() > 1) {
                ScopedTable::CloseGroup(table);
                scopes.pop_back();
            } else {
                ScopedTable::ResetToOuter(table, key);
                if (const int16_t* v = outermost(key))
                    scopes.back()[key] = *v;
            }
            for (int16_t k = 1; k <= 12; ++k)
                ASSERT_EQ(ScopedTable::Get(table, k), expected(k)) << "walk " << walk << " step " << step;
        }
    }
}

}  // namespace
}  // namespace iw::scoped_table_test
