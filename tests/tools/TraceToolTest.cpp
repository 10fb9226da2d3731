// The trace job, environment and tool in a document with a view drawn into
// memory: the settings read into the trace record, the dpi rules, an empty
// marquee, a marquee over a black rectangle traced into a filled path whose
// bounds match the rectangle (one command, one undo), the retry at screen
// resolution and the errors it passes on, the greys and 1-bit rules of the
// environment and its white frame, and the tool's click traces: the wand
// selection, Shift-clicks that take a region out or add one, a cancelled
// action dialog and Alt with the stored action.

#include <gtest/gtest.h>

#include "Core/Command/CommandBuilders.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Props/Prefs.h"
#include "tests/tools/ToolTestSupport.h"
#include "tests/tools/TraceTestSupport.h"
#include "tools/TraceEnv.h"
#include "tools/TraceJob.h"
#include "tools/TraceTool.h"

namespace iw::tooltest {
namespace {

using tracetest::FillOf;
using tracetest::IsWhite;

class TraceToolTest : public FilledShapesTest {
protected:
    TraceToolTest() : FilledShapesTest(0, 0, 0, 65535) {}
    void SetUp() override {
        FilledShapesTest::SetUp();
        SetTraceRetryQuestion(nullptr);
        SetTraceEnvRunner(nullptr);
        SetTraceDialogHooksForTesting(TraceDialogHooks{});
        SetTraceScreenDepth(32);
        tool = GetTraceTool();
    }
    void TearDown() override {
        SetTraceEnvRunner(nullptr);
        SetTraceRetryQuestion(nullptr);
        SetTraceDialogHooksForTesting(TraceDialogHooks{});
        tool = nullptr;
        FilledShapesTest::TearDown();
    }
    // The elements added by traces (everything after the first n).
    std::vector<Element*> Added(size_t n) const {
        std::vector<Element*> all = LayerElements();
        return std::vector<Element*>(all.begin() + static_cast<long>(std::min(n, all.size())), all.end());
    }
    TraceTool* tool = nullptr;
};

TEST_F(TraceToolTest, SettingsFillTheTraceRecord) {
    TraceOptions o = ReadTraceOptions();
    EXPECT_EQ(o.colorCount, 16);
    EXPECT_EQ(o.greys, 0);
    EXPECT_EQ(o.layers, 0);
    EXPECT_EQ(o.isolate, 1);
    EXPECT_EQ(o.pathKind, 0);
    EXPECT_EQ(o.uniform, 1);
    EXPECT_EQ(o.lineWidth, 3);
    EXPECT_EQ(o.resolution, 1);
    EXPECT_EQ(o.tightness, 5);
    EXPECT_EQ(o.noise, 5);
    EXPECT_EQ(o.cmyk, 0);
    EXPECT_EQ(o.tolerance, 75);
    EXPECT_EQ(GetPrefInteger("WandToolOptions"), 0);
    SetPrefByName("TracePath", "2");
    SetPrefByName("TraceUniform", "No");
    SetPrefByName("TraceNumColors", "1");
    o = ReadTraceOptions();
    EXPECT_EQ(o.pathKind, 2);
    EXPECT_EQ(o.uniform, 0);
    EXPECT_EQ(o.colorCount, 2);
    // Written back as "%d" texts and a yes/no.
    o.tolerance = 200;
    WriteTraceOptions(o);
    EXPECT_EQ(GetPrefInteger("WandToolTolerance"), 200);
    EXPECT_FALSE(GetPrefBool("TraceUniform"));
    // The record of a trace with no tool.
    const TraceOptions n = NoToolTraceOptions(nullptr);
    EXPECT_EQ(n.colorCount, 16);
    EXPECT_EQ(n.depth, 16);
    EXPECT_EQ(n.layers, 0);
    EXPECT_EQ(n.isolate, 0);
    EXPECT_EQ(n.pathKind, 0);
    EXPECT_EQ(n.resolution, 1);
    EXPECT_EQ(n.tightness, 5);
    EXPECT_EQ(n.noise, 5);
    EXPECT_EQ(n.tolerance, 75);
    EXPECT_EQ(n.mode, 4);
}

TEST_F(TraceToolTest, DpiFollowsTheResolutionTable) {
    struct Case {
        int16_t found, setting, dpi;
    };
    const Case cases[] = {
        {0, 1, 144},   {0, 0, 288},   {0, 2, 72},    {100, 1, 100}, {100, 0, 200}, {60, 0, 144},
        {60, 1, 72},   {200, 1, 144}, {600, 1, 288}, {400, 1, 200}, {400, 0, 400}, {144, 0, 288},
        {300, 2, 72},  {100, 7, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TraceDpi(c.found, c.setting), c.dpi) << c.found << " " << c.setting;
}

TEST_F(TraceToolTest, AMarqueeOverEmptySpaceTracesNothing) {
    const size_t before = LayerElements().size();
    Drag(tool, {{F(100), F(100)}, {F(140), F(150)}, {F(200), F(220)}});
    EXPECT_EQ(LayerElements().size(), before);
    EXPECT_EQ(doc->UndoCommand(), nullptr);
}

TEST_F(TraceToolTest, AMarqueeTracesABlackRectangleAsOneUndoableCommand) {
    Add(NewFilledPath(100, 100, 180, 160));
    const size_t before = LayerElements().size();
    Drag(tool, {{F(80), F(80)}, {F(120), F(120)}, {F(200), F(190)}});
    EXPECT_EQ(LastTraceDpi(), 144);  // vector art only at normal resolution
    const std::vector<Element*> added = Added(before);
    ASSERT_EQ(added.size(), 1u);
    FixedRect box{};
    added[0]->GetBBox(0, &box);
    EXPECT_NEAR(D(box.x0), 100, 1.0);
    EXPECT_NEAR(D(box.y0), 100, 1.0);
    EXPECT_NEAR(D(box.x1), 180, 1.0);
    EXPECT_NEAR(D(box.y1), 160, 1.0);
    // Filled with the block's default fill, closed.
    EXPECT_TRUE(added[0]->IsClosed());
    UndoLastCommand(doc.get());
    EXPECT_EQ(LayerElements().size(), before);
}

TEST_F(TraceToolTest, TheFirstRunsErrorRetriesAtScreenResolution) {
    Add(NewFilledPath(100, 100, 180, 160));
    static std::vector<std::pair<Fixed, int16_t>> runs;
    static int32_t failWith[2];
    runs.clear();
    auto runner = [](Fixed sx, Fixed sy, const FixedRect& rect, int16_t dpi, Object* fill, Object* white,
                     Object* stroke, DocMan* d, Block* b, TraceOptions& o) -> OPtr<List> {
        runs.emplace_back(sx, dpi);
        if (failWith[runs.size() - 1])
            Raise(failWith[runs.size() - 1]);
        return RunTraceEnv(sx, sy, rect, dpi, fill, white, stroke, d, b, o);
    };
    SetTraceEnvRunner(runner);
    static int asked = 0;
    asked = 0;
    SetTraceRetryQuestion([] {
        ++asked;
        return true;
    });
    // A limit error on the first run: asked, then retried at 72 dpi (scale
    // 1, dpi 0), whose result is inserted.
    failWith[0] = kErrTraceLimit;
    failWith[1] = 0;
    const size_t before = LayerElements().size();
    Drag(tool, {{F(80), F(80)}, {F(120), F(120)}, {F(200), F(190)}});
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].second, 144);
    EXPECT_EQ(runs[1].first, kFixedOne);
    EXPECT_EQ(runs[1].second, 0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(LayerElements().size(), before + 1);
    // The retry's error goes to the caller; out of memory at the commit is
    // reported as 43.
    runs.clear();
    failWith[0] = kErrTraceLimit;
    failWith[1] = err::kMemory;
    try {
        Drag(tool, {{F(80), F(80)}, {F(120), F(120)}, {F(200), F(190)}});
        ADD_FAILURE() << "no error";
    } catch (const ExceptionRec& e) {
        EXPECT_EQ(e.code(), kErrTraceMemory);
    }
    EXPECT_EQ(runs.size(), 2u);
    // A No leaves no result.
    runs.clear();
    SetTraceRetryQuestion([] { return false; });
    failWith[0] = kErrTraceLimit;
    failWith[1] = 0;
    const size_t now = LayerElements().size();
    Drag(tool, {{F(80), F(80)}, {F(120), F(120)}, {F(200), F(190)}});
    EXPECT_EQ(runs.size(), 1u);
    EXPECT_EQ(LayerElements().size(), now);
}

TEST_F(TraceToolTest, AreaPathsUnderFivePointsAreDroppedWithoutATool) {
    Add(NewFilledPath(100, 100, 180, 160));
    OPtr<List> areas(NewList());
    OPtr<Path> small(NewRectPath(FixedRect{F(10), F(10), F(14), F(14)}));
    OPtr<Path> wide(NewRectPath(FixedRect{F(120), F(110), F(130), F(112)}));
    OPtr<Path> big(NewRectPath(FixedRect{F(90), F(90), F(150), F(150)}));
    areas->Append(small.get());
    areas->Append(wide.get());
    areas->Append(big.get());
    OPtr<List> out;
    TraceArea(nullptr, doc.get(), doc->AccessBlock(), areas.get(), &out);
    EXPECT_EQ(areas->Count(), 2);  // the 4 x 4 path went; 10 x 2 stays
    ASSERT_TRUE(out);
    ASSERT_GE(out->Count(), 1);
    // Only the part of the rectangle inside the big area path is traced.
    FixedRect box{};
    ObjectCast<Element>(out->At(0))->GetBBox(0, &box);
    EXPECT_NEAR(D(box.x0), 100, 1.0);
    EXPECT_NEAR(D(box.x1), 150, 1.0);
    EXPECT_NEAR(D(box.y1), 150, 1.0);
}

TEST_F(TraceToolTest, TheEnvironmentFramesReducesAndChoosesTheDepth) {
    // Four grey bands traced with greys at 16 colours: every table colour
    // has three equal components; the copy has a white frame.
    for (int i = 0; i < 4; ++i) {
        OPtr<Color6> ink(testdoc::SharedCmyk(0, 0, 0, static_cast<uint16_t>(16000 * (i + 1))));
        OPtr<BasicFill> band = MakeBasicFill(ink.get());
        Path* p = NewRectPath(FixedRect{F(100 + 20 * i), F(100), F(120 + 20 * i), F(140)});
        p->SetAttr(PropKey(Key::kFill), band.get());
        Add(p);
    }
    TraceOptions o = ReadTraceOptions();
    o.greys = 1;
    o.colorCount = 16;
    o.isolate = 0;
    OPtr<TraceEnv> env(NewObject<TraceEnv>());
    const FixedRect area{F(90), F(90), F(190), F(150)};
    env->Init(TraceEnv::kClassId, 2 * kFixedOne, 2 * kFixedOne, area, 16);
    env->BeginDraw();
    DrawTraceSource(doc.get(), doc->AccessBlock(), o, area);
    OPtr<List> result = env->Trace(2 * kFixedOne, 2 * kFixedOne, nullptr, nullptr, nullptr, doc.get(),
                                   doc->AccessBlock(), o);
    env->EndDraw();
    EXPECT_EQ(env->LastDepth(), 16);
    for (int i = 0; i < 256; ++i) {
        const uint16_t* c = env->LastColors().rgb[i];
        EXPECT_TRUE(c[0] == c[1] && c[1] == c[2]) << i;
    }
    ASSERT_TRUE(result);
    EXPECT_GE(result->Count(), 4);
    const TraceCanvasCopy& copy = env->LastBitmap();
    for (int32_t x = 0; x < copy.width; ++x) {
        EXPECT_EQ(TraceIndex(copy.bitmap, x, 0), 0);
        EXPECT_EQ(TraceIndex(copy.bitmap, x, copy.height - 1), 0);
    }
    // Two colours, and a screen of 16 colours, trace the 1-bit copy.
    struct DepthCase {
        int16_t colors, screen, depth;
    };
    for (const DepthCase& c : {DepthCase{2, 32, 1}, DepthCase{16, 4, 1}, DepthCase{16, 32, 16}}) {
        SetTraceScreenDepth(c.screen);
        TraceOptions d = ReadTraceOptions();
        d.colorCount = c.colors;
        OPtr<TraceEnv> e(NewObject<TraceEnv>());
        e->Init(TraceEnv::kClassId, kFixedOne, kFixedOne, area, 16);
        e->BeginDraw();
        DrawTraceSource(doc.get(), doc->AccessBlock(), d, area);
        e->Trace(kFixedOne, kFixedOne, nullptr, nullptr, nullptr, doc.get(), doc->AccessBlock(), d);
        e->EndDraw();
        EXPECT_EQ(e->LastDepth(), c.depth) << c.colors << " " << c.screen;
        const TraceCanvasCopy& bm = e->LastBitmap();
        if (c.depth == 1)
            for (int32_t y = 0; y < bm.height; ++y) {
                EXPECT_FALSE(TraceInk(bm.bitmap, 0, y));
                EXPECT_FALSE(TraceInk(bm.bitmap, bm.width - 1, y));
            }
    }
    SetTraceScreenDepth(32);
}

TEST_F(TraceToolTest, AShortDragIsAClickAndMakesAWandSelection) {
    Add(NewFilledPath(100, 100, 180, 160));
    // Under the pick square (3 pixels) in one axis: still a click.
    tool->TrackBegin(F(140), F(130), doc.get(), 1, view.get());
    tool->TrackMove(F(160), F(131), doc.get());
    EXPECT_EQ(tool->GetState(), kTraceClick);
    tool->TrackEnd(doc.get(), view.get());
    tool->TrackCleanup();
    ASSERT_TRUE(tool->HasSelection());
    EXPECT_EQ(tool->GetState(), kTraceSelectionReady);
    EXPECT_EQ(tool->GetOutlines()->Count(), tool->GetSelectionPaths()->Count());
    // The outline lies on the rectangle.
    FixedRect box{};
    ObjectCast<Element>(tool->GetOutlines()->At(0))->GetBBox(0, &box);
    EXPECT_NEAR(D(box.x0), 100, 1.5);
    EXPECT_NEAR(D(box.x1), 180, 1.5);
    // The ants step the stripe one row per phase.
    tool->AnimateSelection(3, view.get());
    EXPECT_TRUE(tool->AntsVisible());
    EXPECT_EQ(tool->AntsPattern()[0], 0x0F);
    tool->AnimateSelection(3, view.get());
    EXPECT_EQ(tool->AntsPattern()[0], 0x87);
    EXPECT_EQ(tool->AntsPattern()[1], 0x0F);
    // A click on the selection with the convert action makes paths: one
    // command, black-filled, stroked 1.0.
    SetPrefByName("WandToolOptions", "1");
    const size_t before = LayerElements().size();
    tool->SetState(kTraceSelectionReady);
    Click(tool, {F(140), F(130)}, kModAlt);
    EXPECT_FALSE(tool->HasSelection());
    const std::vector<Element*> added = Added(before);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_FALSE(IsWhite(added[0]->GetAttr(PropKey(Key::kFill))));
    EXPECT_NE(added[0]->GetAttr(PropKey(Key::kStroke)), nullptr);
    UndoLastCommand(doc.get());
    EXPECT_EQ(LayerElements().size(), before);
}

TEST_F(TraceToolTest, ShiftClicksAddAndRemoveRegionsAndCancelKeepsTheSelection) {
    Add(NewFilledPath(100, 100, 140, 140));
    Add(NewFilledPath(200, 100, 240, 140));
    Click(tool, {F(120), F(120)});
    ASSERT_TRUE(tool->HasSelection());
    const int32_t one = tool->GetSelectionPaths()->Count();
    // Shift-click elsewhere adds the second region.
    Click(tool, {F(220), F(120)}, kModShift);
    ASSERT_TRUE(tool->HasSelection());
    EXPECT_GT(tool->GetSelectionPaths()->Count(), one);
    int32_t index = 0, holes = 0;
    EXPECT_TRUE(FindTracedRegionAt(tool->GetSelectionPaths(), F(220), F(120), &index, &holes));
    // Shift-click on the first region takes exactly it out.
    Click(tool, {F(120), F(120)}, kModShift);
    ASSERT_TRUE(tool->HasSelection());
    EXPECT_FALSE(FindTracedRegionAt(tool->GetSelectionPaths(), F(120), F(120), &index, &holes));
    EXPECT_TRUE(FindTracedRegionAt(tool->GetSelectionPaths(), F(220), F(120), &index, &holes));
    EXPECT_EQ(tool->GetOutlines()->Count(), tool->GetSelectionPaths()->Count());
    // A cancelled action dialog keeps the selection and adds nothing.
    SetTraceDialogHooksForTesting(TraceDialogHooks{nullptr, [](int16_t*) { return false; }});
    const size_t before = LayerElements().size();
    tool->SetState(kTraceSelectionReady);
    Click(tool, {F(220), F(120)});
    EXPECT_TRUE(tool->HasSelection());
    EXPECT_EQ(LayerElements().size(), before);
    EXPECT_EQ(tool->GetState(), kTraceSelectionReady);
}

TEST_F(TraceToolTest, RegionsFindTheirHolesAndNestedRegionsAlternate) {
    // A ring's outer path then its hole: a point in the hole is not on the
    // region; an island inside the hole is its own region.
    OPtr<List> list(NewList());
    OPtr<Path> outer(NewRectPath(FixedRect{F(0), F(0), F(100), F(100)}));
    OPtr<Path> hole(NewRectPath(FixedRect{F(20), F(20), F(80), F(80)}));
    OPtr<Path> island(NewRectPath(FixedRect{F(40), F(40), F(60), F(60)}));
    SetTracedFill(outer.get(), true, true);
    SetTracedFill(island.get(), true, true);
    list->Append(outer.get());
    list->Append(hole.get());
    list->Append(island.get());
    int32_t index = -1, holes = -1;
    EXPECT_TRUE(FindTracedRegionAt(list.get(), F(10), F(10), &index, &holes));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(holes, 1);
    EXPECT_TRUE(FindTracedRegionAt(list.get(), F(50), F(50), &index, &holes));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(FindTracedRegionAt(list.get(), F(30), F(30), &index, &holes));
    EXPECT_TRUE(HasSeveralRegions(list.get()));
    // Three nested filled squares, innermost first: stacked outside in,
    // black, white, black.
    OPtr<List> nested(NewList());
    for (double d : {40.0, 20.0, 0.0}) {
        OPtr<Path> p(NewRectPath(FixedRect{F(d), F(d), F(200 - d), F(200 - d)}));
        SetTracedFill(p.get(), true, true);
        nested->Append(p.get());
    }
    StackNestedRegions(nested.get(), true);
    FixedRect b0{}, b2{};
    ObjectCast<Element>(nested->At(0))->GetBBox(0, &b0);
    ObjectCast<Element>(nested->At(2))->GetBBox(0, &b2);
    EXPECT_LT(b0.x0, b2.x0);
    EXPECT_FALSE(IsWhite(FillOf(ObjectCast<Path>(nested->At(0)))));
    EXPECT_TRUE(IsWhite(FillOf(ObjectCast<Path>(nested->At(1)))));
    EXPECT_FALSE(IsWhite(FillOf(ObjectCast<Path>(nested->At(2)))));
}

}  // namespace
}  // namespace iw::tooltest

namespace iw::tooltest {
namespace {

// The document's default fill is none: the traced areas are still filled
// (black) and their holes white, in colour and in two-colour traces.
TEST_F(TraceToolTest, AColourTraceOfARingGivesItsHoleAboveInWhite) {
    OPtr<Color6> paper(testdoc::SharedCmyk(0, 0, 0, 0));
    OPtr<BasicFill> whiteFill = MakeBasicFill(paper.get());
    double at = 100;
    for (const char* colours : {"16", "2"}) {
        SCOPED_TRACE(colours);
        SetPrefByName("TraceNumColors", colours);
        Add(NewFilledPath(at, 100, at + 100, 200));
        Path* inner = NewRectPath(FixedRect{F(at + 30), F(130), F(at + 70), F(170)});
        inner->SetAttr(PropKey(Key::kFill), whiteFill.get());
        Add(inner);
        const size_t before = LayerElements().size();
        Drag(tool, {{F(at - 20), F(80)}, {F(at + 20), F(120)}, {F(at + 120), F(220)}});
        const std::vector<Element*> added = Added(before);
        ASSERT_EQ(added.size(), 2u);
        EXPECT_FALSE(IsWhite(added[0]->GetAttr(PropKey(Key::kFill))));
        EXPECT_TRUE(IsWhite(added[1]->GetAttr(PropKey(Key::kFill))));
        FixedRect hole{};
        added[1]->GetBBox(0, &hole);
        EXPECT_NEAR(D(hole.x0), at + 30, 1.0);
        EXPECT_NEAR(D(hole.x1), at + 70, 1.0);
        at += 200;
    }
}

}  // namespace
}  // namespace iw::tooltest

namespace iw::tooltest {
namespace {

// The view answers the aide's trace hooks from its tool: the timer's
// exclusive-or step draws the ants and advances their phase; request 5
// erases them and drops the selection.
TEST_F(TraceToolTest, TheViewsTraceHooksReachTheTool) {
    Add(NewFilledPath(100, 100, 180, 160));
    EXPECT_FALSE(view->TraceToolIsCurrent());
    view->SetTool(tool, false, true);
    EXPECT_TRUE(view->TraceToolIsCurrent());
    Click(tool, {F(140), F(130)});
    ASSERT_TRUE(tool->HasSelection());
    view->DrawTraceFeedback(4);
    EXPECT_TRUE(tool->AntsVisible());
    EXPECT_EQ(tool->AntsPhase(), 1);
    EXPECT_EQ(tool->AntsPattern()[0], 0x0F);  // phase 0: the copy stripe
    view->DrawTraceFeedback(4);
    EXPECT_EQ(tool->AntsPattern()[0], 0x88);  // phase 1: exclusive-or
    view->DrawTraceFeedback(5);
    EXPECT_FALSE(tool->AntsVisible());
    EXPECT_FALSE(tool->HasSelection());
}

}  // namespace
}  // namespace iw::tooltest

namespace iw::tooltest {
namespace {

// A limit error raised after the colour follower cleared the diagonal flag
// (its ask-before-retry byte) retries at screen resolution without asking.
TEST_F(TraceToolTest, ALimitThatClearedTheDiagonalFlagRetriesWithoutAsking) {
    Add(NewFilledPath(100, 100, 180, 160));
    static int runs = 0, asked = 0;
    runs = asked = 0;
    SetTraceEnvRunner([](Fixed sx, Fixed sy, const FixedRect& rect, int16_t dpi, Object* fill, Object* white,
                         Object* stroke, DocMan* d, Block* b, TraceOptions& o) -> OPtr<List> {
        if (++runs == 1) {
            o.askBeforeRetry = 0;
            Raise(kErrTraceLimit);
        }
        return RunTraceEnv(sx, sy, rect, dpi, fill, white, stroke, d, b, o);
    });
    SetTraceRetryQuestion([] {
        ++asked;
        return false;
    });
    const size_t before = LayerElements().size();
    Drag(tool, {{F(80), F(80)}, {F(120), F(120)}, {F(200), F(190)}});
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(LayerElements().size(), before + 1);
}

}  // namespace
}  // namespace iw::tooltest

namespace iw::tooltest {
namespace {

// The ants drawn on the view: every step shows the outline of the selected
// region (its pixels differ from the picture under them) and each step
// moves the stripes (consecutive steps differ along the outline), in the
// copy steps and in the exclusive-or steps.
// A memory view whose aide hands out a drawing environment on its bitmap,
// as a window's aide does.
class EnvViewAide : public MemoryViewAide {
public:
    EnvViewAide(int32_t w, int32_t h) : MemoryViewAide(w, h), env_(NewDrawEnvZero()) {}
    DrawEnvZero* GetDrawEnv() override { return env_.get(); }

private:
    OPtr<DrawEnvZero> env_;
};

TEST_F(TraceToolTest, TheAntsShowOnEveryStepAndMarch) {
    auto aide = std::make_unique<EnvViewAide>(200, 150);
    view->SetAideLink(aide.get());
    aide->GetDrawEnv()->SetView(view.get());
    link = std::move(aide);
    Add(NewFilledPath(40, 30, 120, 110));
    FixedRect visible;
    ASSERT_TRUE(view->GetVisibleDocRect(visible));
    struct {
        const char* name;
        int16_t request;
    } const cases[] = {{"copy", 3}, {"exclusive-or", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view->DrawRects(&visible, 1);
        Click(tool, {F(80), F(70)});
        ASSERT_TRUE(tool->HasSelection());
        // The pixels within two pixels of the rectangle's edges (document
        // y up, the bitmap's rows down from y 149).
        auto band = [this] {
            std::vector<plat::Color> out;
            for (int y = 149 - 112; y <= 149 - 28; ++y)
                for (int x = 38; x <= 122; ++x) {
                    const bool inside = x > 42 && x < 118 && y > 149 - 108 && y < 149 - 32;
                    if (!inside)
                        out.push_back(link->GetBitmap().pixel(x, y) & 0xFFFFFF);
                }
            return out;
        };
        auto differing = [](const std::vector<plat::Color>& a, const std::vector<plat::Color>& b) {
            int n = 0;
            for (size_t i = 0; i < a.size(); ++i)
                n += a[i] != b[i];
            return n;
        };
        const std::vector<plat::Color> picture = band();
        std::vector<plat::Color> previous;
        for (int step = 0; step < 8; ++step) {
            // As the window's timer runs a step: between opening and
            // closing drawing on the view.
            DrawEnvZero* env = view->GetDrawEnv();
            ASSERT_NE(env, nullptr);
            env->BeginDraw(true);
            tool->AnimateSelection(c.request, view.get());
            env->EndDraw();
            const std::vector<plat::Color> now = band();
            // About 320 outline pixels, half of them in the stripe's colour.
            EXPECT_GT(differing(now, picture), 60) << "step " << step;
            if (!previous.empty()) {
                EXPECT_GT(differing(now, previous), 40) << "step " << step;
            }
            previous = now;
        }
        tool->AnimateSelection(5, view.get());
        EXPECT_FALSE(tool->HasSelection());
    }
}

}  // namespace
}  // namespace iw::tooltest
