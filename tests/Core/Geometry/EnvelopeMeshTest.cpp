// The envelope distortion mesh: sides cut at the corners, the Coons mapping
// of points and of path records.
#include <gtest/gtest.h>

#include "support/FixedLiterals.h"

#include <array>
#include <cmath>
#include <vector>

#include "Core/Geometry/EnvelopeMesh.h"
#include "Core/Geometry/PHandle.h"

namespace iw {
namespace {

using testlit::F;

// Handles are absolute positions, not offsets. A curve between neighbours uses the out handle of
// the first point and the in handle of the second.
struct OutlinePoint {
    FixedPoint in, anchor, out;
};

// The eight-point default envelope shape over the rectangle l, t, r, b:
// corners and edge middles, handles a sixth of the width or height long.
std::vector<OutlinePoint> DefaultShape(Fixed l, Fixed t, Fixed r, Fixed b) {
    // For a 60 by 30 rectangle the handles are 10 and 5 long. A sixth of the full edge is a third
    // of its half, so control points are evenly spaced and each half edge is traversed at constant
    // speed.
    const Fixed w6 = (r - l) / 6, h6 = (b - t) / 6;
    const Fixed mx = l + (r - l) / 2, my = t + (b - t) / 2;
    return {
        {{l, t + h6}, {l, t}, {l + w6, t}},       {{mx - w6, t}, {mx, t}, {mx + w6, t}},
        {{r - w6, t}, {r, t}, {r, t + h6}},       {{r, my - h6}, {r, my}, {r, my + h6}},
        {{r, b - h6}, {r, b}, {r - w6, b}},       {{mx + w6, b}, {mx, b}, {mx - w6, b}},
        {{l + w6, b}, {l, b}, {l, b - h6}},       {{l, my + h6}, {l, my}, {l, my - h6}},
    };
}

// A closed outline as a path record: one node per point, the closing node last.
PHandle* OutlineToPHandle(const std::vector<OutlinePoint>& pts) {
    // The switch takes no path argument, so it isn't tied to ph; it has to be turned on again once
    // the path is built.
    PHandleEnableCleanup(false);
    PHandle* ph = PHandleNew();
    PHandleMoveTo(ph, pts[0].anchor.x, pts[0].anchor.y);
    // The modulo wraps the last curve back to point 0. Eight points thus give eight curves and
    // nine nodes, the ninth repeating the first. The list must not be empty, as pts[0] is read
    // before the loop.
    for (size_t i = 1; i <= pts.size(); ++i) {
        const OutlinePoint& from = pts[i - 1];
        const OutlinePoint& to = pts[i % pts.size()];
        PHandleAppendCurve(ph, from.out.x, from.out.y, to.in.x, to.in.y, to.anchor.x, to.anchor.y);
    }
    PHandleEnableCleanup(true);
    return ph;
}

class EnvelopeMeshTest : public ::testing::Test {
protected:
    // The tests don't release their path records themselves. A mesh held in a test body is already
    // destroyed when this reset runs.
    void TearDown() override { PathLibraryReset(); }
};

// Indices of the corner points in DefaultShape. Sides span points 0-2, 2-4, 4-6 and 6-0, so each
// has two segments.
const std::array<int32_t, 4> kCorners{0, 2, 4, 6};
// One entry per node of the nine-node outline. 0x8000 is 0.5 in 16.16, so the two segments of a
// side share it equally and add up to 1; the closing node starts no segment and has 0.
const std::vector<Fixed> kHalves{0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0};
// Equal to the rectangle given to DefaultShape in these tests, so an unchanged default shape
// should map points onto themselves.
const FixedRect kSource{0, 0, F(60), F(30)};

TEST_F(EnvelopeMeshTest, SidesRunBetweenTheCorners) {
    PHandle* ph = OutlineToPHandle(DefaultShape(0, 0, F(60), F(30)));
    auto mesh = EnvelopeMeshBuild(ph, kCorners, kHalves);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->width, F(60));
    EXPECT_EQ(mesh->height, F(30));
    // Sides follow the outline around: the third runs right to left along the bottom and the
    // fourth bottom to top along the left. Facing sides therefore run in opposite directions.
    const FixedPoint starts[4] = {{0, 0}, {F(60), 0}, {F(60), F(30)}, {0, F(30)}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(mesh->side[k].start, starts[k]) << k;
        EXPECT_EQ(mesh->side[k].segments.size(), 2u) << k;
    }
}

TEST_F(EnvelopeMeshTest, OnlyOneContourMakesAMesh) {
    PHandle* ph = OutlineToPHandle(DefaultShape(0, 0, F(60), F(30)));
    // A second move starts another contour, though the first one alone would be a valid shape.
    PHandleMoveTo(ph, F(100), F(100));
    PHandleLineTo(ph, F(110), F(100));
    EXPECT_FALSE(EnvelopeMeshBuild(ph, kCorners, kHalves));
}

TEST_F(EnvelopeMeshTest, CornersAndClampingOfTheDefaultShape) {
    PHandle* ph = OutlineToPHandle(DefaultShape(0, 0, F(60), F(30)));
    auto mesh = EnvelopeMeshBuild(ph, kCorners, kHalves);
    ASSERT_TRUE(mesh);
    struct Case {
        const char* label;
        FixedPoint in, out;
    };
    const Case cases[] = {
        {"u = v = 0 maps to corner 0", {0, 0}, {0, 0}},
        {"u = 1, v = 0 maps to corner 1", {F(60), 0}, {F(60), 0}},
        {"u = v = 1 maps to corner 2", {F(60), F(30)}, {F(60), F(30)}},
        {"outside maps as the nearest edge point", {F(-10), F(-5)}, {0, 0}},
        {"edge middle", {F(30), 0}, {F(30), 0}},
    };
    for (const Case& c : cases) {
        // Mapping overwrites the point in place, so a copy keeps the const case table intact.
        FixedPoint p = c.in;
        EnvelopeMeshMapPoints(*mesh, &p, 1, kSource);
        EXPECT_NEAR(p.x, c.out.x, 2) << c.label;
        EXPECT_NEAR(p.y, c.out.y, 2) << c.label;
    }
}

TEST_F(EnvelopeMeshTest, RectangularShapeIsNearlyTheIdentity) {
    PHandle* ph = OutlineToPHandle(DefaultShape(0, 0, F(60), F(30)));
    auto mesh = EnvelopeMeshBuild(ph, kCorners, kHalves);
    ASSERT_TRUE(mesh);
    // Samples lie on both sides of the segment joints at x = 30 and y = 15, and y = 15 hits a
    // joint exactly.
    for (double x : {0.0, 7.5, 20.0, 33.3, 59.0})
        for (double y : {0.0, 3.0, 15.0, 29.0}) {
            FixedPoint p{F(x), F(y)};
            EnvelopeMeshMapPoints(*mesh, &p, 1, kSource);
            EXPECT_NEAR(p.x / 65536.0, x, 0.01) << x << "," << y;
            EXPECT_NEAR(p.y / 65536.0, y, 0.01) << x << "," << y;
        }
}

TEST_F(EnvelopeMeshTest, RaisedFractionsReachTheSideEndEarly) {
    PHandle* ph = OutlineToPHandle(DefaultShape(0, 0, F(60), F(30)));
    // Two shares now add up to 0x1000C, 12 raw units over 1. At u = 1 the second segment has
    // covered 0x7FFA of its 0x8006, about 0.99963, so the point lands near 30 + 30 * 0.99963 =
    // 59.989, just short of the corner.
    std::vector<Fixed> raised(9, 0x8000 + 6);
    raised[8] = 0;
    auto mesh = EnvelopeMeshBuild(ph, kCorners, raised);
    ASSERT_TRUE(mesh);
    FixedPoint p{F(60), 0};
    EnvelopeMeshMapPoints(*mesh, &p, 1, kSource);
    EXPECT_LT(p.x, F(60));
    EXPECT_GT(p.x, F(59.95));
}

TEST_F(EnvelopeMeshTest, PathRecordsMapWithEverySegmentSplitOnce) {
    PHandle* shape = OutlineToPHandle(DefaultShape(0, 0, F(60), F(30)));
    auto mesh = EnvelopeMeshBuild(shape, kCorners, kHalves);
    ASSERT_TRUE(mesh);
    PHandleEnableCleanup(false);
    PHandle* square = PHandleNew();
    PHandleMoveTo(square, F(10), F(5));
    PHandleLineTo(square, F(50), F(5));
    PHandleLineTo(square, F(50), F(25));
    PHandleLineTo(square, F(10), F(25));
    PHandleLineTo(square, F(10), F(5));
    PHandleEnableCleanup(true);
    ASSERT_EQ(PHandleCountNodes(square), 5);
    EnvelopeMeshMapPHandle(*mesh, square, kSource);
    // Four segments become eight, plus the starting node.
    EXPECT_EQ(PHandleCountNodes(square), 9);
    for (const PNode* n = square->contours->head; n; n = n->next) {
        const double x = n->anchor.x / 65536.0, y = n->anchor.y / 65536.0;
        // Every mapped point stays on the rectangle's outline.
        const bool onVertical = (std::fabs(x - 10) < 0.02 || std::fabs(x - 50) < 0.02) && y > 4.98 && y < 25.02;
        // The tolerance applies across and along the edge, so corners may pass both tests: (30,
        // 5.01) passes here, while (30, 15) fails both.
        const bool onHorizontal = (std::fabs(y - 5) < 0.02 || std::fabs(y - 25) < 0.02) && x > 9.98 && x < 50.02;
        const bool onOutline = onVertical || onHorizontal;
        EXPECT_TRUE(onOutline) << x << "," << y;
    }
}

TEST_F(EnvelopeMeshTest, ABulgingTopSideLiftsTheTopEdge) {
    // The top side's middle point raised by 10 (y grows downwards here: -10).
    std::vector<OutlinePoint> shape = DefaultShape(0, 0, F(60), F(30));
    // Moving both handles with the anchor keeps the tangent level, so the raised side stays smooth
    // at its middle.
    for (FixedPoint* p : {&shape[1].in, &shape[1].anchor, &shape[1].out}) p->y -= F(10);
    PHandle* ph = OutlineToPHandle(shape);
    auto mesh = EnvelopeMeshBuild(ph, kCorners, kHalves);
    ASSERT_TRUE(mesh);
    FixedPoint top{F(30), 0}, middle{F(30), F(15)}, bottom{F(30), F(30)};
    EnvelopeMeshMapPoints(*mesh, &top, 1, kSource);
    EnvelopeMeshMapPoints(*mesh, &middle, 1, kSource);
    EnvelopeMeshMapPoints(*mesh, &bottom, 1, kSource);
    // At u = 0.5 the left and right terms cancel against the corner correction, leaving (1 - v) *
    // top + v * bottom. With top at -10 and bottom at 30, v = 0.5 gives 10, which is 5 above the
    // unlifted 15.
    EXPECT_NEAR(top.y / 65536.0, -10, 0.01);
    EXPECT_NEAR(middle.y / 65536.0, 10, 0.01) << "half of the lift at half the height";
    EXPECT_NEAR(bottom.y / 65536.0, 30, 0.01);
}

}  // namespace
}  // namespace iw

#include "GeosOracle.h"

namespace iw {
namespace {

// An independent Coons patch in doubles over the same four sides: each side
// is a run of cubics that share the side by equal fractions.
struct ExactPatch {
    struct Cubic {
        test::Pt p0, c1, c2, p3;
        test::Pt At(double t) const {
            const double u = 1 - t;
            return {u * u * u * p0.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * p3.x,
                    u * u * u * p0.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * p3.y};
        }
    };
    // Sides run around the outline as in the mesh, each cubic starting where the previous one
    // ends. SideAt and Map need at least one cubic in each side.
    std::vector<Cubic> side[4];
    test::Pt SideAt(int k, double p) const {
        const auto& s = side[k];
        const double share = 1.0 / static_cast<double>(s.size());
        // With two cubics, p = 0.75 selects index 1 at local parameter 0.5. At p = 1 the quotient
        // is 2, and the limit brings it back to index 1 with parameter 1, the side's end.
        size_t i = std::min(static_cast<size_t>(p / share), s.size() - 1);
        return s[i].At((p - static_cast<double>(i) * share) / share);
    }
    test::Pt Map(test::Pt q, double l, double t, double r, double b) const {
        const double u = std::clamp((q.x - l) / (r - l), 0.0, 1.0), v = std::clamp((q.y - t) / (b - t), 0.0, 1.0);
        // Bottom and left run against u and v, hence the reversed parameters.
        const test::Pt top = SideAt(0, u), right = SideAt(1, v), bottom = SideAt(2, 1 - u), left = SideAt(3, 1 - v);
        const test::Pt P0 = side[0][0].p0, P1 = side[1][0].p0, P2 = side[2][0].p0, P3 = side[3][0].p0;
        // Blending top with bottom and left with right counts the corners twice, so their bilinear
        // blend is subtracted. At u = v = 0 this leaves top + left - P0, which is P0.
        auto c = [&](double test::Pt::*m) {
            return (1 - v) * top.*m + v * bottom.*m + (1 - u) * left.*m + u * right.*m -
                   (1 - u) * ((1 - v) * P0.*m + v * P3.*m) - u * ((1 - v) * P1.*m + v * P2.*m);
        };
        return {c(&test::Pt::x), c(&test::Pt::y)};
    }
};

TEST_F(EnvelopeMeshTest, MappedOutlineFollowsTheExactPatch) {
    // A bulging envelope: top middle raised by 10, right middle pushed out by 8.
    std::vector<OutlinePoint> shape = DefaultShape(0, 0, F(60), F(30));
    for (FixedPoint* p : {&shape[1].in, &shape[1].anchor, &shape[1].out}) p->y -= F(10);
    for (FixedPoint* p : {&shape[3].in, &shape[3].anchor, &shape[3].out}) p->x += F(8);
    PHandle* ph = OutlineToPHandle(shape);
    auto mesh = EnvelopeMeshBuild(ph, kCorners, kHalves);
    ASSERT_TRUE(mesh);
    ExactPatch exact;
    auto pt = [](const FixedPoint& p) { return test::Pt{p.x / 65536.0, p.y / 65536.0}; };
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 2; ++j) {
            // Segment j of side k starts at point 2k + j. For k = 3, j = 1 that is point 7, and
            // the modulo takes its end back to point 0.
            const OutlinePoint& a = shape[static_cast<size_t>(2 * k + j)];
            const OutlinePoint& b = shape[static_cast<size_t>((2 * k + j + 1) % 8)];
            exact.side[k].push_back({pt(a.anchor), pt(a.out), pt(b.in), pt(b.anchor)});
        }
    // A circle inside the source rectangle, mapped by the mesh and, sample by
    // sample, by the exact patch.
    PHandleEnableCleanup(false);
    PHandle* circle = PHandleNew();
    test::AddCircle(circle, 30, 15, 12);
    PHandleEnableCleanup(true);
    // The samples must be taken before mapping, which rewrites the circle in place.
    const std::vector<test::Polygon> before = test::Flatten(circle, 200);
    EnvelopeMeshMapPHandle(*mesh, circle, kSource);
    test::Geos geos;
    test::Polygon expected;
    for (const test::Pt& q : before[0]) expected.push_back(exact.Map(q, 0, 0, 60, 30));
    GEOSGeometry* mapped = geos.PolygonOf(test::Flatten(circle, 64)[0]);
    GEOSGeometry* reference = geos.PolygonOf(expected);
    // The distance limits the worst local deviation; the area check, within 1 percent, catches a
    // small bias that runs all the way round.
    EXPECT_LT(geos.BoundaryDistance(mapped, reference), 0.2);
    EXPECT_NEAR(geos.Area(mapped), geos.Area(reference), 0.01 * geos.Area(reference));
}

}  // namespace
}  // namespace iw
