// The copied-selection set: words taken by the element walk (link groups
// and blends whole), sorted sets built in any order equal, binary-search
// membership checked against a plain search over seeded sets, the "all but
// layers" set, and the stored form read back from a container.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "Core/Db/DocMan.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Db/LinkGroup.h"
#include "Core/Db/Path.h"
#include "Core/Object/ContainerTestSupport.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "print/KVXSelection.h"
#include "support/FixedLiterals.h"
#include "Core/Object/VDict.h"

namespace iw::kvx_selection_test {
namespace {

using testlit::F;

// Each test gives elements a word under integer tag 1627, puts them in a List, lets a KVXSelection
// Build from it, and checks the words or the answers of Contains and Compare. Lists and sets are
// local to a test, while the elements also stay in the fixture's held vector, so the raw pointers
// that NewPath returns remain usable. SetUp and TearDown both reset the shared Runtime, so no test
// starts from another's state.
class KVXSelectionTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override {
        // The held references go before the runtime is reset, not after it.
        held.clear();
        Runtime::Get().Reset();
    }
    template <class T>
    T* Keep(T* element, uint32_t word) {
        // The tag takes a signed integer, so a word with its top bit set goes in as a negative
        // number: 0xFFFFFFF0 is stored as -16.
        PutTagInt(element, 1627, static_cast<int32_t>(word));
        held.emplace_back(element);
        return element;
    }
    Path* NewPath(uint32_t word) {
        OPtr<Path> p(NewRectPath(FixedRect{0, 0, F(10), F(10)}));
        // Keep adds a reference to held before the local p is destroyed; without it the returned
        // pointer would dangle.
        return Keep(p.get(), word);
    }
    static std::vector<uint32_t> WordsOf(const KVXSelection& set) {
        // A set made with SetCount(-1) has a negative count; raising it to 0 gives an empty vector
        // instead of a range that ends before it begins.
        return std::vector<uint32_t>(set.Words(), set.Words() + std::max<int16_t>(set.GetCount(), 0));
    }
    std::vector<OPtr<Object>> held;
};

TEST_F(KVXSelectionTest, TheWalkTakesMembersButLinkGroupsWhole) {
    OPtr<Group> group(NewGroup());
    Keep(group.get(), 50);
    group->InsertElem(NewPath(7), kAppendIndex);
    group->InsertElem(NewPath(3), kAppendIndex);
    OPtr<LinkGroup> link(NewLinkGroup());
    Keep(link.get(), 90);
    link->InsertElem(NewPath(91), kAppendIndex);
    OPtr<List> list(NewList(classid::kElement));
    list->Append(link.get());
    list->Append(group.get());
    list->Append(NewPath(0xFFFFFFF0u));

    OPtr<KVXSelection> walked(NewKVXSelection());
    walked->Build(list.get(), true, true);
    // Compared as signed, 0xFFFFFFF0 would be -16 and come first.
    EXPECT_EQ(WordsOf(*walked), (std::vector<uint32_t>{3, 7, 50, 90, 0xFFFFFFF0u})) << "sorted as unsigned";
    EXPECT_FALSE(walked->Contains(static_cast<Element*>(link->GetElem(0)))) << "a link group's members are not taken";

    OPtr<KVXSelection> roots(NewKVXSelection());
    roots->Build(list.get(), false, false);
    // List order is kept, and the group's members 7 and 3 are absent.
    EXPECT_EQ(WordsOf(*roots), (std::vector<uint32_t>{90, 50, 0xFFFFFFF0u})) << "without the walk, in order";
}

TEST_F(KVXSelectionTest, SortedSetsOfTheSameElementsCompareEqual) {
    OPtr<List> forward(NewList(classid::kElement));
    OPtr<List> backward(NewList(classid::kElement));
    std::vector<Path*> paths;
    for (uint32_t w : {40u, 10u, 30u, 20u})
        paths.push_back(NewPath(w));
    for (Path* p : paths)
        forward->Append(p);
    for (auto it = paths.rbegin(); it != paths.rend(); ++it)
        backward->Append(*it);
    OPtr<KVXSelection> a(NewKVXSelection()), b(NewKVXSelection()), shorter(NewKVXSelection());
    a->Build(forward.get(), true, true);
    b->Build(backward.get(), true, true);
    EXPECT_EQ(a->Compare(b.get()), 0);
    backward->RemoveAt(0);
    shorter->Build(backward.get(), true, true);
    // The sets are {10, 30, 40} and {10, 20, 30, 40}. Word by word the shorter one would be
    // greater at the second place (30 against 20), so -1 shows that the count decides first.
    EXPECT_EQ(shorter->Compare(a.get()), -1) << "fewer entries first";
    EXPECT_EQ(a->Compare(shorter.get()), 1);
    OPtr<Object> copy(a->Clone());
    EXPECT_EQ(a->Compare(copy.get()), 0);
}

TEST_F(KVXSelectionTest, MembershipMatchesAPlainSearch) {
    // The constant seed repeats the same sets and probes on every run.
    std::mt19937 random(20261214);
    for (int round = 0; round < 40; ++round) {
        held.clear();
        OPtr<List> list(NewList(classid::kElement));
        std::vector<uint32_t> words;
        const int n = static_cast<int>(random() % 40);
        for (int i = 0; i < n; ++i) {
            // About a third of the words span all 32 bits; the others lie in 0 to 63, so
            // duplicates are common.
            const uint32_t w = random() % 3 == 0 ? static_cast<uint32_t>(random()) : random() % 64;
            words.push_back(w);
            list->Append(NewPath(w));
        }
        OPtr<KVXSelection> set(NewKVXSelection());
        set->Build(list.get(), true, true);
        for (int probe = 0; probe < 80; ++probe) {
            // The first n probes repeat stored words and must hit. As n is at most 39, at least 41
            // random probes follow, which may hit or miss.
            const uint32_t w = probe < n ? words[static_cast<size_t>(probe)] : random() % 64;
            // The probe is a new path, never in the list, so a match must come from its word and
            // not its address.
            Path* p = NewPath(w);
            EXPECT_EQ(set->Contains(p), std::find(words.begin(), words.end(), w) != words.end()) << w;
        }
    }
}

TEST_F(KVXSelectionTest, AnEmptySetHoldsNothingAndANegativeCountAllButLayers) {
    OPtr<KVXSelection> empty(NewKVXSelection());
    Path* p = NewPath(5);
    EXPECT_FALSE(empty->Contains(p));
    EXPECT_FALSE(empty->Contains(nullptr));
    OPtr<KVXSelection> all(NewKVXSelection());
    all->SetCount(-1);
    EXPECT_TRUE(all->Contains(p));
    EXPECT_TRUE(all->Contains(nullptr));
    OPtr<Layer> layer(NewLayer(kLayerVisible, nullptr));
    EXPECT_FALSE(all->Contains(layer.get()));
}

TEST_F(KVXSelectionTest, TheStoredFormReadsBack) {
    OPtr<List> list(NewList(classid::kElement));
    for (uint32_t w : {9u, 0x80000001u, 4u})
        list->Append(NewPath(w));
    OPtr<KVXSelection> set(NewKVXSelection());
    set->Build(list.get(), true, true);
    // A container holds at least ten objects: the set and nine strings.
    OPtr<MList> root(NewMList());
    root->Append(set.get());
    for (int i = 0; i < 9; ++i)
        root->Append(NewMString("s"));
    for (const char* magic : {"KVX3", "KVX5"}) {
        SCOPED_TRACE(magic);
        // Declared outside the try block so that the handler can tell the stages apart: bytes is
        // still empty if WriteContainer threw.
        std::vector<uint8_t> bytes;
        OPtr<Object> back;
        try {
            bytes = testing::WriteContainer(magic, root.get());
            back = testing::ReadContainer(magic, bytes);
        } catch (const ExceptionRec& e) {
            FAIL() << "error " << e.code() << " " << e.context() << (bytes.empty() ? " writing" : " reading");
        }
        auto* list = ObjectCast<MList>(back.get());
        ASSERT_NE(list, nullptr);
        auto* read = ObjectCast<KVXSelection>(list->At(0));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(WordsOf(*read), (std::vector<uint32_t>{4, 9, 0x80000001u}));
        EXPECT_EQ(read->Compare(set.get()), 0);
        // This writes the root that was read back, so a difference in any of its ten objects would
        // show, not just in the set.
        EXPECT_EQ(testing::WriteContainer(magic, back.get()), bytes) << "written again byte for byte";
    }
}

}  // namespace
}  // namespace iw::kvx_selection_test
