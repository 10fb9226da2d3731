// The document view's point queries: the paint under a point, from the
// fill or the stroke of the element there by the part of the click, and
// the click on the element there with a colour.

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "Core/Db/Group.h"
#include "Core/Db/Path.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/PropertyNames.h"
#include "Win/Framework/MApp.h"
#include "support/DocumentBuilders.h"
#include "tests/tools/ToolTestSupport.h"

namespace iw::tooltest {
namespace {

struct ClickHookCall {
    GrafView* view = nullptr;
    Object* kind = nullptr;
    Fixed x = 0, y = 0;
    int count = 0;
};

class ViewPointQueriesTest : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        fillInk = OPtr<Color6>(testdoc::SharedCmyk(65535, 0, 0, 0));
        strokeInk = OPtr<Color6>(testdoc::SharedCmyk(0, 0, 65535, 0));
    }
    void TearDown() override {
        fillInk.reset();
        strokeInk.reset();
        ToolTest::TearDown();
    }
    // A closed rectangle filled with fillInk and stroked 4 units wide with
    // strokeInk.
    Path* PaintedRect(double x0, double y0, double x1, double y1) {
        Path* p = NewRectPath(FixedRect{F(x0), F(y0), F(x1), F(y1)});
        OPtr<BasicFill> fill(MakeBasicFill(fillInk.get()));
        OPtr<BasicLine> line(MakeBasicLine(strokeInk.get(), F(4)));
        p->SetAttr(PropKey(Key::kFill), fill.get());
        p->SetAttr(PropKey(Key::kStroke), line.get());
        return p;
    }
    Object* PaintAt(double x, double y, uint16_t keys = 0) {
        app->keyWord = keys;
        Object* paint = view->PaintAt(F(x), F(y));
        app->keyWord = 0;
        return paint;
    }

    OPtr<Color6> fillInk, strokeInk;
};

// The part kind of the click chooses: Shift with Ctrl names the outline
// side (the stroke), a plain click and every other modifier the fill side.
TEST_F(ViewPointQueriesTest, ThePartKindOfTheClickChoosesTheStrokeOrTheFill) {
    Add(PaintedRect(100, 100, 200, 200));
    const struct {
        const char* label;
        double x, y;
        uint16_t keys;
        bool stroke;
    } cases[] = {
        {"inside", 150, 150, 0, false},
        {"on the left edge", 100, 150, 0, false},
        {"inside with Shift and Ctrl", 150, 150, kModShift | kModCtrl, true},
        {"on a corner with Shift and Ctrl", 200, 100, kModShift | kModCtrl, true},
        {"with Shift, Ctrl and Alt", 150, 150, kModShift | kModCtrl | kModAlt, true},
        {"with Alt", 150, 150, kModAlt, false},
        {"with Shift", 150, 150, kModShift, false},
        {"with Ctrl", 150, 150, kModCtrl, false},
        {"with Alt and Ctrl", 150, 150, kModAlt | kModCtrl, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Object* paint = PaintAt(c.x, c.y, c.keys);
        EXPECT_EQ(paint, c.stroke ? strokeInk.get() : fillInk.get());
    }
    EXPECT_EQ(PaintAt(400, 400), nullptr) << "nothing under the point";
    EXPECT_EQ(PaintAt(400, 400, kModShift | kModCtrl), nullptr);
}

TEST_F(ViewPointQueriesTest, ThePaintInsideAClipGroupIsItsClipPaths) {
    Path* clipPath = PaintedRect(0, 0, 300, 300);
    OPtr<Element> group(NewClipGroup());
    {
        OPtr<Element> hold(clipPath);
        group->InsertElem(clipPath, kAppendIndex);
    }
    Add(group.get());
    EXPECT_EQ(PaintAt(150, 150), fillInk.get());
    EXPECT_EQ(PaintAt(150, 150, kModShift | kModCtrl), strokeInk.get());
}

// Generated points over a stack of painted rectangles with every modifier
// word: the paint is the topmost rectangle's under the point, its stroke
// exactly when Shift and Ctrl are held together.
TEST_F(ViewPointQueriesTest, GeneratedClicksAnswerTheTopmostElementsPaintByTheModifiers) {
    std::mt19937 random(83);
    std::uniform_real_distribution<double> coordinate(0, 400);
    struct Placed {
        FixedRect box;
        OPtr<Color6> fill, stroke;
    };
    std::vector<Placed> placed;
    for (int i = 0; i < 8; ++i) {
        const double x0 = coordinate(random) * 0.8, y0 = coordinate(random) * 0.8;
        const double x1 = x0 + 20 + coordinate(random) / 5, y1 = y0 + 20 + coordinate(random) / 5;
        Placed p{FixedRect{F(x0), F(y0), F(x1), F(y1)},
                 OPtr<Color6>(testdoc::SharedCmyk(static_cast<uint16_t>(1000 * i + 1), 0, 0, 0)),
                 OPtr<Color6>(testdoc::SharedCmyk(0, static_cast<uint16_t>(1000 * i + 1), 0, 0))};
        Path* path = NewRectPath(p.box);
        OPtr<BasicFill> fill(MakeBasicFill(p.fill.get()));
        OPtr<BasicLine> line(MakeBasicLine(p.stroke.get(), F(1)));
        path->SetAttr(PropKey(Key::kFill), fill.get());
        path->SetAttr(PropKey(Key::kStroke), line.get());
        Add(path);
        placed.push_back(std::move(p));
    }
    std::uniform_int_distribution<int> keyWord(0, 7);
    int hits = 0;
    for (int i = 0; i < 200; ++i) {
        const double x = coordinate(random), y = coordinate(random);
        const uint16_t keys = static_cast<uint16_t>(keyWord(random));
        // The topmost rectangle whose box holds the point well inside.
        const Placed* top = nullptr;
        bool nearEdge = false;
        for (const Placed& p : placed) {
            const double x0 = FixedToDouble(p.box.x0), x1 = FixedToDouble(p.box.x1);
            const double y0 = FixedToDouble(p.box.y0), y1 = FixedToDouble(p.box.y1);
            const double m = 5;
            if (x > x0 - m && x < x1 + m && y > y0 - m && y < y1 + m &&
                !(x > x0 + m && x < x1 - m && y > y0 + m && y < y1 - m))
                nearEdge = true;
            if (x > x0 + m && x < x1 - m && y > y0 + m && y < y1 - m)
                top = &p, nearEdge = false;
        }
        if (nearEdge)
            continue;  // Too close to an outline to know which element is hit.
        SCOPED_TRACE(::testing::Message() << x << ", " << y << " keys " << keys);
        Object* paint = PaintAt(x, y, keys);
        if (!top) {
            EXPECT_EQ(paint, nullptr);
            continue;
        }
        ++hits;
        const bool stroke = (keys & kModShift) && (keys & kModCtrl);
        EXPECT_EQ(paint, stroke ? top->stroke.get() : top->fill.get());
    }
    EXPECT_GT(hits, 10);
}

// A click carrying a colour: the element under the point takes it on its
// fill, or with Shift and Ctrl on its stroke, as one undoable command.
TEST_F(ViewPointQueriesTest, AClickWithAColourPaintsTheElementsFillOrStrokeAndUndoes) {
    Add(PaintedRect(100, 100, 200, 200));
    OPtr<Color6> green(testdoc::SharedCmyk(65535, 0, 65535, 0));
    const struct {
        const char* label;
        uint16_t keys;
        bool stroke;
    } cases[] = {
        {"plain", 0, false},
        {"Shift and Ctrl", kModShift | kModCtrl, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        app->keyWord = c.keys;
        view->ClickObjectAt(green.get(), F(150), F(150));
        app->keyWord = 0;
        // The paint read back from the side the click named.
        EXPECT_EQ(PaintAt(150, 150, c.stroke ? kModShift | kModCtrl : 0), green.get());
        EXPECT_EQ(PaintAt(150, 150, c.stroke ? 0 : kModShift | kModCtrl), c.stroke ? fillInk.get() : strokeInk.get())
            << "the other side keeps its colour";
        doc->UndoCommand();
        EXPECT_EQ(PaintAt(150, 150), fillInk.get());
        EXPECT_EQ(PaintAt(150, 150, kModShift | kModCtrl), strokeInk.get());
    }
}

ClickHookCall gHookCall;
void RecordClick(GrafView* view, Object* kind, Fixed x, Fixed y) {
    gHookCall = {view, kind, x, y, gHookCall.count + 1};
}

TEST_F(ViewPointQueriesTest, AClickFindsNothingToPaintOverEmptySpaceOrALockedElementAndGoesToTheHook) {
    Path* locked = PaintedRect(100, 100, 200, 200);
    Add(locked);
    locked->SetLocked(true);
    OPtr<Color6> green(testdoc::SharedCmyk(65535, 0, 65535, 0));
    doc->SetModified(false);
    view->ClickObjectAt(green.get(), F(400), F(400));
    view->ClickObjectAt(green.get(), F(150), F(150));
    EXPECT_FALSE(doc->IsModified()) << "nothing under the point, and a locked element refuses";
    EXPECT_EQ(PaintAt(150, 150), fillInk.get());
    // A null colour changes nothing and does not fail.
    locked->SetLocked(false);
    view->ClickObjectAt(nullptr, F(150), F(150));
    EXPECT_NE(PaintAt(150, 150), green.get());
    // While a click hook is installed the hook takes the click.
    gHookCall = {};
    SetClickHook(&RecordClick);
    doc->SetModified(false);
    view->ClickObjectAt(green.get(), F(150), F(150));
    SetClickHook(nullptr);
    EXPECT_EQ(gHookCall.count, 1);
    EXPECT_EQ(gHookCall.view, view.get());
    EXPECT_EQ(gHookCall.kind, green.get());
    EXPECT_EQ(gHookCall.x, F(150));
    EXPECT_EQ(gHookCall.y, F(150));
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(PaintAt(150, 150), fillInk.get());
}

}  // namespace
}  // namespace iw::tooltest
