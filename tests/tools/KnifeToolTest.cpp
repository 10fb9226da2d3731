// The knife: drags fed as the view feeds them cut the selected closed shapes
// into closed pieces ("KnifeIsClosed", or the right button) whose areas on
// each side of the cut match GEOS's intersections of the shape with the two
// half-planes of the cut line (seeded generated star-shaped polygons), or
// into open paths; with "KnifeIsIW" off the cut is the straight line from
// the press to the release whatever the pointer did; "KnifeWidth" below 0.5
// is 0; a click splits a selected path at the point, off every path nothing.
#include <gtest/gtest.h>

#include <geos_c.h>

#include <cmath>
#include <vector>

#include "Core/Db/Command.h"
#include "Core/Db/CommandStack.h"
#include "Win/Framework/MApp.h"
#include "support/SplitMix.h"
#include "tests/tools/PencilGeometry.h"
#include "tests/tools/ToolTestSupport.h"
#include "tools/KnifeTool.h"

namespace iw::tooltest {
namespace {

class KnifeTest : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        knife = GetKnifeTool();
        geos = GEOS_init_r();
    }
    void TearDown() override {
        GEOS_finish_r(geos);
        ToolTest::TearDown();
    }
    CommandStack* Stack() const { return doc->GetCommandStack(); }
    void Select(std::vector<Element*> elements) {
        OPtr<MList> list(NewMList(classid::kElement));
        for (Element* e : elements)
            list->Append(e);
        doc->SetSelection(list.get(), true);
    }
    // A closed path of straight segments through the corners, selected.
    Path* Polygon(const std::vector<DPoint>& corners) {
        OPtr<Path> path(NewPath());
        path->SetupTrack(nullptr, nullptr, doc->GetDefaultContainer(), true, 0, nullptr);
        for (size_t i = 0; i < corners.size(); ++i) {
            PathPoint p;
            p.kind = 0;
            p.handleModes = 27;
            p.anchor = p.in = p.out = FixedPoint{F(corners[i].x), F(corners[i].y)};
            path->InsertPoint(static_cast<int16_t>(i), p, false);
        }
        Element* e = Add(path.get());
        Select({e});
        return static_cast<Path*>(e);
    }
    GEOSGeometry* GeosPolygon(const std::vector<DPoint>& ring) {
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(geos, static_cast<unsigned>(ring.size() + 1), 2);
        for (unsigned i = 0; i <= ring.size(); ++i)
            GEOSCoordSeq_setXY_r(geos, seq, i, ring[i % ring.size()].x, ring[i % ring.size()].y);
        return GEOSGeom_createPolygon_r(geos, GEOSGeom_createLinearRing_r(geos, seq), nullptr, 0);
    }
    // The area of the shape on the left (side > 0) or right of the line a-b,
    // from GEOS: the shape intersected with a large half-plane polygon.
    double GeosSideArea(const std::vector<DPoint>& shape, DPoint a, DPoint b, int side) {
        const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
        const double ux = dx / len * 5000, uy = dy / len * 5000;
        const double nx = -uy * side, ny = ux * side;
        const std::vector<DPoint> half{{a.x - ux, a.y - uy}, {a.x + ux, a.y + uy},
                                       {a.x + ux + nx, a.y + uy + ny}, {a.x - ux + nx, a.y - uy + ny}};
        GEOSGeometry* g = GeosPolygon(shape);
        GEOSGeometry* h = GeosPolygon(half);
        GEOSGeometry* cut = GEOSIntersection_r(geos, g, h);
        double area = 0;
        GEOSArea_r(geos, cut, &area);
        GEOSGeom_destroy_r(geos, cut);
        GEOSGeom_destroy_r(geos, h);
        GEOSGeom_destroy_r(geos, g);
        return area;
    }

    KnifeTool* knife = nullptr;
    GEOSContextHandle_t geos = nullptr;
};

int SideOf(DPoint p, DPoint a, DPoint b) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) > 0 ? 1 : -1;
}

DPoint Centroid(const std::vector<DPoint>& ring) {
    double x = 0, y = 0;
    for (const DPoint& p : ring)
        x += p.x, y += p.y;
    return {x / ring.size(), y / ring.size()};
}

// A star-shaped polygon around (cx, cy): never self-crossing.
std::vector<DPoint> StarShape(test::SplitMix& rng, double cx, double cy) {
    const int n = 5 + static_cast<int>(rng.Real(0, 8));
    std::vector<DPoint> pts;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * (i + rng.Real(0.1, 0.9)) / n;
        const double r = rng.Real(60, 150);
        pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return pts;
}

TEST_F(KnifeTest, ClosedCutsDivideShapesAsGeosDividesThemAlongTheLine) {
    test::SplitMix rng(0x86c);
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        // Straight cuts, so that the cut line is known exactly; the pointer
        // wanders on the way.
        SetPrefByName("KnifeIsIW", "No");
        SetPrefByName("KnifeIsClosed", "Yes");
        const std::vector<DPoint> shape = StarShape(rng, 400, 300);
        Polygon(shape);
        const double angle = rng.Real(0, M_PI);
        const DPoint through{400 + rng.Real(-20, 20), 300 + rng.Real(-20, 20)};
        const DPoint a{through.x - 260 * std::cos(angle), through.y - 260 * std::sin(angle)};
        const DPoint b{through.x + 260 * std::cos(angle), through.y + 260 * std::sin(angle)};
        Drag(knife, {{F(a.x), F(a.y)}, {F(through.x + 40), F(through.y - 70)}, {F(b.x), F(b.y)}});
        const double left = GeosSideArea(shape, a, b, 1), right = GeosSideArea(shape, a, b, -1);
        double gotLeft = 0, gotRight = 0;
        std::vector<Element*> pieces = LayerElements();
        ASSERT_GE(pieces.size(), 2u);
        for (Element* e : pieces) {
            auto* piece = ObjectCast<Path>(e);
            ASSERT_NE(piece, nullptr);
            EXPECT_TRUE(piece->IsClosed());
            const std::vector<DPoint> ring = Flatten(piece, 8);
            (SideOf(Centroid(ring), a, b) > 0 ? gotLeft : gotRight) += ShoelaceArea(ring);
        }
        EXPECT_NEAR(gotLeft, left, 0.005 * (left + right));
        EXPECT_NEAR(gotRight, right, 0.005 * (left + right));
        // One command takes the cut back.
        doc->UndoCommand();
        ASSERT_EQ(LayerElements().size(), 1u);
        doc->RemoveElement(LayerElements()[0], false, false);
    }
}

TEST_F(KnifeTest, WithoutClosedCutsAClosedShapeSplitsIntoOpenPaths) {
    SetPrefByName("KnifeIsIW", "Yes");
    SetPrefByName("KnifeIsClosed", "No");
    const std::vector<DPoint> square{{100, 100}, {300, 100}, {300, 300}, {100, 300}};
    Polygon(square);
    std::vector<FixedPoint> pts;
    for (int x = 50; x <= 350; x += 5)
        pts.push_back({F(x), F(200)});
    Drag(knife, pts);
    std::vector<Element*> pieces = LayerElements();
    ASSERT_EQ(pieces.size(), 2u);
    for (Element* e : pieces) {
        auto* piece = ObjectCast<Path>(e);
        ASSERT_NE(piece, nullptr);
        EXPECT_FALSE(piece->IsClosed());
    }
    // Every corner lies on one of the open pieces.
    for (const DPoint& c : square) {
        double best = 1e9;
        for (Element* e : pieces)
            best = std::min(best, PolylineDistance(c, Flatten(static_cast<Path*>(e))));
        EXPECT_LT(best, 0.5);
    }
}

TEST_F(KnifeTest, TheRightButtonAtTheReleaseCutsClosedPieces) {
    SetPrefByName("KnifeIsIW", "No");
    SetPrefByName("KnifeIsClosed", "No");
    Polygon({{100, 100}, {300, 100}, {300, 300}, {100, 300}});
    Drag(knife, {{F(200), F(50)}, {F(200), F(350)}}, kModRightButton);
    std::vector<Element*> pieces = LayerElements();
    ASSERT_EQ(pieces.size(), 2u);
    for (Element* e : pieces) {
        EXPECT_TRUE(e->IsClosed());
        EXPECT_NEAR(ShoelaceArea(Flatten(static_cast<Path*>(e), 8)), 20000, 100);
    }
}

TEST_F(KnifeTest, WithoutFreeDrawingTheCutIsTheLineFromPressToRelease) {
    SetPrefByName("KnifeIsIW", "No");
    SetPrefByName("KnifeIsClosed", "Yes");
    const std::vector<DPoint> square{{100, 100}, {300, 100}, {300, 300}, {100, 300}};
    Polygon(square);
    // The pointer wanders far below and back; the cut runs from (50, 150)
    // to (350, 250).
    Drag(knife, {{F(50), F(150)}, {F(120), F(400)}, {F(250), F(380)}, {F(200), F(20)}, {F(350), F(250)}});
    EXPECT_TRUE(knife->Straight());
    const DPoint a{50, 150}, b{350, 250};
    double gotLeft = 0, gotRight = 0;
    ASSERT_EQ(LayerElements().size(), 2u);
    for (Element* e : LayerElements()) {
        EXPECT_TRUE(e->IsClosed());
        const std::vector<DPoint> ring = Flatten(static_cast<Path*>(e), 8);
        (SideOf(Centroid(ring), a, b) > 0 ? gotLeft : gotRight) += ShoelaceArea(ring);
    }
    EXPECT_NEAR(gotLeft, GeosSideArea(square, a, b, 1), 200);
    EXPECT_NEAR(gotRight, GeosSideArea(square, a, b, -1), 200);
}

TEST_F(KnifeTest, AWidthBelowOneHalfCutsAsNoWidth) {
    const struct {
        const char* width;
        double expected;
    } cases[] = {{"0", 0}, {"0.4", 0}, {"0.49", 0}, {"0.5", 0.5}, {"2", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        SetPrefByName("KnifeWidth", c.width);
        Polygon({{100, 100}, {300, 100}, {300, 300}, {100, 300}});
        SetPrefByName("KnifeIsIW", "No");
        SetPrefByName("KnifeIsClosed", "Yes");
        Drag(knife, {{F(200), F(50)}, {F(200), F(350)}});
        EXPECT_NEAR(D(knife->CutWidth()), c.expected, 1e-4);
        if (c.expected == 0) {
            ASSERT_EQ(LayerElements().size(), 2u);
            for (Element* e : LayerElements()) {
                EXPECT_TRUE(e->IsClosed());
                EXPECT_NEAR(ShoelaceArea(Flatten(static_cast<Path*>(e), 8)), 20000, 100);
            }
        }
        for (Element* e : LayerElements())
            doc->RemoveElement(e, false, false);
    }
}

TEST_F(KnifeTest, AClickSplitsASelectedPathAtThePointAndOffItNothing) {
    Path* square = Polygon({{100, 100}, {300, 100}, {300, 300}, {100, 300}});
    Command* top = Stack()->Top();
    // Ten pixels off the outline: nothing.
    Click(knife, {F(200), F(110)});
    EXPECT_EQ(Stack()->Top(), top);
    ASSERT_EQ(LayerElements().size(), 1u);
    EXPECT_EQ(LayerElements()[0], square);
    EXPECT_TRUE(knife->IsClick());
    // Within the pick distance of the top edge: the square opens there.
    Click(knife, {F(200), F(101)});
    EXPECT_NE(Stack()->Top(), top);
    ASSERT_EQ(LayerElements().size(), 1u);
    auto* opened = ObjectCast<Path>(LayerElements()[0]);
    ASSERT_NE(opened, nullptr);
    EXPECT_FALSE(opened->IsClosed());
    PathPoint first, last;
    opened->AccessPoint(0, &first, true);
    opened->AccessPoint(static_cast<int16_t>(opened->GetPointCount() - 1), &last, true);
    EXPECT_NEAR(D(first.anchor.x), 200, 0.5);
    EXPECT_NEAR(D(first.anchor.y), 100, 0.5);
    EXPECT_NEAR(D(last.anchor.x), 200, 0.5);
    EXPECT_NEAR(D(last.anchor.y), 100, 0.5);
}

TEST_F(KnifeTest, ADragTooShortToFitCutsNothing) {
    SetPrefByName("KnifeIsIW", "Yes");
    Path* square = Polygon({{100, 100}, {300, 100}, {300, 300}, {100, 300}});
    Command* top = Stack()->Top();
    // The motions stay within three pixels: one sample.
    Drag(knife, {{F(200), F(99)}, {F(201), F(100)}, {F(200), F(101)}});
    EXPECT_FALSE(knife->IsClick());
    EXPECT_EQ(knife->SampleCount(), 0) << "the buffer is freed at the clean-up";
    EXPECT_EQ(Stack()->Top(), top);
    ASSERT_EQ(LayerElements().size(), 1u);
    EXPECT_EQ(LayerElements()[0], square);
}

}  // namespace
}  // namespace iw::tooltest
