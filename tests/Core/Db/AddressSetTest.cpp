// The address set of the document walks against std::unordered_set on
// seeded address sequences: repeated and clustered addresses, addresses that
// differ only in their high or low bits, addresses at a regular stride and
// falling, runs in several arenas, null, and growth past many table sizes.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_set>
#include <vector>

#include "Core/Db/AddressSet.h"

namespace iw {
namespace {

struct AddressCase {
    const char* name;
    uint32_t seed;
    int count;
    // The address of draw k of the sequence.
    uintptr_t (*make)(std::mt19937_64& random, int k);
};

const AddressCase kAddressCases[] = {
    {"objects of one arena, each met about twice", 1, 40000,
     [](std::mt19937_64& random, int) -> uintptr_t { return 0x7f0000000000u + 48 * (random() % 20000); }},
    {"consecutive objects", 2, 30000, [](std::mt19937_64&, int k) -> uintptr_t { return 0x550000001000u + 16 * k; }},
    {"only the high bits differ", 3, 5000,
     [](std::mt19937_64& random, int) -> uintptr_t { return (random() % 4000) << 40 | 0x10; }},
    {"only the low bits differ", 4, 5000,
     [](std::mt19937_64& random, int) -> uintptr_t { return 0x1000 + random() % 3000; }},
    {"with null now and then", 5, 20000,
     [](std::mt19937_64& random, int) -> uintptr_t {
         return random() % 50 == 0 ? 0 : 0x600000000000u + 64 * (random() % 15000);
     }},
    {"random 64-bit values", 6, 20000,
     [](std::mt19937_64& random, int) -> uintptr_t { return static_cast<uintptr_t>(random() % 30000 * 0x9E3779B1u); }},
    {"objects a page apart", 7, 20000,
     [](std::mt19937_64& random, int) -> uintptr_t { return 0x7f1000000020u + 4096 * (random() % 12000); }},
    {"objects a block apart, at falling addresses", 8, 12000,
     [](std::mt19937_64&, int k) -> uintptr_t { return 0x7f2000000000u - 65536 * static_cast<uintptr_t>(k); }},
    {"runs in several arenas taken in turn", 9, 40000,
     [](std::mt19937_64& random, int k) -> uintptr_t {
         return (0x560000000000u + (static_cast<uintptr_t>(k % 5) << 36)) + 32 * (k / 5) + 16 * (random() % 2);
     }},
};

TEST(AddressSetTest, AgreesWithAStandardSetOnSeededSequences) {
    for (const AddressCase& c : kAddressCases) {
        std::mt19937_64 random(c.seed);
        AddressSet set;
        std::unordered_set<uintptr_t> oracle;
        std::vector<uintptr_t> inserted;
        for (int k = 0; k < c.count; ++k) {
            const uintptr_t address = c.make(random, k);
            const auto* pointer = reinterpret_cast<const void*>(address);
            const bool wasNew = oracle.insert(address).second;
            ASSERT_EQ(set.Contains(pointer), !wasNew) << c.name << " draw " << k;
            ASSERT_EQ(set.Insert(pointer), wasNew) << c.name << " draw " << k;
            ASSERT_TRUE(set.Contains(pointer)) << c.name << " draw " << k;
            if (wasNew)
                inserted.push_back(address);
        }
        EXPECT_EQ(set.Size(), oracle.size()) << c.name;
        // Everything inserted is still found after all the growth, and
        // neighbours that were never inserted are not.
        for (uintptr_t address : inserted) {
            EXPECT_TRUE(set.Contains(reinterpret_cast<const void*>(address))) << c.name;
            for (uintptr_t near : {address + 8, address - 8})
                EXPECT_EQ(set.Contains(reinterpret_cast<const void*>(near)), oracle.count(near) == 1) << c.name;
        }
    }
}

TEST(AddressSetTest, EmptySetHoldsNothing) {
    AddressSet set;
    EXPECT_EQ(set.Size(), 0u);
    EXPECT_FALSE(set.Contains(nullptr));
    EXPECT_FALSE(set.Contains(&set));
    EXPECT_TRUE(set.Insert(nullptr));
    EXPECT_FALSE(set.Insert(nullptr));
    EXPECT_EQ(set.Size(), 1u);
    EXPECT_FALSE(set.Contains(&set));
}

}  // namespace
}  // namespace iw
