// Path hit testing, the selection test, part locations, handle drags, the
// segment reshape commit, partial transforms, the selection-mark display,
// the pen click and the knife point. Geometry is checked against double
// precision Bezier evaluation.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "Core/Db/ElemTestUtil.h"
#include "Core/Db/Path.h"
#include "Core/Db/PathGeometry.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Render/DrawInfo.h"

namespace iw::pathhit_test {

using test::F;
using PathHitTest = test::ElementTest;
using PathPenAndKnifePoint = test::ElementTest;

double U(Fixed v) {
    return v / 65536.0;
}

// A path of points of the kind with automatic handles.
Path* Points(std::initializer_list<std::pair<double, double>> pts, int16_t kind, bool closed) {
    Path* p = test::Polyline(pts, closed);
    for (int16_t i = 0; i < p->GetPointCount(); ++i) {
        p->Points()[i].kind = kind;
        p->Points()[i].handleModes = kHandlesAutomatic;
    }
    p->RefreshAutoHandles();
    return p;
}

// The nearest parameter of a cubic by dense sampling in double precision.
double BruteNearest(const CubicPts& c, double px, double py, double* distance) {
    double best = 1e300, bestT = 0;
    for (int i = 0; i <= 20000; ++i) {
        const double t = i / 20000.0, u = 1 - t;
        const double b[4] = {u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t};
        double x = 0, y = 0;
        for (int k = 0; k < 4; ++k) {
            x += b[k] * U(c.p[k].x);
            y += b[k] * U(c.p[k].y);
        }
        const double d = std::hypot(x - px, y - py);
        if (d < best)
            best = d, bestT = t;
    }
    *distance = best;
    return bestT;
}

TransformRecord Moved(double dx, double dy) {
    TransformRecord r;
    MtxSetTranslate(r.matrix, F(dx), F(dy));
    return r;
}

class Recorder final : public DrawEnv {
public:
    void DrawHandle(int16_t kind, Fixed, Fixed) override { shapes.push_back(kind); }
    void FramePolygon(const FixedPoint*, int32_t) override {}
    void FramePath(Element*, const FixedMatrix*, int32_t) override { ++frames; }
    void DrawLine(FixedPoint, FixedPoint) override { ++lines; }
    std::vector<int16_t> shapes;
    int frames = 0;
    int lines = 0;
};

// --- Hit test

TEST_F(PathHitTest, AnchorAtTheToleranceBoundaryHits) {
    OPtr<Path> p(test::Polyline({{10, 10}, {100, 10}}));
    EXPECT_EQ(p->HitTest(F(12), F(8), F(2), nullptr, nullptr), 1);    // both edges of the square
    EXPECT_EQ(p->HitTest(F(102), F(10), F(2), nullptr, nullptr), 2);
    EXPECT_EQ(p->HitTest(F(12) + 1, F(10), F(2), nullptr, nullptr), 0x1000000);  // on the segment only
    EXPECT_EQ(p->HitTest(F(50), F(13), F(2), nullptr, nullptr), 0);
}

TEST_F(PathHitTest, OutlineHitsAgreeWithTheNearestCurvePoint) {
    // Generated curves, including cusps and loops, and pointers near them.
    std::mt19937 rng(2804);
    std::uniform_real_distribution<double> coord(-200, 200);
    std::uniform_real_distribution<double> off(-6, 6);
    int hits = 0, misses = 0;
    for (int k = 0; k < 120; ++k) {
        OPtr<Path> p(test::Polyline({{coord(rng), coord(rng)}, {coord(rng), coord(rng)}}));
        p->Points()[0].out = {F(coord(rng)), F(coord(rng))};
        p->Points()[1].in = {F(coord(rng)), F(coord(rng))};
        CubicPts c;
        p->GetSegment(0, c.p);
        const double t = (k % 17 + 1) / 18.0;
        const FixedPoint on = CubicPointAt(c, DoubleToFixed(t));
        const double px = U(on.x) + off(rng), py = U(on.y) + off(rng);
        double distance = 0;
        BruteNearest(c, px, py, &distance);
        const Fixed tolerance = F(3);
        // Away from the anchors, so that only the outline can answer.
        const bool nearAnchor = std::abs(px - U(c.p[0].x)) <= 3.01 && std::abs(py - U(c.p[0].y)) <= 3.01;
        const bool nearEnd = std::abs(px - U(c.p[3].x)) <= 3.01 && std::abs(py - U(c.p[3].y)) <= 3.01;
        if (nearAnchor || nearEnd || std::abs(distance - 3) < 0.01)
            continue;
        Fixed param = -1;
        const int32_t code = p->HitTestParam(F(px), F(py), tolerance, nullptr, &param);
        if (distance < 3) {
            ++hits;
            ASSERT_EQ(code, 0x1000000) << k;
            // The stepping search ends on a local minimum of the distance.
            auto dist = [&](Fixed t) {
                const FixedPoint q = CubicPointAt(c, std::clamp<Fixed>(t, 0, kFixedOne));
                return std::hypot(U(q.x) - px, U(q.y) - py);
            };
            EXPECT_LE(dist(param), dist(param - 256) + 1e-3) << k;
            EXPECT_LE(dist(param), dist(param + 256) + 1e-3) << k;
        } else {
            ++misses;
            EXPECT_EQ(code, 0) << k;
        }
    }
    EXPECT_GT(hits, 20);
    EXPECT_GT(misses, 20);
}

TEST_F(PathHitTest, HitTestThroughTheMatrix) {
    OPtr<Path> p(test::Polyline({{0, 0}, {10, 0}}));
    FixedMatrix m = kIdentityMatrix;
    MtxSetScale(m, F(2), F(2));
    EXPECT_EQ(p->HitTest(F(20), F(0), F(1), &m, nullptr), 2);
    EXPECT_EQ(p->HitTest(F(10), F(0), F(1), &m, nullptr), 0x1000000);
}

// --- Selection test

TEST_F(PathHitTest, SelectionModes) {
    OPtr<Path> p(test::RectPath(0, 0, 100, 50));
    bool changed = false;
    const FixedRect left = test::R(-5, -5, 5, 60);
    EXPECT_EQ(p->SelectTest(5, &left, F(1), nullptr, nullptr, &changed), -1);
    EXPECT_TRUE(changed);
    EXPECT_EQ(p->CountSelectedPoints(), 2);
    // Mode 5 deselects what lies outside.
    const FixedRect right = test::R(95, -5, 105, 5);
    EXPECT_EQ(p->SelectTest(5, &right, F(1), nullptr, nullptr, &changed), -1);
    EXPECT_EQ(p->CountSelectedPoints(), 1);
    EXPECT_TRUE(p->Points()[1].marks & kPointSelected);
    // Toggling (mode 6) and option bit 0 of mode 5.
    EXPECT_EQ(p->SelectTest(6, &right, F(1), nullptr, nullptr, &changed), -2);
    EXPECT_EQ(p->CountSelectedPoints(), 0);
    int32_t toggle = 1;
    p->SelectTest(5, &left, F(1), nullptr, &toggle, &changed);
    p->SelectTest(5, &right, F(1), nullptr, &toggle, &changed);
    EXPECT_EQ(p->CountSelectedPoints(), 3);
    // Mode 3 reports what it deselected, mode 0 answers -1.
    EXPECT_EQ(p->SelectTest(3, nullptr, F(1), nullptr, nullptr, &changed), 254);
    EXPECT_EQ(p->SelectTest(3, nullptr, F(1), nullptr, nullptr, &changed), 255);
    EXPECT_EQ(p->SelectTest(0, nullptr, F(1), nullptr, nullptr, &changed), -1);
    // Mode 7: no point inside, but the outline crosses the rectangle.
    const FixedRect across = test::R(40, -10, 60, 10);
    EXPECT_EQ(p->SelectTest(7, &across, F(1), nullptr, nullptr, &changed), -1);
    const FixedRect inside = test::R(40, 20, 60, 30);
    EXPECT_EQ(p->SelectTest(7, &inside, F(1), nullptr, nullptr, &changed), 0);
    EXPECT_FALSE(changed);
    EXPECT_EQ(p->SelectTest(5, &inside, F(1), nullptr, nullptr, &changed), 0);
}

TEST_F(PathHitTest, PointClicks) {
    OPtr<Path> p(Points({{0, 0}, {50, 40}, {100, 0}}, 2, false));
    bool changed = false;
    auto click = [&](double x, double y, int16_t mode, int32_t options = 0) {
        const FixedRect at{F(x), F(y), F(x), F(y)};
        return p->SelectTest(mode, &at, F(2), nullptr, &options, &changed);
    };
    EXPECT_EQ(click(50, 41, 2), 2);
    EXPECT_EQ(p->CountSelectedPoints(), 1);
    EXPECT_EQ(click(1, 1, 4), 1);  // extend adds
    EXPECT_EQ(p->CountSelectedPoints(), 2);
    EXPECT_EQ(click(1, 1, 4), 1);  // and toggles off
    EXPECT_EQ(p->CountSelectedPoints(), 1);
    // The handles of the selected curve point.
    const FixedPoint out = p->Points()[1].out, in = p->Points()[1].in;
    EXPECT_EQ(click(U(out.x), U(out.y), 2), 0x101000 + 2);
    EXPECT_EQ(click(U(in.x), U(in.y), 2), 0x102000 + 2);
    // Clicking an unselected point makes it the only selected one.
    EXPECT_EQ(click(100, 0, 2), 3);
    EXPECT_EQ(p->CountSelectedPoints(), 1);
    EXPECT_TRUE(p->Points()[2].marks & kPointSelected);
    // A locked path changes nothing.
    p->SetLocked(true);
    EXPECT_EQ(click(0, 0, 2), 0);
    EXPECT_EQ(p->CountSelectedPoints(), 1);
}

TEST_F(PathHitTest, SegmentSelectionNearACurveStartReportsTheClampedParameter) {
    OPtr<Path> p(test::Polyline({{0, 0}, {100, 0}}));
    bool changed = false;
    int32_t options = 0x20000000;
    const FixedRect at{F(2.2), F(0.5), F(2.2), F(0.5)};  // just outside the anchor's square
    const int32_t code = p->SelectTest(2, &at, F(2), nullptr, &options, &changed);
    EXPECT_EQ(code & 0xFFFF, 0x5001);
    EXPECT_EQ(code & 0x300000, 0x300000);
    EXPECT_EQ(SegmentPartT(code), 6400);  // 0.098, not 0
    EXPECT_EQ(p->Points()[0].marks & 0x87, 0x87);
    EXPECT_EQ(p->Points()[1].marks & 0x47, 0x47);
    // Extending on the selected segment deselects it and its ends.
    EXPECT_EQ(p->SelectTest(4, &at, F(2), nullptr, &options, &changed), 1);
    EXPECT_EQ(p->CountSelectedPoints(), 0);
    EXPECT_FALSE(p->HasMarkedSegment());
    // Without the option and without a marked segment, nothing.
    EXPECT_EQ(p->SelectTest(2, &at, F(2), nullptr, nullptr, &changed), 0);
}

// --- Part locations

TEST_F(PathHitTest, PartLocations) {
    OPtr<Path> p(Points({{0, 0}, {50, 40}, {100, 0}}, 2, false));
    const PathPoint& q = p->Points()[1];
    struct Case {
        int32_t part;
        bool found;
        FixedPoint at;
    };
    const Case cases[] = {
        {2, true, q.anchor},       {0x1002, true, q.out},   {0x3002, true, q.out}, {0x2002, true, q.in},
        {0x4002, true, q.in},      {0x5002, false, {}},     {4, false, {}},        {0, false, {}},
        {0x102002, true, q.in},
    };
    for (const Case& c : cases) {
        bool found = !c.found;
        FixedPoint at{};
        p->GetPartLocation(c.part, &found, &at);
        EXPECT_EQ(found, c.found) << std::hex << c.part;
        if (c.found) {
            EXPECT_EQ(at, c.at) << std::hex << c.part;
        }
    }
    CubicPts seg;
    p->GetSegment(1, seg.p);
    FixedPoint at{};
    ASSERT_TRUE(p->GetPartLocationAt(0x1000001, 0x4000, &at));
    EXPECT_EQ(at, CubicPointAt(seg, 0x4000));
    EXPECT_FALSE(p->GetPartLocationAt(0x1000002, 0, &at));
}

// --- Dragging parts

TEST_F(PathHitTest, HandleDragsByPointKind) {
    OPtr<Path> p(Points({{0, 0}, {50, 40}, {100, 0}}, 2, false));
    // Curve point: the opposite handle turns and keeps its length.
    const FixedPoint in0 = p->Points()[1].in;
    const double inLen = std::hypot(U(in0.x) - 50, U(in0.y) - 40);
    p->Transform(Moved(0, 20), 0x1002, 0);
    const PathPoint& c = p->Points()[1];
    EXPECT_EQ(c.handleModes & 0x3F, kHandlesFixed);
    const double ox = U(c.out.x) - 50, oy = U(c.out.y) - 40, ix = U(c.in.x) - 50, iy = U(c.in.y) - 40;
    EXPECT_NEAR(std::hypot(ix, iy), inLen, 1e-3);
    EXPECT_NEAR(ox * iy - oy * ix, 0, 0.05 * std::hypot(ox, oy));  // one line through the anchor
    EXPECT_LT(ox * ix + oy * iy, 0);

    // Connector: projected onto the ray from the previous anchor.
    OPtr<Path> k(Points({{0, 0}, {50, 0}, {100, 30}}, 1, false));
    k->Transform(Moved(0, 7), 0x1002, 0);
    EXPECT_EQ(k->Points()[1].out.y, 0);
    EXPECT_GE(k->Points()[1].out.x, F(50));
    EXPECT_EQ(k->Points()[1].handleModes & 0x07, 1);

    // Corner: only the dragged handle moves.
    OPtr<Path> r(test::Polyline({{0, 0}, {50, 0}, {100, 0}}));
    r->Transform(Moved(5, 9), 0x2002, 0);
    EXPECT_EQ(r->Points()[1].in, (FixedPoint{F(55), F(9)}));
    EXPECT_EQ(r->Points()[1].out, r->Points()[1].anchor);

    // A new handle pulled from a corner makes a symmetric curve point.
    OPtr<Path> s(test::Polyline({{0, 0}, {50, 0}, {100, 0}}));
    s->Transform(Moved(10, 5), 0x3002, 0);
    EXPECT_EQ(s->Points()[1].kind & 0xF, 2);
    EXPECT_EQ(s->Points()[1].out, (FixedPoint{F(60), F(5)}));
    EXPECT_EQ(s->Points()[1].in, (FixedPoint{F(40), F(-5)}));
}

TEST_F(PathHitTest, MovingTwoOfFourPointsRecomputesAllFour) {
    OPtr<Path> p(Points({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 2, true));
    p->SelectPoint(0, true);
    p->SelectPoint(1, true);
    p->Transform(Moved(10, -20), 0, 0);
    OPtr<Path> expected(Points({{10, -20}, {110, -20}, {100, 100}, {0, 100}}, 2, true));
    for (int16_t i = 0; i < 4; ++i) {
        EXPECT_EQ(p->Points()[i].anchor, expected->Points()[i].anchor) << i;
        EXPECT_NEAR(U(p->Points()[i].in.x), U(expected->Points()[i].in.x), 1e-3) << i;
        EXPECT_NEAR(U(p->Points()[i].out.y), U(expected->Points()[i].out.y), 1e-3) << i;
    }
    // The whole-element code moves every point even with a partial
    // selection.
    p->Transform(Moved(5, 0), kPartWhole, 0);
    EXPECT_EQ(p->Points()[3].anchor, (FixedPoint{F(5), F(100)}));
}

TEST_F(PathHitTest, DraggingASelectedStraightSegmentsMiddle) {
    OPtr<Path> p(test::Polyline({{0, 0}, {100, 0}, {200, 0}}));
    p->Points()[0].marks = 0x87;
    p->Points()[1].marks = 0x47;
    const int32_t part = SegmentPartCode(0, 0x8000) | 0x300000;
    p->Transform(Moved(0, 10), part, 0);
    CubicPts c;
    p->GetSegment(0, c.p);
    const FixedPoint mid = CubicPointAt(c, 0x8000);
    EXPECT_NEAR(U(mid.x), 50, 1e-3);
    EXPECT_NEAR(U(mid.y), 10, 1e-3);
    // The ends stay; the next segment is untouched.
    EXPECT_EQ(p->Points()[0].anchor, (FixedPoint{0, 0}));
    EXPECT_EQ(p->Points()[1].anchor, (FixedPoint{F(100), 0}));
    EXPECT_EQ(p->Points()[1].out, p->Points()[1].anchor);
}

// --- Selection display

TEST_F(PathHitTest, HandleLinesAreDrawnOnceAndErasedByExclusiveOr) {
    OPtr<Path> p(Points({{0, 0}, {50, 40}, {100, 0}}, 2, false));
    p->SelectPoint(1, true);
    Recorder first;
    FixedRect box{1, 1, 0, 0};
    p->CollectHandles(&box, &first);
    EXPECT_EQ(first.frames, 1);
    // The in- and out-lines of point 1, the out-line of 0 and the in-line of 2.
    EXPECT_EQ(first.lines, 4);
    EXPECT_EQ(first.shapes, (std::vector<int16_t>{5, 2, 5}));
    EXPECT_LE(box.x0, 0);
    EXPECT_GE(box.y1, F(40));
    Recorder again;
    p->CollectHandles(nullptr, &again);
    EXPECT_EQ(again.lines, 0);
    p->SelectPoint(1, false);
    Recorder erase;
    p->CollectHandles(nullptr, &erase);
    EXPECT_EQ(erase.lines, 4);
    FixedRect highlight;
    EXPECT_TRUE(p->GetHighlightBox(&highlight, nullptr));
    // Noting the marks without drawing leaves nothing to erase later.
    p->SelectPoint(0, true);
    p->NoteMarksDrawn();
    Recorder after;
    p->CollectHandles(nullptr, &after);
    EXPECT_EQ(after.lines, 0);
}

TEST_F(PathHitTest, MovePointToRedrawsItsHandleLinesAndMark) {
    OPtr<Path> p(Points({{0, 0}, {50, 40}, {100, 0}}, 2, false));
    p->SelectPoint(1, true);
    p->NoteMarksDrawn();
    PathPoint moved = p->Points()[1];
    moved.anchor = {F(50), F(60)};
    moved.in = {F(30), F(60)};
    moved.out = {F(70), F(60)};
    Recorder env;
    p->MovePointTo(moved, 2, &env);
    EXPECT_EQ(p->Points()[1].anchor, moved.anchor);
    EXPECT_EQ(p->Points()[1].handleModes & 0x3F, kHandlesFixed);
    EXPECT_EQ(env.frames, 1);
    EXPECT_EQ(env.lines, 4);  // two lines erased, two drawn
    EXPECT_EQ(env.shapes, (std::vector<int16_t>{2}));
    Recorder none;
    p->MovePointTo(moved, 0x5002, &none);  // a segment code does nothing
    EXPECT_EQ(none.frames, 0);
}

TEST_F(PathHitTest, DragFeedbackDrawsTheSegmentsOfMovedPoints) {
    OPtr<Path> p(test::Polyline({{0, 0}, {50, 0}, {100, 0}, {150, 0}}));
    p->SelectPoint(0, true);
    Recorder env;
    p->DrawPartDrag(0, 0, Moved(0, 10), &env, false);
    EXPECT_EQ(env.frames, 1);
    EXPECT_EQ(p->Points()[0].anchor, (FixedPoint{0, 0}));  // the path itself is unchanged
}

TEST_F(PathHitTest, AssocCopyClosesWhenTheDraggedEndMeetsTheOther) {
    OPtr<Path> p(test::Polyline({{0, 0}, {100, 0}, {100, 100}, {2, 1}}));
    OPtr<Group> layer(NewGroup());
    layer->InsertElem(p.get(), kAppendIndex);
    p->SelectPoint(3, true);
    OPtr<AssocCmd> command(NewAssocCmd(nullptr));
    Element* copy = p->AssocTransformCopy(command.get(), 4, Moved(-2, -1), 0, F(3));
    auto* path = ObjectCast<Path>(copy);
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(path->IsClosed());
    EXPECT_EQ(path->GetPointCount(), 3);
    // Without a tolerance the copy stays open.
    OPtr<AssocCmd> second(NewAssocCmd(nullptr));
    auto* open = ObjectCast<Path>(p->AssocTransformCopy(second.get(), 4, Moved(-2, -1), 0, 0));
    ASSERT_NE(open, nullptr);
    EXPECT_FALSE(open->IsClosed());
}

// --- Change boxes

void ExpectBox(const FixedRect& got, const FixedRect& want, int line) {
    EXPECT_EQ(got.x0, want.x0) << line;
    EXPECT_EQ(got.y0, want.y0) << line;
    EXPECT_EQ(got.x1, want.x1) << line;
    EXPECT_EQ(got.y1, want.y1) << line;
}

TEST_F(PathHitTest, ChangeBoxCoversTheChangedSegments) {
    OPtr<Path> before(test::Polyline({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {-50, 50}}, true));
    OPtr<Path> after(static_cast<Path*>(before->Clone()));
    after->Points()[1].anchor = {F(120), F(-10)};
    FixedRect box{};
    ASSERT_TRUE(after->ComputeChangeBox(before.get(), 0, &box));
    // Segments 0 and 1 changed: (0, 0), (120, -10) and (100, 100); the
    // far point (-50, 50) is not in the box.
    ExpectBox(box, FixedRect{0, F(-10), F(120), F(100)}, __LINE__);
    // With a fill the old shape is added too.
    OPtr<BasicFill> fill(test::Fill(0, 0, 0, 65535));
    test::SetFill(after.get(), fill.get());
    after->Points()[1].anchor = {F(90), F(5)};
    ASSERT_TRUE(after->ComputeChangeBox(before.get(), 2, &box));
    ExpectBox(box, FixedRect{0, 0, F(100), F(100)}, __LINE__);
    // A stroke widens the box by its reach.
    OPtr<BasicLine> stroke(test::Stroke(4));
    test::SetStroke(after.get(), stroke.get());
    ASSERT_TRUE(after->ComputeChangeBox(before.get(), 2, &box));
    EXPECT_LE(box.x0, F(-2));
    EXPECT_GE(box.y1, F(102));
    // The stored box is handed out once, then the element's box.
    FixedRect taken{};
    after->TakeChangeBox(0, &taken);
    ExpectBox(taken, box, __LINE__);
    after->TakeChangeBox(0, &taken);
    EXPECT_EQ(taken.x0, F(-50));
    // Only points removed: the box is stored, the caller's is left alone.
    OPtr<Path> fewer(test::Polyline({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true));
    FixedRect untouched{1, 2, 3, 4};
    ASSERT_TRUE(fewer->ComputeChangeBox(before.get(), 0, &untouched));
    ExpectBox(untouched, FixedRect{1, 2, 3, 4}, __LINE__);
    fewer->TakeChangeBox(0, &taken);
    ExpectBox(taken, FixedRect{0, 0, 0, F(100)}, __LINE__);  // the new closing segment
    EXPECT_FALSE(fewer->ComputeChangeBox(nullptr, 0, &box));
}

// --- Pen click and knife point

TEST_F(PathPenAndKnifePoint, PenContinuesClosesAndSelects) {
    OPtr<Path> p(test::Polyline({{0, 0}, {100, 0}, {100, 100}}));
    Path::PenClickResult r;
    // Nothing selected: only an anchor click answers.
    EXPECT_FALSE(p->PenClick(0, F(50), F(50), F(2), 0, false, &r));
    ASSERT_TRUE(p->PenClick(3, F(100), F(1), F(2), 0, false, &r));
    EXPECT_EQ(r.part, 0x3002);
    // Continuing at the selected last point.
    p->SelectPoint(2, true);
    ASSERT_TRUE(p->PenClick(0, F(0), F(100), F(2), 0, false, &r));
    EXPECT_EQ(r.copy->GetPointCount(), 4);
    EXPECT_EQ(r.part, 4);
    EXPECT_EQ(r.copy->Points()[3].anchor, (FixedPoint{0, F(100)}));
    EXPECT_EQ(r.copy->CountSelectedPoints(), 1);
    EXPECT_EQ(p->GetPointCount(), 3);  // the path itself is unchanged
    // A click on the first point closes the path.
    ASSERT_TRUE(p->PenClick(3, F(1), F(-1), F(2), 0, false, &r));
    EXPECT_TRUE(r.copy->IsClosed());
    EXPECT_EQ(r.part, 0x4001);
    EXPECT_TRUE(r.copy->Points()[0].marks & kPointSelected);
    // Option 0x100 on the continuation end makes it a corner.
    p->Points()[2].kind = 2;
    ASSERT_TRUE(p->PenClick(0, F(100), F(100), F(2), 0x100, false, &r));
    EXPECT_EQ(r.part, 0);
    EXPECT_EQ(r.copy->Points()[2].kind & 0xF, 0);
    // Continuing at the first point puts the new point in front.
    p->SelectOnly(0);
    ASSERT_TRUE(p->PenClick(0, F(-50), F(0), F(2), 0, false, &r));
    EXPECT_EQ(r.copy->Points()[0].anchor, (FixedPoint{F(-50), 0}));
    EXPECT_EQ(r.part, 1);
    // Forced new: no continuation, an anchor click selects it.
    ASSERT_TRUE(p->PenClick(0, F(100), F(0), F(2), 0, true, &r));
    EXPECT_EQ(r.part, 2);
    p->SetLocked(true);
    EXPECT_FALSE(p->PenClick(0, F(100), F(0), F(2), 0, false, &r));
}

TEST_F(PathPenAndKnifePoint, KnifePointInsertsOnTheHitSegment) {
    OPtr<Path> p(test::RectPath(0, 0, 100, 50));
    p->SelectPoint(0, true);
    Path::KnifeRecord k;
    k.kind = 3;
    k.x = F(40);
    k.y = F(1);
    k.tolerance = F(2);
    ASSERT_TRUE(p->SplitAt(k));
    EXPECT_EQ(k.part, 0x3000 + 2);
    ASSERT_TRUE(k.copy);
    EXPECT_EQ(k.copy->GetPointCount(), 5);
    EXPECT_NEAR(U(k.copy->Points()[1].anchor.x), 40, 0.05);
    EXPECT_EQ(k.copy->Points()[1].anchor.y, 0);
    EXPECT_EQ(k.copy->Points()[1].kind & 0xF, 0);
    EXPECT_EQ(k.copy->CountSelectedPoints(), 1);  // only the new point
    EXPECT_EQ(p->GetPointCount(), 4);
    k.y = F(10);
    EXPECT_FALSE(p->SplitAt(k));
    p->SetLocked(true);
    k.y = F(1);
    EXPECT_FALSE(p->SplitAt(k));
}

}  // namespace iw::pathhit_test
