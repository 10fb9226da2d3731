// The pen tools (the point tool and the pen engine under the Bezier pen):
// clicks and drags fed as the view feeds them (a hover at the spot, then
// press, motions and release) start, extend, close, join and edit paths;
// each change is one command under its name, and a click that only picks a
// point leaves no undo step.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/Command.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/ConstrainPoint.h"
#include "Core/Db/DocManSnap.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/VMpObj.h"
#include "text/composition/TString.h"
#include "text/TextInPath.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MCursor.h"
#include "support/SplitMix.h"
#include "tests/tools/ToolTestSupport.h"
#include "tools/BezierTool.h"
#include "tools/PointTool.h"

namespace iw::tooltest {
namespace {

class PenToolsTest : public ToolTest {
protected:
    CommandStack* Stack() const { return doc->GetCommandStack(); }
    // A hover at the first point, then the drag, as the view delivers them.
    void PenDrag(PathTool* tool, std::vector<FixedPoint> points, uint16_t keys = 0, int32_t clicks = 1) {
        app->keyWord = keys;
        tool->Hover(points.front().x, points.front().y, doc.get(), view.get(), nullptr);
        Drag(tool, points, keys, clicks);
    }
    void PenClick(PathTool* tool, double x, double y, uint16_t keys = 0, int32_t clicks = 1) {
        PenDrag(tool, {{F(x), F(y)}}, keys, clicks);
    }
    void Hover(PathTool* tool, double x, double y, uint16_t keys = 0) {
        app->keyWord = keys;
        tool->Hover(F(x), F(y), doc.get(), view.get(), nullptr);
        app->keyWord = 0;
    }
    // The only path of the default layer.
    Path* OnlyPath() const {
        const std::vector<Element*> elements = LayerElements();
        if (elements.size() != 1)
            return nullptr;
        return ObjectCast<Path>(elements[0]);
    }
    MName* TopName() const {
        Command* top = Stack()->Top();
        return top ? top->GetName() : nullptr;
    }
    // An open path through the points (straight, corner points), selected
    // with only its last point selected.
    Path* AddOpenPath(std::vector<std::pair<double, double>> points, bool select = true) {
        OPtr<Path> path(NewPath());
        path->SetupTrack(nullptr, nullptr, doc->GetDefaultContainer(), false, 0, nullptr);
        for (size_t i = 0; i < points.size(); ++i)
            path->InsertPoint(int16_t(i), MakeCornerPoint(F(points[i].first), F(points[i].second)), false);
        Add(path.get());
        if (select) {
            path->SelectOnly(int16_t(points.size() - 1));
            doc->SetSelectionElement(path.get(), true);
        }
        return path.get();
    }
    void ClearLayer() {
        for (Element* e : LayerElements())
            doc->RemoveElement(e, false, false);
    }
    static FixedPoint Anchor(Path* p, int i) { return p->Points()[i].anchor; }
    static bool PointSelected(Path* p, int i) { return (p->Points()[i].marks & kPointSelected) != 0; }
};

TEST_F(PenToolsTest, ClicksStartAPathAndAddPointsEachAsOneCommand) {
    for (PathTool* tool : {static_cast<PathTool*>(GetPointTool()), static_cast<PathTool*>(GetBezierTool())}) {
        SCOPED_TRACE(tool->GetClassId());
        PenClick(tool, 20, 30);
        Path* path = OnlyPath();
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(path->GetPointCount(), 1);
        EXPECT_EQ(Anchor(path, 0), (FixedPoint{F(20), F(30)}));
        EXPECT_EQ(TopName(), CommandName(kPenNewPathItem));
        EXPECT_EQ(Selected().size(), 1u);
        PenClick(tool, 80, 30);
        path = OnlyPath();
        ASSERT_NE(path, nullptr);
        ASSERT_EQ(path->GetPointCount(), 2);
        EXPECT_EQ(Anchor(path, 1), (FixedPoint{F(80), F(30)}));
        EXPECT_TRUE(PointSelected(path, 1));
        EXPECT_FALSE(PointSelected(path, 0));
        EXPECT_EQ(TopName(), CommandName(kPenAddPointItem));
        // One undo takes back the second point only.
        doc->UndoCommand();
        ASSERT_NE(OnlyPath(), nullptr);
        EXPECT_EQ(OnlyPath()->GetPointCount(), 1);
        doc->UndoCommand();
        EXPECT_TRUE(LayerElements().empty());
        doc->SetSelection(nullptr, true);
    }
}

TEST_F(PenToolsTest, ClickingTheFirstPointAgainClosesTheTriangle) {
    PointTool* tool = GetPointTool();
    PenClick(tool, 20, 20);
    PenClick(tool, 120, 20);
    PenClick(tool, 70, 100);
    // Within the snap tolerance (3 pixels) of the first anchor.
    Hover(tool, 22, 18);
    EXPECT_EQ(tool->GetHoverMode(), kPenModeClose);
    EXPECT_EQ(tool->GetCursor(), tool->GetModeCursor(kPenModeClose));
    PenClick(tool, 22, 18);
    Path* path = OnlyPath();
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(path->IsClosed());
    ASSERT_EQ(path->GetPointCount(), 3);
    EXPECT_EQ(Anchor(path, 0), (FixedPoint{F(20), F(20)}));
    // Beyond the tolerance the click adds a fourth point instead.
    doc->UndoCommand();
    Hover(tool, 25, 20);
    EXPECT_NE(tool->GetHoverMode(), kPenModeClose);
    PenClick(tool, 25, 20);
    ASSERT_NE(OnlyPath(), nullptr);
    EXPECT_FALSE(OnlyPath()->IsClosed());
    EXPECT_EQ(OnlyPath()->GetPointCount(), 4);
}

TEST_F(PenToolsTest, DraggingTheLastPointOntoTheFirstClosesAtTheRelease) {
    PointTool* tool = GetPointTool();
    PenClick(tool, 20, 20);
    PenClick(tool, 120, 20);
    // The third point is placed far away and dragged onto the first.
    PenDrag(tool, {{F(70), F(100)}, {F(50), F(60)}, {F(21), F(21)}});
    Path* path = OnlyPath();
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(path->IsClosed());
    EXPECT_EQ(path->GetPointCount(), 2) << "the dragged point merges into the first";
}

TEST_F(PenToolsTest, HoverClassifiesWhatAClickWouldDo) {
    PointTool* tool = GetPointTool();
    Path* path = AddOpenPath({{10, 10}, {110, 10}, {110, 90}});
    struct Case {
        const char* label;
        double x, y;
        int16_t mode;
    } cases[] = {
        {"strictly inside a segment", 60, 11, kPenModeInsert},
        {"near a segment's end (its point)", 110, 11, kPenModeDelete},
        {"the selected end: it goes on from there", 110, 90, kPenModeContinue},
        {"the other end closes", 11, 9, kPenModeClose},
        {"empty space", 50, 60, kPenModeContinue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Hover(tool, c.x, c.y);
        EXPECT_EQ(tool->GetHoverMode(), c.mode);
    }
    // Insert shows its cursor; the end of the segment does not.
    Hover(tool, 60, 10);
    EXPECT_EQ(tool->GetCursor(), tool->GetModeCursor(kPenModeInsert));
    Hover(tool, 110, 90);
    EXPECT_NE(tool->GetCursor(), tool->GetModeCursor(kPenModeInsert));
    // Without a selection: an end of a path continues it, elsewhere a new
    // path starts.
    doc->SetSelection(nullptr, true);
    Hover(tool, 110, 90);
    EXPECT_EQ(tool->GetHoverMode(), kPenModeContinueOther);
    Hover(tool, 60, 10);
    EXPECT_EQ(tool->GetHoverMode(), kPenModeStart);
    (void)path;
}

TEST_F(PenToolsTest, AClickInsideASegmentInsertsAPoint) {
    PointTool* tool = GetPointTool();
    AddOpenPath({{10, 10}, {110, 10}});
    PenClick(tool, 40, 10);
    Path* path = OnlyPath();
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(path->GetPointCount(), 3);
    // The nearest curve point, found by the curve search.
    EXPECT_NEAR(D(Anchor(path, 1).x), 40, 0.01);
    EXPECT_NEAR(D(Anchor(path, 1).y), 10, 0.01);
    EXPECT_EQ(TopName(), CommandName(kPenInsertPointItem));
}

TEST_F(PenToolsTest, AClickOnAHandlelessInteriorPointDeletesItButNotAnEnd) {
    PointTool* tool = GetPointTool();
    AddOpenPath({{10, 10}, {60, 10}, {110, 10}, {110, 80}});
    // The first point of the open path: no deletion (it is picked).
    const int32_t before = Stack()->Count();
    PenClick(tool, 10, 10);
    ASSERT_NE(OnlyPath(), nullptr);
    EXPECT_EQ(OnlyPath()->GetPointCount(), 4);
    EXPECT_NE(TopName(), CommandName(kPenDeletePointItem));
    // An interior point: deleted, one command.
    const int32_t counted = Stack()->Count();
    PenClick(tool, 60, 10);
    Path* path = OnlyPath();
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(path->GetPointCount(), 3);
    EXPECT_EQ(Anchor(path, 1), (FixedPoint{F(110), F(10)}));
    EXPECT_EQ(TopName(), CommandName(kPenDeletePointItem));
    EXPECT_EQ(Stack()->Count(), counted + 1);
    (void)before;
}

TEST_F(PenToolsTest, AClickOnAPointWithHandlesRetractsThem) {
    PointTool* tool = GetPointTool();
    struct Case {
        const char* label;
        int index;
        uint16_t keys;
        bool inRetracted, outRetracted;
        bool corner;
    } cases[] = {
        {"interior point: both handles", 1, 0, true, true, false},
        {"interior point with Alt: a corner as well", 1, kModAlt, true, true, true},
        {"last point of the open path: only the outgoing handle", 2, 0, false, true, false},
        {"first point of the open path: only the incoming handle", 0, 0, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        doc->SetSelection(nullptr, true);
        ClearLayer();
        Path* path = AddOpenPath({{10, 10}, {60, 40}, {110, 10}});
        for (int i = 0; i < 3; ++i) {
            PathPoint& p = path->Points()[i];
            p.kind = 2;
            p.handleModes = kHandlesFixed;
            p.in = FixedPoint{p.anchor.x - F(10), p.anchor.y};
            p.out = FixedPoint{p.anchor.x + F(10), p.anchor.y};
        }
        // The clicked point selected, so that an end is not the other end
        // of a selected one (which would close the path).
        path->SelectOnly(int16_t(c.index));
        const FixedPoint a = Anchor(path, c.index);
        PenClick(tool, D(a.x), D(a.y), c.keys);
        Path* result = OnlyPath();
        ASSERT_NE(result, nullptr);
        ASSERT_EQ(result->GetPointCount(), 3);
        const PathPoint& p = result->Points()[c.index];
        EXPECT_EQ(p.in == p.anchor, c.inRetracted);
        EXPECT_EQ(p.out == p.anchor, c.outRetracted);
        if (c.corner) {
            EXPECT_EQ(p.kind & 0xF, 0);
        }
        EXPECT_EQ(TopName(), CommandName(kPenRetractItem));
        EXPECT_TRUE(PointSelected(result, c.index));
    }
}

TEST_F(PenToolsTest, ADoubleClickDeselectsPointsAndMakesNoCommand) {
    PointTool* tool = GetPointTool();
    Path* path = AddOpenPath({{10, 10}, {60, 10}});
    path->SelectAll();
    const int32_t before = Stack()->Count();
    PenClick(tool, 150, 100, 0, 2);
    EXPECT_EQ(Stack()->Count(), before);
    EXPECT_EQ(path->CountSelectedPoints(), 0);
    EXPECT_EQ(LayerElements().size(), 1u);
    // The next click starts a new path.
    Hover(tool, 150, 100);
    EXPECT_EQ(tool->GetHoverMode(), kPenModeStart);
}

TEST_F(PenToolsTest, APickThatChangesNothingMakesNoUndoStep) {
    // The Bezier pen on a handle-less interior point (a delete click), with
    // a motion inside the snap square: the click edits handles instead, so
    // nothing is deleted, and since the path did not change only the
    // selected point changes, without a command.
    BezierTool* tool = GetBezierTool();
    Path* path = AddOpenPath({{10, 10}, {60, 10}, {110, 10}, {110, 80}});
    Command* top = Stack()->Top();
    Hover(tool, 60, 10);
    ASSERT_EQ(tool->GetHoverMode(), kPenModeDelete);
    PenDrag(tool, {{F(60), F(10)}, {F(61), F(11)}});
    EXPECT_EQ(Stack()->Top(), top);
    ASSERT_EQ(OnlyPath(), path) << "the same element, its contents exchanged";
    EXPECT_EQ(path->GetPointCount(), 4);
    EXPECT_TRUE(PointSelected(path, 1));
    EXPECT_EQ(path->CountSelectedPoints(), 1);
    // The pick itself: an interior point picked without continuing leaves
    // the changed flag clear; an end of the open path sets it.
    Path::PenTrackResult pick;
    ASSERT_TRUE(path->TrackPenClick(0, FixedPoint{F(110), F(10)}, F(3), 0, true, &pick));
    EXPECT_FALSE(pick.changed);
    EXPECT_TRUE(pick.pickedExisting);
    EXPECT_EQ(pick.part, 3);
    ASSERT_TRUE(path->TrackPenClick(0, FixedPoint{F(10), F(10)}, F(3), 0, true, &pick));
    EXPECT_TRUE(pick.changed);
    EXPECT_FALSE(path->TrackPenClick(0, FixedPoint{F(300), F(300)}, F(3), 0, true, &pick));
    path->SetLocked(true);
    EXPECT_FALSE(path->TrackPenClick(0, FixedPoint{F(110), F(10)}, F(3), 0, true, &pick));
}

TEST_F(PenToolsTest, JoiningKeepsTheClickedPathsAttributesAndRemovesItInOneStep) {
    PointTool* tool = GetPointTool();
    Path* selected = AddOpenPath({{10, 10}, {60, 10}});
    Path* other = AddOpenPath({{60, 60}, {120, 60}}, false);
    OPtr<PropLst> otherAttrs(NewPropLst());
    OPtr<Color6> ink(testdoc::SharedCmyk(0, 65535, 0, 0));
    OPtr<BasicFill> fill(MakeBasicFill(ink.get()));
    other->SetAttrList(otherAttrs.get());
    other->SetAttr(PropKey(Key::kFill), fill.get());
    doc->SetSelectionElement(selected, true);
    Hover(tool, 60, 60);
    EXPECT_EQ(tool->GetHoverMode(), kPenModeJoin);
    const int32_t before = Stack()->Count();
    PenClick(tool, 60, 60);
    Path* joined = OnlyPath();
    ASSERT_NE(joined, nullptr) << "the clicked path is gone";
    EXPECT_EQ(joined->GetPointCount(), 4);
    EXPECT_EQ(TopName(), CommandName(kPenJoinItem));
    EXPECT_EQ(Stack()->Count(), before + 1);
    EXPECT_EQ(joined->GetAttr(PropKey(Key::kFill)), fill.get());
    // The last of the selected meets the first of the other: 10,10 60,10
    // 60,60 120,60.
    EXPECT_EQ(Anchor(joined, 2), (FixedPoint{F(60), F(60)}));
    EXPECT_EQ(Anchor(joined, 3), (FixedPoint{F(120), F(60)}));
    doc->UndoCommand();
    EXPECT_EQ(LayerElements().size(), 2u);
}

TEST_F(PenToolsTest, TheClickedPointKindFollowsTheModifiers) {
    PointTool* tool = GetPointTool();
    EXPECT_EQ(tool->NewPointKind(0), 0);
    EXPECT_EQ(tool->NewPointKind(kPenModAltNoRight), 2);
    EXPECT_EQ(tool->NewPointKind(kPenModAltRight | kPenModAltNoRight), 1);
    EXPECT_EQ(GetBezierTool()->NewPointKind(0), 3);
    EXPECT_EQ(GetBezierTool()->NewPointKind(kPenModAltRight), 1);
    EXPECT_EQ(GetPointTool()->GetToolCmdId(), 630);
    EXPECT_EQ(GetToolForCommand(630), GetPointTool());
    EXPECT_EQ(GetToolForCommand(628), GetBezierTool());
}

TEST_F(PenToolsTest, ShiftHoldsTheNewPointToTheDirectionsAroundItsNeighbour) {
    PointTool* tool = GetPointTool();
    PenClick(tool, 20, 20);
    PenClick(tool, 100, 27, kModShift);
    Path* path = OnlyPath();
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(path->GetPointCount(), 2);
    EXPECT_EQ(Anchor(path, 1), (FixedPoint{F(100), F(20)}));
    PenClick(tool, 170, 85, kModShift);
    path = OnlyPath();
    ASSERT_EQ(path->GetPointCount(), 3);
    // 70 right and 65 down of the neighbour: the diagonal.
    const FixedPoint c = Anchor(path, 2);
    EXPECT_EQ(c.x - F(100), c.y - F(20));
}

TEST_F(PenToolsTest, ShiftOverAnInsertSpotSkipsTheNextConstraintOnce) {
    PointTool* tool = GetPointTool();
    AddOpenPath({{10, 10}, {110, 10}});
    // Shift over the inside of the segment: no insert, the constraint of
    // this click is skipped, so the point goes where the click is.
    PenClick(tool, 60, 13, kModShift);
    Path* path = OnlyPath();
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(path->GetPointCount(), 3);
    EXPECT_EQ(Anchor(path, 2), (FixedPoint{F(60), F(13)}));
    // Elsewhere Shift constrains around the neighbour again.
    PenClick(tool, 200, 15, kModShift);
    path = OnlyPath();
    ASSERT_EQ(path->GetPointCount(), 4);
    EXPECT_EQ(Anchor(path, 3), (FixedPoint{F(200), F(13)}));
}

TEST_F(PenToolsTest, ThroughTheViewThreeClicksAndTheFirstAgainCloseATriangle) {
    BezierTool* tool = GetBezierTool();
    for (auto [x, y] : {std::pair{20.0, 20.0}, {120.0, 20.0}, {70.0, 100.0}, {20.0, 20.0}})
        ViewDrag(tool, {{F(x), F(y)}});
    Path* path = OnlyPath();
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(path->IsClosed());
    EXPECT_EQ(path->GetPointCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(path->Points()[i].kind & 0xF, 0) << "clicks without drags are corners";
}

TEST_F(PenToolsTest, AClickOnAnEndOfAnUnselectedPathContinuesIt) {
    PointTool* tool = GetPointTool();
    Path* path = AddOpenPath({{10, 10}, {60, 10}}, false);
    doc->SetSelection(nullptr, true);
    Hover(tool, 60, 10);
    ASSERT_EQ(tool->GetHoverMode(), kPenModeContinueOther);
    EXPECT_EQ(tool->GetCursor(), tool->GetModeCursor(kPenModeContinueOther));
    PenClick(tool, 60, 10);
    EXPECT_EQ(TopName(), CommandName(kPenPickPointItem));
    Path* picked = OnlyPath();
    ASSERT_NE(picked, nullptr);
    EXPECT_EQ(picked->GetPointCount(), 2);
    EXPECT_TRUE(PointSelected(picked, 1));
    // The next click goes on from that end.
    PenClick(tool, 60, 80);
    ASSERT_NE(OnlyPath(), nullptr);
    ASSERT_EQ(OnlyPath()->GetPointCount(), 3);
    EXPECT_EQ(Anchor(OnlyPath(), 2), (FixedPoint{F(60), F(80)}));
    (void)path;
}

TEST_F(PenToolsTest, ALockedSelectedPathIsLeftAloneAndTheClickStartsANewPath) {
    PointTool* tool = GetPointTool();
    Path* locked = AddOpenPath({{10, 10}, {60, 10}});
    locked->SetLocked(true);
    PenClick(tool, 120, 80);
    const std::vector<Element*> elements = LayerElements();
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(locked->GetPointCount(), 2);
    auto* made = ObjectCast<Path>(elements[1]);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetPointCount(), 1);
    EXPECT_EQ(TopName(), CommandName(kPenNewPathItem));
}

// Counts the segments the feedback frames, as the environment would draw
// them (framing only under the path-framing flag).
class FrameCounter : public DrawEnvZero {
public:
    void FramePath(Element* figure, const FixedMatrix*, int32_t force) override {
        if (HilitesSelectedPaths() || force)
            ++framed;
        (void)figure;
    }
    int framed = 0;
};

TEST_F(PenToolsTest, TheDragFeedbackFramesTheMovedSegmentAndLeavesTheEnvironmentAsItWas) {
    PointTool* tool = GetPointTool();
    PenClick(tool, 20, 20);
    tool->Hover(F(100), F(60), doc.get(), view.get(), nullptr);
    ASSERT_NE(tool->TrackBegin(F(100), F(60), doc.get(), 1, view.get()), nullptr);
    tool->TrackMove(F(120), F(80), doc.get());
    OPtr<FrameCounter> env(new FrameCounter());
    tool->DrawFeedback(view.get(), env.get());
    EXPECT_EQ(env->framed, 1) << "the segment from the first point to the dragged one";
    EXPECT_FALSE(env->HilitesSelectedPaths());
    tool->TrackEnd(doc.get(), view.get());
    tool->TrackCleanup();
}

// A text inside a path is edited through its path: a delete click on one
// of the path's corners takes the point out of the text's path, one undo
// puts it back.
TEST_F(PenToolsTest, ASelectedTextInAPathIsEditedThroughItsPath) {
    OPtr<VMpObj> none(NewVMpObj());
    OPtr<TString> text(NewTStringFromWide(none.get(), u"words", 5));
    OPtr<TextInPath> inPath;
    {
        CurrentDocContextScope scope(doc.get());
        OPtr<Path> inside(NewRectPath(FixedRect{F(10), F(20), F(110), F(220)}));
        inPath = OPtr<TextInPath>(NewTextInPath(doc->GetDefaultLayer(), inside.get(), text.get(), 1, F(2), nullptr));
    }
    doc->InsertElement(inPath.get(), doc->GetDefaultLayer(), kAppendIndex);
    doc->SetSelectionElement(inPath.get(), true);
    TagValue tagged;
    inPath->GetTag(tag::kTextPath, &tagged);
    auto* path = ObjectCast<Path>(tagged.AsObject());
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(path->GetPointCount(), 4);
    const FixedPoint corner = path->Points()[1].anchor;
    PointTool* tool = GetPointTool();
    Hover(tool, D(corner.x), D(corner.y));
    EXPECT_EQ(tool->GetHoverMode(), kPenModeDelete);
    PenClick(tool, D(corner.x), D(corner.y));
    EXPECT_EQ(TopName(), CommandName(kPenDeletePointItem));
    inPath->GetTag(tag::kTextPath, &tagged);
    auto* edited = ObjectCast<Path>(tagged.AsObject());
    ASSERT_NE(edited, nullptr);
    EXPECT_EQ(edited->GetPointCount(), 3);
    doc->UndoCommand();
    inPath->GetTag(tag::kTextPath, &tagged);
    ASSERT_NE(ObjectCast<Path>(tagged.AsObject()), nullptr);
    EXPECT_EQ(ObjectCast<Path>(tagged.AsObject())->GetPointCount(), 4);
}

// Seeded open paths of dragged points: each release leaves the point where
// the pointer came up, and the path's points are the releases in order.
TEST_F(PenToolsTest, GeneratedDragsPlaceEachPointAtItsRelease) {
    test::SplitMix rng(0x9E3779B97F4A7C15ull);
    PointTool* tool = GetPointTool();
    for (int round = 0; round < 8; ++round) {
        doc->SetSelection(nullptr, true);
        ClearLayer();
        std::vector<FixedPoint> want;
        const int count = 2 + int(rng.Next() % 6);
        for (int i = 0; i < count; ++i) {
            // Far apart so that no click lands on an earlier point.
            const double x = 20 + 400.0 * i + double(rng.Next() % 300);
            const double y = double(rng.Next() % 2000) / 7.0;
            const double dx = double(int(rng.Next() % 81) - 40), dy = double(int(rng.Next() % 81) - 40);
            PenDrag(tool, {{F(x), F(y)}, {F(x + dx / 2), F(y + dy / 2)}, {F(x + dx), F(y + dy)}});
            want.push_back({F(x + dx), F(y + dy)});
        }
        Path* path = OnlyPath();
        ASSERT_NE(path, nullptr);
        ASSERT_EQ(path->GetPointCount(), count);
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(Anchor(path, i), want[i]) << "round " << round << " point " << i;
    }
}

// Seeded sessions of clicks, drags, double clicks and undos with every
// modifier combination, in a small area so that clicks land on points,
// segments and ends often: every step leaves well-formed paths, and undoing
// every step empties the document again (a session stays within the undo
// depth of ten commands).
TEST_F(PenToolsTest, GeneratedSessionsKeepPathsWellFormedAndUndoToEmpty) {
    test::SplitMix rng(0xC0FFEEull);
    const uint16_t keys[] = {0, kModShift, kModAlt, kModCtrl, kModAlt | kModRightButton, kModShift | kModAlt};
    for (int session = 0; session < 16; ++session) {
        SCOPED_TRACE(session);
        int steps = 0;
        for (int action = 0; action < 60 && steps < 9; ++action) {
            PathTool* tool = (rng.Next() & 1) ? static_cast<PathTool*>(GetPointTool())
                                              : static_cast<PathTool*>(GetBezierTool());
            const double x = double(rng.Next() % 64), y = double(rng.Next() % 64);
            const uint16_t k = keys[rng.Next() % std::size(keys)];
            const int kind = int(rng.Next() % 10);
            Command* before = Stack()->Top();
            if (kind == 0) {
                PenClick(tool, x, y, k, 2);
            } else if (kind == 1 && before) {
                doc->UndoCommand();
                --steps;
                continue;
            } else if (kind < 5) {
                const double dx = double(int(rng.Next() % 21) - 10), dy = double(int(rng.Next() % 21) - 10);
                PenDrag(tool, {{F(x), F(y)}, {F(x + dx / 2), F(y + dy / 2)}, {F(x + dx), F(y + dy)}}, k);
            } else {
                PenClick(tool, x, y, k);
            }
            if (Stack()->Top() != before)
                ++steps;
            for (Element* e : LayerElements()) {
                auto* path = ObjectCast<Path>(e);
                ASSERT_NE(path, nullptr);
                ASSERT_GE(path->GetPointCount(), 0);
                ASSERT_LE(path->GetPointCount(), 64 * 60);
                if (path->IsClosed()) {
                    ASSERT_GE(path->GetPointCount(), 2) << "a closed path has two ends at least";
                }
                for (int i = 0; i < path->GetPointCount(); ++i) {
                    const PathPoint& p = path->Points()[i];
                    ASSERT_LE(p.kind & 0xF, 2) << "a point type the path knows";
                    // Anchors stay where clicks and drags put them.
                    ASSERT_GE(D(p.anchor.x), -25);
                    ASSERT_LE(D(p.anchor.x), 90);
                    ASSERT_GE(D(p.anchor.y), -25);
                    ASSERT_LE(D(p.anchor.y), 90);
                }
            }
        }
        for (int guard = 0; Stack()->Top() && guard < 1000; ++guard)
            doc->UndoCommand();
        EXPECT_TRUE(LayerElements().empty());
        EXPECT_GT(steps, 0);
        doc->SetSelection(nullptr, true);
    }
}

TEST_F(PenToolsTest, ConstrainPointFollowsTheConstrainAngle) {
    struct Case {
        const char* label;
        double angle, x, y, wantX, wantY;
    } cases[] = {
        {"horizontal", 0, 100, 20, 100, 0},
        {"vertical", 0, 20, -100, 0, -100},
        {"diagonal", 0, 60, 50, 60, 60},
        {"turned by 90: what was vertical", 90, 100, 20, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetConstrainRotation(DoubleToFixed(c.angle));
        const FixedPoint got = ConstrainPoint(FixedPoint{0, 0}, FixedPoint{F(c.x), F(c.y)});
        EXPECT_NEAR(D(got.x), c.wantX, 2.0 / 65536 * 100);
        EXPECT_NEAR(D(got.y), c.wantY, 2.0 / 65536 * 100);
    }
    SetConstrainRotation(0);
}

}  // namespace
}  // namespace iw::tooltest
