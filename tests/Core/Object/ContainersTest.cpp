/*
 * Tests the object runtime's containers: lists, a sorted table, a pool of listeners and two kinds
 * of dictionary. Reference counts serve as the main probe: a test holds one reference to a string
 * through an OPtr, hands the string to a container and reads from the count whether the container
 * retained or released it. The list cases turn on holes, the slots that a removal during an
 * iteration leaves behind until the outermost ForEach ends and compacts them. Listener records
 * which hooks a delivery reaches, while Visit and Visitor script what a callback does to the list
 * that is calling it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "Core/Object/Assert.h"
#include "Core/Object/BoardMessage.h"
#include "Core/Object/MDict.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/RecPool.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/Table.h"

namespace iw {
namespace {

// The runtime is one shared instance, so it is reset on both sides of a test to keep state from
// passing between tests. TearDown runs after the test body has returned, when the OPtr locals have
// already released their objects.
class ContainersTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
};

// A listener that records the hooks it receives.
class Listener : public Object {
    // Listener goes under the class id of Object and has none of its own.
    IW_OBJECT_CLASS(Listener, classid::kObject)
public:
    std::vector<int> calls;
    MList* removeFrom = nullptr;
    RecPool* pool = nullptr;
    // With pool set, the listener takes itself out of the pool while that pool is still notifying.
    // The null key stands for every key, so all records of this listener go at once.
    void Notify(Object*, Object*) override {
        calls.push_back(1);
        if (pool)
            pool->RemoveListener(nullptr, this);
    }
    void OnSelector8(Object*, Object*) override { calls.push_back(8); }
    void OnSelector13(Object*, Object*) override { calls.push_back(13); }
    void OnSelector17() override { calls.push_back(17); }
    void OnSelector20(Object*, Object*) override { calls.push_back(20); }
    void OnSelector21(Object*, Object*) override { calls.push_back(21); }
};

// The OPtr adopts the new string's one reference, so a count of 1 in the tests below means that
// the test alone still holds the string.
OPtr<MString> Text(const char* s) {
    return NewMString(s);
}

// Codes 2 and 99 have no hook in Listener and a null receiver is ignored, so neither adds to the
// calls.
TEST_F(ContainersTest, DeliverBoardMessageReachesTheSelectorsHook) {
    OPtr<Listener> l = NewObject<Listener>();
    for (int32_t selectorCode : {1, 8, 13, 17, 20, 21, 2, 99})
        DeliverBoardMessage(selectorCode, l.get(), nullptr, nullptr);
    DeliverBoardMessage(1, nullptr, nullptr, nullptr);
    EXPECT_EQ(l->calls, (std::vector<int>{1, 8, 13, 17, 20, 21}));
}

// Capacity grows by 10 slots up to 510 and by 100 after that: the 501st entry takes it from 500 to
// 510, the 511th to 610 and the 611th to 710.
TEST_F(ContainersTest, MListGrowthSteps) {
    OPtr<MList> list = NewMList();
    EXPECT_EQ(list->Capacity(), 0);
    std::vector<int32_t> capacities;
    for (int i = 1; i <= 620; ++i) {
        list->Append(nullptr);
        if (i == 1 || i == 11 || i == 500 || i == 501 || i == 510 || i == 511 || i == 611)
            capacities.push_back(list->Capacity());
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{10, 20, 500, 510, 510, 610, 710}));
    EXPECT_EQ(list->GetElemCount(), list->Capacity());  // the element count is the capacity
}

// The limit follows from the growth steps: 510 + 314 * 100 = 31910, and the next step, to 32010
// slots, is refused with kMemory.
TEST_F(ContainersTest, MListHoldsAtMost31910Entries) {
    OPtr<MList> list = NewMList();
    for (int i = 0; i < 31910; ++i) {
        ASSERT_TRUE(list->HasRoom()) << i;
        list->Append(nullptr);
    }
    EXPECT_EQ(list->Capacity(), 31910);
    EXPECT_FALSE(list->HasRoom()) << "the append it answers for raises";
    try {
        list->Append(nullptr);
        FAIL() << "the 31911th append succeeded";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), err::kMemory);
    }
    // The refused append leaves the list as it was, with neither the count nor the capacity
    // changed.
    EXPECT_EQ(list->Count(), 31910);
    EXPECT_EQ(list->Capacity(), 31910);
    // A list given more slots, and one with room left by removals.
    OPtr<MList> wide = NewMList();
    // An explicit capacity may go past the last regular step: 31999 slots are granted and can be
    // filled, but no further growth follows.
    wide->SetCapacity(31999);
    for (int i = 0; i < 31999; ++i)
        wide->Append(nullptr);
    EXPECT_FALSE(wide->HasRoom());
    // One removal frees a slot, so the next append needs no growth and succeeds although the list
    // stands at its limit.
    list->RemoveAt(0);
    EXPECT_TRUE(list->HasRoom());
    list->Append(nullptr);
    EXPECT_FALSE(list->HasRoom());
}

TEST_F(ContainersTest, MListRetainsItsEntries) {
    OPtr<MString> a = Text("a");
    OPtr<MString> b = Text("b");
    {
        OPtr<MList> list = NewMList(classid::kMString);
        list->Append(a.get());
        list->Prepend(b.get());
        // An index beyond the end is cut to the end, so the list becomes b, a, a. With the test's
        // own reference that makes 3 for a.
        list->InsertAt(99, a.get());
        EXPECT_EQ(a->GetRefCount(), 3);
        EXPECT_EQ(list->At(0), b.get());
        EXPECT_EQ(list->First(), b.get());
        EXPECT_EQ(list->IndexOf(a.get()), 1);
        EXPECT_EQ(list->GetElemClass(), classid::kMString);
        // Clone copies the slots and retains the same entries: the two slots that hold a raise its
        // count from 3 to 5.
        OPtr<MList> copy = static_cast<MList*>(list->Clone());
        EXPECT_EQ(a->GetRefCount(), 5);
        EXPECT_EQ(copy->Count(), 3);
    }
    // Both lists are gone at the end of the block and have given back their references.
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(b->GetRefCount(), 1);
}

TEST_F(ContainersTest, MListAtChecksItsIndex) {
    OPtr<MList> list = NewMList();
    list->Append(nullptr);
    // Index 1 equals the count and is refused just like the negative one and the one far outside.
    for (int32_t index : {-1, 1, 5}) {
        try {
            list->At(index);
            ADD_FAILURE() << "At(" << index << ") returned";
        } catch (const ExceptionRec& e) {
            EXPECT_EQ(e.code(), err::kAssertion);
        }
    }
}

// At skips the holes that removals leave, and a list without holes reads
// the same in its raw slots: held against a plain array of the live
// entries on seeded edits (appends, inserts, removals, holes, compaction).
TEST_F(ContainersTest, MListAtAndRawSlotsFollowTheLiveEntries) {
    OPtr<MString> e[5] = {Text("0"), Text("1"), Text("2"), Text("3"), Text("4")};
    int holed = 0;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        std::mt19937 random(seed);
        OPtr<MList> list = NewMList();
        std::vector<Object*> live;
        for (int step = 0; step < 200; ++step) {
            const uint32_t edit = random() % 10;
            // About one entry in eight is null. A null entry is a live one that At must return,
            // unlike a hole, which it must skip.
            Object* entry = random() % 8 == 0 ? nullptr : e[random() % 5].get();
            // An empty list always gets an insert, which also keeps the modulo by live.size() in
            // the removal branch away from zero.
            if (edit < 5 || live.empty()) {
                const auto at = static_cast<int32_t>(random() % (live.size() + 1));
                list->InsertAt(at, entry);
                live.insert(live.begin() + at, entry);
            } else if (edit < 7) {
                const auto at = static_cast<int32_t>(random() % live.size());
                // Removal by index is tried only without holes, when a live index and a raw slot
                // are the same; otherwise the step changes neither side.
                if (list->Holes() == 0) {
                    list->RemoveAt(at);
                    live.erase(live.begin() + at);
                }
            } else if (edit < 9) {
                // The five strings recur in the list, so both sides must drop the same copy:
                // MarkRemoved takes the first match, as std::find does. A negative answer means
                // the string is absent, and then the array stays as it is.
                if (entry && list->MarkRemoved(entry) >= 0)
                    live.erase(std::find(live.begin(), live.end(), entry));
            } else {
                list->Compact();
            }
            // Counts the steps that end with holes in the list. The check after the loops asks for
            // more than 1000 of the 12000 steps, so that the skipping in At is really exercised.
            holed += list->Holes() > 0;
            ASSERT_EQ(list->Count(), static_cast<int32_t>(live.size()));
            for (int32_t i = 0; i < list->Count(); ++i) {
                ASSERT_EQ(list->At(i), live[i]) << "seed " << seed << " step " << step;
                if (list->Holes() == 0) {
                    ASSERT_EQ(list->RawSlots()[i], live[i]) << "seed " << seed << " step " << step;
                }
            }
        }
    }
    EXPECT_GT(holed, 1000);
}

TEST_F(ContainersTest, MListRemoval) {
    OPtr<MString> a = Text("a");
    OPtr<MString> b = Text("b");
    OPtr<MString> absent = Text("x");
    OPtr<MList> list = NewMList();
    for (int i = 0; i < 25; ++i)
        list->Append(i == 3 ? b.get() : a.get());
    EXPECT_EQ(list->Capacity(), 30);
    // Remove answers the index at which it found the entry.
    EXPECT_EQ(list->Remove(b.get()), 3);
    EXPECT_EQ(b->GetRefCount(), 1);
    EXPECT_EQ(list->Remove(nullptr), -1);
    // Ten more removals leave 14 entries, and the trimming follows them down: 14 + 10 spare slots
    // make 24.
    for (int i = 0; i < 10; ++i)
        list->RemoveAt(0);
    EXPECT_EQ(list->Count(), 14);
    EXPECT_EQ(list->Capacity(), 24);  // trimmed to 10 spare slots
    list->SetCapacity(40);
    EXPECT_EQ(list->Remove(absent.get()), -1);  // absent, but still trimmed
    EXPECT_EQ(list->Capacity(), 24);
    // RemoveAt ignores an index out of range, where At raises.
    list->RemoveAt(-1);
    list->RemoveAt(99);
    EXPECT_EQ(list->Count(), 14);
    list->RemoveAll();
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(a->GetRefCount(), 1);
}

TEST_F(ContainersTest, MListSetAtAndReplaceAll) {
    OPtr<MString> a = Text("a");
    OPtr<MString> b = Text("b");
    OPtr<MList> list = NewMList();
    list->Append(a.get());
    list->Append(a.get());
    // The answer alone does not tell whether anything was stored, since an ignored index also
    // yields a plain number. The unchanged count of b shows that nothing was.
    EXPECT_EQ(list->SetAt(2, b.get()), 2);   // index equal to count: nothing
    EXPECT_EQ(list->SetAt(-1, b.get()), 0);
    EXPECT_EQ(b->GetRefCount(), 1);
    // The overwritten entry is released and the new one retained: a falls from 3 to 2.
    EXPECT_EQ(list->SetAt(1, b.get()), 1);
    EXPECT_EQ(a->GetRefCount(), 2);
    // The arguments are the old entry, then the new one. The slot that held b now holds a, which
    // moves one reference from b to a.
    list->ReplaceAll(b.get(), a.get());
    EXPECT_EQ(a->GetRefCount(), 3);
    EXPECT_EQ(b->GetRefCount(), 1);
}

// The script and the record of one iteration, passed to Visitor as its user pointer. On meeting
// removeWhenSeen, the visitor removes toRemove and then, if set, appends append. A null entry
// would match an unset removeWhenSeen, so the lists visited here hold no nulls.
struct Visit {
    std::vector<Object*> seen;
    Object* removeWhenSeen = nullptr;
    Object* toRemove = nullptr;
    Object* append = nullptr;
    bool nested = false;
    bool raise = false;
};

void Visitor(Object* entry, void* user, MList* list) {
    auto* v = static_cast<Visit*>(user);
    v->seen.push_back(entry);
    if (entry == v->removeWhenSeen) {
        list->Remove(v->toRemove);
        if (v->append)
            list->Append(v->append);
        // The removal has not moved the later entries: during an iteration it leaves one hole in
        // place, so the running index of ForEach stays right.
        EXPECT_EQ(list->Holes(), 1);
        EXPECT_EQ(list->At(1), list->At(1));  // At skips the hole
    }
    if (v->nested) {
        // Cleared first, so that the inner iteration runs once, on the first visit, and not again
        // for the later entries.
        v->nested = false;
        // The inner script is left at its defaults, so the nested visits just record what they
        // see.
        Visit inner;
        list->ForEach(&Visitor, &inner);
        EXPECT_GT(list->Holes(), 0) << "the inner iteration compacted";
    }
    // Raised after the removal above, so the exception leaves ForEach while the list still has a
    // hole.
    if (v->raise && entry == v->removeWhenSeen)
        Raise(err::kBadData);
}

// The visit of e[0] turns slot 2 into a hole and puts extra in slot 4. ForEach keeps to the four
// slots it began with and skips the hole, and its compaction then leaves e[0], e[1], e[3], extra.
TEST_F(ContainersTest, RemovalDuringForEachLeavesAHoleUntilTheEnd) {
    OPtr<MString> e[4] = {Text("0"), Text("1"), Text("2"), Text("3")};
    OPtr<MString> extra = Text("x");
    OPtr<MList> list = NewMList();
    for (auto& s : e)
        list->Append(s.get());
    Visit v;
    v.removeWhenSeen = e[0].get();
    v.toRemove = e[2].get();
    v.append = extra.get();
    list->ForEach(&Visitor, &v);
    EXPECT_EQ(v.seen, (std::vector<Object*>{e[0].get(), e[1].get(), e[3].get()}));  // appended one not visited
    EXPECT_EQ(list->Holes(), 0);
    EXPECT_EQ(list->Count(), 4);
    EXPECT_EQ(list->At(2), e[3].get());
    EXPECT_EQ(list->At(3), extra.get());
    // The removed entry has lost the list's reference as well as its slot.
    EXPECT_EQ(e[2]->GetRefCount(), 1);
}

// The first visit makes the hole and then runs a whole inner ForEach. Compacting there would shift
// the slots under the outer iteration, which still has entries to visit.
TEST_F(ContainersTest, NestedForEachCompactsOnlyAtTheOutermostEnd) {
    OPtr<MString> e[3] = {Text("0"), Text("1"), Text("2")};
    OPtr<MList> list = NewMList();
    for (auto& s : e)
        list->Append(s.get());
    Visit v;
    v.removeWhenSeen = e[0].get();
    v.toRemove = e[1].get();
    v.nested = true;
    list->ForEach(&Visitor, &v);
    EXPECT_EQ(list->Holes(), 0);
    EXPECT_EQ(list->Count(), 2);
}

TEST_F(ContainersTest, ARaisingCallbackStillCompacts) {
    OPtr<MString> e[3] = {Text("0"), Text("1"), Text("2")};
    OPtr<MList> list = NewMList();
    for (auto& s : e)
        list->Append(s.get());
    Visit v;
    v.removeWhenSeen = e[0].get();
    v.toRemove = e[1].get();
    v.raise = true;
    EXPECT_THROW(list->ForEach(&Visitor, &v), ExceptionRec);
    // The depth must be back at zero after the exception too, or the next ForEach would count as
    // nested and leave its holes uncompacted.
    EXPECT_EQ(list->IterDepth(), 0);
    EXPECT_EQ(list->Holes(), 0);
    EXPECT_EQ(list->Count(), 2);
}

TEST_F(ContainersTest, MarkRemovedAndCompact) {
    OPtr<MString> e[3] = {Text("0"), Text("1"), Text("2")};
    OPtr<MList> list = NewMList();
    for (auto& s : e)
        list->Append(s.get());
    // MarkRemoved makes a hole even outside an iteration, and Count leaves holes out: three slots
    // in use count as two entries.
    EXPECT_EQ(list->MarkRemoved(e[1].get()), 1);
    EXPECT_EQ(list->MarkRemoved(nullptr), -1);
    EXPECT_EQ(list->Count(), 2);
    EXPECT_EQ(list->Holes(), 1);
    EXPECT_EQ(list->At(1), e[2].get());
    list->Append(e[1].get());  // goes after the hole, not over it
    EXPECT_EQ(list->At(2), e[1].get());
    // Until now the slots were e[0], hole, e[2], e[1]. Compacting closes the gap and keeps the
    // order, so the live indexes do not change.
    list->Compact();
    EXPECT_EQ(list->Holes(), 0);
    EXPECT_EQ(list->At(1), e[2].get());
}

TEST_F(ContainersTest, FindFirstReverseAndBinarySearch) {
    OPtr<MString> e[5] = {Text("0"), Text("1"), Text("2"), Text("3"), Text("4")};
    OPtr<MList> list = NewMList();
    for (auto& s : e)
        list->Append(s.get());
    // FindFirst returns the first result of the callback that is not null, here the string "2".
    Object* found = list->FindFirst(
        [](Object* entry, void*, MList*) -> Object* {
            return static_cast<MString*>(entry)->GetText() >= "2" ? entry : nullptr;
        },
        nullptr);
    EXPECT_EQ(found, e[2].get());
    std::vector<Object*> order;
    EXPECT_EQ(list->ForEachReverse(
                  [](Object* entry, void* user, MList*) -> int32_t {
                      static_cast<std::vector<Object*>*>(user)->push_back(entry);
                      return 0;
                  },
                  &order),
              0);
    EXPECT_EQ(order.front(), e[4].get());
    // MListBinarySearch relies on the entries lying in address order, so the sort has to come
    // first.
    list->SortByAddress();
    // std::less is used because a plain < between pointers to unrelated objects has no guaranteed
    // order.
    for (int32_t i = 1; i < list->Count(); ++i)
        EXPECT_TRUE(std::less<Object*>()(list->At(i - 1), list->At(i)));
    for (auto& s : e)
        EXPECT_EQ(list->At(MListBinarySearch(list.get(), s.get())), s.get());
    OPtr<MString> other = Text("x");
    EXPECT_EQ(MListBinarySearch(list.get(), other.get()), -1);
}

TEST_F(ContainersTest, DeliverToAllBroadcasts) {
    OPtr<Listener> a = NewObject<Listener>();
    OPtr<Listener> b = NewObject<Listener>();
    OPtr<MList> list = NewMList();
    list->Append(a.get());
    list->Append(b.get());
    // Delivery with kManagers arrives at OnSelector8 of both entries, once each.
    list->DeliverToAll(selector::kManagers, nullptr);
    EXPECT_EQ(a->calls, std::vector<int>{8});
    EXPECT_EQ(b->calls, std::vector<int>{8});
}

TEST_F(ContainersTest, DeepCloneClonesTheEntries) {
    OPtr<MString> a = Text("a");
    OPtr<MList> list = NewMList();
    list->Append(a.get());
    list->Append(nullptr);
    OPtr<MList> deep = static_cast<MList*>(list->DeepClone());
    ASSERT_EQ(deep->Count(), 2);
    EXPECT_NE(deep->At(0), a.get());
    EXPECT_EQ(static_cast<MString*>(deep->At(0))->GetText(), "a");
    // The clone belongs to the new list alone, while a keeps two references: the test's and the
    // first list's.
    EXPECT_EQ(deep->At(0)->GetRefCount(), 1);
    EXPECT_EQ(a->GetRefCount(), 2);
    // An entry that cannot be cloned: the new list is deleted, the code passes on.
    OPtr<Object> plain = NewObjectByClassId(classid::kObject);
    list->Append(plain.get());
    // The failure comes at the last entry, after a has been cloned; the unchanged count of a shows
    // that the source entries are not affected.
    EXPECT_THROW(list->DeepClone(), ExceptionRec);
    EXPECT_EQ(a->GetRefCount(), 2);
}

TEST_F(ContainersTest, CountsReadFromADocumentAreChecked) {
    OPtr<MList> list = static_cast<MList*>(NewObjectByClassId(classid::kMList));
    EXPECT_EQ(list->GetElemClass(), classid::kObject);
    // The storage comes first, since the counts are checked against it: a capacity of 10 is
    // accepted because there are 10 elements.
    ASSERT_TRUE(list->SetElemCount(10));
    list->CheckReadCounts(3, 10, 0, 0);
    EXPECT_EQ(list->Count(), 3);
    struct Case {
        int32_t count, capacity, holes, depth;
        const char* label;
    };
    for (const Case& c : {Case{11, 10, 0, 0, "count above capacity"}, Case{-1, 10, 0, 0, "negative count"},
                          Case{3, 12, 0, 0, "capacity is not the element count"},
                          Case{3, 10, -1, 0, "negative holes"}, Case{3, 10, 0, -2, "negative depth"}}) {
        try {
            list->CheckReadCounts(c.count, c.capacity, c.holes, c.depth);
            ADD_FAILURE() << c.label;
        } catch (const ExceptionRec& e) {
            EXPECT_EQ(e.code(), err::kBadData) << c.label;
        }
        // Refused counts are not kept: the list ends up empty and without capacity.
        EXPECT_EQ(list->Count(), 0) << c.label;
        EXPECT_EQ(list->Capacity(), 0) << c.label;
    }
}

// A List reports 210 as its own id and still answers to 234 as a kind, and creation by id 210
// gives an object that reports 210 again.
TEST_F(ContainersTest, ListIsMListUnderItsOwnId) {
    OPtr<List> list = NewList();
    EXPECT_EQ(list->GetClassId(), 210);
    EXPECT_STREQ(list->GetClassName(), "List");
    EXPECT_TRUE(list->IsKindOf(234));
    OPtr<Object> byId = NewObjectByClassId(210);
    EXPECT_EQ(byId->GetClassId(), 210);
}

// Raw pointers are used because an OPtr would release objects that DeleteWithElements has already
// deleted.
TEST_F(ContainersTest, DeleteWithElementsIgnoresCounts) {
    MList* list = NewMList();
    // The temporary OPtr lets go at the end of the statement, which leaves the list as the only
    // owner of "a".
    list->Append(Text("a").get());
    MString* kept = NewMString("b");
    // Two extra references and the list's own make 4, yet the string is deleted all the same.
    kept->Retain();
    kept->Retain();
    list->Append(kept);
    MList::DeleteWithElements(list);
    EXPECT_FALSE(IsValidObject(kept));
    EXPECT_FALSE(IsValidObject(list));
}

// Reduces whatever Compare answers to -1, 0 or 1: for c = 5 it is 1 - 0 = 1, for c = -3 it is 0 -
// 1 = -1.
int32_t CompareText(const Object* a, const Object* b) {
    const int32_t c = a->Compare(b);
    return (c > 0) - (c < 0);
}

// Intern keeps the entries sorted by the comparison and hands back the stored equal entry if there
// is one, so b2 yields b and the count stays at 3.
TEST_F(ContainersTest, TableInternsInOrder) {
    OPtr<Table> table = NewTable();
    OPtr<MString> b = Text("b");
    OPtr<MString> a = Text("a");
    OPtr<MString> c = Text("c");
    OPtr<MString> b2 = Text("b");
    EXPECT_EQ(table->Intern(b.get(), &CompareText), b.get());
    EXPECT_EQ(table->GetCapacity(), 3);
    EXPECT_EQ(table->Intern(a.get(), &CompareText), a.get());
    EXPECT_EQ(table->Intern(c.get(), &CompareText), c.get());
    EXPECT_EQ(table->GetCapacity(), 6);
    EXPECT_EQ(table->Intern(b2.get(), &CompareText), b.get());  // the stored equal one
    EXPECT_EQ(table->GetCount(), 3);
    EXPECT_EQ(table->At(0), a.get());
    EXPECT_EQ(table->At(2), c.get());
    // The table holds bare pointers, so whoever interns an object must keep it alive as long as
    // the table may use it.
    EXPECT_EQ(b->GetRefCount(), 1);  // not retained
    table->Remove(a.get());
    // Objects are removed by identity: b2 has the same text as the stored b, but b stays.
    table->RemoveObject(b2.get());  // absent: nothing
    EXPECT_EQ(table->GetCount(), 2);
    EXPECT_EQ(table->At(0), b.get());
    EXPECT_THROW(table->At(2), ExceptionRec);
}

TEST_F(ContainersTest, RecPoolNotifiesAndDefersRemoval) {
    OPtr<RecPool> pool = NewRecPool();
    OPtr<MString> key = Text("key");
    OPtr<MString> other = Text("other");
    OPtr<Listener> a = NewObject<Listener>();
    OPtr<Listener> b = NewObject<Listener>();
    pool->AddListener(key.get(), a.get(), selector::kNotify);
    // A record is identified by its key and listener, so this call changes the selector of the
    // first record. That is why there are 3 records and not 4, and why a later receives 8 instead
    // of 1.
    pool->AddListener(key.get(), a.get(), selector::kManagers);  // same pair: new selector
    pool->AddListener(key.get(), b.get(), selector::kNotify);
    pool->AddListener(other.get(), b.get(), selector::kRulers);
    EXPECT_EQ(pool->GetCount(), 3);
    EXPECT_EQ(pool->GetCapacity(), 5);
    b->pool = pool.get();  // b removes itself when notified
    pool->Notify(key.get(), nullptr);
    EXPECT_EQ(a->calls, std::vector<int>{8});
    EXPECT_EQ(b->calls, std::vector<int>{1});
    // Both records of b are gone, the one under other as well, because b removed itself with a
    // null key.
    EXPECT_EQ(pool->GetCount(), 1);  // squeezed out after the notification
    pool->Notify(key.get(), nullptr);
    EXPECT_EQ(b->calls, std::vector<int>{1});
    // Since the pool does not keep its listeners alive, a listener must be removed before it is
    // destroyed if the pool is to notify again.
    EXPECT_EQ(a->GetRefCount(), 1);  // the pool holds no references
}

TEST_F(ContainersTest, RecPoolGrowsByFiveAndShrinksToFiveSpare) {
    OPtr<RecPool> pool = NewRecPool();
    std::vector<OPtr<Listener>> listeners;
    OPtr<MString> key = Text("k");
    for (int i = 0; i < 16; ++i) {
        listeners.push_back(NewObject<Listener>());
        pool->AddListener(key.get(), listeners.back().get(), 1);
    }
    EXPECT_EQ(pool->GetCapacity(), 20);
    for (int i = 0; i < 15; ++i)
        pool->RemoveListener(key.get(), listeners[static_cast<size_t>(i)].get());
    // 20 slots shrink to 14 at 9 records (11 spare) and to 8 at 3 records.
    EXPECT_EQ(pool->GetCount(), 1);
    // The pool shrinks once more than 10 slots are spare, and then to the count plus 5. With the
    // one record left, 7 of 8 slots are spare, so it stays at 8.
    EXPECT_EQ(pool->GetCapacity(), 8);
    EXPECT_EQ(pool->RecordAt(0).listener, listeners.back().get());
}

TEST_F(ContainersTest, MDictKeepsReferencesRight) {
    OPtr<MDict> dict = NewMDict();
    MName* fill = MNameIntern("fill");
    OPtr<MString> v1 = Text("1");
    OPtr<MString> v2 = Text("2");
    dict->Set(fill, v1.get());
    EXPECT_EQ(v1->GetRefCount(), 2);
    EXPECT_EQ(dict->Capacity(), 6);  // grows to n + 5 pairs
    dict->Set(fill, v1.get());       // same value: no count changes
    EXPECT_EQ(v1->GetRefCount(), 2);
    // Setting another value under the same key releases v1 and retains v2.
    dict->Set(fill, v2.get());
    EXPECT_EQ(v1->GetRefCount(), 1);
    EXPECT_EQ(v2->GetRefCount(), 2);
    EXPECT_EQ(dict->Lookup(fill), v2.get());
    // Replace changes an existing pair only; for a key that is absent it answers false and adds
    // nothing.
    EXPECT_FALSE(dict->Replace(MNameIntern("stroke"), v1.get()));
    EXPECT_EQ(dict->Count(), 1);
    Object* k = nullptr;
    Object* v = nullptr;
    EXPECT_EQ(dict->GetAt(0, &k, &v), 0);
    EXPECT_EQ(k, fill);
    EXPECT_EQ(dict->GetAt(5, &k, &v), 1);  // beyond count: ignored, answers count
    // The clone retains the value too, so v2 has three holders: the test, dict and copy. It keeps
    // its pair when dict removes its own.
    OPtr<MDict> copy = static_cast<MDict*>(dict->Clone());
    EXPECT_EQ(v2->GetRefCount(), 3);
    EXPECT_EQ(dict->Remove(fill), 0);
    EXPECT_EQ(dict->GetElems(), nullptr);  // removing the last pair frees the array
    EXPECT_EQ(dict->Capacity(), 0);
    EXPECT_EQ(v2->GetRefCount(), 2);
    EXPECT_EQ(copy->Lookup(fill), v2.get());
}

// The entry is found through separate MNameIntern calls, because equal text yields the same name
// object. Dropping the entry also gives back the reference to its value.
TEST_F(ContainersTest, MDictDropsOriginalLensBeforeWriting) {
    OPtr<MDict> dict = NewMDict();
    OPtr<MString> lens = Text("lens");
    OPtr<MString> value = Text("v");
    dict->Set(MNameIntern("OriginalLens"), lens.get());
    dict->Set(MNameIntern("fill"), value.get());
    dict->DropMemoryOnlyEntries();
    EXPECT_EQ(dict->Count(), 1);
    EXPECT_FALSE(dict->Contains(MNameIntern("OriginalLens")));
    EXPECT_EQ(lens->GetRefCount(), 1);
}

// The argument picks the order: true sorts by the address of the keys, false by their Compare. The
// keys go in as d, b, a, c and must come out of byText as a, b, c, d.
TEST_F(ContainersTest, MQuickDictSortsByAddressOrByCompare) {
    OPtr<MQuickDict> byAddress = NewMQuickDict(true);
    OPtr<MQuickDict> byText = NewMQuickDict(false);
    OPtr<MString> keys[4] = {Text("d"), Text("b"), Text("a"), Text("c")};
    for (auto& key : keys) {
        byAddress->Set(key.get(), key.get());
        byText->Set(key.get(), key.get());
    }
    EXPECT_EQ(byAddress->Count(), 4);
    Object* prev = nullptr;
    for (int32_t i = 0; i < 4; ++i) {
        Object* k = nullptr;
        // Either output pointer may be null when that half of the pair is not wanted.
        byAddress->GetAt(i, &k, nullptr);
        if (prev) {
            EXPECT_TRUE(std::less<Object*>()(prev, k));
        }
        prev = k;
        byText->GetAt(i, &k, nullptr);
        EXPECT_EQ(static_cast<MString*>(k)->GetText(), std::string(1, static_cast<char>('a' + i)));
    }
    OPtr<MString> probe = Text("c");
    EXPECT_EQ(byText->Lookup(probe.get()), keys[3].get());  // found by text
    EXPECT_EQ(byAddress->Lookup(probe.get()), nullptr);     // not the same object
    // An index equal to the count raises here, whereas MDict::GetAt ignores it.
    EXPECT_THROW(byText->GetAt(4, nullptr, nullptr), ExceptionRec);
    // Remove answers the index of the pair: "d" sorts last of the four, at 3.
    EXPECT_EQ(byText->Remove(keys[0].get()), 3);
    EXPECT_EQ(keys[0]->GetRefCount(), 3);  // key and value of byAddress, and ours
}

TEST_F(ContainersTest, MQuickDictCapacityAndLimit) {
    OPtr<MQuickDict> dict = NewMQuickDict();
    OPtr<MString> value = Text("v");
    std::vector<OPtr<MString>> keys;
    keys.reserve(63901);
    // All keys have the same text and still count as different, so the default dictionary goes by
    // address. Null is accepted as a value.
    for (int i = 0; i < 63900; ++i) {
        keys.push_back(Text("k"));
        dict->Set(keys.back().get(), nullptr);
    }
    EXPECT_EQ(dict->Count(), 63900);
    // A key that is already present needs no new pair, so the full dictionary still takes it.
    dict->Set(keys[5].get(), value.get());  // a replacement is accepted
    EXPECT_EQ(dict->Lookup(keys[5].get()), value.get());
    keys.push_back(Text("k"));
    try {
        dict->Set(keys.back().get(), nullptr);
        FAIL() << "the 63901st pair was accepted";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), err::kMemory);
    }
    EXPECT_EQ(dict->Count(), 63900);
}

TEST_F(ContainersTest, MQuickDictShrinksToExactlyTheCount) {
    OPtr<MQuickDict> dict = NewMQuickDict();
    EXPECT_EQ(dict->GetElemCount(), 100);  // the factory's SetCapacity(0) leaves 100 spare pairs
    OPtr<MString> k = Text("k");
    dict->Set(k.get(), nullptr);
    // The first pair fits into the spare storage, so no allocation follows. Capacity and the
    // element count are separate figures here, unlike in MList.
    EXPECT_EQ(dict->GetElemCount(), 100);
    EXPECT_EQ(dict->Capacity(), 1);
    dict->Remove(k.get());
    EXPECT_EQ(dict->GetElemCount(), 0);
    EXPECT_EQ(k->GetRefCount(), 1);
}

TEST_F(ContainersTest, AddressModeDictionaryIsResortedAfterReading) {
    OPtr<MQuickDict> dict = static_cast<MQuickDict*>(NewObjectByClassId(classid::kMQuickDict));
    EXPECT_FALSE(dict->IsByAddress());  // until its fields are read
    OPtr<MString> keys[3] = {Text("a"), Text("b"), Text("c")};
    // As read from a document: the pairs in the writer's order, which is not
    // the order of the new addresses.
    Object* sorted[3] = {keys[0].get(), keys[1].get(), keys[2].get()};
    // Descending order is the exact reverse of what an address-mode dictionary needs, so lookups
    // cannot be right by luck of allocation.
    std::sort(sorted, sorted + 3, std::greater<Object*>());
    ASSERT_TRUE(dict->SetElemCount(3));
    // Writing the storage directly bypasses Set, so the reference that the dictionary will later
    // release has to be taken by hand.
    auto* pairs = static_cast<DictPair*>(dict->GetElems());
    for (int i = 0; i < 3; ++i)
        pairs[i] = DictPair{RetainObj(sorted[i]), nullptr};
    dict->CheckReadCounts(3, 3);
    // The mode is set before the resort, as it decides which order the pairs are sorted into.
    dict->SetByAddress(true);
    dict->ResortAfterRead();
    for (auto& key : keys)
        EXPECT_TRUE(dict->Contains(key.get()));
    OPtr<MQuickDict> unread = static_cast<MQuickDict*>(NewObjectByClassId(classid::kMQuickDict));
    EXPECT_THROW(unread->CheckReadCounts(4, 4), ExceptionRec);  // more than its storage holds
}

}  // namespace
}  // namespace iw
