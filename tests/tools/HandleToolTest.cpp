// The handle tool: where a press lands around a selection in transform-
// handle mode chooses the operation (centre marker, move, corner and side
// scales, edge skews, rotation outside), and each drag commits the
// transform checked against the double-precision map about the fixed
// point; the transform centre moves with the command and back with undo.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Core/Command/CommandBuilders.h"
#include "Core/Db/Command.h"
#include "Core/Db/CommandStack.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Props/BlackBoard.h"
#include "Win/Framework/MCursor.h"
#include "support/SplitMix.h"
#include "tests/tools/ToolTestSupport.h"
#include "tests/tools/XformOracle.h"
#include "tools/HandleTool.h"
#include "tools/PointerTool.h"
#include "tools/TransformTools.h"

namespace iw::tooltest {
namespace {

using namespace xform;

// Names declared with a null value at both ends of each test, so a value read back later was put
// there during that test.
constexpr const char* kKeys[] = {"XformCenter", "XformRotate", "XformScale", "XformSkew", "XformMove",
                                 "ActiveTool",  "SelectedTool"};

// A 100 x 50 rectangle (100..200, 100..150) selected, in transform-handle
// mode, at 100 % with "SnapDistance" 3: tolerance 6, the frame from
// (89, 89) to (211, 161), the centre at (150, 125).
class HandleToolTest : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        board = NewBlackBoard();
        for (const char* key : kKeys)
            board->Declare(MNameIntern(key), nullptr);
        SetAppBoard(board.get());
        SetPrefByName("SnapDistance", "3");
        rect = Add(NewRectPath(FixedRect{F(100), F(100), F(200), F(150)}));
        OPtr<MList> list(NewMList(classid::kElement));
        list->Append(rect);
        // The selection has to exist before the mode is entered, because the handle frame and the
        // transform centre are taken from its bounds.
        doc->SetSelection(list.get(), true);
        EnterTransformHandles(doc.get());
        tool = GetHandleToolInstance();
    }
    void TearDown() override {
        for (const char* key : kKeys)
            board->Declare(MNameIntern(key), nullptr);
        // The application's pointer is cleared before the board is released, so it does not point
        // at a destroyed board while the base class tears down.
        SetAppBoard(nullptr);
        board.reset();
        ToolTest::TearDown();
    }
    // A hover at the press point chooses the mode, then the drag.
    void HandleDrag(std::vector<FixedPoint> points, uint16_t keys = 0, int32_t clicks = 1) {
        // The modifiers are down for the hover and cleared afterwards; Drag receives them as its
        // own argument. The list needs at least one point, since front() on an empty vector is
        // undefined.
        app->keyWord = keys;
        tool->Hover(points.front().x, points.front().y, doc.get(), view.get(), nullptr);
        app->keyWord = 0;
        Drag(tool, points, keys, clicks);
    }
    // Reads a published pair back through its text form. A missing entry gives NaN, which fails
    // both EXPECT_EQ and EXPECT_NEAR, so an absent value cannot pass for zero.
    void KeyPair(const char* key, double* x, double* y) {
        auto* text = ObjectCast<MString>(board->Lookup(MNameIntern(key)));
        Fixed fx = 0, fy = 0;
        if (text)
            MStringToFixedPoint(text, &fx, &fy);
        *x = text ? D(fx) : NAN;
        *y = text ? D(fy) : NAN;
    }
    FixedPoint Centre() {
        FixedPoint c{};
        doc->AccessTransformCenter(&c, true);
        return c;
    }
    // Compared by address before and after a gesture to tell whether a command was committed.
    Command* Top() const { return doc->GetCommandStack()->Top(); }

    OPtr<BlackBoard> board;
    Element* rect = nullptr;
    HandleTool* tool = nullptr;
};

// The centre is the middle of the shape's bounds: (100 + 200) / 2 = 150 and (100 + 150) / 2 = 125.
TEST_F(HandleToolTest, EnteringTheModeMakesTheHandleToolCurrentAboutTheBoundsCentre) {
    EXPECT_TRUE(doc->HasTransformHandles());
    EXPECT_EQ(GetSelectedTool(), tool);
    EXPECT_EQ(GetHandleTool(), tool);
    EXPECT_EQ(tool->GetClassId(), classid::kHandleTool);
    EXPECT_TRUE(tool->IsKindOf(classid::kPointerTool));
    const FixedPoint c = Centre();
    EXPECT_EQ(c.x, F(150));
    EXPECT_EQ(c.y, F(125));
}

// The tolerance counts per axis and includes its limit. The press (94, 156) is 5 off the corner
// (89, 161) on each axis and still hits, though the straight distance is about 7.1. On the left
// edge 83 = 89 - 6 is still in the band, while 82 already rotates.
TEST_F(HandleToolTest, APressIsClassifiedByWhereItLands) {
    const struct {
        const char* label;
        double zoom;
        double x, y;
        // The U corners are top-left and bottom-right, the D corners bottom-left and top-right.
        int16_t mode;
        // The handle lies on the frame, but the opposite point lies on the shape's own bounds. The
        // left side handle is at x = 89 and scales about x = 200, not about the frame's far edge
        // at 211.
        double hx, hy, ox, oy;  // handle and opposite for the scale modes
        // Counts clockwise around the transform centre from 1 for straight up: 3 is right, 5
        // below, 7 left and 8 up and left.
        int16_t octant;         // for rotation
    } cases[] = {
        {"the centre marker", 1, 153, 121, HandleTool::kMoveCentre, 0, 0, 0, 0, 0},
        {"within 6 of the top-left corner", 1, 94, 156, HandleTool::kScaleCornerU, 89, 161, 200, 100, 0},
        {"bottom-left corner", 1, 89, 89, HandleTool::kScaleCornerD, 89, 89, 200, 150, 0},
        {"top-right corner", 1, 216, 166, HandleTool::kScaleCornerD, 211, 161, 100, 100, 0},
        {"bottom-right corner", 1, 211, 89, HandleTool::kScaleCornerU, 211, 89, 100, 150, 0},
        {"left side", 1, 89, 125, HandleTool::kScaleSideX, 89, 125, 200, 125, 0},
        {"top side", 1, 150, 161, HandleTool::kScaleSideY, 150, 161, 150, 100, 0},
        {"right side", 1, 211, 125, HandleTool::kScaleSideX, 211, 125, 100, 125, 0},
        {"bottom side", 1, 150, 89, HandleTool::kScaleSideY, 150, 89, 150, 150, 0},
        {"inside the frame", 1, 120, 110, HandleTool::kMove, 0, 0, 0, 0, 0},
        {"the band along the left edge", 1, 92, 110, HandleTool::kSkewVertical, 0, 0, 0, 0, 0},
        {"the band's outer edge", 1, 83, 110, HandleTool::kSkewVertical, 0, 0, 0, 0, 0},
        {"the band along the top edge", 1, 120, 158, HandleTool::kSkewHorizontal, 0, 0, 0, 0, 0},
        {"the band along the bottom edge", 1, 175, 86, HandleTool::kSkewHorizontal, 0, 0, 0, 0, 0},
        {"just outside the band", 1, 82, 110, HandleTool::kRotate, 0, 0, 0, 0, 7},
        {"far above", 1, 150, 400, HandleTool::kRotate, 0, 0, 0, 0, 1},
        {"up and right", 1, 300, 275, HandleTool::kRotate, 0, 0, 0, 0, 2},
        {"right", 1, 400, 125, HandleTool::kRotate, 0, 0, 0, 0, 3},
        {"down and right", 1, 300, -25, HandleTool::kRotate, 0, 0, 0, 0, 4},
        {"below", 1, 150, -200, HandleTool::kRotate, 0, 0, 0, 0, 5},
        {"down and left", 1, 0, -25, HandleTool::kRotate, 0, 0, 0, 0, 6},
        {"up and left", 1, 0, 275, HandleTool::kRotate, 0, 0, 0, 0, 8},
        // At 200 % the frame lies 5.5 units outside and the tolerance is 3.
        {"200 %: the top-left corner", 2, 94.5 - 2.5, 155.5 + 2.5, HandleTool::kScaleCornerU, 94.5, 155.5, 200, 100,
         0},
        {"200 %: inside the band, 1.5 from the frame", 2, 93, 110, HandleTool::kSkewVertical, 0, 0, 0, 0, 0},
        {"200 %: 94.5 - 4 is outside", 2, 90, 125, HandleTool::kRotate, 0, 0, 0, 0, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The zoom changes the frame and the tolerance in document units, so it must be set before
        // the hit test.
        link->SetOrigin({0, 0}, F(c.zoom));
        int16_t octant = 0;
        EXPECT_EQ(tool->HitTest(doc.get(), F(c.x), F(c.y), view.get(), &octant), c.mode);
        // This range check needs the four scale modes to stay next to each other in the
        // enumeration, with kScaleCornerU first and kScaleSideY last.
        if (c.mode >= HandleTool::kScaleCornerU && c.mode <= HandleTool::kScaleSideY) {
            // The element's box may lie one raw unit outside its points.
            EXPECT_NEAR(D(tool->GetHandle().x), c.hx, 2.0 / 65536);
            EXPECT_NEAR(D(tool->GetHandle().y), c.hy, 2.0 / 65536);
            EXPECT_NEAR(D(tool->GetOpposite().x), c.ox, 2.0 / 65536);
            EXPECT_NEAR(D(tool->GetOpposite().y), c.oy, 2.0 / 65536);
        }
        if (c.mode == HandleTool::kRotate) {
            EXPECT_EQ(octant, c.octant);
        }
    }
    // With nothing selected, even a press on the former centre marker has no operation.
    doc->SelectAllOrNone(false);
    EXPECT_EQ(tool->HitTest(doc.get(), F(150), F(125), view.get()), HandleTool::kNothing);
}

// Scale factors are the release's distance from the fixed point over the handle's. For the first
// case x gives (-22 - 200) / (89 - 200) = 2 and y gives (222 - 100) / (161 - 100) = 2. With Shift
// on the corner x gives 161 / 111 and y 111 / 61, so both axes take 161 / 111. The skew cases come
// out as the drag over 100: 30 up is 0.3, 50 across is 0.5.
TEST_F(HandleToolTest, DragsTransformAboutTheirFixedPoint) {
    const struct {
        const char* label;
        double px, py, qx, qy;
        uint16_t keys;
        int16_t mode;
        Affine want;
        const char* command;
    } cases[] = {
        {"top-left corner about the bottom-right", 89, 161, -22, 222, 0, HandleTool::kScaleCornerU,
         Scaling(2, 2, 200, 100), "Scale"},
        {"right side to twice the distance", 211, 125, 322, 155, 0, HandleTool::kScaleSideX,
         Scaling(2, 1, 100, 125), "Scale"},
        {"top side", 150, 161, 170, 130.5, 0, HandleTool::kScaleSideY, Scaling(1, 0.5, 150, 100), "Scale"},
        {"Shift on a corner: the smaller factor", 211, 161, 261, 211, kModShift, HandleTool::kScaleCornerD,
         Scaling(161.0 / 111, 161.0 / 111, 100, 100), "Scale"},
        {"left band skews vertically", 92, 110, 92, 140, 0, HandleTool::kSkewVertical, Skewing(0, 0.3, 150, 125),
         "Skew"},
        {"top band skews horizontally", 120, 158, 170, 158, 0, HandleTool::kSkewHorizontal,
         Skewing(0.5, 0, 150, 125), "Skew"},
        {"outside rotates about the centre", 400, 125, 150, 375, 0, HandleTool::kRotate, Rotation(90, 150, 125),
         "Rotate"},
        {"inside moves", 120, 110, 150, 130, 0, HandleTool::kMove, Translation(30, 20), "Add Point"},
        {"Shift moves in 45-degree steps", 120, 110, 160, 114, kModShift, HandleTool::kMove, Translation(40, 0),
         "Add Point"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Points and centre are recorded afresh for each case, as the reference for the mapping
        // and for the undo.
        const std::vector<FixedPoint> before = PointsOf(rect);
        const FixedPoint centre = Centre();
        HandleDrag({{F(c.px), F(c.py)}, {F(c.qx), F(c.qy)}}, c.keys);
        EXPECT_EQ(tool->GetMode(), c.mode);
        // Three raw units is tighter than 16.16 factors could give: half a raw unit of error in a
        // factor grows to 50 raw units on a point 100 away.
        ExpectMapped(before, PointsOf(rect), c.want, 3.0 / 65536);
        Command* top = doc->GetCommandStack()->Top();
        // An assertion rather than an expectation, because the next line dereferences both the
        // command and its name.
        ASSERT_TRUE(top && top->GetName());
        EXPECT_EQ(std::string(top->GetName()->GetText()), c.command);
        // The transform centre goes with the transform; undo puts back both.
        // The centre goes through the 16.16 factors: 1/131072 of a factor
        // moves a point 50 units away by about 4e-4.
        const double cx = D(centre.x), cy = D(centre.y);
        EXPECT_NEAR(D(Centre().x), c.want.a * cx + c.want.c * cy + c.want.tx, 5e-4);
        EXPECT_NEAR(D(Centre().y), c.want.b * cx + c.want.d * cy + c.want.ty, 5e-4);
        // The undo must restore the points exactly, with tolerance 0, since the following case
        // assumes the same frame and handle positions.
        UndoLastCommand(doc.get());
        ExpectMapped(before, PointsOf(rect), Affine{}, 0);
        EXPECT_EQ(Centre().x, centre.x);
        EXPECT_EQ(Centre().y, centre.y);
    }
}

TEST_F(HandleToolTest, TheCentreMarkerMovesTheTransformCentreAndUndoMovesItBack) {
    // The press is on the marker itself, so the drag moves the centre and leaves the shape alone.
    HandleDrag({{F(150), F(125)}, {F(160), F(130)}, {F(170), F(140)}});
    EXPECT_EQ(tool->GetMode(), HandleTool::kMoveCentre);
    EXPECT_EQ(Centre().x, F(170));
    EXPECT_EQ(Centre().y, F(140));
    double x, y;
    KeyPair("XformCenter", &x, &y);
    EXPECT_EQ(x, 170);
    EXPECT_EQ(y, 140);
    // The next rotation turns about the new centre.
    const std::vector<FixedPoint> before = PointsOf(rect);
    // Seen from (170, 140), the press is straight to the right and the release straight above,
    // which makes a quarter turn.
    HandleDrag({{F(400), F(140)}, {F(170), F(390)}});
    ExpectMapped(before, PointsOf(rect), Rotation(90, 170, 140), 3.0 / 65536);
    // Two undos are needed: the first takes back the rotation, the second the move of the centre,
    // which is a command of its own.
    UndoLastCommand(doc.get());
    UndoLastCommand(doc.get());
    EXPECT_EQ(Centre().x, F(150));
    EXPECT_EQ(Centre().y, F(125));
}

// The digit in the rotation cursor is the octant of the pointer, so going from the right of the
// centre to above it changes rotatehnd3 into rotatehnd1. The opt prefix appears once the drag
// moves with Alt down.
TEST_F(HandleToolTest, TheCursorFollowsTheModeAndAlt) {
    const struct {
        double x, y;
        uint16_t keys;
        double qx, qy;
        const char* hover;
        const char* dragging;
    } cases[] = {
        {94, 156, 0, 80, 170, "scalehndu", "scalehndu"},
        {94, 156, kModAlt, 80, 170, "scalehndu", "optscalehndu"},
        {120, 110, 0, 125, 115, "movehnd", "movehnd"},
        {92, 110, 0, 92, 120, "skewhndv", "skewhndv"},
        {400, 125, 0, 150, 400, "rotatehnd3", "rotatehnd1"},
        {400, 125, kModAlt, 150, 400, "rotatehnd3", "optrotatehnd1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dragging);
        // The hover runs before the case's keys are set, so the hover cursor is the plain one even
        // in the Alt rows.
        tool->Hover(F(c.x), F(c.y), doc.get(), view.get(), nullptr);
        EXPECT_TRUE(CursorIs(tool->GetTrackCursor(), c.hover));
        app->keyWord = c.keys;
        // The returned tool is kept in an owning pointer for the rest of the case.
        OPtr<Tool> hold(tool->TrackBegin(F(c.x), F(c.y), doc.get(), 1, view.get()));
        tool->TrackMove(F(c.qx), F(c.qy), doc.get());
        EXPECT_TRUE(CursorIs(tool->GetTrackCursor(), c.dragging));
        // Alt is let go and the pointer returns to the press before the end, so the gesture
        // neither duplicates nor transforms the shape and the next case finds the same frame.
        app->keyWord = 0;
        tool->TrackMove(F(c.x), F(c.y), doc.get());
        tool->TrackEnd(doc.get(), view.get());
        tool->TrackCleanup();
    }
}

// The original keeps its points exactly and the copy, last in the layer, takes the transform: (322
// - 100) / (211 - 100) = 2 across, with the height unchanged.
TEST_F(HandleToolTest, AltAtTheReleaseTransformsADuplicate) {
    const std::vector<FixedPoint> before = PointsOf(rect);
    HandleDrag({{F(211), F(125)}, {F(322), F(125)}}, kModAlt);
    const std::vector<Element*> layer = LayerElements();
    ASSERT_EQ(layer.size(), 2u);
    ExpectMapped(before, PointsOf(rect), Affine{}, 0);
    ExpectMapped(before, PointsOf(layer.back()), Scaling(2, 1, 100, 125), 3.0 / 65536);
}

TEST_F(HandleToolTest, ADoubleClickOrAPressWhereNothingAppliesLeavesTheMode) {
    // A double click on the frame.
    HandleDrag({{F(211), F(125)}}, 0, 2);
    EXPECT_FALSE(doc->HasTransformHandles());
    EXPECT_EQ(GetSelectedTool(), GetPointerTool());
    ExpectMapped(PointsOf(rect), PointsOf(rect), Affine{}, 0);

    // Hovering with an empty selection.
    EnterTransformHandles(doc.get());
    // The mode was entered again with a selection; clearing it now leaves the tool nothing to act
    // on, so a mere hover ends the mode.
    doc->SelectAllOrNone(false);
    tool->Hover(F(150), F(125), doc.get(), view.get(), nullptr);
    EXPECT_FALSE(doc->HasTransformHandles());
    EXPECT_EQ(GetSelectedTool(), GetPointerTool());
    // A null result means the press starts no tracking.
    EXPECT_EQ(tool->TrackBegin(F(150), F(125), doc.get(), 1, view.get()), nullptr);
}

TEST_F(HandleToolTest, AReleaseOnThePressCommitsNothingButPublishes) {
    Command* top = Top();
    const std::vector<FixedPoint> before = PointsOf(rect);
    // The drag goes well away and comes back, so it is the release point that decides, not the
    // distance travelled.
    HandleDrag({{F(94), F(156)}, {F(50), F(200)}, {F(94), F(156)}});
    EXPECT_EQ(Top(), top);
    ExpectMapped(before, PointsOf(rect), Affine{}, 0);
    // Emptied so that the centre read below must come from the next press.
    board->Declare(MNameIntern("XformCenter"), nullptr);
    HandleDrag({{F(94), F(156)}});
    EXPECT_EQ(Top(), top);
    double x, y;
    KeyPair("XformScale", &x, &y);
    // The press is 5 off the handle on each axis. Taken straight from the pointer, x would give
    // (94 - 200) / (89 - 200), about 0.95; the published 1 shows that this offset does not count
    // as scaling.
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 1);
    KeyPair("XformCenter", &x, &y);
    EXPECT_EQ(x, 150);
    EXPECT_EQ(y, 125);
}

TEST_F(HandleToolTest, AScaleHandleDraggedOntoTheOppositeSideKeepsAnInvertibleMatrix) {
    HandleDrag({{F(211), F(125)}, {F(100), F(125)}});
    // The factor would be (100 - 100) / (211 - 100) = 0, which has no inverse. The 1 here is a raw
    // 16.16 value, that is 1/65536, and not a factor of one.
    EXPECT_EQ(tool->GetScaleX(), 1);
    FixedMatrix inverse;
    EXPECT_TRUE(MtxInvert(tool->GetMatrix(), inverse));
    UndoLastCommand(doc.get());
}

// Seeded corner and side drags against the double-precision factors.
TEST_F(HandleToolTest, GeneratedScaleDragsMatchTheDoubleFactors) {
    // The fixed seed makes each run draw the same drags.
    test::SplitMix rng(143);
    const struct {
        // Handle on the frame, then the fixed point on the shape's bounds, for two corners, the
        // right side and the bottom side.
        double hx, hy, ox, oy;
        bool sideX, sideY;
    } handles[] = {{89, 161, 200, 100, false, false}, {211, 89, 100, 150, false, false},
                   {211, 125, 100, 125, true, false}, {150, 89, 150, 150, false, true}};
    for (int i = 0; i < 120; ++i) {
        const auto& h = handles[rng.Int(0, 3)];
        // The range reaches past the fixed point on both axes, so mirrored shapes occur too: the
        // corner at x = 211 dragged to -300 scales by (-300 - 100) / 111, about -3.6.
        const double qx = rng.Real(-300, 500), qy = rng.Real(-300, 500);
        SCOPED_TRACE(testing::Message() << "case " << i);
        const std::vector<FixedPoint> before = PointsOf(rect);
        HandleDrag({{F(h.hx), F(h.hy)}, {F(qx), F(qy)}});
        // A side handle ignores the pointer's other coordinate. Converting through F and D rounds
        // the drawn position to the 16.16 value that the tool receives.
        const double x = h.sideY ? h.hx : D(F(qx)), y = h.sideX ? h.hy : D(F(qy));
        // A side handle shares one coordinate with its fixed point, such as x = 150 for the bottom
        // side; the test avoids dividing by zero and leaves that axis at 1.
        const double sx = h.hx == h.ox ? 1 : (x - h.ox) / (h.hx - h.ox);
        const double sy = h.hy == h.oy ? 1 : (y - h.oy) / (h.hy - h.oy);
        EXPECT_NEAR(D(tool->GetScaleX()), sx, 1.0 / 65536);
        EXPECT_NEAR(D(tool->GetScaleY()), sy, 1.0 / 65536);
        ExpectMapped(before, PointsOf(rect), Scaling(sx, sy, h.ox, h.oy), 4.0 / 65536);
        double px, py;
        KeyPair("XformScale", &px, &py);
        EXPECT_NEAR(px, sx, 1.0 / 65536);
        EXPECT_NEAR(py, sy, 1.0 / 65536);
        // The table's handle positions hold for the untouched rectangle alone, so each drag is
        // taken back before the next.
        UndoLastCommand(doc.get());
    }
}

}  // namespace
}  // namespace iw::tooltest
