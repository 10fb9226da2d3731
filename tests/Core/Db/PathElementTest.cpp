// The path element: indices around open and closed paths, storage rules,
// the change box, point appends and the point properties.

#include <gtest/gtest.h>

#include <functional>

#include "Core/Db/ElemTestUtil.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/ExceptionRec.h"

namespace iw {
namespace {

using test::F;
using PathElementTest = test::ElementTest;

// Runs f and turns a thrown ExceptionRec into its code, so that a test can compare it with an
// expected value. A result of 0 means f returned normally; an exception of another type passes
// through to the test.
int32_t PathErrorCode(const std::function<void()>& f) {
    try {
        f();
    } catch (const ExceptionRec& e) {
        return e.code();
    }
    return 0;
}

TEST_F(PathElementTest, NextAndPreviousIndices) {
    OPtr<Path> open(test::Polyline({{0, 0}, {10, 0}, {10, 10}}));
    OPtr<Path> closed(test::Polyline({{0, 0}, {10, 0}, {10, 10}}, true));
    struct Case {
        Path* path;
        int16_t index, next, prev;
    };
    // On the open path the ends have no neighbour and give -1; on the closed one, index 2 leads on
    // to 0 and 0 leads back to 2. An index outside the path gives -1 both ways even when closed,
    // so -1 must not wrap to 0.
    const Case cases[] = {
        {open.get(), 0, 1, -1},   {open.get(), 2, -1, 1},  {open.get(), 3, -1, -1},
        {closed.get(), 2, 0, 1},  {closed.get(), 0, 1, 2}, {closed.get(), -1, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.path->NextPointIndex(c.index), c.next) << c.index;
        EXPECT_EQ(c.path->PrevPointIndex(c.index), c.prev) << c.index;
    }
}

TEST_F(PathElementTest, AutocurvatureReadsTheHandleModes) {
    OPtr<Path> p(test::Polyline({{0, 0}, {10, 0}}));
    MName* name = PropName(Prop::kAutocurvature);
    struct Case {
        uint8_t modes;
        int16_t automatic;
    };
    // Out-handle in bits 0-2, in-handle in bits 3-5.
    const Case cases[] = {{0x1B, 1}, {0x0B, 0}, {0x19, 0}, {0x03, 1}, {0x18, 1}, {0x09, 0}, {0x00, 0}};
    // The property is 1 when at least one handle has mode 3 and the other has 3 or 0. For example,
    // 0x03 is out 3, in 0 and gives 1, while 0x0B is out 3, in 1 and gives 0. With both at 0 the
    // result is 0.
    for (const Case& c : cases) {
        PathPoint point;
        // With true the call copies the point out; with false it writes the edited copy back.
        p->AccessPoint(0, &point, true);
        point.handleModes = c.modes;
        p->AccessPoint(0, &point, false);
        EXPECT_EQ(p->GetShortProp(name, 0), c.automatic) << int(c.modes);
    }
    // Setting keeps bits 6 and 7.
    PathPoint point;
    p->AccessPoint(1, &point, true);
    point.handleModes = 0xC0;
    p->AccessPoint(1, &point, false);
    p->SetShortProp(name, 1, 1);
    EXPECT_EQ(p->Points()[1].handleModes, 0xC0 | kHandlesAutomatic);
    p->SetShortProp(name, 1, 0);
    EXPECT_EQ(p->Points()[1].handleModes, 0xC0 | kHandlesFixed);
    // The path has two points, so index 7 is out of range and reads as 0.
    EXPECT_EQ(p->GetShortProp(name, 7), 0);
}

TEST_F(PathElementTest, ChangeBoxIsHandedOutOnce) {
    OPtr<Path> p(test::Polyline({{0, 0}, {10, 0}}));
    FixedRect box;
    EXPECT_FALSE(p->TakeChangeBox(&box));
    p->NoteChange({F(1), F(2), F(3), F(4)});
    // The two boxes merge into their union: the lower x0 and y0 (0 and 2) and the higher x1 and y1
    // (3 and 6).
    p->NoteChange({F(0), F(5), F(2), F(6)});
    ASSERT_TRUE(p->TakeChangeBox(&box));
    EXPECT_EQ(box.x0, F(0));
    EXPECT_EQ(box.y0, F(2));
    EXPECT_EQ(box.x1, F(3));
    EXPECT_EQ(box.y1, F(6));
    EXPECT_FALSE(p->TakeChangeBox(&box));
    // A transform empties it.
    p->NoteChange({F(1), F(2), F(3), F(4)});
    // The matrix is the identity, so the box must go even though no point moves.
    TransformRecord move{};
    move.matrix = kIdentityMatrix;
    p->Transform(move, 0, 0);
    EXPECT_FALSE(p->TakeChangeBox(&box));
}

TEST_F(PathElementTest, StorageAppendsAndReset) {
    OPtr<Path> p(NewPath());
    // Capacity is rounded up, 5 to 8 and 3 to 4, and the smaller second request shrinks it.
    p->ReservePoints(5);
    EXPECT_EQ(p->GetElemCount(), 8);
    p->ReservePoints(3);
    EXPECT_EQ(p->GetElemCount(), 4);
    p->AppendPointFast(MakeCornerPoint(F(1), F(1)), false);
    EXPECT_EQ(p->GetPointCount(), 1);
    FixedMatrix scale = kIdentityMatrix;
    MtxSetScale(scale, 2 * kFixedOne, 2 * kFixedOne);
    // The matrix applies to the handles as well as the anchor: (3, 4) doubled gives anchor x 6 and
    // out-handle y 8. A null matrix, as below, appends the point unchanged.
    p->AppendPointXformed(&scale, MakeCornerPoint(F(3), F(4)));
    EXPECT_EQ(p->Points()[1].anchor.x, F(6));
    EXPECT_EQ(p->Points()[1].out.y, F(8));
    p->AppendPointXformed(nullptr, MakeCornerPoint(F(3), F(4)));
    EXPECT_EQ(p->Points()[2].anchor.x, F(3));
    // Closed first, so that the check after Reset shows that Reset opens the path. Reset also cuts
    // the count from three to two.
    p->SetClosed(true, false);
    p->Reset(2);
    EXPECT_FALSE(p->IsClosed());
    EXPECT_EQ(p->GetPointCount(), 2);
    EXPECT_EQ(p->GetElemCount(), 4);
    // A closed two-point path loses a point and opens.
    p->SetClosed(true, true);
    p->DeletePoint(0);
    EXPECT_FALSE(p->IsClosed());
}

TEST_F(PathElementTest, The32000PointLimit) {
    OPtr<Path> p(NewPath());
    // Reset sets the count straight to the limit, so the next append is the first one too many.
    // Both append calls must throw and leave the count as it was.
    p->Reset(kMaxPathPoints);
    EXPECT_EQ(PathErrorCode([&] { p->AppendPointFast(MakeCornerPoint(0, 0), false); }), err::kPathTooBig);
    EXPECT_EQ(PathErrorCode([&] { p->AppendPoint(MakeCornerPoint(0, 0)); }), err::kPathTooBig);
    EXPECT_EQ(p->GetPointCount(), kMaxPathPoints);
}

TEST_F(PathElementTest, KindCodeAndSelectionTags) {
    OPtr<Path> p(test::Polyline({{0, 0}, {10, 0}, {10, 10}}));
    EXPECT_EQ(p->GetEditorKind(), 314);
    TagValue value;
    // No point is marked yet, and that counts as wholly selected. Marking one of three makes it
    // false, and marking all makes it true again, so the count tag is needed to tell none from
    // all.
    p->GetTag(kPathWhollySelectedTag, &value);
    EXPECT_TRUE(value.AsBool());
    p->Points()[1].marks |= kPointSelected;
    p->GetTag(kPathWhollySelectedTag, &value);
    EXPECT_FALSE(value.AsBool());
    p->GetTag(kPathSelectedCountTag, &value);
    EXPECT_EQ(value.AsInt(), 1);
    p->SelectAllPoints(true);
    p->GetTag(kPathWhollySelectedTag, &value);
    EXPECT_TRUE(value.AsBool());
    p->GetTag(kPathSelectedCountTag, &value);
    EXPECT_EQ(value.AsInt(), 3);
    // The continuation end has to survive cloning.
    p->SetContinuationEnd(2);
    OPtr<Path> copy(static_cast<Path*>(p->Clone()));
    EXPECT_EQ(copy->GetContinuationEnd(), 2);
}

}  // namespace
}  // namespace iw
