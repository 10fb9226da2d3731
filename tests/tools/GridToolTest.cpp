// The perspective grid tool and its plane projection. The projection is
// checked against an independent double-precision projective map of each
// plane (the homography sending the flat axes to the plane's vanishing
// points), on seeded generated planes and rectangles; the tool's drags of
// grid parts (separations, new grids with Alt, plane toggles), its planes
// for dragged artwork (one vanishing point, steps, projection failures)
// and its commits (one command named "Grid", undone in one step).

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Core/Command/GridCmd.h"
#include "Core/Db/Block.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/Pages.h"
#include "Core/Db/Shapes.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Db/PerspectiveEnvelope.h"
#include "Core/Db/PerspectiveGrid.h"
#include "Core/Resources/AppResources.h"
#include "Win/View/GrafViewAide.h"
#include "tools/GridPlanes.h"
#include "tools/GridTool.h"
#include "tools/ToolTestSupport.h"

namespace iw::tooltest {
namespace {

using gridplane::Plane;
using gridplane::Quad;

// --- The oracle: the plane as a projective map of the flat plane.
struct Homography {
    // The three rows give x, y and the weight w. Map divides by w, so scaling the whole matrix
    // changes nothing.
    double m[9];  // row-major, columns: x axis, y axis, origin
    // A missing vanishing point leaves its column a plain unit axis, so flat distances along it
    // stay in points. The scale k is the vertical distance from anchor to vanishing point, so it
    // must not be zero when hasH or hasV is set.
    explicit Homography(const Plane& pl) {
        auto d = [](Fixed v) { return FixedToDouble(v); };
        double c1[3] = {1, 0, 0}, c2[3] = {0, 1, 0};
        if (pl.hasH) {
            // With this scale a flat x equal to k gives w = 2 and lands halfway from the anchor to
            // the vanishing point. For o = (100, 100) and h = (400, 300), k is 200, and flat (200,
            // 0) maps to (250, 200).
            const double k = std::fabs(d(pl.h.y) - d(pl.o.y));
            c1[0] = d(pl.h.x) / k, c1[1] = d(pl.h.y) / k, c1[2] = 1 / k;
        }
        if (pl.hasV) {
            const double k = std::fabs(d(pl.v.y) - d(pl.o.y));
            c2[0] = d(pl.v.x) / k, c2[1] = d(pl.v.y) / k, c2[2] = 1 / k;
        }
        // The third column is the image of flat (0, 0), so the anchor maps onto itself with w = 1.
        const double c3[3] = {d(pl.o.x), d(pl.o.y), 1};
        for (int r = 0; r < 3; ++r)
            m[r * 3 + 0] = c1[r], m[r * 3 + 1] = c2[r], m[r * 3 + 2] = c3[r];
    }
    // The weight w reaches zero where a flat point lies k in front of the anchor, away from the
    // vanishing point. Nothing guards that here, so callers have to keep away from it or drop the
    // huge results.
    void Map(double x, double y, double* ox, double* oy) const {
        const double w = m[6] * x + m[7] * y + m[8];
        *ox = (m[0] * x + m[1] * y + m[2]) / w;
        *oy = (m[3] * x + m[4] * y + m[5]) / w;
    }
    // The flat point of a plane point (the inverse map).
    void Unmap(double X, double Y, double* x, double* y) const {
        // Solve m * (x, y, 1) ~ (X, Y, 1): two linear equations.
        const double a1 = m[0] - X * m[6], b1 = m[1] - X * m[7], r1 = X * m[8] - m[2];
        // Multiplying Y = (m3 x + m4 y + m5) / w through by w and collecting x and y gives this
        // row; the row for X has the same form.
        const double a2 = m[3] - Y * m[6], b2 = m[4] - Y * m[7], r2 = Y * m[8] - m[5];
        // Cramer's rule solves the pair. The determinant approaches zero for points near a
        // vanishing line, where a small change in X or Y means a large flat distance.
        const double det = a1 * b2 - a2 * b1;
        *x = (r1 * b2 - r2 * b1) / det;
        *y = (a1 * r2 - a2 * r1) / det;
    }
};

FixedPoint P(double x, double y) {
    return {F(x), F(y)};
}

// Compares corner by corner in storage order, so the same shape starting from another corner
// counts as different. A corner may be off by up to 0.05, which absorbs fixed-point rounding.
bool SameCorners(const Quad& a, const Quad& b) {
    for (size_t i = 0; i < 4; ++i)
        if (std::hypot(D(a[i].x) - D(b[i].x), D(a[i].y) - D(b[i].y)) > 0.05)
            return false;
    return true;
}

// The flat rectangle (x0, y0, x1, y1) a quad stands for, through the oracle.
std::array<double, 4> FlatRectOf(const Homography& h, const Quad& q) {
    double x[4], y[4];
    for (int i = 0; i < 4; ++i)
        h.Unmap(D(q[size_t(i)].x), D(q[size_t(i)].y), &x[i], &y[i]);
    // Corners 0 and 2 are opposite each other (low x and low y, then high x and high y), so these
    // two describe the whole rectangle. The result is a true flat rectangle only if the quad
    // really lies on the plane of h.
    return {x[0], y[0], x[2], y[2]};
}

// Builds the flat rectangle by hand in doubles, maps its corners with the oracle and compares them
// with the fixed-point result. Cases the projection refuses or that land very far out are skipped,
// and the counts at the end make sure enough remain.
TEST(GridPlanesOracle, ProjectedCornersMatchTheProjectiveMapOnGeneratedPlanes) {
    // The fixed seed keeps the engine's sequence the same from run to run, so the index in the
    // trace leads back to a failing plane.
    std::mt19937 rng(86161);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int compared = 0, inverted = 0;
    for (int n = 0; n < 400; ++n) {
        SCOPED_TRACE(n);
        Plane pl;
        const int kind = n % 4;  // H and V, H only, V only, neither
        // Kept as a double because the vanishing points below are placed relative to it, at least
        // 100 points above or below. That keeps the oracle's k away from zero.
        const double oy = 50 + 150 * u(rng);
        pl.o = P(100 + 400 * u(rng), oy);
        pl.hasH = kind == 0 || kind == 1;
        pl.hasV = kind == 0 || kind == 2;
        // Vanishing points above the anchor, or (for a third point) below.
        pl.h = P(-300 + 1200 * u(rng), oy + 100 + 500 * u(rng));
        pl.v = u(rng) < 0.5 ? P(-300 + 1200 * u(rng), oy + 100 + 500 * u(rng))
                            : P(-300 + 1200 * u(rng), oy - 100 - 500 * u(rng));
        const FixedRect bounds{F(0), F(0), F(5 + 120 * u(rng)), F(5 + 120 * u(rng))};
        const FixedPoint pos = P(-40 + 150 * u(rng), -40 + 150 * u(rng));
        // The ratios say which point of the bounds sits at pos: 0 is the low edge and 1 the high
        // edge.
        const FixedPoint ratios = P(u(rng), u(rng));
        // Whole steps from 0 to 3 on each axis, chosen independently, so one axis may grow while
        // the other stays.
        const FixedPoint steps = P(std::floor(4 * u(rng)), std::floor(4 * u(rng)));
        Quad q{};
        if (!gridplane::ProjectToPlane(pl, pos, bounds, ratios, steps, &q))
            continue;
        const Homography h(pl);
        const double w = D(bounds.x1) - D(bounds.x0), ht = D(bounds.y1) - D(bounds.y0);
        // The ratio places the box around pos, and the steps then push both sides outwards. With
        // pos 10, ratio 0.25, width 40 and step 2 the sides are 10 - 10 - 2 = -2 and 10 - 10 + 40
        // + 2 = 42, a width of 44.
        const double xl = D(pos.x) - D(ratios.x) * w - D(steps.x), xr = D(pos.x) - D(ratios.x) * w + w + D(steps.x);
        const double yb = D(pos.y) - D(ratios.y) * ht - D(steps.y), yt = D(pos.y) - D(ratios.y) * ht + ht + D(steps.y);
        // Corner order is low-low, high-low, high-high, low-high. ProjectToPlane returns its quad
        // in this same order, and the comparison below pairs corners by index.
        const double fx[4] = {xl, xr, xr, xl}, fy[4] = {yb, yb, yt, yt};
        // One far corner drops the whole case, so the test is made for complete quads only.
        bool far = false;
        double ex[4], ey[4];
        for (int i = 0; i < 4; ++i) {
            h.Map(fx[i], fy[i], &ex[i], &ey[i]);
            far = far || std::fabs(ex[i]) > 5000 || std::fabs(ey[i]) > 5000;
        }
        if (far)
            continue;  // near a vanishing line the 16.16 rounding dominates
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(D(q[size_t(i)].x), ex[i], 0.02) << "corner " << i << " kind " << kind;
            EXPECT_NEAR(D(q[size_t(i)].y), ey[i], 0.02) << "corner " << i << " kind " << kind;
        }
        ++compared;
        // The corner maps back onto its flat position.
        FixedPoint flat{};
        // The inverse may refuse a corner that was projected, so successes are counted apart from
        // the compared quads.
        if (gridplane::PlaneToFlat(pl, q[0], &flat)) {
            // The tolerance is wider than for the projection because q[0] is already rounded to
            // fixed point, and the inverse can enlarge that error.
            EXPECT_NEAR(D(flat.x), xl, 0.05) << "kind " << kind;
            EXPECT_NEAR(D(flat.y), yb, 0.05) << "kind " << kind;
            ++inverted;
        }
    }
    // Without these minimums a projection that refused everything would pass, since each refusal
    // is just skipped.
    EXPECT_GT(compared, 200);
    EXPECT_GT(inverted, 100);
}

// Failure is part of the contract: the functions return false and leave the output argument as it
// was, which lets a caller keep its last good value.
TEST(GridPlanesOracle, FailuresLeaveTheResultAndReportFalse) {
    const FixedRect r{0, 0, F(10), F(10)};
    const FixedPoint zero{};
    // Eight different coordinates, so a write to a single corner would show in the comparison.
    const Quad sentinel{P(1, 2), P(3, 4), P(5, 6), P(7, 8)};
    struct Case {
        const char* label;
        Plane plane;
        FixedPoint pos;
    };
    // Anchor and vanishing point both have y 100, so the depth scale would be 0 and no projection
    // exists.
    Plane flatHorizon;  // the vanishing point level with the anchor
    flatHorizon.o = P(100, 100), flatHorizon.hasH = true, flatHorizon.h = P(400, 100);
    Plane normal;
    normal.o = P(100, 100), normal.hasH = true, normal.h = P(400, 300);
    // The same plane as normal; only the position in the table makes this case fail.
    Plane farOff = normal;
    // In the last row the ratios are zero, so the left side sits at flat x -200. The plane's scale
    // is 300 - 100 = 200, which makes the weight 1 - 200 / 200 = 0 there.
    const Case cases[] = {
        {"horizon level with the anchor", flatHorizon, P(10, 10)},
        {"17000 points away", farOff, P(20000, 10)},
        {"flat offset exactly at the vanishing depth", normal, P(-200, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Started afresh for each case, so one case's write cannot hide in the next.
        Quad q = sentinel;
        EXPECT_FALSE(gridplane::ProjectToPlane(c.plane, c.pos, r, zero, zero, &q));
        EXPECT_EQ(q, sentinel);
    }
    // A point at or beyond the vanishing point's depth has no flat
    // position on the upright wall.
    FixedPoint out = P(9, 9);
    // On this wall x = (100 + 2f) / (1 + f / 200) for flat offset f, which nears 400 without
    // reaching it. So x 400 has no finite flat position, whatever the y.
    EXPECT_FALSE(gridplane::PlaneToFlat(normal, P(400, 50), &out));
    // Solving the same formula for x 450 gives f = -1400, where the weight is -6. Algebra finds an
    // answer, but it lies on the wrong side of the viewer, so the function has to refuse it.
    EXPECT_FALSE(gridplane::PlaneToFlat(normal, P(450, 350), &out));
    Plane floorPlane;  // a floor receding to a point on the horizon
    floorPlane.o = P(100, 100), floorPlane.hasV = true, floorPlane.v = P(300, 400);
    // The floor's limit is in y instead: points approach the vanishing height 400 only at infinite
    // depth, and y 450 would again need a negative weight.
    EXPECT_FALSE(gridplane::PlaneToFlat(floorPlane, P(250, 400), &out));
    EXPECT_FALSE(gridplane::PlaneToFlat(floorPlane, P(250, 450), &out));
    EXPECT_EQ(out, P(9, 9));
    Fixed v = 7;
    // Two equal levels leave no distance to scale the depth by.
    EXPECT_FALSE(gridplane::Depth(F(10), F(50), F(50), &v));
    EXPECT_FALSE(gridplane::InverseDepth(F(100), F(0), F(100), &v));
    // A level line at y 5 never meets y 3, and below an upright line at x 5 never meets x 3. Both
    // would divide by zero.
    EXPECT_FALSE(gridplane::LineXAtY(P(0, 5), P(10, 5), F(3), &v));
    EXPECT_FALSE(gridplane::LineYAtX(P(5, 0), P(5, 10), F(3), &v));
    // One check covers the four calls above, as they share v and none may write to it.
    EXPECT_EQ(v, 7);
}

TEST(GridPlanesOracle, BoundsScaleAboutAPointAndAreaScale) {
    const FixedRect r{F(0), F(0), F(100), F(50)};
    // Each side moves toward the point (50, 50) by the scale: x0 = 50 + (0 - 50) * 0.5 = 25 and x1
    // = 75. The top edge is already at y 50, so it stays and only the bottom rises to 25.
    FixedRect in = gridplane::ScaleBoundsAbout(r, P(0.5, 0.5), P(50, 50));
    EXPECT_EQ(in.x0, F(25));
    EXPECT_EQ(in.x1, F(75));
    EXPECT_EQ(in.y0, F(25));
    EXPECT_EQ(in.y1, F(50));
    // The point (500, 500) lies outside the bounds and is not used as the centre, which would have
    // given x 250 to 300. The low x edge stays fixed instead, and the width halves to 50.
    FixedRect out = gridplane::ScaleBoundsAbout(r, P(0.5, 1), P(500, 500));
    EXPECT_EQ(out.x0, F(0));
    EXPECT_EQ(out.x1, F(50));
    EXPECT_EQ(out.y1, F(50));
    FixedRect gone = gridplane::ScaleBoundsAbout(r, P(0, 0), P(500, 500));
    EXPECT_EQ(gone.x1 - gone.x0, F(1)) << "an empty side becomes one point";
    EXPECT_EQ(gone.y1 - gone.y0, F(1));
    // Both rectangles have area 400, so the scale is 1 although their shapes differ.
    EXPECT_NEAR(D(gridplane::AreaScale({0, 0, F(20), F(20)}, {0, 0, F(10), F(40)})), 1.0, 1e-4);
    // The second rectangle has no height and so no area to divide by; the expected 3 is the ratio
    // of the widths, 30 / 10.
    EXPECT_NEAR(D(gridplane::AreaScale({0, 0, F(30), F(5)}, {0, 0, F(10), 0})), 3.0, 1e-4);
}

// --- The tool in a document with a perspective grid shown.
class GridToolTest : public FilledShapesTest {
protected:
    GridToolTest() : FilledShapesTest(0, 0, 0, 100) {}
    // The base fixture has to run first, as doc and view are used from here on. The page rectangle
    // is read before any test point is made, because At adds its origin.
    void SetUp() override {
        FilledShapesTest::SetUp();
        Object* page = doc->GetValue("CurrentPage");
        // A document without a current page falls back to a 612 by 792 rectangle at the origin.
        pageRect = page ? PageGetRect(page) : FixedRect{0, 0, F(612), F(792)};
        Block* block = doc->AccessBlock();
        grid = block->GetFirstPerspectiveGrid(doc.get());
        ASSERT_NE(grid, nullptr);
        SetGrid(2);
        doc->ShowPerspectiveGrid(true);
        ASSERT_TRUE(doc->PerspectiveGridShown());
        tool = GetGridTool();
        pixel = view->GetPixelSize();
    }
    // Two vanishing points at x 100 and 500 on a horizon at 400 above a
    // ground line at 100; wall edges at x 200 and 300 (page-relative).
    void SetGrid(int16_t count) {
        // Writes straight into the grid object rather than through a command, so there is no undo
        // step for it. It works on the member grid, which therefore has to be the one the document
        // currently uses.
        grid->SetCount(count);
        grid->SetFlags(0);
        grid->vp1x = F(100), grid->vp2x = F(500);
        grid->horizon = F(400), grid->ground = F(100);
        grid->leftFootX = F(200), grid->rightFootX = F(300);
        grid->vp3x = F(300), grid->vp3y = F(700);
    }
    // A page-relative point in document coordinates.
    FixedPoint At(double x, double y) const { return {pageRect.x0 + F(x), pageRect.y0 + F(y)}; }
    // Asks the document each time, because a commit puts another object in the grid's place.
    // Comparing this with the member grid shows whether a replacement happened.
    PerspectiveGrid* Current() const { return doc->AccessBlock()->GetFirstPerspectiveGrid(doc.get()); }
    int32_t GridCount() const { return doc->AccessBlock()->GetPerspectiveGrids(doc.get())->Count(); }
    CommandStack* Stack() const { return doc->GetCommandStack(); }
    // Uses the member grid, not Current(), so after a commit it still gives the geometry from
    // before the edit.
    PageGridRec Geometry() const {
        PageGridRec g;
        grid->GetGeometry(pageRect, &g);
        return g;
    }
    // Press, move through the points, release, as the view drives a drag.
    void GridDrag(std::vector<FixedPoint> points, uint16_t keys = 0, int32_t clicks = 1) {
        // Hover comes first so that the tool has the part under the pointer before the press. The
        // list must hold at least one point; a single point makes a click without movement.
        tool->Hover(points.front().x, points.front().y, doc.get(), view.get(), nullptr);
        Drag(tool, points, keys, clicks);
    }

    FixedRect pageRect{};
    // Not owned by the fixture. After an edit it points to the replaced grid, which undo puts
    // back.
    PerspectiveGrid* grid = nullptr;
    GridTool* tool = nullptr;
    Fixed pixel = kFixedOne;
};

// Access by getter, by class and by command number has to lead to one object, since the tool holds
// drag state that separate instances would not share.
TEST_F(GridToolTest, TheToolIsTheSharedToolOfItsCommandAndClass) {
    EXPECT_EQ(GetToolOfClass(classid::kGridTool), tool);
    EXPECT_EQ(GetToolForCommand(641), tool);
    EXPECT_EQ(tool->GetToolCmdId(), 641);
    EXPECT_FALSE(tool->ClickSetsActivePage());
}

TEST_F(GridToolTest, HoverFindsTheGridsPartsAndOneVanishingPointHasNoRightWall) {
    // Eight pixels in document units, so the offsets follow the zoom. Half of it, four pixels,
    // puts the pointer inside a marker but off the horizon line itself.
    const double m = 8 * D(pixel);
    struct Case {
        const char* label;
        int16_t count;
        FixedPoint q;
        int16_t part;
    };
    const Case cases[] = {
        {"left VP marker", 2, At(100, 400 + m / 2), kGridPartLeftVP},
        {"right VP marker", 2, At(500, 400 + m / 2), kGridPartRightVP},
        {"horizon", 2, At(420, 400), kGridPartHorizon},
        {"left wall edge", 2, At(200, 250), kGridPartLeftSide},
        {"right wall edge", 2, At(300, 250), kGridPartRightSide},
        {"ground line", 2, At(40, 100), kGridPartGround},
        {"far outside", 2, At(2000, 2000), kGridPartNone},
        {"one VP: no right VP", 1, At(500, 400 + m / 2), kGridPartNone},
        {"one VP: no right wall edge", 1, At(300, 250), kGridPartNone},
        {"one VP: the left wall edge", 1, At(200, 250), kGridPartLeftSide},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The number of vanishing points differs between rows, so the grid is set up again before
        // each hover.
        SetGrid(c.count);
        tool->Hover(c.q.x, c.q.y, doc.get(), view.get(), nullptr);
        const int16_t found = tool->GetHoveredPart();
        if (c.count == 1) {
            EXPECT_TRUE(found != kGridPartRightVP && found != kGridPartRightSide)
                << "with one VP parts 2 and 7 are never hovered";
        }
        // For the one-point rows that expect nothing, only the absence of the right-hand parts is
        // tested above; the exact part found is left open.
        if (c.part != kGridPartNone || c.count == 2) {
            EXPECT_EQ(found, c.part);
        }
    }
    // Repeats a position that found the left marker before, so only the hidden state can explain
    // the empty result.
    doc->ShowPerspectiveGrid(false);
    tool->Hover(At(100, 400 + m / 2).x, At(100, 400 + m / 2).y, doc.get(), view.get(), nullptr);
    EXPECT_EQ(tool->GetHoveredPart(), kGridPartNone) << "hidden grids have no parts";
}

TEST_F(GridToolTest, DraggedPartsKeepTheirSeparationsAndCommitOneUndoableGridCommand) {
    const double m = 8 * D(pixel);
    struct Case {
        const char* label;
        FixedPoint from, to;
        // A pointer to member lets one loop read a different grid value for each row.
        Fixed PerspectiveGrid::*field;
        double expected;
    };
    // The separation is 5 points: with the right point at 500, a drag to 497 is set to 495, but
    // 520 is past it and stays. Horizon and ground behave differently: a horizon dragged to 97,
    // already below the ground at 100, comes back to 105. The wall edges have no gap and meet at
    // the same x.
    const Case cases[] = {
        {"left VP near the right one lands 5 pt left of it", At(100, 400 + m / 2), At(497, 400 + m / 2),
         &PerspectiveGrid::vp1x, 495},
        {"left VP beyond the right one stays where dragged", At(100, 400 + m / 2), At(520, 400 + m / 2),
         &PerspectiveGrid::vp1x, 520},
        {"right VP near the left one lands 5 pt right of it", At(500, 400 + m / 2), At(102, 400 + m / 2),
         &PerspectiveGrid::vp2x, 105},
        {"horizon near the ground lands 5 pt above it", At(420, 400), At(420, 97), &PerspectiveGrid::horizon, 105},
        {"ground near the horizon lands 5 pt below it", At(40, 100), At(40, 398), &PerspectiveGrid::ground, 395},
        {"left edge near the right one takes its x", At(200, 250), At(297, 250), &PerspectiveGrid::leftFootX, 300},
        {"right edge moved freely", At(300, 250), At(340, 250), &PerspectiveGrid::rightFootX, 340},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetGrid(2);
        // Both the pointer and the old value are kept: undo has to restore the same object, and
        // that object must not have been edited in place.
        PerspectiveGrid* before = Current();
        const Fixed old = before->*c.field;
        const int32_t count = GridCount();
        GridDrag({c.from, c.to});
        PerspectiveGrid* after = Current();
        ASSERT_NE(after, before) << "the edited copy replaced the grid";
        // The fields are relative to the page while the drag runs in document coordinates, so this
        // also checks that the page origin is taken off again.
        EXPECT_NEAR(D(after->*c.field), c.expected, 1e-4);
        EXPECT_EQ(GridCount(), count);
        Command* top = Stack()->Top();
        ASSERT_NE(top, nullptr);
        EXPECT_TRUE(top->IsKindOf(classid::kGridCmd));
        EXPECT_EQ(top->GetName(), CommandName(kGridCommandItem));
        EXPECT_EQ(top->GetName()->GetText(), "Grid");
        doc->UndoCommand();
        EXPECT_EQ(Current(), before);
        EXPECT_EQ(before->*c.field, old) << "undo brings the old grid back unchanged";
        // The next round's SetGrid writes through this pointer, so it must be the grid the
        // document has after the undo.
        grid = before;
    }
}

// With Alt the commit adds instead of replacing, so the count rises by one and the old grid keeps
// its values.
TEST_F(GridToolTest, AltDraggingAPartAddsANewGridWithTheNextFreeNumber) {
    const int32_t count = GridCount();
    const std::string firstName = grid->GetName();
    const Fixed oldHorizon = grid->horizon;
    GridDrag({At(420, 400), At(420, 450)}, kModAlt);
    ASSERT_EQ(GridCount(), count + 1);
    // The new grid comes first in the block, so Current() now returns it and later drags act on
    // it.
    PerspectiveGrid* added = Current();
    ASSERT_NE(added, grid);
    EXPECT_EQ(grid->horizon, oldHorizon) << "the existing grid is unchanged";
    EXPECT_EQ(grid->GetName(), firstName);
    EXPECT_NEAR(D(added->horizon), 450, 1e-4);
    EXPECT_EQ(std::string(added->GetName()), GetStandardFontName(stdname::kPerspectiveGridBase) + "2");
    EXPECT_EQ(doc->AccessBlock()->GetActivePerspectiveGrid(doc.get()), grid) << "the old current grid is active";
    // A second one takes the number after.
    GridDrag({At(420, 450), At(420, 470)}, kModAlt);
    // The second drag started at 450, the horizon of the grid just added, since that is the
    // current one by then.
    ASSERT_EQ(GridCount(), count + 2);
    EXPECT_EQ(std::string(Current()->GetName()).back(), '3');
    // Each Alt drag is its own command, so two undos are needed to get back to the first grid.
    doc->UndoCommand();
    doc->UndoCommand();
    EXPECT_EQ(GridCount(), count);
    EXPECT_EQ(Current(), grid);
}

TEST_F(GridToolTest, ADoubleClickShowsOrHidesPlanes) {
    const double m = 8 * D(pixel);
    struct Case {
        const char* label;
        FixedPoint at;
        int16_t flags;
    };
    const Case cases[] = {
        {"horizon: the floor", At(420, 400), kGridFloorHidden},
        {"left VP: the left wall", At(100, 400 + m / 2), kGridLeftHidden},
        {"right VP: the right wall", At(500, 400 + m / 2), kGridRightHidden},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PerspectiveGrid* before = Current();
        // A single point with a click count of 2 is a double click without a drag.
        GridDrag({c.at}, 0, 2);
        EXPECT_EQ(Current()->GetFlags(), c.flags);
        GridDrag({c.at}, 0, 2);
        EXPECT_EQ(Current()->GetFlags(), 0) << "a second double click shows it again";
        // Showing the plane again was a second command and not an undo of the first, so both have
        // to be taken back before the original object returns.
        doc->UndoCommand();
        doc->UndoCommand();
        EXPECT_EQ(Current(), before);
    }
    // A plain click changes nothing and leaves nothing to undo.
    Command* top = Stack()->Top();
    GridDrag({At(420, 400)});
    EXPECT_EQ(Stack()->Top(), top);
}

// An element on the floor of the two-point grid: the floor's plane in the
// test's oracle.
class GridElementTest : public GridToolTest {
protected:
    // Adds a 40 by 40 filled rectangle centred on (300, 150), between ground and horizon, and
    // makes sure a press at its centre picks it. Begin relies on that point.
    void SetUp() override {
        GridToolTest::SetUp();
        target = Add(NewRectFigure(nullptr, nullptr, 0, 0,
                                   FixedRect{At(280, 130).x, At(280, 130).y, At(320, 170).x, At(320, 170).y},
                                   nullptr));
        target->SetAttr(PropKey(Key::kFill), fill.get());
        const PageGridRec g = Geometry();
        // Taken from the two-point grid set up above; a test that changes the grid must not use
        // floor as its current plane.
        ASSERT_TRUE(gridplane::PlaneOf(g, gridplane::kFloor, &floor));
        ASSERT_EQ(doc->PickAt(2, At(300, 150).x, At(300, 150).y, false, false, false), target)
            << D(pageRect.x0) << " " << D(pageRect.y0) << " pixel " << D(pixel);
    }
    // Press on the element, the keys while dragging, motions, no release.
    void Begin(std::vector<int32_t> keys, FixedPoint to) {
        const FixedPoint press = At(300, 150);
        tool->Hover(press.x, press.y, doc.get(), view.get(), nullptr);
        tool->TrackBegin(press.x, press.y, doc.get(), 1, view.get());
        // The move to the press point comes before the keys so that the drag is running when they
        // arrive. They choose the plane, and the next move projects the element at its target.
        tool->TrackMove(press.x, press.y, doc.get());
        for (int32_t k : keys)
            EXPECT_TRUE(tool->KeyHook(k, doc.get())) << k;
        tool->TrackMove(to.x, to.y, doc.get());
    }
    // Releasing commits the drop and cleanup ends the drag, so a test that needs the quad reads it
    // before calling this.
    void End() {
        tool->TrackEnd(doc.get(), view.get());
        tool->TrackCleanup();
    }
    Element* target = nullptr;
    Plane floor;
};

TEST_F(GridElementTest, StepsGrowTheFlatBoundsByOnePointASideEach) {
    Begin({kTextDown}, At(305, 160));
    ASSERT_EQ(tool->GetPlane(), gridplane::kFloor);
    const Homography h(floor);
    // Measured before the steps at the same pointer position, so any difference afterwards comes
    // from the keys alone.
    const std::array<double, 4> plain = FlatRectOf(h, tool->GetQuad());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(tool->KeyHook('2', doc.get()));
    // One press of '2' raises both steps by 1. Three presses move each side out by 3, so width and
    // height grow by 6.
    EXPECT_EQ(tool->GetSteps(), P(3, 3));
    const std::array<double, 4> grown = FlatRectOf(h, tool->GetQuad());
    EXPECT_NEAR(grown[0], plain[0] - 3, 0.05);
    EXPECT_NEAR(grown[1], plain[1] - 3, 0.05);
    EXPECT_NEAR(grown[2], plain[2] + 3, 0.05);
    EXPECT_NEAR(grown[3], plain[3] + 3, 0.05);
    // The flat rectangle is the element's size on the plane's scale.
    const PageGridRec g = Geometry();
    // Here s = |400 - 100| / |100 - 500| = 0.75, so the 40 point square has a flat size of 30 by
    // 30 before the steps.
    const double s = std::fabs(D(g.horizonY) - D(g.groundY)) / std::fabs(D(g.vp1.x) - D(g.vp2.x));
    EXPECT_NEAR(plain[2] - plain[0], 40 * s, 0.05);
    EXPECT_NEAR(plain[3] - plain[1], 40 * s, 0.05);
    End();
}

TEST_F(GridElementTest, OneVanishingPointTurnsRightAndUpIntoTheLeftWallAndTheFloor) {
    // With one vanishing point there is no right wall, so the keys that tell the walls apart must
    // both end at the left one.
    SetGrid(1);
    const FixedPoint press = At(300, 150);
    tool->TrackBegin(press.x, press.y, doc.get(), 1, view.get());
    tool->TrackMove(press.x, press.y, doc.get());
    EXPECT_TRUE(tool->KeyHook(kTextRight, doc.get()));
    EXPECT_EQ(tool->GetPlane(), gridplane::kLeftWall);
    // KeyHook returns false when the key would leave the plane as it is, so the result tells a
    // change from a repeat.
    EXPECT_FALSE(tool->KeyHook(kTextRight, doc.get())) << "already the left wall";
    EXPECT_FALSE(tool->KeyHook(kTextLeft, doc.get())) << "the same plane again";
    EXPECT_TRUE(tool->KeyHook(kTextUp, doc.get()));
    EXPECT_EQ(tool->GetPlane(), gridplane::kFloor);
    EXPECT_FALSE(tool->KeyHook(kTextUp, doc.get())) << "already the floor";
    // Escape takes the element off the plane but leaves the drag running, which the refused step
    // key below depends on.
    EXPECT_TRUE(tool->KeyHook(kEscapeKey, doc.get()));
    EXPECT_EQ(tool->GetPlane(), 0);
    EXPECT_FALSE(tool->KeyHook('2', doc.get())) << "steps need a plane";
    tool->TrackEnd(doc.get(), view.get());
}

TEST_F(GridElementTest, AProjectionThatFailsKeepsThePreviousQuad) {
    Begin({kTextDown}, At(305, 160));
    // The last good quad; later moves that cannot be projected have to leave it in place rather
    // than show a broken shape.
    const Quad placed = tool->GetQuad();
    EXPECT_FALSE(placed[0] == placed[2]) << "placed on the floor";
    // Beyond the horizon the floor has no point.
    tool->TrackMove(At(305, 900).x, At(305, 900).y, doc.get());
    EXPECT_EQ(tool->GetQuad(), placed);
    // This target is at a valid height but far to the side, so it fails by distance and not by the
    // horizon.
    tool->TrackMove(At(30000, 160).x, At(30000, 160).y, doc.get());
    EXPECT_EQ(tool->GetQuad(), placed);
    // Back on the floor it follows again.
    tool->TrackMove(At(310, 170).x, At(310, 170).y, doc.get());
    // The failures did not end the drag or freeze the quad: the next valid position is projected
    // as usual.
    EXPECT_NE(tool->GetQuad(), placed);
    End();
}

TEST_F(GridElementTest, DroppedOnAPlaneTheElementBecomesAPerspectiveEnvelopeUndoneInOneStep) {
    Begin({kTextDown}, At(305, 160));
    const Quad quad = tool->GetQuad();
    End();
    const std::vector<Element*> after = LayerElements();
    // Still one element, so the envelope took the rectangle's place instead of being added beside
    // it.
    ASSERT_EQ(after.size(), 1u);
    auto* envelope = ObjectCast<PerspectiveEnvelope>(after[0]);
    ASSERT_NE(envelope, nullptr);
    for (int16_t i = 0; i < 4; ++i) {
        // The envelope's points follow the quad's corner order and match exactly, so what was
        // shown during the drag is what is committed.
        PathPoint p;
        envelope->AccessPoint(i, &p, true);
        EXPECT_EQ(p.anchor, quad[size_t(i)]) << i;
    }
    ASSERT_NE(envelope->GetOriginal(), nullptr);
    Command* top = Stack()->Top();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->GetName(), CommandName(kGridCommandItem));
    doc->UndoCommand();
    ASSERT_EQ(LayerElements().size(), 1u);
    // Undo brings back the very same element, not an equal copy, so pointers held from before stay
    // valid.
    EXPECT_EQ(LayerElements()[0], target);
}

TEST_F(GridElementTest, DroppedWithoutAPlaneItMovesAndWithAltACopyMoves) {
    FixedRect before{};
    target->GetBBox(0, &before);
    tool->Hover(At(300, 150).x, At(300, 150).y, doc.get(), view.get(), nullptr);
    // No plane key is pressed, so the drop is a plain move by the pointer's difference: +10 in x
    // and -20 in y.
    Drag(tool, {At(300, 150), At(310, 130)});
    ASSERT_EQ(LayerElements().size(), 1u);
    FixedRect moved{};
    LayerElements()[0]->GetBBox(0, &moved);
    EXPECT_EQ(moved.x0 - before.x0, F(10));
    EXPECT_EQ(moved.y0 - before.y0, F(-20));
    EXPECT_EQ(Stack()->Top()->GetName(), CommandName(kGridCommandItem));
    doc->UndoCommand();
    LayerElements()[0]->GetBBox(0, &moved);
    EXPECT_EQ(moved.x0, before.x0);
    // With Alt the original stays and a moved copy is added.
    Drag(tool, {At(300, 150), At(330, 150)}, kModAlt);
    const std::vector<Element*> two = LayerElements();
    ASSERT_EQ(two.size(), 2u);
    // The copy lies above the original, which keeps its place in the layer and its position.
    EXPECT_EQ(two[0], target);
    FixedRect copy{};
    two[1]->GetBBox(0, &copy);
    EXPECT_EQ(copy.x0 - before.x0, F(30));
    target->GetBBox(0, &moved);
    EXPECT_EQ(moved.x0, before.x0);
    doc->UndoCommand();
    EXPECT_EQ(LayerElements().size(), 1u);
}

TEST_F(GridElementTest, APerspectiveEnvelopeOnAPlaneIsPickedUpThereAndKeepsItsFlatSize) {
    Begin({kTextDown}, At(305, 160));
    End();
    auto* envelope = ObjectCast<PerspectiveEnvelope>(LayerElements().at(0));
    ASSERT_NE(envelope, nullptr);
    GridPlacement at;
    // Fills the placement with the envelope's corners and flat position; the calls that only need
    // the yes or no pass null.
    ASSERT_TRUE(IsOnGridPlane(envelope, Geometry(), gridplane::kFloor, &at));
    EXPECT_FALSE(IsOnGridPlane(envelope, Geometry(), gridplane::kLeftWall, nullptr));
    EXPECT_FALSE(IsOnGridPlane(target, Geometry(), gridplane::kFloor, nullptr)) << "not an envelope";
    const Homography h(floor);
    const std::array<double, 4> before = FlatRectOf(h, at.corners);
    // Pressed again, the envelope is on the floor at once.
    FixedRect box{};
    envelope->GetBBox(0, &box);
    // The centre of the bounding box is used because the envelope no longer has the rectangle's
    // shape; the pick below confirms that the point hits it.
    const FixedPoint press{(box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2};
    ASSERT_EQ(doc->PickAt(2, press.x, press.y, false, false, false), envelope);
    tool->TrackBegin(press.x, press.y, doc.get(), 1, view.get());
    // No plane key was pressed: the plane is recognised from the envelope's own corners at the
    // press.
    EXPECT_EQ(tool->GetPlane(), gridplane::kFloor);
    tool->TrackMove(press.x, press.y, doc.get());
    // The corners pass through flat coordinates and back, so a small rounding difference is
    // allowed, but the envelope must not jump when picked up.
    EXPECT_TRUE(SameCorners(tool->GetQuad(), at.corners)) << "in place, nothing moves";
    tool->TrackMove(press.x + F(15), press.y + F(20), doc.get());
    const std::array<double, 4> moved = FlatRectOf(h, tool->GetQuad());
    // On the page the quad changes size with depth, so the size is compared after mapping back to
    // the flat plane.
    EXPECT_NEAR(moved[2] - moved[0], before[2] - before[0], 0.05) << "the flat width stays";
    EXPECT_NEAR(moved[3] - moved[1], before[3] - before[1], 0.05) << "the flat height stays";
    EXPECT_GT(moved[1], before[1]) << "moved back along the floor";
    tool->TrackEnd(doc.get(), view.get());
    tool->TrackCleanup();
    ASSERT_EQ(LayerElements().size(), 1u);
    EXPECT_NE(LayerElements()[0], envelope) << "replaced by the moved envelope";
    EXPECT_TRUE(IsOnGridPlane(LayerElements()[0], Geometry(), gridplane::kFloor, nullptr));
}

TEST_F(GridElementTest, WithShiftTheSelectedEnvelopesFollowTheDraggedHorizon) {
    Begin({kTextDown}, At(305, 160));
    End();
    Element* placed = LayerElements().at(0);
    Select({placed});
    // Only the selected envelope can follow, so the selection is made before the drag, and the old
    // horizon is kept for the check after undo.
    const Fixed oldHorizon = grid->horizon;
    GridDrag({At(420, 400), At(420, 440)}, kModShift);
    EXPECT_EQ(tool->AttachedCount(), 0u) << "cleared after the release";
    PerspectiveGrid* moved = Current();
    ASSERT_NE(moved, grid);
    EXPECT_NEAR(D(moved->horizon), 440, 1e-4);
    PageGridRec g;
    // Read from the new grid, because Geometry() still describes the old one. Each envelope below
    // has to be tested against the grid it was placed on.
    moved->GetGeometry(pageRect, &g);
    const std::vector<Element*> after = LayerElements();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(after[0], placed);
    GridPlacement was, now;
    ASSERT_TRUE(IsOnGridPlane(after[0], g, gridplane::kFloor, &now)) << "on the new grid's floor";
    // The old envelope is out of the layer but still exists, held for undo, so its flat position
    // can be compared with the new one's.
    ASSERT_TRUE(IsOnGridPlane(placed, Geometry(), gridplane::kFloor, &was));
    EXPECT_NEAR(D(now.flatPos.x), D(was.flatPos.x), 0.05) << "the same flat place";
    EXPECT_NEAR(D(now.flatPos.y), D(was.flatPos.y), 0.05);
    EXPECT_EQ(Stack()->Top()->GetName(), CommandName(kGridCommandItem));
    doc->UndoCommand();
    EXPECT_EQ(Current(), grid);
    EXPECT_EQ(grid->horizon, oldHorizon);
    ASSERT_EQ(LayerElements().size(), 1u);
    EXPECT_EQ(LayerElements()[0], placed) << "one undo brings grid and element back";
}

// Drives the command directly, without the tool, to fix what it does with element pairs: order in
// the layer, selection, undo and redo.
TEST_F(GridToolTest, AGridCommandWithElementPairsReplacesAndAddsElementsAndUndoRestoresThem) {
    Element* old = Add(NewRectFigure(nullptr, nullptr, 0, 0, FixedRect{F(10), F(10), F(20), F(20)}, nullptr));
    Element* other = Add(NewRectFigure(nullptr, nullptr, 0, 0, FixedRect{F(30), F(10), F(40), F(20)}, nullptr));
    // Selects an element the command does not touch, so the change of selection and its return on
    // undo can both be seen.
    Select({other});
    OPtr<Element> replacement(NewRectFigure(nullptr, nullptr, 0, 0, FixedRect{F(10), F(30), F(20), F(40)}, nullptr));
    replacement->SetParent(doc->GetDefaultLayer());
    OPtr<Element> added(NewRectFigure(nullptr, nullptr, 0, 0, FixedRect{F(50), F(30), F(60), F(40)}, nullptr));
    added->SetParent(doc->GetDefaultLayer());
    PerspectiveGrid* before = Current();
    OPtr<PerspectiveGrid> edited(ObjectCast<PerspectiveGrid>(before->Clone()));
    edited->horizon = F(300);
    Block* block = doc->AccessBlock();
    OPtr<GridCmd> command(GridCmd::Create(doc.get(), CommandName(kGridCommandItem), before, edited.get(), before,
                                          block->GetActivePerspectiveGrid(doc.get()), nullptr, nullptr));
    // A pair with an old element replaces it; a pair without one only adds the new element.
    command->AddElementPair(old, replacement.get());
    command->AddElementPair(nullptr, added.get());
    EXPECT_EQ(command->PairCount(), 2);
    doc->DoCommand(command.get());
    EXPECT_EQ(Current(), edited.get());
    EXPECT_EQ(LayerElements(), (std::vector<Element*>{replacement.get(), other, added.get()}))
        << "the replacement at the old element's place, the new one on top";
    // After the command the selection is exactly the new elements, so other loses its selection
    // even though it stays in the layer.
    EXPECT_EQ(SelectedSet(), (std::set<Element*>{replacement.get(), added.get()}));
    doc->UndoCommand();
    EXPECT_EQ(Current(), before);
    EXPECT_EQ(LayerElements(), (std::vector<Element*>{old, other}));
    EXPECT_EQ(SelectedSet(), (std::set<Element*>{other})) << "the selection before";
    // Redo has to give the same objects in the same order again, not fresh copies.
    doc->RedoCommand();
    EXPECT_EQ(LayerElements(), (std::vector<Element*>{replacement.get(), other, added.get()}));
}

}  // namespace
}  // namespace iw::tooltest
