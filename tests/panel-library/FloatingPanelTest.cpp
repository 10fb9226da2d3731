// Floating panels: creation from templates, snapping while dragged (the
// expected places are worked out here from the snapping rules), Esc, Shift
// and Ctrl, docking conditions, roll-up and restore, the current-panel slot
// and keeping on screen.
#include <gtest/gtest.h>

#include "panel_support.h"

namespace kuitest {
namespace {

using iw::DRAGPANEL_CANCEL;
using iw::DRAGPANEL_DOCK;
using iw::DRAGPANEL_MOVED;
using iw::DRAGPANEL_SNAPPED;

using FloatingPanelTest = PanelFixture;

TEST_F(FloatingPanelTest, CreationForcesACaptionedPopUpAndListsThePanel) {
    // One object goes through three refused creations and then a good one: a failed Create leaves
    // the handle at 0 and the object fit for another try.
    auto* p = new CountedPanel;
    EXPECT_EQ(p->Create(plat::ResId(999u), nullptr, 0, &Templates()), 0) << "no such template";
    EXPECT_EQ(p->Create(plat::ResId(100u), nullptr, 0x7FFF0002u, &Templates()), 0) << "a parent that is no window";
    EXPECT_EQ(p->Create(plat::ResId(100u), nullptr, 0, nullptr), 0) << "no module at all";
    EXPECT_EQ(p->GetHandle(), 0u);
    ASSERT_EQ(p->Create(plat::ResId(100u), nullptr, 0, &Templates()), 1);
    uint32_t st = plat::style(p->GetHandle());
    // Comparing the masked style with the mask itself demands every one of these bits; a test
    // against 0 would pass with just one of them set.
    EXPECT_EQ(st & 0x80C00014u, 0x80C00014u);
    EXPECT_EQ(st & plat::WS_CHILD, 0u);
    EXPECT_NE(plat::windowLong(p->GetHandle(), plat::GWL_EXSTYLE) & plat::WS_EX_CONTROLPARENT, 0);
    EXPECT_EQ(iw::AWindow::FromWindow(p->GetHandle()), p);
    // find answers an index, negative when the panel is absent, so 0 counts as found. The panel is
    // listed from Create until its deletion.
    EXPECT_GE(iw::KUIPanel::m_PanelList.find(p), 0);
    // The panel's frame is plat's: its client area lies inside the caption
    // and the dialog frame.
    plat::Rect w = plat::windowRect(p->GetHandle()), c = plat::clientRect(p->GetHandle());
    // adjustRect grows a client area to the window around it. Only widths and heights are
    // compared, because the client rectangle has its own origin while the window rectangle is in
    // screen coordinates.
    plat::Rect adjusted = c;
    plat::adjustRect(adjusted, st, false, uint32_t(plat::windowLong(p->GetHandle(), plat::GWL_EXSTYLE)));
    EXPECT_EQ(adjusted.width(), w.width());
    EXPECT_EQ(adjusted.height(), w.height());
    delete p;
    EXPECT_LT(iw::KUIPanel::m_PanelList.find(p), 0);
}

TEST_F(FloatingPanelTest, ASizingTemplateGivesAParentWithoutOneASizingBorder) {
    plat::CreateSpec spec;
    spec.cls = "AWindow";
    spec.style = plat::WS_POPUP | plat::WS_CAPTION;
    spec.rect = {0, 0, 400, 300};
    plat::WindowId owner = plat::create(spec);
    // The fixed template comes first and must leave the owner's style alone. In the other order
    // the border added for the sizing panel would already be there, and this check could not tell
    // who added it.
    auto* fixed = new CountedPanel;
    ASSERT_EQ(fixed->Create(plat::ResId(100u), nullptr, owner, &Templates()), 1);
    EXPECT_EQ(plat::style(owner) & plat::WS_THICKFRAME, 0u);
    auto* sizing = new CountedPanel;
    ASSERT_EQ(sizing->Create(plat::ResId(101u), nullptr, owner, &Templates()), 1);
    EXPECT_NE(plat::style(owner) & plat::WS_THICKFRAME, 0u);
    // The panel is a pop-up and no child, so the window passed as parent is found as its owner.
    EXPECT_EQ(plat::owner(sizing->GetHandle()), owner);
}

// The left edge of the dragged panel comes `d` pixels right of the fixed
// panel's right edge (tops and bottoms 30 or more apart, so no like-edge
// line-up); it snaps to
// 1 pixel (8 with Ctrl) for d up to 11, not at 12.
TEST_F(FloatingPanelTest, ALeftEdgeWithinElevenPixelsOfARightEdgeSnaps) {
    // Top 250 and bottom 330 lie at least 30 from the fixed panel's 200 and 300, so just the left
    // edge can snap. For d = -11 it is dropped at 309, overlapping, and is pushed out to 321, or
    // 328 with Ctrl; for d = 12 it stays at 332.
    for (uint32_t keys : {0u, uint32_t(plat::MK_CONTROL)}) {
        for (int32_t d : {0, 1, 5, 8, 11, 12, 13, -5, -11, -12}) {
            auto* fixed = Panel({200, 200, 320, 300});
            auto* moving = Panel({500, 400, 600, 480});
            plat::Point at{320 + d, 250};
            iw::DRAGPANELRESULT result = DragTo(moving, at, keys);
            const bool snaps = d > -12 && d < 12;
            const int32_t gap = keys ? 8 : 1;
            plat::Rect r = RectOf(moving);
            EXPECT_EQ(r.left, snaps ? 320 + gap : 320 + d) << "d " << d << " keys " << keys;
            EXPECT_EQ(r.top, 250) << "d " << d;
            EXPECT_EQ(r.width(), 100);
            // The result tells of the snap and not of a change in place: d = 1 without Ctrl, or d
            // = 8 with it, is already at the right gap and still counts as snapped or docked.
            EXPECT_EQ(result, snaps ? (keys ? DRAGPANEL_DOCK : DRAGPANEL_SNAPPED) : DRAGPANEL_MOVED) << "d " << d;
            // Panels left over would attract the next pass's drag. With Ctrl the two may be
            // docked, and a docked pair is destroyed together, so both are handed over in one
            // call.
            DeleteAll({fixed, moving});
        }
    }
}

TEST_F(FloatingPanelTest, ShiftAloneSnapsNothingAndShiftWithCtrlSnapsAsCtrl) {
    struct Case {
        uint32_t keys;
        int32_t left;
        iw::DRAGPANELRESULT result;
    };
    // The drop at 325 is 5 right of the fixed panel's edge at 320: Shift alone leaves it there,
    // Ctrl makes it 328 with or without Shift, and no key makes it 321.
    const Case cases[] = {{uint32_t(plat::MK_SHIFT), 325, DRAGPANEL_MOVED},
                          {uint32_t(plat::MK_SHIFT | plat::MK_CONTROL), 328, DRAGPANEL_DOCK},
                          {uint32_t(plat::MK_CONTROL), 328, DRAGPANEL_DOCK},
                          {0u, 321, DRAGPANEL_SNAPPED}};
    for (const Case& c : cases) {
        auto* fixed = Panel({200, 200, 320, 300});
        auto* moving = Panel({500, 400, 600, 480});
        // The dropped bottom, 310, is only 10 from the fixed panel's 300, so the top may be lined
        // up as well. That is why the left edge alone is checked.
        EXPECT_EQ(DragTo(moving, {325, 230}, c.keys), c.result) << c.keys;
        EXPECT_EQ(RectOf(moving).left, c.left) << c.keys;
        DeleteAll({fixed, moving});
    }
}

TEST_F(FloatingPanelTest, TheSnappedPanelLinesUpWithLikeEdges) {
    Panel({200, 200, 320, 300});
    auto* moving = Panel({500, 400, 600, 480});
    // 7 pixels below the fixed panel's top: beside it and lined up with it.
    DragTo(moving, {324, 207});
    // Both directions snap in one drag: left 324 goes to 321, one pixel beside 320, and top 207
    // goes to 200. The size stays 100 by 80.
    EXPECT_EQ(RectOf(moving), (plat::Rect{321, 200, 421, 280}));
    // Below it, 5 pixels right of its left edge: under it, lined up left.
    DragTo(moving, {205, 306});
    // The roles swap: top 306 goes to 301, one pixel under the fixed panel's 300, and left 205
    // goes to 200.
    EXPECT_EQ(RectOf(moving), (plat::Rect{200, 301, 300, 381}));
}

TEST_F(FloatingPanelTest, EscDuringAMoveLeavesThePanelWhereItWas) {
    auto* moving = Panel({500, 400, 600, 480});
    plat::WindowId w = moving->GetHandle();
    // The button has to read as held down while the move runs, as in a real drag.
    plat::testing::setAsyncKey(plat::VK_LBUTTON, true);
    // Mouse messages carry client coordinates, so the screen point is converted first.
    plat::Point c = plat::fromScreen(w, {300, 300});
    plat::post(w, plat::Ev::MouseMove, 0, plat::MK_LBUTTON, plat::makeLparam(c.x, c.y));
    plat::post(w, plat::Ev::KeyDown, plat::VK_ESCAPE, plat::VK_ESCAPE, 0);
    plat::post(w, plat::Ev::MouseMove, 0, plat::MK_LBUTTON, plat::makeLparam(c.x + 50, c.y));
    // The command runs the whole move before it returns, so the input it is to read must be posted
    // beforehand. The start point (520, 405) lies 20 right of and 5 below the panel's corner. The
    // mouse move queued after Esc must no longer have an effect.
    plat::send(w, plat::Ev::SysCommand, plat::SC_MOVE + 2, plat::SC_MOVE + 2, plat::makeLparam(520, 405));
    EXPECT_EQ(moving->LastDragResult(), DRAGPANEL_CANCEL);
    EXPECT_EQ(RectOf(moving), (plat::Rect{500, 400, 600, 480}));
    // Cancelling must also give up the mouse capture, or later mouse input would still go to the
    // panel.
    EXPECT_EQ(plat::capture(), 0u);
}

TEST_F(FloatingPanelTest, TheKeyboardMovesTheOutlineEightPixelsAStep) {
    auto* moving = Panel({500, 400, 600, 480});
    plat::WindowId w = moving->GetHandle();
    plat::post(w, plat::Ev::KeyDown, plat::VK_LEFT, plat::VK_LEFT, 0);
    plat::post(w, plat::Ev::KeyDown, plat::VK_LEFT, plat::VK_LEFT, 0);
    plat::post(w, plat::Ev::KeyDown, plat::VK_DOWN, plat::VK_DOWN, 0);
    plat::post(w, plat::Ev::KeyDown, plat::VK_RETURN, plat::VK_RETURN, 0);
    // Here the move command is sent without the added 2 of the mouse test, and the queued keys
    // steer it until Return accepts the place. Two steps left and one down make (-16, +8): the
    // panel goes from (500, 400) to (484, 408), and the cursor goes along from (520, 405) to (504,
    // 413).
    plat::send(w, plat::Ev::SysCommand, plat::SC_MOVE, plat::SC_MOVE, plat::makeLparam(520, 405));
    EXPECT_EQ(RectOf(moving), (plat::Rect{484, 408, 584, 488}));
    EXPECT_EQ(plat::cursorPos(), (plat::Point{504, 413}));
}

TEST_F(FloatingPanelTest, SnappingIntoTheFrameAndTheScreen) {
    plat::CreateSpec spec;
    spec.cls = "AWindow";
    spec.style = plat::WS_POPUP | plat::WS_VISIBLE;
    spec.rect = {100, 100, 700, 560};
    plat::WindowId frame = plat::create(spec);
    // The library is given the slot's address and writes to it later, so it is the fixture's
    // member and no local of the test.
    plat::WindowId& slot = slot_;
    iw::KUIInitialize(&Templates(), frame, &slot, nullptr);
    auto* moving = Panel({300, 300, 400, 380});
    // 9 pixels inside the frame's left edge: 1 pixel inside it.
    EXPECT_EQ(DragTo(moving, {109, 250}), DRAGPANEL_SNAPPED);
    EXPECT_EQ(RectOf(moving).left, 101);
    // Against the frame's right edge with Ctrl: 8 inside.
    EXPECT_EQ(DragTo(moving, {700 - 100 - 3, 250}, plat::MK_CONTROL), DRAGPANEL_SNAPPED);
    // The panel is 100 wide and dropped at 597, so its right edge, 697, is 3 short of the frame's
    // 700 and goes to 692. The frame is no docking partner: even with Ctrl the answer is snapped,
    // not docked.
    EXPECT_EQ(RectOf(moving).right, 692);
    // Nothing near: moved only.
    EXPECT_EQ(DragTo(moving, {300, 250}), DRAGPANEL_MOVED);
    EXPECT_EQ(RectOf(moving).left, 300);
    // Without a frame the screen takes its place.
    iw::kui::ResetState();
    // The reset makes the library forget the frame. Left edge 5 then snaps to 1, one pixel inside
    // the screen's edge at 0.
    EXPECT_EQ(DragTo(moving, {5, 250}), DRAGPANEL_SNAPPED);
    EXPECT_EQ(RectOf(moving).left, 1);
}

TEST_F(FloatingPanelTest, DockingNeedsCtrlBothDockableAndNeitherRolledUp) {
    struct Case {
        const char* what;
        uint32_t keys;
        bool fixedDockable, movingDockable, fixedRolled;
        bool docks;
    };
    // The first row meets all conditions, and each later one breaks a single condition, so a
    // failure points to the rule concerned. Both panels are 100 high and meet with equal tops, 5
    // pixels apart, so the geometry would allow docking in every unrolled case.
    const Case cases[] = {
        {"Ctrl", uint32_t(plat::MK_CONTROL), true, true, false, true},
        {"no Ctrl", 0, true, true, false, false},
        {"target not dockable", uint32_t(plat::MK_CONTROL), false, true, false, false},
        {"mover not dockable", uint32_t(plat::MK_CONTROL), true, false, false, false},
        {"target rolled up", uint32_t(plat::MK_CONTROL), true, true, true, false},
    };
    for (const Case& c : cases) {
        auto* fixed = Panel({200, 200, 320, 300});
        auto* moving = Panel({500, 400, 600, 500});
        fixed->SetPanelDockable(c.fixedDockable);
        moving->SetPanelDockable(c.movingDockable);
        if (c.fixedRolled)
            plat::send(fixed->GetHandle(), plat::Ev::SysCommand, plat::SC_MINIMIZE, plat::SC_MINIMIZE, 0);
        iw::DRAGPANELRESULT r = DragTo(moving, {325, 200}, c.keys);
        EXPECT_EQ(r == DRAGPANEL_DOCK, c.docks) << c.what;
        EXPECT_EQ(moving->GetWedgeDockList()->count(), c.docks ? 1 : 0) << c.what;
        EXPECT_EQ(fixed->GetWedgeDockList()->count(), c.docks ? 1 : 0) << c.what;
        // A panel that is not dockable keeps 1 pixel even with Ctrl.
        EXPECT_EQ(RectOf(moving).left, RectOf(fixed).right + ((c.keys && c.movingDockable) ? 8 : 1)) << c.what;
        DeleteAll({fixed, moving});
    }
}

TEST_F(FloatingPanelTest, RollingUpASizingPanelAndRestoringItWhereItWasMoved) {
    auto* p = Panel({200, 150, 330, 300}, 101);
    plat::WindowId w = p->GetHandle();
    // Both bits must be there to begin with, or their absence after rolling up would prove
    // nothing.
    ASSERT_NE(plat::style(w) & plat::WS_THICKFRAME, 0u);
    ASSERT_NE(plat::style(w) & plat::WS_MINIMIZEBOX, 0u);
    plat::send(w, plat::Ev::SysCommand, plat::SC_MINIMIZE, plat::SC_MINIMIZE, 0);
    uint32_t st = plat::style(w);
    EXPECT_EQ(st & plat::WS_THICKFRAME, 0u);
    EXPECT_EQ(st & plat::WS_MINIMIZEBOX, 0u);
    // The minimize box gives way to the maximize box while the panel is rolled up, and the restore
    // below swaps them back.
    EXPECT_NE(st & plat::WS_MAXIMIZEBOX, 0u);
    EXPECT_EQ(p->IsPanelMinimized(), 1);
    // The rolled-up size: the rolled-up client area (no height) with the
    // new style's frame.
    plat::Rect zero{0, 0, 130, 0};
    // The 130 is the width of the whole window before rolling up, 330 - 200, and the new frame is
    // added to it. The style has to be the one read after the command, since the sizing border is
    // gone by then.
    plat::adjustRect(zero, st, false, uint32_t(plat::windowLong(w, plat::GWL_EXSTYLE)));
    plat::Rect rolled = RectOf(p);
    EXPECT_EQ(rolled.left, 200);
    EXPECT_EQ(rolled.top, 150);
    EXPECT_EQ(rolled.width(), zero.width());
    EXPECT_EQ(rolled.height(), zero.height());
    EXPECT_EQ(plat::clientRect(w).height(), 0);
    // Restoring takes the size from before and the place from now: 130 by 150 at (260, 190) gives
    // (260, 190, 390, 340).
    p->Move(260, 190);
    plat::send(w, plat::Ev::SysCommand, plat::SC_RESTORE, plat::SC_RESTORE, 0);
    EXPECT_EQ(RectOf(p), (plat::Rect{260, 190, 390, 340}));
    st = plat::style(w);
    EXPECT_NE(st & plat::WS_THICKFRAME, 0u);
    EXPECT_NE(st & plat::WS_MINIMIZEBOX, 0u);
    EXPECT_EQ(st & plat::WS_MAXIMIZEBOX, 0u);
    EXPECT_EQ(p->IsPanelMinimized(), 0);
    EXPECT_EQ(p->PanelMaximizing(), 0);
}

TEST_F(FloatingPanelTest, AFailedBatchLeavesTheRollUpUndone) {
    auto* p = Panel({200, 150, 330, 300}, 101);
    plat::WindowId w = p->GetHandle();
    uint32_t before = plat::style(w);
    // A lone panel has one place to set, so the first one is made to fail. The failure holds for
    // one time: the same command sent again below succeeds with nothing reset in between.
    plat::testing::failDeferPosAt(1);
    plat::send(w, plat::Ev::SysCommand, plat::SC_MINIMIZE, plat::SC_MINIMIZE, 0);
    EXPECT_EQ(plat::style(w), before);
    EXPECT_EQ(RectOf(p), (plat::Rect{200, 150, 330, 300}));
    EXPECT_EQ(p->IsPanelMinimized(), 0);
    plat::send(w, plat::Ev::SysCommand, plat::SC_MINIMIZE, plat::SC_MINIMIZE, 0);
    ASSERT_EQ(p->IsPanelMinimized(), 1);
    uint32_t rolled = plat::style(w);
    plat::Rect restore;
    // The restore rectangle is the only record of the full size while the panel is rolled up. A
    // failed restore must leave it unchanged, or the next attempt would bring back a wrong size.
    p->GetRestoreRect(&restore);
    plat::testing::failDeferPosAt(1);
    plat::send(w, plat::Ev::SysCommand, plat::SC_RESTORE, plat::SC_RESTORE, 0);
    EXPECT_EQ(plat::style(w), rolled);
    EXPECT_EQ(p->IsPanelMinimized(), 1);
    plat::Rect after;
    p->GetRestoreRect(&after);
    EXPECT_EQ(after, restore);
}

TEST_F(FloatingPanelTest, TheCurrentPanelSlotFollowsActivation) {
    plat::WindowId& slot = slot_;
    iw::KUIInitialize(&Templates(), 0, &slot, nullptr);
    auto* a = Panel({100, 100, 200, 200});
    auto* b = Panel({300, 100, 400, 200});
    plat::activate(a->GetHandle());
    EXPECT_EQ(slot, a->GetHandle());
    // Another panel current: a panel going inactive leaves the slot alone.
    slot = b->GetHandle();
    // The message is sent straight to a, with no real change of activation, so that the slot holds
    // exactly what the test put there. A panel may clear the slot only if it finds its own handle
    // in it; otherwise a late message would wipe out the panel that has become current since.
    plat::send(a->GetHandle(), plat::Ev::Activate, plat::WA_INACTIVE, plat::WA_INACTIVE, 0);
    EXPECT_EQ(slot, b->GetHandle());
    // Itself current: cleared.
    slot = a->GetHandle();
    plat::send(a->GetHandle(), plat::Ev::Activate, plat::WA_INACTIVE, plat::WA_INACTIVE, 0);
    EXPECT_EQ(slot, 0u);
}

TEST_F(FloatingPanelTest, PanelsAreKeptOnTheScreen) {
    plat::Rect area = plat::workArea();
    auto* p = Panel({100, 100, 200, 180});
    // The panel is 100 by 80, so this puts it 40 past the left and 50 past the bottom of the work
    // area. One call corrects both directions and keeps the size: the top becomes area.bottom -
    // 80.
    p->Move(area.left - 40, area.bottom - 30);
    p->_AdjustPanelOnScreen();
    EXPECT_EQ(RectOf(p), (plat::Rect{area.left, area.bottom - 80, area.left + 100, area.bottom}));
    // Now the opposite corner: 50 past the right and 10 above the top, which moves the left edge
    // to area.right - 100.
    p->Move(area.right - 50, area.top - 10);
    p->_AdjustPanelOnScreen();
    EXPECT_EQ(RectOf(p), (plat::Rect{area.right - 100, area.top, area.right, area.top + 80}));
}

TEST_F(FloatingPanelTest, PanelsSortLeftToRightByTheirWindows) {
    iw::OrderedPtrArray list;
    std::vector<CountedPanel*> made;
    for (int32_t left : {400, 100, 300, 200, 50})
        made.push_back(Panel({left, 100, left + 40, 140}));
    // The list keeps untyped pointers, so what goes in must have the very type the comparison
    // below casts back to; a CountedPanel pointer stored as such need not be the same address.
    for (CountedPanel* p : made)
        list.add(static_cast<iw::KUIPanel*>(p));
    // The comparison receives the addresses of two list slots, not the panels, hence the extra
    // level of pointer. It reads the left edges from the windows at the time of sorting.
    list.qsort([](const void* x, const void* y) {
        int32_t l = plat::windowRect((*static_cast<iw::KUIPanel* const*>(x))->GetHandle()).left;
        int32_t r = plat::windowRect((*static_cast<iw::KUIPanel* const*>(y))->GetHandle()).left;
        return l < r ? -1 : l > r ? 1 : 0;
    });
    int32_t last = -1;
    for (int32_t i = 0; i < list.count(); ++i) {
        int32_t left = RectOf(static_cast<iw::KUIPanel*>(list.get(i))).left;
        // The five left edges all differ, so the order must be strictly rising; -1 lies below the
        // smallest, 50.
        EXPECT_GT(left, last);
        last = left;
    }
}

}  // namespace
}  // namespace kuitest
