#include "Core/Object/VDict.h"

#include <gtest/gtest.h>

#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"

namespace iw {
namespace {

class VDictTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
};

TEST_F(VDictTest, TagsStaySortedAndUnique) {
    OPtr<VDict> d = NewVDict();
    for (TagId id : {TagId{3611}, TagId{1603}, TagId{3620}, TagId{1627}})
        PutTagInt(d.get(), id, id);
    PutTagInt(d.get(), 1603, 7);
    EXPECT_EQ(d->Count(), 4);
    std::vector<TagId> ids;
    for (int32_t i = 0; i < d->TagCount(); ++i)
        ids.push_back(d->GetTagAt(i, nullptr));
    EXPECT_EQ(ids, (std::vector<TagId>{1603, 1627, 3611, 3620}));
    EXPECT_EQ(GetTagInt(d.get(), 1603), 7);
    EXPECT_EQ(GetTagInt(d.get(), 9999), 0);
    d->RemoveTag(1627);
    d->RemoveTag(1627);
    EXPECT_EQ(d->Count(), 3);
}

TEST_F(VDictTest, StorageGrowsBy25) {
    OPtr<VDict> d = NewVDict();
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
    EXPECT_EQ(a->GetRefCount(), 2);
    PutTagObject(d.get(), tag::kFill, a.get());  // the same object again
    EXPECT_EQ(a->GetRefCount(), 2);
    PutTagObject(d.get(), tag::kFill, b.get());
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(GetTagObject(d.get(), tag::kFill), b.get());
    // An integer whose bits look like a pointer is never retained.
    PutTagInt(d.get(), 1603, 0x1234);
    OPtr<VDict> copy = static_cast<VDict*>(d->Clone());
    EXPECT_EQ(b->GetRefCount(), 3);
    d.reset();
    EXPECT_EQ(b->GetRefCount(), 2);
}

TEST_F(VDictTest, TagStates) {
    OPtr<VDict> d = NewVDict();
    OPtr<MString> cached = NewMString("c");
    PutTagObject(d.get(), tag::kCachedObject, cached.get());
    PutTagInt(d.get(), 1603, 1);
    EXPECT_EQ(d->TagState(tag::kCachedObject), 7);
    EXPECT_EQ(d->TagState(1603), 15);
    EXPECT_EQ(d->TagState(1627), 0);
    EXPECT_TRUE(HasTag(d.get(), 1603));
    EXPECT_FALSE(HasTag(d.get(), 1627));
}

}  // namespace
}  // namespace iw
