/*
 * Exercises VDict, a table of integer and object values looked up by tag id, through its own
 * methods and the PutTag and GetTag helpers. The tests hold their objects in OPtr locals, so an
 * expected reference count is the sum of those handles and the holds the dictionaries have taken.
 * The bulk routes (PutTags, PutTagList, AppendTags, MergeTags) are checked for order, count,
 * capacity and ownership, since they differ from single puts in each of these. Later tests cover
 * string reads, deep copies, a reference cycle and the redraw hook, which is shared state and has
 * to be put back.
 */
#include "Core/Object/VDict.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"

namespace iw {
namespace {

class VDictTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    // GoogleTest calls this after the test body has returned, so the OPtr locals have released
    // their objects before the reset.
    void TearDown() override { Runtime::Get().Reset(); }
};

TEST_F(VDictTest, TagsStaySortedAndUnique) {
    OPtr<VDict> d = NewVDict();
    // The ids go in unsorted, so the ascending order expected below cannot come from insertion
    // order.
    for (TagId id : {TagId{3611}, TagId{1603}, TagId{3620}, TagId{1627}})
        PutTagInt(d.get(), id, id);
    // Putting an id that is present replaces its value: the count stays 4 and 1603 reads 7
    // afterwards.
    PutTagInt(d.get(), 1603, 7);
    EXPECT_EQ(d->Count(), 4);
    std::vector<TagId> ids;
    for (int32_t i = 0; i < d->TagCount(); ++i)
        ids.push_back(d->GetTagAt(i, nullptr));
    EXPECT_EQ(ids, (std::vector<TagId>{1603, 1627, 3611, 3620}));
    EXPECT_EQ(GetTagInt(d.get(), 1603), 7);
    // A missing id reads as 0, the same as a stored 0; HasTag is what tells them apart.
    EXPECT_EQ(GetTagInt(d.get(), 9999), 0);
    d->RemoveTag(1627);
    // Removing an absent id does nothing, so the two calls take the count from 4 to 3, not to 2.
    d->RemoveTag(1627);
    EXPECT_EQ(d->Count(), 3);
}

TEST_F(VDictTest, StorageGrowsBy25) {
    OPtr<VDict> d = NewVDict();
    // Ids 3, 11, ... 195 fill the 25 slots exactly; the next put, id 203, is the one that has to
    // grow the storage.
    for (int i = 0; i < 25; ++i)
        PutTagInt(d.get(), static_cast<TagId>(8 * i + 3), i);
    EXPECT_EQ(d->Capacity(), 25);
    PutTagInt(d.get(), 8 * 25 + 3, 25);
    EXPECT_EQ(d->Capacity(), 50);
}

TEST_F(VDictTest, ObjectValuesAreRetained) {
    OPtr<VDict> d = NewVDict();
    OPtr<MString> a = NewMString("a");
    OPtr<MString> b = NewMString("b");
    PutTagObject(d.get(), tag::kFill, a.get());
    // One reference is the test's handle and the other is the dictionary's.
    EXPECT_EQ(a->GetRefCount(), 2);
    PutTagObject(d.get(), tag::kFill, a.get());  // the same object again
    // Storing the object already in the slot must balance its retain and release; a missing
    // release would give 3 here.
    EXPECT_EQ(a->GetRefCount(), 2);
    PutTagObject(d.get(), tag::kFill, b.get());
    // Replacing the value gives up the dictionary's hold on a, from 2 to 1, and takes one on b.
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(GetTagObject(d.get(), tag::kFill), b.get());
    // An integer whose bits look like a pointer is never retained.
    PutTagInt(d.get(), 1603, 0x1234);
    OPtr<VDict> copy = static_cast<VDict*>(d->Clone());
    // Clone shares object values and retains them: b is held by the test, d and the copy. Dropping
    // d then gives back just its own hold.
    EXPECT_EQ(b->GetRefCount(), 3);
    d.reset();
    EXPECT_EQ(b->GetRefCount(), 2);
}

TEST_F(VDictTest, TagStates) {
    OPtr<VDict> d = NewVDict();
    OPtr<MString> cached = NewMString("c");
    PutTagObject(d.get(), tag::kCachedObject, cached.get());
    PutTagInt(d.get(), 1603, 1);
    // The two stored entries report different states, 7 and 15, while 0 stands for an id that is
    // not in the table, in step with HasTag.
    EXPECT_EQ(d->TagState(tag::kCachedObject), 7);
    EXPECT_EQ(d->TagState(1603), 15);
    EXPECT_EQ(d->TagState(1627), 0);
    EXPECT_TRUE(HasTag(d.get(), 1603));
    EXPECT_FALSE(HasTag(d.get(), 1627));
}

// The dictionary's ids and values in table order.
std::vector<std::pair<TagId, int32_t>> IntEntries(const VDict* d) {
    std::vector<std::pair<TagId, int32_t>> out;
    for (int32_t i = 0; i < d->TagCount(); ++i) {
        TagValue v;
        const TagId id = d->GetTagAt(i, &v);
        // AsInt is applied to each value, so pass only dictionaries whose entries are all
        // integers. The merge test removes its object entry before calling this.
        out.emplace_back(id, v.AsInt());
    }
    return out;
}

TEST_F(VDictTest, PutTagsAddsInOneStepAndSkipsIdZero) {
    OPtr<VDict> d = NewVDict();
    PutTagInt(d.get(), 1603, 1);
    OPtr<MString> s = NewMString("s");
    // Three of the four pairs have a usable id, so the count goes from 1 to 4, while the capacity
    // is sized for all four pairs and becomes 5.
    const std::vector<std::pair<TagId, TagValue>> pairs = {
        {3620, TagValue::Int(12)}, {0, TagValue::Int(99)}, {1627, TagValue::Int(5)}, {849, TagValue::Obj(s.get())}};
    EXPECT_TRUE(d->PutTags(static_cast<int32_t>(pairs.size()), pairs.data()));
    EXPECT_EQ(d->Count(), 4);
    EXPECT_EQ(d->Capacity(), 1 + 4);  // resized to exactly count + n
    // SavedCount is not the same as Count: one of the four stored entries is left out of it.
    EXPECT_EQ(d->SavedCount(), 3);
    EXPECT_EQ(s->GetRefCount(), 2);
    std::vector<TagId> ids;
    for (int32_t i = 0; i < d->TagCount(); ++i)
        ids.push_back(d->GetTagAt(i, nullptr));
    EXPECT_EQ(ids, (std::vector<TagId>{849, 1603, 1627, 3620}));
    // A repeated id, or one already stored, is refused and changes nothing.
    const std::vector<std::pair<TagId, TagValue>> twice = {{4003, TagValue::Int(1)}, {4003, TagValue::Int(2)}};
    const std::vector<std::pair<TagId, TagValue>> stored = {{1603, TagValue::Int(7)}};
    for (const auto* bad : {&twice, &stored}) {
        // The first 4003 would be acceptable alone, so a count still at 4 shows that a batch goes
        // in whole or not at all. For the stored id, 1603 must still read 1, not 7.
        EXPECT_THROW(d->PutTags(static_cast<int32_t>(bad->size()), bad->data()), ExceptionRec);
        EXPECT_EQ(d->Count(), 4);
        EXPECT_EQ(GetTagInt(d.get(), 1603), 1);
    }
}

TEST_F(VDictTest, PutTagListOnADictionaryAndOnAnotherObject) {
    // Another object that speaks the tag protocol hears every pair, id 0
    // included, in order.
    struct Recorder : Fileable {
        std::vector<TagId> heard;
        void PutTag(TagId id, const TagValue*) override { heard.push_back(id); }
    };
    const std::vector<std::pair<TagId, TagValue>> pairs = {
        {1627, TagValue::Int(1)}, {0, TagValue::Int(2)}, {1603, TagValue::Int(3)}};
    OPtr<VDict> d = NewVDict();
    PutTagList(d.get(), 3, pairs.data());
    // The dictionary sorts the pairs and drops id 0, so 1603 comes first although it was given
    // last.
    EXPECT_EQ(IntEntries(d.get()), (std::vector<std::pair<TagId, int32_t>>{{1603, 3}, {1627, 1}}));
    OPtr<Recorder> r(new Recorder);
    PutTagList(r.get(), 3, pairs.data());
    EXPECT_EQ(r->heard, (std::vector<TagId>{1627, 0, 1603}));
}

TEST_F(VDictTest, AppendTagsKeepsTheGivenOrder) {
    OPtr<VDict> d = NewVDict();
    OPtr<MString> s = NewMString("s");
    // The nonzero ids are already ascending here, because AppendTags keeps the order it is given.
    const std::vector<VDictEntry> entries = {
        {1603, TagValue::Int(1)}, {0, TagValue::Int(5)}, {1617, TagValue::Obj(s.get())}, {1627, TagValue::Int(3)}};
    d->AppendTags(entries.data(), 4);
    EXPECT_EQ(d->Count(), 3);
    // Room is made for all four entries given, although the one with id 0 is not stored and the
    // count is 3.
    EXPECT_EQ(d->Capacity(), 4);
    EXPECT_EQ(s->GetRefCount(), 2);
    EXPECT_EQ(GetTagObject(d.get(), 1617), s.get());
    EXPECT_EQ(GetTagInt(d.get(), 1627), 3);
    d.reset();
    EXPECT_EQ(s->GetRefCount(), 1);  // the appended object was owned
}

TEST_F(VDictTest, MergeTagsReleasesEachReplacedObjectOnce) {
    OPtr<MString> mine = NewMString("mine");
    OPtr<MString> theirs = NewMString("theirs");
    OPtr<VDict> d = NewVDict();
    OPtr<VDict> other = NewVDict();
    PutTagObject(d.get(), 849, mine.get());
    PutTagInt(d.get(), 1603, 1);
    PutTagInt(d.get(), 3620, 10);
    PutTagObject(other.get(), 849, theirs.get());
    PutTagInt(other.get(), 1627, 2);
    PutTagInt(other.get(), 3620, 20);
    OPtr<VDict> empty = NewVDict();
    // Merging an empty dictionary must leave the target as it was.
    d->MergeTags(*empty);
    EXPECT_EQ(d->Count(), 3);
    // The ids 849, 1603, 3620 and 849, 1627, 3620 combine to four. Where both sides have an id the
    // argument wins, so 3620 goes from 10 to 20.
    d->MergeTags(*other);
    EXPECT_EQ(d->Count(), 4);
    // The replaced object loses d's hold exactly once, from 2 to 1; a second release would take
    // away the test's own reference.
    EXPECT_EQ(mine->GetRefCount(), 1);
    EXPECT_EQ(theirs->GetRefCount(), 3);  // the test, other and d
    EXPECT_EQ(GetTagObject(d.get(), 849), theirs.get());
    EXPECT_EQ(GetTagInt(d.get(), 3620), 20);
    EXPECT_EQ(GetTagInt(d.get(), 1627), 2);
    // Entries past the count are zero.
    d->RemoveTagAt(0);
    // Index 0 was id 849, the lowest, so its removal releases theirs and leaves only integers for
    // IntEntries.
    EXPECT_EQ(theirs->GetRefCount(), 2);
    EXPECT_EQ(IntEntries(d.get()), (std::vector<std::pair<TagId, int32_t>>{{1603, 1}, {1627, 2}, {3620, 20}}));
}

TEST_F(VDictTest, MergeTagsAgreesWithAMapOnSeededTables) {
    // The fixed seed makes a failing round repeatable, and the round number in the message
    // identifies it.
    std::mt19937 random(2026);
    for (int round = 0; round < 200; ++round) {
        std::map<TagId, int32_t> expected;
        OPtr<VDict> d = NewVDict();
        OPtr<VDict> other = NewVDict();
        // Sizes run from 0 to 39, which allows empty tables on either side as well as ones that
        // outgrow the first 25 slots.
        const int n = static_cast<int>(random() % 40);
        const int m = static_cast<int>(random() % 40);
        for (int i = 0; i < n; ++i) {
            // Only 60 ids are possible, 3 to 475 in steps of 8, so repeats within a table and
            // overlaps between the two are frequent.
            const auto id = static_cast<TagId>((random() % 60) * 8 + 3);
            const auto v = static_cast<int32_t>(random());
            PutTagInt(d.get(), id, v);
            expected[id] = v;
        }
        for (int i = 0; i < m; ++i) {
            const auto id = static_cast<TagId>((random() % 60) * 8 + 3);
            PutTagInt(other.get(), id, static_cast<int32_t>(random()));
        }
        // Reading other back, after its own overwrites, and applying it last models the rule that
        // the merged-in value wins.
        for (const auto& [id, v] : IntEntries(other.get()))
            expected[id] = v;
        d->MergeTags(*other);
        // A std::map iterates in ascending key order, so this comparison checks the table's
        // sorting along with its contents.
        const std::vector<std::pair<TagId, int32_t>> want(expected.begin(), expected.end());
        ASSERT_EQ(IntEntries(d.get()), want) << "round " << round;
        // Slots between the count and the allocated element count must have a zero id word, so no
        // stale entry stays behind the live ones.
        for (int32_t i = d->Count(); i < d->GetElemCount(); ++i)
            ASSERT_EQ(static_cast<const VDictEntry*>(d->GetElems())[i].idWord, 0u) << "round " << round;
    }
}

TEST_F(VDictTest, TagStringsAreCutAt259Characters) {
    OPtr<VDict> d = NewVDict();
    char buffer[kTagStringBufferSize];
    EXPECT_STREQ(GetTagString(d.get(), 7249, buffer), "");
    PutTagInt(d.get(), 7243, 5);
    EXPECT_STREQ(GetTagString(d.get(), 7243, buffer), "");  // not an object tag
    const std::string longText(300, 'x');
    PutTagString(d.get(), 7249, longText);
    // Of 300 characters 259 come back, followed by the terminator.
    EXPECT_EQ(std::string(GetTagString(d.get(), 7249, buffer)), std::string(259, 'x'));
    // A short text after a long one shows that nothing of the earlier content remains in the
    // result.
    PutTagString(d.get(), 7249, "short");
    EXPECT_STREQ(GetTagString(d.get(), 7249, buffer), "short");
}

TEST_F(VDictTest, DuplicateCopiesObjectValues) {
    OPtr<VDict> inner = NewVDict();
    PutTagInt(inner.get(), 1603, 4);
    OPtr<MList> list = NewMList();
    list->Append(NewMString("a"));
    OPtr<MString> text = NewMString("t");
    OPtr<VDict> d = NewVDict();
    PutTagObject(d.get(), 7249, inner.get());
    PutTagObject(d.get(), 7257, list.get());
    PutTagObject(d.get(), 7265, text.get());
    PutTagInt(d.get(), 7235, 9);
    OPtr<VDict> copy = static_cast<VDict*>(d->Duplicate(nullptr, nullptr, nullptr, nullptr));
    ASSERT_EQ(copy->Count(), 4);
    auto* innerCopy = ObjectCast<VDict>(GetTagObject(copy.get(), 7249));
    ASSERT_NE(innerCopy, nullptr);
    // Unlike Clone, Duplicate gives the copy its own nested dictionary and list, so a change to
    // one side does not reach the other.
    EXPECT_NE(innerCopy, inner.get());
    EXPECT_EQ(GetTagInt(innerCopy, 1603), 4);
    auto* listCopy = ObjectCast<MList>(GetTagObject(copy.get(), 7257));
    ASSERT_NE(listCopy, nullptr);
    EXPECT_NE(listCopy, list.get());
    EXPECT_EQ(listCopy->Count(), 1);
    EXPECT_EQ(GetTagObject(copy.get(), 7265), text.get());  // a plain string is shared
    EXPECT_EQ(GetTagInt(copy.get(), 7235), 9);
    // The two holds are the test's and d's; the copy refers to its own inner dictionary and adds
    // none.
    EXPECT_EQ(inner->GetRefCount(), 2);  // the source keeps its own
}

TEST_F(VDictTest, DictionaryHoldingItselfIsNotCopiedWithoutEnd) {
    // As a damaged file can have it: a dictionary among its own values.
    OPtr<VDict> d = NewVDict();
    OPtr<VDict> inner = NewVDict();
    PutTagObject(d.get(), 7249, inner.get());
    // From here each dictionary holds the other, so releasing the two handles alone would never
    // bring either count to zero.
    PutTagObject(inner.get(), 7249, d.get());
    // Starting at 0 makes the test fail if Duplicate returns without throwing, as 10 is expected.
    int32_t code = 0;
    try {
        OPtr<Object> copy(d->Duplicate(nullptr, nullptr, nullptr, nullptr));
    } catch (const ExceptionRec& e) {
        code = e.code();
    }
    EXPECT_EQ(code, 10);
    inner->RemoveTag(7249);  // the cycle broken, both go
}

TEST_F(VDictTest, DependencyChangeAsksForARedraw) {
    static std::vector<std::pair<DocMan*, int32_t>> asked;
    // The vector is static so that the hook can reach it without a capture, which also means it
    // outlives one run of the test and must be emptied.
    asked.clear();
    const VDictRedrawHook installed = GetVDictRedrawHook();
    SetVDictRedrawHook([](DocMan* doc, Object*, int32_t bits) { asked.emplace_back(doc, bits); });
    OPtr<VDict> d = NewVDict();
    auto* doc = reinterpret_cast<DocMan*>(&asked);  // only passed through
    d->UpdateDependent(nullptr, nullptr, 0x10, doc, 0);
    d->UpdateDependent(nullptr, nullptr, 0x10, nullptr, 0);  // no document: nothing
    // The earlier hook goes back before the ASSERT, which returns from the test on failure and
    // would otherwise leave this one installed.
    SetVDictRedrawHook(installed);
    // Two calls were made, but the one with a null document must not reach the hook.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, doc);
    EXPECT_EQ(asked[0].second, 0x8000);
}

}  // namespace
}  // namespace iw
