/*
 * Exercises the life of reference-counted objects: creation, retain and release, comparison,
 * cloning, swapping, element arrays and casts. A new object has count 0 and lives until a release
 * brings it back to 0, so most checks hold it in an OPtr, and raw pointers serve where the count
 * itself is under test. Probe supplies fields and elements whose contents can be followed through
 * a clone or a swap. Failures are expected as an ExceptionRec whose code is compared.
 */
#include "Core/Object/Object.h"

#include <gtest/gtest.h>

#include "Core/Math/FixedMatrix.h"
#include "Core/Object/Assert.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/Memory.h"
#include "Core/Object/Runtime.h"

namespace iw {
namespace {

// A small class of the tree for lifecycle tests: answers Object's id, adds
// two fields and an element array of 4-byte items, and can be cloned.
class Probe : public Object {
    IW_OBJECT_CLASS(Probe, classid::kObject)
    IW_CLONEABLE(Probe)
public:
    Probe() = default;
    int32_t a = 0;
    int32_t b = 0;
    // Must agree with the int32_t of Items(): SetElemCount(3) then means 12 bytes, and Items()[2]
    // is the last of them.
    size_t GetElemSize() const override { return 4; }
    int32_t* Items() const { return ElemsAs<int32_t>(); }

protected:
    // Protected, so code outside the class copies a Probe through Clone() and not by value.
    Probe(const Probe&) = default;
    // Each class swaps its own fields after its base has done the same; a field missing here would
    // stay behind in a Swap. The cast is unchecked, so other has to be a Probe.
    void SwapMembers(Object& other) override {
        Object::SwapMembers(other);
        auto& o = static_cast<Probe&>(other);
        std::swap(a, o.a);
        std::swap(b, o.b);
    }
};

class ObjectTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
};

TEST_F(ObjectTest, NewObjectStartsAtZeroAndOneRetainReleaseDestroys) {
    // Held raw, since an OPtr would add its own reference and hide the starting count of 0.
    Probe* p = NewObject<Probe>();
    EXPECT_EQ(p->GetRefCount(), 0);
    EXPECT_TRUE(IsValidObject(p));
    EXPECT_EQ(p->Retain(), 1);
    EXPECT_EQ(p->Release(), 0);
    // Answered from the registry of live objects; p is not read.
    EXPECT_FALSE(IsValidObject(p));
}

TEST_F(ObjectTest, IsValidObjectRejectsForeignPointers) {
    // An int is smaller than any Object, so the answer must not depend on reading what the pointer
    // leads to.
    int notAnObject = 0;
    EXPECT_FALSE(IsValidObject(nullptr));
    EXPECT_FALSE(IsValidObject(&notAnObject));
    OPtr<Probe> p = NewObject<Probe>();
    EXPECT_TRUE(IsValidObject(p.get()));
}

TEST_F(ObjectTest, NullSafeHelpers) {
    EXPECT_EQ(RetainObj(nullptr), nullptr);
    EXPECT_EQ(ReleaseObj(nullptr), 0);
    OPtr<Probe> a = NewObject<Probe>();
    const Object* b = a.get();
    EXPECT_EQ(CompareObjects(nullptr, nullptr), 0);
    // Null sorts before every object and equals only itself.
    EXPECT_EQ(CompareObjects(nullptr, b), -1);
    EXPECT_EQ(CompareObjects(b, nullptr), 1);
    EXPECT_EQ(CompareObjects(b, b), 0);
}

TEST_F(ObjectTest, ObjectCompareOrdersByAddress) {
    OPtr<Probe> a = NewObject<Probe>();
    OPtr<Probe> b = NewObject<Probe>();
    const int32_t ab = a->Compare(b.get());
    // std::less gives a total order even for pointers to unrelated objects, which the plain <
    // operator does not promise.
    EXPECT_EQ(ab, std::less<const Object*>()(a.get(), b.get()) ? -1 : 1);
    EXPECT_EQ(b->Compare(a.get()), -ab);
}

TEST_F(ObjectTest, OPtrRetainsAndReleases) {
    Probe* raw = NewObject<Probe>();
    {
        OPtr<Probe> first = raw;
        EXPECT_EQ(raw->GetRefCount(), 1);
        OPtr<Probe> second = first;
        EXPECT_EQ(raw->GetRefCount(), 2);
        second = raw;  // the object already held: nothing happens
        EXPECT_EQ(raw->GetRefCount(), 2);
        second.reset();
        EXPECT_EQ(raw->GetRefCount(), 1);
        // Moving hands the reference over: the count stays 1 and first is left empty. At the
        // closing brace moved is the only holder, so its release destroys the object.
        OPtr<Probe> moved = std::move(first);
        EXPECT_EQ(raw->GetRefCount(), 1);
        EXPECT_FALSE(first);
    }
    EXPECT_FALSE(IsValidObject(raw));
}

TEST_F(ObjectTest, ClassProtocolOfObject) {
    OPtr<Object> o = NewObjectByClassId(classid::kObject);
    EXPECT_EQ(o->GetClassId(), 272);
    EXPECT_STREQ(o->GetClassName(), "Object");
    EXPECT_TRUE(o->IsClass(272));
    EXPECT_TRUE(o->IsKindOf(272));
    EXPECT_FALSE(o->IsKindOf(143));
    EXPECT_EQ(o->GetElemSize(), 0u);
    EXPECT_EQ(o->QueryInterface(0, 0, 0), kResultNotImplemented);
    EXPECT_TRUE(o->IsHitTestable());
    FixedMatrix m;
    // Filled with values unlike the identity, so the comparison proves that GetTransforms wrote
    // the matrix. The second pointer may be null.
    MtxSetValues(m, 2, 3, 4, 5, 6, 7);
    o->GetTransforms(&m, nullptr);
    FixedMatrix identity;
    MtxSetIdentity(identity);
    EXPECT_TRUE(MtxEqual(m, identity));
    // Object does not answer this tag, and the caller's value has to survive the call unchanged.
    TagValue untouched = TagValue::Int(42);
    o->GetTag(1627, &untouched);
    EXPECT_EQ(untouched.AsInt(), 42);
}

TEST_F(ObjectTest, CloneCopiesFieldsAndElementArray) {
    OPtr<Probe> p = NewObject<Probe>();
    p->a = 7;
    // Fatal on failure, because the lines below write through Items().
    ASSERT_TRUE(p->SetElemCount(3));
    p->Items()[0] = 10;
    p->Items()[2] = 30;
    OPtr<Probe> copy = static_cast<Probe*>(p->Clone());
    // The clone comes back with count 0 like a new object; the OPtr holds the only reference.
    EXPECT_EQ(copy->GetRefCount(), 1);
    EXPECT_EQ(copy->a, 7);
    ASSERT_EQ(copy->GetElemCount(), 3);
    EXPECT_NE(copy->GetElems(), p->GetElems());
    EXPECT_EQ(copy->Items()[0], 10);
    EXPECT_EQ(copy->Items()[2], 30);
    copy->Items()[0] = 99;
    EXPECT_EQ(p->Items()[0], 10);
}

TEST_F(ObjectTest, CloneOfObjectWithoutCreateCloneRaisesAssertion) {
    OPtr<Object> o = NewObjectByClassId(classid::kObject);
    try {
        o->Clone();
        FAIL() << "Clone returned";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), err::kAssertion);
        EXPECT_EQ(e.context(), 0);
    }
    // The message is still available after the exception has been caught, and it names the class
    // that lacks the function.
    EXPECT_EQ(LastAssertionMessage(), "CreateClone is not implemented for class Object.");
}

TEST_F(ObjectTest, SwapExchangesContentsButNotIdentity) {
    OPtr<Probe> x = NewObject<Probe>();
    OPtr<Probe> y = NewObject<Probe>();
    // Gives y a count of 2 against 1 for x, so a swap that exchanged the counts as well would be
    // noticed.
    OPtr<Probe> extraRef = y;
    x->a = 1;
    x->b = 2;
    ASSERT_TRUE(x->SetElemCount(1));
    x->Items()[0] = 5;
    y->a = 3;
    x->Swap(*y);
    EXPECT_EQ(x->a, 3);
    EXPECT_EQ(x->b, 0);
    EXPECT_EQ(x->GetElemCount(), 0);
    EXPECT_EQ(y->a, 1);
    EXPECT_EQ(y->b, 2);
    ASSERT_EQ(y->GetElemCount(), 1);
    EXPECT_EQ(y->Items()[0], 5);
    EXPECT_EQ(x->GetRefCount(), 1);
    EXPECT_EQ(y->GetRefCount(), 2);
}

TEST_F(ObjectTest, SwapOfDifferentSizesRaises68AndChangesNothing) {
    OPtr<Probe> p = NewObject<Probe>();
    OPtr<Object> o = NewObjectByClassId(classid::kObject);
    p->a = 4;
    try {
        // Both objects answer class id 272, so the ids cannot tell them apart; the sizes differ by
        // Probe's own fields. The check has to come before the first exchange, or p->a would not
        // still be 4.
        p->Swap(*o);
        FAIL() << "Swap returned";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), err::kSwapSizeMismatch);
    }
    EXPECT_EQ(p->a, 4);
    EXPECT_EQ(p->GetClassId(), 272);
}

TEST_F(ObjectTest, SetElemCountGrowsZeroFilledAndFreesAtZero) {
    OPtr<Probe> p = NewObject<Probe>();
    ASSERT_TRUE(p->SetElemCount(2));
    p->Items()[0] = 11;
    p->Items()[1] = 12;
    // Growing from 2 to 5 items keeps the first 8 bytes and zeroes the 12 that are new.
    ASSERT_TRUE(p->SetElemCount(5));
    EXPECT_EQ(p->Items()[0], 11);
    EXPECT_EQ(p->Items()[1], 12);
    EXPECT_EQ(p->Items()[4], 0);
    ASSERT_TRUE(p->SetElemCount(0));
    EXPECT_EQ(p->GetElems(), nullptr);
    EXPECT_EQ(p->GetElemCount(), 0);
}

TEST_F(ObjectTest, CloneOfEmptyElementBlockGivesNullElements) {
    OPtr<Probe> p = NewObject<Probe>();
    // Asking for 0 items on an object that never had a block succeeds, and the clone must cope
    // with null elements.
    ASSERT_TRUE(p->SetElemCount(0));
    OPtr<Probe> copy = static_cast<Probe*>(p->Clone());
    EXPECT_EQ(copy->GetElems(), nullptr);
    EXPECT_EQ(copy->GetElemCount(), 0);
}

TEST_F(ObjectTest, CreationFailureRaisesMemoryErrorEvenForTheFirstFailure) {
    InstallOutOfMemoryHandler();
    // Refuses every request, whatever its size, so the very first allocation of NewObject fails.
    Runtime::Get().allocFailureHook = [](size_t) { return true; };
    try {
        NewObject<Probe>();
        FAIL() << "creation succeeded";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), err::kMemory);
    }
    // The hook stays in force until it is cleared, and later allocations would be refused as well.
    Runtime::Get().allocFailureHook = nullptr;
}

TEST_F(ObjectTest, ObjectCastTestsKindFirst) {
    OPtr<Object> o = NewObjectByClassId(classid::kObject);
    EXPECT_EQ(ObjectCast<Object>(o.get()), o.get());
    EXPECT_EQ(ObjectCast<Object>(static_cast<Object*>(nullptr)), nullptr);
}

}  // namespace
}  // namespace iw
