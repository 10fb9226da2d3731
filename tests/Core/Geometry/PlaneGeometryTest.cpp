// Plane geometry on 16.16 values, checked against double-precision
// references on seeded values, and the band buffer's row choice.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "Core/Geometry/PlaneGeometry.h"
#include "Core/Object/Runtime.h"
#include "tests/support/SplitMix.h"

namespace iw {
namespace {

// 1.0 in 16.16, so 10 * kOne is ten units and a bare 1 is the smallest step, 1/65536.
constexpr int32_t kOne = 65536;
constexpr double kD = 65536.0;

// Rounds to the nearest step, so D gives a value back within half a step. v has to stay within
// about 32768 either way, the reach of the 32-bit result.
Fixed F(double v) { return static_cast<Fixed>(std::lround(v * kD)); }
double D(Fixed v) { return v / kD; }

TEST(PlaneGeometry, LengthsAnglesAndPolarPointsAgainstDoubles) {
    EXPECT_NEAR(D(VectorLength({3 * kOne, 4 * kOne})), 5.0, 5.0 / kD);
    EXPECT_EQ(VectorLength({0, 0}), 0);
    // Consistent with the longer side plus half the shorter: 4 + 3 / 2 = 5.5, where the exact
    // length is 5.
    EXPECT_EQ(ApproxLength({3 * kOne, 4 * kOne}), F(5.5));
    test::SplitMix random(17124);
    for (int i = 0; i < 2000; ++i) {
        // The cast binds before the division, so every third x and every fifth y shrinks from up
        // to 20,000 units to up to 20. That mixes long, short and very lopsided vectors.
        const FixedPoint v{static_cast<Fixed>(random.Int(-20000 * kOne, 20000 * kOne)) / (i % 3 == 0 ? 1000 : 1),
                           static_cast<Fixed>(random.Int(-20000 * kOne, 20000 * kOne)) / (i % 5 == 0 ? 1000 : 1)};
        const double exact = std::hypot(D(v.x), D(v.y));
        EXPECT_NEAR(D(VectorLength(v)), exact, exact * 4e-5 + 2 / kD) << v.x << "," << v.y;
        // The octagonal estimate never falls short and overshoots by at most 12 %.
        EXPECT_GE(D(ApproxLength(v)) + 2 / kD, exact);
        // The worst case of such an estimate is a vector like (2, 1): 2.5 against 2.236 is a
        // factor of 1.118, just under the 1.12 allowed.
        EXPECT_LE(D(ApproxLength(v)), exact * 1.12 + 2 / kD);
        if (exact > 1) {
            const double angle = std::atan2(D(v.y), D(v.x)) * 180 / M_PI;
            EXPECT_NEAR(D(VectorAngle(v)), angle, 0.01);
            const FixedPoint origin{F(random.Real(-100, 100)), F(random.Real(-100, 100))};
            FixedPoint polar;
            const Fixed length = F(random.Real(0, 1000));
            PolarPoint(length, F(angle), &origin, polar);
            // The slack grows with the length because the effect of an angle error does: 0.01
            // degrees at 1,000 units moves the point by about 0.17, and 0.21 is allowed there.
            EXPECT_NEAR(D(polar.x), D(origin.x) + D(length) * std::cos(angle * M_PI / 180), 0.01 + D(length) * 2e-4);
            EXPECT_NEAR(D(polar.y), D(origin.y) + D(length) * std::sin(angle * M_PI / 180), 0.01 + D(length) * 2e-4);
            FixedPoint scaled = v;
            SetVectorLength(scaled, 10 * kOne);
            EXPECT_NEAR(D(VectorLength(scaled)), 10.0, 0.01);
        }
    }
    FixedPoint zero{0, 0};
    SetVectorLength(zero, kOne);
    EXPECT_EQ(zero, (FixedPoint{0, 0}));
}

TEST(PlaneGeometry, SegmentsCrossWhereDoublesSay) {
    // Parallel segments never cross; touching ends do, at parameter 0 or 1.
    EXPECT_FALSE(SegmentsIntersect({0, 0}, {kOne, 0}, {0, kOne}, {kOne, kOne}));
    // Started at -1, which no hit can give, so the checks below show that both parameters were
    // written.
    Fixed t = -1, u = -1;
    ASSERT_TRUE(SegmentsIntersect({0, 0}, {kOne, kOne}, {kOne, kOne}, {2 * kOne, 0}, &t, &u));
    EXPECT_EQ(t, kOne);
    EXPECT_EQ(u, 0);
    test::SplitMix random(99);
    int crossings = 0;
    for (int i = 0; i < 3000; ++i) {
        FixedPoint p[4];
        for (FixedPoint& q : p)
            q = {static_cast<Fixed>(random.Int(-500 * kOne, 500 * kOne)), static_cast<Fixed>(random.Int(-500 * kOne, 500 * kOne))};
        const double ax = D(p[1].x) - D(p[0].x), ay = D(p[1].y) - D(p[0].y);
        const double bx = D(p[3].x) - D(p[2].x), by = D(p[3].y) - D(p[2].y);
        // Cross product of the two directions. Should it be 0, the divisions give infinity or NaN,
        // the range test below fails, and expected is false, as parallel segments require.
        const double den = ax * by - ay * bx;
        const double s = ((D(p[2].x) - D(p[0].x)) * by - (D(p[2].y) - D(p[0].y)) * bx) / den;
        const double v = ((D(p[2].x) - D(p[0].x)) * ay - (D(p[2].y) - D(p[0].y)) * ax) / den;
        const bool expected = s >= 0 && s <= 1 && v >= 0 && v <= 1;
        Fixed ts = 0, us = 0;
        ASSERT_EQ(SegmentsIntersect(p[0], p[1], p[2], p[3], &ts, &us), expected) << i;
        if (expected) {
            ++crossings;
            EXPECT_NEAR(D(ts), s, 1 / kD);
            EXPECT_NEAR(D(us), v, 1 / kD);
        }
    }
    // Makes sure the parameter comparisons really ran: more than a tenth of the 3,000 pairs has to
    // cross.
    EXPECT_GT(crossings, 300);
}

TEST(PlaneGeometry, DistanceToSegmentAndRectangle) {
    test::SplitMix random(3);
    for (int i = 0; i < 2000; ++i) {
        const double x0 = random.Real(-200, 200), y0 = random.Real(-200, 200);
        // Every third segment lies close to an axis.
        const double x1 = i % 3 == 0 ? x0 + random.Real(-0.5, 0.5) : random.Real(-200, 200);
        const double y1 = random.Real(-200, 200);
        const double px = random.Real(-300, 300), py = random.Real(-300, 300);
        const double dx = x1 - x0, dy = y1 - y0;
        // Clamping moves a projection that falls beyond the segment to the nearer end, so exact is
        // measured to the segment, not to its endless line.
        const double t = std::clamp(((px - x0) * dx + (py - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        const double exact = std::hypot(px - (x0 + t * dx), py - (y0 + t * dy));
        FixedPoint nearest;
        const int32_t got = DistanceToSegment({F(x0), F(y0)}, {F(x1), F(y1)}, {F(px), F(py)}, &nearest);
        // Segments within 1/32 of an axis are projected along the axis:
        // within the segment's small offset of the true distance.
        const bool nearAxis = std::fabs(dx) > 32 * std::fabs(dy) || std::fabs(dy) > 32 * std::fabs(dx);
        const double slack = nearAxis ? 0.5 + exact * 1e-3 : 0.01 + exact * 1e-4;
        EXPECT_NEAR(D(got), exact, slack) << i;
        // Ties the two results together: whichever way the projection went, the distance returned
        // must be the one to the point returned.
        EXPECT_NEAR(D(PointDistance({F(px), F(py)}, nearest)), D(got), 2 / kD);
    }
    BandRect rect;
    RectFromPoints(F(10), F(40), F(-5), F(2), rect);
    EXPECT_EQ(rect, (BandRect{F(-5), F(10), F(2), F(40)}));
    EXPECT_EQ(DistanceToRect(rect, {F(0), F(20)}), 0);
    EXPECT_NEAR(D(DistanceToRect(rect, {F(13), F(44)})), 5.0, 1e-3);
    EXPECT_TRUE(PointInRect(rect, {F(10), F(40)}));
    EXPECT_FALSE(PointInRect(rect, {F(10) + 1, F(40)}));
}

// An empty result is a marker that IsNoRect recognises. It has to survive further work:
// intersecting with it or moving it must give the marker again.
TEST(PlaneGeometry, BandRectanglesAndTheirMarker) {
    BandRect a{0, 10 * kOne, 0, 10 * kOne}, b{20 * kOne, 30 * kOne, 0, 10 * kOne}, out;
    IntersectRects(a, b, out);
    EXPECT_TRUE(IsNoRect(out));
    IntersectRects(a, BandRect{5 * kOne, 15 * kOne, -5 * kOne, 5 * kOne}, out);
    EXPECT_EQ(out, (BandRect{5 * kOne, 10 * kOne, 0, 5 * kOne}));
    BandRect none;
    MakeNoRect(none);
    IntersectRects(none, a, out);
    EXPECT_TRUE(IsNoRect(out));
    OffsetBandRect(kOne, kOne, none);
    EXPECT_TRUE(IsNoRect(none));
    BandRect inverted{5, 4, 0, 1};
    CheckRect(inverted);
    EXPECT_TRUE(IsNoRect(inverted));
    BandRect corners;
    // FixedRect lists x0, y0, x1, y1, BandRect x0, x1, y0, y1. Here x comes as 3, 2 and is
    // swapped; y stays 1, 4.
    RectFromCorners(FixedRect{3, 1, 2, 4}, corners);
    EXPECT_EQ(corners, (BandRect{2, 3, 1, 4}));
    struct Handle {
        int index;
        FixedPoint at;
    };
    const BandRect r{0, 10, 20, 40};
    // Indices 0 to 3 go round the corners from (x0, y1), 4 to 7 round the side middles from the y1
    // side, and 8 is the centre. -1 gives the centre as well.
    for (const Handle& h : {Handle{0, {0, 40}}, Handle{1, {10, 40}}, Handle{2, {10, 20}}, Handle{3, {0, 20}},
                            Handle{4, {5, 40}}, Handle{5, {10, 30}}, Handle{6, {5, 20}}, Handle{7, {0, 30}},
                            Handle{8, {5, 30}}, Handle{-1, {5, 30}}}) {
        FixedPoint p;
        RectHandlePoint(r, h.index, p);
        EXPECT_EQ(p, h.at) << h.index;
    }
    EXPECT_EQ(InvertedFixedRect().x0, 32000 * kOne);
    EXPECT_EQ(CoveringFixedRect().x1, 32000 * kOne);
}

// The double-precision image of (x, y) under m.
void MapDouble(const AffineMatrix& m, double x, double y, double& ox, double& oy) {
    ox = D(m.a) * x + D(m.c) * y + D(m.tx);
    oy = D(m.b) * x + D(m.d) * y + D(m.ty);
}

TEST(PlaneGeometry, AffineMatricesAgainstDoubles) {
    test::SplitMix random(17);
    // Entries up to 4 and offsets up to 500 keep the chain below in range: a point within 100 maps
    // to at most 1,300, and a second matrix takes that to at most 10,900, well under 32,768.
    const auto randomMatrix = [&](bool diagonal) {
        AffineMatrix m{F(random.Real(-4, 4)), diagonal ? 0 : F(random.Real(-4, 4)), diagonal ? 0 : F(random.Real(-4, 4)),
                       F(random.Real(-4, 4)), F(random.Real(-500, 500)), F(random.Real(-500, 500))};
        return m;
    };
    for (int i = 0; i < 500; ++i) {
        const AffineMatrix m = randomMatrix(i % 4 == 0), n = randomMatrix(i % 8 == 0);
        const double x = random.Real(-100, 100), y = random.Real(-100, 100);
        FixedPoint p;
        MapAffinePoint(m, {F(x), F(y)}, p);
        double ex, ey;
        MapDouble(m, x, y, ex, ey);
        EXPECT_NEAR(D(p.x), ex, 1e-3);
        EXPECT_NEAR(D(p.y), ey, 1e-3);
        // First m, then n.
        AffineMatrix both;
        ConcatAffine(m, n, both);
        double fx, fy;
        MapDouble(n, ex, ey, fx, fy);
        MapAffinePoint(both, {F(x), F(y)}, p);
        EXPECT_NEAR(D(p.x), fx, 0.05);
        EXPECT_NEAR(D(p.y), fy, 0.05);
        // The inverse brings the image back.
        AffineMatrix inverse;
        const double det = D(m.a) * D(m.d) - D(m.b) * D(m.c);
        // A small determinant magnifies rounding: at 0.05 an inverse entry can reach 4 / 0.05 =
        // 80. Matrices closer to singular are passed over.
        if (std::fabs(det) > 0.05) {
            ASSERT_TRUE(InvertAffine(m, inverse));
            MapAffinePoint(inverse, {F(ex), F(ey)}, p);
            // Each inverse entry is truncated to 1/65536: the error grows with
            // the size of the point mapped back.
            const double slack = (std::fabs(ex) + std::fabs(ey) + 1) * 4 / kD + 1e-3;
            EXPECT_NEAR(D(p.x), x, slack);
            EXPECT_NEAR(D(p.y), y, slack);
        }
    }
    // A singular matrix gives the identity and says so.
    AffineMatrix inverse{1, 2, 3, 4, 5, 6};
    // The determinant is 2 * 2 - 1 * 4 = 0. The old values 1 to 6 in inverse must be overwritten
    // although the call fails.
    EXPECT_FALSE(InvertAffine(AffineMatrix{2 * kOne, kOne, 4 * kOne, 2 * kOne, 5, 6}, inverse));
    EXPECT_EQ(inverse, AffineMatrix{});
    EXPECT_FALSE(InvertAffine(AffineMatrix{0, 0, 0, kOne, 0, 0}, inverse));
    EXPECT_EQ(inverse, AffineMatrix{});
    ASSERT_TRUE(InvertAffine(AffineMatrix{2 * kOne, 0, 0, 4 * kOne, 10 * kOne, 8 * kOne}, inverse));
    EXPECT_EQ(inverse, (AffineMatrix{kOne / 2, 0, 0, kOne / 4, -5 * kOne, -2 * kOne}));

    AffineMatrix m;
    MakeAffineRotation(90 * kOne, m);
    FixedPoint p;
    MapAffineVector(m, {kOne, 0}, p);
    EXPECT_EQ(p, (FixedPoint{0, kOne}));
    MakeAffineScale(2 * kOne, 3 * kOne, m);
    // (10, 10) maps to (20, 30), whose length over the square root of 2 is about 25.5: the length
    // 10 times the root mean square of the scales 2 and 3.
    EXPECT_NEAR(D(AffineScaleOf(m, 10 * kOne)), std::hypot(20, 30) / std::sqrt(2.0), 1e-3);
    EXPECT_EQ(AffineScaleOf(AffineMatrix{0, 0, 0, 0, 0, 0}, kOne), 1);
    MakeAffineTranslation(kOne, -kOne, m);
    MapAffinePoint(m, {0, 0}, p);
    EXPECT_EQ(p, (FixedPoint{kOne, -kOne}));
    // Rectangle onto rectangle: x0 onto x0, y1 onto y1, sizes scaled.
    RectToRectAffine(BandRect{10 * kOne, 20 * kOne, 0, 5 * kOne}, BandRect{0, 40 * kOne, 100 * kOne, 110 * kOne}, m);
    MapAffinePoint(m, {10 * kOne, 5 * kOne}, p);
    EXPECT_EQ(p, (FixedPoint{0, 110 * kOne}));
    MapAffinePoint(m, {20 * kOne, 0}, p);
    EXPECT_EQ(p, (FixedPoint{40 * kOne, 100 * kOne}));
    // An empty source side counts as the smallest step: the scale
    // saturates instead of dividing by zero.
    RectToRectAffine(BandRect{0, 0, 0, 0}, BandRect{0, 3 * kOne, 0, 3 * kOne}, m);
    EXPECT_EQ(m.a, INT32_MAX);
}

TEST(PlaneGeometry, BandBuffersShareRowsEvenly) {
    struct Case {
        size_t budget;
        int32_t wanted, bytes, rows;
    };
    // With 300 rows fitting, 1,000 rows take four bands of 250, not three of 300 and one of 100;
    // with 999 fitting, two of 500. Four fitting rows are used as they are, three drop to single
    // rows, and a budget of 0 still gives one row.
    for (const Case& c : {Case{300 * 100, 1000, 100, 250}, Case{1000 * 100, 1000, 100, 1000}, Case{4 * 100, 1000, 100, 4},
                          Case{3 * 100, 1000, 100, 1}, Case{0, 10, 100, 1}, Case{999 * 100, 1000, 100, 500}}) {
        EXPECT_EQ(BandRowsFor(c.budget, c.wanted, c.bytes), c.rows) << c.budget;
    }
    Handle handle = nullptr;
    void* pointer = nullptr;
    int32_t rows = 0;
    BandBufferRequest request;
    request.rowsWanted = 1000;
    request.bytesPerRow = 100;
    request.budget = 4 * 300 * 100;  // a quarter of it holds 300 rows
    ASSERT_EQ(AllocBandBuffer(request, &handle, &pointer, &rows), 0);
    EXPECT_EQ(rows, 250);
    // The block is sized for the rows chosen, 25,000 bytes, not for the 30,000 that the quarter of
    // the budget would allow.
    EXPECT_EQ(HandleSize(handle), 250u * 100u);
    ReleaseHandleBuffer(handle);
    // A capped request spends at most 64,000 bytes.
    request.capped[1] = true;
    request.budget = kDefaultBandBudget;
    ASSERT_EQ(AllocBandBuffer(request, &handle, &pointer, &rows), 0);
    EXPECT_EQ(rows, 500);  // 640 fit: two bands of 500
    ReleaseHandleBuffer(handle);

    // Refused blocks: with the limit the cap comes down 1,024 bytes a try
    // until a block is had; without it three tries in all.
    Runtime& rt = Runtime::Get();
    int asked = 0;
    // Refuses blocks over 40,000 bytes. The && lets asked count the refused requests alone; the
    // comparison after it is true each time it is reached.
    rt.allocFailureHook = [&](size_t bytes) { return bytes > 40000 && ++asked > 0; };
    request.limit = true;
    EXPECT_EQ(AllocBandBuffer(request, &handle, &pointer, &rows), 0);
    EXPECT_LE(size_t(rows) * 100, 40000u);
    // The cap must drop below 50,000 before 500 rows stop fitting: 64,000 - 14 * 1,024 = 49,664,
    // so it takes far more than three refusals.
    EXPECT_GT(asked, 3);
    ReleaseHandleBuffer(handle);
    asked = 0;
    request.limit = false;
    request.capped[1] = false;
    EXPECT_EQ(AllocBandBuffer(request, &handle, &pointer, &rows), kBufferNoMemory);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(handle, nullptr);
    // The runtime object outlives this test while the hook refers to the local asked, so the hook
    // has to be cleared before returning. The checks made while it is set are EXPECTs, which don't
    // leave the function, so this line is reached.
    rt.allocFailureHook = nullptr;
}

}  // namespace
}  // namespace iw
