// Rectangle helpers (only inverted rectangles are empty) and the bounds of
// element lists.

#include <gtest/gtest.h>

#include <random>

#include "Core/Db/Group.h"
#include "Core/Db/Path.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/CharSet.h"
#include "Core/Object/MList.h"
#include "Core/Object/Runtime.h"
#include "Core/Geometry/RectHelpers.h"

namespace iw::rect_helpers_test {
namespace {

// Converts to 16.16 fixed point, so U(2) is 131072. The cast drops any remainder, but the whole
// numbers passed here convert exactly, which is why results can be compared with RectEqual without
// a tolerance.
constexpr Fixed U(double v) {
    return static_cast<Fixed>(v * 65536);
}
// Corners are stored as given, never sorted, so a test can build an inverted rectangle such as
// Rect(5, 5, 4, 4).
FixedRect Rect(double x0, double y0, double x1, double y1) {
    return FixedRect{U(x0), U(y0), U(x1), U(y1)};
}

class RectHelpersTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override {
        // The first test turns this on, and TearDown runs even after a failed assertion, so the
        // setting cannot leak into the next test.
        SetRightToLeftEdition(false);
        Runtime::Get().Reset();
    }
};

TEST_F(RectHelpersTest, IntersectionAndOverlapOfTouchingRectangles) {
    FixedRect out;
    // The larger x0 and the smaller x1 are both 10, leaving a zero-width result that is not
    // inverted and so counts. Starting at 11 instead gives 11 > 10, hence no intersection.
    EXPECT_TRUE(RectIntersect(Rect(0, 0, 10, 10), Rect(10, 0, 20, 10), &out));
    EXPECT_TRUE(RectEqual(out, Rect(10, 0, 10, 10)));
    EXPECT_FALSE(RectIntersect(Rect(0, 0, 10, 10), Rect(11, 0, 20, 10), &out));
    // Overlap is stricter than intersection here: a shared edge alone is not enough.
    EXPECT_FALSE(RectsOverlap(Rect(0, 0, 10, 10), Rect(10, 0, 20, 10)));
    EXPECT_TRUE(RectsOverlap(Rect(0, 0, 10, 10), Rect(9, 0, 20, 10)));
    EXPECT_FALSE(RectsOverlap(Rect(0, 0, 10, 10), Rect(0, 10, 10, 20))) << "touching vertically";
    SetRightToLeftEdition(true);
    // With the edition set, a shared vertical edge counts as overlap, while a shared horizontal
    // edge still does not.
    EXPECT_TRUE(RectsOverlap(Rect(0, 0, 10, 10), Rect(10, 0, 20, 10)));
    EXPECT_TRUE(RectsOverlap(Rect(10, 0, 0, 10), Rect(20, 0, 10, 10))) << "x0 may exceed x1";
    EXPECT_FALSE(RectsOverlap(Rect(0, 0, 10, 10), Rect(11, 0, 20, 10)));
    EXPECT_FALSE(RectsOverlap(Rect(0, 0, 10, 10), Rect(0, 10, 10, 20)));
}

TEST_F(RectHelpersTest, UnionsAndPointsGrowFromTheEmptyRectangle) {
    const FixedRect r = Rect(1, 2, 3, 4);
    FixedRect out;
    RectUnion(kEmptyRect, r, &out);
    EXPECT_TRUE(RectEqual(out, r));
    RectUnion(r, Rect(5, 5, 4, 4), &out);
    EXPECT_TRUE(RectEqual(out, r));
    // With both inputs inverted the second comes back untouched; plain minima and maxima would
    // give (5, 5, 6, 6).
    RectUnion(Rect(5, 5, 4, 4), Rect(7, 7, 6, 6), &out);
    EXPECT_TRUE(RectEqual(out, Rect(7, 7, 6, 6)));
    RectUnion(r, Rect(-1, 0, 2, 9), &out);
    EXPECT_TRUE(RectEqual(out, Rect(-1, 0, 3, 9)));
    FixedRect grown = kEmptyRect;
    // Because the start is inverted, the first point sets all four edges and leaves a zero-size
    // rectangle at (5, 7).
    RectIncludePoint(FixedPoint{U(5), U(7)}, grown);
    EXPECT_TRUE(RectEqual(grown, Rect(5, 7, 5, 7)));
    RectGrowBy(Rect(9, 9, 8, 8), &grown);
    EXPECT_TRUE(RectEqual(grown, Rect(5, 7, 5, 7))) << "an inverted rectangle adds nothing";
    RectGrowBy(Rect(0, 0, 1, 1), &grown);
    EXPECT_TRUE(RectEqual(grown, Rect(0, 0, 5, 7)));
}

TEST_F(RectHelpersTest, SmallPredicates) {
    FixedRect r = Rect(0, 0, 10, 10);
    EXPECT_TRUE(RectEqual(RectOutset(r, U(2)), Rect(-2, -2, 12, 12)));
    // A negative amount leaves the rectangle alone rather than shrinking it to (2, 2, 8, 8).
    EXPECT_TRUE(RectEqual(RectOutset(r, U(-2)), Rect(0, 0, 10, 10)));
    EXPECT_TRUE(RectInside(Rect(0, 0, 10, 10), Rect(0, 0, 10, 10)));
    EXPECT_FALSE(RectInside(Rect(0, 0, 11, 10), Rect(0, 0, 10, 10)));
    EXPECT_FALSE(RectIsInverted(Rect(3, 3, 3, 3))) << "zero size still counts";
    EXPECT_TRUE(RectIsInverted(kEmptyRect));
    const FixedRect many[] = {Rect(20, 20, 30, 30), Rect(5, 5, 6, 6)};
    // The last argument limits how many entries are looked at: only the second entry overlaps r,
    // so the answer turns true at 2.
    EXPECT_FALSE(RectOverlapsAny(r, many, 0));
    EXPECT_FALSE(RectOverlapsAny(r, many, 1));
    EXPECT_TRUE(RectOverlapsAny(r, many, 2));
}

TEST_F(RectHelpersTest, TransformedRectangles) {
    FixedRect out;
    const FixedMatrix twice{0, 0, 2 * 65536, 0, 0, 2 * 65536, 0, 0};
    RectTransform(&twice, Rect(0, 0, 1, 1), &out);
    EXPECT_TRUE(RectEqual(out, Rect(0, 0, 2, 2)));
    // A quarter turn: (x, y) -> (-y, x).
    const FixedMatrix turn{0, 0, 0, 65536, -65536, 0, 0, 0};
    // y from 2 to 5 becomes x from -5 to -2, so the mapped corners change order and the result has
    // to be sorted again.
    RectTransform(&turn, Rect(1, 2, 3, 5), &out);
    EXPECT_TRUE(RectEqual(out, Rect(-5, 1, -2, 3)));
    RectTransform(&twice, kEverythingRect, &out);
    EXPECT_TRUE(RectEqual(out, kEverythingRect));
    RectTransform(nullptr, Rect(1, 2, 3, 4), &out);
    EXPECT_TRUE(RectEqual(out, Rect(1, 2, 3, 4)));
    FixedMatrix flaggedIdentity = twice;
    // The coefficients still scale by two, so the unchanged result shows that the flag wins over
    // them. Code that edits coefficients must keep the flags in step.
    flaggedIdentity.flags = kMtxIdentity;
    RectTransform(&flaggedIdentity, Rect(1, 2, 3, 4), &out);
    EXPECT_TRUE(RectEqual(out, Rect(1, 2, 3, 4))) << "the identity flag skips the mapping";
    // Against the corners mapped one by one, over seeded random matrices.
    std::mt19937 random(26);
    // Coefficients and translation stay within 4 units, so a mapped coordinate is at most 7 * 4 +
    // 2 * 4 + 4 = 40 units and cannot overflow.
    std::uniform_int_distribution<int32_t> value(-4 * 65536, 4 * 65536);
    for (int i = 0; i < 200; ++i) {
        FixedMatrix m{0, 0, value(random), value(random), value(random), value(random), value(random), value(random)};
        MtxClassify(m);
        const FixedRect r = Rect(-3, -1, 7, 2);
        RectTransform(&m, r, &out);
        FixedRect expected = kEmptyRect;
        for (FixedPoint p : {FixedPoint{r.x0, r.y0}, FixedPoint{r.x1, r.y0}, FixedPoint{r.x1, r.y1},
                             FixedPoint{r.x0, r.y1}}) {
            // An affine map sends a rectangle to a parallelogram whose extremes lie at its
            // corners, so four points give the full bounds. The exact comparison also requires the
            // same rounding as mapping each corner.
            RectIncludePoint(MtxTransformPoint(m, p.x, p.y), expected);
        }
        EXPECT_TRUE(RectEqual(out, expected)) << i;
    }
}

TEST_F(RectHelpersTest, ListBounds) {
    OPtr<List> list(NewList());
    FixedRect bounds;
    list->GetBounds(false, &bounds);
    EXPECT_TRUE(RectEqual(bounds, kEmptyRect));
    // Starts away from zero so that the checks prove an empty list writes the centre.
    FixedPoint centre{1, 1};
    list->GetBoundsCenter(&centre);
    EXPECT_EQ(centre.x, 0);
    EXPECT_EQ(centre.y, 0);
    OPtr<Path> a(NewRectPath(Rect(0, 0, 10, 10)));
    OPtr<Path> b(NewRectPath(Rect(20, -4, 30, 2)));
    OPtr<Group> empty(NewGroup());
    list->Append(a.get());
    list->Append(empty.get());
    list->Append(b.get());
    list->GetBounds(false, &bounds);
    EXPECT_TRUE(RectEqual(bounds, Rect(0, -4, 30, 10))) << "the empty group adds nothing";
    list->GetBoundsCenter(&centre);
    // Midpoints of the bounds: (0 + 30) / 2 = 15 and (-4 + 10) / 2 = 3.
    EXPECT_EQ(centre.x, U(15));
    EXPECT_EQ(centre.y, U(3));
    list->GetBounds(true, &bounds);
    // Only containment is checked, so these bounds may be larger than the plain ones.
    EXPECT_TRUE(RectInside(Rect(0, -4, 30, 10), bounds));
    // Destroying the list releases each element once.
    const int32_t before = a->GetRefCount();
    // The test's own reference keeps the path alive, so its count can still be read once the list
    // is gone.
    list.reset();
    EXPECT_EQ(a->GetRefCount(), before - 1);
}

}  // namespace
}  // namespace iw::rect_helpers_test
