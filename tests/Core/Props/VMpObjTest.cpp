// The document-object protocol of tag sets: dependents told of swaps and
// changes, recorded edits on the command's copy, snapshots and deep copies.

#include "Core/Props/VMpObj.h"

#include <gtest/gtest.h>

#include <vector>

#include "Core/Db/AssocCmd.h"
#include "Core/Db/DocMan.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/AssocTable.h"

namespace iw::vmpobj_test {
namespace {

class VMpObjTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
};

// One UpdateDependent call with its five arguments; the pointers are raw and serve for identity
// checks only.
struct Heard {
    Object* old;
    Object* replacement;
    int32_t bits;
    void* data;
    int16_t kind;
};

// Appends to heard in call order, so an index into it gives the position of a notification.
class Dependent : public Object {
public:
    std::vector<Heard> heard;
    void UpdateDependent(Object* a, Object* b, int32_t bits, void* data, int16_t kind) override {
        heard.push_back({a, b, bits, data, kind});
    }
};

TEST_F(VMpObjTest, DependentsHearSwapsAndChanges) {
    OPtr<VMpObj> set(NewVMpObj());
    OPtr<Dependent> dependent(NewObject<Dependent>());
    int document = 0;
    // This points at a plain int, so it may be compared but not dereferenced.
    auto* doc = reinterpret_cast<DocMan*>(&document);  // only passed through
    EXPECT_EQ(set->GetDependents(), nullptr);
    set->ChangedInPlace(doc);  // no table: nothing
    // The 4 comes back as the kind in heard[0]. This first dependent also brings the table into
    // being, which was null until now.
    set->AddDependent(dependent.get(), 4, 0);
    ASSERT_NE(set->GetDependents(), nullptr);
    EXPECT_EQ(set->TagState(tag::kAssocTable), 7);  // memory only
    set->SwappedIn(doc);
    set->SwappedOut(doc);
    set->ChangedInPlace(doc);  // nothing pending: not told
    set->NoteChange(0x40);
    set->ChangedInPlace(doc);
    // The three are SwappedIn, SwappedOut and the last ChangedInPlace. The ChangedInPlace before
    // NoteChange had no bits to report and left no record.
    ASSERT_EQ(dependent->heard.size(), 3u);
    EXPECT_EQ(dependent->heard[0].old, nullptr);
    EXPECT_EQ(dependent->heard[0].replacement, set.get());
    EXPECT_EQ(dependent->heard[0].kind, 4);
    EXPECT_EQ(dependent->heard[0].data, doc);
    // The null side gives the direction: old is null for a swap in, replacement is null for a swap
    // out, and both name the set for a change in place.
    EXPECT_EQ(dependent->heard[1].old, set.get());
    EXPECT_EQ(dependent->heard[1].replacement, nullptr);
    EXPECT_EQ(dependent->heard[2].old, set.get());
    EXPECT_EQ(dependent->heard[2].replacement, set.get());
    EXPECT_EQ(dependent->heard[2].bits, 0x40);
    set->ForgetDependent(dependent.get());
    set->SwappedIn(doc);
    EXPECT_EQ(dependent->heard.size(), 3u);
}

TEST_F(VMpObjTest, RecordedEditsGoToTheCommandsCopy) {
    DocMan doc;
    OPtr<VMpObj> set(NewVMpObj());
    PutTagInt(set.get(), 7235, 1);
    PutTagInt(set.get(), 7243, 2);
    OPtr<AssocCmd> command(NewAssocCmd(&doc));
    const TagValue five = TagValue::Int(5);
    // Both edits land on the one copy that the command holds for this set: there 7235 goes from 1
    // to 5 and 7243 disappears.
    set->PutTagRecorded(command.get(), 7235, &five);
    set->RemoveTagRecorded(command.get(), 7243);
    EXPECT_EQ(GetTagInt(set.get(), 7235), 1);  // the original is untouched
    auto* copy = ObjectCast<VMpObj>(command->GetCopy(set.get()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(GetTagInt(copy, 7235), 5);
    EXPECT_FALSE(HasTag(copy, 7243));
    set->PutTagRecorded(nullptr, 7235, &five);  // no command: nothing
    EXPECT_EQ(GetTagInt(set.get(), 7235), 1);
}

TEST_F(VMpObjTest, SnapshotAndDeepCopy) {
    OPtr<VMpObj> set(NewVMpObj());
    OPtr<MString> cache = NewMString("cache");
    OPtr<MList> list = NewMList();
    list->Append(NewMString("a"));
    OPtr<VMpObj> inner(NewVMpObj());
    PutTagInt(inner.get(), 7235, 8);
    PutTagObject(set.get(), 18049, cache.get());  // memory only
    PutTagObject(set.get(), 7257, list.get());
    PutTagObject(set.get(), 7249, inner.get());
    OPtr<Dependent> dependent(NewObject<Dependent>());
    set->AddDependent(dependent.get(), 1, 0);
    OPtr<VMpObj> snapshot(static_cast<VMpObj*>(set->Snapshot()));
    EXPECT_EQ(GetTagObject(snapshot.get(), 7257), list.get());  // a clone shares
    // Duplicate goes deeper than Snapshot: the list and the inner set come back as new objects,
    // with the inner 8 kept, while the memory-only tag and the dependents table are left out.
    OPtr<VMpObj> copy(static_cast<VMpObj*>(set->Duplicate(nullptr, nullptr, nullptr, nullptr)));
    EXPECT_EQ(copy->TagState(18049), 0);
    EXPECT_EQ(copy->GetDependents(), nullptr);
    EXPECT_NE(GetTagObject(copy.get(), 7257), list.get());
    auto* innerCopy = ObjectCast<VMpObj>(GetTagObject(copy.get(), 7249));
    ASSERT_NE(innerCopy, nullptr);
    EXPECT_NE(innerCopy, inner.get());
    EXPECT_EQ(GetTagInt(innerCopy, 7235), 8);
    EXPECT_EQ(VMpObjDuplicateDepth(), 0);
}

TEST_F(VMpObjTest, ElevenNestedCopiesRaiseTen) {
    // Builds from the inside out: each pass puts the previous set under tag 7249 of a new one, and
    // the outermost is returned. The first pass has nothing to put in, so the innermost set lacks
    // that tag.
    auto chain = [](int sets) {
        OPtr<VMpObj> inner;
        for (int i = 0; i < sets; ++i) {
            OPtr<VMpObj> outer(NewVMpObj());
            if (inner)
                PutTagObject(outer.get(), 7249, inner.get());
            inner = outer;
        }
        return inner;
    };
    OPtr<VMpObj> ten = chain(10);
    OPtr<Object> copy(ten->Duplicate(nullptr, nullptr, nullptr, nullptr));
    EXPECT_NE(copy.get(), nullptr);
    OPtr<VMpObj> eleven = chain(11);
    // Starts at 0 so that a Duplicate that throws nothing fails the check for 10.
    int32_t code = 0;
    try {
        OPtr<Object> c(eleven->Duplicate(nullptr, nullptr, nullptr, nullptr));
    } catch (const ExceptionRec& e) {
        code = e.code();
    }
    EXPECT_EQ(code, 10);
    // The throw comes while outer copies are still in progress, so the counter must be wound back
    // on that path too; a leftover count would make later, shallower chains reach the limit early.
    EXPECT_EQ(VMpObjDuplicateDepth(), 0);
}

}  // namespace
}  // namespace iw::vmpobj_test
