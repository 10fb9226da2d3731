// Control bars: the four bars the first toolbar makes, their snapping to the
// frame and to each other, the union area, docking and packing toolbars in
// rows (pushes left and right, new rows, row numbering) against invariants
// on seeded drops, the grid arithmetic, the docking outline and the drop
// target's answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "panel_support.h"

namespace kuitest {
namespace {

using Bar = iw::CControlBar;

// The frame: records the notifications it is sent.
struct Frame {
    plat::WindowId window = 0;
    std::vector<int32_t> notes;
    std::string tip;
    Frame() {
        static bool registered = false;
        if (!registered) {
            plat::WindowClass cls;
            cls.name = "ControlBarTestFrame";
            cls.proc = [](plat::Event& e) -> intptr_t {
                auto* self = reinterpret_cast<Frame*>(plat::windowLong(e.window, plat::GWL_USERDATA));
                if (self && e.kind == plat::Ev::Notify && e.lparam) {
                    auto* header = reinterpret_cast<plat::NotifyHeader*>(e.lparam);
                    self->notes.push_back(header->code);
                    if (header->code == plat::TTN_GETDISPINFO) {
                        // The host names the control the tip is for.
                        auto* info = reinterpret_cast<plat::TtDispInfo*>(e.lparam);
                        const auto control = plat::WindowId(info->hdr.id);
                        self->tip = "Tip " + std::to_string(plat::windowLong(control, plat::GWL_ID));
                        info->text = self->tip.c_str();
                        return 0;
                    }
                }
                return plat::defaultProc(e);
            };
            registered = plat::registerClass(cls);
        }
        plat::CreateSpec spec;
        spec.cls = "ControlBarTestFrame";
        spec.style = plat::WS_POPUP | plat::WS_VISIBLE;
        spec.rect = {0, 0, 900, 600};
        window = plat::create(spec);
        plat::setWindowLong(window, plat::GWL_USERDATA, reinterpret_cast<intptr_t>(this));
    }
    ~Frame() {
        plat::setWindowLong(window, plat::GWL_USERDATA, 0);
        plat::destroy(window);
    }
    int Count(int32_t code) const { return int(std::count(notes.begin(), notes.end(), code)); }
};

// A drag's data: the toolbar's window in "CF_TOOLBAR", or nothing.
class ToolBarData : public plat::DragData {
public:
    explicit ToolBarData(plat::WindowId toolbar) : toolbar_(toolbar) {}
    std::vector<uint32_t> formats() const override {
        return toolbar_ ? std::vector<uint32_t>{iw::CToolBar::ToolBarFormat()} : std::vector<uint32_t>{};
    }
    bool has(uint32_t format) const override { return toolbar_ && format == iw::CToolBar::ToolBarFormat(); }
    bool get(uint32_t format, std::vector<uint8_t>& data) const override {
        if (!has(format))
            return false;
        data = {uint8_t(toolbar_), uint8_t(toolbar_ >> 8), uint8_t(toolbar_ >> 16), uint8_t(toolbar_ >> 24)};
        return true;
    }

private:
    plat::WindowId toolbar_;
};

class ControlBarTest : public PanelFixture {
protected:
    void TearDown() override {
        while (!iw::CToolBar::Registry().empty())
            delete iw::CToolBar::Registry().front();
        PanelFixture::TearDown();
    }
    // A toolbar of n buttons under the frame (floating).
    iw::CToolBar* ToolBar(Frame& frame, int n) {
        int made = 0;
        plat::WindowId w = iw::CToolBar::CreateDynamicToolBar(
            frame.window, "T",
            [&](void*, plat::WindowId toolbar, plat::WindowId* control) -> int32_t {
                if (made >= n)
                    return 0;
                plat::CreateSpec spec;
                spec.cls = "Button";
                spec.style = plat::WS_CHILD | plat::WS_VISIBLE;
                spec.parent = toolbar;
                spec.rect = {0, 0, iw::CToolBar::ToolbarWidth(), iw::CToolBar::ToolbarHeight()};
                spec.id = uint32_t(700 + made++);
                *control = plat::create(spec);
                return 1;
            },
            nullptr);
        EXPECT_NE(w, 0u);
        return iw::CToolBar::GetObjectPtr(w);
    }
    static plat::Rect Docked(iw::CToolBar* t, Bar* bar) {
        plat::Rect r;
        t->GetRect(r, bar->IsHorizontal() ? iw::CToolBar::DOCKED_HORIZONTAL : iw::CToolBar::DOCKED_VERTICAL);
        return {0, 0, r.width(), r.height()};
    }
    static plat::Rect At(plat::Rect r, int32_t x, int32_t y) { return {x, y, x + r.width(), y + r.height()}; }
};

TEST_F(ControlBarTest, TheFirstToolBarMakesFourHiddenBarsThatSnapToTheFrame) {
    Frame frame;
    EXPECT_TRUE(Bar::List().empty());
    ToolBar(frame, 2);
    ASSERT_EQ(Bar::List().size(), 4u);
    EXPECT_EQ(iw::CToolBar::IsInitialized(), 1);
    std::vector<int32_t> sides;
    for (Bar* b : Bar::List())
        sides.push_back(b->GetSnapSide());
    EXPECT_EQ(sides, (std::vector<int32_t>{3, 1, 4, 2})) << "made with 2, 4, 1, 3, newest first";
    ToolBar(frame, 1);
    EXPECT_EQ(Bar::List().size(), 4u) << "exactly four";
    for (Bar* b : Bar::List()) {
        EXPECT_FALSE(plat::isVisible(b->GetHandle()));
        EXPECT_EQ(plat::parent(b->GetHandle()), frame.window);
    }
    // Snapped: the top bar spans the frame's width at its top; a hidden bar
    // is still found under a point.
    Bar* top = Bar::GetControlBar(Bar::SNAP_TOP);
    const plat::Rect client = plat::clientRect(frame.window);
    plat::Rect r = plat::windowRect(top->GetHandle());
    iw::ScreenToClient(frame.window, &r);
    EXPECT_EQ(r.left, client.left);
    EXPECT_EQ(r.right, client.right);
    EXPECT_EQ(r.top, client.top);
    EXPECT_GT(r.height(), 0);
    const plat::Point inside = plat::toScreen(frame.window, {450, r.top + 1});
    EXPECT_EQ(Bar::ControlBarFromPoint(inside), top);
    // Hidden bars take nothing from the union area.
    plat::Rect area = client;
    Bar::GetUnionArea(area);
    EXPECT_EQ(area, client);
}

TEST_F(ControlBarTest, ADockedToolBarShowsItsBarAndTheFrameLaysOutAroundIt) {
    Frame frame;
    iw::CToolBar* a = ToolBar(frame, 3);
    Bar* top = Bar::GetControlBar(Bar::SNAP_TOP);
    Bar* left = Bar::GetControlBar(Bar::SNAP_LEFT);
    frame.notes.clear();
    const plat::Rect cell = At(Docked(a, top), 0, 0);
    top->InsertToolBar(*a, &cell, 1);
    EXPECT_TRUE(plat::isVisible(top->GetHandle()));
    EXPECT_EQ(a->IsDocked(), 1);
    EXPECT_EQ(a->GetDockingStatus(), iw::CToolBar::DOCKED_HORIZONTAL);
    EXPECT_EQ(plat::parent(a->GetHandle()), top->GetHandle());
    EXPECT_FALSE(plat::isVisible(a->GetContainer()));
    EXPECT_GT(frame.Count(iw::kCBNLayoutChanged), 0);
    const plat::Rect client = plat::clientRect(frame.window);
    plat::Rect area = client;
    Bar::GetUnionArea(area);
    EXPECT_EQ(area.top, client.top + top->GetHeight());
    EXPECT_EQ(area.bottom, client.bottom);
    // A side bar fits below the visible top bar...
    iw::CToolBar* b = ToolBar(frame, 2);
    const plat::Rect column = At(Docked(b, left), 0, 0);
    left->InsertToolBar(*b, &column, 1);
    plat::Rect lr = plat::windowRect(left->GetHandle());
    iw::ScreenToClient(frame.window, &lr);
    EXPECT_EQ(lr.top, top->GetHeight());
    // ... and grows upwards once the top bar hides, which tells the frame.
    frame.notes.clear();
    plat::show(a->GetHandle(), plat::SW_HIDE);
    EXPECT_FALSE(plat::isVisible(top->GetHandle()));
    Bar::UpdateControlBars();
    lr = plat::windowRect(left->GetHandle());
    iw::ScreenToClient(frame.window, &lr);
    EXPECT_EQ(lr.top, 0);
    EXPECT_GT(frame.Count(iw::kCBNLayoutChanged), 0);
    area = client;
    Bar::GetUnionArea(area);
    EXPECT_EQ(area.top, client.top);
    EXPECT_EQ(area.left, client.left + left->GetWidth());
    // Removing a toolbar answers whether it was there.
    EXPECT_EQ(top->RemoveToolBar(*b), 0);
    EXPECT_EQ(left->RemoveToolBar(*b), 1);
}

TEST_F(ControlBarTest, RowsAndTheGrid) {
    Frame frame;
    ToolBar(frame, 1);
    Bar* top = Bar::GetControlBar(Bar::SNAP_TOP);
    Bar* left = Bar::GetControlBar(Bar::SNAP_LEFT);
    const int32_t DH = iw::CToolBar::GetDefaultHeight(), DW = iw::CToolBar::GetDefaultWidth();
    struct Case {
        Bar* bar;
        plat::Rect r;
        int32_t row;
    };
    const Case cases[] = {
        {top, {0, 0, 0, 0}, -998},           {top, {5, 5, 5, 30}, -998},
        {top, {0, 0, 40, DH}, 1},            {top, {0, DH, 40, 2 * DH}, 2},
        {top, {0, 3 * DH, 40, 4 * DH}, 4},   {top, {0, -DH, 40, 0}, 0},
        {left, {0, 0, DW, 40}, 1},           {left, {2 * DW, 0, 3 * DW, 40}, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bar->_CalcToolBarRow(c.r), c.row) << c.r.left << "," << c.r.top;
    struct Grid {
        int32_t c, s;
        bool hidden;
        int32_t at;
    };
    for (const Grid& g : {Grid{0, 10, false, -10}, Grid{5, 10, false, 0}, Grid{15, 10, false, 10},
                          Grid{-5, 10, false, -10}, Grid{-15, 10, false, -20}, Grid{25, 10, true, 0}})
        EXPECT_EQ(Bar::GridPosition(g.c, g.s, g.hidden), g.at) << g.c;
}

// Seeded drops into the top bar: after each, no two toolbars of a row
// overlap, none starts before the bar, the rows are numbered from 0 without
// gaps, and the list runs in row order.
TEST_F(ControlBarTest, SeededDropsPackWithoutOverlapsOrEmptyRows) {
    Frame frame;
    std::vector<iw::CToolBar*> bars;
    for (int i = 0; i < 6; ++i)
        bars.push_back(ToolBar(frame, 2 + i % 4));
    Bar* top = Bar::GetControlBar(Bar::SNAP_TOP);
    const int32_t DH = iw::CToolBar::GetDefaultHeight();
    for (unsigned seed : {3u, 11u, 2027u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        for (int step = 0; step < 24; ++step) {
            iw::CToolBar* t = bars[rng() % bars.size()];
            const plat::Rect r = At(Docked(t, top), int32_t(rng() % 700), int32_t(rng() % 4) * DH);
            top->InsertToolBar(*t, &r, 1);
            const auto& list = top->ToolBars();
            int32_t lastRow = -1;
            for (size_t i = 0; i < list.size(); ++i) {
                const plat::Rect d = list[i]->GetDockedRect();
                const int32_t row = top->_CalcToolBarRow(d) - 1;
                EXPECT_GE(d.left, 0);
                EXPECT_GE(row, lastRow) << "row order";
                EXPECT_LE(row, lastRow + 1) << "no empty row";
                if (i > 0 && row == lastRow) {
                    EXPECT_GE(d.left, list[i - 1]->GetDockedRect().right) << "no overlap in a row";
                }
                lastRow = row;
            }
        }
    }
    // Rows 1 and 3 (row 2 empty) are numbered 1 and 2.
    for (iw::CToolBar* t : bars)
        top->RemoveToolBar(*t);
    const plat::Rect first = At(Docked(bars[0], top), 0, 0);
    const plat::Rect third = At(Docked(bars[1], top), 0, 2 * DH);
    top->InsertToolBar(*bars[0], &first, 0);
    top->InsertToolBar(*bars[1], &third, 0);
    top->Reflow(*bars[1]);
    EXPECT_EQ(top->_CalcToolBarRow(bars[0]->GetDockedRect()), 1);
    EXPECT_EQ(top->_CalcToolBarRow(bars[1]->GetDockedRect()), 2);
}

// Dropping onto a left neighbour pushes it left, down to the bar's start;
// then the dropped toolbar moves right instead; past the bar's end a
// toolbar starts a new row.
TEST_F(ControlBarTest, OverlapsPushLeftThenRightAndOverflowMakesARow) {
    Frame frame;
    iw::CToolBar* a = ToolBar(frame, 3);
    iw::CToolBar* b = ToolBar(frame, 3);
    Bar* top = Bar::GetControlBar(Bar::SNAP_TOP);
    const plat::Rect size = Docked(a, top);
    const int32_t w = size.width();
    plat::Rect ra = At(size, 100, 0);
    top->InsertToolBar(*a, &ra, 1);
    // b dropped 10 pixels into a: a moves 10 left.
    plat::Rect rb = At(size, 100 + w - 10, 0);
    top->InsertToolBar(*b, &rb, 1);
    EXPECT_EQ(a->GetDockedRect().left, 90);
    EXPECT_EQ(b->GetDockedRect().left, 90 + w);
    // b dropped far into a near the start: a stops at 0, b follows it.
    rb = At(size, 5, 0);
    top->RemoveToolBar(*b);
    ra = At(size, 0, 0);
    top->InsertToolBar(*a, &ra, 1);
    rb = At(size, w / 2 + 1, 0);
    top->InsertToolBar(*b, &rb, 1);
    EXPECT_EQ(a->GetDockedRect().left, 0);
    EXPECT_EQ(b->GetDockedRect().left, w);
    // Starting past the end: a new row.
    const int32_t end = plat::clientRect(top->GetHandle()).right;
    iw::CToolBar* c = ToolBar(frame, 3);
    plat::Rect rc = At(size, end + 1, 0);
    top->InsertToolBar(*c, &rc, 1);
    EXPECT_EQ(top->_CalcToolBarRow(c->GetDockedRect()), 2);
    EXPECT_EQ(c->GetDockedRect().left, 0);
}

TEST_F(ControlBarTest, TheOutlineAndTheDropTarget) {
    Frame frame;
    iw::CToolBar* t = ToolBar(frame, 2);
    Bar* top = Bar::GetControlBar(Bar::SNAP_TOP);
    // Data without a toolbar is refused and draws nothing.
    ToolBarData none(0);
    EXPECT_EQ(top->DragEnter(none, {10, 5}), 0u);
    EXPECT_FALSE(Bar::IsOutlineDrawn());
    EXPECT_TRUE(Bar::ShownOutlines().empty());
    ToolBarData data(t->GetHandle());
    EXPECT_EQ(top->DragEnter(data, {40, 5}), 2u);
    EXPECT_TRUE(Bar::IsOutlineDrawn());
    ASSERT_EQ(Bar::ShownOutlines().size(), 1u);
    // The bar is hidden: its grid puts the outline at 0 across.
    EXPECT_EQ(top->GetFeedbackRect().top, 0);
    EXPECT_EQ(top->GetFeedbackRect().left, 40);
    EXPECT_EQ(top->DragOver({40, 5}), 2u);
    EXPECT_EQ(Bar::ShownOutlines().size(), 1u) << "the same place draws nothing anew";
    top->DragLeave();
    EXPECT_FALSE(Bar::IsOutlineDrawn());
    EXPECT_TRUE(Bar::ShownOutlines().empty()) << "drawn twice: erased";
    EXPECT_EQ(top->DragEnter(data, {60, 5}), 2u);
    EXPECT_EQ(top->Drop(data, {60, 5}), 2u);
    EXPECT_TRUE(Bar::ShownOutlines().empty());
    EXPECT_EQ(t->IsDocked(), 1);
    EXPECT_EQ(t->GetDockedRect().left, 60);
    EXPECT_TRUE(plat::isVisible(top->GetHandle()));
    EXPECT_EQ(iw::CToolBar::FromDragData(none), nullptr);
}

// Every control is a tool of its toolbar's tooltip, whose text the host
// gives; a removed control leaves the tooltip; a button's check state is
// the toolbar's and shows it pressed.
TEST_F(ControlBarTest, ControlsHaveHostTipsAndCheckStates) {
    Frame frame;
    iw::CToolBar* t = ToolBar(frame, 3);
    plat::WindowId tip = t->GetTooltip();
    ASSERT_NE(tip, 0u);
    EXPECT_EQ(plat::send(tip, plat::Ev::Control, plat::TTM_GETTOOLCOUNT, 0, 0), 3);
    plat::WindowId second = t->Children()[1];
    char buffer[64] = {};
    plat::ToolInfo tool;
    tool.window = t->GetHandle();
    tool.id = uintptr_t(second);
    tool.text = buffer;
    plat::send(tip, plat::Ev::Control, plat::TTM_GETTEXT, sizeof buffer, reinterpret_cast<intptr_t>(&tool));
    EXPECT_STREQ(buffer, "Tip 701");
    EXPECT_EQ(t->RemoveWindow(second, 1), 1);
    EXPECT_EQ(plat::send(tip, plat::Ev::Control, plat::TTM_GETTOOLCOUNT, 0, 0), 2);
    plat::WindowId first = t->Children()[0];
    EXPECT_EQ(plat::send(first, plat::Ev::Control, plat::BM_GETCHECK, 0, 0), 0);
    plat::send(first, plat::Ev::Control, plat::BM_SETCHECK, 1, 0);
    EXPECT_EQ(plat::send(first, plat::Ev::Control, plat::BM_GETCHECK, 0, 0), 1);
    plat::send(first, plat::Ev::Control, plat::BM_SETCHECK, 0, 0);
    EXPECT_EQ(plat::send(first, plat::Ev::Control, plat::BM_GETCHECK, 0, 0), 0);
    plat::destroy(second);
}

}  // namespace
}  // namespace kuitest
