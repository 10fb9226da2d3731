// The line and polygon tools: drags fed as the view feeds them make one
// path each as one command; the polygon's vertices are checked against
// cos/sin in double precision, the star's inner radius against the regular
// star polygon's, the line's ends against the centred and constrained
// rules.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Core/Db/Command.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DocManSnap.h"
#include "Core/Db/Pages.h"
#include "Core/Db/PerspectiveGrid.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/MApp.h"
#include "support/SplitMix.h"
#include "tests/tools/ToolTestSupport.h"
#include "tools/LineTool.h"
#include "tools/NGonTool.h"
#include "tools/PerspectivePointSnap.h"
#include "tools/PointTool.h"

namespace iw::tooltest {
namespace {

constexpr double kDeg = M_PI / 180.0;

class LineNGonToolTest : public ToolTest {
protected:
    // The tool takes these options from the preferences, as text. A sharpness of -1 asks for the
    // automatic star ratio.
    void Options(const char* sides, const char* stars, const char* sharpness) {
        SetPrefByName("NGonToolNumberOfSides", sides);
        SetPrefByName("NGonToolMakeStars", stars);
        SetPrefByName("NGonToolStarPointSharpness", sharpness);
    }
    // The newest element is the last in the layer, so this is the shape just drawn; null when the
    // layer is empty.
    Path* Last() const {
        const std::vector<Element*> elements = LayerElements();
        return elements.empty() ? nullptr : ObjectCast<Path>(elements.back());
    }
    MName* TopName() const {
        Command* top = doc->GetCommandStack()->Top();
        return top ? top->GetName() : nullptr;
    }
    static double Radius(const PathPoint& p, double cx, double cy) {
        return std::hypot(D(p.anchor.x) - cx, D(p.anchor.y) - cy);
    }
    // Runs from -180 to 180 degrees, so wanted angles have to be given in that range.
    static double Angle(const PathPoint& p, double cx, double cy) {
        return std::atan2(D(p.anchor.y) - cy, D(p.anchor.x) - cx) / kDeg;
    }
};

// The unit shape against cos/sin in double: every vertex within 1/65536.
TEST_F(LineNGonToolTest, UnitVerticesMatchCosAndSin) {
    for (const bool star : {false, true}) {
        for (int n = 3; n <= 40; ++n) {
            SCOPED_TRACE(n);
            PolygonOptions options;
            options.sides = int16_t(n);
            options.star = star;
            options.sharpness = F(0.5);
            OPtr<Path> shape = NGonTool::MakeUnitShape(options, nullptr);
            // A star has an inner vertex after each outer one, so twice the points: 5 sides give
            // 10.
            const int k = star ? 2 * n : n;
            ASSERT_EQ(shape->GetPointCount(), k);
            EXPECT_TRUE(shape->IsClosed());
            EXPECT_FALSE(shape->IsEvenOdd());
            // The step is cut to 16.16 here too, and not taken exactly. For 7 points 360/7 becomes
            // 3370422/65536, and for many points the lost fraction, added up over the steps, could
            // exceed the tolerance of 1/65536.
            const double step = D((360 * kFixedOne) / k);
            for (int i = 0; i < k; ++i) {
                const PathPoint& p = shape->Points()[i];
                // Odd indexes are the inner vertices of a star, at the sharpness of 0.5. The minus
                // in the angle below makes the vertices run towards falling angles.
                const double r = (star && (i & 1)) ? 0.5 : 1.0;
                const double a = -i * step * kDeg;
                EXPECT_NEAR(D(p.anchor.x), r * std::cos(a), 1.0 / 65536) << i;
                EXPECT_NEAR(D(p.anchor.y), r * std::sin(a), 1.0 / 65536) << i;
                EXPECT_EQ(p.in, p.anchor);
                EXPECT_EQ(p.out, p.anchor);
                EXPECT_EQ(p.kind, 0);
                EXPECT_EQ(p.handleModes, kHandlesFixed);
            }
        }
    }
}

TEST_F(LineNGonToolTest, SidesAndSharpnessFollowThePreferences) {
    // The inner radius of a regular star is cos(2*pi/n) / cos(pi/n): 0.309 / 0.809 = 0.382 for
    // five points. For three points it would be -0.5 / 0.5 = -1, which is no radius, and the cases
    // expect the five-point ratio there.
    const double ratio5 = std::cos(72 * kDeg) / std::cos(36 * kDeg);
    struct Case {
        const char* label;
        const char *sides, *stars, *sharpness;
        int points;
        double inner;  // relative to the outer radius; 1 for a polygon
    } cases[] = {
        {"two sides draw a triangle", "2", "No", "-1.0", 3, 1},
        {"the default hexagon", "6", "No", "-1.0", 6, 1},
        {"a five-point automatic star", "5", "Yes", "-1.0", 10, ratio5},
        {"a three-point automatic star uses the five-point ratio", "3", "Yes", "-1.0", 6, ratio5},
        {"a seven-point automatic star", "7", "Yes", "-1", 14,
         std::cos(2 * M_PI / 7) / std::cos(M_PI / 7)},
        {"a star's sharpness above 1 is 1", "5", "Yes", "1.5", 10, 1},
        {"a manual sharpness", "6", "Yes", "0.25", 12, 0.25},
        {"a polygon ignores the sharpness", "5", "No", "0.25", 5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Options(c.sides, c.stars, c.sharpness);
        // A drag of 50 to the right gives an outer radius of 50 with the first vertex on the drag,
        // so odd points are the inner ones.
        Drag(GetNGonTool(), {{F(100), F(100)}, {F(150), F(100)}});
        Path* path = Last();
        ASSERT_NE(path, nullptr);
        ASSERT_EQ(path->GetPointCount(), c.points);
        for (int i = 0; i < c.points; ++i) {
            const double want = (i & 1) && c.inner != 1 ? 50 * c.inner : 50;
            // The allowed error grows with the radius: 4/65536 per unit comes to about 0.003 at
            // 50.
            EXPECT_NEAR(Radius(path->Points()[i], 100, 100), want, 4.0 / 65536 * 50) << i;
        }
        EXPECT_EQ(TopName(), CommandName(kPolygonCommandItem));
    }
    // About 0.382 for five points, within the 16.16 computation.
    EXPECT_NEAR(D(StarSharpness(5, -kFixedOne)), ratio5, 2.0 / 65536);
    EXPECT_NEAR(ratio5, 0.382, 0.001);
}

TEST_F(LineNGonToolTest, TheFirstVertexLiesOnTheDragDirection) {
    Options("5", "No", "-1.0");
    // A fixed seed repeats the same 30 drags on each run, so a round number in a failure message
    // can be reproduced.
    test::SplitMix rng(7);
    for (int round = 0; round < 30; ++round) {
        const double cx = double(rng.Next() % 400), cy = double(rng.Next() % 400);
        // At least 5, so that no round turns into a click without motion, which would create
        // nothing and leave Last on the round before.
        const double r = 5 + double(rng.Next() % 300);
        const double a = double(rng.Next() % 3600) / 10.0;
        const double px = cx + r * std::cos(a * kDeg), py = cy + r * std::sin(a * kDeg);
        Drag(GetNGonTool(), {{F(cx), F(cy)}, {F(px), F(py)}});
        Path* path = Last();
        ASSERT_NE(path, nullptr);
        ASSERT_EQ(path->GetPointCount(), 5);
        // Radius and angle are taken again from the coordinates after rounding to 16.16, because
        // those are what the tool receives.
        const double rr = std::hypot(D(F(px)) - D(F(cx)), D(F(py)) - D(F(cy)));
        const double base = std::atan2(D(F(py)) - D(F(cy)), D(F(px)) - D(F(cx)));
        for (int i = 0; i < 5; ++i) {
            // Vertex i at the drag angle minus i steps of 72 degrees; the
            // 16.16 sine and cosine are good to about 1/65536 per unit of
            // radius.
            const double ai = base - i * 72 * kDeg;
            const double tol = (rr + 2) * 3.0 / 65536;
            EXPECT_NEAR(D(path->Points()[i].anchor.x), D(F(cx)) + rr * std::cos(ai), tol) << round << "/" << i;
            EXPECT_NEAR(D(path->Points()[i].anchor.y), D(F(cy)) + rr * std::sin(ai), tol) << round << "/" << i;
        }
    }
    // A drag to the right: a vertex straight right of the centre.
    Drag(GetNGonTool(), {{F(100), F(100)}, {F(160), F(100)}});
    EXPECT_NEAR(D(Last()->Points()[0].anchor.x), 160, 1e-3);
    EXPECT_NEAR(D(Last()->Points()[0].anchor.y), 100, 1e-3);
}

TEST_F(LineNGonToolTest, ShiftTurnsInStepsFromTheConstrainAngle) {
    // The step in these cases is 90 degrees over the number of sides, for the star as well: 15 for
    // six, 18 for five. 22/15 = 1.47 rounds to one step and 23/15 = 1.53 to two; 37/15 = 2.47
    // gives 30 and 28/18 = 1.56 gives 36.
    struct Case {
        const char* label;
        const char *sides, *stars, *constrain;
        double drag, want;
    } cases[] = {
        {"hexagon: 15-degree steps", "6", "No", "0", 22, 15},
        {"hexagon: up to the next step", "6", "No", "0", 23, 30},
        // The step is rounded from the drag's own angle, then the constrain
        // angle is added: 12 degrees rounds to one step of 15, turned to 25.
        {"hexagon with a constrain angle of 10: the step, then the turn", "6", "No", "10", 12, 25},
        {"hexagon with a constrain angle of 10, below half a step", "6", "No", "10", 5, 10},
        {"hexagon with a constrain angle of 10, the next step", "6", "No", "10", 23, 40},
        {"six-point star: 15-degree steps", "6", "Yes", "0", 37, 30},
        {"pentagon: 18-degree steps", "5", "No", "0", 28, 36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Options(c.sides, c.stars, "-1.0");
        // Set again in each round, so the 10 degrees of one case do not carry over into the next.
        OPtr<MString> angle(NewMString(c.constrain));
        doc->SetCurrent("ConstrainAngle", angle.get());
        const double r = 80;
        Drag(GetNGonTool(), {{F(200), F(200)}, {F(200 + r * std::cos(c.drag * kDeg)), F(200 + r * std::sin(c.drag * kDeg))}},
             kModShift);
        Path* path = Last();
        ASSERT_NE(path, nullptr);
        EXPECT_NEAR(Angle(path->Points()[0], 200, 200), c.want, 0.01);
    }
}

TEST_F(LineNGonToolTest, AClickWithoutMotionCreatesNothing) {
    // Compared with the top afterwards, so a command recorded without a visible element is noticed
    // as well.
    Command* top = doc->GetCommandStack()->Top();
    Click(GetNGonTool(), {F(50), F(50)});
    Click(GetLineTool(), {F(50), F(50)});
    // This drag does move, but ends on the press point; a line of no length is dropped just like a
    // click.
    Drag(GetLineTool(), {{F(50), F(50)}, {F(90), F(70)}, {F(50), F(50)}});
    EXPECT_TRUE(LayerElements().empty());
    EXPECT_EQ(doc->GetCommandStack()->Top(), top);
    EXPECT_EQ(GetNGonTool()->GetShape(), nullptr) << "the shape goes at the release";
}

TEST_F(LineNGonToolTest, LineEndsFollowAltAndShift) {
    struct Case {
        const char* label;
        double sx, sy, cx, cy;
        uint16_t keys;
        // Wanted ends, first and second point. With Alt the first is the release mirrored about
        // the press: 100 - 30 = 70 and 100 + 20 = 120. Shift acts before that: an offset of 40, 5
        // becomes 40, 0, and the mirror gives 60 and 140. On the diagonal the longer span counts,
        // so 60, 50 becomes 60, 60.
        double ax, ay, bx, by;
    } cases[] = {
        {"plain", 10, 20, 110, 70, 0, 10, 20, 110, 70},
        {"plain, up and left", 110, 70, 10, 20, 0, 110, 70, 10, 20},
        {"Alt: centred on the press", 100, 100, 130, 80, kModAlt, 70, 120, 130, 80},
        {"Shift: horizontal", 10, 10, 110, 25, kModShift, 10, 10, 110, 10},
        {"Shift: vertical", 10, 10, 15, -90, kModShift, 10, 10, 10, -90},
        {"Shift: diagonal", 10, 10, 70, 60, kModShift, 10, 10, 70, 70},
        {"Shift and Alt: centred horizontal", 100, 100, 140, 105, kModShift | kModAlt, 60, 100, 140, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Drag(GetLineTool(), {{F(c.sx), F(c.sy)}, {F(c.cx), F(c.cy)}}, c.keys);
        Path* path = Last();
        ASSERT_NE(path, nullptr);
        ASSERT_EQ(path->GetPointCount(), 2);
        EXPECT_FALSE(path->IsClosed());
        EXPECT_NEAR(D(path->Points()[0].anchor.x), c.ax, 1e-4);
        EXPECT_NEAR(D(path->Points()[0].anchor.y), c.ay, 1e-4);
        EXPECT_NEAR(D(path->Points()[1].anchor.x), c.bx, 1e-4);
        EXPECT_NEAR(D(path->Points()[1].anchor.y), c.by, 1e-4);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(path->Points()[i].in, path->Points()[i].anchor);
            EXPECT_EQ(path->Points()[i].out, path->Points()[i].anchor);
        }
        EXPECT_EQ(TopName(), CommandName(kLineCommandItem));
    }
    // One undo takes back the last line only.
    const size_t before = LayerElements().size();
    doc->UndoCommand();
    EXPECT_EQ(LayerElements().size(), before - 1);
}

// With the perspective grid shown and "SnapToGrid" on, the pen and the
// line put their points on the grid's intersections (where the grid's own
// line cache puts the same point); with "SnapToGrid" off they do not.
TEST_F(LineNGonToolTest, PenAndLinePointsGoOntoThePerspectiveGrid) {
    uint8_t shown = 1;
    doc->AccessBlock()->AccessGridShown(&shown, 0);
    PerspectiveGrid* grid = doc->GetActivePerspectiveGrid();
    ASSERT_NE(grid, nullptr);
    Object* page = doc->GetValue("CurrentPage");
    // Without a current page the first of the list is used, and failing that a page of 612 by 792.
    // The rectangle feeds the geometry, so it has to be the one the tools work with for the points
    // to agree.
    if (!page)
        if (auto* pages = ObjectCast<MList>(doc->GetValue("PageList")); pages && pages->Count() > 0)
            page = pages->At(0);
    const FixedRect pageRect = page ? PageGetRect(page) : FixedRect{0, 0, F(612), F(792)};
    PageGridRec geometry;
    grid->GetGeometry(pageRect, &geometry);
    // A point on a floor line, a little off it.
    GridLineCache& cache = EnsureGridLineCache(geometry, F(3));
    ASSERT_FALSE(cache.floorA.empty());
    // Halfway across the page and 1 unit off a floor line from the middle of the cache, well
    // inside the snap distance of 3.
    const FixedPoint near{(pageRect.x0 + pageRect.x1) / 2, cache.floorA[cache.floorA.size() / 2].y + F(1)};
    FixedPoint want = near;
    // The expected point comes from the cache itself. The next check makes sure it differs from
    // near, or the comparisons further down would pass without any snapping.
    ASSERT_TRUE(cache.Snap(&want));
    ASSERT_FALSE(want == near);

    OPtr<MString> no(NewMString("No")), yes(NewMString("Yes"));
    doc->SetValue("SnapToGrid", no.get());
    FixedPoint unchanged = near;
    // The counterpart of the checks below: with the setting off, the same point is refused and
    // left as it was.
    EXPECT_FALSE(SnapToPerspectiveGrid(doc.get(), &unchanged, F(3)));
    EXPECT_EQ(unchanged, near);

    doc->SetValue("SnapToGrid", yes.get());
    PointTool* pen = GetPointTool();
    pen->Hover(near.x, near.y, doc.get(), view.get(), nullptr);
    Click(pen, near);
    Path* path = Last();
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->Points()[0].anchor, want);
    doc->SetSelection(nullptr, true);
    // The line's far end, with Shift: the grid's point is kept as it is.
    Drag(GetLineTool(), {{F(10), F(10)}, near}, kModShift);
    path = Last();
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->Points()[1].anchor, want);
}

TEST_F(LineNGonToolTest, ToolsComeFromTheirCommandsAndShowTheCentreCursorWithAlt) {
    EXPECT_EQ(GetToolForCommand(626), GetLineTool());
    EXPECT_EQ(GetToolForCommand(624), GetNGonTool());
    EXPECT_EQ(GetLineTool()->GetToolCmdId(), 626);
    EXPECT_EQ(GetNGonTool()->GetToolCmdId(), 624);
    LineTool* line = GetLineTool();
    // Hover goes by the keys held in keyWord, so it has to be set first.
    app->keyWord = kModAlt;
    line->Hover(F(10), F(10), doc.get(), view.get(), nullptr);
    EXPECT_NE(line->GetTrackCursor(), nullptr);
    app->keyWord = 0;
    // This call lets the tool notice the released key without another mouse move; the track cursor
    // goes and GetCursor falls back to the default.
    line->ModifiersChanged();
    EXPECT_EQ(line->GetTrackCursor(), nullptr);
    EXPECT_EQ(line->GetCursor(), line->GetDefaultCursor());
}

}  // namespace
}  // namespace iw::tooltest
