// The pencil: strokes fed as the view feeds them are fitted into one path
// that stays within the fitter's error allowance of the pointer positions
// (checked in double precision against the drawn curve, on seeded generated
// strokes), a press without motion with variable width makes a round dot,
// Ctrl erases backwards, Alt draws straight segments, close positions only
// widen the last sample, the pressure keys step the width, and a stroke
// that ends at the selected path's ends closes or extends it.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/Command.h"
#include "Core/Db/CommandStack.h"
#include "Core/Object/MName.h"
#include "Core/Props/PropLst.h"
#include "Core/Props/PropertyNames.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MCursor.h"
#include "Win/View/GrafViewAide.h"
#include "Win/View/TabletInput.h"
#include "tests/tools/PencilGeometry.h"
#include "tests/tools/ToolTestSupport.h"
#include "Core/Db/Layer.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Object/DocContext.h"
#include "Core/Props/VMpObj.h"
#include "text/composition/TString.h"
#include "text/TextInPath.h"
#include "tools/InkwrightTool.h"

namespace iw::tooltest {
namespace {

constexpr uint16_t kAlt = kModAlt, kCtrl = kModCtrl, kShift = kModShift;

class PencilTest : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        pencil = GetInkwrightTool();
    }
    CommandStack* Stack() const { return doc->GetCommandStack(); }
    void Select(std::vector<Element*> elements) {
        OPtr<MList> list(NewMList(classid::kElement));
        for (Element* e : elements)
            list->Append(e);
        doc->SetSelection(list.get(), true);
    }

    // The press, the motions with the keys held at each, no release.
    void Begin(FixedPoint p, uint16_t keys = 0) {
        app->keyWord = keys;
        ASSERT_EQ(pencil->TrackBegin(p.x, p.y, doc.get(), 1, view.get()), pencil);
    }
    void Move(FixedPoint p, uint16_t keys = 0) {
        app->keyWord = keys;
        pencil->TrackMove(p.x, p.y, doc.get());
    }
    void End() {
        app->keyWord = 0;
        pencil->TrackEnd(doc.get(), view.get());
        pencil->TrackCleanup();
    }

    InkwrightTool* pencil = nullptr;
};

// The error the fitter allows at precision p, 4 (10 - p) + 1 sample units,
// in pixels (four sample units to a pixel).
double FitAllowancePixels(int precision) {
    return (4.0 * (10 - precision) + 1) / 4.0;
}

std::vector<FixedPoint> Stroke(int kind, uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> jitter(-0.4, 0.4);
    std::vector<FixedPoint> pts;
    switch (kind) {
    case 0:  // a zig-zag of 300 pixels: six legs
        for (int i = 0; i <= 300; i += 2) {
            const double y = 100 + ((i / 50) % 2 ? 50 - (i % 50) : (i % 50));
            pts.push_back({F(100 + i), F(y)});
        }
        break;
    case 1:  // a sine wave with jitter
        for (int i = 0; i <= 400; i += 3)
            pts.push_back({F(50 + i + jitter(rng)), F(200 + 60 * std::sin(i / 40.0) + jitter(rng))});
        break;
    case 2: {  // a smooth random walk
        double x = 300, y = 300, a = 0;
        std::uniform_real_distribution<double> turn(-0.25, 0.25);
        for (int i = 0; i < 250; ++i) {
            a += turn(rng);
            x += 3 * std::cos(a);
            y += 3 * std::sin(a);
            pts.push_back({F(x), F(y)});
        }
        break;
    }
    default:  // an open spiral
        for (int i = 0; i < 300; ++i) {
            const double t = i / 20.0, r = 20 + 6 * t;
            pts.push_back({F(400 + r * std::cos(t)), F(400 + r * std::sin(t))});
        }
        break;
    }
    return pts;
}

TEST_F(PencilTest, AStrokeBecomesOneFittedPathWithinTheFitAllowanceOfThePointer) {
    for (int kind = 0; kind < 4; ++kind) {
        for (uint64_t seed : {11u, 29u}) {
            SCOPED_TRACE(testing::Message() << "stroke " << kind << " seed " << seed);
            const std::vector<FixedPoint> pts = Stroke(kind, seed);
            // Nothing selected: a stroke from the selected path's end would
            // extend it.
            Select({});
            const size_t before = LayerElements().size();
            Drag(pencil, pts);
            ASSERT_EQ(LayerElements().size(), before + 1);
            auto* path = ObjectCast<Path>(LayerElements().back());
            ASSERT_NE(path, nullptr);
            EXPECT_FALSE(path->IsClosed());
            // A fitted path, not a polyline through the samples.
            EXPECT_LT(path->GetPointCount(), static_cast<int16_t>(pts.size() / 4));
            const std::vector<DPoint> curve = Flatten(path);
            const double pixel = D(view->GetPixelSize());
            double worst = 0;
            for (const FixedPoint& p : pts)
                worst = std::max(worst, PolylineDistance({D(p.x), D(p.y)}, curve));
            // Plus one pixel for the sampling (positions truncated to a
            // quarter pixel, the stair-step pass of the fitter).
            EXPECT_LE(worst, (FitAllowancePixels(5) + 1.0) * pixel);
            // The ends stay where the stroke began and ended.
            PathPoint first, last;
            path->AccessPoint(0, &first, true);
            path->AccessPoint(static_cast<int16_t>(path->GetPointCount() - 1), &last, true);
            EXPECT_NEAR(D(first.anchor.x), D(pts.front().x), 1.0 * pixel);
            EXPECT_NEAR(D(first.anchor.y), D(pts.front().y), 1.0 * pixel);
            EXPECT_LE(std::hypot(D(last.anchor.x - pts.back().x), D(last.anchor.y - pts.back().y)), 4 * pixel);
        }
    }
}

TEST_F(PencilTest, TheStrokeIsOneUndoableCommandWithTheDocumentsAttributes) {
    Drag(pencil, Stroke(0, 1));
    ASSERT_EQ(LayerElements().size(), 1u);
    Command* top = Stack()->Top();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->GetName(), CommandName(kPencilCommandItem));
    PropLst* attrs = doc->AccessBlock()->GetPropLst();
    ASSERT_NE(attrs, nullptr);
    EXPECT_EQ(LayerElements()[0]->GetAttr(PropKey(Key::kStroke)), attrs->Get(PropKey(Key::kStroke)));
    doc->UndoCommand();
    EXPECT_TRUE(LayerElements().empty());
}

TEST_F(PencilTest, APressWithoutMotionMakesADotOnlyWithVariableWidthWiderThanFourPixels) {
    const struct {
        const char* label;
        const char* variable;
        const char* minWidth;
        const char* maxWidth;
        Fixed pressure;
        double diameter;  // 0: nothing
    } cases[] = {
        {"variable, full pressure, 10 wide", "Yes", "0.0", "10.0", kFixedOne, 10.0},
        {"variable, half pressure of 10", "Yes", "0.0", "10.0", kFixedOne / 2, 5.0},
        {"variable, 3 wide is below four pixels", "Yes", "0.0", "3.0", kFixedOne, 0},
        {"variable, no pressure and no minimum", "Yes", "0.0", "10.0", 0, 0},
        {"fixed width", "No", "0.0", "16.0", kFixedOne, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SetPrefByName("IWToolVariableWidth", c.variable);
        SetPrefByName("IWToolMinWidth", c.minWidth);
        SetPrefByName("IWToolMaxWidth", c.maxWidth);
        // The view hands the press's pressure over before the track.
        pencil->ReadOptions();
        InkwrightLineTool::SetWidthFromPressure(pencil, c.pressure);
        Command* top = Stack()->Top();
        const size_t before = LayerElements().size();
        Click(pencil, {F(200), F(150)});
        if (c.diameter == 0) {
            EXPECT_EQ(LayerElements().size(), before);
            EXPECT_EQ(Stack()->Top(), top);
            continue;
        }
        ASSERT_EQ(LayerElements().size(), before + 1);
        auto* dot = ObjectCast<Path>(LayerElements().back());
        ASSERT_NE(dot, nullptr);
        EXPECT_TRUE(dot->IsClosed());
        const std::vector<DPoint> ring = Flatten(dot);
        for (const DPoint& p : ring)
            EXPECT_NEAR(std::hypot(p.x - 200, p.y - 150), c.diameter / 2, 0.05 * c.diameter + 0.3);
        EXPECT_NEAR(ShoelaceArea(ring), M_PI * c.diameter * c.diameter / 4, 0.05 * c.diameter * c.diameter);
    }
}

TEST_F(PencilTest, CtrlErasesSampleBySampleNeverBelowOne) {
    Begin({F(100), F(100)});
    for (int i = 1; i <= 6; ++i)
        Move({F(100 + 10 * i), F(100)});
    ASSERT_EQ(pencil->SampleCount(), 7);
    // Far from the last sample nothing is erased.
    Move({F(160), F(180)}, kCtrl);
    EXPECT_EQ(pencil->SampleCount(), 7);
    for (int i = 6; i >= 0; --i) {
        Move({F(100 + 10 * i), F(100)}, kCtrl);
        EXPECT_EQ(pencil->SampleCount(), std::max(1, i)) << "back at sample " << i;
    }
    Move({F(100), F(100)}, kCtrl);
    EXPECT_EQ(pencil->SampleCount(), 1);
    End();
}

TEST_F(PencilTest, AltDrawsStraightFromWhereItWentDownAndShiftSnapsIt) {
    Begin({F(100), F(100)});
    Move({F(120), F(100)});
    Move({F(140), F(100)});
    const int32_t before = pencil->SampleCount();
    // Straight: every motion moves the end of one segment from (140, 100).
    Move({F(180), F(130)}, kAlt);
    Move({F(200), F(170)}, kAlt);
    Move({F(230), F(150)}, kAlt);
    EXPECT_EQ(pencil->SampleCount(), before + 1);
    EXPECT_TRUE(pencil->Straight());
    EXPECT_EQ(pencil->FeedbackFlags(nullptr), 3);
    FixedPoint end = pencil->SamplePoint(pencil->SampleCount() - 1);
    EXPECT_NEAR(D(end.x), 230, 0.3);
    EXPECT_NEAR(D(end.y), 150, 0.3);
    // Shift: the end on the 45-degree line through (140, 100).
    Move({F(200), F(165)}, kAlt | kShift);
    EXPECT_EQ(pencil->SampleCount(), before + 1);
    end = pencil->SamplePoint(pencil->SampleCount() - 1);
    EXPECT_NEAR(D(end.x) - 140, D(end.y) - 100, 0.5);
    // Alt up: the drawing goes on from the straight segment's end.
    Move({F(260), F(200)});
    EXPECT_EQ(pencil->SampleCount(), before + 2);
    EXPECT_EQ(pencil->FeedbackFlags(nullptr), 0);
    End();
}

TEST_F(PencilTest, PositionsWithinThreePixelsOnlyWidenTheLastSample) {
    SetPrefByName("IWToolVariableWidth", "Yes");
    SetPrefByName("IWToolMinWidth", "1.0");
    SetPrefByName("IWToolMaxWidth", "9.0");
    Begin({F(100), F(100)});
    Move({F(120), F(100)});
    ASSERT_EQ(pencil->SampleCount(), 2);
    const FitPoint last = pencil->Sample(1);
    // 2.5 pixels away with more pressure: the same sample, the larger width.
    pencil->TrackMoveWithPressure(F(122.5), F(101), kFixedOne, doc.get());
    EXPECT_EQ(pencil->SampleCount(), 2);
    EXPECT_EQ(pencil->Sample(1).x, last.x);
    EXPECT_EQ(pencil->Sample(1).y, last.y);
    EXPECT_EQ(pencil->Sample(1).width, 9 * 4);
    // Less pressure nearby keeps the larger width.
    pencil->TrackMoveWithPressure(F(121), F(100), 0, doc.get());
    EXPECT_EQ(pencil->Sample(1).width, 9 * 4);
    // Four pixels away: a new sample.
    Move({F(124), F(100)});
    EXPECT_EQ(pencil->SampleCount(), 3);
    End();
}

TEST_F(PencilTest, ThePressureKeysStepTheWidthByAnEighthWithVariableWidth) {
    SetPrefByName("IWToolVariableWidth", "Yes");
    SetPrefByName("IWToolMinWidth", "2.0");
    SetPrefByName("IWToolMaxWidth", "10.0");
    pencil->ReadOptions();
    InkwrightLineTool::SetWidthFromPressure(pencil, 0);
    Begin({F(100), F(100)});
    EXPECT_EQ(pencil->CurrentWidth(), F(2));
    const struct {
        int32_t key;
        double width;
        bool taken;
    } steps[] = {{'2', 3, true},        {']', 4, true},  {kTextRight, 5, true}, {'1', 4, true}, {'[', 3, true},
                 {kTextLeft, 2, true},  {'1', 2, false}, {'x', 2, false}};
    for (const auto& s : steps) {
        EXPECT_EQ(pencil->KeyHook(s.key, doc.get()), s.taken) << s.key;
        EXPECT_NEAR(D(pencil->CurrentWidth()), s.width, 1e-3) << s.key;
    }
    for (int i = 0; i < 10; ++i)
        pencil->KeyHook('2', doc.get());
    EXPECT_EQ(pencil->CurrentWidth(), F(10));
    EXPECT_FALSE(pencil->KeyHook('2', doc.get()));
    End();
    // Fixed width: the keys do nothing.
    SetPrefByName("IWToolVariableWidth", "No");
    Begin({F(100), F(100)});
    EXPECT_FALSE(pencil->KeyHook('2', doc.get()));
    End();
}

TEST_F(PencilTest, AStrokeBetweenTheSelectedPathsEndsClosesItAndOneFromAnEndExtendsIt) {
    auto makeLine = [&] {
        OPtr<Path> line(NewPath());
        line->SetupTrack(nullptr, nullptr, doc->GetDefaultContainer(), false, 0, nullptr);
        for (int i = 0; i < 2; ++i) {
            PathPoint p;
            p.kind = 0;
            p.handleModes = 27;
            p.anchor = p.in = p.out = FixedPoint{F(100 + 200 * i), F(100)};
            line->InsertPoint(static_cast<int16_t>(i), p, false);
        }
        OPtr<MName> dash(MNameIntern("TestStrokeMark"));
        line->SetAttr(PropKey(Key::kStroke), dash.get());
        Element* e = Add(line.get());
        Select({e});
        return static_cast<Path*>(e);
    };
    // From the end (300, 100) round below to the start (100, 100).
    {
        Path* line = makeLine();
        std::vector<FixedPoint> pts;
        for (int i = 0; i <= 180; i += 3) {
            const double a = i * M_PI / 180;
            pts.push_back({F(200 + 100 * std::cos(a)), F(100 + 60 * std::sin(a))});
        }
        pts.back() = {F(100.5), F(100.5)};
        Begin(pts.front());
        for (size_t i = 1; i < pts.size(); ++i)
            Move(pts[i]);
        EXPECT_TRUE(pencil->WillClose(pts.back()));
        EXPECT_EQ(pencil->GetTrackCursor(), pencil->WillCloseCursor());
        End();
        ASSERT_EQ(LayerElements().size(), 1u) << "the line is replaced by the joined path";
        auto* joined = ObjectCast<Path>(LayerElements()[0]);
        ASSERT_NE(joined, nullptr);
        EXPECT_NE(joined, line);
        EXPECT_TRUE(joined->IsClosed());
        EXPECT_EQ(joined->GetAttr(PropKey(Key::kStroke)), MNameIntern("TestStrokeMark"));
        doc->UndoCommand();
        ASSERT_EQ(LayerElements().size(), 1u);
        EXPECT_EQ(LayerElements()[0], line);
        doc->RemoveElement(line, false, false);
    }
    ASSERT_TRUE(LayerElements().empty());
    // From near the end (300, 100) out to the right: the line is extended.
    {
        Path* line = makeLine();
        EXPECT_TRUE(pencil->WillExtend(doc.get(), {F(301), F(101)}));
        EXPECT_FALSE(pencil->WillExtend(doc.get(), {F(250), F(101)}));
        std::vector<FixedPoint> pts;
        for (int i = 0; i <= 100; i += 2)
            pts.push_back({F(301 + i), F(101 + 0.3 * i)});
        Drag(pencil, pts);
        ASSERT_EQ(LayerElements().size(), 1u);
        auto* longer = ObjectCast<Path>(LayerElements()[0]);
        ASSERT_NE(longer, nullptr);
        EXPECT_NE(longer, line);
        EXPECT_FALSE(longer->IsClosed());
        EXPECT_EQ(longer->GetAttr(PropKey(Key::kStroke)), MNameIntern("TestStrokeMark"));
        const std::vector<DPoint> curve = Flatten(longer);
        EXPECT_LT(PolylineDistance({100, 100}, curve), 0.5);
        EXPECT_LT(PolylineDistance({200, 100}, curve), 0.5);
        EXPECT_LT(PolylineDistance({400, 131}, curve), 4.0);
    }
}

TEST_F(PencilTest, AStrokeThatGivesNoPathCommitsNothing) {
    Command* top = Stack()->Top();
    // One sample: a click, and a motion that stays within three pixels.
    Click(pencil, {F(50), F(50)});
    Drag(pencil, {{F(50), F(50)}, {F(51), F(51)}, {F(52), F(50)}});
    EXPECT_TRUE(LayerElements().empty());
    EXPECT_EQ(Stack()->Top(), top);
}

TEST_F(PencilTest, TheSampleBufferGrowsByBlocksAndLongStrokesStillFit) {
    Begin({F(0), F(0)});
    EXPECT_EQ(pencil->BufferCapacity(), static_cast<size_t>(kSampleBlock));
    for (int i = 1; i < 600; ++i)
        Move({F(i * 4), F(200 * std::sin(i / 30.0))});
    EXPECT_EQ(pencil->SampleCount(), 600);
    EXPECT_GE(pencil->BufferCapacity(), 600u);
    EXPECT_EQ(pencil->BufferCapacity() % kSampleBlock, 0u);
    End();
    EXPECT_EQ(LayerElements().size(), 1u);
}


TEST_F(PencilTest, AVariableWidthStrokeBecomesAFilledOutlineAndAutoSimplifyMergesItsOverlaps) {
    SetPrefByName("IWToolVariableWidth", "Yes");
    SetPrefByName("IWToolMinWidth", "2.0");
    SetPrefByName("IWToolMaxWidth", "8.0");
    for (const char* simplify : {"No", "Yes"}) {
        SCOPED_TRACE(simplify);
        SetPrefByName("IWToolAutoSimplify", simplify);
        Select({});
        pencil->ReadOptions();
        InkwrightLineTool::SetWidthFromPressure(pencil, kFixedOne / 2);
        // A loop that crosses itself.
        std::vector<FixedPoint> pts;
        for (int i = 0; i <= 120; ++i) {
            const double t = i / 120.0 * 2 * M_PI;
            pts.push_back({F(300 + 80 * std::sin(t)), F(300 + 40 * std::sin(2 * t))});
        }
        const size_t before = LayerElements().size();
        Drag(pencil, pts);
        ASSERT_EQ(LayerElements().size(), before + 1);
        Element* made = LayerElements().back();
        EXPECT_TRUE(made->IsClosed());
        // The outline holds the centre line: the samples lie inside its band.
        if (auto* outline = ObjectCast<Path>(made)) {
            const std::vector<DPoint> ring = Flatten(outline, 16);
            double widest = 0;
            for (const FixedPoint& p : pts)
                widest = std::max(widest, PolylineDistance({D(p.x), D(p.y)}, ring));
            EXPECT_LE(widest, 8.0);
        }
    }
}


TEST_F(PencilTest, ThroughTheViewAStrokeIsDrawnAndThePressureKeysWidenIt) {
    SetPrefByName("IWToolVariableWidth", "Yes");
    SetPrefByName("IWToolMinWidth", "1.0");
    SetPrefByName("IWToolMaxWidth", "9.0");
    view->SetTool(pencil, false, true);
    view->MouseDown(F(100), F(100), 1, 0);
    for (int i = 1; i <= 20; ++i)
        view->MouseMoved(F(100 + 5 * i), F(100 + 2 * i));
    ASSERT_EQ(pencil->SampleCount(), 21);
    EXPECT_EQ(pencil->CurrentWidth(), F(1));
    // The keys reach the tracking tool through the view.
    view->Key('2');
    view->Key('2');
    EXPECT_EQ(pencil->CurrentWidth(), F(3));
    for (int i = 21; i <= 40; ++i)
        view->MouseMoved(F(100 + 5 * i), F(140 - 2 * (i - 20)));
    EXPECT_EQ(pencil->SampleWidth(pencil->SampleCount() - 1), F(3));
    view->MouseUp(F(300), F(100), true);
    ASSERT_EQ(LayerElements().size(), 1u);
    auto* outline = ObjectCast<Path>(LayerElements()[0]);
    ASSERT_NE(outline, nullptr);
    EXPECT_TRUE(outline->IsClosed()) << "a variable-width stroke is a filled outline";
}

// Without a tablet the pressure keys and the view's pressure reading are
// one pressure: the reading after the keys goes on from the width they set
// (it does not take the stroke back to the pressure before them), and the
// stroke becomes an outline filled with the document's line colour, drawn
// solid across its width.
TEST_F(PencilTest, WithAMouseThePressureKeysWidenTheStrokeIntoAFilledOutline) {
    SetPrefByName("IWToolVariableWidth", "Yes");
    SetPrefByName("IWToolMinWidth", "0.0");
    SetPrefByName("IWToolMaxWidth", "16.0");
    link->SetOrigin(FixedPoint{0, 0}, kFixedOne);
    LoadTablet();
    SetKeyboardPressure(0);
    view->SetTool(pencil, false, true);
    view->MouseDown(F(30), F(75), 1, 0);
    view->MouseMoved(F(40), F(75));
    EXPECT_EQ(pencil->CurrentWidth(), 0);
    for (int i = 0; i < 4; ++i)
        view->Key('2');
    EXPECT_EQ(pencil->CurrentWidth(), F(8)) << "four eighths of the range";
    // The view's next reading, no key held: the same pressure, no change.
    Fixed pressure = -1;
    EXPECT_FALSE(ReadPressure(&pressure));
    EXPECT_EQ(pressure, kFixedOne / 2);
    view->MoveTrackerWithPressure(FixedPoint{F(50), F(75)}, pressure);
    for (int i = 6; i <= 17; ++i)
        view->MouseMoved(F(10 * i), F(75));
    EXPECT_EQ(pencil->CurrentWidth(), F(8));
    view->MouseUp(F(170), F(75), true);
    ASSERT_EQ(LayerElements().size(), 1u);
    Element* made = LayerElements()[0];
    EXPECT_TRUE(made->IsClosed()) << "an outline";
    auto* fill = ObjectCast<BasicFill>(made->GetAttr(PropKey(Key::kFill)));
    ASSERT_NE(fill, nullptr) << "the outline is filled";
    auto* line = ObjectCast<BasicLine>(doc->AccessBlock()->GetPropLst()->Get(PropKey(Key::kStroke)));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(fill->GetColor(), line->GetColor()) << "with the document's line colour";
    EXPECT_EQ(made->GetAttr(PropKey(Key::kStroke)), nullptr);
    // Drawn: solid across the band, paper outside it.
    FixedRect visible;
    ASSERT_TRUE(view->GetVisibleDocRect(visible));
    view->DrawRects(&visible, 1);
    auto dark = [&](double x, double y) {
        return (link->GetBitmap().pixel(int(x), 149 - int(y)) & 0xFFFFFF) != 0xFFFFFF;
    };
    // Across the band (which widens from the thin start to the keys'
    // width) every pixel is ink: one run through the centre line.
    for (const double x : {120.0, 140.0, 160.0}) {
        SCOPED_TRACE(x);
        int first = -1, last = -1, runs = 0;
        for (int y = 60; y <= 90; ++y)
            if (dark(x, y)) {
                if (last != y - 1)
                    ++runs;
                if (first < 0)
                    first = y;
                last = y;
            }
        EXPECT_EQ(runs, 1);
        EXPECT_GE(last - first + 1, 5);
        EXPECT_TRUE(first <= 75 && 75 <= last);
    }
    SetKeyboardPressure(0);
}

// Hovering at an end of the selected open path shows "willextend"; a text
// in or along a path stands for its path, a locked one for nothing.
TEST_F(PencilTest, HoverShowsWillExtendAtTheEndsOfTheSelectedPathOrOfATextsPath) {
    OPtr<Path> line(NewPath());
    line->SetupTrack(nullptr, nullptr, doc->GetDefaultContainer(), false, 0, nullptr);
    for (int i = 0; i < 3; ++i) {
        PathPoint p;
        p.kind = 0;
        p.handleModes = 27;
        p.anchor = p.in = p.out = FixedPoint{F(100 + 100 * i), F(100 + 20 * i)};
        line->InsertPoint(static_cast<int16_t>(i), p, false);
    }
    OPtr<VMpObj> none(NewVMpObj());
    OPtr<TString> words(NewTStringFromWide(none.get(), u"words", 5));
    Layer* layer = doc->GetDefaultLayer();
    OPtr<Element> inPath, onPath;
    {
        CurrentDocContextScope scope(doc.get());
        inPath = OPtr<Element>(NewTextInPath(layer, line.get(), words.get(), 1, F(2), nullptr));
        onPath = OPtr<Element>(NewTFOnPath(layer, line.get(), words.get(), nullptr, 2, 0));
    }
    const struct {
        const char* name;
        Element* element;
        bool locked;
        bool extends;
    } cases[] = {
        {"path", line.get(), false, true},
        {"text in the path", inPath.get(), false, true},
        {"text along the path", onPath.get(), false, true},
        {"locked text along the path", onPath.get(), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Element* e = Add(c.element);
        e->SetLocked(c.locked);
        Select({e});
        const FixedPoint firstEnd{F(101), F(99)}, lastEnd{F(299), F(141)}, middle{F(200), F(120)};
        EXPECT_EQ(pencil->WillExtend(doc.get(), firstEnd), c.extends);
        EXPECT_EQ(pencil->WillExtend(doc.get(), lastEnd), c.extends);
        EXPECT_FALSE(pencil->WillExtend(doc.get(), middle));
        pencil->Hover(lastEnd.x, lastEnd.y, doc.get(), view.get(), nullptr);
        EXPECT_EQ(pencil->GetTrackCursor(), c.extends ? pencil->WillExtendCursor() : nullptr);
        pencil->Hover(middle.x, middle.y, doc.get(), view.get(), nullptr);
        EXPECT_EQ(pencil->GetTrackCursor(), nullptr);
        e->SetLocked(false);
        Select({});
        doc->RemoveElement(e, false, false);
    }
}

}  // namespace
}  // namespace iw::tooltest
