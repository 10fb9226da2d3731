// The character store: its record against the layout built by hand, the
// validation of stored tables, the kerning table's rules (also against a
// plain model over seeded random edits), runs, segments, words, hyphenation
// points, quotes, case changes and the size limit.

#include "text/content/TextBlok.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Core/Object/ContainerTestSupport.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "support/ContainerBytes.h"

namespace iw::text_blok_test {
namespace {

using blok::KernEntry;

constexpr Fixed Em(double v) { return static_cast<Fixed>(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

// Eight strings go in first, so the store lands at index 8. ReadBack fetches it by that index, and
// the two must change together.
OPtr<MList> Holder(Object* store) {
    OPtr<MList> list = NewMList();
    for (int i = 0; i < 8; ++i)
        list->Append(NewMString("s"));
    list->Append(store);
    return list;
}

// The root read back is kept until the next read.
OPtr<Object>& LastRoot() {
    static OPtr<Object> root;
    return root;
}

// The pointer returned is not an owning one: the object stays alive through the tree held in
// LastRoot, so a result must not be used after the next call. The cast's result goes out
// unchecked, and the callers assert that it is not null before using it.
TextBlok* ReadBack(const std::vector<uint8_t>& bytes) {
    LastRoot() = testing::ReadContainer("KVX5", bytes);
    return ObjectCast<TextBlok>(static_cast<MList*>(LastRoot().get())->At(8));
}

// A stored amount in thousandths as the store reports it (16.16, truncated).
Fixed FixedOfKernThousandths(int32_t thousandths) { return static_cast<Fixed>(int64_t{thousandths} * 65536 / 1000); }

class TextBlokTest : public testing::FreshRuntimeTest {
protected:
    // Quote style, hyphenation hook and case exceptions are set through free functions and do not
    // belong to a store, so a test that sets them would otherwise change the results of the tests
    // after it. A new test that touches another such setting has to reset it here as well.
    void TearDown() override {
        SetQuoteStyle(0);
        SetHyphenateWordHook(nullptr);
        for (int mode = 1; mode <= 5; ++mode)
            SetCaseExceptions(mode, false, {});
        testing::FreshRuntimeTest::TearDown();
    }
};

// ---- The record

TEST_F(TextBlokTest, RecordIsCharactersTableAndSpareAsHeld) {
    // The expected record is built unit by unit from the two amounts set here, then looked for in
    // the written bytes. A change of the stored layout therefore fails here even if reading and
    // writing still agree with each other.
    OPtr<TextBlok> t(NewTextBlok(u"AVAT"));
    t->SetAutoKern(0, Em(-0.08));
    t->SetManualKern(2, Em(0.05));
    const std::vector<KernEntry> entries = t->KernEntries();
    ASSERT_EQ(entries.size(), 2u);
    OPtr<MList> root = Holder(t.get());
    const std::vector<uint8_t> bytes = testing::WriteContainer("KVX5", root.get());
    const testing::ContainerTable table = testing::ReadContainerTable(bytes);
    const testing::ContainerTable::ClassEntry* cls = table.Find(404);
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->name, "TextBlok");
    const int32_t elems = t->GetElemCount();
    testing::Bytes expected;
    // The record starts with the element count and the character count, both 16-bit. After the
    // characters comes the table: a 0xF002 marker, three units per entry (position, automatic,
    // manual, in thousandths) and a second 0xF002. Here the entries are (0, -80, 0) and (2, 0,
    // 50).
    expected.U16(static_cast<uint32_t>(elems)).U16(4);
    for (char16_t c : std::u16string(u"AVAT"))
        expected.U16(c);
    expected.U16(0xF002).U16(0).U16(static_cast<uint16_t>(-80)).U16(0);
    expected.U16(2).U16(0).U16(50).U16(0xF002);
    // An element is two 16-bit units. Taken off are 4 characters, 2 markers and 2 entries of 3
    // units; what is left has to be written as zeros. Six elements would leave a spare of 0, the
    // least the assertion admits.
    const int32_t spare = elems * 2 - 4 - 2 - 6;
    ASSERT_GE(spare, 0);
    for (int32_t i = 0; i < spare; ++i)
        expected.U16(0);
    const auto at = std::search(table.records.begin(), table.records.end(), expected.data.begin(), expected.data.end());
    ASSERT_NE(at, table.records.end());

    TextBlok* read = ReadBack(bytes);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Chars(), u"AVAT");
    // The amount comes back from the stored thousandths, not from the value that was set:
    // Em(-0.08) put in -5243, and -80 thousandths read as -5242.
    EXPECT_EQ(read->KernAfter(0), static_cast<Fixed>(-80 * 65536 / 1000));
    EXPECT_EQ(read->KernAfter(2), static_cast<Fixed>(50 * 65536 / 1000));
    // Writing the store just read must give identical bytes, so reading may not change the element
    // count, the table or the spare units of a sound record.
    EXPECT_EQ(testing::WriteContainer("KVX5", LastRoot().get()), bytes);
}

// Stored tables are checked before use; a damaged one is dropped with its
// kerning, the characters stay. Each case patches the units after the
// characters of "ABCDE" (count 5) in a written record.
TEST_F(TextBlokTest, DamagedTablesAreDroppedOnReading) {
    // The tail replaces everything behind the characters, beginning with the unit where the first
    // marker belongs. When kept is true, both of the sound table's entries must survive; otherwise
    // none may.
    struct Case {
        const char* label;
        std::vector<uint16_t> tail;  // from the unit after the characters
        bool kept;
    };
    // Units between the markers go in threes: position, automatic, manual. With 5 characters the
    // last usable position is 3, since kerning needs a character after it, so 4 is already
    // refused. 0xFFFF stands for -1, as positions are signed 16-bit values. Positions must rise
    // strictly, which rules out both 3 before 1 and 1 twice.
    const std::vector<Case> cases = {
        {"sound", {0xF002, 1, 20, 0, 3, 5, 5, 0xF002}, true},
        {"position at the last character", {0xF002, 4, 20, 0, 0xF002}, false},
        {"position past the characters", {0xF002, 200, 20, 0, 0xF002}, false},
        {"negative position", {0xF002, 0xFFFF, 20, 0, 0xF002}, false},
        {"unsorted", {0xF002, 3, 20, 0, 1, 5, 0, 0xF002}, false},
        {"repeated position", {0xF002, 1, 20, 0, 1, 5, 0, 0xF002}, false},
        {"no end marker", {0xF002, 1, 20, 0, 2, 5, 0, 3, 1, 1}, false},
        {"no table", {0, 0, 0, 0, 0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        OPtr<TextBlok> t(NewTextBlok(u"ABCDE"));
        // Room for the longest tail: 5 characters + 10 units.
        t->SetAutoKern(0, Em(0.01));
        t->SetAutoKern(1, Em(0.01));
        t->SetAutoKern(2, Em(0.01));
        OPtr<MList> root = Holder(t.get());
        std::vector<uint8_t> bytes = testing::WriteContainer("KVX5", root.get());
        testing::Bytes head;
        head.U16(static_cast<uint32_t>(t->GetElemCount())).U16(5);
        for (char16_t ch : std::u16string(u"ABCDE"))
            head.U16(ch);
        // The record is found by its counts and characters, because its offset depends on what the
        // container writes before it.
        const auto at = std::search(bytes.begin(), bytes.end(), head.data.begin(), head.data.end());
        ASSERT_NE(at, bytes.end());
        size_t pos = static_cast<size_t>(at - bytes.begin()) + head.Size();
        ASSERT_LE(c.tail.size(), static_cast<size_t>(t->GetElemCount() * 2 - 5)) << c.label;
        // Every unit up to the end of the elements is overwritten, with zeros after the tail. This
        // matters for the case without an end marker: its tail fills units 0 to 9, and the end
        // marker of the original three entries stands at unit 10, where it would close the table
        // after all.
        for (size_t i = 0; i < static_cast<size_t>(t->GetElemCount() * 2 - 5); ++i) {
            const uint16_t v = i < c.tail.size() ? c.tail[i] : 0;
            // Units are stored high byte first.
            bytes[pos++] = static_cast<uint8_t>(v >> 8);
            bytes[pos++] = static_cast<uint8_t>(v);
        }
        TextBlok* read = ReadBack(bytes);
        ASSERT_NE(read, nullptr) << c.label;
        EXPECT_EQ(read->Chars(), u"ABCDE") << c.label;
        EXPECT_EQ(read->KernEntries().size(), c.kept ? 2u : 0u) << c.label;
        // Kerning lookups over the whole text stay inside the store.
        char16_t buffer[8];
        Fixed kern = -1;
        // Eight characters are asked of a text of five. The sound table's first entry sits after
        // character 1 and ends the run at 2 characters; with the table dropped nothing ends it
        // before the text does, and the run is 5.
        EXPECT_EQ(read->GetCharRun(0, buffer, 8, &kern), c.kept ? 2 : 5) << c.label;
        // The repaired store has both markers.
        read->SetAutoKern(3, Em(0.1));
        // (The sound table's manual 5 stays beside the new automatic 100.)
        EXPECT_EQ(read->KernAfter(3), static_cast<Fixed>((c.kept ? 105 : 100) * 65536 / 1000)) << c.label;
    }
}

// A record is patched into the older form and read back: the entry's units must vanish from the
// text, the later characters close up, and the entry's amount is not carried over.
TEST_F(TextBlokTest, OlderStoresWithInlineEntriesLoseTheirKerning) {
    // "AB" + inline entry + "C": count 6 (the entry's three units are counted).
    OPtr<TextBlok> t(NewTextBlok(u"ABCDEF"));
    OPtr<MList> root = Holder(t.get());
    std::vector<uint8_t> bytes = testing::WriteContainer("KVX5", root.get());
    testing::Bytes head;
    head.U16(static_cast<uint32_t>(t->GetElemCount())).U16(6);
    for (char16_t ch : std::u16string(u"ABCDEF"))
        head.U16(ch);
    const auto at = std::search(bytes.begin(), bytes.end(), head.data.begin(), head.data.end());
    ASSERT_NE(at, bytes.end());
    testing::Bytes patched;
    // The patch has the same eight units as the head it replaces, so it can be copied over in
    // place and no offset in the container moves. The count stays 6: A, B, the three units of the
    // entry and C.
    patched.U16(static_cast<uint32_t>(t->GetElemCount())).U16(6);
    for (uint16_t u : {uint16_t{'A'}, uint16_t{'B'}, uint16_t{0xF002}, uint16_t{30}, uint16_t{0}, uint16_t{'C'}})
        patched.U16(u);
    std::copy(patched.data.begin(), patched.data.end(), at);
    TextBlok* read = ReadBack(bytes);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Chars(), u"ABC");
    EXPECT_EQ(read->Length(), 3);
    EXPECT_TRUE(read->KernEntries().empty());
    // The element count belongs to the three characters left, not to the six units counted in the
    // record: 3 / 2 + 5 = 6.
    EXPECT_EQ(read->GetElemCount(), 3 / 2 + 5);
}

// The earlier builds wrote one element per character: the character and a
// 0 unit. Such a store reads as its characters.
TEST_F(TextBlokTest, StoresOfEarlierBuildsKeepTheirCharacters) {
    OPtr<TextBlok> t(NewTextBlok(u"Hello"));
    OPtr<MList> root = Holder(t.get());
    std::vector<uint8_t> bytes = testing::WriteContainer("KVX5", root.get());
    testing::Bytes head;
    head.U16(static_cast<uint32_t>(t->GetElemCount())).U16(5);
    const auto at = std::search(bytes.begin(), bytes.end(), head.data.begin(), head.data.end());
    ASSERT_NE(at, bytes.end());
    const size_t from = static_cast<size_t>(at - bytes.begin());
    // The old record ends after its 4 bytes of counts and 4 bytes per element. The whole span is
    // cut out, since the replacement has a different number of elements.
    const size_t end = from + head.Size() + static_cast<size_t>(t->GetElemCount()) * 4;
    testing::Bytes earlier;
    // Five elements for five characters: each character's element has a 0 as its second unit, so
    // the record takes 4 + 5 * 4 = 24 bytes.
    earlier.U16(5).U16(5);
    for (char16_t c : std::u16string(u"Hello"))
        earlier.U16(c).U16(0);
    std::vector<uint8_t> patched(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(from));
    patched.insert(patched.end(), earlier.data.begin(), earlier.data.end());
    patched.insert(patched.end(), bytes.begin() + static_cast<std::ptrdiff_t>(end), bytes.end());
    // The object table's offset moves with the record's new length.
    const testing::ContainerTable table = testing::ReadContainerTable(bytes);
    const auto shift = static_cast<int64_t>(patched.size()) - static_cast<int64_t>(bytes.size());
    const uint32_t offset = static_cast<uint32_t>(static_cast<int64_t>(table.tableOffset) + shift);
    // The place of the table offset is found by its value: the first 64 bytes are searched for
    // four bytes that read, high byte first, as the old offset. 0 doubles as the mark for not
    // found, which is what the assertion after the loop tests.
    size_t where = 0;
    for (size_t i = 0; i + 4 <= 64 && i + 4 <= patched.size(); ++i) {
        const uint32_t v = (uint32_t(patched[i]) << 24) | (uint32_t(patched[i + 1]) << 16) |
                           (uint32_t(patched[i + 2]) << 8) | patched[i + 3];
        if (v == table.tableOffset) {
            where = i;
            break;
        }
    }
    ASSERT_NE(where, 0u);
    // The new offset goes back high byte first: k = 0 takes the top byte with a shift of 24, k = 3
    // the lowest with a shift of 0.
    for (int k = 0; k < 4; ++k)
        patched[where + static_cast<size_t>(k)] = static_cast<uint8_t>(offset >> (24 - 8 * k));
    TextBlok* read = ReadBack(patched);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Chars(), u"Hello");
    EXPECT_TRUE(read->KernEntries().empty());
}

// The character count must fit into the elements that the record claims to have. A larger one has
// to raise while the container is read, before characters could be taken from beyond the record.
TEST_F(TextBlokTest, CountsBeyondTheElementsAreRefused) {
    OPtr<TextBlok> t(NewTextBlok(u"ABC"));
    OPtr<MList> root = Holder(t.get());
    std::vector<uint8_t> bytes = testing::WriteContainer("KVX5", root.get());
    testing::Bytes head;
    head.U16(static_cast<uint32_t>(t->GetElemCount())).U16(3).U16('A');
    const auto at = std::search(bytes.begin(), bytes.end(), head.data.begin(), head.data.end());
    ASSERT_NE(at, bytes.end());
    // The elements hold two units each, so twice their number plus one is the smallest count that
    // cannot fit; 0xFFFF is the largest a 16-bit field can express.
    for (uint16_t count : {uint16_t{0xFFFF}, static_cast<uint16_t>(t->GetElemCount() * 2 + 1)}) {
        std::vector<uint8_t> bad = bytes;
        // The count is the second unit of the record, so its high byte is 2 bytes past the start
        // and its low byte 3.
        bad[static_cast<size_t>(at - bytes.begin()) + 2] = static_cast<uint8_t>(count >> 8);
        bad[static_cast<size_t>(at - bytes.begin()) + 3] = static_cast<uint8_t>(count);
        // CodeOf answers 1 when nothing was raised, as the accepted insertion in
        // StorePastTheLimitRaisesAndStaysUnchanged shows. Any other answer counts as a refusal
        // here.
        EXPECT_NE(testing::CodeOf([&] { testing::ReadContainer("KVX5", bad); }), 1) << count;
    }
}

// ---- Kerning rules

TEST_F(TextBlokTest, KerningTableRules) {
    OPtr<TextBlok> t(NewTextBlok(u"WAVE"));
    // After the last character (and outside the text): ignored.
    t->SetAutoKern(3, Em(0.1));
    t->SetManualKern(3, Em(0.1));
    t->SetAutoKern(-1, Em(0.1));
    EXPECT_TRUE(t->KernEntries().empty());
    // Automatic 0 without manual removes the entry.
    t->SetAutoKern(1, Em(-0.07));
    ASSERT_EQ(t->KernEntries().size(), 1u);
    t->SetAutoKern(1, 0);
    EXPECT_TRUE(t->KernEntries().empty());
    // A manual amount making the total equal the automatic keeps an entry
    // with manual 0.
    t->SetAutoKern(1, Em(-0.07));
    // The manual setter takes the total wanted, not the manual part. The table keeps the
    // difference: a total of -100 over an automatic -70 is stored as manual -30.
    t->SetManualKern(1, Em(-0.1));
    ASSERT_EQ(t->KernEntries().size(), 1u);
    EXPECT_EQ(t->KernEntries()[0].automatic, -70);
    EXPECT_EQ(t->KernEntries()[0].manual, -30);
    t->SetManualKern(1, Em(-0.07));
    ASSERT_EQ(t->KernEntries().size(), 1u);
    EXPECT_EQ(t->KernEntries()[0].manual, 0);
    // The manual setter keeps an entry with both amounts 0.
    t->SetManualKern(1, 0);
    t->SetAutoKern(1, Em(-0.07));
    // A total of 0 over the automatic -70 is stored as manual 70. The entry therefore stays in the
    // table although the two parts add up to no kerning.
    t->SetManualKern(1, 0);
    ASSERT_EQ(t->KernEntries().size(), 1u);
    EXPECT_EQ(t->KernAfter(1), 0);
    // Inserting before a kerned character moves its entry.
    t->SetManualKern(1, Em(0.2));
    // Two characters inserted at 0 shift each later position by 2, so the entry after A goes from
    // 1 to 3.
    t->ReplaceChars(0, 0, u"xy", 2);
    EXPECT_EQ(t->Chars(), u"xyWAVE");
    ASSERT_EQ(t->KernEntries().size(), 1u);
    EXPECT_EQ(t->KernEntries()[0].position, 3);
    // Deleting the kerned character removes its entry.
    t->ReplaceChars(3, 1, nullptr, 0);
    EXPECT_EQ(t->Chars(), u"xyWVE");
    EXPECT_TRUE(t->KernEntries().empty());
    // Deleting the last character drops kerning that would follow it.
    t->SetAutoKern(3, Em(0.1));
    t->ReplaceChars(4, 1, nullptr, 0);
    EXPECT_TRUE(t->KernEntries().empty());
}

TEST_F(TextBlokTest, KerningManyPositionsAtOnceIsKerningThemOneByOne) {
    // Seeded stores with manual and automatic entries: the batch gives the
    // table, the runs and the kerning after each character that setting
    // the amounts one by one gives.
    std::mt19937 rng(129);
    for (int trial = 0; trial < 60; ++trial) {
        const int32_t n = 2 + static_cast<int32_t>(rng() % 300);
        std::u16string chars;
        for (int32_t i = 0; i < n; ++i)
            chars.push_back(static_cast<char16_t>(u'A' + rng() % 26));
        OPtr<TextBlok> one(NewTextBlok(chars));
        OPtr<TextBlok> batch(NewTextBlok(chars));
        // The same start for both.
        for (int32_t k = 0; k < n / 4; ++k) {
            // The position can be the last character, n - 1, where both setters ignore the call.
            // Odd rounds set a total by hand and even ones an automatic amount, so the starting
            // tables hold entries of both kinds.
            const int32_t p = static_cast<int32_t>(rng() % static_cast<uint32_t>(n));
            const Fixed amount = static_cast<Fixed>(rng() % 20000) - 10000;
            for (TextBlok* t : {one.get(), batch.get()})
                (k % 2 ? t->SetManualKern(p, amount) : t->SetAutoKern(p, amount));
        }
        std::vector<std::pair<int32_t, Fixed>> amounts;
        // Positions run from one before the text to one past it, in rising order and each at most
        // once. Those outside the text or at its last character must be ignored by the batch just
        // as by the single calls, and do not make it answer false.
        for (int32_t p = -1; p <= n; ++p)
            if (rng() % 3) {
                // About a quarter of the amounts are 0, so the batch also has to remove entries,
                // or keep them where a manual part remains, while it adds and changes others.
                const Fixed amount = rng() % 4 == 0 ? 0 : static_cast<Fixed>(rng() % 20000) - 10000;
                amounts.emplace_back(p, amount);
                one->SetAutoKern(p, amount);
            }
        EXPECT_TRUE(batch->SetAutoKerning(amounts)) << trial;
        const std::vector<blok::KernEntry> a = one->KernEntries(), b = batch->KernEntries();
        ASSERT_EQ(a.size(), b.size()) << trial;
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].position, b[i].position) << trial;
            EXPECT_EQ(a[i].automatic, b[i].automatic) << trial;
            EXPECT_EQ(a[i].manual, b[i].manual) << trial;
        }
        for (int32_t p = 0; p < n; ++p) {
            EXPECT_EQ(batch->KernAfter(p), one->KernAfter(p)) << trial << " at " << p;
            Fixed k1 = 0, k2 = 0;
            // A null buffer asks only for the length and the kerning. Starting at every position
            // checks that the search for the next entry works from inside a run as well as from
            // its start.
            EXPECT_EQ(batch->GetCharRun(p, nullptr, n - p, &k2), one->GetCharRun(p, nullptr, n - p, &k1));
            EXPECT_EQ(k2, k1);
        }
    }
}

TEST_F(TextBlokTest, AFullKerningTableTakesNoNewEntries) {
    // 30,000 characters, a pair after every one: the table holds what its
    // limit allows, from the start, and the store stays whole.
    const std::u16string chars(30000, u'A');
    OPtr<TextBlok> t(NewTextBlok(chars));
    std::vector<std::pair<int32_t, Fixed>> amounts;
    for (int32_t p = 0; p + 1 < 30000; ++p)
        amounts.emplace_back(p, -kFixedOne / 10);
    // The answer is false because some of the 29,999 pairs found no room; the pairs that did fit
    // are kept, not rolled back.
    EXPECT_FALSE(t->SetAutoKerning(amounts));
    const std::vector<blok::KernEntry> entries = t->KernEntries();
    // Two units of the limit go to the markers and three to each entry.
    EXPECT_EQ(static_cast<int32_t>(entries.size()), (blok::kMaxTableUnits - 2) / 3);
    // The pairs were offered for positions 0, 1, 2 and so on. If the last entry's position is the
    // number of entries less one, the table took them from the start without a gap.
    EXPECT_EQ(entries.back().position, static_cast<int16_t>(entries.size() - 1));
    EXPECT_EQ(t->Chars(), chars);
    // One tenth negated is -6553 in 16.16, a little short of -100 thousandths. That -100 comes
    // back shows that the store rounds to the nearest thousandth when an amount is set, instead of
    // cutting to -99.
    EXPECT_EQ(t->KernAfter(0), FixedOfKernThousandths(-100));
    EXPECT_EQ(t->KernAfter(static_cast<int32_t>(entries.size())), 0);
    // Changing and removing existing entries still works.
    EXPECT_TRUE(t->SetAutoKerning({{0, 0}, {1, -kFixedOne / 5}}));
    EXPECT_EQ(t->KernAfter(0), 0);
    EXPECT_EQ(t->KernAfter(1), FixedOfKernThousandths(-200));
}

TEST_F(TextBlokTest, RunsStopAfterKerning) {
    OPtr<TextBlok> t(NewTextBlok(u"ABCDEFG"));
    t->SetAutoKern(2, Em(-0.05));
    t->SetManualKern(4, Em(0.25));
    char16_t buffer[16] = {};
    Fixed kern = 0;
    // The run includes the kerned character: an entry after character 2 gives the 3 characters 0
    // to 2, and the amount reported belongs after the last of them. A caller goes on at offset 3.
    EXPECT_EQ(t->GetCharRun(0, buffer, 16, &kern), 3);
    EXPECT_EQ(std::u16string(buffer, 3), u"ABC");
    EXPECT_EQ(kern, -50 * 65536 / 1000);
    EXPECT_EQ(t->GetCharRun(3, buffer, 16, &kern), 2);
    EXPECT_EQ(kern, 250 * 65536 / 1000);
    EXPECT_EQ(t->GetCharRun(5, buffer, 16, &kern), 2);
    EXPECT_EQ(kern, 0);
    // Without kerning asked: everything requested.
    EXPECT_EQ(t->GetCharRun(0, buffer, 16), 7);
    // The limit of 2 ends the run before the kerned character 2, so its amount must not be
    // reported yet.
    EXPECT_EQ(t->GetCharRun(0, buffer, 2, &kern), 2);
    EXPECT_EQ(kern, 0);
    EXPECT_EQ(t->GetCharRun(9, buffer, 2, &kern), 0);
    EXPECT_EQ(t->GetCharRun(-1, buffer, 2, &kern), 0);
}

TEST_F(TextBlokTest, AppendCarriesTheOtherTable) {
    OPtr<TextBlok> a(NewTextBlok(u"To"));
    a->SetAutoKern(0, Em(-0.09));
    OPtr<TextBlok> b(NewTextBlok(u"AVo"));
    b->SetAutoKern(0, Em(-0.08));
    b->SetManualKern(1, Em(0.03));
    // Positions of the appended table move up by the length of the receiving text: with "To" in
    // front, 0 becomes 2 and 1 becomes 3. The receiver's own entries stay where they are.
    a->AppendFrom(*b);
    EXPECT_EQ(a->Chars(), u"ToAVo");
    const std::vector<KernEntry> e = a->KernEntries();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].position, 0);
    EXPECT_EQ(e[1].position, 2);
    EXPECT_EQ(e[1].automatic, -80);
    EXPECT_EQ(e[2].position, 3);
    EXPECT_EQ(e[2].manual, 30);
}

// Seeded random edits against a plain model: a string and a map from
// position to (automatic, manual).
TEST_F(TextBlokTest, RandomEditsAgreeWithAModel) {
    // The fixed seed makes every run repeat the same edits, so the round and step printed on
    // failure are enough to find the edit that went wrong.
    std::mt19937 rng(9420);
    for (int round = 0; round < 40; ++round) {
        OPtr<TextBlok> t(NewTextBlok());
        std::u16string text;
        std::map<int32_t, std::pair<int32_t, int32_t>> kern;
        for (int step = 0; step < 120; ++step) {
            const int op = static_cast<int>(rng() % 4);
            const auto len = static_cast<int32_t>(text.size());
            // A text shorter than 2 has no position that can be kerned, so it is edited instead.
            // Of the other operations, 1 sets an automatic amount, and 2 and 3 both set a manual
            // one.
            if (op == 0 || len < 2) {
                const int32_t at = static_cast<int32_t>(rng() % static_cast<uint32_t>(len + 1));
                const int32_t remove = static_cast<int32_t>(rng() % 4);
                // The model clamps the removal to what the text has left, while the store is given
                // the unclamped count and has to do the same by itself.
                const int32_t removed = std::min(remove, len - at);
                std::u16string ins;
                for (uint32_t i = rng() % 6; i > 0; --i)
                    ins.push_back(static_cast<char16_t>('a' + rng() % 26));
                if (removed == 0 && ins.empty())
                    continue;
                t->ReplaceChars(at, remove, ins.data(), static_cast<int32_t>(ins.size()));
                text.replace(static_cast<size_t>(at), static_cast<size_t>(removed), ins);
                const int32_t d = static_cast<int32_t>(ins.size()) - removed;
                std::map<int32_t, std::pair<int32_t, int32_t>> moved;
                for (const auto& [p, v] : kern) {
                    // An entry is dropped when its shift takes it in front of the edit, not simply
                    // because its character was replaced. Replacing 3 characters at 4 by 2 gives d
                    // = -1: the entry at 4 would go to 3 and is dropped, while those at 5 and 6 go
                    // to 4 and 5. Kept entries cannot collide, since all positions from the edit
                    // on shift by the same amount.
                    int32_t np = p >= at ? p + d : p;
                    if (p >= at && np < at)
                        continue;
                    // After the edit an entry may have ended up on the last character, where
                    // nothing follows that it could kern.
                    if (np >= static_cast<int32_t>(text.size()) - 1)
                        continue;
                    moved[np] = v;
                }
                kern = moved;
            } else {
                const int32_t p = static_cast<int32_t>(rng() % static_cast<uint32_t>(len));
                const int32_t amount = static_cast<int32_t>(rng() % 5) * 25 - 50;
                // The division cuts toward zero, so -25 thousandths become -1638, which is only
                // about -24.99. The model keeps the whole -25 and relies on the store rounding to
                // the nearest thousandth.
                const Fixed f = static_cast<Fixed>(static_cast<int64_t>(amount) * 65536 / 1000);
                if (op == 1) {
                    t->SetAutoKern(p, f);
                    if (p < len - 1) {
                        auto it = kern.find(p);
                        if (it != kern.end()) {
                            it->second.first = amount;
                            // Setting an automatic 0 removes the entry only if there is no manual
                            // part. The manual branch below has no such removal: a total equal to
                            // the automatic amount leaves an entry with manual 0.
                            if (amount == 0 && it->second.second == 0)
                                kern.erase(it);
                        } else if (amount != 0) {
                            kern[p] = {amount, 0};
                        }
                    }
                } else {
                    t->SetManualKern(p, f);
                    if (p < len - 1) {
                        auto it = kern.find(p);
                        if (it != kern.end())
                            it->second.second = amount - it->second.first;
                        else if (amount != 0)
                            kern[p] = {0, amount};
                    }
                }
            }
            ASSERT_EQ(t->Chars(), text) << round << "/" << step;
            const std::vector<KernEntry> e = t->KernEntries();
            ASSERT_EQ(e.size(), kern.size()) << round << "/" << step;
            size_t i = 0;
            // The map goes through its keys in rising order, and the table has to be sorted the
            // same way, so the two can be compared entry by entry.
            for (const auto& [p, v] : kern) {
                EXPECT_EQ(e[i].position, p);
                EXPECT_EQ(e[i].automatic, v.first);
                EXPECT_EQ(e[i].manual, v.second);
                ++i;
            }
        }
        // The record read back holds the same store.
        OPtr<MList> root = Holder(t.get());
        TextBlok* read = ReadBack(testing::WriteContainer("KVX5", root.get()));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->Chars(), text);
        EXPECT_EQ(read->KernEntries().size(), kern.size());
    }
}

TEST_F(TextBlokTest, StorePastTheLimitRaisesAndStaysUnchanged) {
    OPtr<TextBlok> t(NewTextBlok(std::u16string(32740, u'a')));
    t->SetAutoKern(5, Em(0.1));
    const std::u16string ten(10, u'b');
    // 32740 + 10 characters + 2 markers + one entry = 32755 units.
    EXPECT_EQ(testing::CodeOf([&] { t->ReplaceChars(0, 0, ten.data(), 10); }), -108);
    // The refused insertion must leave no trace: length and kerning are as before, so the size has
    // to be checked before anything is moved.
    EXPECT_EQ(t->Length(), 32740);
    EXPECT_EQ(t->KernEntries().size(), 1u);
    // Five characters make 32740 + 5 + 2 + 3 = 32750 units, which still fits. Creating a store
    // goes through the same limit: 32751 characters are refused even without any kerning.
    EXPECT_EQ(testing::CodeOf([&] { t->ReplaceChars(0, 0, ten.data(), 5); }), 1);
    EXPECT_EQ(t->Length(), 32745);
    EXPECT_EQ(testing::CodeOf([&] { NewTextBlok(std::u16string(32751, u'a')); }), -108);
}

// ---- Segments and breaks

TEST_F(TextBlokTest, SegmentLengths) {
    struct Case {
        const char16_t* text;
        int32_t offset;
        int32_t length;
        char16_t breakChar;
    };
    // The length includes the break character: "one " is 4. A segment that reaches the end of the
    // text counts one more and reports 13, so "two" is 4 and an empty text 1. A closing tab leaves
    // that end as a segment of its own, while 0x0B takes it in and gives 5. 0x1F is reported as
    // the soft hyphen 173, and the no-break space 0xA0 does not break.
    const std::vector<Case> cases = {
        {u"one two", 0, 4, 32},      {u"one two", 4, 4, 13},  {u"one\t", 0, 4, 9},
        {u"one\t", 4, 1, 13},        {u"one\x0B", 0, 5, 11},  {u"one\x1Ftwo", 0, 4, 173},
        {u"well-known", 0, 5, 45},   {u"", 0, 1, 13},         {u"a\x2014z", 0, 2, 0x2014},
        {u"end ", 0, 5, 13},         {u"a\xA0z", 0, 4, 13},
    };
    for (const Case& c : cases) {
        OPtr<TextBlok> t(NewTextBlok(c.text));
        char16_t b = 0;
        EXPECT_EQ(t->SegmentLength(c.offset, &b), c.length) << std::string(c.text, c.text + 0) << c.offset;
        EXPECT_EQ(b, c.breakChar) << c.offset;
    }
    OPtr<TextBlok> t(NewTextBlok(u"alpha beta-gamma"));
    char16_t b = 0;
    // The hyphen is character 10, so the answer 11 is the length up to and including it. The first
    // 5 characters hold no break, and the answer is then the whole 5.
    EXPECT_EQ(t->LastBreakBefore(0, 16, &b), 11);
    EXPECT_EQ(b, 45);
    EXPECT_EQ(t->LastBreakBefore(0, 5, &b), 5);
    // The second argument is a count, not an end: 4 characters from 3 reach the space at 5, while
    // 5 characters from 0 stop just before it. The last range runs past the text and is still
    // answered for the part inside.
    EXPECT_TRUE(t->HasBreakIn(3, 4));
    EXPECT_FALSE(t->HasBreakIn(0, 5));
    EXPECT_TRUE(t->HasBreakIn(10, 10));
}

TEST_F(TextBlokTest, WordsAndGaps) {
    OPtr<TextBlok> t(NewTextBlok(u"say he\xADllo  there"));
    struct Case {
        int32_t index;
        int32_t start;
        int32_t length;
    };
    // A soft hyphen belongs to its word, so index 5 gives the 6 characters from 4. An index on a
    // space gives the run of spaces, here 2 from 10. Indexes outside the text are taken to the
    // nearest end: 99 gives the last word and -3 the first.
    for (const Case& c : std::vector<Case>{{0, 0, 3}, {5, 4, 6}, {10, 10, 2}, {14, 12, 5}, {99, 12, 5}, {-3, 0, 3}}) {
        int32_t s = -1;
        int32_t n = -1;
        t->WordAt(c.index, &s, &n);
        EXPECT_EQ(s, c.start) << c.index;
        EXPECT_EQ(n, c.length) << c.index;
    }
    int32_t soft = 0;
    int32_t cjk = 0;
    EXPECT_EQ(t->CountWordGaps(0, t->Length(), &soft, &cjk), 4);
    EXPECT_EQ(soft, 1);
    EXPECT_EQ(cjk, 0);
    EXPECT_EQ(t->CountSoftHyphens(0, 100), 1);
    OPtr<TextBlok> empty(NewTextBlok());
    int32_t s = -1;
    int32_t n = -1;
    empty->WordAt(3, &s, &n);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(n, 0);
}

// ---- Hyphenation

// The dictionary of these tests: a few words and where they break.
void TestDictionary(const uint8_t* word, int32_t length, uint8_t* marks) {
    const std::string w(reinterpret_cast<const char*>(word), static_cast<size_t>(length));
    // A mark at i allows a break after letter i, counted from 0: 1 gives "hy-", 5 "hyphen-", 6
    // "hyphena-" and 7 "hyphenat-". The word is compared exactly, so a lookup succeeds only if
    // quotes and soft hyphens were taken out first.
    if (w == "hyphenation") {
        for (int i : {1, 5, 7})  // hy-phen-a-tion
            marks[i] = 1;
        marks[6] = 1;
    } else if (w.size() >= 20 && w.find_first_not_of('a') == std::string::npos) {
        // Marks every second letter and leaves the last one out, which makes the number of points
        // easy to predict for a word of any length.
        for (int32_t i = 1; i < length - 1; i += 2)
            marks[i] = 1;
    }
}

TEST_F(TextBlokTest, HyphenPoints) {
    SetHyphenateWordHook(TestDictionary);
    int16_t points[200] = {};
    struct Case {
        const char16_t* text;
        int32_t offset;
        bool caps;
        std::vector<int16_t> expected;
    };
    // Points count from the offset, not from the start of the word. A soft hyphen in the text
    // appears as its own index, negated, and replaces the dictionary's break next to it: with one
    // at 2, point 1 is gone and 5, 6, 7 move to 6, 7, 8. From offset 6 the mark at 6 would leave
    // one letter before the break and is dropped; the one at 7 becomes 1.
    const std::vector<Case> cases = {
        {u"hyphenation", 0, false, {1, 5, 6, 7}},
        {u"\"hyphenation\"", 0, false, {2, 6, 7, 8}},
        {u"hy\xADphenation", 0, false, {-2, 6, 7, 8}},
        {u"Hyphenation", 0, true, {}},
        {u"-hyphenation", 1, false, {}},
        {u"hyphe\x1Fnation", 0, false, {-5}},
        // The rest of a word keeps the word's own points, two of its
        // letters at least before each: "phenation" from "hyphenation".
        {u"hyphenation", 2, false, {3, 4, 5}},
        {u"hyphenation", 6, false, {1}},
        {u"hyphenation", 7, false, {}},
        {u"an hyphenation", 5, false, {3, 4, 5}},
        {u"a-hyphenation", 4, false, {}},
    };
    for (const Case& c : cases) {
        OPtr<TextBlok> t(NewTextBlok(c.text));
        const int32_t n = t->FindHyphenPoints(c.offset, t->Length(), points, 200, c.caps);
        EXPECT_EQ(std::vector<int16_t>(points, points + n), c.expected) << c.offset << c.caps;
    }
    // Only the first 127 letters of a long word are hyphenated.
    OPtr<TextBlok> t(NewTextBlok(std::u16string(300, u'a')));
    const int32_t n = t->FindHyphenPoints(0, 300, points, 200, false);
    ASSERT_GT(n, 0);
    EXPECT_LT(points[n - 1], 127);
    // The dictionary sees 127 letters and marks 1, 3 and so on up to 125, which makes 63 points.
    EXPECT_EQ(n, 63);
    // Without a dictionary nothing is marked.
    SetHyphenateWordHook(nullptr);
    OPtr<TextBlok> h(NewTextBlok(u"hyphenation"));
    EXPECT_EQ(h->FindHyphenPoints(0, 11, points, 200, false), 0);
}

// ---- Quotes and case

TEST_F(TextBlokTest, QuotesFollowTheStyle) {
    struct Case {
        int32_t style;
        const char16_t* text;
        const char16_t* expected;
    };
    // A quote opens at the start of the text, after a space or after another opening quote, and
    // closes elsewhere. That is why the one after a parenthesis becomes a closing quote in style
    // 0.
    const std::vector<Case> cases = {
        {0, u"say 'hi' \"x\"", u"say \x2018hi\x2019 \x201Cx\x201D"},
        {1, u"'a'", u"\x2019" u"a\x2019"},
        {2, u"'a' \"b\"", u",a\x2018 \x201E" u"b\x201C"},
        {3, u"'a'", u",a\x2019"},
        {4, u"\"a\" 'b'", u"\xAB" u"a\xBB \x2039" u"b\x203A"},
        {5, u"\"a\"", u"\xBB" u"a\xAB"},
        {0, u" \"'a'\" ", u" \x201C\x2018" u"a\x2019\x201D "},
        {0, u"(\"a\")", u"(\x201D" u"a\x201D)"},
        {9, u"'a'", u"\x2018" u"a\x2019"},  // an unknown style keeps the table
    };
    for (const Case& c : cases) {
        // Style 0 is set first so that the unknown style 9 is tested against a known table.
        // Without it the case would keep the table of whichever style ran before it.
        SetQuoteStyle(0);
        SetQuoteStyle(c.style);
        OPtr<TextBlok> t(NewTextBlok(c.text));
        EXPECT_TRUE(t->ConvertQuotes(0, t->Length())) << c.style;
        EXPECT_EQ(t->Chars(), c.expected) << c.style;
    }
    SetQuoteStyle(0);
    OPtr<TextBlok> t(NewTextBlok(u"it's"));
    // The answer tells whether anything was converted: true for the apostrophe in "it's", false
    // further down for a text without quotes.
    EXPECT_TRUE(t->ConvertQuotes(0, 4));
    EXPECT_EQ(QuoteForTyping('\''), 0x2019);
    EXPECT_EQ(QuoteForTyping('a'), u'a');
    OPtr<TextBlok> plain(NewTextBlok(u"none"));
    EXPECT_FALSE(plain->ConvertQuotes(0, 4));
}

TEST_F(TextBlokTest, CaseChanges) {
    struct Case {
        int32_t mode;
        const char16_t* text;
        const char16_t* expected;
    };
    // Mode 4 raises the first letter of each word and lowers the rest. Neither a hyphen nor an
    // apostrophe begins a new word, hence "Well-known" and "Cat's". Mode 5 does the same once per
    // sentence, with a full stop or question mark ending one.
    const std::vector<Case> cases = {
        {1, u"\xE9t\xE9 d'or \x1C6", u"\xC9T\xC9 D'OR \x1C4"},
        {2, u"\xC9T\xC9 \x178", u"\xE9t\xE9 \xFF"},
        {4, u"the well-known CAT's tale", u"The Well-known Cat's Tale"},
        {5, u"first one. second ONE? yes", u"First one. Second one? Yes"},
    };
    for (const Case& c : cases) {
        OPtr<TextBlok> t(NewTextBlok(c.text));
        t->ChangeCase(0, t->Length(), c.mode);
        EXPECT_EQ(t->Chars(), c.expected) << c.mode;
    }
    // Words on the list are left exactly as the text has them, and they match without regard to
    // case: "nasa" is found through "NASA" but is not raised to it. The exception also holds for
    // the first word of the text.
    SetCaseExceptions(4, true, {u"of", u"the", u"NASA"});
    OPtr<TextBlok> t(NewTextBlok(u"the lord of the nasa rings"));
    t->ChangeCase(0, 100, 4);
    EXPECT_EQ(t->Chars(), u"the Lord of the nasa Rings");
    OPtr<TextBlok> other(NewTextBlok(u"the lord of the nasa rings"));
    int32_t start = 0;
    int32_t length = 0;
    // The range spans from the first difference to the last, unchanged text between them included:
    // the L at 4 to the R at 21 makes 18 characters.
    ASSERT_TRUE(t->FindChangedRange(*other, 0, 100, &start, &length));
    EXPECT_EQ(start, 4);
    EXPECT_EQ(length, 18);
    EXPECT_FALSE(t->FindChangedRange(*t, 0, 100, &start, &length));
}

TEST_F(TextBlokTest, BytesAndTrimming) {
    OPtr<TextBlok> t(NewTextBlok(u"caf\xE9 so\xAD" u"ft \x2014  \t"));
    uint8_t buffer[32] = {};
    int32_t consumed = 0;
    const int32_t n = t->GetBytes(0, t->Length(), buffer, 32, false, 0, &consumed);
    EXPECT_EQ(consumed, t->Length());
    // The soft hyphen is read but yields no byte, so 15 characters give 14 bytes and everything
    // after it lies one place lower: the f at index 8 is in buffer[7].
    EXPECT_EQ(n, t->Length() - 1);
    EXPECT_EQ(buffer[3], 0xE9);
    EXPECT_EQ(buffer[5], 's');
    EXPECT_EQ(buffer[6], 'o');
    EXPECT_EQ(buffer[7], 'f');
    // The buffer size ends the conversion here, and consumed tells the caller how far the text was
    // read, so that it can go on from there.
    EXPECT_EQ(t->GetBytes(0, 100, buffer, 3, false, 0, &consumed), 3);
    EXPECT_EQ(consumed, 3);
    t->TrimTrailingSpaces();
    EXPECT_EQ(t->Chars(), u"caf\xE9 so\xAD" u"ft \x2014");
    int32_t at = 0;
    EXPECT_TRUE(t->FindChar(&at, 0x2014));
    EXPECT_EQ(at, 11);
    EXPECT_TRUE(t->ContainsChar(0xAD));
    EXPECT_FALSE(t->ContainsChar(u'z'));
    t->SetCharAt(0, u'C');
    t->SetCharAt(99, u'x');
    EXPECT_EQ(t->Chars()[0], u'C');
}

}  // namespace
}  // namespace iw::text_blok_test
