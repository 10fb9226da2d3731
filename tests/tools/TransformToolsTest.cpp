// The rotate, scale, reflect and skew tools: drags fed as the view feeds
// them transform the selection as one command; every committed point is
// checked against the same transform computed in double precision about the
// centre, and the values the tools publish on the Xform keys are parsed
// back and rebuilt into the matrix that was applied.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Core/Db/Command.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Props/BlackBoard.h"
#include "Win/Framework/MCursor.h"
#include "support/SplitMix.h"
#include "tests/tools/ToolTestSupport.h"
#include "tests/tools/XformOracle.h"
#include "tools/TransformTools.h"

namespace iw::tooltest {
namespace {

using namespace xform;

// The translation terms get 400 times the tolerance of the linear ones. In a transform about a
// centre they hold the linear terms multiplied by the centre's coordinates, so a rounding error in
// a..d grows with the distance from the origin. With a tolerance of 1/65536, a may be off by
// 0.000015 and tx by about 0.006.
void ExpectMatrix(const FixedMatrix& got, const Affine& want, double tolerance) {
    EXPECT_NEAR(D(got.a), want.a, tolerance);
    EXPECT_NEAR(D(got.b), want.b, tolerance);
    EXPECT_NEAR(D(got.c), want.c, tolerance);
    EXPECT_NEAR(D(got.d), want.d, tolerance);
    EXPECT_NEAR(D(got.tx), want.tx, tolerance * 400);
    EXPECT_NEAR(D(got.ty), want.ty, tolerance * 400);
}

// SetUp and TearDown both walk this one list, so a key added here is declared and cleared without
// further changes.
constexpr const char* kXformKeys[] = {"XformCenter", "XformRotate", "XformReflect", "XformScale", "XformSkew",
                                      "XformMove", "ActiveTool"};

// Gives each test a fresh application board on which the tools publish their Xform values, and
// helpers that read those values back as text, number or pair.
class TransformToolsTest : public ToolTest {
protected:
    // The keys are declared with null before the board becomes the application board, so a value
    // read later was put there by a tool and does not come from the setup.
    void SetUp() override {
        ToolTest::SetUp();
        board = NewBlackBoard();
        for (const char* key : kXformKeys)
            board->Declare(MNameIntern(key), nullptr);
        SetAppBoard(board.get());
    }
    // Undoes SetUp in reverse: the values are dropped, then the application board is unset, and
    // only then does the fixture give up its own reference. Resetting first would leave the global
    // board setting pointing at a board the fixture no longer keeps.
    void TearDown() override {
        for (const char* key : kXformKeys)
            board->Declare(MNameIntern(key), nullptr);
        SetAppBoard(nullptr);
        board.reset();
        ToolTest::TearDown();
    }
    std::string KeyText(const char* key) {
        auto* text = ObjectCast<MString>(board->Lookup(MNameIntern(key)));
        return text ? std::string(text->GetText()) : std::string();
    }
    // Answers NAN when the key holds no text. NAN compares unequal to everything and lies near
    // nothing, so a value that was not published fails EXPECT_NEAR and EXPECT_EQ alike and cannot
    // pass for a 0.
    double KeyNumber(const char* key) {
        auto* text = ObjectCast<MString>(board->Lookup(MNameIntern(key)));
        return text ? D(MStringToFixed(text)) : NAN;
    }
    // Writes both outputs in either case: the parsed pair, or NAN twice when the key holds no
    // text, which makes the comparisons after it fail as with KeyNumber.
    void KeyPair(const char* key, double* x, double* y) {
        auto* text = ObjectCast<MString>(board->Lookup(MNameIntern(key)));
        Fixed fx = 0, fy = 0;
        if (text)
            MStringToFixedPoint(text, &fx, &fy);
        *x = text ? D(fx) : NAN;
        *y = text ? D(fy) : NAN;
    }
    // A rectangle path on the default layer.
    Element* AddRect(double x0, double y0, double x1, double y1) {
        return Add(NewRectPath(FixedRect{F(x0), F(y0), F(x1), F(y1)}));
    }
    void Select(std::vector<Element*> elements) {
        OPtr<MList> list(NewMList(classid::kElement));
        for (Element* e : elements)
            list->Append(e);
        doc->SetSelection(list.get(), true);
    }
    // Tests keep this pointer from before a drag and compare it afterwards: a different top means
    // a command was committed, the same one means nothing was.
    Command* Top() const { return doc->GetCommandStack()->Top(); }

    OPtr<BlackBoard> board;
};

TEST_F(TransformToolsTest, TheToolCommandsAndTheViewReachTheFourTools) {
    EXPECT_EQ(GetToolForCommand(633), GetRotateTool());
    EXPECT_EQ(GetToolForCommand(634), GetReflectTool());
    EXPECT_EQ(GetToolForCommand(635), GetScaleTool());
    EXPECT_EQ(GetToolForCommand(636), GetSkewTool());
    EXPECT_EQ(GetRotateTool()->GetClassId(), classid::kRotateTool);
    EXPECT_TRUE(GetScaleTool()->IsKindOf(classid::kTransformTool));
    // A second initialisation of a class answers the shared tool.
    OPtr<RotateTool> other(new RotateTool());
    // Init answers the object to go on with, which here is not the one it was called on. Code that
    // creates a tool this way has to use the returned pointer.
    EXPECT_EQ(other->Init(classid::kRotateTool), GetRotateTool());

    // Through the view's pointer dispatch: a drag straight up from the
    // centre of a rectangle turns it by 90 degrees.
    Element* rect = AddRect(100, 100, 200, 150);
    Select({rect});
    const std::vector<FixedPoint> before = PointsOf(rect);
    ViewDrag(GetRotateTool(), {{F(150), F(125)}, {F(150), F(175)}, {F(150), F(225)}});
    // The rectangle is 100 wide and 50 high about (150, 125). After the quarter turn it covers x
    // 125 to 175 and y 75 to 175, with the centre where it was.
    ExpectMapped(before, PointsOf(rect), Rotation(90, 150, 125), 2.0 / 65536);
    EXPECT_EQ(Top()->GetName(), CommandName(kRotateCommandItem));
}

TEST_F(TransformToolsTest, RotateTurnsByTheDirectionOfTheDragAroundTheCentre) {
    // The turn is the angle of the line from press to release, with y counting upwards: (-100,
    // -100) gives -135. Shift rounds it to a multiple of 45, so 35 becomes 45 and 100 becomes 90.
    // In the Ctrl row the centre is (150, 125), the start direction (50, 0) and the end direction
    // (0, 55), a turn of 90. Measured from the press instead, the direction (-50, 55) is about 132
    // degrees and would snap to 135.
    const struct {
        const char* label;
        double px, py;  // press
        double qx, qy;  // release
        uint16_t keys;
        double cx, cy;       // expected centre
        double degrees;      // expected turn
        double published;    // expected "XformRotate"
    } cases[] = {
        {"straight up is 90", 150, 125, 150, 225, 0, 150, 125, 90, 90},
        {"straight right is 0", 150, 125, 250, 125, 0, 150, 125, 0, 0},
        {"down and left", 150, 125, 50, 25, 0, 150, 125, -135, -135},
        {"Shift snaps 35 degrees to 45", 150, 125, 150 + 100 * std::cos(35 * kPi / 180),
         125 + 100 * std::sin(35 * kPi / 180), kModShift, 150, 125, 45, 45},
        {"Shift snaps 100 degrees to 90", 150, 125, 150 + 80 * std::cos(100 * kPi / 180),
         125 + 80 * std::sin(100 * kPi / 180), kModShift, 150, 125, 90, 90},
        // Ctrl and Shift: the centre of the bounds; the turn counts from the
        // start direction (right of the centre), Shift still constrains.
        {"Ctrl+Shift from the bounds centre", 200, 125, 150, 180, kModCtrl | kModShift, 150, 125, 90, 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new rectangle for each row, so the expected centre and the points in before do not
        // depend on what an earlier row's drag did.
        Element* rect = AddRect(100, 100, 200, 150);
        Select({rect});
        const std::vector<FixedPoint> before = PointsOf(rect);
        Drag(GetRotateTool(), {{F(c.px), F(c.py)}, {F(c.qx), F(c.qy)}}, c.keys);
        ExpectMapped(before, PointsOf(rect), Rotation(c.degrees, c.cx, c.cy), 3.0 / 65536);
        double x, y;
        KeyPair("XformCenter", &x, &y);
        EXPECT_NEAR(x, c.cx, 1.0 / 65536);
        EXPECT_NEAR(y, c.cy, 1.0 / 65536);
        // The published angle went through fixed point and text, so it is compared within a
        // thousandth of a degree instead of the point tolerance used above.
        EXPECT_NEAR(KeyNumber("XformRotate"), c.published, 1e-3);
    }
}

TEST_F(TransformToolsTest, ScaleCountsOnePercentPerUnitOrDevicePixel) {
    // The factor is 1 + distance * zoom / 100 for each axis. At zoom 2 a drag of 25 units is 50
    // pixels and gives 1.5, as 50 units do at zoom 1. Under Shift the axis with the longer drag
    // sets both factors: for (10, -40) that is y, and 1 - 0.4 = 0.6. A drag of -150 gives -0.5,
    // which mirrors as well as shrinks.
    const struct {
        const char* label;
        double zoom;
        double dx, dy;  // document units
        uint16_t keys;
        double sx, sy;
    } cases[] = {
        {"100 %: 50 right and 25 down", 1, 50, -25, 0, 1.5, 0.75},
        {"200 %: the same screen drag", 2, 25, -12.5, 0, 1.5, 0.75},
        {"Shift: the dominant direction for both", 1, 50, -25, kModShift, 1.5, 1.5},
        {"Shift with a mostly vertical drag", 1, 10, -40, kModShift, 0.6, 0.6},
        {"left of the centre mirrors", 1, -150, 0, 0, -0.5, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Every row sets the zoom itself, because the link keeps the zoom of the row before.
        link->SetOrigin({0, 0}, F(c.zoom));
        Element* rect = AddRect(100, 100, 200, 150);
        Select({rect});
        const std::vector<FixedPoint> before = PointsOf(rect);
        // The press is at the middle of the rectangle, and without Ctrl the press point is the
        // centre of the transform.
        Drag(GetScaleTool(), {{F(150), F(125)}, {F(150 + c.dx), F(125 + c.dy)}}, c.keys);
        // The shared tool keeps its factors after the drag has ended, so they can be checked apart
        // from the points they moved.
        EXPECT_NEAR(D(GetScaleTool()->GetScaleX()), c.sx, 1.0 / 65536);
        EXPECT_NEAR(D(GetScaleTool()->GetScaleY()), c.sy, 1.0 / 65536);
        ExpectMapped(before, PointsOf(rect), Scaling(c.sx, c.sy, 150, 125), 2.0 / 65536);
        double x, y;
        KeyPair("XformScale", &x, &y);
        EXPECT_NEAR(x, c.sx, 1.0 / 65536);
        EXPECT_NEAR(y, c.sy, 1.0 / 65536);
        EXPECT_EQ(Top()->GetName(), CommandName(kScaleCommandItem));
    }
}

TEST_F(TransformToolsTest, AScaleDragThroughTheCentreKeepsAnInvertibleFactor) {
    Element* rect = AddRect(100, 100, 200, 150);
    Select({rect});
    // 100 units left of the press: the factor would be exactly 0.
    Drag(GetScaleTool(), {{F(150), F(125)}, {F(50), F(125)}});
    // The comparison is with the raw fixed-point value 1, the smallest step above zero, and not
    // with 1.0. The vertical factor stays exactly one because the drag has no vertical part.
    EXPECT_EQ(GetScaleTool()->GetScaleX(), 1);  // 1/65536, positive
    EXPECT_EQ(GetScaleTool()->GetScaleY(), kFixedOne);
    FixedMatrix inverse;
    // Only the success of the inversion matters here. With a factor of 0 the matrix would be
    // singular and have no inverse.
    EXPECT_TRUE(MtxInvert(GetScaleTool()->GetMatrix(), inverse));
    // Only an exact 0 is replaced. The neighbours 1 and -1 and the mirroring factor of minus one
    // pass through unchanged, so the sign of a factor survives.
    for (const Fixed f : {Fixed{0}, Fixed{1}, Fixed{-1}, Fixed{-kFixedOne}, Fixed{3 * kFixedOne}})
        EXPECT_EQ(KeepScaleFactor(f), f == 0 ? 1 : f);
}

TEST_F(TransformToolsTest, SkewTakesTangentsFromTheDrag) {
    // A tangent is distance * zoom / 100, without the 1 that scaling adds, so no motion means no
    // skew. Shift keeps the longer axis and sets the other to 0, unlike the scale tool, which
    // copies the dominant value to both: (30, 80) gives (0, 0.8).
    const struct {
        const char* label;
        double zoom;
        double dx, dy;
        uint16_t keys;
        double kx, ky;
        // Kept apart from kx and ky because the two differ once the view is zoomed: 50 units at
        // zoom 2 apply a tangent of 50 * 2 / 100 = 1 but publish 50 / 100 = 0.5.
        double publishedX, publishedY;
    } cases[] = {
        {"100 units right", 1, 100, 0, 0, 1, 0, 1, 0},
        {"up and right", 1, 50, 20, 0, 0.5, 0.2, 0.5, 0.2},
        {"Shift, mostly vertical: ky only", 1, 30, 80, kModShift, 0, 0.8, 0, 0.8},
        {"Shift, mostly horizontal: kx only", 1, -60, 20, kModShift, -0.6, 0, -0.6, 0},
        // Zoomed in, the drag counts in device pixels; the key keeps
        // document units.
        {"200 %", 2, 50, 0, 0, 1, 0, 0.5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        link->SetOrigin({0, 0}, F(c.zoom));
        Element* rect = AddRect(100, 100, 200, 150);
        Select({rect});
        const std::vector<FixedPoint> before = PointsOf(rect);
        Drag(GetSkewTool(), {{F(150), F(125)}, {F(150 + c.dx), F(125 + c.dy)}}, c.keys);
        EXPECT_NEAR(D(GetSkewTool()->GetSkewX()), c.kx, 1.0 / 65536);
        EXPECT_NEAR(D(GetSkewTool()->GetSkewY()), c.ky, 1.0 / 65536);
        ExpectMapped(before, PointsOf(rect), Skewing(c.kx, c.ky, 150, 125), 3.0 / 65536);
        double x, y;
        KeyPair("XformSkew", &x, &y);
        EXPECT_NEAR(x, c.publishedX, 1.0 / 65536);
        EXPECT_NEAR(y, c.publishedY, 1.0 / 65536);
        // The Undo menu names the command by the language resources' text.
        ASSERT_NE(Top(), nullptr);
        // An assertion that stops the test, since the next line reads through the pointer.
        ASSERT_NE(Top()->GetName(), nullptr);
        // Compares the text itself. A comparison with CommandName(kSkewCommandItem) would also
        // hold if that item led to the wrong text.
        EXPECT_EQ(std::string(Top()->GetName()->GetText()), "Skew");
    }
}

// Every command name of the four tools is its own text of the command-name
// list, and none is the nudge's "Move" (item 30), which stays as it is.
TEST_F(TransformToolsTest, EachToolNamesItsCommandByItsOwnText) {
    const struct {
        int32_t item;
        const char* text;
    } cases[] = {{kRotateCommandItem, "Rotate"},
                 {kScaleCommandItem, "Scale"},
                 {kReflectCommandItem, "Reflect"},
                 {kSkewCommandItem, "Skew"},
                 {30, "Move"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        MName* name = CommandName(c.item);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(std::string(name->GetText()), c.text);
    }
    // Names are compared by address here: asking twice for the same item answers the same MName
    // object.
    EXPECT_EQ(GetSkewTool()->GetCommandName(), CommandName(kSkewCommandItem));
    EXPECT_NE(GetSkewTool()->GetCommandName(), CommandName(30));
}

TEST_F(TransformToolsTest, ReflectAcrossTheAxisOfTheDragAndAClickReflectsAcrossTheVertical) {
    // The axis runs through the press point in the direction of the drag: (100, 0) gives 0 degrees
    // and (40, 40) gives 45. A click has no direction, so the tool falls back to 90.
    const struct {
        const char* label;
        double qx, qy;
        double axis;
    } cases[] = {
        {"a click: the vertical through it", 140, 120, 90},
        {"dragged right: the horizontal", 240, 120, 0},
        {"dragged diagonally", 180, 160, 45},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Element* rect = AddRect(100, 100, 200, 150);
        Select({rect});
        const std::vector<FixedPoint> before = PointsOf(rect);
        // Remembered so that the click row can show that it commits a command too, although the
        // pointer did not move.
        Command* top = Top();
        Drag(GetReflectTool(), {{F(140), F(120)}, {F(c.qx), F(c.qy)}});
        EXPECT_NE(Top(), top);
        // The press (140, 120) is deliberately off the rectangle's middle, so the place of the
        // axis counts as well as its angle. For the click, x runs from 100 to 200 before and from
        // 80 to 180 after the mirroring at x = 140.
        ExpectMapped(before, PointsOf(rect), Reflection(c.axis, 140, 120), 3.0 / 65536);
        EXPECT_NEAR(KeyNumber("XformReflect"), c.axis, 1e-3);
    }
}

TEST_F(TransformToolsTest, AnAltClickPublishesTheValuesAndChangesNothing) {
    Element* rect = AddRect(100, 100, 200, 150);
    Select({rect});
    const std::vector<FixedPoint> before = PointsOf(rect);
    // The casts give the list a single element type; a braced list of four different pointer types
    // would not compile in a range-based for.
    for (Tool* tool : {static_cast<Tool*>(GetReflectTool()), static_cast<Tool*>(GetRotateTool()),
                       static_cast<Tool*>(GetScaleTool()), static_cast<Tool*>(GetSkewTool())}) {
        SCOPED_TRACE(tool->GetClassId());
        Command* top = Top();
        Click(tool, {F(130), F(110)}, kModAlt);
        EXPECT_EQ(Top(), top);
        // Affine{} stands for the identity, and with a tolerance of 0 the points must be exactly
        // the old ones.
        ExpectMapped(before, PointsOf(rect), Affine{}, 0);
        double x, y;
        KeyPair("XformCenter", &x, &y);
        EXPECT_EQ(x, 130);
        EXPECT_EQ(y, 110);
    }
    // Each tool wrote only its own value key, so all of them can be read after the loop. The
    // values are those of a drag without length: factors of 1, tangents of 0 and the vertical
    // axis. Pairs are written with ten decimals, the single angle without any.
    EXPECT_EQ(KeyText("XformReflect"), "90");
    EXPECT_EQ(KeyText("XformScale"), "1.0000000000 1.0000000000");
    EXPECT_EQ(KeyText("XformSkew"), "0.0000000000 0.0000000000");
}

TEST_F(TransformToolsTest, HoldingStillArmsThePreviewForAtMostTheLimit) {
    // Ten is the largest selection that still gets a preview, eleven the first that does not, and
    // one is the plain case.
    for (const int count : {10, 11, 1}) {
        SCOPED_TRACE(count);
        std::vector<Element*> shapes;
        for (int i = 0; i < count; ++i)
            shapes.push_back(AddRect(10 * i, 0, 10 * i + 5, 5));
        Select(shapes);
        RotateTool* tool = GetRotateTool();
        OPtr<Tool> hold(tool->TrackBegin(F(50), F(50), doc.get(), 1, view.get()));
        EXPECT_EQ(tool->GetPhase(), TransformTool::kPressed);
        // Idle stands for the button being held without motion. From kPressed it leads to
        // kPreviewArmed for a small selection and straight to kDragging for a larger one.
        tool->Idle();
        const bool armed = count <= 10;
        EXPECT_EQ(tool->GetPhase(), armed ? TransformTool::kPreviewArmed : TransformTool::kDragging);
        EXPECT_EQ(CursorIs(tool->GetDefaultCursor(), "move"), armed);
        tool->TrackMove(F(50), F(90), doc.get());
        EXPECT_EQ(tool->IsPreview(), armed);
        tool->TrackEnd(doc.get(), view.get());
        tool->TrackCleanup();
        // After the cleanup the cursor is the star again in both cases. The tool is shared, so a
        // drag driven by hand must go through TrackEnd and TrackCleanup before the next one
        // begins.
        EXPECT_TRUE(CursorIs(tool->GetDefaultCursor(), "star"));
    }
    // A motion before the idle step: no preview.
    Element* one = AddRect(0, 0, 10, 10);
    Select({one});
    RotateTool* tool = GetRotateTool();
    OPtr<Tool> hold(tool->TrackBegin(F(50), F(50), doc.get(), 1, view.get()));
    // The first motion uses up the chance to arm: the Idle after it comes too late, and the second
    // motion still shows no preview.
    tool->TrackMove(F(50), F(60), doc.get());
    tool->Idle();
    tool->TrackMove(F(50), F(90), doc.get());
    EXPECT_FALSE(tool->IsPreview());
    tool->TrackEnd(doc.get(), view.get());
    tool->TrackCleanup();
}

// An element that records how the feedback draws it.
class DragProbe : public Path {
public:
    // Draws nothing and only notes the arguments, so the test can see what the tool asked for. The
    // three lists grow together: the same index in each belongs to the same call.
    void DrawPartDrag(int32_t part, int32_t, const TransformRecord& transform, DrawEnv*, bool full) override {
        parts.push_back(part);
        fulls.push_back(full);
        matrices.push_back(transform.matrix);
    }
    std::vector<int32_t> parts;
    std::vector<bool> fulls;
    std::vector<FixedMatrix> matrices;
};

TEST_F(TransformToolsTest, TheFeedbackDrawsTheUnlockedElementsUnderTheMatrix) {
    OPtr<DragProbe> free(new DragProbe), locked(new DragProbe);
    free->Init(classid::kPath);
    locked->Init(classid::kPath);
    Add(free.get());
    Add(locked.get());
    // Both probes are selected, and only the lock tells them apart, so a missing draw of this one
    // is due to the lock alone.
    locked->SetLocked(true);
    Select({free.get(), locked.get()});
    RotateTool* tool = GetRotateTool();
    OPtr<Tool> hold(tool->TrackBegin(F(0), F(0), doc.get(), 1, view.get()));
    // Two elements are within the limit of ten, so this arms the preview before the motion.
    tool->Idle();
    tool->TrackMove(F(0), F(10), doc.get());
    DrawEnvZero env;
    tool->DrawFeedback(view.get(), &env);
    // Stops the test if nothing was drawn, as the checks below index entry 0.
    ASSERT_EQ(free->parts.size(), 1u);
    EXPECT_TRUE(locked->parts.empty());
    EXPECT_EQ(free->parts[0], -2);
    EXPECT_TRUE(free->fulls[0]);
    // The drag goes from (0, 0) straight up, a turn of 90 degrees about the origin, so the
    // expected translation is zero.
    ExpectMatrix(free->matrices[0], Rotation(90, 0, 0), 1.0 / 65536);
    tool->TrackEnd(doc.get(), view.get());
    tool->TrackCleanup();
}

TEST_F(TransformToolsTest, AltWithQuickCopyCommitsATransformedDuplicate) {
    for (const char* pref : {"Yes", "No"}) {
        SCOPED_TRACE(pref);
        SetPrefByName("EnableQuickCopy", pref);
        // Counted before the rectangle is added, and relative to what the first pass left on the
        // layer. With quick copy on, the rectangle and its duplicate make count + 2; with it off,
        // Alt leaves an ordinary rotation and only the rectangle is new.
        const size_t count = LayerElements().size();
        Element* rect = AddRect(100, 100, 200, 150);
        Select({rect});
        const std::vector<FixedPoint> before = PointsOf(rect);
        Drag(GetRotateTool(), {{F(150), F(125)}, {F(150), F(175)}, {F(150), F(225)}}, kModAlt);
        const std::vector<Element*> after = LayerElements();
        if (std::string(pref) == "Yes") {
            ASSERT_EQ(after.size(), count + 2);
            ExpectMapped(before, PointsOf(rect), Affine{}, 0);
            // The duplicate is the last element of the layer and carries the rotation, while the
            // original keeps its points exactly.
            ExpectMapped(before, PointsOf(after.back()), Rotation(90, 150, 125), 3.0 / 65536);
        } else {
            ASSERT_EQ(after.size(), count + 1);
            ExpectMapped(before, PointsOf(rect), Rotation(90, 150, 125), 3.0 / 65536);
        }
    }
}

TEST_F(TransformToolsTest, LockedOrEmptySelectionsCommitNothingButStillPublish) {
    Element* rect = AddRect(100, 100, 200, 150);
    Element* locked = AddRect(0, 0, 50, 50);
    locked->SetLocked(true);
    const std::vector<FixedPoint> lockedBefore = PointsOf(locked);
    const std::vector<FixedPoint> rectBefore = PointsOf(rect);
    Select({rect, locked});
    Drag(GetScaleTool(), {{F(150), F(125)}, {F(250), F(125)}});
    // In a mixed selection the lock works per element: the rectangle is widened by (100 + 100) /
    // 100 = 2, and the locked one does not move at all.
    ExpectMapped(rectBefore, PointsOf(rect), Scaling(2, 1, 150, 125), 2.0 / 65536);
    ExpectMapped(lockedBefore, PointsOf(locked), Affine{}, 0);

    for (const bool empty : {true, false}) {
        SCOPED_TRACE(empty ? "empty" : "all locked");
        if (empty)
            doc->SelectAllOrNone(false);
        else
            Select({locked});
        Command* top = Top();
        Drag(GetSkewTool(), {{F(20), F(30)}, {F(120), F(30)}});
        EXPECT_EQ(Top(), top);
        ExpectMapped(lockedBefore, PointsOf(locked), Affine{}, 0);
        double x, y;
        KeyPair("XformCenter", &x, &y);
        EXPECT_EQ(x, 20);
        EXPECT_EQ(y, 30);
        KeyPair("XformSkew", &x, &y);
        EXPECT_EQ(x, 1);
        EXPECT_EQ(y, 0);
        // Both passes use the same press point. Without clearing the key, the centre left by the
        // first pass would satisfy the second even if nothing were published there.
        board->Declare(MNameIntern("XformCenter"), nullptr);
    }
}

// Seeded drags of every tool: the tool's matrix against the double
// product, and the published values rebuilt into the same matrix.
TEST_F(TransformToolsTest, GeneratedDragsMatchTheDoubleProductAndThePublishedValues) {
    // A fixed seed, so a failing case number names the same drag on every run.
    test::SplitMix rng(85);
    for (int i = 0; i < 200; ++i) {
        const double px = rng.Real(-500, 500), py = rng.Real(-500, 500);
        const double qx = px + rng.Real(-300, 300), qy = py + rng.Real(-300, 300);
        const int which = static_cast<int>(rng.Int(0, 3));
        SCOPED_TRACE(testing::Message() << "case " << i << " tool " << which);
        // The points are rounded to fixed point first and the expected matrix is computed from the
        // rounded values. The tolerance then covers only the tool's own arithmetic, not the
        // rounding of the input.
        const Fixed fpx = F(px), fpy = F(py), fqx = F(qx), fqy = F(qy);
        const double cx = D(fpx), cy = D(fpy), ex = D(fqx), ey = D(fqy);
        TransformTool* tool = nullptr;
        Affine want;
        switch (which) {
            case 0: tool = GetRotateTool(); want = Rotation(std::atan2(ey - cy, ex - cx) * 180 / kPi, cx, cy); break;
            case 1:
                tool = GetScaleTool();
                want = Scaling((ex - cx + 100) / 100, (ey - cy + 100) / 100, cx, cy);
                break;
            case 2: tool = GetSkewTool(); want = Skewing((ex - cx) / 100, (ey - cy) / 100, cx, cy); break;
            default:
                tool = GetReflectTool();
                want = Reflection(std::atan2(ey - cy, ex - cx) * 180 / kPi, cx, cy);
                break;
        }
        OPtr<Tool> hold(tool->TrackBegin(fpx, fpy, doc.get(), 1, view.get()));
        tool->TrackMove(fqx, fqy, doc.get());
        // Rotations go through the 16.16 angle: 1/65536 degree moves a point
        // 300 units away by about 1e-4.
        const double tol = which == 1 || which == 2 ? 1.0 / 65536 : 4.0 / 65536;
        // Checked while the drag is still open; the comparison after the cleanup uses the same
        // matrix, which the tool keeps.
        ExpectMatrix(tool->GetMatrix(), want, tol);
        tool->TrackEnd(doc.get(), view.get());
        tool->TrackCleanup();
        // The published values rebuild the matrix the tool applied.
        double kx, ky;
        KeyPair("XformCenter", &kx, &ky);
        Affine rebuilt;
        // Comparing rebuilt matrices instead of raw angles lets equal transforms match: a
        // reflection axis at 30 degrees and one at 210 are the same line. For the skew this holds
        // because the drags run at 100 %, where published and applied tangents agree.
        switch (which) {
            case 0: rebuilt = Rotation(KeyNumber("XformRotate"), kx, ky); break;
            case 1: {
                double sx, sy;
                KeyPair("XformScale", &sx, &sy);
                rebuilt = Scaling(sx, sy, kx, ky);
                break;
            }
            case 2: {
                double tx, ty;
                KeyPair("XformSkew", &tx, &ty);
                rebuilt = Skewing(tx, ty, kx, ky);
                break;
            }
            default: rebuilt = Reflection(KeyNumber("XformReflect"), kx, ky); break;
        }
        ExpectMatrix(tool->GetMatrix(), rebuilt, tol);
    }
}

}  // namespace
}  // namespace iw::tooltest
