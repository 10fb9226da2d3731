/*
 * Pins down what the base class Fileable answers when a derived class overrides nothing, how a tag
 * id is divided into number and type, and how objects take up the current document context.
 */
#include "Core/Object/Fileable.h"

#include <gtest/gtest.h>

#include "Core/Object/DocContext.h"
#include "Core/Object/Runtime.h"

namespace iw {
namespace {

class FileableTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
};

// Stand-ins for two documents' contexts: only their addresses matter here.
DocumentContext* Context(int n) {
    // n must be 0 or 1. The two bytes give two distinct addresses that are compared and never
    // dereferenced.
    static char storage[2];
    return reinterpret_cast<DocumentContext*>(&storage[n]);
}

TEST_F(FileableTest, NeutralTagProtocol) {
    OPtr<Fileable> f = NewObject<Fileable>();
    for (TagId id : {TagId{809}, TagId{1603}, TagId{18049}, TagId{0}})
        EXPECT_EQ(f->TagState(id), 0) << id;
    TagValue out = TagValue::Int(5);
    // The base class knows no tags, so GetTag leaves the caller's value alone: 5 stays, also after
    // 7 was put.
    f->GetTag(1603, &out);
    EXPECT_EQ(out.AsInt(), 5);
    const TagValue v = TagValue::Int(7);
    f->PutTag(1603, &v);  // ignored
    f->GetTag(1603, &out);
    EXPECT_EQ(out.AsInt(), 5);
    bool flag = true;
    EXPECT_EQ(f->ResolveAfterRead(&flag), f.get());
    EXPECT_EQ(f->GetParent(), nullptr);
    EXPECT_EQ(f->Lookup(nullptr), nullptr);
    EXPECT_EQ(f->GetEntryCount(), 0);
    EXPECT_FALSE(f->IsElement());
}

TEST_F(FileableTest, TagIdLayout) {
    EXPECT_EQ(TagTypeOf(809), TagType::kObject);
    EXPECT_EQ(TagTypeOf(1603), TagType::kInt);
    EXPECT_EQ(TagTypeOf(3620), TagType::kFixed);
    EXPECT_EQ(TagTypeOf(15706), TagType::kBool);
    EXPECT_TRUE(IsMemoryOnlyTag(tag::kCachedObject));
    EXPECT_TRUE(IsObjectTag(tag::kCachedObject));
    EXPECT_FALSE(IsMemoryOnlyTag(tag::kParent));
    // 809 is 101 * 8 + 1. The four ids above leave the remainders 1, 3, 4 and 2 when divided by 8,
    // a different one for each type.
    EXPECT_EQ(TagNumber(809), 101);
}

TEST_F(FileableTest, NewObjectsRecordTheCurrentDocumentContext) {
    CurrentDocContextScope scope(Context(0));
    OPtr<Fileable> f = NewObject<Fileable>();
    EXPECT_EQ(f->GetDocContext(), Context(0));
    f->SetFileIndex(3);
    // Linked to itself so that the clone's null link below shows that the link is not copied.
    f->SetFilerLink(f.get());
    {
        CurrentDocContextScope other(Context(1));
        OPtr<Fileable> copy = static_cast<Fileable*>(f->Clone());
        EXPECT_EQ(copy->GetDocContext(), Context(1));  // the context current at cloning
        EXPECT_EQ(copy->GetFileIndex(), 0);
        EXPECT_EQ(copy->GetFilerLink(), nullptr);
    }
    EXPECT_EQ(GetCurrentDocContext(), Context(0));
    // Ends the scope early, bringing back the null context from before the test.
    scope.Leave();
    EXPECT_EQ(GetCurrentDocContext(), nullptr);
}

TEST_F(FileableTest, ElementCountsTravelOnlyWithElementSignatures) {
    OPtr<Fileable> f = NewObject<Fileable>();
    EXPECT_FALSE(HasElems(f.get()));
    OPtr<Object> list = NewObjectByClassId(classid::kMList);
    // The runtime's class description decides this, so an empty list already counts.
    EXPECT_TRUE(HasElems(list.get()));
    EXPECT_FALSE(HasElems(nullptr));
}

}  // namespace
}  // namespace iw
