#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MListIndex.h"
#include "Core/Object/Object.h"
#include "Core/Object/Runtime.h"

namespace iw {
namespace {

class MListIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        for (int i = 0; i < 80; ++i)
            pool.emplace_back(NewMList());
    }
    void TearDown() override {
        pool.clear();
        Runtime::Get().Reset();
    }

    // The index answers as a walk of the list does, for every pooled object
    // (membership and first position).
    void ExpectAgreesWithWalk(MListIndex& index, const MList* list, int step) {
        for (const OPtr<MList>& o : pool) {
            ASSERT_EQ(index.Contains(list, o.get()), list->IndexOf(o.get()) >= 0) << "step " << step;
            ASSERT_EQ(index.Find(list, o.get()), list->IndexOf(o.get())) << "step " << step;
        }
    }

    std::vector<OPtr<MList>> pool;
};

// A seeded run of edits the owner notes mixed with edits made behind the
// index's back (replacing, sorting, emptying, holes left by a removal during
// an iteration), with duplicates allowed: after each, the index agrees with
// a walk of the list, short and long.
TEST_F(MListIndexTest, AgreesWithAWalkThroughNotedAndUnnotedEdits) {
    std::mt19937 random(20261214);
    OPtr<MList> list(NewMList());
    MListIndex index;
    auto pick = [&] { return pool[random() % pool.size()].get(); };
    for (int step = 0; step < 3000; ++step) {
        const uint64_t before = list->Revision();
        switch (random() % 16) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4: {
            MList* o = pick();
            list->InsertAt(static_cast<int32_t>(random() % (list->Count() + 1)), o);
            index.NoteAdded(list.get(), before, o);
            break;
        }
        case 5:
        case 6:
        case 7: {
            MList* o = pick();
            if (list->Remove(o) >= 0)
                index.NoteRemoved(list.get(), before, o);
            break;
        }
        case 8:
            if (list->Count() > 0)
                list->SetAt(static_cast<int32_t>(random() % list->Count()), pick());
            break;
        case 9:
            list->Append(pick());  // not noted
            break;
        case 10:
            if (random() % 8 == 0)
                list->RemoveAll();
            break;
        case 11:
            list->SortByAddress();
            break;
        case 12: {
            // A removal during an iteration leaves a hole until the end.
            struct Visit {
                MList* list;
                Object* gone;
                MListIndex* index;
            } visit{list.get(), pick(), &index};
            list->ForEach(
                [](Object*, void* user, MList*) {
                    auto* v = static_cast<Visit*>(user);
                    if (v->list->IndexOf(v->gone) >= 0) {
                        v->list->MarkRemoved(v->gone);
                        EXPECT_EQ(v->index->Contains(v->list, v->gone), v->list->IndexOf(v->gone) >= 0);
                    }
                },
                &visit);
            break;
        }
        case 13:
            list->ReplaceAll(pick(), pick());
            break;
        default:
            break;
        }
        ExpectAgreesWithWalk(index, list.get(), step);
    }
}

// An index follows its list, not an address: a list swapped in for another,
// or a new list, is indexed anew; a copied index starts empty.
TEST_F(MListIndexTest, FollowsTheListItIsAskedAbout) {
    OPtr<MList> a(NewMList());
    OPtr<MList> b(NewMList());
    for (int i = 0; i < 60; ++i)
        a->Append(pool[static_cast<size_t>(i)].get());
    b->Append(pool[70].get());
    MListIndex index;
    EXPECT_TRUE(index.Contains(a.get(), pool[59].get()));
    EXPECT_FALSE(index.Contains(a.get(), pool[70].get()));
    a->Swap(*b);
    EXPECT_TRUE(index.Contains(a.get(), pool[70].get()));
    EXPECT_FALSE(index.Contains(a.get(), pool[59].get()));
    MListIndex copy(index);
    EXPECT_TRUE(copy.Contains(b.get(), pool[59].get()));
    EXPECT_FALSE(index.Contains(nullptr, pool[0].get()));
}

}  // namespace
}  // namespace iw

namespace iw {
namespace {

// A list at its largest refuses one more entry with -108 and is left as it
// was, revision included: the index beside it stays current, so a long run
// of refused entries costs no walks of the list.
TEST_F(MListIndexTest, AFullListRefusesAnEntryAndKeepsItsRevision) {
    OPtr<MList> list(NewMList());
    MListIndex index;
    int32_t added = 0;
    try {
        for (;; ++added) {
            const uint64_t before = list->Revision();
            list->Append(pool[static_cast<size_t>(added % 80)].get());
            index.NoteAdded(list.get(), before, pool[0].get());
        }
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), err::kMemory);
    }
    EXPECT_LT(added, kMListMaxSlots);
    EXPECT_EQ(list->Count(), added);
    EXPECT_FALSE(list->HasRoom());
    const uint64_t revision = list->Revision();
    EXPECT_THROW(list->Append(pool[0].get()), ExceptionRec);
    EXPECT_EQ(list->Revision(), revision);
    EXPECT_EQ(list->Count(), added);
}

}  // namespace
}  // namespace iw
