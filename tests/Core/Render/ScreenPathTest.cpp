/*
 * Exercises vector paths: their bounds, their conversion to polygons, hit testing of fills and
 * strokes, regions, clipping to a view and curve flattening. Paths are built either directly on an
 * MPath or through the Port calls, which draw into the path of the current frame. The results are
 * compared with hand-computed values, with exact geometry, or with an image of the same path from
 * Ghostscript. Tests that use the Port calls or build regions switch to device space first, and
 * they share the canvas and current frame set up by the base fixture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "Core/Render/ClipDash.h"
#include "Core/Render/ScreenPath.h"
#include "tests/support/PortTestUtil.h"
#include "tests/support/Ghostscript.h"

namespace iw::test {
namespace {

// GoogleTest constructs a new fixture object for each test, so each one starts with its own empty
// path and nothing carries over between tests.
class ScreenPathTest : public PortCanvasTest {
protected:
    OPtr<MPath> path = NewMPath();
};

// The empty box is inverted, with its minimum at the largest value and its maximum at the
// smallest, so the first point merged into it by min and max replaces all four sides. A caller has
// to test for x0 > x1 before using the box as a real area.
TEST_F(ScreenPathTest, EmptyPathBoundsAreInverted) {
    FixedRect b;
    path->GetBounds(nullptr, b);
    EXPECT_EQ(b.x0, 32767 * kFixedOne);
    EXPECT_EQ(b.y0, 32767 * kFixedOne);
    EXPECT_EQ(b.x1, -32767 * kFixedOne);
    EXPECT_EQ(b.y1, -32767 * kFixedOne);
    path->MoveTo(F(1), F(2));
    path->CurveTo(F(-5), F(3), F(9), F(40), F(4), F(4));
    path->GetBounds(nullptr, b);
    // Both values come from control points: -5 is the first handle's x and 40 the second handle's
    // y. The curve itself does not get that far, so the bounds enclose the control polygon and can
    // be larger than the drawn shape.
    EXPECT_EQ(b.x0, F(-5));
    EXPECT_EQ(b.y1, F(40));
}

// An edge of 2000 needs at least three pieces (2000 / 800 = 2.5). The limit applies to x and y
// separately, and it is compared as a plain 800, not as F(800).
TEST_F(ScreenPathTest, LongEdgesAreStoredInPiecesOfAtMost800) {
    path->MoveTo(F(0), F(0));
    path->LineTo(F(2000), F(0));
    path->LineTo(F(2000), F(10));
    path->ClosePath();
    std::vector<FixedPoint> pts;
    std::vector<int32_t> counts;
    GetPathPolygons(*path, nullptr, pts, counts);
    ASSERT_EQ(counts.size(), 1u);
    for (size_t i = 1; i < pts.size(); ++i) {
        EXPECT_LE(std::abs(pts[i].x - pts[i - 1].x), 800);
        EXPECT_LE(std::abs(pts[i].y - pts[i - 1].y), 800);
    }
    // Unsplit, this triangle would give 4 points: three corners and the return to the start. Six
    // or more can therefore be reached only if long edges were divided.
    EXPECT_GE(pts.size(), 6u);
}

// The number of polygons stops at 1000. Later subpaths are not dropped; their points are added to
// the count of the last polygon.
TEST_F(ScreenPathTest, SubpathsBeyondTheThousandthLandInTheLastPolygon) {
    for (int i = 0; i < 1200; ++i) {
        // Lays the triangles on a grid 40 wide and 30 high with a spacing of 5, so no two share a
        // start point. Subpaths with a common start are joined into one polygon, which would upset
        // the counts below.
        const Fixed x = F(i % 40 * 5), y = F(i / 40 * 5);
        path->MoveTo(x, y);
        path->LineTo(x + F(3), y);
        path->LineTo(x + F(3), y + F(3));
        path->ClosePath();
    }
    std::vector<FixedPoint> pts;
    std::vector<int32_t> counts;
    GetPathPolygons(*path, nullptr, pts, counts);
    ASSERT_EQ(counts.size(), 1000u);
    EXPECT_EQ(counts[0], 4);
    EXPECT_EQ(counts[998], 4);
    // Polygons 0 to 998 take one triangle each, which leaves 1200 - 999 = 201 for the last. Each
    // triangle has 4 points because the closing return to the start is stored, so the last count
    // is 804.
    EXPECT_EQ(counts[999], 4 * 201);
}

// A moveto to the point where the previous ring started continues the same polygon instead of
// opening a new one.
TEST_F(ScreenPathTest, RingsFromOneStartPointFormOnePolygon) {
    for (int k = 0; k < 2; ++k) {
        const Fixed s = F(10 + 10 * k);
        path->MoveTo(0, 0);
        path->LineTo(s, 0);
        path->LineTo(s, s);
        path->ClosePath();
    }
    std::vector<FixedPoint> pts;
    std::vector<int32_t> counts;
    GetPathPolygons(*path, nullptr, pts, counts);
    ASSERT_EQ(counts.size(), 1u);
    // The first ring stores 4 points, its start, two corners and the start again. The second adds
    // 3, because its moveto repeats the point already stored last: 4 + 3 = 7.
    EXPECT_EQ(counts[0], 7);
    // One moveto alone makes no polygon.
    OPtr<MPath> lone = NewMPath();
    lone->MoveTo(F(5), F(5));
    // The vectors still hold the result of the previous call, so an empty count list also shows
    // that GetPathPolygons clears its outputs rather than appending to them.
    GetPathPolygons(*lone, nullptr, pts, counts);
    EXPECT_TRUE(counts.empty());
}

// A ring: outer square 20..180, inner 60..140, both drawn in the same
// direction, or the inner one reversed.
void Ring(MPath& p, bool reverseInner) {
    // The order of the inner corners matters to the nonzero rule alone. Inside the hole the
    // windings add up to 2 when both squares turn the same way and cancel to 0 when they are
    // opposed; the even-odd rule counts two crossings in either case.
    p.MoveTo(F(20), F(20));
    p.LineTo(F(180), F(20));
    p.LineTo(F(180), F(180));
    p.LineTo(F(20), F(180));
    p.ClosePath();
    if (!reverseInner) {
        p.MoveTo(F(60), F(60));
        p.LineTo(F(140), F(60));
        p.LineTo(F(140), F(140));
        p.LineTo(F(60), F(140));
    } else {
        p.MoveTo(F(60), F(60));
        p.LineTo(F(60), F(140));
        p.LineTo(F(140), F(140));
        p.LineTo(F(140), F(60));
    }
    p.ClosePath();
}

TEST_F(ScreenPathTest, InFillFollowsTheRule) {
    Ring(*path, false);
    struct {
        double x, y;
        // At (100, 100) both squares enclose the point: the even-odd rule sees two crossings and
        // says outside, the nonzero rule sees a winding of 2 and says inside. At (40, 100) only
        // the outer square encloses it, so both rules agree.
        bool evenOdd, want;
    } const cases[] = {
        {100, 100, true, false}, {100, 100, false, true}, {40, 100, true, true},
        {40, 100, false, true},  {10, 100, false, false}, {195, 195, true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(path->InFill(F(c.x), F(c.y), c.evenOdd, nullptr), c.want) << c.x << "," << c.y << " " << c.evenOdd;
    OPtr<MPath> opposite = NewMPath();
    Ring(*opposite, true);
    // With the inner square reversed the winding in the hole is 1 - 1 = 0, so even the nonzero
    // rule leaves it empty. The band between the squares, here at x = 30, keeps a winding of 1.
    EXPECT_FALSE(opposite->InFill(F(100), F(100), false, nullptr));
    EXPECT_TRUE(opposite->InFill(F(30), F(100), false, nullptr));
}

TEST_F(ScreenPathTest, InFillAgainstAnalyticGeometry) {
    // A circle of radius 60 around (100, 100): points more than 3 pixels
    // inside or outside it are decided exactly.
    UseDeviceSpace();
    PortOvalPath(FixedRect{F(40), F(40), F(160), F(160)});
    // The oval was added to the current frame's path, so this pointer is borrowed from the frame
    // and must not be used after that path is replaced.
    MPath* circle = PortCurrentFrame()->path;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> coord(0, 200);
    int checked = 0;
    for (int i = 0; i < 400; ++i) {
        const double x = coord(random), y = coord(random);
        const double r = std::hypot(x - 100, y - 100);
        // The path approximates the circle, so points near the outline could fall on either side.
        // Radii between 56 and 64 are left out.
        if (std::abs(r - 60) < 4)
            continue;
        ++checked;
        EXPECT_EQ(circle->InFill(F(x), F(y), false, nullptr), r < 60) << x << "," << y;
    }
    // Guards against a loop that skips nearly everything. The excluded band covers about 3016 of
    // the 40000 square units, so roughly 370 of the 400 points should be checked.
    EXPECT_GT(checked, 300);
}

TEST_F(ScreenPathTest, InStrokeHitsWithinThePenTolerance) {
    UseDeviceSpace();
    for (double width : {1.0, 5.0, 12.0}) {
        PortCurrentFrame()->lineWidth = F(width);
        PortNewPath();
        PortMoveTo(F(20), F(100));
        PortLineTo(F(180), F(100));
        const double tolerance = (width + 1) / 2 + 2;
        EXPECT_TRUE(PortInStroke(F(100), F(100 + tolerance - 0.05))) << width;
        EXPECT_TRUE(PortInStroke(F(100), F(100 - tolerance + 0.05))) << width;
        EXPECT_FALSE(PortInStroke(F(100), F(100 + tolerance + 0.1))) << width;
        // The tolerance also extends past the end point along the line's own direction, by the
        // same distance as to the sides.
        EXPECT_TRUE(PortInStroke(F(180 + tolerance - 0.05), F(100))) << width;
        EXPECT_FALSE(PortInStroke(F(180 + tolerance + 0.1), F(100))) << width;
    }
    // The closing line of a closed subpath counts.
    PortCurrentFrame()->lineWidth = F(1);
    PortNewPath();
    PortMoveTo(F(20), F(20));
    PortLineTo(F(100), F(20));
    PortLineTo(F(100), F(100));
    PortClosePath();
    // (60, 60) lies on the diagonal from (100, 100) back to (20, 20), which no lineto drew; only
    // the closepath supplies it. (70, 40) is inside the triangle but at least 20 away from each
    // side, so being enclosed is not enough for a stroke hit.
    EXPECT_TRUE(PortInStroke(F(60), F(60)));
    EXPECT_FALSE(PortInStroke(F(70), F(40)));
}

TEST_F(ScreenPathTest, MakeRegionClipsPathsReachingOutside) {
    UseDeviceSpace();
    OPtr<MPath> inside = NewMPath();
    inside->MoveTo(F(10), F(10));
    inside->LineTo(F(190), F(10));
    inside->LineTo(F(100), F(190));
    inside->ClosePath();
    OPtr<MPath> outside = NewMPath();
    // The same triangle scaled about (10, 10) by 30: its part in the view
    // is a corner of the big one.
    outside->MoveTo(F(10), F(10));
    // Scaling about (10, 10): 10 + 180 * 30 = 5410 and 10 + 90 * 30 = 2710. The right side of the
    // big triangle stays far beyond the view, so it plays no part in the expected pixels.
    outside->LineTo(F(5410), F(10));
    outside->LineTo(F(2710), F(5410));
    outside->ClosePath();
    PortFocus(true);
    std::unique_ptr<plat::Region> a = inside->MakeRegion(false, nullptr);
    std::unique_ptr<plat::Region> b = outside->MakeRegion(true, nullptr);
    ASSERT_TRUE(a && b);
    const plat::Rect box = b->box();
    EXPECT_GE(box.left, 0);
    EXPECT_LE(box.right, kWidth);
    EXPECT_LE(box.bottom, kHeight);
    // Inside the view the big triangle is bounded by its left edge,
    // x = 10 + (y - 10) / 2, and its bottom edge y = 10.
    for (int y = 3; y < kHeight; y += 7)
        for (int x = 3; x < kWidth; x += 7) {
            // Uses the pixel centre, hence the added 0.5. The left edge runs from (10, 10) to
            // (2710, 5410), so x grows by half of what y does.
            const double edge = 10 + (y + 0.5 - 10) / 2;
            // Pixels within 1.5 of either edge are skipped, because rounding decides which side
            // they fall on.
            if (std::abs(x + 0.5 - edge) < 1.5 || std::abs(y + 0.5 - 10) < 1.5)
                continue;
            EXPECT_EQ(b->contains(plat::Point{x, y}), x + 0.5 > edge && y > 10) << x << "," << y;
        }
    // At y = 100 the small triangle spans x from 55 to 145, so (100, 100) is inside. At y = 150 it
    // begins at x = 80, so (20, 150) is outside although it lies within the bounding box.
    EXPECT_TRUE(a->contains(plat::Point{100, 100}));
    EXPECT_FALSE(a->contains(plat::Point{20, 150}));
}

// Ghostscript renders the same path; the filled pixel sets agree except on
// outline pixels (within two pixels of Ghostscript's outline, the curves
// being flattened to about a pixel).
TEST_F(ScreenPathTest, FillsAgreeWithGhostscript) {
    std::mt19937 random(5);
    // The range goes 40 units past the 200-unit page on every side, so many paths have to be cut
    // at the canvas edge as well as filled.
    std::uniform_real_distribution<double> coord(-40, 240);
    for (int round = 0; round < 6; ++round) {
        Clear();
        std::ostringstream ps;
        // Centre sampling, as the device context does.
        ps << "0 0 .setfilladjust2 1 setgray 0 0 200 200 rectfill 0 setgray newpath\n";
        PortNewPath();
        const bool evenOdd = round % 2 == 1;
        for (int sub = 0; sub < 2; ++sub) {
            double x0 = coord(random), y0 = coord(random);
            PortMoveTo(F(x0), F(y0));
            ps << x0 << " " << y0 << " moveto\n";
            for (int k = 0; k < 3; ++k) {
                double p[6];
                // All six numbers are drawn even for the line segment, which uses the last two.
                // Both renderers get the same values; the stream writes them with six significant
                // digits, a difference far below a pixel.
                for (double& v : p)
                    v = coord(random);
                if (k == 1) {
                    PortLineTo(F(p[4]), F(p[5]));
                    ps << p[4] << " " << p[5] << " lineto\n";
                } else {
                    PortCurveTo(F(p[0]), F(p[1]), F(p[2]), F(p[3]), F(p[4]), F(p[5]));
                    ps << p[0] << " " << p[1] << " " << p[2] << " " << p[3] << " " << p[4] << " " << p[5]
                       << " curveto\n";
                }
            }
            PortClosePath();
            ps << "closepath\n";
        }
        if (evenOdd)
            PortEoFill();
        else
            PortFill();
        ps << (evenOdd ? "eofill" : "fill") << " showpage\n";
        const GreyImage gs = RenderPostScript(ps.str(), kWidth, kHeight);
        if (gs.pixels.empty())
            GTEST_SKIP() << "Ghostscript is not available";
        int mismatches = 0;
        // The two-pixel margin keeps the neighbourhood search below, which reaches two pixels each
        // way, inside the image.
        for (int y = 2; y < kHeight - 2; ++y) {
            for (int x = 2; x < kWidth - 2; ++x) {
                // The two images count rows from opposite ends, so y is flipped for one of them.
                const bool ours = Painted(x, kHeight - 1 - y);
                const bool theirs = gs.At(x, y) < 128;
                if (ours == theirs)
                    continue;
                // A differing pixel is forgiven if some pixel in the 5 by 5 block around it has
                // the other colour in Ghostscript's image, meaning that an outline passes close
                // by.
                bool edge = false;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx)
                        edge = edge || ((gs.At(x + dx, y + dy) < 128) != theirs);
                mismatches += !edge;
            }
        }
        EXPECT_EQ(mismatches, 0) << "round " << round;
    }
}

TEST_F(ScreenPathTest, ClipPathToViewKeepsInsidePathsAndCutsFarOnes) {
    // The rectangles of a view at 100 per cent: outer is 24576 pixels out,
    // mid halfway.
    const FixedRect inner{0, 0, F(100), F(100)};
    const FixedRect mid{F(-12288), F(-12288), F(12388), F(12388)};
    const FixedRect outer{F(-24576), F(-24576), F(24676), F(24676)};
    path->MoveTo(F(10), F(10));
    path->LineTo(F(90), F(10));
    path->LineTo(F(50), F(90));
    path->ClosePath();
    // A path wholly inside the inner rectangle comes back as the same object, not as a copy, so a
    // caller has to compare pointers to tell whether clipping took place.
    EXPECT_EQ(ClipPathToView(path.get(), inner, mid, outer, true), path.get());
    OPtr<MPath> far = NewMPath();
    far->MoveTo(F(10), F(10));
    // 30000 and 32000 lie beyond the outer limit of 24676, so the path must be rebuilt.
    far->LineTo(F(30000), F(10));
    far->CurveTo(F(32000), F(20000), F(-30000), F(32000), F(10), F(10));
    far->ClosePath();
    for (bool stroke : {false, true}) {
        MPath* clipped = ClipPathToView(far.get(), inner, mid, outer, stroke);
        ASSERT_NE(clipped, nullptr);
        ASSERT_NE(clipped, far.get());
        // Every point on the path (control points may lie beyond) is
        // within the outer rectangle.
        int32_t offset = 0, size;
        int16_t type;
        FixedPoint p[3];
        int records = 0;
        // ReadRecord leaves the offset alone and reports the record's size; the loop moves on by
        // that size until the read fails at the end of the path.
        while (clipped->ReadRecord(offset, type, p, size)) {
            offset += size;
            ++records;
            if (type == kPathClose)
                continue;
            // A curve record holds two control points and then its end, so the point on the path
            // is p[2]; for a moveto or lineto it is p[0].
            const FixedPoint end = type == kPathCurveTo ? p[2] : p[0];
            EXPECT_GE(end.x, outer.x0) << stroke;
            EXPECT_LE(end.x, outer.x1) << stroke;
            EXPECT_GE(end.y, outer.y0) << stroke;
            EXPECT_LE(end.y, outer.y1) << stroke;
        }
        // Without this, an empty result would pass, since the loop would have checked nothing.
        EXPECT_GT(records, 1);
    }
}

// The handles swing 30000 units each way to push the subdivision to its limit. The output array
// has exactly 64 places, so a larger count would mean writing past its end.
TEST_F(ScreenPathTest, FlattenBezierStaysWithinSixtyFourPoints) {
    FixedPoint out[64];
    const int n = FlattenBezier(out, FixedPoint{0, 0}, FixedPoint{F(30000), 0}, FixedPoint{F(-30000), F(30000)},
                                FixedPoint{F(100), F(100)});
    EXPECT_LE(n, 64);
    // The final point is the exact end of the curve, so the next segment joins without a gap. The
    // start is not written: a single piece gives a count of 1.
    EXPECT_EQ(out[n - 1], (FixedPoint{F(100), F(100)}));
    // A straight curve is one piece; retracted handles too.
    EXPECT_EQ(FlattenBezier(out, FixedPoint{0, 0}, FixedPoint{0, 0}, FixedPoint{F(50), F(50)}, FixedPoint{F(50), F(50)}),
              1);
}

}  // namespace
}  // namespace iw::test
