// The document-building interface's stack and path protocol: the stack's
// bounds and class checks, the path operations on the path on top, the
// composite-path protocol the importers follow, clip groups, elements ended
// into their containers and transformations.

#include <gtest/gtest.h>

#include "Core/Db/Block.h"
#include "Core/Db/CompositePath.h"
#include "Core/Db/DBIF.h"
#include "Core/Db/Group.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/Color6.h"
#include "support/FixedLiterals.h"

namespace iw::dbif_stack_test {
namespace {

using testlit::F;

// Fixture for the tests on the document-building interface. The header owns the document, so block
// and layer are plain pointers that are good only while the header lives. The interface is made
// fresh for each test, which therefore starts with an empty stack.
class DBIFStackTest : public ::testing::Test {
protected:
    void SetUp() override {
        Runtime::Get().Reset();
        header = NewIWDocHeader();
        block = ObjectCast<Block>(header->GetBlock());
        ASSERT_NE(block, nullptr);
        // The standard layers are made only when the list is empty, because EndElem puts finished
        // elements into the default layer and the fixture needs one to compare with.
        if (block->GetLayerList()->Count() == 0)
            block->CreateStandardLayers();
        layer = block->GetDefaultLayer();
        ASSERT_NE(layer, nullptr);
        dbif = DBIFCreate(nullptr);
        dbif->SetDoc(header.get());
    }
    // The order matters: the interface was given the header's raw pointer, so it goes first, then
    // the document, and last the runtime in which both were made.
    void TearDown() override {
        DBIFDestroy(dbif);
        header.reset();
        Runtime::Get().Reset();
    }
    // Runs the callable and gives back the code of the ExceptionRec it raises, or 0 when it
    // returns normally. A call that was expected to fail but succeeds thus shows up as 0 against
    // the wanted code. Exceptions of other types pass through and fail the test.
    template <class Fn>
    static int32_t CodeOf(Fn f) {
        try {
            f();
        } catch (const ExceptionRec& e) {
            return e.code();
        }
        return 0;
    }
    OPtr<IWDocHeader> header;
    Block* block = nullptr;
    Layer* layer = nullptr;
    DBIF* dbif = nullptr;
};

TEST_F(DBIFStackTest, StackBoundsAndClassChecksLeaveTheStackAsItWas) {
    OPtr<Color6> color(NewColor6());
    for (int i = 0; i < 64; ++i)
        dbif->Push(color.get());
    // The stack holds 64 entries. The 65th push raises -29101 and is not stored, so the depth
    // stays 64.
    EXPECT_EQ(CodeOf([&] { dbif->Push(color.get()); }), -29101);
    EXPECT_EQ(dbif->GetDepth(), 64);
    dbif->Pop(62);
    // 64 entries less 62 leaves two, so popping three raises -29102. The depth expected afterwards
    // is 0, not 2: the failing pop still takes the entries that were there.
    EXPECT_EQ(CodeOf([&] { dbif->Pop(3); }), -29102);
    EXPECT_EQ(dbif->GetDepth(), 0);
    EXPECT_EQ(CodeOf([&] { dbif->Peek(0, classid::kElement); }), -29102);
    EXPECT_EQ(CodeOf([&] { dbif->SwapTop(); }), -29102);

    dbif->Push(color.get());
    // An entry that exists but has the wrong class gives -29103, unlike the -29102 of a missing
    // entry. The check accepts base classes: the path below answers to kElement as well as to
    // kPath.
    EXPECT_EQ(CodeOf([&] { dbif->Peek(0, classid::kElement); }), -29103);
    EXPECT_EQ(dbif->Peek(0, classid::kColor6), color.get());
    // NewPath returns the path and also leaves it on the stack. Peek counts down from the top, so
    // the colour pushed earlier is now at index 1.
    Path* path = dbif->NewPath();
    EXPECT_EQ(dbif->Peek(0, classid::kElement), path);
    EXPECT_EQ(dbif->Peek(1, classid::kObject), color.get());
    dbif->Push(nullptr);
    EXPECT_EQ(dbif->Peek(0, classid::kPath), nullptr);  // a null entry is answered as it is
    EXPECT_EQ(dbif->GetDepth(), 3);
}

TEST_F(DBIFStackTest, PathsOfTheCompositeProtocol) {
    // Two subpaths: one closed triangle, one with a single point (dropped).
    dbif->BeginCompositePath();
    // The subpath has four anchors, (0,0), (10,0), (0,10) and (0,0) again. Closing folds the last
    // into the first, which gives the three points checked below.
    dbif->PathMoveTo(F(0), F(0));
    dbif->PathLineTo(F(10), F(0));
    dbif->PathCurveTo(F(10), F(5), F(5), F(10), F(0), F(10));
    dbif->PathLineTo(F(0), F(0));
    dbif->PathClose();
    dbif->PathMoveTo(F(50), F(50));  // gets no further point
    dbif->PathMoveTo(F(20), F(20));
    dbif->PathLineTo(F(30), F(20));
    dbif->FinishPath();
    auto* composite = dynamic_cast<CompositePath*>(dbif->Peek(0, classid::kObject));
    ASSERT_NE(composite, nullptr);
    ASSERT_EQ(composite->GetCount(), 2);
    auto* triangle = ObjectCast<Path>(composite->GetElem(0));
    ASSERT_NE(triangle, nullptr);
    EXPECT_TRUE(triangle->IsClosed());
    // The last anchor equal to the first merged into it, keeping its
    // incoming handle; the curve's first control went to the point before.
    ASSERT_EQ(triangle->GetPointCount(), 3);
    PathPoint p;
    triangle->AccessPoint(1, &p, true);
    EXPECT_EQ(p.out, (FixedPoint{F(10), F(5)}));
    triangle->AccessPoint(2, &p, true);
    EXPECT_EQ(p.in, (FixedPoint{F(5), F(10)}));
    // handleModes packs two kinds into one byte, the incoming one from bit 3 up and the outgoing
    // one in the low three bits. 0x09 is (1 << 3) | 1, so both are 1.
    EXPECT_EQ(p.handleModes, 0x09);
    triangle->AccessPoint(0, &p, true);
    EXPECT_EQ(p.in, (FixedPoint{F(0), F(0)}));
    EXPECT_EQ((p.handleModes >> 3) & 7, 1);
    EXPECT_TRUE(triangle->GetPathFlags() & kPathEvenOdd);
    dbif->EndElem(true, false);
    EXPECT_EQ(composite->GetParent(), layer);

    // One subpath comes out as a plain path; none raises -29106.
    dbif->BeginCompositePath();
    dbif->PathMoveTo(F(1), F(1));
    dbif->PathLineTo(F(2), F(2));
    dbif->FinishPath();
    auto* lone = dynamic_cast<Path*>(dbif->Peek(0, classid::kObject));
    ASSERT_NE(lone, nullptr);
    // FinishPath only leaves its result on the stack. The path has no parent until EndElem puts it
    // into a container, and here it is popped instead.
    EXPECT_EQ(lone->GetParent(), nullptr);
    EXPECT_EQ(lone->GetPointCount(), 2);
    dbif->Pop(1);
    dbif->BeginCompositePath();
    dbif->PathMoveTo(F(1), F(1));
    // A lone move-to makes a subpath of one point, which is dropped. Nothing is left to build a
    // path from, so the finish raises, and one entry is still on the stack.
    EXPECT_EQ(CodeOf([&] { dbif->FinishPath(); }), -29106);
    EXPECT_EQ(dbif->GetDepth(), 1);
}

TEST_F(DBIFStackTest, PointLimitsAndPointAccess) {
    Path* path = dbif->NewPath();
    // 32000 points is the limit of a path. Reserving one more raises 23, and so do both append
    // calls once the path is full, without changing its count.
    EXPECT_EQ(CodeOf([&] { dbif->PathReserve(32001); }), 23);
    dbif->PathReserve(32000);
    for (int i = 0; i < 32000; ++i)
        dbif->PathAppendPointFast(0, F(i % 100), F(i / 100), 1, F(i % 100), F(i / 100), 1, F(i % 100), F(i / 100));
    EXPECT_EQ(path->GetPointCount(), 32000);
    EXPECT_EQ(CodeOf([&] { dbif->PathAppendPoint(0, 0, 0, 1, 0, 0, 1, 0, 0); }), 23);
    EXPECT_EQ(CodeOf([&] { dbif->PathAppendPointFast(0, 0, 0, 1, 0, 0, 1, 0, 0); }), 23);
    EXPECT_EQ(path->GetPointCount(), 32000);
    dbif->Pop(1);

    // Past the reserve the fast append grows the storage.
    Path* small = dbif->NewPath();
    dbif->PathReserve(2);
    for (int i = 0; i < 40; ++i)
        dbif->PathAppendPointFast(0, F(i), 0, 1, F(i), 0, 1, F(i), 0);
    EXPECT_EQ(small->GetPointCount(), 40);
    int16_t type = -1;
    FixedPoint anchor{}, in{}, out{};
    uint8_t inKind = 0, outKind = 0;
    // With the last argument true the call reads into the variables. Index 500 is beyond the 40
    // points, so the last one, index 39 with its anchor at (39, 0), is answered.
    dbif->PathAccessPoint(500, &type, &anchor, &inKind, &in, &outKind, &out, true);  // past the end: the last
    EXPECT_EQ(anchor, (FixedPoint{F(39), 0}));
    FixedPoint moved{F(3), F(4)}, handle{F(5), F(6)};
    inKind = 3, outKind = 1;
    // With false the same call writes. The point keeps the type read above, and moved serves both
    // as the anchor and as the outgoing handle.
    dbif->PathAccessPoint(2, &type, &moved, &inKind, &handle, &outKind, &moved, false);
    PathPoint written;
    small->AccessPoint(2, &written, true);
    EXPECT_EQ(written.anchor, moved);
    EXPECT_EQ(written.in, handle);
    EXPECT_EQ(written.handleModes, (3 << 3) | 1);
}

TEST_F(DBIFStackTest, ElementsEndIntoTheirContainersAndClipGroups) {
    // Alone on the stack: the front or the end of the default layer.
    const int16_t before = layer->GetCount();
    Path* front = dbif->NewPath();
    dbif->PathAppendPoint(0, 0, 0, 1, 0, 0, 1, 0, 0);
    // The first argument of EndElem chooses the end (true) or the front (false) of the container,
    // the second locks the element. If the layer held n elements, front is now at 0 and back at n
    // + 1.
    dbif->EndElem(false, true);
    Path* back = dbif->NewPath();
    dbif->EndElem(true, false);
    ASSERT_EQ(layer->GetCount(), before + 2);
    EXPECT_EQ(layer->GetElem(0), front);
    EXPECT_EQ(layer->GetElem(static_cast<int16_t>(before + 1)), back);
    EXPECT_TRUE(front->IsLocked());

    // A clip path below a group without a transform: the members move.
    Path* clipPath = dbif->NewPath();
    dbif->PathAppendPoint(0, 0, 0, 1, 0, 0, 1, 0, 0);
    dbif->PathAppendPoint(0, F(10), 0, 1, F(10), 0, 1, F(10), 0);
    dbif->NewGroup(false);
    OPtr<Group> group(static_cast<Group*>(dbif->Peek(0, classid::kGroup)));  // kept to look at it afterwards
    Path* member = dbif->NewPath();
    // The group lies directly below on the stack, so the path ends into the group and not into the
    // layer.
    dbif->EndElem(true, false);
    EXPECT_EQ(member->GetParent(), group.get());
    // Takes the clip path and the group above it and leaves one clip group in their place. The
    // clip path becomes element 0, since the first element is the one that clips, and the group is
    // left empty.
    dbif->MakeClipGroup();
    auto* clip = dynamic_cast<ClipGroup*>(dbif->Peek(0, classid::kObject));
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->GetCount(), 2);
    EXPECT_EQ(clip->GetElem(0), clipPath);
    EXPECT_EQ(clip->GetElem(1), member);
    EXPECT_EQ(group->GetCount(), 0);
    dbif->EndElem(true, false);
    EXPECT_EQ(clip->GetParent(), layer);

    // A group with a transform goes in whole.
    Path* clip2 = dbif->NewPath();
    // The argument gives the group a transform. Its members could not be moved out without losing
    // that transform, so the group itself becomes element 1.
    dbif->NewGroup(true);
    auto* kept = static_cast<Group*>(dbif->Peek(0, classid::kGroup));
    dbif->MakeClipGroup();
    auto* clipWhole = dynamic_cast<ClipGroup*>(dbif->Peek(0, classid::kObject));
    ASSERT_NE(clipWhole, nullptr);
    EXPECT_EQ(clipWhole->GetElem(0), clip2);
    EXPECT_EQ(clipWhole->GetElem(1), kept);
    dbif->Pop(1);
}

TEST_F(DBIFStackTest, TransformationsMoveTheElementOnTop) {
    Path* path = dbif->NewPath();
    dbif->PathAppendPoint(0, F(1), F(2), 1, F(1), F(2), 1, F(1), F(2));
    // Scale by two, then move: 2 * 1 + 10 = 12 and 2 * 2 + 20 = 24. Halving with the float form
    // afterwards gives (6, 12).
    dbif->ApplyTransform(F(2), 0, 0, F(2), F(10), F(20));
    PathPoint p;
    path->AccessPoint(0, &p, true);
    EXPECT_EQ(p.anchor, (FixedPoint{F(12), F(24)}));
    dbif->ApplyTransformFloat(0.5f, 0, 0, 0.5f, 0, 0);
    path->AccessPoint(0, &p, true);
    EXPECT_EQ(p.anchor, (FixedPoint{F(6), F(12)}));
    OPtr<Color6> color(NewColor6());
    dbif->Push(color.get());
    // Only the entry on top is looked at. A colour there raises -29103 although a path lies right
    // below it, and popping the colour makes the path reachable again.
    EXPECT_EQ(CodeOf([&] { dbif->ApplyTransform(F(1), 0, 0, F(1), F(1), 0); }), -29103);
    dbif->Pop(1);
    dbif->SetPathFlags(0x7);
    EXPECT_EQ(path->GetPathFlags(), 0x7);
    dbif->Push(color.get());
    EXPECT_EQ(CodeOf([&] { dbif->SetPathFlags(1); }), -29103);
}

}  // namespace
}  // namespace iw::dbif_stack_test
