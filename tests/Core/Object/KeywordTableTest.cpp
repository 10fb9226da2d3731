#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>

#include "Core/Object/KeywordTable.h"
#include "Core/Object/PackedArray.h"
#include "Core/Object/StringPool.h"

namespace iw {
namespace keyword_table_test {

// A table over its own string pool, both freed at the end.
struct Words {
    Handle strings = StringPoolNew(256, 256);
    Handle table = KeywordTable::New(strings);
    ~Words() {
        KeywordTable::Free(table);
        StringPoolFree(strings);
    }
};

TEST(KeywordTableTest, FindsAddedWordsAndAnswersZeroForOthers) {
    Words w;
    EXPECT_EQ(KeywordTable::Strings(w.table), w.strings);
    EXPECT_EQ(PackedArray::Count(w.table), kKeywordBuckets);
    const char* words[] = {"par", "pard", "b", "i", "fonttbl", "colortbl", "u", "ansicpg", "%%BoundingBox:"};
    uint16_t v = 1;
    for (const char* word : words)
        KeywordTable::Add(w.table, word, v++);
    v = 1;
    for (const char* word : words)
        EXPECT_EQ(KeywordTable::Find(w.table, word), v++) << word;
    EXPECT_EQ(KeywordTable::Find(w.table, "PAR"), 0);  // case counts
    EXPECT_EQ(KeywordTable::Find(w.table, "pa"), 0);   // no prefixes
    EXPECT_EQ(KeywordTable::Find(w.table, "pardx"), 0);
    EXPECT_EQ(KeywordTable::Find(w.table, ""), 0);
    EXPECT_EQ(KeywordTable::Find(nullptr, "par"), 0);
}

TEST(KeywordTableTest, AWordAddedTwiceAnswersTheFirstEntryMetOnItsChain) {
    // "ab" and "ba" share a bucket; so do the three adds below.
    ASSERT_EQ(KeywordTable::Hash("ab"), KeywordTable::Hash("ba"));
    {
        Words w;  // the bucket's own entry first
        KeywordTable::Add(w.table, "ab", 1);
        KeywordTable::Add(w.table, "ab", 2);
        EXPECT_EQ(KeywordTable::Find(w.table, "ab"), 1);
        EXPECT_EQ(PackedArray::Count(w.table), kKeywordBuckets + 1);
    }
    {
        Words w;  // then the newest chain entry
        KeywordTable::Add(w.table, "ba", 9);
        KeywordTable::Add(w.table, "ab", 1);
        KeywordTable::Add(w.table, "ab", 2);
        EXPECT_EQ(KeywordTable::Find(w.table, "ab"), 2);
        EXPECT_EQ(KeywordTable::Find(w.table, "ba"), 9);
    }
}

TEST(KeywordTableTest, HashTakesBytesAsSignedCharacters) {
    // 0xE9 is -23 as a signed character: "a\xE9" sums to 97 - 23 = 74.
    EXPECT_EQ(KeywordTable::Hash("a\xE9"), 74 % 53);
    EXPECT_EQ(KeywordTable::Hash("\xFF"), (0x10000 - 1) % 53);
    EXPECT_EQ(KeywordTable::Hash("par"), (112 + 97 + 114) % 53);
    Words w;
    KeywordTable::Add(w.table, "caf\xE9", 5);
    EXPECT_EQ(KeywordTable::Find(w.table, "caf\xE9"), 5);
    EXPECT_EQ(KeywordTable::Find(w.table, "cafe"), 0);
}

// Many seeded random words against a map that keeps each word's first
// value: a bucket's own entry is met first, so the first add wins only
// while the bucket was empty; the map models that rule.
TEST(KeywordTableTest, RandomWordsMatchAModelOfTheChains) {
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        std::mt19937 rng(seed);
        Words w;
        std::map<std::string, uint16_t> first;      // value of the bucket's own entry
        std::map<std::string, uint16_t> newest;     // newest chain value
        std::map<int32_t, std::string> bucketWord;  // the word that took each bucket
        for (uint16_t n = 1; n <= 600; ++n) {
            std::string word;
            const int length = 1 + static_cast<int>(rng() % 6);
            for (int i = 0; i < length; ++i)
                word += static_cast<char>(rng() % 2 ? 'a' + rng() % 6 : 0x80 + rng() % 0x7F);
            KeywordTable::Add(w.table, word, n);
            const int32_t bucket = KeywordTable::Hash(word);
            if (!bucketWord.count(bucket)) {
                bucketWord[bucket] = word;
                first[word] = n;
            } else {
                newest[word] = n;
            }
        }
        for (const auto& [word, value] : newest) {
            const int32_t bucket = KeywordTable::Hash(word);
            const uint16_t expect = bucketWord[bucket] == word ? first[word] : value;
            ASSERT_EQ(KeywordTable::Find(w.table, word), expect) << "seed " << seed;
        }
        for (const auto& [word, value] : first)
            ASSERT_EQ(KeywordTable::Find(w.table, word), value) << "seed " << seed;
    }
}

TEST(KeywordTableTest, PairListFindsTheFirstPairOfAKey) {
    Handle list = PairList::New();
    uint16_t value = 77;
    EXPECT_FALSE(PairList::Find(list, 3, &value));
    EXPECT_EQ(value, 0);
    for (uint16_t k = 0; k < 40; ++k)  // past the first 32 bytes
        PairList::Add(list, k, static_cast<uint16_t>(k * 10));
    PairList::Add(list, 5, 999);
    EXPECT_TRUE(PairList::Find(list, 5, &value));
    EXPECT_EQ(value, 50);
    EXPECT_TRUE(PairList::Find(list, 39, &value));
    EXPECT_EQ(value, 390);
    EXPECT_FALSE(PairList::Find(list, 40, &value));
    EXPECT_EQ(value, 0);
    PairList::Free(list);
    PairList::Free(nullptr);
    KeywordTable::Free(nullptr);
}

}  // namespace keyword_table_test
}  // namespace iw
