// Moving and copying by dragging: the pointer hands a drag on the selection
// to the drag tool, which waits for its threshold, moves (or with Alt
// copies) the selection as one command, snaps by whole grid steps with
// "RelativeGrid", constrains with Shift, shows the artwork itself after the
// button was held still and an outline otherwise, and publishes the offset.
// Moved points are checked against the same offset applied with double
// matrices on seeded random paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "Core/Db/Command.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Pages.h"
#include "Core/Props/VMpObj.h"
#include "Core/Db/Path.h"
#include "Core/Db/PerspectiveGrid.h"
#include "Core/Db/Shapes.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Props/BlackBoard.h"
#include "platform/gfx.h"
#include "support/SplitMix.h"
#include "tests/tools/ToolTestSupport.h"
#include "tools/DragPartTool.h"
#include "tools/PointerTool.h"

namespace iw::tooltest {
namespace {

class DragPartToolTest : public FilledShapesTest {
protected:
    DragPartToolTest() : FilledShapesTest(0, 65535, 65535, 0) {}

    void SetUp() override {
        FilledShapesTest::SetUp();
        link->SetOrigin(FixedPoint{0, 0}, kFixedOne);
        board = NewBlackBoard();
        board->Declare(MNameIntern("ActiveTool"), nullptr);
        board->Declare(MNameIntern("XformMove"), nullptr);
        SetAppBoard(board.get());
    }
    void TearDown() override {
        // The board holds the tool it publishes.
        board->Declare(MNameIntern("ActiveTool"), nullptr);
        SetAppBoard(nullptr);
        board.reset();
        FilledShapesTest::TearDown();
    }
    OPtr<BlackBoard> board;
    Path* RectPath(double x0, double y0, double x1, double y1) {
        Path* p = NewFilledPath(x0, y0, x1, y1);
        Add(p);
        return p;
    }
    SelectTool* Pointer() { return GetSelectToolInstance(); }

    // The press of the pointer; the drag tool it handed over to.
    DragPartTool* Press(FixedPoint p, uint16_t keys = 0, int32_t clicks = 1) {
        app->keyWord = keys;
        Tool* tracker = Pointer()->TrackBegin(p.x, p.y, doc.get(), clicks, view.get());
        auto* drag = ObjectCast<DragPartTool>(tracker);
        EXPECT_NE(drag, nullptr) << "the pointer hands the drag to the drag tool";
        return drag;
    }
    void Release(Tool* tracker) {
        tracker->TrackEnd(doc.get(), view.get());
        tracker->TrackCleanup();
        app->keyWord = 0;
    }
    std::vector<FixedPoint> Anchors(Path* p) {
        std::vector<FixedPoint> out;
        for (int16_t i = 0; i < p->GetPointCount(); ++i) {
            PathPoint point;
            p->AccessPoint(i, &point, true);
            out.push_back(point.anchor);
        }
        return out;
    }
    std::string TopCommandName() {
        Command* top = doc->GetCommandStack()->Top();
        return top && top->GetName() ? std::string(top->GetName()->GetText()) : std::string();
    }
    int32_t StackDepth() { return doc->GetCommandStack()->GetPosition(); }
    std::string AppText(const char* key) {
        auto* text = ObjectCast<MString>(board->Lookup(MNameIntern(key)));
        return text ? std::string(text->GetText()) : std::string();
    }
    // The view's pixel at a document point (zoom 1, origin at the bitmap's
    // bottom-left corner).
    plat::Color DocPixel(double x, double y) const {
        const int px = static_cast<int>(x);
        const int py = 149 - static_cast<int>(y);
        return link->GetBitmap().pixel(px, py) & 0xFFFFFF;
    }
    void DrawView() {
        FixedRect visible;
        ASSERT_TRUE(view->GetVisibleDocRect(visible));
        view->DrawRects(&visible, 1);
    }
};

TEST_F(DragPartToolTest, APressOnTheSelectionHandsTheDragToTheDragToolWithTheWholeSelection) {
    Path* a = RectPath(10, 10, 50, 50);
    Path* b = RectPath(100, 10, 140, 50);
    Select({a, b});
    DragPartTool* drag = Press({F(30), F(30)});
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(drag, GetToolOfClass(classid::kDragPartTool)) << "one shared drag tool";
    EXPECT_EQ(drag->GetPartCode(), kPartWholeSelection);
    auto* set = ObjectCast<MList>(drag->GetDragSet());
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->Count(), 2);
    EXPECT_TRUE(drag->IsWholeDrag());
    EXPECT_TRUE(drag->CanDragOut()) << "a whole drag may leave the window";
    EXPECT_EQ(drag->AutoScrollMode(), kAutoScrollEdgeBand);
    const FixedRect bounds = drag->GetDragBounds();
    EXPECT_EQ(bounds.x0, F(10));
    EXPECT_EQ(bounds.x1, F(140));
    EXPECT_EQ(drag->GetDragSet() != nullptr && Pointer()->GetDragSet() == nullptr, true)
        << "the pointer let go of its drag set at the hand-over";
    Release(drag);
}

TEST_F(DragPartToolTest, TheThresholdIsFourAndAHalfPixelsAndTwoAndAHalfAfterHoldingStill) {
    // At zoom 2 a device pixel is half a point.
    link->SetOrigin(FixedPoint{0, 0}, 2 * kFixedOne);
    struct Case {
        bool idle;
        double step;  // document units = pixels / 2
        bool moves;
    } cases[] = {{false, 2.25, false}, {false, 2.30, true}, {true, 1.25, false}, {true, 1.30, true}};
    for (const Case& c : cases) {
        Path* p = RectPath(10, 10, 30, 30);
        Select({p});
        const std::vector<FixedPoint> before = Anchors(p);
        const int32_t depth = StackDepth();
        DragPartTool* drag = Press({F(20), F(20)});
        ASSERT_NE(drag, nullptr);
        EXPECT_EQ(drag->GetPixelSize(), kFixedOne / 2);
        if (c.idle)
            drag->Idle();
        drag->TrackMove(F(20 + c.step), F(20), doc.get());
        EXPECT_EQ(drag->HasStarted(), c.moves) << c.step;
        Release(drag);
        const std::vector<FixedPoint> after = Anchors(p);
        if (c.moves) {
            EXPECT_EQ(StackDepth(), depth + 1);
            EXPECT_EQ(after[0].x, before[0].x + F(c.step)) << c.step;
        } else {
            EXPECT_EQ(StackDepth(), depth) << "a release within the threshold makes no command";
            EXPECT_EQ(after, before);
        }
        doc->SetSelection(nullptr, true);
    }
}

TEST_F(DragPartToolTest, MovesMatchTheSameOffsetAppliedWithDoubleMatricesAndUndoInOneStep) {
    test::SplitMix rng(0x6d6f7665);
    for (int round = 0; round < 12; ++round) {
        // A random open or closed path of 3 to 9 corner points.
        OPtr<Path> made(NewPath());
        const int n = 3 + static_cast<int>(rng.Next() % 7);
        std::vector<std::pair<double, double>> pts;
        for (int i = 0; i < n; ++i) {
            const double x = 20 + (rng.Next() % 16000) / 100.0;
            const double y = 20 + (rng.Next() % 11000) / 100.0;
            pts.emplace_back(x, y);
            made->AppendPoint(MakeCornerPoint(F(x), F(y)));
        }
        made->SetClosed(rng.Next() % 2 == 0, true);
        made->SetAttr(PropKey(Key::kFill), fill.get());
        Path* p = static_cast<Path*>(Add(made.get()));
        Select({p});
        const std::vector<FixedPoint> before = Anchors(p);
        // The press on the first point's neighbourhood of the outline: the
        // selected path is hit on its anchor, which grabs the point; press
        // on the middle of the first segment instead, a whole drag.
        const double dx = ((int64_t)(rng.Next() % 20000) - 10000) / 97.0;
        const double dy = ((int64_t)(rng.Next() % 20000) - 10000) / 89.0;
        const FixedPoint press{F((pts[0].first + pts[1].first) / 2), F((pts[0].second + pts[1].second) / 2)};
        DragPartTool* drag = Press(press);
        ASSERT_NE(drag, nullptr);
        if (drag->GetPartCode() != kPartWholeSelection || !drag->IsWholeDrag()) {
            Release(drag);
            doc->UndoCommand();
            continue;
        }
        drag->Idle();
        drag->TrackMove(press.x + F(dx / 2), press.y + F(dy / 2), doc.get());
        drag->TrackMove(press.x + F(dx), press.y + F(dy), doc.get());
        const FixedPoint offset = drag->GetOffset();
        Release(drag);
        EXPECT_EQ(TopCommandName(), "Add Point") << "item 7 of the command names";
        // The oracle: the translation as a double matrix on each anchor.
        const double ox = FixedToDouble(offset.x), oy = FixedToDouble(offset.y);
        EXPECT_NEAR(ox, dx, 1.0 / 65536 + 1e-9);
        EXPECT_NEAR(oy, dy, 1.0 / 65536 + 1e-9);
        const double m[6] = {1, 0, 0, 1, ox, oy};
        const std::vector<FixedPoint> after = Anchors(p);
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i) {
            const double bx = FixedToDouble(before[i].x), by = FixedToDouble(before[i].y);
            EXPECT_NEAR(FixedToDouble(after[i].x), m[0] * bx + m[2] * by + m[4], 1.0 / 65536) << round << " " << i;
            EXPECT_NEAR(FixedToDouble(after[i].y), m[1] * bx + m[3] * by + m[5], 1.0 / 65536) << round << " " << i;
        }
        // "XformMove": the offset as two numbers.
        char expected[80];
        std::snprintf(expected, sizeof expected, "%.10f %.10f", ox, oy);
        EXPECT_EQ(AppText("XformMove"), expected);
        doc->UndoCommand();
        EXPECT_EQ(Anchors(p), before) << "one undo step takes the move back";
        doc->SetSelection(nullptr, true);
    }
}

TEST_F(DragPartToolTest, TheMoveCarriesTheKindBitsOfTheTransformPreferences) {
    struct Case {
        const char *fills, *lines, *contents;
        uint16_t kind;
    } cases[] = {{"Yes", "Yes", "Yes", 7}, {"No", "Yes", "Yes", 6}, {"Yes", "No", "No", 1}, {"No", "No", "Yes", 4}};
    for (const Case& c : cases) {
        SetPrefByName("TransformFills", c.fills);
        SetPrefByName("TransformLines", c.lines);
        SetPrefByName("TransformContents", c.contents);
        for (Element* e : LayerElements())
            doc->RemoveElement(e, true, true);
        Select({RectPath(10, 10, 40, 40)});
        DragPartTool* drag = Press({F(25), F(25)});
        ASSERT_NE(drag, nullptr);
        drag->TrackMove(F(45), F(35), doc.get());
        Release(drag);
        TransformRecord accumulated, last;
        ASSERT_TRUE(doc->GetTransformMemory(&accumulated, &last));
        EXPECT_EQ(last.options, c.kind) << c.fills << c.lines << c.contents;
        EXPECT_EQ(last.matrix.tx, F(20));
        EXPECT_EQ(last.matrix.ty, F(10));
    }
    for (const char* key : {"TransformFills", "TransformLines", "TransformContents"})
        SetPrefByName(key, "Yes");
}

TEST_F(DragPartToolTest, AltCopiesWithTheQuickCopyCursorAndReleasingAltFirstMoves) {
    struct Case {
        uint16_t keysAtRelease;
        bool quickCopyOn;
        size_t elements;
        const char* name;
    } cases[] = {{kModAlt, true, 2, "Clone"}, {0, true, 1, "Add Point"}, {kModAlt, false, 1, "Add Point"}};
    for (const Case& c : cases) {
        SetPrefByName("EnableQuickCopy", c.quickCopyOn ? "Yes" : "No");
        for (Element* e : LayerElements())
            doc->RemoveElement(e, true, true);
        Path* p = RectPath(10, 10, 40, 40);
        Select({p});
        DragPartTool* drag = Press({F(25), F(25)});
        ASSERT_NE(drag, nullptr);
        MCursor* arrow = drag->GetDefaultCursor();
        app->keyWord = kModAlt;
        drag->TrackMove(F(60), F(25), doc.get());
        EXPECT_EQ(drag->IsCopying(), c.quickCopyOn);
        EXPECT_EQ(drag->GetDefaultCursor() != arrow, c.quickCopyOn) << "the quick-copy cursor";
        app->keyWord = c.keysAtRelease;
        drag->TrackMove(F(70), F(25), doc.get());
        Release(drag);
        EXPECT_EQ(LayerElements().size(), c.elements);
        EXPECT_EQ(TopCommandName(), c.name);
        // The moved one (the copy, or the original) lies 45 points right.
        FixedRect box{};
        LayerElements().back()->GetBBox(0, &box);
        EXPECT_EQ(box.x0, F(55));
        if (c.elements == 2) {
            LayerElements().front()->GetBBox(0, &box);
            EXPECT_EQ(box.x0, F(10)) << "the original stays";
        }
    }
    SetPrefByName("EnableQuickCopy", "Yes");
}

TEST_F(DragPartToolTest, ShiftConstrainsTheMoveToTheAxesAndDiagonalsSwitchingAtTwentyTwoAndAHalfDegrees) {
    struct Case {
        double dx, dy;
        double ex, ey;
    } cases[] = {
        {40, 16, 40, 0},    // 21.8 degrees: horizontal
        {40, 17, 40, 40},   // 23.0 degrees: the diagonal
        {-10, -60, 0, -60}, // near vertical
    };
    for (const Case& c : cases) {
        Path* p = RectPath(100, 60, 120, 80);
        Select({p});
        const FixedPoint start = Anchors(p)[0];
        // Shift at the press would take the element out of the selection:
        // it is held from the first motion on.
        DragPartTool* drag = Press({F(110), F(70)});
        ASSERT_NE(drag, nullptr);
        app->keyWord = kModShift;
        drag->TrackMove(F(110 + c.dx), F(70 + c.dy), doc.get());
        Release(drag);
        const FixedPoint after = Anchors(p)[0];
        EXPECT_NEAR(FixedToDouble(after.x - start.x), c.ex, 1.0 / 256) << c.dx << "," << c.dy;
        EXPECT_NEAR(FixedToDouble(after.y - start.y), c.ey, 1.0 / 256) << c.dx << "," << c.dy;
        doc->RemoveElement(p, true, true);
    }
}

TEST_F(DragPartToolTest, RelativeGridMovesByWholeGridStepsFromWhereTheObjectWas) {
    OPtr<MList> pages(NewList(classid::kVMpObj));
    OPtr<VMpObj> page(NewPageRecord(0, 0, false, F(612), F(792)));
    pages->Append(page.get());
    doc->SetValue("PageList", pages.get());
    const TagValue n = TagValue::Fixed(F(12));
    const TagValue d = TagValue::Fixed(F(1));
    doc->GetHeader()->PutTag(tag::kHeaderFixK, &n);
    doc->GetHeader()->PutTag(tag::kHeaderFixL, &d);
    doc->SetCurrent("SnapToGrid", MStringFromBool(true));
    struct Case {
        bool relative;
        double ex;  // where the left edge ends up
    } cases[] = {{true, 13 + 36}, {false, 48}};
    for (const Case& c : cases) {
        doc->SetCurrent("RelativeGrid", MStringFromBool(c.relative));
        // Off the grid: the left edge at 13, the press at 20.
        Path* p = RectPath(13, 13, 33, 33);
        Select({p});
        DragPartTool* drag = Press({F(20), F(20)});
        ASSERT_NE(drag, nullptr);
        drag->TrackMove(F(55), F(20), doc.get());
        Release(drag);
        FixedRect box{};
        p->GetBBox(0, &box);
        EXPECT_NEAR(FixedToDouble(box.x0), c.ex, 1.0 / 256) << c.relative;
        doc->RemoveElement(p, true, true);
    }
    // A page and its guide group hold each other: detach them.
    PageSetGuideGroup(page.get(), nullptr);
}

TEST_F(DragPartToolTest, AShownPerspectiveGridSnapsTheMovedBoxCorner) {
    doc->ShowPerspectiveGrid(true);
    doc->SetCurrent("SnapToGrid", MStringFromBool(true));
    PerspectiveGrid* grid = doc->GetActivePerspectiveGrid();
    ASSERT_NE(grid, nullptr);
    // The grid's intersections near the floor's middle.
    PageGridRec geometry;
    grid->GetGeometry(FixedRect{0, 0, F(612), F(792)}, &geometry);
    Path* p = RectPath(100, 100, 130, 120);
    Select({p});
    DragPartTool* drag = Press({F(115), F(110)});
    ASSERT_NE(drag, nullptr);
    // A motion past the threshold whose moved (x0, y1) corner lies in a
    // plane of the grid but off its intersections: the grid takes it to
    // the nearest one.
    GridLineCache& lines = EnsureGridLineCache(geometry, drag->SnapTolerance());
    FixedPoint target{}, expected{};
    bool found = false;
    for (double dy = 20; dy < 500 && !found; dy += 3.7)
        for (double dx = 20; dx < 400 && !found; dx += 4.9) {
            const FixedPoint corner{F(100 + dx), F(120 + dy)};
            FixedPoint snapped = corner;
            if (lines.Snap(&snapped) && !(snapped == corner)) {
                found = true;
                target = {F(115 + dx), F(110 + dy)};
                expected = snapped;
            }
        }
    ASSERT_TRUE(found) << "the grid has lines to snap to";
    drag->TrackMove(target.x, target.y, doc.get());
    Release(drag);
    FixedRect box{};
    p->GetBBox(0, &box);
    EXPECT_EQ(box.x0, expected.x);
    EXPECT_EQ(box.y1, expected.y);
    FreeGridLineCache();
}

TEST_F(DragPartToolTest, HoldingStillShowsTheArtworkAndDraggingAtOnceAnOutline) {
    DrawView();
    const plat::Color paper = DocPixel(150, 100);
    Path* p = RectPath(20, 20, 60, 60);
    Select({p});
    DrawView();
    const plat::Color ink = DocPixel(40, 40);
    ASSERT_NE(ink, paper);
    // The memory view has no feedback environment of its own: the feedback
    // is drawn the way an unbuffered window draws it, inverting.
    OPtr<DrawEnvZero> env(NewDrawEnvZero());
    env->SetView(view.get());
    auto feedback = [&](DragPartTool* drag) {
        env->BeginDraw(false);
        drag->DrawFeedback(view.get(), env.get());
        env->EndDraw();
    };
    struct Case {
        bool hold;
        bool preview;
    } cases[] = {{true, true}, {false, false}};
    for (const Case& c : cases) {
        DrawView();
        DragPartTool* drag = Press({F(40), F(40)});
        ASSERT_NE(drag, nullptr);
        if (c.hold)
            drag->Idle();
        drag->TrackMove(F(80), F(40), doc.get());
        drag->TrackMove(F(120), F(40), doc.get());
        feedback(drag);
        EXPECT_EQ(drag->GetPreviewImage() != nullptr, c.preview);
        // Inside the moved place: the artwork's own colour with the preview,
        // the paper (only the outline is drawn) without; the moved outline's
        // left edge is drawn either way.
        EXPECT_EQ(DocPixel(120, 40), c.preview ? ink : paper);
        EXPECT_NE(DocPixel(100, 40), paper) << "the moved left edge";
        // The same feedback again takes it off.
        feedback(drag);
        EXPECT_EQ(DocPixel(120, 40), paper);
        EXPECT_EQ(DocPixel(100, 40), paper);
        if (c.preview) {
            // Over the artwork itself the image keeps its colour (an
            // inverting image would cancel it out to white), and taking it
            // off puts back exactly what was under it: a mark drawn on the
            // window there (as a selection mark is) comes back.
            plat::Bitmap window = link->GetBitmap();
            window.setPixelValue(75, 149 - 45, 0x00FF00);
            const plat::Color mark = DocPixel(75, 45);
            drag->TrackMove(F(60), F(40), doc.get());
            feedback(drag);
            EXPECT_EQ(DocPixel(50, 40), ink) << "where the image passes over the original";
            EXPECT_EQ(DocPixel(70, 40), ink);
            feedback(drag);
            EXPECT_EQ(DocPixel(70, 40), paper);
            EXPECT_EQ(DocPixel(50, 40), ink) << "the original shows again";
            EXPECT_EQ(DocPixel(75, 45), mark) << "the window's own mark is back";
            drag->TrackMove(F(120), F(40), doc.get());
        }
        Release(drag);
        EXPECT_EQ(drag->GetPreviewImage(), nullptr) << "released at the release";
        FixedRect box{};
        p->GetBBox(0, &box);
        EXPECT_EQ(box.x0, F(100));
        doc->UndoCommand();
    }
}

// The outline feedback as calls: a moved box's frame, or one line when
// the box is narrower or lower than two device pixels.
class CountingEnv : public DrawEnvZero {
public:
    int lines = 0, frames = 0;
    FixedPoint first{};
    void DrawLine(Fixed x0, Fixed y0, Fixed, Fixed, bool) override {
        ++lines;
        first = {x0, y0};
    }
    void FramePolygon(const FixedPoint* points, int32_t count) override {
        ++frames;
        if (count > 0)
            first = points[0];
    }
};

TEST_F(DragPartToolTest, TheOutlineIsTheMovedBoxOrOneLineWhenTheBoxIsUnderTwoPixels) {
    struct Case {
        double x0, y0, x1, y1;
        int lines, frames;
    } cases[] = {{10, 10, 50, 40, 0, 1}, {10, 10, 50, 11.5, 1, 0}, {10, 10, 11, 40, 1, 0}};
    for (const Case& c : cases) {
        for (Element* e : LayerElements())
            doc->RemoveElement(e, true, true);
        // A filled rectangle figure pressed in its middle (away from its
        // corner handles): a move of the whole selection.
        Element* e = Add(NewRectFigure(nullptr, nullptr, 0, 0, FixedRect{F(c.x0), F(c.y0), F(c.x1), F(c.y1)}, nullptr));
        e->SetAttr(PropKey(Key::kFill), fill.get());
        Select({e});
        FixedRect box{};
        e->GetBBox(0, &box);
        const FixedPoint middle{F((c.x0 + c.x1) / 2), F((c.y0 + c.y1) / 2)};
        DragPartTool* drag = Press(middle);
        ASSERT_NE(drag, nullptr);
        EXPECT_FALSE(drag->IsHandleDrag());
        drag->TrackMove(middle.x + F(30), middle.y + F(20), doc.get());
        OPtr<CountingEnv> env(new CountingEnv);
        drag->DrawFeedback(view.get(), env.get());
        EXPECT_EQ(env->lines, c.lines) << c.y1;
        EXPECT_EQ(env->frames, c.frames) << c.y1;
        EXPECT_EQ(env->first, (FixedPoint{box.x0 + F(30), box.y0 + F(20)})) << "the moved box's corner";
        EXPECT_EQ(drag->GetPreviewImage(), nullptr) << "no preview without holding still";
        Release(drag);
    }
}

TEST_F(DragPartToolTest, APointDragOfAPathIsPartialAndDoesNotLeaveTheWindow) {
    Path* p = RectPath(20, 20, 80, 80);
    Select({p});
    // The path's corner is its point: the press grabs it.
    DragPartTool* drag = Press({F(80), F(80)});
    ASSERT_NE(drag, nullptr);
    EXPECT_TRUE(drag->IsHandleDrag());
    EXPECT_FALSE(drag->CanDragOut()) << "a partial drag stays in the window";
    EXPECT_EQ(drag->AutoScrollMode(), kAutoScrollOutside);
    drag->TrackMove(F(100), F(90), doc.get());
    Release(drag);
    const std::vector<FixedPoint> after = Anchors(p);
    int moved = 0;
    for (const FixedPoint& a : after)
        if (a == FixedPoint{F(100), F(90)})
            ++moved;
    EXPECT_EQ(moved, 1) << "only the grabbed point moved";
    EXPECT_NE(std::find(after.begin(), after.end(), FixedPoint{F(20), F(20)}), after.end());
}

TEST_F(DragPartToolTest, TheRightButtonMenuOffersMoveAndCopyAndDismissingCancels) {
    struct Case {
        std::vector<uint32_t> keys;
        int32_t answer;
        bool copy;
    } cases[] = {{{plat::VK_ESCAPE}, 99, false},
                 {{plat::VK_DOWN, plat::VK_RETURN}, kMoveChoice, false},
                 {{plat::VK_DOWN, plat::VK_DOWN, plat::VK_RETURN}, kCopyChoice, true}};
    for (const Case& c : cases) {
        for (Element* e : LayerElements())
            doc->RemoveElement(e, true, true);
        Select({RectPath(20, 20, 60, 60)});
        DragPartTool* drag = Press({F(40), F(40)});
        ASSERT_NE(drag, nullptr);
        EXPECT_TRUE(drag->HasContextMenu()) << "before the pointer moved";
        drag->TrackMove(F(80), F(40), doc.get());
        EXPECT_FALSE(drag->HasContextMenu());
        const std::vector<uint32_t> keys = c.keys;
        plat::testing::repeatUntil([keys] { return plat::testing::pressInShownMenu(keys); });
        EXPECT_EQ(drag->DoContextMenu(), c.answer);
        EXPECT_EQ(drag->IsCopying(), c.copy);
        if (c.answer == 99) {
            // The view ends the drag without its commit.
            drag->TrackCleanup();
            app->keyWord = 0;
            continue;
        }
        // The release's motion, with no key held, keeps the choice.
        const size_t before = LayerElements().size();
        drag->TrackMove(F(90), F(40), doc.get());
        EXPECT_EQ(drag->IsCopying(), c.copy);
        Release(drag);
        EXPECT_EQ(LayerElements().size(), before + (c.copy ? 1 : 0));
        FixedRect box{};
        LayerElements().back()->GetBBox(0, &box);
        EXPECT_EQ(box.x0, F(70)) << "moved (or copied) by 50 points";
    }
}

}  // namespace
}  // namespace iw::tooltest
