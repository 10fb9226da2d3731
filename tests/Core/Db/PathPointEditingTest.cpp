// Point editing of paths: index stepping, the point limit and storage
// steps, out-of-range indices, automatic handles against a double-precision
// circle construction, the outline walk and its comparison against another
// version, on hand-made and seeded random paths.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Core/Db/ElemTestUtil.h"
#include "Core/Db/Path.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/VDict.h"

namespace iw::path_point_editing_test {

using test::F;
using PathPointEditingTest = test::ElementTest;

// Fixed-point coordinates carry 16 fraction bits, so 1.0 is stored as 65536; ExpectAt divides by
// this to compare stored values with doubles.
constexpr double kUnit = 65536.0;
// Length of an automatic handle as a share of the distance from its point to the neighbour on that
// side, about 0.39. It is written as a fraction over 65536 so that the reference uses a value
// fixed point can hold exactly.
constexpr double kFactor = 25559.0 / 65536.0;

// A test point in whole units, not fixed point. The tests use kind 0 for a corner, 1 for a
// connector and 2 for a curve point.
struct Pt {
    double x, y;
    int16_t kind;
};

// Starts from a corner point and then overwrites kind and handle modes. No handle is computed
// here, so a curve point gets its handles only once the path is refreshed.
PathPoint MakePoint(const Pt& p, uint8_t modes = kHandlesAutomatic) {
    PathPoint q = MakeCornerPoint(F(p.x), F(p.y));
    q.kind = p.kind;
    q.handleModes = modes;
    return q;
}

// Appends the points without asking for a refresh. Tests that look at automatic handles call
// RefreshAutoHandles themselves, and tests that set handles by hand pass kHandlesFixed.
OPtr<Path> PathOf(const std::vector<Pt>& pts, bool closed, uint8_t modes = kHandlesAutomatic) {
    OPtr<Path> path(NewPath());
    path->SetupTrack(nullptr, nullptr, nullptr, closed, 0, nullptr);
    for (const Pt& p : pts)
        path->AppendPoint(MakePoint(p, modes));
    return path;
}

double Dist(double ax, double ay, double bx, double by) { return std::hypot(ax - bx, ay - by); }

// The unit tangent at a of the circle through p, a and q, in the direction
// the circle is travelled from p through a to q: the radius at a turned a
// quarter, counter-clockwise when p -> a -> q turns left.
void CircleTangentRef(double px, double py, double ax, double ay, double qx, double qy, double* tx, double* ty) {
    // Twice the determinant of the three points. It is zero when they lie on one line, where no
    // circle exists and the divisions below break down, so callers must pass points that are not
    // collinear.
    const double d = 2 * (px * (ay - qy) + ax * (qy - py) + qx * (py - ay));
    const double p2 = px * px + py * py, a2 = ax * ax + ay * ay, q2 = qx * qx + qy * qy;
    const double cx = (p2 * (ay - qy) + a2 * (qy - py) + q2 * (py - ay)) / d;
    const double cy = (p2 * (qx - ax) + a2 * (px - qx) + q2 * (ax - px)) / d;
    // Cross product of p -> a and a -> q: positive for a left turn, negative for a right turn.
    const double turn = (ax - px) * (qy - ay) - (ay - py) * (qx - ax);
    double rx = ax - cx, ry = ay - cy;
    const double r = std::hypot(rx, ry);
    rx /= r, ry /= r;
    // The sign picks which of the two perpendiculars to the radius points along the travel. For
    // (0,0), (1,1), (2,0) the centre is (1,0), the radius (0,1) and turn is -2, so the second
    // branch gives (1,0), heading towards the last point.
    if (turn > 0)
        *tx = -ry, *ty = rx;
    else
        *tx = ry, *ty = -rx;
}

// Allows a difference of one fixed-point step, 1/65536, per coordinate, because the stored handles
// are rounded and the reference is not.
void ExpectAt(const FixedPoint& got, double x, double y, const std::string& label) {
    EXPECT_NEAR(got.x / kUnit, x, 1.0 / kUnit) << label << " x";
    EXPECT_NEAR(got.y / kUnit, y, 1.0 / kUnit) << label << " y";
}

// With five points the valid indices are 0 to 4, and -1 means there is no such neighbour. An index
// outside that range yields -1 even on a closed path; it is not wrapped.
TEST_F(PathPointEditingTest, IndexSteppingWrapsOnlyOnClosedPaths) {
    struct Case {
        bool closed;
        int16_t index, next, prev;
        const char* label;
    };
    const Case cases[] = {
        {true, 4, 0, 3, "closed last"},  {true, 0, 1, 4, "closed first"}, {false, 4, -1, 3, "open last"},
        {false, 0, 1, -1, "open first"}, {true, 5, -1, -1, "beyond"},     {true, -1, -1, -1, "negative"},
    };
    for (const Case& c : cases) {
        OPtr<Path> path = PathOf({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}, c.closed);
        EXPECT_EQ(path->NextPointIndex(c.index), c.next) << c.label;
        EXPECT_EQ(path->PrevPointIndex(c.index), c.prev) << c.label;
    }
}

TEST_F(PathPointEditingTest, ThePointLimitAndTheStorageSteps) {
    OPtr<Path> path = PathOf({}, false);
    for (int i = 0; i < 5; ++i)
        path->InsertPoint(0, MakeCornerPoint(F(i), 0), false);
    // GetElemCount reports allocated slots, not points: five points occupy eight slots, and a
    // request for three is rounded up to four.
    EXPECT_EQ(path->GetElemCount(), 8) << "capacity after the fifth point";
    path->ReservePoints(3);
    EXPECT_EQ(path->GetElemCount(), 4) << "reserving shrinks too";
    path->ReservePoints(5);

    OPtr<Path> full = PathOf({}, false);
    // Reserves the full capacity first, so the long fill below does not have to grow the storage
    // step by step.
    full->ReservePoints(kMaxPathPoints);
    // Stops one short of the limit so that the last permitted point is appended on its own. The
    // coordinates encode the index: point 10 is at (10, 0), which the check after the failed edits
    // relies on.
    for (int i = 0; i < kMaxPathPoints - 1; ++i)
        full->AppendPoint(MakeCornerPoint(F(i % 1000), F(i / 1000)));
    full->AppendPoint(MakeCornerPoint(0, 0));
    EXPECT_EQ(full->GetPointCount(), kMaxPathPoints) << "the 32000th point goes in";
    // Inserting and appending must both refuse. The insert aims at index 10, so had it shifted the
    // points before checking the limit, the anchor read there afterwards would no longer be (10,
    // 0).
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            if (attempt == 0)
                full->InsertPoint(10, MakeCornerPoint(F(1), F(1)), true);
            else
                full->AppendPoint(MakeCornerPoint(F(1), F(1)));
            ADD_FAILURE() << "no error beyond 32000 points";
        } catch (const ExceptionRec& x) {
            EXPECT_EQ(x.code(), 23);
        }
        EXPECT_EQ(full->GetPointCount(), kMaxPathPoints);
        EXPECT_EQ(full->Points()[10].anchor.x, F(10)) << "the points stay where they were";
    }
}

TEST_F(PathPointEditingTest, OutOfRangeIndices) {
    OPtr<Path> path = PathOf({{0, 0, 2}, {10, 10, 2}, {20, 0, 2}}, false);
    path->RefreshAutoHandles();
    // Copied by value, since the handle itself is overwritten next.
    const FixedPoint refreshed = path->Points()[1].out;
    // A handle knocked off its automatic place comes back when a delete of
    // a point that does not exist still refreshes.
    path->Points()[1].out = path->Points()[1].anchor;
    path->DeletePoint(9);
    EXPECT_EQ(path->GetPointCount(), 3);
    EXPECT_EQ(path->Points()[1].out, refreshed);

    PathPoint read{};
    path->AccessPoint(99, &read, true);
    EXPECT_EQ(read.anchor, path->Points()[2].anchor) << "clamped to the last point";

    FixedPoint seg[4] = {};
    // The result is 0 when either index is invalid, 1 for a straight segment and 2 for a curved
    // one.
    EXPECT_EQ(path->GetSegment(0, 9, seg), 0);
    EXPECT_EQ(seg[0], path->Points()[0].anchor) << "the valid half is filled";
    EXPECT_EQ(path->GetSegment(-1, 1, seg), 0);
    EXPECT_EQ(path->GetSegment(0, 1, seg), 2) << "curved";
    // Corner points that were never refreshed keep both handles on their anchors, which makes the
    // segment straight.
    OPtr<Path> straight = PathOf({{0, 0, 0}, {5, 5, 0}}, false);
    EXPECT_EQ(straight->GetSegment(0, 1, seg), 1) << "straight";
}

TEST_F(PathPointEditingTest, DeletingOneOfTwoPointsLeavesAnOpenRefreshedPoint) {
    OPtr<Path> path = PathOf({{0, 0, 2}, {10, 0, 2}}, true);
    path->RefreshAutoHandles();
    // Makes sure the surviving point had a handle away from its anchor before the delete. Without
    // this, the checks below could pass even if the delete refreshed nothing.
    ASSERT_NE(path->Points()[1].out, path->Points()[1].anchor);
    path->DeletePoint(0);
    EXPECT_EQ(path->GetPointCount(), 1);
    EXPECT_FALSE(path->IsClosed());
    EXPECT_EQ(path->Points()[0].in, path->Points()[0].anchor);
    EXPECT_EQ(path->Points()[0].out, path->Points()[0].anchor);
}

TEST_F(PathPointEditingTest, AutomaticHandlesTable) {
    // Handle length for the first case, where both neighbours are sqrt(2) away: about 0.5515. The
    // tangent at (1,1) is horizontal, so the handles are expected near (0.4485, 1) and (1.5515,
    // 1).
    const double r2 = kFactor * std::sqrt(2.0);
    double tx = 0, ty = 0;
    // Obtuse at the first neighbour and sharp at the last: the circle is
    // travelled against the direction from the first neighbour to the last.
    const double ax = -1.1335, ay = 1.963;
    CircleTangentRef(0, 0, ax, ay, 10, 0, &tx, &ty);
    // Dot product with the chord (10, 0). A negative value means that a tangent merely aligned
    // with the chord would have the wrong sign, which is what this case is there to catch.
    ASSERT_LT(tx * 10 + ty * 0, 0) << "the case turns against the chord";
    // Each handle is scaled by the distance to its own neighbour, so the two sides differ in
    // length while sharing one tangent line.
    const double lenIn = kFactor * Dist(ax, ay, 0, 0), lenOut = kFactor * Dist(ax, ay, 10, 0);
    double cx = 0, cy = 0;
    CircleTangentRef(0, 0, 10, 5, 20, 0, &cx, &cy);
    // The corner's circle: through the point after the curve point, the
    // corner and the curve point, travelled towards the curve point.
    double kx = 0, ky = 0;
    CircleTangentRef(40, 0, 0, 0, 10, 5, &kx, &ky);

    struct Case {
        std::vector<Pt> pts;
        bool closed;
        int16_t index;
        double inX, inY, outX, outY;
        const char* label;
    };
    // The collinear case has no circle, so its values are written out directly: from (1,1) the
    // in-handle goes 0.39 of the way to (0,0), about (0.61, 0.61), and the out-handle 0.39 of the
    // way to (3,3), about (1.78, 1.78). A corner gets a handle only on the side facing a curve
    // point; otherwise the handle stays on the anchor.
    const Case cases[] = {
        {{{0, 0, 0}, {1, 1, 2}, {2, 0, 0}}, false, 1, 1 - r2, 1, 1 + r2, 1, "curve at (1,1) over (0,0)-(2,0)"},
        {{{0, 0, 2}, {1, 1, 2}, {3, 3, 2}},
         false, 1, 1 - kFactor * 1, 1 - kFactor * 1, 1 + kFactor * 2, 1 + kFactor * 2, "collinear curve points"},
        {{{0, 0, 0}, {ax, ay, 2}, {10, 0, 0}},
         false, 1, ax - tx * lenIn, ay - ty * lenIn, ax + tx * lenOut, ay + ty * lenOut, "the circle's own turn"},
        {{{0, 0, 0}, {10, 5, 2}, {20, 0, 0}},
         false, 1, 10 - cx * kFactor * Dist(0, 0, 10, 5), 5 - cy * kFactor * Dist(0, 0, 10, 5),
         10 + cx * kFactor * Dist(10, 5, 20, 0), 5 + cy * kFactor * Dist(10, 5, 20, 0), "curve between corners"},
        {{{0, 0, 0}, {10, 5, 2}, {40, 0, 0}},
         false, 0, 0, 0, kx * kFactor * Dist(0, 0, 10, 5), ky * kFactor * Dist(0, 0, 10, 5), "corner before a curve"},
        {{{0, 0, 0}, {10, 5, 0}, {40, 0, 0}}, false, 0, 0, 0, 0, 0, "corner before a corner"},
    };
    for (const Case& c : cases) {
        OPtr<Path> path = PathOf(c.pts, c.closed);
        path->RefreshAutoHandles();
        const PathPoint& p = path->Points()[c.index];
        ExpectAt(p.in, c.inX, c.inY, std::string(c.label) + " in");
        ExpectAt(p.out, c.outX, c.outY, std::string(c.label) + " out");
    }

    // A connector's fixed out-handle keeps its length and turns onto the
    // line from its previous neighbour; its automatic in-handle, with a
    // corner before it, lies on the anchor.
    OPtr<Path> path = PathOf({{0, 0, 0}, {10, 0, 1}, {20, 10, 0}}, false);
    PathPoint& connector = path->Points()[1];
    // The low bits hold the mode of the out-handle and the bits from 3 upwards that of the
    // in-handle.
    connector.handleModes = static_cast<uint8_t>((kHandleModeAuto << 3) | kHandleModeFixed);
    // Both handles start away from their expected places, so the refresh has to move them. The
    // out-handle is 5 long and the line from (0,0) to (10,0) runs along x, which puts it at (15,
    // 0).
    connector.out = FixedPoint{F(10), F(5)};
    connector.in = FixedPoint{F(7), F(3)};
    path->RefreshAutoHandlesAround(1, 1);
    ExpectAt(path->Points()[1].out, 15, 0, "connector out");
    ExpectAt(path->Points()[1].in, 10, 0, "connector in");
}

TEST_F(PathPointEditingTest, RefreshedHandlesOfRandomClosedPathsFollowTheirCircles) {
    // The seed fixes the generator's sequence, but the standard leaves the distribution's
    // algorithm to the library, so the exact points may differ between platforms.
    std::mt19937 rng(171);
    std::uniform_real_distribution<double> coord(0, 500);
    for (int round = 0; round < 40; ++round) {
        const int n = 3 + static_cast<int>(rng() % 12);
        std::vector<Pt> pts;
        // Multiples of 1/64 are exact in 16.16 fixed point, so the path and the double-precision
        // reference start from identical points.
        for (int i = 0; i < n; ++i)
            pts.push_back({std::round(coord(rng) * 64) / 64, std::round(coord(rng) * 64) / 64, 2});
        OPtr<Path> path = PathOf(pts, true);
        path->RefreshAutoHandles();
        for (int i = 0; i < n; ++i) {
            // Adding n before the modulo keeps the index from going negative at i = 0; both
            // neighbours wrap because the path is closed.
            const Pt& p = pts[(i + n - 1) % n];
            const Pt& a = pts[i];
            const Pt& q = pts[(i + 1) % n];
            const double turn = (a.x - p.x) * (q.y - a.y) - (a.y - p.y) * (q.x - a.x);
            const double longest = std::max({Dist(p.x, p.y, a.x, a.y), Dist(a.x, a.y, q.x, q.y),
                                             Dist(p.x, p.y, q.x, q.y)});
            // The turn grows with the square of the size, so it is compared with the longest side
            // squared. Below that ratio the circle is huge and its centre badly conditioned.
            // Neighbours p and q that coincide give a turn of 0 and are skipped here too.
            if (std::fabs(turn) < 1e-3 * longest * longest || Dist(p.x, p.y, a.x, a.y) < 1 ||
                Dist(q.x, q.y, a.x, a.y) < 1)
                continue;  // nearly straight or coinciding: not this test's cases
            double tx = 0, ty = 0;
            CircleTangentRef(p.x, p.y, a.x, a.y, q.x, q.y, &tx, &ty);
            const double lout = kFactor * Dist(a.x, a.y, q.x, q.y), lin = kFactor * Dist(a.x, a.y, p.x, p.y);
            const std::string label = "round " + std::to_string(round) + " point " + std::to_string(i);
            ExpectAt(path->Points()[i].out, a.x + tx * lout, a.y + ty * lout, label + " out");
            ExpectAt(path->Points()[i].in, a.x - tx * lin, a.y - ty * lin, label + " in");
        }
    }
}

// The walk written out as text: M, L, C and Z with their points and, after
// each, whether it counted as changed.
struct Recorder final : Path::CompareSink {
    std::vector<std::string> calls;
    // Prints the raw fixed-point integers, so comparing the recorded text is an exact comparison
    // with no tolerance.
    static std::string P(Fixed x, Fixed y) { return std::to_string(x) + "," + std::to_string(y); }
    void MoveTo(Fixed x, Fixed y, bool c) override { calls.push_back("M" + P(x, y) + (c ? "*" : "")); }
    void LineTo(Fixed x, Fixed y, bool c) override { calls.push_back("L" + P(x, y) + (c ? "*" : "")); }
    void CurveTo(Fixed ax, Fixed ay, Fixed bx, Fixed by, Fixed x, Fixed y, bool c) override {
        calls.push_back("C" + P(ax, ay) + " " + P(bx, by) + " " + P(x, y) + (c ? "*" : ""));
    }
    void ClosePath(bool c) override { calls.push_back(std::string("Z") + (c ? "*" : "")); }
    // Keeps the first letter of each call, reducing a walk to its shape, such as MLC.
    std::string Kinds() const {
        std::string s;
        for (const std::string& c : calls)
            s += c[0];
        return s;
    }
};

TEST_F(PathPointEditingTest, WalkingOpenAndClosedPaths) {
    for (bool closed : {false, true}) {
        OPtr<Path> path = PathOf({{0, 0, 0}, {10, 0, 0}, {20, 10, 0}}, closed, kHandlesFixed);
        // Moving one handle off its anchor is enough to turn the segment from point 1 to point 2
        // into a curve; the others stay straight.
        path->Points()[1].out = FixedPoint{F(15), 0};
        Recorder r;
        path->WalkOutline(nullptr, r);
        EXPECT_EQ(r.Kinds(), closed ? "MLCLZ" : "MLC");
        for (const std::string& c : r.calls)
            EXPECT_EQ(c.back(), '*') << "every call counts as changed without a comparison";
    }
    struct Case {
        int points;
        bool closed;
        const char* kinds;
    };
    // An empty path makes no calls at all. A single closed point still has a closing segment, from
    // the point to itself, hence the L before the Z.
    for (const Case& c : {Case{0, false, ""}, Case{1, false, "M"}, Case{1, true, "MLZ"}}) {
        std::vector<Pt> pts;
        for (int i = 0; i < c.points; ++i)
            pts.push_back({5, 5, 0});
        OPtr<Path> path = PathOf(pts, c.closed, kHandlesFixed);
        Recorder r;
        path->WalkOutline(nullptr, r);
        EXPECT_EQ(r.Kinds(), c.kinds) << c.points << (c.closed ? " closed" : " open");
    }
}

TEST_F(PathPointEditingTest, WalkOfRandomPathsGivesTheirControlPoints) {
    std::mt19937 rng(1710);
    std::uniform_int_distribution<int32_t> coord(-36 * 65536, 2000 * 65536);
    for (int round = 0; round < 60; ++round) {
        const int n = 1 + static_cast<int>(rng() % 20);
        const bool closed = rng() % 2;
        OPtr<Path> path = PathOf({}, closed, kHandlesFixed);
        for (int i = 0; i < n; ++i) {
            PathPoint p = MakeCornerPoint(coord(rng), coord(rng));
            // Each handle is either placed at random or left on the anchor, so the walk meets
            // straight segments, curves with one free handle and curves with two.
            if (rng() % 2)
                p.in = FixedPoint{coord(rng), coord(rng)};
            if (rng() % 2)
                p.out = FixedPoint{coord(rng), coord(rng)};
            path->AppendPoint(p);
        }
        std::vector<std::string> expected;
        // The expectation is built from the points as stored, so it holds whatever coordinates
        // were drawn.
        const PathPoint* q = path->Points();
        expected.push_back("M" + Recorder::P(q[0].anchor.x, q[0].anchor.y) + "*");
        // A closed path has one more segment than an open one, from the last point back to the
        // first. With n = 1 that is a segment onto itself when closed and none when open.
        const int segments = closed ? n : n - 1;
        for (int s = 0; s < segments; ++s) {
            const PathPoint& a = q[s];
            const PathPoint& b = q[(s + 1) % n];
            // A line requires both the handle leaving the first point and the one entering the
            // second to lie exactly on their anchors.
            if (a.out == a.anchor && b.in == b.anchor)
                expected.push_back("L" + Recorder::P(b.anchor.x, b.anchor.y) + "*");
            else
                expected.push_back("C" + Recorder::P(a.out.x, a.out.y) + " " + Recorder::P(b.in.x, b.in.y) + " " +
                                   Recorder::P(b.anchor.x, b.anchor.y) + "*");
        }
        if (closed)
            expected.push_back("Z*");
        Recorder r;
        path->WalkOutline(nullptr, r);
        EXPECT_EQ(r.calls, expected) << "round " << round;
    }
}

TEST_F(PathPointEditingTest, ComparisonMarksTheSegmentsThatDiffer) {
    const std::vector<Pt> pts = {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}, {40, 0, 0}, {50, 0, 0}};
    OPtr<Path> before = PathOf(pts, false, kHandlesFixed);

    // One point moved: the two segments that meet there.
    OPtr<Path> moved = PathOf(pts, false, kHandlesFixed);
    // The handles move together with the anchor; left behind, they would turn the neighbouring
    // segments into curves.
    moved->Points()[2].anchor = moved->Points()[2].in = moved->Points()[2].out = FixedPoint{F(20), F(7)};
    // Pairs the older path with a flag that starts at 0 and that the walk sets to 1 when the whole
    // outline has to be redrawn.
    Path::OutlineComparison compare{before.get(), 0};
    Recorder r;
    moved->WalkOutline(nullptr, r, &compare);
    ASSERT_EQ(r.calls.size(), 6u);
    // Moving point 2 affects segment 1, which ends there, and segment 2, which starts there. Call
    // 0 is the MoveTo, so segment s is found in call s + 1.
    const bool expectedMoved[] = {false, true, true, false, false};
    for (size_t s = 0; s < 5; ++s)
        EXPECT_EQ(r.calls[s + 1].back() == '*', expectedMoved[s]) << "segment " << s;
    EXPECT_EQ(compare.wholeRedraw, 0);

    // A point inserted in the middle: the run between the first segments
    // that differ from either end.
    OPtr<Path> inserted = PathOf(pts, false, kHandlesFixed);
    inserted->InsertPoint(3, MakeCornerPoint(F(25), F(9)), false);
    // The new point splits the old segment from 20 to 30 into segments 2 and 3. Both results are
    // indices into the longer path: searching from the end, segments 5 and 4 match the old 4 and
    // 3, so 3 is the first to differ.
    EXPECT_EQ(inserted->FindDifferingSegment(before.get(), true), 2);
    EXPECT_EQ(inserted->FindDifferingSegment(before.get(), false), 3);
    Path::OutlineComparison grown{before.get(), 0};
    Recorder g;
    inserted->WalkOutline(nullptr, g, &grown);
    ASSERT_EQ(g.calls.size(), 7u);
    for (size_t s = 0; s < 6; ++s)
        EXPECT_EQ(g.calls[s + 1].back() == '*', s == 2 || s == 3) << "segment " << s;
    EXPECT_EQ(grown.wholeRedraw, 0);

    // Equal from the start to the end of the shorter: no differing segment
    // from the start; the whole outline is redrawn.
    OPtr<Path> appended = PathOf(pts, false, kHandlesFixed);
    appended->AppendPoint(MakeCornerPoint(F(60), F(5)));
    // All five old segments match the first five new ones, so the search from the start runs out
    // without finding a difference.
    EXPECT_EQ(appended->FindDifferingSegment(before.get(), true), -1);
    Path::OutlineComparison longer{before.get(), 0};
    Recorder a;
    appended->WalkOutline(nullptr, a, &longer);
    EXPECT_EQ(longer.wholeRedraw, 1);

    // The closing segment of a path closed since counts as changed.
    OPtr<Path> closedNow = PathOf(pts, true, kHandlesFixed);
    Path::OutlineComparison closing{before.get(), 0};
    Recorder c;
    closedNow->WalkOutline(nullptr, c, &closing);
    // Six points closed give six segments. Call 6 is therefore the closing line from (50,0) to
    // (0,0), and call 2 is a segment that both paths share.
    ASSERT_EQ(c.Kinds(), "MLLLLLLZ");
    EXPECT_EQ(c.calls[6].back(), '*');
    EXPECT_NE(c.calls[2].back(), '*');
}

TEST_F(PathPointEditingTest, WhollySelectedTag) {
    OPtr<Path> path = PathOf({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}, false);
    // The tag is true when the selection does not split the path: with no point selected as well
    // as with every point selected.
    EXPECT_TRUE(GetTagBool(path.get(), kPathWhollySelectedTag)) << "none selected";
    path->SelectPoint(1, true);
    EXPECT_FALSE(GetTagBool(path.get(), kPathWhollySelectedTag)) << "one of three";
    EXPECT_EQ(GetTagInt(path.get(), kPathSelectedCountTag), 1);
    path->SelectAll();
    EXPECT_TRUE(GetTagBool(path.get(), kPathWhollySelectedTag)) << "all selected";
}

}  // namespace iw::path_point_editing_test
