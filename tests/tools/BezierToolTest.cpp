// The Bezier pen: the drag after a click shapes the handles of the point
// the click placed or picked, under the modifier keys held at each motion.
// Handles are checked against the same geometry computed in double
// precision (mirror, aligned with its own length, projection on the
// arriving direction).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Core/Db/Command.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Object/MName.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MCursor.h"
#include "support/SplitMix.h"
#include "tests/tools/ToolTestSupport.h"
#include "tools/BezierTool.h"

namespace iw::tooltest {
namespace {

struct Step {
    double x, y;
    uint16_t keys;
};

class BezierToolTest : public ToolTest {
protected:
    BezierTool* Pen() const { return GetBezierTool(); }
    // A hover at the first step, the press there, a motion to each further
    // step with its keys, the release at the last.
    void Track(std::vector<Step> steps) {
        BezierTool* tool = Pen();
        app->keyWord = steps.front().keys;
        tool->Hover(F(steps.front().x), F(steps.front().y), doc.get(), view.get(), nullptr);
        Tool* tracker = tool->TrackBegin(F(steps.front().x), F(steps.front().y), doc.get(), 1, view.get());
        if (tracker) {
            for (size_t i = 1; i < steps.size(); ++i) {
                app->keyWord = steps[i].keys;
                tracker->TrackMove(F(steps[i].x), F(steps[i].y), doc.get());
            }
            tracker->TrackEnd(doc.get(), view.get());
            tracker->TrackCleanup();
        }
        app->keyWord = 0;
    }
    Path* OnlyPath() const {
        const std::vector<Element*> elements = LayerElements();
        return elements.size() == 1 ? ObjectCast<Path>(elements[0]) : nullptr;
    }
    Path* AddOpenPath(std::vector<std::pair<double, double>> points, int selected) {
        OPtr<Path> path(NewPath());
        path->SetupTrack(nullptr, nullptr, doc->GetDefaultContainer(), false, 0, nullptr);
        for (size_t i = 0; i < points.size(); ++i)
            path->InsertPoint(int16_t(i), MakeCornerPoint(F(points[i].first), F(points[i].second)), false);
        Add(path.get());
        path->SelectOnly(int16_t(selected));
        doc->SetSelectionElement(path.get(), true);
        return path.get();
    }
    static void ExpectAt(FixedPoint p, double x, double y, double tolerance = 2.0 / 65536) {
        EXPECT_NEAR(D(p.x), x, tolerance);
        EXPECT_NEAR(D(p.y), y, tolerance);
    }
};

TEST_F(BezierToolTest, AClickAndDragPullsASymmetricPairOfHandles) {
    AddOpenPath({{10, 100}}, 0);
    Track({{100, 100, 0}, {110, 120, 0}, {130, 140, 0}});
    Path* path = OnlyPath();
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(path->GetPointCount(), 2);
    const PathPoint& p = path->Points()[1];
    EXPECT_EQ(p.kind & 0xF, 2);
    ExpectAt(p.anchor, 100, 100);
    ExpectAt(p.out, 130, 140);
    ExpectAt(p.in, 70, 60);
    EXPECT_EQ(doc->GetCommandStack()->Top()->GetName(), CommandName(kPenAddPointItem));
}

TEST_F(BezierToolTest, AClickWithoutDragPlacesACornerWithoutHandles) {
    Track({{50, 50, 0}});
    Track({{120, 50, 0}, {121, 51, 0}});  // inside the snap square
    Path* path = OnlyPath();
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(path->GetPointCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const PathPoint& p = path->Points()[i];
        EXPECT_EQ(p.kind & 0xF, 0);
        EXPECT_EQ(p.in, p.anchor);
        EXPECT_EQ(p.out, p.anchor);
    }
    ExpectAt(path->Points()[1].anchor, 120, 50);
}

TEST_F(BezierToolTest, DraggingAnExistingHandleKeepsTheOppositeLengthInLine) {
    Path* path = AddOpenPath({{10, 10}, {60, 10}, {110, 10}}, 2);
    PathPoint& last = path->Points()[2];
    last.kind = 2;
    last.handleModes = kHandlesFixed;
    last.in = {F(90), F(10)};
    last.out = {F(120), F(10)};
    // A press on the last point (it has handles: a retract click), then a
    // drag: the outgoing handle follows, the incoming one swings.
    Track({{110, 10, 0}, {110, 40, 0}, {110, 60, 0}});
    Path* result = OnlyPath();
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->GetPointCount(), 3);
    const PathPoint& p = result->Points()[2];
    ExpectAt(p.out, 110, 60);
    ExpectAt(p.in, 110, -10);
    EXPECT_EQ(p.kind & 0xF, 2);
    EXPECT_NE(doc->GetCommandStack()->Top()->GetName(), CommandName(kPenRetractItem));
}

TEST_F(BezierToolTest, AltMovesOneHandleAndReleasingItBringsTheOtherBackIntoLine) {
    AddOpenPath({{10, 100}}, 0);
    BezierTool* tool = Pen();
    app->keyWord = 0;
    tool->Hover(F(100), F(100), doc.get(), view.get(), nullptr);
    ASSERT_NE(tool->TrackBegin(F(100), F(100), doc.get(), 1, view.get()), nullptr);
    tool->TrackMove(F(100), F(150), doc.get());
    ExpectAt(tool->GetOutHandle(), 100, 150);
    ExpectAt(tool->GetInHandle(), 100, 50);
    app->keyWord = kModAlt;
    tool->TrackMove(F(130), F(150), doc.get());
    ExpectAt(tool->GetOutHandle(), 130, 150);
    ExpectAt(tool->GetInHandle(), 100, 50);
    EXPECT_EQ(tool->GetPointTypeToWrite() & 0xF, 0);
    app->keyWord = 0;
    tool->TrackMove(F(130), F(140), doc.get());
    // Back into line: the pair mirrored about the anchor.
    ExpectAt(tool->GetOutHandle(), 130, 140);
    ExpectAt(tool->GetInHandle(), 70, 60);
    EXPECT_EQ(tool->GetPointTypeToWrite() & 0xF, 2);
    tool->TrackEnd(doc.get(), view.get());
    tool->TrackCleanup();
    ASSERT_NE(OnlyPath(), nullptr);
    ExpectAt(OnlyPath()->Points()[1].in, 70, 60);
}

TEST_F(BezierToolTest, CtrlMovesThePointWithBothHandles) {
    AddOpenPath({{10, 100}}, 0);
    Track({{100, 100, 0}, {100, 150, 0}, {120, 170, kModCtrl}});
    Path* path = OnlyPath();
    ASSERT_NE(path, nullptr);
    const PathPoint& p = path->Points()[1];
    ExpectAt(p.anchor, 120, 120);
    ExpectAt(p.out, 120, 170);
    ExpectAt(p.in, 120, 70);
    EXPECT_EQ(p.kind & 0xF, 2) << "the point keeps its type";
}

TEST_F(BezierToolTest, AltWithTheRightButtonLaysTheHandleAlongTheArrivingDirection) {
    // The second point: outgoing along first -> second, projected length.
    AddOpenPath({{10, 10}}, 0);
    const uint16_t altRight = kModAlt | kModRightButton;
    Track({{60, 10, altRight}, {90, 30, altRight}});
    Path* path = OnlyPath();
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(path->GetPointCount(), 2);
    PathPoint p = path->Points()[1];
    ExpectAt(p.anchor, 60, 10);
    ExpectAt(p.out, 90, 10);
    EXPECT_EQ(p.in, p.anchor);
    EXPECT_EQ(p.kind & 0xF, 1);
    // A point in front of the first: the handle goes into the incoming slot.
    doc->SetSelection(nullptr, true);
    for (Element* e : LayerElements())
        doc->RemoveElement(e, false, false);
    AddOpenPath({{10, 10}, {60, 10}}, 0);
    Track({{10, 60, altRight}, {14, 90, altRight}});
    path = OnlyPath();
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(path->GetPointCount(), 3);
    p = path->Points()[0];
    ExpectAt(p.anchor, 10, 60);
    ExpectAt(p.in, 10, 90);
    EXPECT_EQ(p.out, p.anchor);
}

TEST_F(BezierToolTest, ShiftConstrainsTheNewPointAndThenTheHandleAroundItsAnchor) {
    AddOpenPath({{20, 20}}, 0);
    Track({{100, 27, kModShift}, {130, 47, kModShift}});
    Path* path = OnlyPath();
    ASSERT_NE(path, nullptr);
    const PathPoint& p = path->Points()[1];
    ExpectAt(p.anchor, 100, 20);
    // (30, 27) from the anchor: the diagonal.
    ExpectAt(p.out, 130, 50);
    ExpectAt(p.in, 70, -10);
}

TEST_F(BezierToolTest, ARetractOrDeleteClickThatMovesEditsHandlesInstead) {
    Path* path = AddOpenPath({{10, 10}, {60, 10}, {110, 10}, {110, 80}}, 3);
    PathPoint& q = path->Points()[2];
    q.kind = 2;
    q.handleModes = kHandlesFixed;
    q.in = {F(100), F(10)};
    q.out = {F(110), F(0)};
    struct Case {
        const char* label;
        double x, y;
        int16_t mode;
    } cases[] = {{"a delete click", 60, 10, kPenModeDelete}, {"a retract click", 110, 10, kPenModeRetract}};
    BezierTool* tool = Pen();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Command* top = doc->GetCommandStack()->Top();
        tool->Hover(F(c.x), F(c.y), doc.get(), view.get(), nullptr);
        ASSERT_EQ(tool->GetHoverMode(), c.mode);
        ASSERT_NE(tool->TrackBegin(F(c.x), F(c.y), doc.get(), 1, view.get()), nullptr);
        tool->TrackMove(F(c.x + 1), F(c.y), doc.get());
        EXPECT_EQ(tool->GetHoverMode(), kPenModeEditHandle);
        EXPECT_EQ(tool->GetTrackCursor(), tool->GetModeCursor(kPenModeEditHandle));
        tool->TrackEnd(doc.get(), view.get());
        tool->TrackCleanup();
        EXPECT_EQ(doc->GetCommandStack()->Top(), top) << "neither deleted nor retracted";
        ASSERT_NE(OnlyPath(), nullptr);
        EXPECT_EQ(OnlyPath()->GetPointCount(), 4);
        EXPECT_FALSE(OnlyPath()->Points()[2].in == OnlyPath()->Points()[2].anchor);
    }
}

// Records what the feedback draws.
class FeedbackRecorder : public DrawEnvZero {
public:
    void FramePath(Element* figure, const FixedMatrix*, int32_t flag) override {
        frames.push_back({figure->GetPointCount(), flag});
    }
    void DrawLine(Fixed x0, Fixed y0, Fixed x1, Fixed y1, bool) override {
        lines.push_back({FixedPoint{x0, y0}, FixedPoint{x1, y1}});
    }
    using DrawEnvZero::DrawLine;
    std::vector<std::pair<int16_t, int32_t>> frames;
    std::vector<std::pair<FixedPoint, FixedPoint>> lines;
};

TEST_F(BezierToolTest, TheFeedbackDrawsTheTwoSegmentsAndBothHandleLinesTheSameEachTime) {
    AddOpenPath({{10, 100}}, 0);
    BezierTool* tool = Pen();
    tool->Hover(F(100), F(100), doc.get(), view.get(), nullptr);
    ASSERT_NE(tool->TrackBegin(F(100), F(100), doc.get(), 1, view.get()), nullptr);
    tool->TrackMove(F(130), F(140), doc.get());
    OPtr<FeedbackRecorder> first(new FeedbackRecorder());
    OPtr<FeedbackRecorder> again(new FeedbackRecorder());
    tool->DrawFeedback(view.get(), first.get());
    tool->DrawFeedback(view.get(), again.get());
    // The segment from the first point, drawn whatever the view's
    // highlighting, and the two handle lines from the anchor.
    ASSERT_EQ(first->frames.size(), 1u);
    EXPECT_EQ(first->frames[0].first, 2);
    EXPECT_NE(first->frames[0].second, 0);
    ASSERT_EQ(first->lines.size(), 2u);
    EXPECT_EQ(first->lines[0].first, (FixedPoint{F(100), F(100)}));
    EXPECT_EQ(first->lines[0].second, (FixedPoint{F(70), F(60)}));
    EXPECT_EQ(first->lines[1].second, (FixedPoint{F(130), F(140)}));
    // Drawn again in invert mode, the same picture takes it off.
    EXPECT_EQ(again->frames, first->frames);
    EXPECT_EQ(again->lines, first->lines);
    tool->TrackEnd(doc.get(), view.get());
    tool->TrackCleanup();
    EXPECT_EQ(tool->FeedbackFlags(nullptr), 3);
    EXPECT_TRUE(tool->WantsHoverFeedback());
}

// Handles far out: the mirrored vector is halved before its length is
// taken, so the opposite handle still mirrors the dragged one.
TEST_F(BezierToolTest, FarHandlesMirrorWithoutOverflow) {
    const struct {
        double ax, ay, px, py;
    } cases[] = {
        {0, 0, 25000, 0}, {0, 0, -23169, 0}, {100, -100, 16000, 16000}, {-5000, 3000, 20000.5, -12000.25},
        {0, 0, 23169, 23169},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.px);
        doc->SetSelection(nullptr, true);
        for (Element* e : LayerElements())
            doc->RemoveElement(e, false, false);
        AddOpenPath({{c.ax - 10, c.ay}}, 0);
        Track({{c.ax, c.ay, 0}, {c.px, c.py, 0}});
        Path* path = OnlyPath();
        ASSERT_NE(path, nullptr);
        const PathPoint& p = path->Points()[1];
        ExpectAt(p.out, c.px, c.py);
        // Halving drops at most one low bit per halving on each axis.
        ExpectAt(p.in, 2 * c.ax - c.px, 2 * c.ay - c.py, 4.0 / 65536);
    }
}

// Seeded handle drags on an existing smooth point: the dragged handle
// follows the pointer, the opposite one stays opposite with its own length.
TEST_F(BezierToolTest, GeneratedAlignedDragsKeepTheOppositeLength) {
    test::SplitMix rng(42);
    for (int round = 0; round < 20; ++round) {
        doc->SetSelection(nullptr, true);
        for (Element* e : LayerElements())
            doc->RemoveElement(e, false, false);
        Path* path = AddOpenPath({{0, 0}, {200, 0}}, 1);
        PathPoint& last = path->Points()[1];
        const double own = 5 + double(rng.Next() % 100);
        last.kind = 2;
        last.handleModes = kHandlesFixed;
        last.in = {F(200 - own), F(0)};
        last.out = {F(210), F(0)};
        const double px = 200 + double(int(rng.Next() % 400) - 200), py = double(int(rng.Next() % 400) - 200);
        if (std::hypot(px - 200, py) < 10)
            continue;
        Track({{200, 0, 0}, {px, py, 0}});
        Path* result = OnlyPath();
        ASSERT_NE(result, nullptr);
        const PathPoint& p = result->Points()[1];
        ExpectAt(p.out, px, py);
        const double len = std::hypot(px - 200, py);
        ExpectAt(p.in, 200 - (px - 200) / len * own, -py / len * own, 2.0 / 65536);
    }
}

}  // namespace
}  // namespace iw::tooltest
