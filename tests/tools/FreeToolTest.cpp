// The freeform tool with its default preferences: a drag from empty space
// across a selected path pushes a dent of the 50-point circle into it (the
// area it takes checked against GEOS's buffer of the drag), a drag from a
// point on the path pulls it with a 50-point stretch on each side, Alt at
// the press smudges and Alt during the drag copies, the pull samples of a
// closed path stay within a third of its perimeter, pulls at the ends of
// open paths keep their stretch within its samples under the keys and the
// pen pressure, the keys and the pen pressure change the size, rectangles
// become paths, and locked elements are never reshaped.
#include <gtest/gtest.h>

#include <geos_c.h>

#include <cmath>
#include <string>
#include <vector>

#include "Core/Db/Command.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Db/Shapes.h"
#include "Core/Props/PropertyNames.h"
#include "Win/Framework/MApp.h"
#include "Win/View/GrafViewAide.h"
#include "tests/tools/PencilGeometry.h"
#include "tests/tools/ToolTestSupport.h"
#include "tools/FreeTool.h"

namespace iw::tooltest {
namespace {

class FreeToolTest : public FilledShapesTest {
protected:
    FreeToolTest() : FilledShapesTest(0, 0, 0, 0xFFFF) {}
    void SetUp() override {
        FilledShapesTest::SetUp();
        tool = GetFreeTool();
    }
    CommandStack* Stack() const { return doc->GetCommandStack(); }
    Path* OpenLine(double x0, double y0, double x1, double y1) {
        OPtr<Path> line(NewPath());
        line->SetupTrack(nullptr, nullptr, doc->GetDefaultContainer(), false, 0, nullptr);
        for (int i = 0; i < 2; ++i) {
            PathPoint p;
            p.handleModes = 27;
            p.anchor = p.in = p.out = FixedPoint{F(i ? x1 : x0), F(i ? y1 : y0)};
            line->InsertPoint(static_cast<int16_t>(i), p, false);
        }
        return static_cast<Path*>(Add(line.get()));
    }
    Path* OpenPolyline(const std::vector<DPoint>& points) {
        OPtr<Path> path(NewPath());
        path->SetupTrack(nullptr, nullptr, doc->GetDefaultContainer(), false, 0, nullptr);
        for (size_t i = 0; i < points.size(); ++i) {
            PathPoint p;
            p.handleModes = 27;
            p.anchor = p.in = p.out = FixedPoint{F(points[i].x), F(points[i].y)};
            path->InsertPoint(static_cast<int16_t>(i), p, false);
        }
        return static_cast<Path*>(Add(path.get()));
    }
    std::vector<FixedPoint> Line(double x0, double y0, double x1, double y1, int steps) {
        std::vector<FixedPoint> pts;
        for (int i = 0; i <= steps; ++i)
            pts.push_back({F(x0 + (x1 - x0) * i / steps), F(y0 + (y1 - y0) * i / steps)});
        return pts;
    }
    FreeTool* tool = nullptr;
};

TEST_F(FreeToolTest, ADragFromEmptySpaceAcrossTheSelectedPathPushesADent) {
    Element* rect = Add(NewFilledPath(100, 100, 300, 200));
    Select({rect});
    Drag(tool, Line(200, 40, 200, 130, 45));
    ASSERT_EQ(LayerElements().size(), 1u);
    auto* dented = ObjectCast<Path>(LayerElements()[0]);
    ASSERT_NE(dented, nullptr);
    EXPECT_NE(static_cast<Element*>(dented), rect);
    EXPECT_TRUE(dented->IsClosed());
    EXPECT_EQ(dented->GetAttr(PropKey(Key::kFill)), fill.get());
    const std::vector<DPoint> ring = Flatten(dented, 16);
    // No part of the outline is left inside the circle where it stopped.
    double nearest = 1e9;
    for (const DPoint& p : ring)
        nearest = std::min(nearest, std::hypot(p.x - 200, p.y - 130));
    // The moved points are refitted within the refit tolerance of
    // precision 5, (10.5 - 5) / 2.
    EXPECT_GT(nearest, 25.0 - 2.5 - 2.75);
    EXPECT_LT(dented->GetPointCount(), 40) << "the pushed points are refitted";
    // The area taken: the rectangle's part of the band the circle swept.
    GEOSContextHandle_t g = GEOS_init_r();
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(g, 2, 2);
    GEOSCoordSeq_setXY_r(g, seq, 0, 200, 40);
    GEOSCoordSeq_setXY_r(g, seq, 1, 200, 130);
    GEOSGeometry* path = GEOSGeom_createLineString_r(g, seq);
    GEOSGeometry* band = GEOSBuffer_r(g, path, 25, 32);
    GEOSCoordSequence* box = GEOSCoordSeq_create_r(g, 5, 2);
    const double xs[] = {100, 300, 300, 100, 100}, ys[] = {100, 100, 200, 200, 100};
    for (unsigned i = 0; i < 5; ++i)
        GEOSCoordSeq_setXY_r(g, box, i, xs[i], ys[i]);
    GEOSGeometry* r = GEOSGeom_createPolygon_r(g, GEOSGeom_createLinearRing_r(g, box), nullptr, 0);
    GEOSGeometry* taken = GEOSIntersection_r(g, r, band);
    double takenArea = 0;
    GEOSArea_r(g, taken, &takenArea);
    GEOSGeom_destroy_r(g, taken);
    GEOSGeom_destroy_r(g, r);
    GEOSGeom_destroy_r(g, band);
    GEOSGeom_destroy_r(g, path);
    GEOS_finish_r(g);
    EXPECT_NEAR(20000 - ShoelaceArea(ring), takenArea, 0.12 * takenArea);
    // One command; undo brings the rectangle back.
    EXPECT_EQ(Stack()->Top()->GetName(), CommandName(kFreeformCommandItem));
    doc->UndoCommand();
    ASSERT_EQ(LayerElements().size(), 1u);
    EXPECT_EQ(LayerElements()[0], rect);
}

TEST_F(FreeToolTest, ADragFromAPointOnThePathPullsItWithAFiftyPointStretchEachSide) {
    Path* line = OpenLine(100, 200, 500, 200);
    Select({line});
    Drag(tool, Line(300, 200, 300, 150, 10));
    ASSERT_EQ(LayerElements().size(), 1u);
    auto* pulled = ObjectCast<Path>(LayerElements()[0]);
    ASSERT_NE(pulled, nullptr);
    const std::vector<DPoint> curve = Flatten(pulled, 32);
    EXPECT_LT(PolylineDistance({300, 150}, curve), 1.5) << "the grabbed point follows the pointer";
    // Beyond the stretch (the first sample 50 or more away, at 53) the
    // line stays where it was.
    for (double x : {100.0, 150.0, 200.0, 240.0, 360.0, 420.0, 500.0})
        EXPECT_LT(PolylineDistance({x, 200}, curve), 0.75) << x;
    for (const DPoint& p : curve)
        EXPECT_GE(p.y, 150 - 1.5);
    PathPoint first, last;
    pulled->AccessPoint(0, &first, true);
    pulled->AccessPoint(static_cast<int16_t>(pulled->GetPointCount() - 1), &last, true);
    EXPECT_NEAR(D(first.anchor.x), 100, 0.01);
    EXPECT_NEAR(D(last.anchor.x), 500, 0.01);
    EXPECT_FALSE(pulled->IsClosed());
}

// A pull grabbed at an end of an open path has a single sample on the side
// beyond the end. The keys and the pen pressure that lengthen or shorten
// the stretch keep that side at its one sample (the count never exceeds the
// samples there), change the other side by one, and the release moves the
// end to the pointer with the far end and the rest of the path in place.
TEST_F(FreeToolTest, PullsAtTheEndsOfOpenPathsKeepTheStretchWithinItsSamples) {
    const struct {
        const char* label;
        std::vector<DPoint> points;
    } paths[] = {
        {"one segment", {{100, 200}, {500, 200}}},
        {"three points", {{100, 200}, {300, 200}, {500, 260}}},
    };
    enum Change { kKey, kPressure };
    const struct {
        const char* label;
        Change how;
        int32_t key;      // the key, or the pressure of four calls
        int32_t step;     // what the inner side's count does
    } changes[] = {
        {"2", kKey, '2', 1},
        {"]", kKey, ']', 1},
        {"Right", kKey, kTextRight, 1},
        {"1", kKey, '1', -1},
        {"[", kKey, '[', -1},
        {"Left", kKey, kTextLeft, -1},
        {"firm pressure", kPressure, kFixedOne, 1},
        {"light pressure", kPressure, 0, -1},
    };
    for (const auto& path : paths)
        for (const bool atStart : {true, false})
            for (const auto& change : changes) {
                SCOPED_TRACE(std::string(path.label) + (atStart ? ", first point, " : ", last point, ") +
                             change.label);
                Select({});
                for (Element* e : LayerElements())
                    doc->RemoveElement(e, false, false);
                Path* target = OpenPolyline(path.points);
                Select({target});
                const DPoint end = atStart ? path.points.front() : path.points.back();
                const DPoint farEnd = atStart ? path.points.back() : path.points.front();
                const DPoint to{end.x + 20, end.y - 40};
                app->keyWord = 0;
                ASSERT_EQ(tool->TrackBegin(F(end.x), F(end.y), doc.get(), 1, view.get()), tool);
                ASSERT_EQ(tool->State(), FreeTool::kPulling);
                // Beyond the end: the grabbed point alone.
                const auto& outerSamples = atStart ? tool->BackSamples() : tool->ForwardSamples();
                auto outer = [&] { return atStart ? tool->BackInfluence() : tool->ForwardInfluence(); };
                auto inner = [&] { return atStart ? tool->ForwardInfluence() : tool->BackInfluence(); };
                ASSERT_EQ(outerSamples.size(), 1u);
                EXPECT_EQ(outer(), 1);
                const int32_t innerBefore = inner();
                tool->TrackMove(F(to.x), F(to.y), doc.get());
                if (change.how == kKey) {
                    EXPECT_TRUE(tool->KeyHook(change.key, doc.get()));
                } else {
                    // Only every fourth call outside the dead zone changes the stretch.
                    for (int i = 0; i < 4; ++i)
                        tool->TrackMoveWithPressure(F(to.x), F(to.y), change.key, doc.get());
                }
                EXPECT_EQ(outer(), 1);
                EXPECT_EQ(inner(), innerBefore + change.step);
                EXPECT_LE(tool->BackInfluence(), static_cast<int32_t>(tool->BackSamples().size()));
                EXPECT_LE(tool->ForwardInfluence(), static_cast<int32_t>(tool->ForwardSamples().size()));
                tool->TrackEnd(doc.get(), view.get());
                tool->TrackCleanup();
                ASSERT_EQ(LayerElements().size(), 1u);
                auto* pulled = ObjectCast<Path>(LayerElements()[0]);
                ASSERT_NE(pulled, nullptr);
                ASSERT_NE(static_cast<Element*>(pulled), static_cast<Element*>(target));
                EXPECT_FALSE(pulled->IsClosed());
                PathPoint first, last;
                pulled->AccessPoint(0, &first, true);
                pulled->AccessPoint(static_cast<int16_t>(pulled->GetPointCount() - 1), &last, true);
                const PathPoint& moved = atStart ? first : last;
                const PathPoint& kept = atStart ? last : first;
                EXPECT_NEAR(D(moved.anchor.x), to.x, 0.01);
                EXPECT_NEAR(D(moved.anchor.y), to.y, 0.01);
                EXPECT_NEAR(D(kept.anchor.x), farEnd.x, 0.01);
                EXPECT_NEAR(D(kept.anchor.y), farEnd.y, 0.01);
                // Past the stretch (at most 4 x 16 - 7 = 57 along the path)
                // the path lies where it was.
                const std::vector<DPoint> curve = Flatten(pulled, 32);
                const DPoint along{farEnd.x - end.x, farEnd.y - end.y};
                const double span = std::hypot(along.x, along.y);
                for (const double d : {80.0, 120.0, 160.0}) {
                    const DPoint p{end.x + along.x * d / span, end.y + along.y * d / span};
                    if (path.points.size() == 2) {
                        EXPECT_LT(PolylineDistance(p, curve), 0.75) << d;
                    }
                }
                EXPECT_LT(PolylineDistance(farEnd, curve), 0.01);
                for (const DPoint& corner : path.points)
                    if (corner.x != end.x || corner.y != end.y) {
                        EXPECT_LT(PolylineDistance(corner, curve), 0.75) << corner.x << "," << corner.y;
                    }
            }
}

TEST_F(FreeToolTest, APullOnAClosedPathOfPerimeter300SamplesAThirdEachSide) {
    Element* square = Add(NewFilledPath(100, 100, 175, 175));
    Select({square});
    app->keyWord = 0;
    ASSERT_EQ(tool->TrackBegin(F(137.5), F(100), doc.get(), 1, view.get()), tool);
    ASSERT_EQ(tool->State(), FreeTool::kPulling);
    for (const std::vector<double>* arcs : {&tool->BackArcs(), &tool->ForwardArcs()}) {
        ASSERT_FALSE(arcs->empty());
        EXPECT_LT(arcs->back(), 100.0);
        EXPECT_EQ(arcs->size(), 26u);  // 0, then 1, 5, ..., 97
    }
    // Half of "FreeToolLength" 100: the stretch ends at the first sample 50
    // or more away, 53.
    ASSERT_EQ(tool->BackInfluence(), 15);
    EXPECT_DOUBLE_EQ(tool->BackArcs()[14], 53.0);
    EXPECT_DOUBLE_EQ(tool->ForwardArcs()[static_cast<size_t>(tool->ForwardInfluence() - 1)], 53.0);
    // The samples lie on the square.
    for (const auto& s : tool->BackSamples()) {
        const bool onEdge = std::abs(s.x - 100) < 0.01 || std::abs(s.x - 175) < 0.01 || std::abs(s.y - 100) < 0.01 ||
                            std::abs(s.y - 175) < 0.01;
        EXPECT_TRUE(onEdge) << s.x << "," << s.y;
    }
    tool->TrackEnd(doc.get(), view.get());
    tool->TrackCleanup();
}

TEST_F(FreeToolTest, AltAtThePressSmudgesAndAltDuringTheDragCopies) {
    Element* rect = Add(NewFilledPath(100, 100, 300, 200));
    Select({rect});
    app->keyWord = kModAlt;
    tool->TrackBegin(F(200), F(120), doc.get(), 1, view.get());
    EXPECT_EQ(tool->State(), FreeTool::kSmudging);
    tool->TrackMove(F(200), F(110), doc.get());
    tool->TrackMove(F(200), F(100), doc.get());
    tool->TrackEnd(doc.get(), view.get());
    tool->TrackCleanup();
    app->keyWord = 0;
    ASSERT_EQ(LayerElements().size(), 1u);
    EXPECT_NE(LayerElements()[0], rect) << "the smudged path replaced it";
    doc->UndoCommand();
    ASSERT_EQ(LayerElements()[0], rect);
    Select({rect});
    // Alt only during the drag: a copy, the original untouched.
    app->keyWord = 0;
    tool->TrackBegin(F(200), F(40), doc.get(), 1, view.get());
    EXPECT_EQ(tool->State(), FreeTool::kPushing);
    for (int y = 45; y <= 130; y += 5) {
        app->keyWord = y > 100 ? kModAlt : 0;
        tool->TrackMove(F(200), F(y), doc.get());
    }
    tool->TrackEnd(doc.get(), view.get());
    tool->TrackCleanup();
    app->keyWord = 0;
    ASSERT_EQ(LayerElements().size(), 2u);
    EXPECT_EQ(LayerElements()[0], rect);
    EXPECT_EQ(rect->GetPointCount(), 4);
    EXPECT_GT(LayerElements()[1]->GetPointCount(), 4);
}

TEST_F(FreeToolTest, KeysGrowAndShrinkThePushCircleAndStoreItsSize) {
    Element* rect = Add(NewFilledPath(100, 100, 300, 200));
    Select({rect});
    tool->TrackBegin(F(200), F(40), doc.get(), 1, view.get());
    ASSERT_EQ(tool->State(), FreeTool::kPushing);
    EXPECT_DOUBLE_EQ(tool->Radius(), 25.0);
    EXPECT_TRUE(tool->KeyHook('2', doc.get()));
    EXPECT_DOUBLE_EQ(tool->Radius(), 26.0);
    EXPECT_EQ(GetPrefInteger("FreeToolSizeP"), 52);
    EXPECT_TRUE(tool->KeyHook('1', doc.get()));
    EXPECT_TRUE(tool->KeyHook('[', doc.get()));
    EXPECT_DOUBLE_EQ(tool->Radius(), 24.0);
    EXPECT_EQ(GetPrefInteger("FreeToolSizeP"), 48);
    EXPECT_FALSE(tool->KeyHook('x', doc.get()));
    // Pressure: a dead zone between 0.4 and 0.6667, a step outside it, not
    // stored.
    const struct {
        Fixed pressure;
        double radius;
    } steps[] = {{kFixedOne / 2, 24}, {26215, 24}, {43689, 24}, {kFixedOne, 25}, {43690, 26}, {0, 25}, {26214, 24}};
    for (const auto& s : steps) {
        tool->TrackMoveWithPressure(F(200), F(45), s.pressure, doc.get());
        EXPECT_DOUBLE_EQ(tool->Radius(), s.radius) << s.pressure;
    }
    EXPECT_EQ(GetPrefInteger("FreeToolSizeP"), 48);
    tool->TrackEnd(doc.get(), view.get());
    tool->TrackCleanup();
}

TEST_F(FreeToolTest, ARectangleReshapedBecomesAPathWithItsAttributes) {
    RectFigure* r = NewRectFigure(nullptr, nullptr, 0, 0, FixedRect{F(100), F(100), F(300), F(200)}, nullptr);
    r->SetAttr(PropKey(Key::kFill), fill.get());
    Element* rect = Add(r);
    Select({rect});
    Drag(tool, Line(200, 40, 200, 130, 30));
    ASSERT_EQ(LayerElements().size(), 1u);
    Element* made = LayerElements()[0];
    EXPECT_TRUE(made->IsKindOf(classid::kPath));
    EXPECT_FALSE(made->IsKindOf(classid::kRectFigure));
    EXPECT_EQ(made->GetAttr(PropKey(Key::kFill)), fill.get());
}

TEST_F(FreeToolTest, LockedElementsAreNeverReshaped) {
    Element* rect = Add(NewFilledPath(100, 100, 300, 200));
    rect->SetLocked(true);
    Select({rect});
    Command* top = Stack()->Top();
    Drag(tool, Line(200, 40, 200, 130, 30));
    Drag(tool, Line(200, 100, 200, 60, 10));
    EXPECT_EQ(Stack()->Top(), top);
    ASSERT_EQ(LayerElements().size(), 1u);
    EXPECT_EQ(LayerElements()[0], rect);
}

TEST_F(FreeToolTest, TheSmudgeWalkStopsAtItsLimit) {
    // A dense zig-zag of 4000 points under the circle.
    OPtr<Path> dense(NewPath());
    dense->SetupTrack(nullptr, nullptr, doc->GetDefaultContainer(), false, 0, nullptr);
    for (int i = 0; i < 4000; ++i) {
        PathPoint p;
        p.handleModes = 27;
        p.anchor = p.in = p.out = FixedPoint{F(190 + (i % 2) * 20), F(100 + i * 0.01)};
        dense->InsertPoint(static_cast<int16_t>(i), p, false);
    }
    Element* e = Add(dense.get());
    Select({e});
    SetPrefByName("FreeToolPushPull", "No");
    app->keyWord = 0;
    tool->TrackBegin(F(200), F(110), doc.get(), 1, view.get());
    ASSERT_EQ(tool->State(), FreeTool::kSmudging);
    tool->TrackMove(F(203), F(112), doc.get());
    EXPECT_GT(tool->SmudgeSteps(), 0);
    EXPECT_LE(tool->SmudgeSteps(), kSmudgeWalkLimit + 1);
    tool->TrackEnd(doc.get(), view.get());
    tool->TrackCleanup();
}


TEST_F(FreeToolTest, WithBendTheGrabbedSegmentBendsThroughThePointer) {
    SetPrefByName("FreeToolBend", "1");
    Path* line = OpenLine(100, 200, 400, 200);
    Select({line});
    app->keyWord = 0;
    tool->TrackBegin(F(250), F(200), doc.get(), 1, view.get());
    ASSERT_EQ(tool->State(), FreeTool::kBending);
    tool->TrackMove(F(250), F(170), doc.get());
    tool->TrackMove(F(250), F(140), doc.get());
    tool->TrackEnd(doc.get(), view.get());
    tool->TrackCleanup();
    ASSERT_EQ(LayerElements().size(), 1u);
    auto* bent = ObjectCast<Path>(LayerElements()[0]);
    ASSERT_NE(bent, nullptr);
    EXPECT_EQ(bent->GetPointCount(), 2) << "only the handles move";
    const std::vector<DPoint> curve = Flatten(bent, 64);
    EXPECT_LT(PolylineDistance({250, 140}, curve), 2.0);
    EXPECT_LT(PolylineDistance({100, 200}, curve), 0.01);
    EXPECT_LT(PolylineDistance({400, 200}, curve), 0.01);
}

// A release that reshapes nothing re-selects what the press grabbed from
// under the pointer, in one command that replaces the element by itself.
TEST_F(FreeToolTest, AReleaseWithoutAReshapeReselectsTheGrabbedRectangleOrEllipse) {
    const struct {
        const char* name;
        int kind;  // 0 rectangle, 1 ellipse, 2 path
        bool selectFirst;
        bool reselects;
    } cases[] = {
        {"rectangle under the pointer", 0, false, true},
        {"ellipse under the pointer", 1, false, true},
        {"path under the pointer", 2, false, false},
        {"selected rectangle, pressed away from it", 0, true, false},
    };
    // Alt at the press: the smudge, which moves nothing without motion (a
    // pull-mode press commits its stretch at once).
    const uint16_t keys = kModAlt;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FixedRect box{F(100), F(100), F(300), F(200)};
        Element* shape = c.kind == 1   ? Add(NewOval(nullptr, nullptr, box, doc->GetDefaultContainer()))
                         : c.kind == 0 ? Add(NewRectFigure(nullptr, nullptr, 0, 0, box, nullptr))
                                       : Add(NewFilledPath(100, 100, 300, 200));
        Select(c.selectFirst ? std::vector<Element*>{shape} : std::vector<Element*>{});
        Command* top = Stack()->Top();
        // A press on the left edge (on the ellipse's leftmost point) without
        // motion; a selected shape is pressed from well outside it.
        const FixedPoint at = c.selectFirst ? FixedPoint{F(20), F(150)} : FixedPoint{F(100), F(150)};
        Click(tool, at, keys);
        ASSERT_EQ(LayerElements().size(), 1u);
        EXPECT_EQ(LayerElements()[0], shape) << "the element itself stays, unconverted";
        if (c.reselects) {
            ASSERT_NE(Stack()->Top(), top);
            EXPECT_EQ(Stack()->Top()->GetName(), CommandName(kFreeformCommandItem));
            List* selection = doc->GetSelection();
            ASSERT_NE(selection, nullptr);
            ASSERT_EQ(selection->Count(), 1);
            EXPECT_EQ(selection->At(0), shape);
            doc->UndoCommand();
            ASSERT_EQ(LayerElements().size(), 1u);
            EXPECT_EQ(LayerElements()[0], shape);
        } else {
            EXPECT_EQ(Stack()->Top(), top);
        }
        Select({});
        doc->RemoveElement(shape, false, false);
    }
}

// The double-buffered feedback environment with the colour each circle
// is framed in recorded instead of drawn.
class CircleColours : public DrawEnvDouble {
public:
    struct Circle {
        double diameter;
        uint16_t rgb[3];
    };
    void FrameOval(const FixedRect& rect) override {
        Circle c{D(rect.x1 - rect.x0), {0, 0, 0}};
        AccessColor(c.rgb, true);
        circles.push_back(c);
    }
    void FramePath(Element*, const FixedMatrix*, int32_t) override {}
    void Push() override {}
    void Pop() override {}
    std::vector<Circle> circles;
};

TEST_F(FreeToolTest, TheSmudgesInnerCircleIsRedOnTheDoubleBufferedFeedback) {
    Element* rect = Add(NewFilledPath(100, 100, 300, 200));
    Select({rect});
    app->keyWord = kModAlt;
    tool->TrackBegin(F(200), F(120), doc.get(), 1, view.get());
    ASSERT_EQ(tool->State(), FreeTool::kSmudging);
    tool->TrackMove(F(200), F(110), doc.get());
    OPtr<CircleColours> env(new CircleColours);
    uint16_t feedback[3] = {0x1234, 0x5678, 0x9ABC};
    env->AccessColor(feedback, false);
    tool->DrawFeedback(view.get(), env.get());
    app->keyWord = 0;
    tool->TrackEnd(doc.get(), view.get());
    tool->TrackCleanup();
    ASSERT_EQ(env->circles.size(), 2u);
    const double r = tool->Radius(), inner = r * (1 - std::pow(0.5, tool->StrengthFactor()));
    EXPECT_NEAR(env->circles[0].diameter, 2 * r, 0.01);
    EXPECT_EQ(env->circles[0].rgb[0], 0x1234);
    EXPECT_EQ(env->circles[0].rgb[2], 0x9ABC);
    EXPECT_NEAR(env->circles[1].diameter, 2 * inner, 0.01);
    EXPECT_EQ(env->circles[1].rgb[0], 0xFFFF);
    EXPECT_EQ(env->circles[1].rgb[1], 0);
    EXPECT_EQ(env->circles[1].rgb[2], 0);
    uint16_t after[3] = {0, 0, 0};
    env->AccessColor(after, true);
    EXPECT_EQ(after[0], 0x1234);
    EXPECT_EQ(after[1], 0x5678);
    EXPECT_EQ(after[2], 0x9ABC);
}

}  // namespace
}  // namespace iw::tooltest

namespace iw::tooltest {
namespace {

// A push through the tool's tracking: the pushed point sits 0.1 beyond the
// rim straight away from the pointer, its handles along the rim a third of
// the radius long (shortened where a pass split a segment beside it); the points the circle passed over are gone (a point a
// pass leaves inside, the later steps delete).
TEST_F(FreeToolTest, APushLeavesThePushedPointOnTheRimWithHandlesOfAThirdOfTheRadius) {
    Path* line = OpenLine(100, 200, 500, 200);
    Select({line});
    app->keyWord = 0;
    ASSERT_EQ(tool->TrackBegin(F(300), F(150), doc.get(), 1, view.get()), tool);
    ASSERT_EQ(tool->State(), FreeTool::kPushing);
    for (int y = 152; y <= 186; y += 2)
        tool->TrackMove(F(300), F(y), doc.get());
    const freeform::DPt pointer{300, 186};
    const double r = tool->Radius();
    const freeform::Poly& w = tool->WorkingCopy();
    bool pushedFound = false;
    int inside = 0;
    for (const freeform::Node& q : w.nodes) {
        const double d = freeform::Distance(q.a, pointer);
        inside += d < r - 2;
        const freeform::DPt radial = q.a - pointer;
        const freeform::DPt handle = q.out - q.in;
        if (std::abs(d - (r + 0.1)) < 1e-6 &&
            freeform::Distance(q.in, q.a) <= r / 3 + 1e-6 && freeform::Distance(q.out, q.a) <= r / 3 + 1e-6 &&
            std::max(freeform::Distance(q.in, q.a), freeform::Distance(q.out, q.a)) > r / 6 &&
            std::abs(radial.x * handle.x + radial.y * handle.y) < 1e-6 * d * freeform::Length(handle) && q.kind == 2)
            pushedFound = true;
    }
    EXPECT_TRUE(pushedFound);
    EXPECT_EQ(inside, 0) << "the circle's inside is cleared";
    EXPECT_NEAR(w.nodes.front().a.x, 100, 1e-9);
    EXPECT_NEAR(w.nodes.back().a.x, 500, 1e-9);
    tool->TrackEnd(doc.get(), view.get());
    tool->TrackCleanup();
    ASSERT_EQ(LayerElements().size(), 1u);
    EXPECT_NE(LayerElements()[0], static_cast<Element*>(line));
    const std::vector<DPoint> curve = Flatten(ObjectCast<Path>(LayerElements()[0]), 32);
    EXPECT_LT(PolylineDistance({300, 186 + r + 0.1}, curve), 2.75) << "within the refit tolerance";
}

// A smudge step through the tool's tracking: the nearest position becomes a
// point, the segments into it are split 4/3 of the radius away and divided
// into pieces of about 8, and each point moves along the step by
// d (1 - (e / r)^s); a step as long as the radius moves nothing.
TEST_F(FreeToolTest, ASmudgeStepDensifiesIntoTheRunAndDisplacesByTheFalloff) {
    Path* line = OpenLine(100, 200, 500, 200);
    Select({line});
    SetPrefByName("FreeToolPushPull", "No");
    app->keyWord = 0;
    ASSERT_EQ(tool->TrackBegin(F(300), F(200), doc.get(), 1, view.get()), tool);
    ASSERT_EQ(tool->State(), FreeTool::kSmudging);
    tool->TrackMove(F(300), F(205), doc.get());
    const double r = tool->Radius(), s = tool->StrengthFactor();
    EXPECT_DOUBLE_EQ(s, 0.034 * 50 + 0.1);
    const freeform::Poly after = tool->WorkingCopy();
    // 2 ends, the nearest point, on each side the split at 33.3 and three
    // more points dividing it into four pieces.
    ASSERT_EQ(after.nodes.size(), 11u);
    const double h = 4.0 / 3.0 * r;
    for (size_t i = 1; i + 1 < after.nodes.size(); ++i) {
        const freeform::Node& q = after.nodes[i];
        const double off = q.a.x - 300;
        const double expected = 300 + h * (static_cast<double>(i) - 5) / 4;
        EXPECT_NEAR(q.a.x, expected, 0.05) << i;
        const double e = std::abs(off);
        const double weight = e < r ? 1 - std::pow(e / r, s) : 0;
        EXPECT_NEAR(q.a.y, 200 + 5 * weight, 1e-3) << i;
        EXPECT_NEAR(q.in.y, q.a.y, 1e-3) << "the handles move with the anchor";
    }
    EXPECT_NEAR(after.nodes[5].a.y, 205, 1e-9);
    // A step of the radius's length moves no point.
    tool->TrackMove(F(300), F(205 + r), doc.get());
    const freeform::Poly& still = tool->WorkingCopy();
    ASSERT_EQ(still.nodes.size(), after.nodes.size());
    for (size_t i = 0; i < still.nodes.size(); ++i) {
        EXPECT_EQ(still.nodes[i].a.x, after.nodes[i].a.x);
        EXPECT_EQ(still.nodes[i].a.y, after.nodes[i].a.y);
    }
    tool->TrackEnd(doc.get(), view.get());
    tool->TrackCleanup();
    ASSERT_EQ(LayerElements().size(), 1u);
    EXPECT_NE(LayerElements()[0], static_cast<Element*>(line));
    EXPECT_EQ(Stack()->Top()->GetName(), CommandName(kFreeformCommandItem));
}

// The pull's runs are cut from the grabbed point along the path, wrapping
// past the first point of a closed path: every sample lies on the square
// at its arc length from the grabbed point, one run each way round.
TEST_F(FreeToolTest, ThePullsRunsAreCutAlongTheClosedPathBothWaysRound) {
    Element* square = Add(NewFilledPath(100, 100, 175, 175));
    Select({square});
    app->keyWord = 0;
    ASSERT_EQ(tool->TrackBegin(F(100), F(110), doc.get(), 1, view.get()), tool);
    ASSERT_EQ(tool->State(), FreeTool::kPulling);
    // The position along the square's outline, anticlockwise from (100, 100).
    auto around = [](freeform::DPt q) {
        if (std::abs(q.y - 100) < 1e-6)
            return q.x - 100;
        if (std::abs(q.x - 175) < 1e-6)
            return 75 + (q.y - 100);
        if (std::abs(q.y - 175) < 1e-6)
            return 150 + (175 - q.x);
        return 225 + (175 - q.y);
    };
    const double grabbed = around({100, 110});
    int signs[2] = {0, 0};
    const std::vector<freeform::DPt>* runs[2] = {&tool->BackSamples(), &tool->ForwardSamples()};
    const std::vector<double>* arcs[2] = {&tool->BackArcs(), &tool->ForwardArcs()};
    for (int side = 0; side < 2; ++side) {
        ASSERT_EQ(runs[side]->size(), 26u);
        for (size_t i = 1; i < runs[side]->size(); ++i) {
            const freeform::DPt q = (*runs[side])[i];
            const bool onEdge = std::abs(q.x - 100) < 1e-6 || std::abs(q.x - 175) < 1e-6 ||
                                std::abs(q.y - 100) < 1e-6 || std::abs(q.y - 175) < 1e-6;
            ASSERT_TRUE(onEdge) << q.x << "," << q.y;
            const double arc = (*arcs[side])[i];
            const double ahead = std::fmod(around(q) - grabbed + 600, 300);
            const int sign = std::abs(ahead - arc) < 0.05 ? 1 : std::abs(300 - ahead - arc) < 0.05 ? -1 : 0;
            ASSERT_NE(sign, 0) << "side " << side << " sample " << i << " at " << q.x << "," << q.y;
            if (!signs[side])
                signs[side] = sign;
            EXPECT_EQ(sign, signs[side]);
        }
    }
    EXPECT_EQ(signs[0], -signs[1]) << "one run each way round";
    tool->TrackEnd(doc.get(), view.get());
    tool->TrackCleanup();
}

}  // namespace
}  // namespace iw::tooltest
