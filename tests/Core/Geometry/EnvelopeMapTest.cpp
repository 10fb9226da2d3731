/*
 * Checks how points and whole paths are carried from a source rectangle onto a patch bounded by
 * four curved sides. EnvelopeMapSetup takes the frame and works through shared path state, so it
 * has to run before EnvelopePatchPoint or PHandleEnvelopeMap; with no envelope set, both leave the
 * geometry as it is. Mapped paths are compared by flattening them and calling MaxDistance in both
 * directions, because one direction alone misses absent parts of an outline.
 */
#include "Core/Geometry/EnvelopeMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "Core/Object/ExceptionRec.h"
#include "Core/Geometry/PathState.h"
#include "PathTestUtil.h"

namespace iw::test {
namespace {

class EnvelopeMapTest : public PathLibraryTest {};

// A side from a to b as two straight cubic segments (points at sixths).
void StraightSide(FixedPoint (&side)[7], Pt a, Pt b) {
    // Index 3 falls on t = 0.5 and is shared: points 0..3 form the first cubic, 3..6 the second.
    // Even spacing makes both cubics linear in their parameter, so equal steps along the side give
    // equal distances.
    for (int i = 0; i < 7; ++i) {
        const double t = i / 6.0;
        side[i] = FixedPoint{F(a.x + t * (b.x - a.x)), F(a.y + t * (b.y - a.y))};
    }
}

// Sides 0 and 1 (top, bottom) run left to right, sides 2 and 3 (left, right) top to bottom. Facing
// sides must run the same way, and sides that meet must share their corner point. The source
// rectangle is 0..10 on both axes.
EnvelopeFrame QuadFrame(Pt lt, Pt rt, Pt lb, Pt rb) {
    EnvelopeFrame s;
    s.left = F(0);
    s.top = F(0);
    s.right = F(10);
    s.bottom = F(10);
    StraightSide(s.sides[0], lt, rt);
    StraightSide(s.sides[1], lb, rb);
    StraightSide(s.sides[2], lt, lb);
    StraightSide(s.sides[3], rt, rb);
    return s;
}

PHandle* TestShape() {
    PHandle* ph = PHandleNew();
    AddCircle(ph, 5, 5, 3);
    AddPolygon(ph, {{1, 1}, {1, 2}, {2, 2}});
    return ph;
}

// One-sided: an empty a yields 0 whatever b holds, and an empty b yields 1e18 for a non-empty a.
double MaxDistance(PHandle* a, PHandle* b) {
    // Every flattened point of a against the flattened outline of b.
    const std::vector<Polygon> pb = Flatten(b, 64);
    double worst = 0;
    for (const Polygon& p : Flatten(a, 16)) {
        for (const Pt& q : p) {
            double best = 1e18;
            for (const Polygon& o : pb) {
                // Writing i + 1 < size keeps an empty polygon from wrapping the unsigned bound. No
                // edge is added from the last point back to the first.
                for (size_t i = 0; i + 1 < o.size(); ++i) {
                    // Distance to the edge o[i]..o[i+1].
                    const double ex = o[i + 1].x - o[i].x;
                    const double ey = o[i + 1].y - o[i].y;
                    const double len2 = ex * ex + ey * ey;
                    // Projects q onto the edge, with the clamp keeping the foot between its ends.
                    // For the edge (0,0)..(4,0) and q = (5,3), t = 1.25 becomes 1 and the distance
                    // is hypot(1, 3) = 3.16. A zero-length edge uses t = 0, the distance to its
                    // point.
                    double t = len2 > 0 ? ((q.x - o[i].x) * ex + (q.y - o[i].y) * ey) / len2 : 0;
                    t = std::clamp(t, 0.0, 1.0);
                    best = std::min(best, std::hypot(q.x - o[i].x - t * ex, q.y - o[i].y - t * ey));
                }
            }
            worst = std::max(worst, best);
        }
    }
    return worst;
}

TEST_F(EnvelopeMapTest, RectangularPatchIsTheIdentity) {
    EnvelopeMapSetup(QuadFrame({0, 0}, {10, 0}, {0, 10}, {10, 10}));
    PHandle* src = TestShape();
    for (int i = 0; i <= 10; ++i) {
        const FixedPoint p = EnvelopePatchPoint(F(i * 0.9), F(10 - i * 0.7));
        EXPECT_NEAR(p.x, F(i * 0.9), 8);
        EXPECT_NEAR(p.y, F(10 - i * 0.7), 8);
    }
    PHandle* sampled = PHandleEnvelopeMap(src, false);
    EXPECT_EQ(sampled->contourCount, 2);
    EXPECT_LT(MaxDistance(sampled, src), 0.02);
    EXPECT_LT(MaxDistance(src, sampled), 0.02);
    PHandle* exact = PHandleEnvelopeMap(src, true);
    ASSERT_EQ(exact->contourCount, 2);
    // Every anchor and split point of the exact mapping lies on the source.
    EXPECT_LT(MaxDistance(exact, src), 0.005);
    // The circle's four arcs became eight.
    int maxNodes = 0;
    // Eight arcs plus the closing node give 9. Taking the maximum over the contours avoids relying
    // on their order.
    for (const PContour* c = exact->contours; c; c = c->next) maxNodes = std::max(maxNodes, c->nodeCount);
    EXPECT_EQ(maxNodes, 9);
}

TEST_F(EnvelopeMapTest, BilinearQuadAndCurvedSide) {
    const Pt lt{1, 2};
    const Pt rt{12, 0};
    const Pt lb{-1, 9};
    const Pt rb{10, 13};
    EnvelopeFrame frame = QuadFrame(lt, rt, lb, rb);
    EnvelopeMapSetup(frame);
    // Straight sides: the Coons patch is the bilinear map.
    for (double u : {0.0, 0.3, 0.5, 0.9, 1.0}) {
        for (double v : {0.0, 0.25, 0.6, 1.0}) {
            const FixedPoint p = EnvelopePatchPoint(F(10 * u), F(10 * v));
            // The four corner weights sum to 1. For u = 0.5, v = 0.6: x = 0.2 * 1 + 0.2 * 12 - 0.3
            // * 1 + 0.3 * 10 = 5.3.
            const double x = (1 - u) * (1 - v) * lt.x + u * (1 - v) * rt.x + (1 - u) * v * lb.x + u * v * rb.x;
            const double y = (1 - u) * (1 - v) * lt.y + u * (1 - v) * rt.y + (1 - u) * v * lb.y + u * v * rb.y;
            EXPECT_NEAR(FixedToDouble(p.x), x, 1e-3) << u << "," << v;
            EXPECT_NEAR(FixedToDouble(p.y), y, 1e-3) << u << "," << v;
        }
    }
    // A bulging left side: points on the rectangle's left edge map onto it.
    frame.sides[2][1] = FixedPoint{F(-4), F(3)};
    frame.sides[2][2] = FixedPoint{F(-4), F(4)};
    // Only handles move; points 0, 3 and 6 stay, so the side still meets the top and bottom sides
    // at its corners.
    frame.sides[2][4] = FixedPoint{F(-5), F(7)};
    EnvelopeMapSetup(frame);
    for (double v : {0.1, 0.3, 0.5, 0.7, 0.95}) {
        const FixedPoint p = EnvelopePatchPoint(F(0), F(10 * v));
        const FixedPoint* s = frame.sides[2];
        // Picks the cubic and its local parameter: v = 0.7 gives base 3 and t = 0.4, while v = 0.5
        // gives base 0 and t = 1, the joint.
        const int base = v <= 0.5 ? 0 : 3;
        const double t = v <= 0.5 ? 2 * v : 2 * v - 1;
        const double w = 1 - t;
        auto bez = [&](Fixed FixedPoint::*c) {
            return w * w * w * FixedToDouble(s[base].*c) + 3 * w * w * t * FixedToDouble(s[base + 1].*c) +
                   3 * w * t * t * FixedToDouble(s[base + 2].*c) + t * t * t * FixedToDouble(s[base + 3].*c);
        };
        EXPECT_NEAR(FixedToDouble(p.x), bez(&FixedPoint::x), 1e-3) << v;
        EXPECT_NEAR(FixedToDouble(p.y), bez(&FixedPoint::y), 1e-3) << v;
    }
}

TEST_F(EnvelopeMapTest, EmptySourceRaises8200AndResetCopies) {
    EnvelopeFrame frame = QuadFrame({0, 0}, {10, 0}, {0, 10}, {10, 10});
    // The first source has zero width (5 to 5), the second a bottom above its top (3 to 2).
    for (auto [l, r, t, b] : {std::array<double, 4>{5, 5, 0, 10}, std::array<double, 4>{0, 10, 3, 2}}) {
        frame.left = F(l);
        frame.right = F(r);
        frame.top = F(t);
        frame.bottom = F(b);
        try {
            EnvelopeMapSetup(frame);
            FAIL() << "no error";
        } catch (const ExceptionRec& e) {
            EXPECT_EQ(e.code(), 8200);
        }
    }
    EXPECT_EQ(PathState().envelope, nullptr);
    // Without parameters, contours are copied unchanged.
    PHandle* src = TestShape();
    PHandleSetUserWord(src, 9);
    PHandle* copy = PHandleEnvelopeMap(src, false);
    EXPECT_EQ(PHandleGetUserWord(copy), 9);
    EXPECT_EQ(PHandleCountNodes(copy), PHandleCountNodes(src));
    // The doubling envelope would send (3, 4) to (6, 8), so the unchanged point below shows that
    // the reset took effect.
    EnvelopeMapSetup(QuadFrame({0, 0}, {20, 0}, {0, 20}, {20, 20}));
    EnvelopeMapReset();
    EXPECT_EQ(PathState().envelope, nullptr);
    const FixedPoint same = EnvelopePatchPoint(F(3), F(4));
    EXPECT_EQ(same, (FixedPoint{F(3), F(4)}));
}

TEST_F(EnvelopeMapTest, ScaledPatchScalesTheShape) {
    // Straight sides of a rectangle twice as large: everything doubles.
    EnvelopeMapSetup(QuadFrame({0, 0}, {20, 0}, {0, 20}, {20, 20}));
    PHandle* src = PHandleNew();
    AddCircle(src, 5, 5, 3);
    PHandle* doubled = PHandleNew();
    AddCircle(doubled, 10, 10, 6);
    for (bool exact : {false, true}) {
        SCOPED_TRACE(exact ? "exact" : "sampled");
        PHandle* r = PHandleEnvelopeMap(src, exact);
        EXPECT_LT(MaxDistance(r, doubled), 0.03);
        EXPECT_LT(MaxDistance(doubled, r), 0.03);
    }
}

}  // namespace
}  // namespace iw::test
