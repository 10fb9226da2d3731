/*
 * Checks the geometry, random number, error queue and drawing setup helpers used by editing code.
 * Most tests are independent calls with coordinates written as plain numbers, which F and P
 * convert to 16.16 fixed point. The random generators keep their state in a seed passed by
 * pointer, so a sequence depends on reusing the same variable. Pending errors and shown warnings
 * are shared state, which the fixture's reset separates from one test to the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Other/EditHelpers.h"
#include "Win/Code/DrawInfo.h"
#include "Win/Code/Warnings.h"

namespace iw {
namespace {

constexpr Fixed F(double v) {
    // The cast truncates toward zero, so half a unit is added away from zero first to round to the
    // nearest: F(-1.98) is -129761. The value must fit a Fixed, so stay below 32768 in size.
    return static_cast<Fixed>(v * 65536.0 + (v < 0 ? -0.5 : 0.5));
}

FixedPoint P(double x, double y) {
    return FixedPoint{F(x), F(y)};
}

class EditHelpersTest : public ::testing::Test {
protected:
    void SetUp() override { Runtime::Get().Reset(); }
    void TearDown() override { Runtime::Get().Reset(); }
};

TEST_F(EditHelpersTest, ConstrainedDrags) {
    struct Case {
        const char* label;
        FixedPoint start, current;
        bool square, proportional;
        FixedPoint corner;
    };
    // With the anchor at the origin, a square drag takes the larger extent and keeps each sign:
    // (30, -10) becomes (30, -30). A proportional one takes the larger scale: from (100, 50) to
    // (200, 60) is 2 across and 1.2 down, so both are doubled to (200, 100).
    const Case cases[] = {
        {"square", P(50, 50), P(30, -10), true, false, P(30, -30)},
        {"square, other side", P(50, 50), P(-5, 20), true, false, P(-20, 20)},
        {"proportional", P(100, 50), P(200, 60), false, true, P(200, 100)},
        {"free", P(100, 50), P(7, 9), false, false, P(7, 9)},
    };
    for (const Case& c : cases) {
        FixedRect rect;
        const FixedPoint corner = ConstrainDragRect(P(0, 0), c.start, c.current, c.square, c.proportional, false,
                                                    false, &rect, nullptr);
        EXPECT_EQ(corner, c.corner) << c.label;
    }
    FixedRect rect;
    ConstrainDragRect(P(0, 0), P(100, 50), P(200, 60), false, true, false, false, &rect, nullptr);
    EXPECT_EQ(rect.x1 - rect.x0, F(200));
    EXPECT_EQ(rect.y1 - rect.y0, F(100));
    // A drag of nothing still gives a rectangle of 1/256.
    ConstrainDragRect(P(10, 10), P(10, 10), P(10, 10), false, false, false, false, &rect, nullptr);
    EXPECT_EQ(rect.x1 - rect.x0, kMinDragSize);
    EXPECT_EQ(rect.y1 - rect.y0, kMinDragSize);
    ConstrainDragRect(P(10, 10), P(10, 10), P(10, 10), false, false, false, true, &rect, nullptr);
    // With the last flag set the rectangle comes out twice as wide, so the minimum doubles too.
    EXPECT_EQ(rect.x1 - rect.x0, 2 * kMinDragSize);
    // The scaling matrix from the old rectangle to the new one.
    FixedMatrix m;
    ConstrainDragRect(P(0, 0), P(10, 10), P(20, 5), false, false, false, false, nullptr, &m);
    // Going from 10 by 10 to 20 by 5 scales x by 2 and y by 0.5. The rectangle and the matrix are
    // both optional outputs.
    EXPECT_EQ(MtxTransformPoint(m, F(10), F(10)), P(20, 5));
    // Axis lock keeps the start corner's x when the drag is mostly vertical.
    const FixedPoint locked = ConstrainDragRect(P(0, 0), P(10, 10), P(12, 40), true, false, true, false, nullptr, nullptr);
    // The drag moves 2 across and 30 down, so x returns to the start. Square is also requested,
    // but the axis lock takes precedence.
    EXPECT_EQ(locked, P(10, 40));
}

TEST_F(EditHelpersTest, SnapTo45) {
    FixedPoint out;
    ConstrainTo45(P(0, 0), P(10, 3), &out);
    // A slope of 3 in 10 is about 17 degrees, under the halfway angle of 22.5, so it snaps to the
    // axis. 5 in 10 is about 27 degrees and goes to the diagonal, keeping the larger extent.
    EXPECT_EQ(out, P(10, 0));
    ConstrainTo45(P(0, 0), P(10, 5), &out);
    EXPECT_EQ(out, P(10, 10));
    ConstrainTo45(P(0, 0), P(2, -10), &out);
    EXPECT_EQ(out, P(0, -10));
    // The return value is the larger extent without its sign, 20 for a drag of (-3, -20).
    EXPECT_EQ(ConstrainTo45(P(0, 0), P(-3, -20), &out), F(20));
}

TEST_F(EditHelpersTest, BezierSplitAndPolynomial) {
    const CubicSegment s{P(0, 0), P(10, 20), P(30, 20), P(40, 0)};
    CubicSegment a, b;
    BezierSplitAt(s, kFixedHalf, &a, &b);
    EXPECT_EQ(a.p3, b.p0);
    // At one half a cubic is (p0 + 3 p1 + 3 p2 + p3) / 8: x is (0 + 30 + 90 + 40) / 8 = 20 and y
    // is (0 + 60 + 60 + 0) / 8 = 15. The polynomial form must give the same point.
    EXPECT_EQ(a.p3, P(20, 15));
    PolySegment poly;
    BezierToPoly(s, &poly);
    EXPECT_EQ(PolyPointAt(poly, kFixedHalf), P(20, 15));
    EXPECT_EQ(PolyPointAt(poly, 0), s.p0);
    EXPECT_EQ(PolyPointAt(poly, kFixedOne), s.p3);
}

TEST_F(EditHelpersTest, RectCornersAndPoints) {
    const FixedRect r{F(1), F(2), F(3), F(4)};
    FixedPoint c{}, o{};
    RectCornerPair(r, 1, &c, &o);
    EXPECT_EQ(c, P(3, 2));
    EXPECT_EQ(o, P(1, 4));
    FixedPoint untouched = P(9, 9);
    RectCornerPair(r, 5, &untouched, &untouched);
    // An index that names no corner leaves the outputs untouched, so callers must not rely on them
    // being set.
    EXPECT_EQ(untouched, P(9, 9));
    int calls = 0;
    auto count = [](FixedPoint, void* user) -> int32_t {
        ++*static_cast<int*>(user);
        // Returning 0 asks for the next point, which lets the counter see all of them: 9 with the
        // flag, 5 without.
        return 0;
    };
    TestRectPoints(r, nullptr, count, true, &calls);
    EXPECT_EQ(calls, 9);
    calls = 0;
    TestRectPoints(r, nullptr, count, false, &calls);
    EXPECT_EQ(calls, 5);
    auto centreOnly = [](FixedPoint p, void*) -> int32_t { return p == FixedPoint{F(2), F(3)} ? 7 : 0; };
    // The first nonzero answer is passed back to the caller. The centre of this rectangle, (2, 3),
    // is among the points tested even without the flag.
    EXPECT_EQ(TestRectPoints(r, nullptr, centreOnly, false, nullptr), 7);
}

TEST_F(EditHelpersTest, LinesAndTurns) {
    EXPECT_TRUE(IsNearLine(P(0, 0), P(100, 0), P(50, 0.5)));
    EXPECT_FALSE(IsNearLine(P(0, 0), P(100, 0), P(50, 5)));
    // A point on the segment's end is refused although its distance from the line is zero.
    EXPECT_FALSE(IsNearLine(P(0, 0), P(100, 0), P(100, 0)));
    // The result is the sign of the cross product of the two steps: (10, 0) then (0, 10) gives a
    // positive value, and points on one line give 0.
    EXPECT_EQ(Orientation3(P(0, 0), P(10, 0), P(10, 10)), 1);
    EXPECT_EQ(Orientation3(P(0, 0), P(10, 0), P(10, -10)), -1);
    EXPECT_EQ(Orientation3(P(0, 0), P(10, 0), P(5, 0)), 0);
    EXPECT_TRUE(SegmentsCross(P(0, 0), P(10, 10), P(0, 10), P(10, 0)));
    EXPECT_FALSE(SegmentsCross(P(0, 0), P(10, 0), P(0, 5), P(10, 5)));
}

TEST_F(EditHelpersTest, LineWidthsUnderMatrices) {
    FixedMatrix m;
    MtxSetScale(m, F(2.004), F(2.004));
    EXPECT_EQ(ScaleLineWidth(m, F(1)), F(2));  // near a whole number
    MtxSetScale(m, F(1.995), F(1.995));
    EXPECT_EQ(ScaleLineWidth(m, F(1)), F(2));
    MtxSetScale(m, F(1.98), F(1.98));
    // 0.02 from a whole number is too far to be rounded, while the 0.004 and 0.005 above are close
    // enough.
    EXPECT_NEAR(FixedToDouble(ScaleLineWidth(m, F(1))), 1.98, 0.0002);
    MtxSetScale(m, F(1.002), F(1.002));
    // 3.3 times 1.002 is about 3.3066, close enough to the old width for that to be kept, so tiny
    // scale errors do not build up.
    EXPECT_EQ(ScaleLineWidth(m, F(3.3)), F(3.3));  // near the old width
    EXPECT_EQ(ScaleLineWidth(kIdentityMatrix, F(5)), F(5));
    MtxSetTranslate(m, F(40), F(2));
    EXPECT_EQ(ScaleLineWidth(m, F(5)), F(5));
    MtxSetScale(m, F(200), F(200));  // the double-precision branch
    EXPECT_EQ(ScaleLineWidth(m, F(1)), F(200));
}

TEST_F(EditHelpersTest, ParkMillerIsTheMinimalStandard) {
    int32_t seed = 1;
    EXPECT_EQ(ParkMillerRandom(&seed), 48271);
    // The standard generator uses the same multiplier, 48271, modulo 2^31 - 1, so the two
    // sequences must agree term by term.
    std::minstd_rand reference(1);
    seed = 1;
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ(ParkMillerRandom(&seed), static_cast<int32_t>(reference())) << i;
    EXPECT_EQ(ParkMillerStep(1), 48271);
    // Multiplying a zero seed would give zero for ever. The clock makes the result vary, so only
    // its sign can be checked.
    int32_t zero = 0;
    EXPECT_GT(ParkMillerRandom(&zero), 0);  // a zero seed starts from the clock
}

TEST_F(EditHelpersTest, GaussianNumbersComeInPairs) {
    int32_t seed = 12345;
    double sum = 0, squares = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        const double v = FixedToDouble(GaussianRandom(&seed));
        sum += v;
        squares += v * v;
    }
    // Over 20,000 draws the mean has a standard error of about 0.007 and the mean square about
    // 0.01, so 0.05 leaves ample room.
    EXPECT_NEAR(sum / n, 0, 0.05);
    EXPECT_NEAR(squares / n, 1, 0.05);
}

TEST_F(EditHelpersTest, PostErrorKeepsFourDistinctErrors) {
    OPtr<MString> context(NewMString("file"));
    PostError(0, 0, context.get());
    // Code 0 means no error and is not queued, so its context is not retained either.
    EXPECT_EQ(PendingErrorCount(), 0);
    PostError(-108, 1, context.get());
    PostError(-108, 2, nullptr);  // already pending
    // Errors are told apart by their code: the second -108 is dropped although its other arguments
    // differ.
    EXPECT_EQ(PendingErrorCount(), 1);
    EXPECT_EQ(context->GetRefCount(), 2);
    PostError(4, 0, nullptr);
    PostError(7, 0, nullptr);
    PostError(22, 0, context.get());
    EXPECT_EQ(PendingErrorCount(), 4);
    PostError(23, 0, nullptr);
    EXPECT_EQ(PendingErrorCount(), 4);
    // Once the queue has filled, its last slot reports that fact and carries no context. The one
    // extra reference to context still belongs to the first error.
    EXPECT_EQ(PendingErrorAt(3).code, err::kPostErrorFull);
    EXPECT_EQ(PendingErrorAt(3).context, nullptr);
    EXPECT_EQ(context->GetRefCount(), 2);
    EXPECT_TRUE(IdleUpdateRequested());
    ClearPendingErrors();
    EXPECT_EQ(context->GetRefCount(), 1);
}

TEST_F(EditHelpersTest, DrawParamsDefaults) {
    DrawInfo info;
    // Set beforehand to show that the call overwrites what the structure held.
    info.mode = 7;
    InitDrawParams(info);
    EXPECT_EQ(info.mode, kDrawPicture);
    EXPECT_EQ(info.scale, kFixedOne);
    ASSERT_NE(info.docBounds, nullptr);
    EXPECT_EQ(info.docBounds->x0, F(-36));
    EXPECT_EQ(info.docBounds->y1, F(16128));
    EXPECT_EQ(info.updateRect.x0, F(32000));
}

TEST_F(EditHelpersTest, OutsideLayersAndWarnings) {
    OPtr<Layer> layer(NewLayer(kLayerForeground, nullptr));
    OPtr<Path> inside(NewRectPath(FixedRect{0, 0, F(1), F(1)}));
    OPtr<Path> loose(NewRectPath(FixedRect{0, 0, F(1), F(1)}));
    layer->InsertElem(inside.get(), kAppendIndex);
    EXPECT_FALSE(IsOutsideLayers(inside.get()));
    EXPECT_TRUE(IsOutsideLayers(loose.get()));
    EXPECT_TRUE(WarnOnce(0));
    EXPECT_FALSE(WarnOnce(0));
    EXPECT_TRUE(WarnOnce(1));
    // Only the two calls that returned true are counted; the repeat for id 0 is not.
    EXPECT_EQ(WarningCount(28), 2);
}

TEST_F(EditHelpersTest, GradientAxis) {
    FixedPoint v;
    GradientAxisVector(kIdentityMatrix, 0, &v);
    // a and d share a sign: the angle turns a quarter and back.
    EXPECT_NEAR(FixedToDouble(v.x), 23169, 1);
    EXPECT_NEAR(FixedToDouble(v.y), 0, 1);
}

}  // namespace
}  // namespace iw
