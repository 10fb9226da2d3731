// The lasso tool: a click or a two-point outline is a pointer click; shapes
// and groups half inside are taken only when contact sensitive; an ellipse
// inside the outline is taken though its box corners are not; a lasso
// round some points of a path selects just those points (with Alt inside a
// group); Ctrl replaces the last point; Shift adds and takes enclosed
// non-path elements out. Generated scenes are checked against GEOS
// within/intersects of the same outline.
#include <gtest/gtest.h>
#include <geos_c.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <set>
#include <vector>

#include "Core/Db/Group.h"
#include "Core/Db/ImageImport.h"
#include "Core/Props/Data.h"
#include "Core/Db/Path.h"
#include "Core/Db/Shapes.h"
#include "support/SplitMix.h"
#include "tests/tools/ToolTestSupport.h"
#include "tools/LassoTool.h"
#include "tools/ToolInstances.h"

namespace iw::tooltest {
namespace {

class LassoToolTest : public FilledShapesTest {
protected:
    LassoToolTest() : FilledShapesTest(0, 0, 65535, 0) {}

    void TearDown() override {
        SetPrefByName("LassoContactSensitive", "No");
        FilledShapesTest::TearDown();
    }
    Element* Rect(double x0, double y0, double x1, double y1) {
        Element* e = Add(NewRectFigure(nullptr, nullptr, 0, 0, FixedRect{F(x0), F(y0), F(x1), F(y1)}, nullptr));
        e->SetAttr(PropKey(Key::kFill), fill.get());
        return e;
    }
    Element* Ellipse(double x0, double y0, double x1, double y1) {
        Element* e = Add(NewOval(nullptr, nullptr, FixedRect{F(x0), F(y0), F(x1), F(y1)}, nullptr));
        e->SetAttr(PropKey(Key::kFill), fill.get());
        return e;
    }
    Path* RectPath(double x0, double y0, double x1, double y1) {
        Path* p = NewFilledPath(x0, y0, x1, y1);
        Add(p);
        return p;
    }
    // A lasso through the points, closed back to the first.
    void Lasso(std::vector<std::pair<double, double>> pts, uint16_t keys = 0) {
        std::vector<FixedPoint> points;
        for (const auto& [x, y] : pts)
            points.push_back({F(x), F(y)});
        points.push_back(points.front());
        Drag(GetLassoTool(), points, keys);
    }
    // A polygon of n vertices on a circle.
    static std::vector<std::pair<double, double>> Circle(double cx, double cy, double r, int n) {
        std::vector<std::pair<double, double>> out;
        for (int i = 0; i < n; ++i) {
            const double a = 2 * M_PI * i / n;
            out.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
        }
        return out;
    }
    static std::vector<int16_t> SelectedPoints(Path* p) {
        std::vector<int16_t> out;
        for (int16_t i = 0; i < p->GetPointCount(); ++i) {
            PathPoint point;
            p->AccessPoint(i, &point, true);
            if (point.marks & kPointSelected)
                out.push_back(i);
        }
        return out;
    }
};

TEST_F(LassoToolTest, TheLassoToolIsASingletonWithItsCommand) {
    LassoTool* tool = GetLassoTool();
    EXPECT_EQ(GetToolOfClass(classid::kLassoTool), tool);
    EXPECT_EQ(GetToolForCommand(639), tool);
    EXPECT_EQ(tool->GetToolCmdId(), 639);
    EXPECT_EQ(tool->FeedbackFlags(nullptr), 6);
    EXPECT_NE(tool->GetDefaultCursor(), nullptr) << "the lasso cursor";
}

TEST_F(LassoToolTest, AClickOrATwoPointLassoSelectsAsThePointerWould) {
    Element* a = Rect(10, 10, 50, 50);
    Element* b = Rect(100, 10, 140, 50);
    Click(GetLassoTool(), {F(30), F(30)});
    EXPECT_EQ(SelectedSet(), (std::set<Element*>{a}));
    // Two points (the press and one motion) are still a click at the press.
    Drag(GetLassoTool(), {{F(120), F(30)}, {F(170), F(80)}});
    EXPECT_EQ(SelectedSet(), (std::set<Element*>{b}));
    Click(GetLassoTool(), {F(80), F(120)});
    EXPECT_TRUE(Selected().empty()) << "a click on empty space";
}

TEST_F(LassoToolTest, ShapesAndGroupsHalfInsideAreTakenOnlyWhenContactSensitive) {
    Element* rect = Rect(10, 10, 50, 50);
    Element* g1 = Rect(100, 10, 120, 30);
    Element* g2 = Rect(130, 10, 150, 30);
    OPtr<Element> hold1(g1), hold2(g2);
    doc->RemoveElement(g1, true, true);
    doc->RemoveElement(g2, true, true);
    Element* group = GroupOf({g1, g2}, false);
    ASSERT_EQ(LayerElements().size(), 2u);
    // The lasso covers the left half of the rectangle and of the group.
    const std::vector<std::pair<double, double>> half = {{0, 0}, {30, 0}, {30, 60}, {0, 60}};
    const std::vector<std::pair<double, double>> halfGroup = {{90, 0}, {125, 0}, {125, 40}, {90, 40}};
    for (bool contact : {false, true}) {
        SetPrefByName("LassoContactSensitive", contact ? "Yes" : "No");
        Lasso(half);
        EXPECT_EQ(SelectedSet(), contact ? std::set<Element*>{rect} : std::set<Element*>{}) << contact;
        Lasso(halfGroup);
        EXPECT_EQ(SelectedSet(), contact ? std::set<Element*>{group} : std::set<Element*>{}) << contact;
    }
    // Wholly inside: taken either way.
    SetPrefByName("LassoContactSensitive", "No");
    Lasso({{0, 0}, {160, 0}, {160, 60}, {0, 60}});
    EXPECT_EQ(SelectedSet(), (std::set<Element*>{rect, group}));
}

TEST_F(LassoToolTest, APlacedImageHalfInsideIsTakenOnlyWhenContactSensitive) {
    // The 37 x 23 test TIFF with its bottom-left corner at (40, 30).
    std::ifstream in(std::string(IW_TEST_DATA_DIR) + "/tiff-strips/rgb-lzw-predictor.tif", std::ios::binary);
    const std::vector<uint8_t> tiff{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(tiff.empty());
    OPtr<ImageImport> made(NewImageImport());
    made->InitAttrs(nullptr, nullptr, false);
    OPtr<DataList> data(NewDataList(0));
    BlobWriteBytes(data.get(), 0, static_cast<int32_t>(tiff.size()), tiff.data());
    made->SetData(data.get());
    made->PurgeData(true);
    FixedMatrix m = kIdentityMatrix;
    MtxSetTranslate(m, F(40), F(30));
    made->SetMatrix(m);
    made->InvalidateBBox();
    Element* image = Add(made.get());
    const std::vector<std::pair<double, double>> half = {{30, 20}, {60, 20}, {60, 60}, {30, 60}};
    for (bool contact : {false, true}) {
        SetPrefByName("LassoContactSensitive", contact ? "Yes" : "No");
        Lasso(half);
        EXPECT_EQ(SelectedSet(), contact ? std::set<Element*>{image} : std::set<Element*>{}) << contact;
    }
    SetPrefByName("LassoContactSensitive", "No");
    Lasso({{30, 20}, {90, 20}, {90, 60}, {30, 60}});
    EXPECT_EQ(SelectedSet(), (std::set<Element*>{image})) << "wholly inside";
}

TEST_F(LassoToolTest, AnEllipseInsideTheOutlineIsTakenThoughItsBoxCornersAreNot) {
    Element* oval = Ellipse(60, 60, 100, 100);
    // A 32-gon of radius 22 round the centre: the ellipse (radius 20) lies
    // inside, its box corners (28 away) do not.
    Lasso(Circle(80, 80, 22, 32));
    EXPECT_EQ(SelectedSet(), (std::set<Element*>{oval}));
    // Radius 18: the ellipse sticks out.
    Lasso(Circle(80, 80, 18, 32));
    EXPECT_TRUE(Selected().empty());
}

TEST_F(LassoToolTest, ALassoRoundSomePointsOfAPathSelectsJustThosePointsAlsoInsideAGroupWithAlt) {
    Path* p = RectPath(20, 20, 80, 80);
    // Round the two left corners only.
    Lasso({{10, 10}, {40, 10}, {40, 90}, {10, 90}});
    EXPECT_EQ(SelectedSet(), (std::set<Element*>{p}));
    std::vector<int16_t> chosen = SelectedPoints(p);
    ASSERT_EQ(chosen.size(), 2u);
    for (int16_t i : chosen) {
        PathPoint point;
        p->AccessPoint(i, &point, true);
        EXPECT_EQ(point.anchor.x, F(20));
    }
    // Inside a group: without Alt the group is not taken (its box is half
    // outside); with Alt the member path and its two points are.
    Path* member = NewFilledPath(120, 20, 180, 80);
    Element* other = NewFilledPath(200, 20, 220, 40);
    Element* group = GroupOf({member, other}, false);
    Lasso({{110, 10}, {140, 10}, {140, 90}, {110, 90}});
    EXPECT_TRUE(Selected().empty());
    (void)group;
    Lasso({{110, 10}, {140, 10}, {140, 90}, {110, 90}}, kModAlt);
    EXPECT_EQ(SelectedSet(), (std::set<Element*>{member}));
    EXPECT_EQ(SelectedPoints(member).size(), 2u);
}

TEST_F(LassoToolTest, CtrlReplacesTheLastPointSoTheOutlineFollowsStraightSegments) {
    LassoTool* lasso = GetLassoTool();
    app->keyWord = 0;
    lasso->TrackBegin(F(10), F(10), doc.get(), 1, view.get());
    lasso->TrackMove(F(30), F(10), doc.get());
    lasso->TrackMove(F(50), F(10), doc.get());
    // With Ctrl the last point follows the pointer: the segment from the
    // point before it is straight, whatever way the pointer took.
    app->keyWord = kModCtrl;
    for (double y = 12; y <= 50; y += 2)
        lasso->TrackMove(F(50 + (y - 30) * (y - 30) / 20), F(y), doc.get());
    lasso->TrackMove(F(50), F(50), doc.get());
    ASSERT_NE(lasso->GetLassoPath(), nullptr);
    EXPECT_EQ(lasso->GetLassoPath()->GetPointCount(), 3) << "the press, (30, 10) and the last Ctrl point";
    PathPoint last;
    lasso->GetLassoPath()->AccessPoint(2, &last, true);
    EXPECT_EQ(last.anchor, (FixedPoint{F(50), F(50)}));
    // Without Ctrl the points are kept again.
    app->keyWord = 0;
    lasso->TrackMove(F(10), F(50), doc.get());
    lasso->TrackMove(F(5), F(30), doc.get());
    EXPECT_EQ(lasso->GetLassoPath()->GetPointCount(), 5);
    lasso->TrackCleanup();
    EXPECT_EQ(lasso->GetLassoPath(), nullptr);
}

TEST_F(LassoToolTest, ShiftAddsPointsToASelectedPathAndTakesEnclosedShapesOut) {
    Path* p = RectPath(20, 20, 80, 80);
    Element* r = Rect(100, 20, 120, 40);
    Lasso({{10, 10}, {40, 10}, {40, 90}, {10, 90}});
    ASSERT_EQ(SelectedPoints(p).size(), 2u);
    Lasso({{90, 10}, {130, 10}, {130, 50}, {90, 50}}, kModShift);
    EXPECT_EQ(SelectedSet(), (std::set<Element*>{p, r})) << "Shift adds";
    // Round the right corners of the path and the rectangle again: the path
    // stays selected and gains its points, the rectangle goes.
    Lasso({{60, 10}, {130, 10}, {130, 90}, {60, 90}}, kModShift);
    EXPECT_EQ(SelectedSet(), (std::set<Element*>{p}));
    EXPECT_EQ(SelectedPoints(p).size(), 4u);
}

// Seeded scenes of rectangles, ellipses' stand-in rectangles and rectangle
// paths under star-shaped lassos: a rectangle is taken when GEOS finds it
// within the lasso (or intersecting it, contact sensitive); a path when one
// of its corners lies within, with exactly those corners selected.
TEST_F(LassoToolTest, GeneratedLassosSelectWhatGeosFindsWithinOrIntersecting) {
    GEOSContextHandle_t geos = GEOS_init_r();
    auto ring = [&](const std::vector<std::pair<double, double>>& pts) {
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(geos, static_cast<unsigned>(pts.size() + 1), 2);
        for (unsigned i = 0; i <= pts.size(); ++i) {
            const auto& p = pts[i % pts.size()];
            GEOSCoordSeq_setXY_r(geos, seq, i, p.first, p.second);
        }
        return GEOSGeom_createPolygon_r(geos, GEOSGeom_createLinearRing_r(geos, seq), nullptr, 0);
    };
    auto boxOf = [&](const FixedRect& b) {
        return ring({{D(b.x0), D(b.y0)}, {D(b.x1), D(b.y0)}, {D(b.x1), D(b.y1)}, {D(b.x0), D(b.y1)}});
    };
    test::SplitMix rng(0x1a550);
    struct Item {
        Element* element;
        GEOSGeometry* shape;
        bool path;
    };
    std::vector<Item> items;
    for (int i = 0; i < 150; ++i) {
        const double x = rng.Real(0, 600) + 1.0 / 3, y = rng.Real(0, 600) + 1.0 / 3;
        const double w = rng.Real(2, 30), h = rng.Real(2, 30);
        const bool path = i % 3 == 0;
        Element* e = path ? static_cast<Element*>(RectPath(x, y, x + w, y + h)) : Rect(x, y, x + w, y + h);
        FixedRect box{};
        e->GetBBox(0, &box);
        items.push_back({e, boxOf(box), path});
    }
    for (int round = 0; round < 10; ++round) {
        const bool contact = round % 2 == 1;
        SCOPED_TRACE(::testing::Message() << "round " << round << (contact ? " contact" : " within"));
        SetPrefByName("LassoContactSensitive", contact ? "Yes" : "No");
        // A star-shaped outline: sorted angles, random radii, no crossings.
        const double cx = rng.Real(100, 500), cy = rng.Real(100, 500);
        const int n = 8 + static_cast<int>(rng.Next() % 40);
        std::vector<std::pair<double, double>> pts;
        for (int k = 0; k < n; ++k) {
            const double a = 2 * M_PI * (k + rng.Real(0.1, 0.9)) / n;
            const double r = rng.Real(60, 250);
            pts.emplace_back(D(F(cx + r * std::cos(a))), D(F(cy + r * std::sin(a))));
        }
        Lasso(pts);
        GEOSGeometry* lasso = ring(pts);
        std::set<Element*> expected;
        std::set<std::pair<Element*, int16_t>> expectedPoints, points;
        for (const Item& item : items) {
            if (item.path) {
                auto* p = static_cast<Path*>(item.element);
                bool any = false;
                for (int16_t i = 0; i < p->GetPointCount(); ++i) {
                    PathPoint point;
                    p->AccessPoint(i, &point, true);
                    GEOSGeometry* g = GEOSGeom_createPointFromXY_r(geos, D(point.anchor.x), D(point.anchor.y));
                    if (GEOSWithin_r(geos, g, lasso) == 1) {
                        any = true;
                        expectedPoints.insert({p, i});
                    }
                    GEOSGeom_destroy_r(geos, g);
                    if (point.marks & kPointSelected)
                        points.insert({p, i});
                }
                if (any || (contact && GEOSIntersects_r(geos, item.shape, lasso) == 1))
                    expected.insert(p);
                continue;
            }
            if (contact ? GEOSIntersects_r(geos, item.shape, lasso) == 1 : GEOSWithin_r(geos, item.shape, lasso) == 1)
                expected.insert(item.element);
        }
        GEOSGeom_destroy_r(geos, lasso);
        EXPECT_EQ(SelectedSet(), expected);
        EXPECT_EQ(points, expectedPoints);
    }
    for (Item& item : items)
        GEOSGeom_destroy_r(geos, item.shape);
    GEOS_finish_r(geos);
}

}  // namespace
}  // namespace iw::tooltest
