// The pointer and select tools: clicks select (Shift toggles), a click on
// the selection keeps it for the move, a click on empty space starts a
// marquee that selects what it encloses (or touches, contact sensitive),
// a handle of a selected path is found under an unselected element, a
// double click enters the transform-handle mode; marquees over generated
// documents are checked against GEOS.
#include <gtest/gtest.h>
#include <geos_c.h>

#include <algorithm>
#include <set>
#include <vector>

#include "Core/Db/DrawEnvZero.h"
#include "Core/Db/Path.h"
#include "Core/Db/Shapes.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/PropertyNames.h"
#include "support/DocumentBuilders.h"
#include "support/SplitMix.h"
#include "tests/tools/ToolTestSupport.h"
#include "tools/PointerTool.h"
#include "tools/SubSelectTool.h"
#include "Win/View/OnscreenMgr.h"
#include "Core/Object/MName.h"

namespace iw::tooltest {
namespace {

class PointerToolTest : public FilledShapesTest {
protected:
    PointerToolTest() : FilledShapesTest(0, 65535, 65535, 0) {}

    // A filled rectangle on the default layer.
    Element* Box(double x0, double y0, double x1, double y1) {
        Element* e = Add(NewRectFigure(nullptr, nullptr, 0, 0, FixedRect{F(x0), F(y0), F(x1), F(y1)}, nullptr));
        e->SetAttr(PropKey(Key::kFill), fill.get());
        return e;
    }
    Path* RectPath(double x0, double y0, double x1, double y1) {
        Path* p = NewRectPath(FixedRect{F(x0), F(y0), F(x1), F(y1)});
        Add(p);
        p->SetAttr(PropKey(Key::kFill), fill.get());
        return p;
    }
    SelectTool* Pointer() { return GetSelectToolInstance(); }

};

TEST_F(PointerToolTest, AClickSelectsWhatLiesUnderThePointerAndEmptySpaceEmptiesTheSelection) {
    Element* a = Box(10, 10, 50, 50);
    Element* b = Box(100, 10, 140, 50);
    Click(Pointer(), {F(30), F(30)});
    EXPECT_EQ(SelectedSet(), (std::set<Element*>{a}));
    EXPECT_EQ(Pointer()->GetDragKind(), PointerTool::kDragMove);
    Click(Pointer(), {F(120), F(30)});
    EXPECT_EQ(SelectedSet(), (std::set<Element*>{b})) << "a click replaces the selection";
    Click(Pointer(), {F(30), F(30)}, kModShift);
    EXPECT_EQ(SelectedSet(), (std::set<Element*>{a, b})) << "Shift adds";
    // Empty space: with Shift the selection stays, without it goes, and the
    // drag is a marquee.
    Click(Pointer(), {F(80), F(120)}, kModShift);
    EXPECT_EQ(SelectedSet(), (std::set<Element*>{a, b}));
    EXPECT_EQ(Pointer()->GetDragKind(), PointerTool::kDragMarquee);
    Click(Pointer(), {F(80), F(120)});
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(Pointer()->GetDragKind(), PointerTool::kDragMarquee);
}

TEST_F(PointerToolTest, AClickOnASelectedElementKeepsTheSelectionForTheMoveAndShiftTakesItOut) {
    Element* a = Box(10, 10, 50, 50);
    Element* b = Box(100, 10, 140, 50);
    Select({a, b});
    SelectTool* tool = Pointer();
    app->keyWord = 0;
    Tool* tracker = tool->TrackBegin(F(30), F(30), doc.get(), 1, view.get());
    // The move goes to the drag tool, which got the pointer's state.
    auto* drag = ObjectCast<PointerTool>(tracker);
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(tracker->GetClassId(), classid::kDragPartTool);
    EXPECT_EQ(SelectedSet(), (std::set<Element*>{a, b}));
    EXPECT_EQ(drag->GetDragKind(), PointerTool::kDragMove);
    EXPECT_EQ(drag->GetPartCode(), kPartWholeSelection);
    auto* set = ObjectCast<MList>(drag->GetDragSet());
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->Count(), 2);
    EXPECT_EQ(tool->GetDragSet(), nullptr) << "the pointer let go of it at the hand-over";
    tracker->TrackMove(F(60), F(90), doc.get());
    tracker->TrackEnd(doc.get(), view.get());
    tracker->TrackCleanup();
    EXPECT_EQ(SelectedSet(), (std::set<Element*>{a, b})) << "the move keeps the selection";
    EXPECT_EQ(drag->GetDragSet(), nullptr) << "released at the clean-up";
    FixedRect moved{};
    a->GetBBox(0, &moved);
    EXPECT_EQ(moved.x0, F(40)) << "both moved by the drag";
    EXPECT_EQ(moved.y0, F(70));
    // A Shift click where the element went takes it out.
    Click(tool, {F(60), F(90)}, kModShift);
    EXPECT_EQ(SelectedSet(), (std::set<Element*>{b}));
}

TEST_F(PointerToolTest, LockedElementsAreDroppedFromTheDragSet) {
    Element* a = Box(10, 10, 50, 50);
    Element* b = Box(100, 10, 140, 50);
    Select({a, b});
    b->SetLocked(true);
    SelectTool* tool = Pointer();
    app->keyWord = 0;
    auto* drag = ObjectCast<PointerTool>(tool->TrackBegin(F(30), F(30), doc.get(), 1, view.get()));
    ASSERT_NE(drag, nullptr);
    auto* set = ObjectCast<MList>(drag->GetDragSet());
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->Count(), 1);
    EXPECT_EQ(set->At(0), a);
    drag->TrackCleanup();
}

TEST_F(PointerToolTest, AHandleOfASelectedPathIsGrabbedUnderAnUnselectedElementOnTop) {
    Path* path = RectPath(10, 10, 60, 60);
    Element* top = Box(40, 40, 90, 90);  // covers the path's corner (60, 60)
    Select({path});
    SelectTool* tool = Pointer();
    app->keyWord = 0;
    tool->TrackBegin(F(60), F(60), doc.get(), 1, view.get());
    EXPECT_TRUE(tool->IsHandleDrag());
    EXPECT_EQ(tool->GetDragKind(), PointerTool::kDragMove);
    EXPECT_EQ(SelectedSet(), (std::set<Element*>{path})) << "the element on top stays unselected";
    EXPECT_GT(path->CountSelectedPoints(), 0) << "the point under the pointer";
    tool->TrackCleanup();
    // Away from the path's points the element on top is what a click takes.
    Click(tool, {F(80), F(80)});
    EXPECT_EQ(SelectedSet(), (std::set<Element*>{top}));
}

TEST_F(PointerToolTest, AMarqueeSelectsWhatItEnclosesOrWithContactWhatItTouches) {
    Element* inside = Box(20, 20, 40, 40);
    Element* across = Box(90, 20, 130, 40);
    Element* outside = Box(200, 200, 220, 220);
    const struct {
        const char* label;
        const char* contact;
        uint16_t keys;
        std::vector<Element*> before;
        std::set<Element*> after;
    } cases[] = {
        {"encloses", "No", 0, {outside}, {inside}},
        {"touches", "Yes", 0, {outside}, {inside, across}},
        {"Shift adds", "No", kModShift, {outside}, {inside, outside}},
        {"Shift adds what it touches", "Yes", kModShift, {outside}, {inside, across, outside}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SetPrefByName("PointerContactSensitive", c.contact);
        Select(c.before);
        Drag(Pointer(), {{F(10), F(10)}, {F(60), F(30)}, {F(100), F(50)}}, c.keys);
        EXPECT_EQ(SelectedSet(), c.after);
    }
    // A click without motion only commits the selection.
    Select({inside});
    Click(Pointer(), {F(300), F(300)}, kModShift);
    EXPECT_EQ(SelectedSet(), (std::set<Element*>{inside}));
}

TEST_F(PointerToolTest, TheMarqueeFeedbackIsADottedFrameOfTheDraggedBox) {
    struct Env : DrawEnvZero {
        void FrameRect(const FixedRect& r, Fixed radius, bool solid) override {
            rect = r;
            dotted = !solid && radius == 0;
            ++count;
        }
        FixedRect rect{};
        bool dotted = false;
        int count = 0;
    };
    SelectTool* tool = Pointer();
    app->keyWord = 0;
    tool->TrackBegin(F(50), F(50), doc.get(), 1, view.get());
    tool->TrackMove(F(20), F(80), doc.get());
    OPtr<Env> env(NewObject<Env>());
    tool->DrawFeedback(view.get(), env.get());
    EXPECT_EQ(env->count, 1);
    EXPECT_TRUE(env->dotted);
    EXPECT_EQ(env->rect.x0, F(20));
    EXPECT_EQ(env->rect.y0, F(50));
    EXPECT_EQ(env->rect.x1, F(50));
    EXPECT_EQ(env->rect.y1, F(80));
    EXPECT_EQ(tool->FeedbackFlags(env.get()), 6);
    tool->TrackEnd(doc.get(), view.get());
    tool->TrackCleanup();
}

TEST_F(PointerToolTest, ADoubleClickOnTheSelectionEntersTheTransformHandleMode) {
    Element* a = Box(10, 10, 50, 50);
    const struct {
        const char* label;
        uint16_t keys;
        int32_t clicks;
        const char* pref;
        bool enters;
    } cases[] = {
        {"double click", 0, 2, "Yes", true},
        {"single click", 0, 1, "Yes", false},
        {"Alt double click", kModAlt, 2, "Yes", false},
        {"switched off", 0, 2, "No", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        doc->SetHandlesMode(false);
        SetSelectedTool(Pointer());
        SetPrefByName("EnableTransformHandles", c.pref);
        Select({a});
        app->keyWord = c.keys;
        Tool* tracker = Pointer()->TrackBegin(F(30), F(30), doc.get(), c.clicks, view.get());
        app->keyWord = 0;
        EXPECT_EQ(doc->GetHandlesMode(), c.enters);
        if (c.enters) {
            EXPECT_EQ(tracker, nullptr) << "no drag follows";
            EXPECT_EQ(GetSelectedTool(), GetHandleTool());
            EXPECT_EQ(GetHandleTool()->GetClassId(), classid::kHandleTool);
        } else if (tracker) {
            tracker->TrackEnd(doc.get(), view.get());
            tracker->TrackCleanup();
        }
    }
}

// Seeded documents of 200 rectangles: the marquee selects exactly the
// rectangles GEOS finds inside it (contains), or meeting it (intersects)
// when contact sensitive.
TEST_F(PointerToolTest, GeneratedMarqueesSelectWhatGeosFindsInsideOrMeeting) {
    GEOSContextHandle_t geos = GEOS_init_r();
    auto polygon = [&](double x0, double y0, double x1, double y1) {
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(geos, 5, 2);
        const double xs[] = {x0, x1, x1, x0, x0}, ys[] = {y0, y0, y1, y1, y0};
        for (unsigned i = 0; i < 5; ++i)
            GEOSCoordSeq_setXY_r(geos, seq, i, xs[i], ys[i]);
        return GEOSGeom_createPolygon_r(geos, GEOSGeom_createLinearRing_r(geos, seq), nullptr, 0);
    };
    test::SplitMix rng(0x83b);
    struct Item {
        Element* element;
        GEOSGeometry* shape;
    };
    std::vector<Item> items;
    for (int i = 0; i < 200; ++i) {
        const double x = rng.Real(0, 1000) + 1.0 / 3, y = rng.Real(0, 1000) + 1.0 / 3;
        const double w = rng.Real(2, 40), h = rng.Real(2, 40);
        Element* e = Box(x, y, x + w, y + h);
        FixedRect box{};
        e->GetBBox(0, &box);
        items.push_back({e, polygon(D(box.x0), D(box.y0), D(box.x1), D(box.y1))});
    }
    for (int round = 0; round < 12; ++round) {
        const bool contact = round % 2 == 1;
        SCOPED_TRACE(::testing::Message() << "round " << round << (contact ? " contact" : " enclosed"));
        SetPrefByName("PointerContactSensitive", contact ? "Yes" : "No");
        // A marquee starts on empty space (a press on an element selects it).
        double x0 = 0, y0 = 0;
        do {
            x0 = rng.Real(-50, 900) + 0.25;
            y0 = rng.Real(-50, 900) + 0.25;
        } while (doc->PickAt(2, F(x0), F(y0), false, false, false));
        const double x1 = x0 + rng.Real(50, 500), y1 = y0 + rng.Real(50, 500);
        Drag(Pointer(), {{F(x0), F(y0)}, {F(x1), F(y1)}});
        GEOSGeometry* marquee = polygon(D(F(x0)), D(F(y0)), D(F(x1)), D(F(y1)));
        std::set<Element*> expected;
        for (const Item& item : items)
            if (contact ? GEOSIntersects_r(geos, marquee, item.shape) == 1
                        : GEOSContains_r(geos, marquee, item.shape) == 1)
                expected.insert(item.element);
        GEOSGeom_destroy_r(geos, marquee);
        EXPECT_EQ(SelectedSet(), expected);
    }
    for (Item& item : items)
        GEOSGeom_destroy_r(geos, item.shape);
    GEOS_finish_r(geos);
}

TEST_F(PointerToolTest, TheSelectToolIsTheSharedPointerTool) {
    EXPECT_EQ(SharedPointerTool(), Pointer());
    EXPECT_EQ(GetToolForCommand(621), Pointer());
    EXPECT_EQ(Pointer()->GetToolCmdId(), 621);
    EXPECT_TRUE(Pointer()->HasContextMenu());
    EXPECT_TRUE(Pointer()->IsKindOf(classid::kPointerTool));
    EXPECT_NE(Pointer()->GetDefaultCursor(), nullptr) << "arrow";
    OPtr<SelectTool> other(NewObject<SelectTool>());
    EXPECT_EQ(other->Init(classid::kSelectTool), Pointer());
}

}  // namespace
}  // namespace iw::tooltest

#include "text/composition/TString.h"
#include "text/composition/TextFormatter.h"

namespace iw::tooltest {
namespace {

// A double click on a text block: inside it edits the text in place (the
// text tool chosen, no drag), on the frame's edge away from its middle it
// enters the transform-handle mode, with "TextEditorDialog" it goes to the
// text editor window instead, and locked text under "SuperLocked" is only
// clicked.
TEST_F(PointerToolTest, ADoubleClickOnATextBlockEditsItOrEntersTheHandleModeFromItsEdge) {
    OPtr<TString> text(NewTStringFromText(nullptr, "Hello world", 11));
    Element* block = Add(NewTextColumn(nullptr, text.get(), FixedRect{F(20), F(20), F(120), F(80)}));
    const struct {
        const char* label;
        double x, y;
        const char* dialog;
        bool locked;
        bool edits, handles, drags;
    } cases[] = {
        {"inside", 70, 50, "No", false, true, false, false},
        {"on the left edge away from its middle", 20, 30, "No", false, false, true, false},
        {"the editor window", 70, 50, "Yes", false, false, false, false},
        {"locked text", 70, 50, "No", true, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        doc->SetHandlesMode(false);
        SetSelectedTool(Pointer());
        SetPrefByName("TextEditorDialog", c.dialog);
        SetPrefByName("SuperLocked", "Yes");
        block->SetLocked(c.locked);
        Select({block});
        ReleaseOnscreenMgr(view.get());
        Tool* tracker = Pointer()->TrackBegin(F(c.x), F(c.y), doc.get(), 2, view.get());
        EXPECT_EQ(tracker != nullptr, c.drags);
        EXPECT_EQ(doc->GetHandlesMode(), c.handles);
        EXPECT_EQ(view->GetValue(MNameIntern("OSMgr")) != nullptr, c.edits);
        if (c.edits) {
            EXPECT_EQ(GetSelectedTool(), GetToolForCommand(kTextToolCommand));
        }
        if (tracker) {
            tracker->TrackEnd(doc.get(), view.get());
            tracker->TrackCleanup();
        }
    }
    block->SetLocked(false);
    ReleaseOnscreenMgr(view.get());
}

}  // namespace
}  // namespace iw::tooltest

namespace iw::tooltest {
namespace {

// Hovering over the current document in transform-handle mode makes the
// handle tool the selected tool and sets the hover flag the selection marks
// read; out of the mode the flag is clear and the tool stays.
TEST_F(PointerToolTest, HoveringInTransformHandleModeChoosesTheHandleTool) {
    SetSelectedTool(Pointer());
    Pointer()->Hover(F(10), F(10), doc.get(), view.get(), nullptr);
    EXPECT_FALSE(Pointer()->IsHovering());
    EXPECT_FALSE(GetPointerToolHoverFlag());
    EXPECT_EQ(GetSelectedTool(), Pointer());
    EXPECT_EQ(Pointer()->GetTrackState(), Tool::kHovering);
    doc->SetHandlesMode(true);
    Pointer()->Hover(F(10), F(10), doc.get(), view.get(), nullptr);
    EXPECT_TRUE(Pointer()->IsHovering());
    EXPECT_TRUE(GetPointerToolHoverFlag());
    EXPECT_EQ(GetSelectedTool(), GetHandleTool());
    // Another document's mode does not count.
    SetCurrentDocMan(nullptr);
    Pointer()->Hover(F(10), F(10), doc.get(), view.get(), nullptr);
    EXPECT_FALSE(Pointer()->IsHovering());
    SetCurrentDocMan(doc.get());
    doc->SetHandlesMode(false);
}

// Ctrl with the right button selects the element under the pointer through
// the one selected above it.
TEST_F(PointerToolTest, CtrlWithTheRightButtonSelectsThroughTheSelection) {
    Element* below = Box(10, 10, 60, 60);
    Element* above = Box(20, 20, 70, 70);
    Select({above});
    Click(Pointer(), {F(40), F(40)}, kModCtrl | kModRightButton);
    EXPECT_EQ(SelectedSet(), (std::set<Element*>{below}));
    EXPECT_EQ(Pointer()->GetDragKind(), PointerTool::kDragMove);
}

}  // namespace
}  // namespace iw::tooltest

#include "Core/Db/ImageImport.h"
#include "Core/Db/EditHelpers.h"
#include "tools/LaunchAndEdit.h"

namespace iw::tooltest {
namespace {

// An Alt double click on a single placed image opens it for external
// editing: no editing component is registered, so the launch reports that
// the graphic has no component format (14); a double click without Alt, or
// with other keys besides, launches nothing.
TEST_F(PointerToolTest, AnAltDoubleClickOnAPlacedImageLaunchesItsEditor) {
    OPtr<ImageImport> image(NewImageImport());
    image->SetBounds(FixedRect{F(20), F(20), F(80), F(80)});
    Add(image.get());
    SetPrefByName("WarnBeforeLaunchAndEdit", "No");
    const struct {
        const char* what;
        uint16_t keys;
        int32_t clicks;
        bool launches;
    } cases[] = {
        {"Alt double click", kModAlt, 2, true},
        {"plain double click", 0, 2, false},
        {"Alt single click", kModAlt, 1, false},
        {"Alt and Shift double click", kModAlt | kModShift, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetSelectedTool(Pointer());
        Select({image.get()});
        ClearPendingErrors();
        ViewDrag(Pointer(), {FixedPoint{F(50), F(50)}}, c.keys, c.clicks);
        ASSERT_EQ(PendingErrorCount(), c.launches ? 1 : 0);
        if (c.launches) {
            EXPECT_EQ(PendingErrorAt(0).code, 14);
        }
    }
    ClearPendingErrors();
}

// The component model's failure codes as the program reports them.
TEST(LaunchAndEditErrors, ComponentFailuresMapToTheProgramsCodes) {
    const struct {
        int64_t code;
        int32_t reported;
    } cases[] = {
        {0x80040001, -1}, {0x800412CC, -1}, {0x80040002, 44}, {0x80040064, 14}, {0x800412C3, 14},
        {0x800412C4, 28}, {0x800412C7, 57}, {0x800412CB, 57}, {0x800412C8, 59}, {0x80045208, 0},
        {2005, 2005},     {14, 14},         {-108, -108},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MapLaunchError(c.code), c.reported) << std::hex << c.code;
}

}  // namespace
}  // namespace iw::tooltest
