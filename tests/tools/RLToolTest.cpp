// The rectangle and ellipse tools: drags fed as the view feeds them make
// one element of the box the drag spans (Shift a square, Alt from the
// centre, the constrain angle rotating it about the press), with the
// document's attributes, as one command that one undo takes back; the box
// is checked against the same rules computed in double precision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/Command.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Db/Shapes.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Props/PropLst.h"
#include "Win/Framework/MCursor.h"
#include "support/SplitMix.h"
#include "tests/tools/ToolTestSupport.h"
#include "tools/RLTool.h"

namespace iw::tooltest {
namespace {

bool Same(const FixedRect& a, const FixedRect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

// Ordered so that x0 <= x1 and y0 <= y1 whatever the direction of the drag. The sides are doubles
// to keep 16.16 rounding out of the reference.
struct ExpectedRectBox {
    double x0, y0, x1, y1;
};

// The box of a drag from s to c: plain, square (both sides the larger
// extent, in the drag's direction on each axis) or from the centre, each
// side at least 1/256.
ExpectedRectBox ExpectedBox(double sx, double sy, double cx, double cy, bool square, bool centre) {
    double dx = cx - sx, dy = cy - sy;
    if (square) {
        // From (200, 200) to (40, 250) the extents are -160 and 50, so m is 160 and the box runs
        // from (40, 200) to (200, 360). An extent of exactly 0 counts as positive.
        const double m = std::max(std::abs(dx), std::abs(dy));
        dx = dx < 0 ? -m : m;
        dy = dy < 0 ? -m : m;
    }
    const double minSide = 1.0 / 256;
    if (centre) {
        // From the centre the minimum holds for each half, so the smallest box is 2/256 across.
        // The square was made before this, so Shift and Alt together give a square around the
        // press.
        const double hx = std::max(std::abs(dx), minSide), hy = std::max(std::abs(dy), minSide);
        return {sx - hx, sy - hy, sx + hx, sy + hy};
    }
    const double left = std::min(sx, sx + dx), top = std::min(sy, sy + dy);
    // Too thin a box keeps its left and top edges and grows to the right and down: a drag from 50
    // to 50.001 gives 50 to 50.00390625.
    return {left, top, std::max({sx, sx + dx, left + minSide}), std::max({sy, sy + dy, top + minSide})};
}

std::vector<FixedPoint> Corners(Element* e) {
    std::vector<FixedPoint> out;
    // The callback captures nothing, so the vector reaches it through the user pointer.
    e->ForEachPoint(nullptr, true,
                    [](Fixed x, Fixed y, void* user) -> int32_t {
                        auto* points = static_cast<std::vector<FixedPoint>*>(user);
                        // Points after the fourth are dropped, so a size of 4 means at least four
                        // points were reported.
                        if (points->size() < 4)
                            points->push_back({x, y});
                        return 0;
                    },
                    &out);
    return out;
}

// Whether p is one of the corners within the tolerance.
bool HasCorner(const std::vector<FixedPoint>& corners, double x, double y, double tolerance) {
    // Neither the order of the corners nor the one they start from matters, which a turned box
    // could change.
    for (const FixedPoint& c : corners)
        if (std::abs(D(c.x) - x) <= tolerance && std::abs(D(c.y) - y) <= tolerance)
            return true;
    return false;
}

class RLToolTest : public ToolTest {
protected:
    CommandStack* Stack() const { return doc->GetCommandStack(); }
    // The angle is stored in the document as text and stays for later drags, so a test wanting an
    // unturned box afterwards has to set "0" again.
    void SetAngle(const char* degrees) {
        OPtr<MString> angle(NewMString(degrees));
        doc->SetCurrent("ConstrainAngle", angle.get());
    }
};

TEST_F(RLToolTest, ADragMakesTheBoxItSpansUnderTheModifiers) {
    const struct {
        const char* label;
        double sx, sy, cx, cy;
        uint16_t keys;
    } cases[] = {
        {"plain", 100, 100, 300, 200, 0},
        {"up and to the left", 300, 200, 120, 150, 0},
        {"Shift: the larger extent", 100, 100, 160, 300, kModShift},
        {"Shift keeps the direction", 200, 200, 40, 250, kModShift},
        {"Alt: from the centre", 200, 200, 260, 170, kModAlt},
        {"Shift and Alt: a centred square", 200, 200, 230, 120, kModShift | kModAlt},
        {"under 1/256 across", 50, 50, 50.001, 90, 0},
        {"under 1/256 both ways from the centre", 50, 50, 50.001, 50.002, kModAlt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (const bool oval : {false, true}) {
            SCOPED_TRACE(oval ? "ellipse" : "rectangle");
            // The cast gives both branches the common type Tool*, which the conditional operator
            // cannot find between the two tool classes by itself.
            Tool* tool = oval ? static_cast<Tool*>(GetOvalTool()) : GetRectTool();
            // Elements pile up over the cases, so the count is taken relative to the one before
            // the drag, and the new element is expected last.
            const size_t before = LayerElements().size();
            Drag(tool, {{F(c.sx), F(c.sy)}, {F(c.cx), F(c.cy)}}, c.keys);
            const std::vector<Element*> after = LayerElements();
            ASSERT_EQ(after.size(), before + 1);
            Element* made = after.back();
            EXPECT_EQ(made->GetClassId(), oval ? classid::kOval : classid::kRectFigure);
            // The coordinates go through 16.16 and back, so the reference starts from the values
            // the tool was given. 50.001, for one, has no exact 16.16 form.
            const ExpectedRectBox want = ExpectedBox(D(F(c.sx)), D(F(c.sy)), D(F(c.cx)), D(F(c.cy)), c.keys & kModShift,
                                         c.keys & kModAlt);
            const FixedRect frame = static_cast<ShapeFigure*>(made)->GetFrame();
            // One unit in the last place of 16.16.
            const double tol = 1.0 / 65536;
            EXPECT_NEAR(D(frame.x0), want.x0, tol);
            EXPECT_NEAR(D(frame.y0), want.y0, tol);
            EXPECT_NEAR(D(frame.x1), want.x1, tol);
            EXPECT_NEAR(D(frame.y1), want.y1, tol);
        }
    }
}

TEST_F(RLToolTest, AClickWithoutMotionMakesNothingAndRecordsNoCommand) {
    for (Tool* tool : {static_cast<Tool*>(GetRectTool()), static_cast<Tool*>(GetOvalTool())}) {
        // May be null on an empty stack; comparing the pointer before and after works in both
        // cases.
        Command* top = Stack()->Top();
        Click(tool, {F(100), F(100)});
        // The pointer moves away and comes back to the press, so it is the final position that
        // decides, not whether there was motion on the way. This differs from the tiny drags
        // above, which do make an element.
        Drag(tool, {{F(100), F(100)}, {F(140), F(120)}, {F(100), F(100)}});
        EXPECT_TRUE(LayerElements().empty());
        EXPECT_EQ(Stack()->Top(), top);
    }
}

TEST_F(RLToolTest, OneUndoTakesBackExactlyTheNewElementUnderItsName) {
    // Stands in the layer before any drag, so an undo that took back too much would be noticed.
    Element* kept = Add(NewRectFigure(nullptr, nullptr, 0, 0, FixedRect{F(0), F(0), F(10), F(10)}, nullptr));
    const struct {
        Tool* tool;
        int32_t item;
    } cases[] = {{GetRectTool(), kRectangleCommandItem}, {GetOvalTool(), kEllipseCommandItem}};
    for (const auto& c : cases) {
        Drag(c.tool, {{F(50), F(50)}, {F(90), F(80)}});
        ASSERT_EQ(LayerElements().size(), 2u);
        Command* top = Stack()->Top();
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->GetName(), CommandName(c.item));
        doc->UndoCommand();
        ASSERT_EQ(LayerElements().size(), 1u);
        EXPECT_EQ(LayerElements()[0], kept);
        doc->RedoCommand();
        EXPECT_EQ(LayerElements().size(), 2u);
        // Leaves just the kept element again, which the next case needs for its count of 2.
        doc->UndoCommand();
    }
    EXPECT_EQ(CommandName(kRectangleCommandItem)->GetText(), "Rectangle");
    EXPECT_EQ(CommandName(kEllipseCommandItem)->GetText(), "Ellipse");
}

TEST_F(RLToolTest, TheNewElementTakesTheDocumentsAttributes) {
    PropLst* attrs = doc->AccessBlock()->GetPropLst();
    ASSERT_NE(attrs, nullptr);
    Drag(GetRectTool(), {{F(10), F(10)}, {F(60), F(40)}});
    ASSERT_EQ(LayerElements().size(), 1u);
    Element* made = LayerElements()[0];
    PropLst* own = made->GetAttrList();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, attrs) << "a copy of the document's list";
    // The lists are separate objects, yet looking up these keys must give equal results in both.
    for (const char* key : {"Fill", "Stroke"})
        EXPECT_EQ(made->GetAttr(MNameIntern(key)), doc->AccessBlock()->GetAttr(MNameIntern(key))) << key;
}

TEST_F(RLToolTest, TheConstrainAngleRotatesTheElementAboutThePress) {
    SetAngle("30");
    const double sx = 100, sy = 100, cx = 180, cy = 140;
    Drag(GetRectTool(), {{F(sx), F(sy)}, {F(cx), F(cy)}});
    ASSERT_EQ(LayerElements().size(), 1u);
    // The box lies in the frame turned by 30 degrees about the press: the
    // pointer mapped back by -30 degrees gives the far corner.
    const double a = 30 * M_PI / 180, ca = std::cos(a), sa = std::sin(a);
    // Turns the pointer by -30 degrees about the press: the offset (80, 40) becomes (89.28,
    // -5.36), so the far corner is (189.28, 94.64). The sign of the second extent has changed, and
    // the box lies on the other side of the press in y.
    const double ux = sx + (cx - sx) * ca + (cy - sy) * sa, uy = sy - (cx - sx) * sa + (cy - sy) * ca;
    const ExpectedRectBox box = ExpectedBox(sx, sy, ux, uy, false, false);
    const std::vector<FixedPoint> corners = Corners(LayerElements()[0]);
    ASSERT_EQ(corners.size(), 4u);
    for (const auto& [x, y] : {std::pair{box.x0, box.y0}, std::pair{box.x1, box.y0}, std::pair{box.x1, box.y1},
                               std::pair{box.x0, box.y1}}) {
        // The forward turn, the inverse of the one above: (189.28, 94.64) comes back to the
        // pointer at (180, 140).
        const double rx = sx + (x - sx) * ca - (y - sy) * sa, ry = sy + (x - sx) * sa + (y - sy) * ca;
        // The tolerance of 2/256 leaves room for rounding in the fixed-point rotation.
        EXPECT_TRUE(HasCorner(corners, rx, ry, 2.0 / 256)) << rx << ", " << ry;
    }
    // The tool still holds the matrix of its last drag here, so it can be read after the release.
    EXPECT_FALSE(MtxEqual(GetRectTool()->GetConstrainMatrix(), kIdentityMatrix));
    // Angle 0: no transformation at all, the frame is the box.
    SetAngle("0");
    Drag(GetOvalTool(), {{F(sx), F(sy)}, {F(cx), F(cy)}});
    Element* plain = LayerElements().back();
    FixedMatrix own = kIdentityMatrix;
    // Passes both for an element without a transformation and for one that reports the identity.
    EXPECT_FALSE(plain->AccessTransform(&own, true) && !MtxEqual(own, kIdentityMatrix));
    EXPECT_TRUE(GetOvalTool()->GetConstrainMatrix().flags & kMtxIdentity);
    // Compared exactly, since without a rotation nothing is rounded.
    EXPECT_TRUE(Same(static_cast<ShapeFigure*>(plain)->GetFrame(), FixedRect{F(sx), F(sy), F(cx), F(cy)}));
}

// Seeded drags with the modifiers and an angle against the box computed in
// double precision, turned about the press.
TEST_F(RLToolTest, GeneratedDragsMatchTheBoxInDoublePrecision) {
    // The fixed seed gives the same drags on every run, so the case number in the trace is enough
    // to find a failing one again.
    test::SplitMix rng(0x5eed83);
    for (int i = 0; i < 60; ++i) {
        const double sx = rng.Real(-2000, 2000), sy = rng.Real(-2000, 2000);
        const double cx = sx + rng.Real(-800, 800), cy = sy + rng.Real(-800, 800);
        const uint16_t keys = uint16_t((rng.Int(0, 1) ? kModShift : 0) | (rng.Int(0, 1) ? kModAlt : 0));
        // A multiple of 15 degrees. 0 matters as a case of its own, because it is held to the
        // tight tolerance below.
        const int angle = int(rng.Int(-3, 3)) * 15;
        SCOPED_TRACE(::testing::Message() << "case " << i << " angle " << angle << " keys " << keys);
        SetAngle(std::to_string(angle).c_str());
        Drag(GetRectTool(), {{F(sx), F(sy)}, {F(cx), F(cy)}}, keys);
        Element* made = LayerElements().back();
        const double fsx = D(F(sx)), fsy = D(F(sy)), fcx = D(F(cx)), fcy = D(F(cy));
        const double a = angle * M_PI / 180, ca = std::cos(a), sa = std::sin(a);
        const double ux = fsx + (fcx - fsx) * ca + (fcy - fsy) * sa, uy = fsy - (fcx - fsx) * sa + (fcy - fsy) * ca;
        // The modifiers act after the pointer has been turned back, so Shift makes the sides equal
        // along the turned axes, not along the page's.
        const ExpectedRectBox box = ExpectedBox(fsx, fsy, ux, uy, keys & kModShift, keys & kModAlt);
        const std::vector<FixedPoint> corners = Corners(made);
        ASSERT_EQ(corners.size(), 4u);
        // Rotation in 16.16 about a point thousands of units away loses a
        // few units of the last place.
        const double tol = angle == 0 ? 1.0 / 65536 : 0.02;
        for (const auto& [x, y] : {std::pair{box.x0, box.y0}, std::pair{box.x1, box.y0}, std::pair{box.x1, box.y1},
                                   std::pair{box.x0, box.y1}}) {
            // The turn is about the press with Alt as well, where the press is the centre of the
            // box and not a corner.
            const double rx = fsx + (x - fsx) * ca - (y - fsy) * sa, ry = fsy + (x - fsx) * sa + (y - fsy) * ca;
            EXPECT_TRUE(HasCorner(corners, rx, ry, tol)) << rx << ", " << ry;
        }
    }
}

// A drawing environment that records the shapes it is asked to frame.
class RecordingEnv : public DrawEnvZero {
public:
    // Nothing is drawn. One call adds one entry to each of the three lists, so the same index in
    // rects, radii and solids belongs to the same rectangle.
    void FrameRect(const FixedRect& rect, Fixed radius, bool solid) override {
        rects.push_back(rect);
        radii.push_back(radius);
        solids.push_back(solid);
    }
    void FrameOval(const FixedRect& rect) override { ovals.push_back(rect); }
    void Concat(const FixedMatrix& matrix) override { matrices.push_back(matrix); }
    // Counted so that a test can tell whether the saved state is restored as often as it is saved.
    void Push() override { ++pushes; }
    void Pop() override { ++pops; }
    std::vector<FixedRect> rects, ovals;
    std::vector<Fixed> radii;
    std::vector<bool> solids;
    std::vector<FixedMatrix> matrices;
    int pushes = 0, pops = 0;
};

TEST_F(RLToolTest, TheBandAndTheRectangleShareTheCornerRadius) {
    for (const char* radius : {"0.0", "12.5"}) {
        SCOPED_TRACE(radius);
        SetPrefByName("RectangleCornerRoundness", radius);
        RectTool* tool = GetRectTool();
        // Clears the modifiers, as a Shift or Alt left over would change the box.
        app->keyWord = 0;
        // The steps of the drag are called one by one because the band has to be examined between
        // the move and the release.
        Tool* tracker = tool->TrackBegin(F(10), F(10), doc.get(), 1, view.get());
        ASSERT_EQ(tracker, tool);
        tool->TrackMove(F(70), F(50), doc.get());
        OPtr<RecordingEnv> env(NewObject<RecordingEnv>());
        tool->DrawFeedback(view.get(), env.get());
        ASSERT_EQ(env->rects.size(), 1u);
        EXPECT_TRUE(Same(env->rects[0], FixedRect{F(10), F(10), F(70), F(50)}));
        EXPECT_TRUE(env->solids[0]) << "solid, not dotted";
        EXPECT_EQ(env->pushes, 1);
        EXPECT_EQ(env->pops, 1);
        // The release makes the element and the cleanup follows it, so the element is looked up
        // only after both.
        tool->TrackEnd(doc.get(), view.get());
        tool->TrackCleanup();
        auto* made = ObjectCast<RectFigure>(LayerElements().back());
        ASSERT_NE(made, nullptr);
        // Both radii are compared with the one the band was drawn with, so the preview and the
        // result cannot drift apart.
        EXPECT_EQ(made->GetRadiusX(), env->radii[0]);
        EXPECT_EQ(made->GetRadiusY(), env->radii[0]);
        EXPECT_EQ(env->radii[0], std::string(radius) == "0.0" ? 0 : F(12.5));
    }
    // The ellipse's band is the oval of the box.
    OvalTool* oval = GetOvalTool();
    oval->TrackBegin(F(10), F(10), doc.get(), 1, view.get());
    oval->TrackMove(F(30), F(50), doc.get());
    OPtr<RecordingEnv> env(NewObject<RecordingEnv>());
    oval->DrawFeedback(view.get(), env.get());
    ASSERT_EQ(env->ovals.size(), 1u);
    EXPECT_TRUE(Same(env->ovals[0], FixedRect{F(10), F(10), F(30), F(50)}));
    // The drag is dropped without TrackEnd, since just the band is of interest here.
    oval->TrackCleanup();
}

TEST_F(RLToolTest, AltShowsTheCentreCursorWhileDragging) {
    RectTool* tool = GetRectTool();
    ASSERT_NE(tool->GetDefaultCursor(), nullptr) << "cross";
    // The modifier is set before the press, and the cursor is asked for only after a move.
    app->keyWord = kModAlt;
    tool->TrackBegin(F(10), F(10), doc.get(), 1, view.get());
    tool->TrackMove(F(20), F(30), doc.get());
    MCursor* centre = tool->GetTrackCursor();
    EXPECT_NE(centre, nullptr);
    EXPECT_EQ(tool->GetCursor(), centre);
    app->keyWord = 0;
    // Another move follows the change of the modifiers before the cursor is read. With Alt up
    // there is no tracking cursor, and GetCursor falls back to the default one.
    tool->TrackMove(F(25), F(30), doc.get());
    EXPECT_EQ(tool->GetTrackCursor(), nullptr);
    EXPECT_EQ(tool->GetCursor(), tool->GetDefaultCursor());
    tool->TrackEnd(doc.get(), view.get());
    tool->TrackCleanup();
}

TEST_F(RLToolTest, TheToolsAreSingletonsWithTheirCommandIds) {
    EXPECT_EQ(GetRectTool(), GetRectTool());
    EXPECT_EQ(GetToolForCommand(623), GetRectTool());
    EXPECT_EQ(GetToolForCommand(625), GetOvalTool());
    EXPECT_EQ(GetRectTool()->GetToolCmdId(), 623);
    EXPECT_EQ(GetOvalTool()->GetToolCmdId(), 625);
    EXPECT_TRUE(GetRectTool()->IsKindOf(classid::kRLTool));
    EXPECT_TRUE(GetRectTool()->DrawsFeedback());
    EXPECT_EQ(GetRectTool()->FeedbackFlags(nullptr), 2);
    // Initialising another rectangle tool answers the shared one.
    OPtr<RectTool> other(NewObject<RectTool>());
    // Init can answer an object other than the one it was called on, so a caller has to go on with
    // the returned pointer.
    EXPECT_EQ(other->Init(classid::kRectTool), GetRectTool());
}

}  // namespace
}  // namespace iw::tooltest
