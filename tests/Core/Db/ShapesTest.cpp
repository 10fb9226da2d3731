/*
 * Checks rectangle and oval shapes as geometry, under transforms, as paths and as stored records.
 * Two outline sinks receive the calls a shape makes while walking its outline: one sums the signed
 * area, the other keeps the end points, and both turn 16.16 fixed values into doubles so that the
 * results can be compared with closed formulas. The storage tests build shapes with gradient
 * fills, write or convert them for a given generation, and then search the bytes or inspect the
 * objects that come back. Where a generation needs an older form, the tests also check that the
 * source shape still has its own fill.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <cmath>
#include <vector>

#include "Core/Db/GenerationConversions.h"
#include "Core/Db/KVXFilers.h"
#include "Core/Object/ContainerTestSupport.h"
#include "Core/Object/MList.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Db/ContourFill.h"
#include "Core/Db/GradientFills.h"
#include "Core/Paint/MultiColorList.h"
#include "support/ContainerBytes.h"

#include "Core/Props/PropertyNames.h"
#include "Core/Db/Shapes.h"
#include "ElemTestUtil.h"

namespace iw {
namespace {

using test::ElementTest;
using test::F;
using test::R;

using ShapesTest = ElementTest;

// The rounded corners change neither the bounding box nor the answer of IsRectangle, although the
// radius here is 5.
TEST_F(ShapesTest, RectanglesAndOvalsHaveTheirFrameAsBox) {
    OPtr<RectFigure> rect(NewRectFigure(nullptr, nullptr, F(5), F(5), R(0, 0, 40, 20), nullptr));
    OPtr<Oval> oval(NewOval(nullptr, nullptr, R(100, 100, 140, 120), nullptr));
    FixedRect b;
    rect->GetBBox(0, &b);
    EXPECT_EQ(b.x0, 0);
    EXPECT_EQ(b.x1, F(40));
    EXPECT_EQ(b.y1, F(20));
    oval->GetBBox(0, &b);
    EXPECT_EQ(b.x0, F(100));
    EXPECT_EQ(b.y1, F(120));
    EXPECT_TRUE(rect->IsClosed());
    EXPECT_TRUE(rect->IsRectangle());
    EXPECT_EQ(rect->GetIntProp(PropName(Prop::kRoundness), 0), F(5));
}

TEST_F(ShapesTest, ScalesMoveTheFrameRotationsTheTransform) {
    OPtr<RectFigure> rect(NewRectFigure(nullptr, nullptr, 0, 0, R(0, 0, 10, 10), nullptr));
    TransformRecord scale;
    MtxSetScale(scale.matrix, F(2), F(3));
    // The scale goes into the frame itself: 10 by 10 becomes 20 by 30, and no transform is left on
    // the shape.
    rect->Transform(scale, kPartWhole, 0);
    FixedRect frame;
    rect->AccessFrame(&frame, true);
    EXPECT_EQ(frame.x1, F(20));
    EXPECT_EQ(frame.y1, F(30));
    EXPECT_FALSE(rect->GetShapeTransform(nullptr));
    // A quarter turn keeps the rectangle axis-aligned: the frame turns, no
    // transform is kept; 30 degrees needs one.
    TransformRecord rotate;
    MtxSetRotate(rotate.matrix, F(90));
    // A quarter turn maps (x, y) to (-y, x), so the frame of 0..20 by 0..30 becomes x -30..0 and y
    // 0..20, which the box below shows.
    rect->Transform(rotate, kPartWhole, 0);
    EXPECT_FALSE(rect->GetShapeTransform(nullptr));
    FixedRect b;
    rect->GetBBox(0, &b);
    EXPECT_EQ(b.x0, F(-30));
    EXPECT_EQ(b.y1, F(20));
    MtxSetRotate(rotate.matrix, F(30));
    rect->Transform(rotate, kPartWhole, 0);
    EXPECT_TRUE(rect->GetShapeTransform(nullptr));
    // The frame still has the values from before the 30 degree turn; the turn is held in the
    // shape's transform alone.
    rect->AccessFrame(&frame, true);
    EXPECT_EQ(frame.x0, F(-30));
    EXPECT_EQ(frame.y1, F(20));
}

TEST_F(ShapesTest, ConvertToPathKeepsTheLook) {
    OPtr<BasicFill> fill(test::Fill(0, 0, 0, 65535));
    OPtr<Oval> oval(NewOval(fill.get(), nullptr, R(0, 0, 20, 10), nullptr));
    OPtr<Object> converted(oval->ConvertToPath(nullptr));
    auto* path = ObjectCast<Path>(converted.get());
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->GetPointCount(), 4);
    EXPECT_TRUE(path->IsClosed());
    // The path refers to the same fill object as the oval, not to an equal copy, so the pointers
    // are compared.
    EXPECT_EQ(path->GetAttr(PropKey(Key::kFill)), fill.get());
    FixedRect a, b;
    oval->GetBBox(0, &a);
    path->GetBBox(0, &b);
    EXPECT_EQ(a.x0, b.x0);
    EXPECT_EQ(a.y1, b.y1);
    OPtr<RectFigure> rounded(NewRectFigure(nullptr, nullptr, F(2), F(2), R(0, 0, 10, 10), nullptr));
    OPtr<Object> roundPath(rounded->ConvertToPath(nullptr));
    // Each rounded corner needs a point where its curve begins and one where it ends, so four
    // corners give 8 points.
    EXPECT_EQ(static_cast<Element*>(roundPath.get())->GetPointCount(), 8);
}

TEST_F(ShapesTest, GroupsOfShapesAreBlendable) {
    OPtr<Group> g(NewGroup());
    OPtr<RectFigure> rect(NewRectFigure(nullptr, nullptr, 0, 0, R(0, 0, 10, 10), nullptr));
    OPtr<Path> path(test::RectPath(20, 0, 30, 10));
    g->InsertElem(rect.get(), kAppendIndex);
    g->InsertElem(path.get(), kAppendIndex);
    // With false the check just answers and the rectangle stays a rectangle. With true it also
    // replaces shapes in the group by paths, which is why the element at index 0 is fetched again
    // after each call.
    EXPECT_TRUE(g->CheckBlendable(false));
    EXPECT_TRUE(g->GetElem(0)->IsKindOf(classid::kRectFigure));
    EXPECT_TRUE(g->CheckBlendable(true));
    EXPECT_TRUE(g->GetElem(0)->IsKindOf(classid::kPath));
    OPtr<Group> inner(NewGroup());
    g->InsertElem(inner.get(), kAppendIndex);
    // Adding an empty group to the same two elements is enough to turn the answer to false.
    EXPECT_FALSE(g->CheckBlendable(false));
}


// --- The outline and the path equivalent against double-precision geometry

// The area of a closed outline of lines and cubics (Green's theorem on the
// exact cubic polynomials), in square points.
class AreaSink : public OutlineSink {
public:
    void MoveTo(Fixed x, Fixed y) override { start_ = last_ = {x / 65536.0, y / 65536.0}; }
    void LineTo(Fixed x, Fixed y) override {
        const P p{x / 65536.0, y / 65536.0};
        // Each edge adds half the cross product of its end points. Summed round a closed outline
        // this gives the enclosed area, positive when the outline runs counterclockwise with y
        // upwards.
        area += (last_.x * p.y - p.x * last_.y) / 2;
        last_ = p;
    }
    void CurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) override {
        const P p0 = last_, p1{c1x / 65536.0, c1y / 65536.0}, p2{c2x / 65536.0, c2y / 65536.0}, p3{x / 65536.0, y / 65536.0};
        // Fine sampling of the exact curve.
        P prev = p0;
        // The curve is summed as 400 chords. The loop starts at 1 because prev already holds the
        // point for t = 0, and at i = 400 t is exactly 1, so the last chord ends on p3.
        for (int i = 1; i <= 400; ++i) {
            const double t = i / 400.0, u = 1 - t;
            const P q{u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
                      u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y};
            area += (prev.x * q.y - q.x * prev.y) / 2;
            prev = q;
        }
        last_ = p3;
    }
    void ClosePath() override {
        // The closing edge has to be counted as well, or the sum would not belong to a closed
        // outline. It adds nothing when the last call already returned to the start.
        area += (last_.x * start_.y - start_.x * last_.y) / 2;
        last_ = start_;
    }
    // Signed and accumulated over all contours, so contours running in opposite directions
    // subtract from each other.
    double area = 0;

private:
    struct P {
        double x, y;
    };
    P start_{0, 0}, last_{0, 0};
};

// Drops the sign, so the result does not depend on the direction in which the outline is walked.
double OutlineArea(Element* e) {
    AreaSink sink;
    e->PathForAll(nullptr, sink);
    return std::abs(sink.area);
}

// Rounded rectangles: W H - (4 - pi) rx ry, with radii limited to half the
// sides and negative radii as 0 (the Bezier quarter circle is within 0.03 %).
TEST_F(ShapesTest, RoundedRectangleAreasMatchTheClosedForm) {
    // The table holds the limits: radii of 80 on a 100 by 50 frame are cut to 50 and 25, which
    // makes an ellipse; a radius of -5 counts as 0; a width of 0.5 cuts a radius of 1 to 0.25; and
    // the last row uses large coordinates that still fit 16.16, which ends just below 32768.
    struct Case {
        double w, h, rx, ry;
    } cases[] = {{100, 50, 10, 10}, {100, 50, 80, 80}, {30, 200, 5, 40}, {40, 40, -5, 10}, {0.5, 300, 1, 1},
                 {16000, 12000, 3000, 200}};
    // The fixed seed repeats the same random cases on each run with the same C library.
    std::srand(11);
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // Sides run from 1 to 500 and radii from -20 to 279, so negative radii and radii beyond half a
    // side both can occur.
    for (int i = 0; i < 20; ++i)
        all.push_back({1.0 + std::rand() % 500, 1.0 + std::rand() % 500, -20.0 + std::rand() % 300, -20.0 + std::rand() % 300});
    for (const Case& c : all) {
        OPtr<RectFigure> rect(NewRectFigure(nullptr, nullptr, F(c.rx), F(c.ry), R(10, 20, 10 + c.w, 20 + c.h), nullptr));
        const double rx = std::clamp(c.rx, 0.0, c.w / 2), ry = std::clamp(c.ry, 0.0, c.h / 2);
        // If either radius is 0 the corners are square and nothing is taken off. For 100 by 50
        // with radii of 10 the area is 5000 - 0.8584 * 100, about 4914.16.
        const double want = c.w * c.h - (rx > 0 && ry > 0 ? (4 - M_PI) * rx * ry : 0);
        // The relative part of the tolerance allows for the Bezier corners, the constant part for
        // fixed-point rounding on small areas.
        EXPECT_NEAR(OutlineArea(rect.get()), want, want * 4e-4 + 0.01) << c.w << " " << c.h << " " << c.rx << " " << c.ry;
        OPtr<Object> path(rect->ConvertToPath(nullptr));
        auto* p = ObjectCast<Element>(path.get());
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetPointCount(), rx > 0 && ry > 0 ? 8 : 4);
        // Much tighter than the check above, because shape and path should share the same curves
        // and the Bezier error cancels out.
        EXPECT_NEAR(OutlineArea(p), OutlineArea(rect.get()), want * 1e-6 + 0.01);
    }
}

TEST_F(ShapesTest, OvalConvertsToFourCurvePointsWithQuarterEllipseHandles) {
    // The second frame has its corners swapped, and the same points are expected from it, so the
    // conversion must put the frame in order first.
    for (const FixedRect& frame : {R(0, 0, 100, 50), R(100, 50, 0, 0)}) {
        OPtr<Oval> oval(NewOval(nullptr, nullptr, frame, nullptr));
        OPtr<Object> converted(oval->ConvertToPath(nullptr));
        auto* path = ObjectCast<Element>(converted.get());
        ASSERT_NE(path, nullptr);
        ASSERT_EQ(path->GetPointCount(), 4);
        const double anchors[4][2] = {{0, 25}, {50, 50}, {100, 25}, {50, 0}};
        for (int16_t i = 0; i < 4; ++i) {
            PathPoint pt;
            path->AccessPoint(i, &pt, true);
            EXPECT_NEAR(pt.anchor.x / 65536.0, anchors[i][0], 1e-4);
            EXPECT_NEAR(pt.anchor.y / 65536.0, anchors[i][1], 1e-4);
            // The in and out handles lie on opposite sides of the anchor, so their distance is
            // twice the handle length. One of the two differences is close to zero, and the
            // maximum below picks the other.
            const double hx = std::abs(pt.out.x - pt.in.x) / 65536.0;
            const double hy = std::abs(pt.out.y - pt.in.y) / 65536.0;
            // A quarter ellipse has handles of about 0.5523 times the half axis. At the top and
            // bottom (odd i) that gives 2 * 0.5523 * 50, about 55.229; at the left and right 2 *
            // 0.5523 * 25, about 27.614.
            EXPECT_NEAR(std::max(hx, hy), i % 2 ? 55.229 : 27.614, 2e-3) << i;
        }
        // Ellipse area pi a b within the Bezier's 0.03 %.
        EXPECT_NEAR(OutlineArea(oval.get()), M_PI * 50 * 25, M_PI * 50 * 25 * 4e-4);
    }
}

// The end points of every call, in order (moveto first).
class EndPointSink : public OutlineSink {
public:
    void MoveTo(Fixed x, Fixed y) override { Add(x, y); }
    void LineTo(Fixed x, Fixed y) override { Add(x, y); }
    void CurveTo(Fixed, Fixed, Fixed, Fixed, Fixed x, Fixed y) override { Add(x, y); }
    // A close is counted but adds no end point, so a return to the start appears in ends when a
    // curve itself goes there. An oval therefore gives five entries for its four points.
    void ClosePath() override { ++closes; }
    std::vector<std::pair<double, double>> ends;
    int closes = 0;

private:
    void Add(Fixed x, Fixed y) { ends.emplace_back(x / 65536.0, y / 65536.0); }
};

// Forward the oval runs over its top edge first (as PathForAll walks it),
// reverse over its bottom edge first: the same curve the other way round.
TEST_F(ShapesTest, AnOvalsOutlineWalksEitherWayRound) {
    OPtr<Oval> oval(NewOval(nullptr, nullptr, R(0, 0, 100, 50), nullptr));
    struct Case {
        const char* label;
        bool reverse;
        std::vector<std::pair<double, double>> ends;
        double signedArea;  // negative: clockwise with y upwards
    };
    const double area = M_PI * 50 * 25;
    const Case cases[] = {
        {"forward", false, {{0, 25}, {50, 50}, {100, 25}, {50, 0}, {0, 25}}, -area},
        {"reverse", true, {{0, 25}, {50, 0}, {100, 25}, {50, 50}, {0, 25}}, area},
    };
    for (const Case& c : cases) {
        EndPointSink ends;
        oval->WalkOutline(c.reverse, nullptr, ends);
        // The sizes must agree before the loop, which indexes both lists by the expected count.
        ASSERT_EQ(ends.ends.size(), c.ends.size()) << c.label;
        for (size_t i = 0; i < c.ends.size(); ++i) {
            EXPECT_NEAR(ends.ends[i].first, c.ends[i].first, 1e-4) << c.label << " " << i;
            EXPECT_NEAR(ends.ends[i].second, c.ends[i].second, 1e-4) << c.label << " " << i;
        }
        EXPECT_EQ(ends.closes, 1) << c.label;
        AreaSink signedArea;
        oval->WalkOutline(c.reverse, nullptr, signedArea);
        EXPECT_NEAR(signedArea.area, c.signedArea, area * 4e-4) << c.label;
    }
    // The forward walk is the outline every other caller sees.
    EndPointSink walked, forward;
    static_cast<Element*>(oval.get())->PathForAll(nullptr, walked);
    oval->WalkOutline(false, nullptr, forward);
    // Compared exactly and without a tolerance, since both calls should produce the very same
    // fixed-point values.
    EXPECT_EQ(walked.ends, forward.ends);
    // Under a rotation of the oval and a matrix the reverse walk visits the
    // forward walk's points in the other order.
    FixedMatrix turn;
    MtxSetRotate(turn, F(30));
    // The rotation belongs to the oval while the shift is passed to the walk, so both have to be
    // applied in either direction.
    oval->SetOwnTransform(&turn);
    FixedMatrix shift = kIdentityMatrix;
    shift.tx = F(7);
    shift.ty = F(-3);
    EndPointSink there, back;
    oval->WalkOutline(false, &shift, there);
    oval->WalkOutline(true, &shift, back);
    ASSERT_EQ(there.ends.size(), 5u);
    ASSERT_EQ(back.ends.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        // The start point is at both ends of the list, hence the modulo: back entries 0 to 4 match
        // forward entries 0, 3, 2, 1 and 0.
        EXPECT_NEAR(back.ends[i].first, there.ends[(4 - i) % 4].first, 1e-3) << i;
        EXPECT_NEAR(back.ends[i].second, there.ends[(4 - i) % 4].second, 1e-3) << i;
    }
    EndPointSink plain;
    static_cast<Element*>(oval.get())->PathForAll(&shift, plain);
    EXPECT_EQ(plain.ends, there.ends);
}

TEST_F(ShapesTest, TransformsKeepShapesAxisAlignedWhenTheyCan) {
    OPtr<RectFigure> rect(NewRectFigure(nullptr, nullptr, F(4), F(6), R(0, 0, 40, 20), nullptr));
    TransformRecord scale;
    MtxSetScale(scale.matrix, F(2), F(1));
    // The radii scale with the frame, each along its own axis: the x radius goes from 4 to 8 and
    // the y radius stays 6.
    rect->Transform(scale, kPartWhole, 0);
    EXPECT_EQ(rect->GetRadiusX(), F(8));
    EXPECT_EQ(rect->GetRadiusY(), F(6));
    OPtr<Oval> oval(NewOval(nullptr, nullptr, R(0, 0, 10, 10), nullptr));
    TransformRecord rotate;
    MtxSetRotate(rotate.matrix, F(30));
    oval->Transform(rotate, kPartWhole, 0);
    // Even a circular oval keeps the transform for a 30 degree turn, although its outline looks
    // the same afterwards.
    EXPECT_TRUE(oval->GetShapeTransform(nullptr));
    OPtr<Oval> plain(NewOval(nullptr, nullptr, R(0, 0, 10, 10), nullptr));
    TransformRecord stretch;
    MtxSetScale(stretch.matrix, F(2), F(3));
    plain->Transform(stretch, kPartWhole, 0);
    EXPECT_FALSE(plain->GetShapeTransform(nullptr));
    EXPECT_EQ(plain->GetFrame().x1, F(20));
    EXPECT_EQ(plain->GetFrame().y1, F(30));
}

TEST_F(ShapesTest, HandlesDragsAndBoundsOfShapes) {
    OPtr<RectFigure> rect(NewRectFigure(nullptr, nullptr, 0, 0, R(0, 0, 40, 20), nullptr));
    int16_t count = 0;
    FixedPoint handles[4];
    rect->GetHandles(&count, handles);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(handles[0].x, F(40));
    EXPECT_EQ(handles[2].y, F(20));
    // Handle 4 (right, bottom) dragged by (10, 5) against the opposite corner.
    TransformRecord drag;
    MtxSetTranslate(drag.matrix, F(10), F(5));
    // Handle numbers count from the base, so the fourth handle is base + 3. Its corner moves from
    // (40, 20) to (50, 25) while the opposite corner stays at (0, 0).
    rect->Transform(drag, kPartHandleBase + 3, 0);
    EXPECT_EQ(rect->GetFrame().x1, F(50));
    EXPECT_EQ(rect->GetFrame().y1, F(25));
    EXPECT_EQ(rect->GetFrame().x0, 0);
    // Hit tests: a corner is a handle, an edge an outline part.
    const int32_t corner = rect->HitTest(F(50), F(25), F(1), nullptr, nullptr);
    EXPECT_EQ(corner, kPartHandleBase + 3);
    // The point is 0.2 from the edge at y = 0, within the tolerance of 1, and far from both
    // corners, so no handle can answer first. The test asks for some bit within the mask, not for
    // an exact part number.
    const int32_t edge = rect->HitTest(F(25), F(0.2), F(1), nullptr, nullptr);
    EXPECT_NE(edge & 0x0F000000, 0) << std::hex << edge;
    // A solid stroke of 4 widens the bounds by 2 on each side.
    OPtr<BasicLine> line(MakeBasicLine(nullptr, F(4)));
    rect->SetAttr(PropKey(Key::kStroke), line.get());
    FixedRect box;
    rect->GetBBoxXformed(true, nullptr, &box);
    // Half of the stroke width lies outside the frame: 0 - 2 gives -2, and the dragged bottom edge
    // gives 25 + 2 = 27.
    EXPECT_EQ(box.x0, F(-2));
    EXPECT_EQ(box.y1, F(27));
    // Degenerate frames neither crash nor divide.
    OPtr<RectFigure> flat(NewRectFigure(nullptr, nullptr, F(3), F(3), R(5, 5, 5, 5), nullptr));
    // The frame has no width or height, so a drag cannot be expressed as a ratio to its old size.
    // These calls have no expectations of their own; it is enough that they return.
    flat->Transform(drag, kPartHandleBase, 0);
    flat->HitTest(F(5), F(5), F(1), nullptr, nullptr);
    OPtr<Object> flatPath(flat->ConvertToPath(nullptr));
    int visits = 0;
    // The callback returns 0 and the walk goes on, so nine visits are counted through the user
    // pointer.
    rect->ForEachPoint(nullptr, false, [](Fixed, Fixed, void* user) { ++*static_cast<int*>(user); return 0; }, &visits);
    EXPECT_EQ(visits, 9);
}

// A fill that shows a centre point of its own, as a lens does.
class CentredFill : public BasicFill {
public:
    // The point (70, 70) differs from the centre of the oval used below, (50, 50), so a hit there
    // must come from the fill.
    bool HasCenterPoint(FixedPoint* point) const override {
        *point = FixedPoint{F(70), F(70)};
        return true;
    }
};

TEST_F(ShapesTest, AClickNearTheFillsCentrePointAnswersMinusSeven) {
    OPtr<CentredFill> fill(NewObject<CentredFill>());
    OPtr<Oval> oval(NewOval(fill.get(), nullptr, R(0, 0, 100, 100), nullptr));
    // The click is 1.5 off on each axis, about 2.12 in a straight line, and still counts with a
    // tolerance of 1. The next one is 3 off and does not.
    EXPECT_EQ(oval->HitTest(F(71.5), F(68.5), F(1), nullptr, nullptr), -7);
    EXPECT_NE(oval->HitTest(F(73), F(70), F(1), nullptr, nullptr), -7);
}

// The stored records of the shapes and the gradient family, found in the
// written container as the layout gives them (numbers after the references).
TEST_F(ShapesTest, StoredRecordsFollowTheLayout) {
    OPtr<RectFigure> rect(NewRectFigure(nullptr, nullptr, F(1.5), F(-2), R(1, 2, 3, 4), nullptr));
    OPtr<Oval> oval(NewOval(nullptr, nullptr, R(10, 20, 30, 40.5), nullptr));
    OPtr<TaperedFillX> linear(NewTaperedFillX());
    linear->Init(nullptr, nullptr, F(45), 2);
    linear->SetShortProp(PropName(Prop::kOverprint), 0, 1);
    OPtr<RadialFill> radial(NewRadialFill());
    radial->Init(nullptr, nullptr, 7, F(0.25), F(0.75), 1);
    OPtr<ContourFill> contour(NewContourFill());
    contour->Init(nullptr, nullptr, 3, 0, 0, 0);
    contour->SetShortProp(PropName(Prop::kTaper), 0, 0x1234);
    OPtr<MultiColorList> stops(NewMultiColorList());
    stops->InsertStop(nullptr, F(0.5), 9);
    OPtr<MList> root(NewMList(0));
    for (Object* o : std::initializer_list<Object*>{rect.get(), oval.get(), linear.get(), radial.get(), contour.get(), stops.get()})
        root->Append(o);
    // The empty lists go in after the six objects, so the indexes 0 to 5 used after reading stay
    // the same.
    for (int i = 0; i < 6; ++i) {
        OPtr<MList> pad(NewMList(0));
        root->Append(pad.get());
    }
    const std::vector<uint8_t> file = testing::WriteContainer("KVX5", root.get());
    // Looks for the bytes as one unbroken run anywhere in the file. This fixes the order and width
    // of the fields in a record, not the position of the record.
    auto has = [&](const testing::Bytes& b) {
        return std::search(file.begin(), file.end(), b.data.begin(), b.data.end()) != file.end();
    };
    testing::Bytes r;
    // The frame comes first and the radii follow, all in 16.16: 1.5 is 0x18000 and -2 is
    // 0xFFFE0000.
    r.U32(0x10000).U32(0x20000).U32(0x30000).U32(0x40000).U32(0x18000).U32(0xFFFE0000);
    EXPECT_TRUE(has(r));
    testing::Bytes o;
    o.U32(0xA0000).U32(0x140000).U32(0x1E0000).U32(0x288000);
    EXPECT_TRUE(has(o));
    testing::Bytes l;  // angle, ramp kind, reserved, flags, reserved
    // The 45 degree angle is 0x2D0000, and the 1 in the flags word comes from the overprint
    // property set above.
    l.U32(0x2D0000).U16(2).U16(0).U16(1).U16(0);
    EXPECT_TRUE(has(l));
    testing::Bytes rd;  // centre x, centre y, ramp kind, radial mode
    rd.U32(0x4000).U32(0xC000).U16(7).U16(1);
    EXPECT_TRUE(has(rd));
    testing::Bytes c;  // ramp kind, radial mode, flags, reserved, list (none), amount
    c.U16(3).U16(0).U16(0).U16(0).U16(0).U16(0x1234);
    EXPECT_TRUE(has(c));
    testing::Bytes s;  // position, third value
    s.U32(0x8000).U32(0xFFFF0000);
    EXPECT_TRUE(has(s));
    OPtr<Object> back = testing::ReadContainer("KVX5", file);
    auto* list = ObjectCast<MList>(back.get());
    ASSERT_NE(list, nullptr);
    // The first five objects are compared by class id; the stop list at index 5 is checked through
    // its position below.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(list->At(i)->GetClassId(), root->At(i)->GetClassId());
    // The negative radius comes back as it was given: limiting it to 0 is left to the outline and
    // does not happen in storage.
    EXPECT_EQ(static_cast<RectFigure*>(list->At(0))->GetRadiusY(), F(-2));
    EXPECT_EQ(static_cast<MultiColorList*>(list->At(5))->GetPosition(0), F(0.5));
}

// A contour-filled rectangle written for the fourth generation is written
// in the fill's older form: no ContourFill in the container.
TEST_F(ShapesTest, ContourFilledRectangleIsWrittenInItsOlderFormForKVX4) {
    OPtr<Color6> white(NewColor6()), black(NewColor6());
    white->SetCMYK(0, 0, 0, 0);
    black->SetCMYK(0, 0, 0, 65535);
    OPtr<ContourFill> fill(NewContourFill());
    fill->Init(white.get(), black.get(), 0, 0, 0, 0);
    OPtr<RectFigure> rect(NewRectFigure(InternProcedure(fill.get()), nullptr, 0, 0, R(0, 0, 50, 30), nullptr));
    OPtr<MList> root(NewMList(0));
    root->Append(rect.get());
    for (int i = 0; i < 9; ++i) {
        OPtr<MList> pad(NewMList(0));
        root->Append(pad.get());
    }
    // The same rectangle goes through both writers, the older form first, so the second pass also
    // shows that the first left the fill in place.
    for (const char* magic : {"KVX4", "KVX5"}) {
        CPtr<Filer> writer = magic[3] == '4' ? static_cast<Filer*>(new KVX4Filer()) : new KVX5Filer();
        writer->SetMagic(magic);
        OPtr<testing::MemoryTestStream> stream = new testing::MemoryTestStream();
        writer->Write(root.get(), stream.get());
        const std::vector<uint8_t> file = stream->bytes;
        const std::string name = "ContourFill";
        // The class name stands as plain text in a container that holds such an object, so
        // searching for it tells which form was written.
        const bool named = std::search(file.begin(), file.end(), name.begin(), name.end()) != file.end();
        EXPECT_EQ(named, std::string(magic) == "KVX5") << magic;
        OPtr<testing::MemoryTestStream> in = new testing::MemoryTestStream(file);
        // The reader is chosen from the stream's own contents, not from the magic of this loop.
        CPtr<Filer> reader = ReadWithKVXFiler(in.get());
        OPtr<Object> back = reader->Read(in.get());
        ASSERT_TRUE(back) << magic;
        auto* list = ObjectCast<MList>(back.get());
        ASSERT_NE(list, nullptr);
        auto* first = ObjectCast<Element>(list->At(0));
        ASSERT_NE(first, nullptr);
        // Contents read back as a clip group of the rectangle and its bands.
        Element* shape = first->IsKindOf(classid::kClipGroup) ? first->GetElem(0) : first;
        ASSERT_NE(shape, nullptr);
        // May be null for the older form, so that branch tests the pointer before asking for its
        // class.
        Object* readFill = shape->GetAttr(PropKey(Key::kFill));
        if (std::string(magic) == "KVX4") {
            // The older form: the rectangle without the fill, its bands inside.
            EXPECT_TRUE(!readFill || !readFill->IsKindOf(classid::kContourFill));
            EXPECT_TRUE(first->IsKindOf(classid::kClipGroup));
        } else {
            ASSERT_NE(readFill, nullptr);
            EXPECT_EQ(readFill->GetClassId(), classid::kContourFill);
        }
    }
    EXPECT_EQ(rect->GetAttr(PropKey(Key::kFill))->GetClassId(), classid::kContourFill);
}


// The first generations know neither stop lists nor the extended fills: a
// rectangle with a three-stop linear fill is written as its bands, a plain
// fill whose colours cannot blend directly gets process copies of them.
TEST_F(ShapesTest, FirstGenerationsGetGradientFillsInTheirOlderForm) {
    OPtr<Color6> white(NewColor6()), black(NewColor6());
    white->SetCMYK(0, 0, 0, 0);
    black->SetCMYK(0, 0, 0, 65535);
    OPtr<MultiColorList> stops(NewMultiColorList());
    stops->InsertStop(white.get(), 0, 1);
    stops->InsertStop(black.get(), F(0.5), 2);
    stops->InsertStop(white.get(), F(1), 3);
    OPtr<TaperedFillX> fill(NewTaperedFillX());
    // Both end colours are white, so the black in the middle comes from the stop list alone and
    // would be lost if the list were dropped.
    fill->Init(white.get(), white.get(), 0, 1);
    fill->SetObjectProp(PropName(Prop::kColorList), 0, stops.get());
    OPtr<RectFigure> rect(NewRectFigure(InternProcedure(fill.get()), nullptr, 0, 0, R(0, 0, 50, 30), nullptr));
    KVX1Filer filer;
    OPtr<Object> converted = WriteGenerationConversion(filer, rect.get(), 1);
    auto* base = ObjectCast<Element>(converted.get());
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->GetAttr(PropKey(Key::kFill)), nullptr);
    auto* contents = ObjectCast<Element>(base->GetAttr(PropKey(Key::kContents)));
    ASSERT_NE(contents, nullptr);
    // Three stops at 0, 0.5 and 1 bound two intervals, and each becomes one band with a plain
    // two-colour fill.
    ASSERT_EQ(contents->GetCount(), 2);
    for (int16_t i = 0; i < 2; ++i)
        EXPECT_EQ(contents->GetElem(i)->GetAttr(PropKey(Key::kFill))->GetClassId(), classid::kTaperedFill);
    EXPECT_EQ(rect->GetAttr(PropKey(Key::kFill))->GetClassId(), classid::kTaperedFillX);
    // A spot ink against a process colour: process copies of both.
    OPtr<SpotColor6> spot(NewSpotColor6());
    spot->SetCMYK(0, 65535, 0, 0);
    OPtr<TaperedFill> plain(NewTaperedFill());
    plain->Init(spot.get(), black.get(), F(90), 1);
    OPtr<RectFigure> second(NewRectFigure(InternProcedure(plain.get()), nullptr, 0, 0, R(0, 0, 50, 30), nullptr));
    OPtr<Object> copy = WriteGenerationConversion(filer, second.get(), 1);
    auto* copied = ObjectCast<Element>(copy.get());
    ASSERT_NE(copied, nullptr);
    // The converted rectangle has to be a different object, because replacing the colours in place
    // would change the document being written.
    ASSERT_NE(copied, second.get());
    auto* processFill = ObjectCast<TaperedFill>(copied->GetAttr(PropKey(Key::kFill)));
    ASSERT_NE(processFill, nullptr);
    EXPECT_FALSE(static_cast<Color6*>(processFill->GetColor())->IsSpot(nullptr));
    EXPECT_EQ(processFill->GetAngle(), F(90));
    // Interning the same fill again gives the object the rectangle already holds, so equal
    // pointers show that the source kept its spot colour fill.
    EXPECT_EQ(second->GetAttr(PropKey(Key::kFill)), InternProcedure(plain.get()));
}

}  // namespace
}  // namespace iw
