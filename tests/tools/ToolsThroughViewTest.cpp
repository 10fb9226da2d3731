// The shape and selection tools driven through the document view's press,
// motion and release, as the window feeds them: a rectangle and a circle
// drawn, seen in the view's pixels and taken back by undo; a marquee over
// both and a Shift click; the track keys empty after every release; the
// marks of every element of a selection made so on a window that inverts
// its marks.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "Core/Db/Command.h"
#include "Core/Db/CommandStack.h"
#include "Core/Db/DocViewList.h"
#include "Core/Db/Path.h"
#include "Core/Db/Shapes.h"
#include "Core/Object/MName.h"
#include "platform/gfx.h"
#include "tests/Win/View/MarksViewTest.h"
#include "tests/tools/ToolTestSupport.h"
#include "tools/PointerTool.h"
#include "tools/RLTool.h"
#include "tools/SubSelectTool.h"
#include "Win/View/ToolSource.h"

namespace iw::tooltest {
namespace {

class ToolsThroughViewTest : public ToolTest {
protected:
    std::set<Element*> SelectedSet() const {
        const std::vector<Element*> v = Selected();
        return {v.begin(), v.end()};
    }
    void ExpectTrackKeysClear() {
        for (const char* key : {"TrackSetup", "TrackBegin", "TrackMovedSetup", "TrackMoved", "TrackUpdateInfo",
                                "TrackEndSetup", "TrackEnd"})
            EXPECT_EQ(view->GetValue(MNameIntern(key)), nullptr) << key;
    }
    // The view's pixel at a document point (zoom 1, origin at the bitmap's
    // bottom-left corner).
    plat::Color DocPixel(double x, double y) const {
        const double z = FixedToDouble(link->GetZoom());
        const int px = static_cast<int>((x - FixedToDouble(link->GetOrigin().x)) * z);
        const int py = 149 - static_cast<int>((y - FixedToDouble(link->GetOrigin().y)) * z);
        return link->GetBitmap().pixel(px, py) & 0xFFFFFF;
    }
    void Draw() {
        FixedRect visible;
        ASSERT_TRUE(view->GetVisibleDocRect(visible));
        view->DrawRects(&visible, 1);
    }
};

TEST_F(ToolsThroughViewTest, ARectangleAndACircleDrawnThroughTheViewShowAndUndo) {
    link->SetOrigin(FixedPoint{0, 0}, kFixedOne);
    Draw();
    const plat::Color paper = DocPixel(40, 30);
    ViewDrag(GetRectTool(), {{F(20), F(20)}, {F(50), F(35)}, {F(80), F(60)}});
    ExpectTrackKeysClear();
    ASSERT_EQ(LayerElements().size(), 1u);
    auto* rect = ObjectCast<RectFigure>(LayerElements()[0]);
    ASSERT_NE(rect, nullptr);
    const FixedRect frame = rect->GetFrame();
    EXPECT_EQ(frame.x0, F(20));
    EXPECT_EQ(frame.y0, F(20));
    EXPECT_EQ(frame.x1, F(80));
    EXPECT_EQ(frame.y1, F(60));
    EXPECT_EQ(doc->GetCommandStack()->Top()->GetName()->GetText(), "Rectangle");
    // Shift with the ellipse tool: a circle of the larger extent.
    ViewDrag(GetOvalTool(), {{F(120), F(20)}, {F(150), F(60)}}, kModShift);
    ExpectTrackKeysClear();
    ASSERT_EQ(LayerElements().size(), 2u);
    auto* oval = ObjectCast<Oval>(LayerElements()[1]);
    ASSERT_NE(oval, nullptr);
    const FixedRect circle = oval->GetFrame();
    EXPECT_EQ(circle.x1 - circle.x0, F(40));
    EXPECT_EQ(circle.y1 - circle.y0, F(40));
    // The rectangle's outline shows in the view with the document's stroke.
    Draw();
    EXPECT_NE(DocPixel(20, 40), paper) << "the left edge";
    EXPECT_NE(DocPixel(80, 40), paper) << "the right edge";
    // One undo each.
    doc->UndoCommand();
    EXPECT_EQ(LayerElements().size(), 1u);
    doc->UndoCommand();
    EXPECT_TRUE(LayerElements().empty());
    Draw();
    EXPECT_EQ(DocPixel(20, 40), paper);
}

TEST_F(ToolsThroughViewTest, AMarqueeThroughTheViewSelectsBothAndAShiftClickKeepsTheOther) {
    ViewDrag(GetRectTool(), {{F(20), F(20)}, {F(60), F(50)}});
    ViewDrag(GetOvalTool(), {{F(100), F(20)}, {F(140), F(60)}}, kModShift);
    ASSERT_EQ(LayerElements().size(), 2u);
    Element* rect = LayerElements()[0];
    Element* oval = LayerElements()[1];
    SelectTool* pointer = GetSelectToolInstance();
    ViewDrag(pointer, {{F(5), F(5)}, {F(80), F(40)}, {F(160), F(80)}});
    ExpectTrackKeysClear();
    EXPECT_EQ(SelectedSet(), (std::set<Element*>{rect, oval}));
    // Shift-click on the rectangle's edge takes it out.
    ViewDrag(pointer, {{F(20), F(35)}}, kModShift);
    EXPECT_EQ(SelectedSet(), (std::set<Element*>{oval}));
    ExpectTrackKeysClear();
}

TEST_F(ToolsThroughViewTest, HoverThroughTheViewShowsTheSubselectPointCursor) {
    ViewDrag(GetRectTool(), {{F(20), F(20)}, {F(60), F(50)}});
    // The rectangle converted is not needed: a path is drawn by its points.
    OPtr<Path> path(NewRectPath(FixedRect{F(100), F(20), F(140), F(60)}));
    doc->InsertElement(path.get(), doc->GetDefaultLayer(), kAppendIndex);
    OPtr<MList> list(NewMList(classid::kElement));
    list->Append(path.get());
    doc->SetSelection(list.get(), true);
    SubSelectTool* sub = GetSubSelectToolInstance();
    view->SetTool(sub, false, true);
    view->MouseMoved(F(101), F(21));
    EXPECT_EQ(sub->GetCursor(), sub->GetPointCursor());
    view->MouseMoved(F(120), F(40));
    EXPECT_EQ(sub->GetCursor(), sub->GetSubselectCursor());
}

}  // namespace
}  // namespace iw::tooltest

namespace iw::tooltest {
namespace {

int32_t gToolKey = 0;

// A letter typed into the view after a click goes to the application's
// tool keys.
TEST_F(ToolsThroughViewTest, ALetterTypedAfterAClickGoesToTheToolKeys) {
    ViewToolHooks hooks = GetViewToolHooks();
    hooks.handleToolKey = [](int32_t key) { gToolKey = key; };
    SetViewToolHooks(hooks);
    ViewDrag(GetSelectToolInstance(), {{F(300), F(300)}});
    gToolKey = 0;
    view->TextCommand('r');
    EXPECT_EQ(gToolKey, 'r');
}

}  // namespace
}  // namespace iw::tooltest

namespace iw::tooltest {
namespace {

// The view draws its selection marks by inverting, as the program's
// unbuffered window does, and is the document's listed, active view.
class InvertedMarksThroughViewTest : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        view->SetAideLink(nullptr);
        auto marks = std::make_unique<test::MarksAide>();
        view->SetAideLink(marks.get());
        marks->Attach(view.get());
        marks->SetOrigin(FixedPoint{0, 0}, kFixedOne);
        link = std::move(marks);
        OPtr<DocViewList> list(NewDocViewList(3));
        doc->SetValue("DocViewList", list.get());
        list->AddView(view.get());
        doc->GetDocBoard()->Declare(MNameIntern("ActiveView"), nullptr);
        view->Activate();
        view->InvalidateDocRects(nullptr, 0, false);
        view->PrepareOffscreen();
    }
    void TearDown() override {
        view->Deactivate();
        if (auto* views = ObjectCast<DocViewList>(doc->GetValue("DocViewList")))
            views->RemoveView(view.get());
        ToolTest::TearDown();
    }
    // The pixels that are not white within three of a document point, after
    // the view's idle pass.
    int32_t InkNear(const plat::Bitmap& b, double x, double y) const {
        int32_t n = 0;
        const int cx = static_cast<int>(x), cy = 149 - static_cast<int>(y);
        for (int py = cy - 3; py <= cy + 3; ++py)
            for (int px = cx - 3; px <= cx + 3; ++px)
                n += px >= 0 && py >= 0 && px < b.width() && py < b.height() &&
                     (b.pixel(px, py) & 0xFFFFFF) != 0xFFFFFF;
        return n;
    }
    plat::Bitmap Shown() {
        view->PrepareOffscreen();
        return link->GetBitmap().clone();
    }
};

// A Shift click adds an element, a marquee takes both, a Shift marquee adds
// the second: the window shows the handles of every selected element, as
// one element selected alone shows them, and none of the others.
TEST_F(InvertedMarksThroughViewTest, EveryElementOfAMultipleSelectionShowsItsHandles) {
    const FixedRect boxes[2] = {{F(20), F(20), F(60), F(50)}, {F(100), F(20), F(140), F(60)}};
    for (const FixedRect& r : boxes)
        ViewDrag(GetRectTool(), {{r.x0, r.y0}, {r.x1, r.y1}});
    ASSERT_EQ(LayerElements().size(), 2u);
    SelectTool* pointer = GetSelectToolInstance();
    const FixedPoint empty{F(180), F(120)};
    ViewDrag(pointer, {empty});
    ASSERT_TRUE(Selected().empty());
    // The corners' ink with nothing selected.
    const plat::Bitmap bare = Shown();
    struct Step {
        const char* what;
        std::vector<FixedPoint> drag;
        uint16_t keys;
        bool first, second;
    } steps[] = {
        {"click on the first", {{F(40), F(20)}}, 0, true, false},
        {"Shift click on the second", {{F(120), F(20)}}, kModShift, true, true},
        {"Shift click takes the first out", {{F(40), F(20)}}, kModShift, false, true},
        {"Shift click puts it back", {{F(40), F(20)}}, kModShift, true, true},
        {"click on empty space", {empty}, 0, false, false},
        {"a marquee over both", {{F(5), F(5)}, {F(80), F(40)}, {F(160), F(80)}}, 0, true, true},
        {"empty space again", {empty}, 0, false, false},
        {"then the first", {{F(40), F(20)}}, 0, true, false},
        {"a Shift marquee over the second", {{F(90), F(5)}, {F(160), F(80)}}, kModShift, true, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        ViewDrag(pointer, s.drag, s.keys);
        const plat::Bitmap shown = Shown();
        const bool want[2] = {s.first, s.second};
        for (int i = 0; i < 2; ++i) {
            const FixedRect& r = boxes[i];
            for (const FixedPoint c : {FixedPoint{r.x0, r.y0}, FixedPoint{r.x1, r.y0}, FixedPoint{r.x1, r.y1},
                                       FixedPoint{r.x0, r.y1}}) {
                const int32_t before = InkNear(bare, D(c.x), D(c.y));
                const int32_t now = InkNear(shown, D(c.x), D(c.y));
                if (want[i])
                    EXPECT_GT(now, before) << "no handle at (" << D(c.x) << ", " << D(c.y) << ")";
                else
                    EXPECT_EQ(now, before) << "a mark at (" << D(c.x) << ", " << D(c.y) << ")";
            }
        }
        EXPECT_EQ(Selected().size(), size_t(s.first) + size_t(s.second));
    }
}

}  // namespace
}  // namespace iw::tooltest
