/*
 * Checks curve fitting by measurement, since the fitted nodes are not known in advance: a path of
 * known shape is sampled, refitted, and the largest distance from a sample to the new curves must
 * stay within the tolerance plus a small allowance. Segment or node counts are bounded too,
 * because a result that kept every input node would pass on distance alone. The helpers turn
 * contours into cubics in doubles, which the tests then sample and inspect. Where a loop frees all
 * handles at the start of a pass, no handle may be carried over from the pass before.
 */
#include "Core/Geometry/PathFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Core/Geometry/PathPool.h"
#include "Core/Geometry/PathState.h"
#include "PathTestUtil.h"

namespace iw::test {
namespace {

class PathFitTest : public PathLibraryTest {};

// A closed polygon of n straight segments on a circle, starting at angle
// phase (radians), clockwise with y up.
PHandle* CirclePolyline(double r, int n, double phase) {
    PHandle* ph = PHandleNew();
    for (int i = 0; i < n; ++i) {
        // The angle falls as i grows, which gives the clockwise direction. With n = 90 the nodes
        // stand 4 degrees apart.
        const double a = phase - 2 * M_PI * i / n;
        const Fixed x = F(r * std::cos(a));
        const Fixed y = F(r * std::sin(a));
        if (i == 0) PHandleMoveTo(ph, x, y);
        else PHandleLineTo(ph, x, y);
    }
    // Closing adds the last side and a node on top of the first, so n = 99 gives 100 nodes.
    PHandleClosePath(ph);
    return ph;
}

// One cubic Bezier segment in units rather than raw Fixed values; t runs from 0 at p0 to 1 at p3.
struct Seg {
    Pt p0, c1, c2, p3;
    Pt At(double t) const {
        const double u = 1 - t;
        return {u * u * u * p0.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * p3.x,
                u * u * u * p0.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * p3.y};
    }
};

std::vector<Seg> Segments(PHandle* ph) {
    std::vector<Seg> out;
    auto pt = [](const FixedPoint& p) { return Pt{FixedToDouble(p.x), FixedToDouble(p.y)}; };
    for (const PContour* c = ph->contours; c; c = c->next) {
        // A node holds the control points of the segment that ends at it, so each segment takes
        // its start from the previous node and the rest from this one. A contour of k nodes gives
        // k - 1 segments, and it must have a head.
        for (const PNode *prev = c->head, *n = prev->next; n; prev = n, n = n->next) {
            out.push_back({pt(prev->anchor), pt(n->c1), pt(n->c2), pt(n->anchor)});
        }
    }
    return out;
}

bool IsStraight(const Seg& s) {
    auto on = [&](const Pt& c) {
        const double dx = s.p3.x - s.p0.x;
        const double dy = s.p3.y - s.p0.y;
        // The cross product divided by the chord length is the distance of the control point from
        // the chord's line, so this allows 0.001 units. Keeping the length on the right avoids a
        // division by zero: a segment whose ends coincide gives 0 <= 0 and counts as straight.
        return std::fabs(dx * (c.y - s.p0.y) - dy * (c.x - s.p0.x)) <= 1e-3 * std::hypot(dx, dy);
    };
    return on(s.c1) && on(s.c2);
}

// Largest distance from any of the points to the fitted curves (each curve
// sampled densely): the fit error measured against the samples.
double FitError(PHandle* fitted, const std::vector<Pt>& samples) {
    const std::vector<Seg> segs = Segments(fitted);
    double worst = 0;
    for (const Pt& p : samples) {
        // With no segments to measure this value stays and becomes the result, so an empty fit
        // fails the bounds instead of passing as perfect.
        double best = 1e18;
        for (const Seg& s : segs) {
            auto dist = [&](double t) {
                const Pt q = s.At(t);
                return std::hypot(p.x - q.x, p.y - q.y);
            };
            // Coarse search, then a golden-section refinement around the best.
            int bestI = 0;
            for (int i = 0; i <= 200; ++i) {
                if (dist(i / 200.0) < dist(bestI / 200.0)) bestI = i;
            }
            // The bracket reaches one coarse step to either side of the best sample, clamped so
            // that t stays on the curve.
            double lo = std::max(0.0, (bestI - 1) / 200.0);
            double hi = std::min(1.0, (bestI + 1) / 200.0);
            // Each round keeps 0.618 of the bracket, so 60 rounds take its width from 0.01 to
            // below 1e-14.
            for (int k = 0; k < 60; ++k) {
                const double m1 = lo + (hi - lo) * 0.382;
                const double m2 = lo + (hi - lo) * 0.618;
                if (dist(m1) < dist(m2)) hi = m2;
                else lo = m1;
            }
            best = std::min(best, dist((lo + hi) / 2));
        }
        worst = std::max(worst, best);
    }
    return worst;
}

std::vector<Pt> SamplesOf(PHandle* ph, int perSegment) {
    std::vector<Pt> out;
    for (const Seg& s : Segments(ph)) {
        // t = 1 is left out because the next segment starts there. With perSegment = 1 the samples
        // are just the start anchors; on an open path the very last anchor is not among them.
        for (int i = 0; i < perSegment; ++i) out.push_back(s.At(static_cast<double>(i) / perSegment));
    }
    return out;
}

TEST_F(PathFitTest, RectangleRefitsAsFourLines) {
    // The corners turn by 90 degrees, so the last angle is the boundary case: a turn equal to the
    // limit must still be kept as a corner.
    for (int angle : {30, 60, 90}) {
        for (bool extremes : {false, true}) {
            SCOPED_TRACE("angle " + std::to_string(angle) + (extremes ? " with extremes" : ""));
            PHandleFreeAll();
            PHandle* rect = PathOf({{{0, 0}, {0, 6}, {10, 6}, {10, 0}}});
            PHandle* r = PHandleMapContours(rect, F(0.05), angle * kFixedOne, 16, extremes, extremes);
            ASSERT_EQ(r->contourCount, 1);
            const std::vector<Seg> segs = Segments(r);
            ASSERT_EQ(segs.size(), 4u);
            for (const Seg& s : segs) EXPECT_TRUE(IsStraight(s));
        }
    }
}

TEST_F(PathFitTest, CircleRefitsWithAxisTangentExtremes) {
    const double r = 10;
    // Starting off the axes, so that no input node lies on an extreme.
    PHandle* poly = CirclePolyline(r, 90, 0.3);
    const std::vector<Pt> samples = SamplesOf(poly, 1);
    PHandle* fitted = PHandleMapContours(poly, F(0.05), 30 * kFixedOne, 16, true, true);
    ASSERT_EQ(fitted->contourCount, 1);
    struct Extreme {
        const char* label;
        Pt at;
        // True where the tangent at the extreme is vertical, so that the neighbouring control
        // points share the node's x; otherwise they share its y.
        bool vertical;
    };
    const Extreme extremes[] = {{"right", {r, 0}, true},
                                {"left", {-r, 0}, true},
                                {"top", {0, r}, false},
                                {"bottom", {0, -r}, false}};
    const std::vector<Seg> segs = Segments(fitted);
    for (const Extreme& e : extremes) {
        SCOPED_TRACE(e.label);
        bool found = false;
        for (size_t i = 0; i < segs.size(); ++i) {
            const Seg& in = segs[i];
            // The segment after the last is the first, as the contour is closed; an extreme may
            // fall on the start node.
            const Seg& out = segs[(i + 1) % segs.size()];
            // The mark falls on the input node nearest the extreme.
            if (std::hypot(in.p3.x - e.at.x, in.p3.y - e.at.y) > r * M_PI / 90) continue;
            found = true;
            // Both control points next to the node lie on the axis tangent.
            if (e.vertical) {
                EXPECT_NEAR(in.c2.x, in.p3.x, 1e-3);
                EXPECT_NEAR(out.c1.x, in.p3.x, 1e-3);
            } else {
                EXPECT_NEAR(in.c2.y, in.p3.y, 1e-3);
                EXPECT_NEAR(out.c1.y, in.p3.y, 1e-3);
            }
        }
        EXPECT_TRUE(found);
    }
    EXPECT_LT(segs.size(), 20u);
    EXPECT_LT(FitError(fitted, samples), 0.05 + 0.01);
}

TEST_F(PathFitTest, FitStaysWithinToleranceOfTheSamples) {
    struct Case {
        const char* label;
        double tolerance;
    };
    for (const Case& c : {Case{"loose", 0.2}, Case{"tight", 0.02}}) {
        SCOPED_TRACE(c.label);
        PHandleFreeAll();
        // A sine wave as 200 short lines.
        PHandle* wave = PHandleNew();
        for (int i = 0; i <= 200; ++i) {
            const double x = i * 0.1;
            const Fixed fx = F(x);
            const Fixed fy = F(3 * std::sin(x * 0.8));
            if (i == 0) PHandleMoveTo(wave, fx, fy);
            else PHandleLineTo(wave, fx, fy);
        }
        // The samples are the input nodes themselves, taken before the fit.
        const std::vector<Pt> samples = SamplesOf(wave, 1);
        PHandle* fitted = PHandleMapContours(wave, F(c.tolerance), 30 * kFixedOne, 16, false, false);
        EXPECT_LT(Segments(fitted).size(), 40u);
        // The allowance covers rounding: 0.2 may reach 0.212 and 0.02 may reach 0.023.
        EXPECT_LE(FitError(fitted, samples), c.tolerance * 1.05 + 0.002);
    }
}

TEST_F(PathFitTest, OversizedContourIsCopiedUnchanged) {
    // 2500 curves at density 16 need more than 40960 samples.
    PHandle* ph = PHandleNew();
    PHandleMoveTo(ph, 0, 0);
    for (int i = 0; i < 2500; ++i) {
        const double x = i * 0.2;
        PHandleCurveTo(ph, F(x + 0.05), F(1), F(x + 0.15), F(1), F(x + 0.2), 0);
    }
    const int nodes = ph->contours->nodeCount;
    PHandle* r = PHandleNew();
    // True reports that the contour was copied instead of fitted; the call at density 8 below
    // returns false.
    EXPECT_TRUE(FitContour(r, ph->contours, F(0.05), 30 * kFixedOne, 16, 0));
    ASSERT_EQ(r->contourCount, 1);
    EXPECT_EQ(r->contours->nodeCount, nodes);
    // At density 8 it fits.
    PHandle* r2 = PHandleNew();
    EXPECT_FALSE(FitContour(r2, ph->contours, F(0.05), 30 * kFixedOne, 8, 0));
    // The sample buffer is held in the shared path state, and no pointer to it may remain there
    // after a fit.
    EXPECT_EQ(PathState().fitSamples, nullptr);
}

TEST_F(PathFitTest, SimplifyLadder) {
    const SimplifyAttempt expected[6] = {{0.01, 30, 16},  {0.012, 30, 16}, {0.025, 30, 16},
                                         {0.05, 45, 12},  {0.1, 60, 8},    {0.2, 60, 8}};
    for (int i = 0; i < 6; ++i) {
        // The table is compared exactly, so changing any step of the ladder means changing this
        // list too.
        EXPECT_EQ(kSimplifyAttempts[i].toleranceFactor, expected[i].toleranceFactor);
        EXPECT_EQ(kSimplifyAttempts[i].cornerAngle, expected[i].cornerAngle);
        EXPECT_EQ(kSimplifyAttempts[i].density, expected[i].density);
    }
    struct Case {
        const char* label;
        bool petals;
        bool all;
        // The expected return value of SimplifyContour, which is the number of attempts it made.
        int attempts;
    };
    const Case cases[] = {{"smooth path, one attempt", false, false, 1},
                          {"smooth path reduces at once", false, true, 1},
                          {"petals, default: one attempt", true, false, 1},
                          {"petals with all attempts runs the ladder", true, true, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PHandleFreeAll();
        PHandle* ph = nullptr;
        if (c.petals) {
            // Petals: 99 loops out from a small ring around the centre,
            // meeting at cusps, whose control legs stay longer than any
            // tolerance of the ladder would shorten.
            ph = PHandleNew();
            auto ring = [](int i) {
                const double a = 2 * M_PI * i / 99;
                return Pt{0.5 * std::cos(a), 0.5 * std::sin(a)};
            };
            PHandleMoveTo(ph, F(ring(0).x), F(ring(0).y));
            // The last petal ends at ring(99), a full turn from ring(0), so the path comes back to
            // its start with 1 + 99 = 100 nodes and needs no closing call.
            for (int i = 0; i < 99; ++i) {
                const double a = 2 * M_PI * (i + 0.5) / 99;
                const Pt p = ring(i + 1);
                PHandleAppendCurve(ph, F(20 * std::cos(a - 0.2)), F(20 * std::sin(a - 0.2)), F(20 * std::cos(a + 0.2)),
                                   F(20 * std::sin(a + 0.2)), F(p.x), F(p.y));
            }
        } else {
            ph = CirclePolyline(10, 99, 0.1);
        }
        ASSERT_EQ(ph->contours->nodeCount, 100);
        PHandle* r = PHandleNew();
        EXPECT_EQ(SimplifyContour(r, ph->contours, 0, c.all), c.attempts);
        ASSERT_EQ(r->contourCount, 1);
        if (!c.petals) {
            // The smooth path must lose at least 19 of its 100 nodes, which is why one attempt is
            // enough even when all are allowed.
            EXPECT_LE(r->contours->nodeCount, 100 - 19);
        }
    }
}

TEST_F(PathFitTest, RebuildKeepsUserWordAndShape) {
    PHandle* ph = CirclePolyline(20, 200, 0.2);
    PHandleSetUserWord(ph, 77);
    const std::vector<Pt> samples = SamplesOf(ph, 1);
    PHandle* r = PHandleRebuildContours(ph, false, false, false);
    EXPECT_EQ(PHandleGetUserWord(r), 77);
    ASSERT_EQ(r->contourCount, 1);
    // 200 sides must come down to fewer than 40 nodes; without this bound, an unchanged copy would
    // pass the distance check.
    EXPECT_LT(r->contours->nodeCount, 40);
    // The first attempt's tolerance is a hundredth of the diagonal.
    EXPECT_LT(FitError(r, samples), 0.01 * 40 * std::sqrt(2.0) * 1.05);
}

TEST_F(PathFitTest, MergeSmoothJoinsSmoothRuns) {
    // A circle of four arcs, each cut into four pieces: sixteen smooth joints.
    PHandle* whole = PHandleNew();
    AddCircle(whole, 0, 0, 10);
    PHandle* cut = PHandleNew();
    PHandleMoveTo(cut, whole->contours->head->anchor.x, whole->contours->head->anchor.y);
    for (const Seg& s : Segments(whole)) {
        // de Casteljau quarters in doubles.
        for (int q = 0; q < 4; ++q) {
            const double t0 = q / 4.0;
            const double t1 = (q + 1) / 4.0;
            const Pt a = s.At(t0);
            const Pt b = s.At(t1);
            // The derivative of the cubic at t, which gives the tangents at the ends of a quarter.
            auto d = [&](double t) {
                const double u = 1 - t;
                return Pt{3 * u * u * (s.c1.x - s.p0.x) + 6 * u * t * (s.c2.x - s.c1.x) + 3 * t * t * (s.p3.x - s.c2.x),
                          3 * u * u * (s.c1.y - s.p0.y) + 6 * u * t * (s.c2.y - s.c1.y) + 3 * t * t * (s.p3.y - s.c2.y)};
            };
            const Pt da = d(t0);
            const Pt db = d(t1);
            // A piece from t0 to t1 has its control points a third of its parameter length along
            // the end tangents, here 1/12 of the derivative. The pieces therefore retrace the arc
            // exactly, apart from rounding to Fixed.
            const double h = (t1 - t0) / 3;
            PHandleCurveTo(cut, F(a.x + h * da.x), F(a.y + h * da.y), F(b.x - h * db.x), F(b.y - h * db.y), F(b.x), F(b.y));
        }
    }
    // One start node plus four pieces for each of the four arcs.
    ASSERT_EQ(cut->contours->nodeCount, 17);
    const std::vector<Pt> samples = SamplesOf(cut, 8);
    struct Case {
        const char* label;
        bool keepAxis;
        int maxSegments;
        // A circle has four points with a horizontal or vertical tangent; when these are kept as
        // nodes, fewer than four segments cannot remain.
        int minSegments;
    };
    for (const Case& c : {Case{"free", false, 8, 2}, Case{"axis tangents kept", true, 8, 4}}) {
        SCOPED_TRACE(c.label);
        // The merge works in place, so each case gets its own copy and cut stays whole for the
        // next.
        PHandle* copy = PHandleDuplicate(cut);
        PHandleMergeSmooth(copy, F(0.05), c.keepAxis);
        const int segs = copy->contours->nodeCount - 1;
        EXPECT_LE(segs, c.maxSegments);
        EXPECT_GE(segs, c.minSegments);
        EXPECT_LT(FitError(copy, samples), 0.06);
    }
}

TEST_F(PathFitTest, PointListFitsOneOpenRun) {
    std::vector<FixedPoint> pts;
    std::vector<Pt> samples;
    for (int i = 0; i <= 40; ++i) {
        const double x = i * 0.25 - 5;
        // The parabola y = 0.2 * x * x from x = -5 to 5. A single cubic can represent it exactly,
        // so few segments should be enough for the 41 points.
        pts.push_back({F(x), F(0.2 * x * x)});
        samples.push_back({x, 0.2 * x * x});
    }
    PHandle* r = PHandleNew();
    FitPointList(r, F(0.02), 0, static_cast<int32_t>(pts.size()), pts.data());
    ASSERT_EQ(r->contourCount, 1);
    EXPECT_LE(r->contours->nodeCount, 4);
    EXPECT_LT(FitError(r, samples), 0.021);
    // The ends are compared exactly, not within the tolerance: a fitted run must start and finish
    // on the given points.
    EXPECT_EQ(r->contours->head->anchor, pts.front());
    EXPECT_EQ(r->contours->tail->anchor, pts.back());
}

}  // namespace
}  // namespace iw::test
