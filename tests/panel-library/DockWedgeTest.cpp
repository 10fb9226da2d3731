// Docking wedges and groups: the wedge's fit, undocking by its button,
// keeping a pair joined as a panel grows, moving and rolling up groups,
// group destruction, rings, and pairs that do not meet.
#include <gtest/gtest.h>

#include "panel_support.h"

namespace kuitest {
namespace {

using iw::ADockWedge;

using DockWedgeTest = PanelFixture;

// Index 0 is the wedge of the first docking made on the panel, so a test that docks several
// neighbours must count in the order of its DockKUIPanel calls. The list holds plain pointers,
// hence the cast.
ADockWedge* WedgeOf(iw::KUIPanel* p, int32_t i = 0) { return static_cast<ADockWedge*>(p->GetWedgeDockList()->get(i)); }

TEST_F(DockWedgeTest, AWedgeFillsTheGapAlongTheCommonExtent) {
    // Each rectangle is left, top, right, bottom. In the second row both panels grown by 8 give
    // (192, 192, 308, 328) and (293, 192, 408, 328), whose intersection is the wedge (293, 192,
    // 308, 328). In the last row the tops differ, so the wedge runs from the lower top, 250, and
    // the alignment names the bottom, the one edge the two share. Where both edges agree, kTop or
    // kLeft is expected.
    struct Case {
        const char* what;
        plat::Rect second;
        plat::Rect wedge;
        int32_t alignment;
    };
    // The first panel is (200, 200, 300, 320).
    const Case cases[] = {
        {"8 apart, equal tops and bottoms", {308, 200, 400, 320}, {300, 200, 308, 320}, ADockWedge::kTop},
        {"1 apart", {301, 200, 400, 320}, {293, 192, 308, 328}, ADockWedge::kTop},
        {"8 apart, stacked", {200, 328, 300, 400}, {200, 320, 300, 328}, ADockWedge::kLeft},
        {"8 apart, bottoms equal", {308, 250, 400, 320}, {300, 250, 308, 320}, ADockWedge::kBottom},
    };
    for (const Case& c : cases) {
        auto* a = Panel({200, 200, 300, 320});
        auto* b = Panel(c.second);
        ASSERT_EQ(a->DockKUIPanel(b), 1) << c.what;
        ADockWedge* w = WedgeOf(a);
        ASSERT_NE(w, nullptr);
        // One wedge serves both panels: each lists the same object, and GetCompanion leads from
        // either side to the other.
        EXPECT_EQ(WedgeOf(b), w);
        EXPECT_EQ(RectOf(w), c.wedge) << c.what;
        EXPECT_EQ(w->GetAlignment(), c.alignment) << c.what;
        EXPECT_TRUE(w->IsVisible()) << c.what;
        plat::Rect button = plat::windowRect(w->GetButton());
        EXPECT_EQ(button, RectOf(w)) << "the button covers the wedge";
        EXPECT_EQ(w->GetCompanion(a), b);
        EXPECT_EQ(w->GetCompanion(b), a);
        delete a;
        // Deleting a has destroyed b as well, so b is only compared as a pointer value here and
        // must not be followed. It also means the next case starts without the panels of this one.
        EXPECT_EQ(iw::KUIPanel::m_PanelList.find(b), -1) << "the group goes with one member";
    }
}

TEST_F(DockWedgeTest, PanelsThatDoNotMeetAreNotDocked) {
    auto* a = Panel({200, 200, 300, 320});
    auto* b = Panel({317, 200, 400, 320});  // 17 apart: grown by 8 each, they miss
    // The counter runs on across calls, so the refusal is measured as a difference of exactly one
    // line.
    int32_t lines = iw::kui::DebugLineCount();
    EXPECT_EQ(a->DockKUIPanel(b), 0);
    EXPECT_EQ(a->GetWedgeDockList()->count(), 0);
    EXPECT_EQ(b->GetWedgeDockList()->count(), 0);
    EXPECT_EQ(iw::kui::DebugLineCount(), lines + 1);
    // Creator reports the same miss by throwing an int, where DockKUIPanel answered 0. Grown by 8,
    // a reaches 308 and b begins at 309.
    EXPECT_THROW(ADockWedge::Creator(a, b), int);
}

TEST_F(DockWedgeTest, TheWedgesButtonUndocksAndPutsPartlyHiddenPanelsBack) {
    plat::Rect area = plat::workArea();
    // a hangs 30 pixels off the left of the work area and b, 8 pixels further on, is wholly inside
    // it. Both positions derive from the work area, so the test does not depend on where that
    // starts.
    auto* a = Panel({area.left - 30, 200, area.left + 70, 300});
    auto* b = Panel({area.left + 78, 200, area.left + 178, 300});
    ASSERT_EQ(a->DockKUIPanel(b), 1);
    ADockWedge* w = WedgeOf(a);
    plat::send(w->GetButton(), plat::Ev::Control, plat::BM_CLICK, 0, 0);
    EXPECT_EQ(a->GetWedgeDockList()->count(), 0);
    EXPECT_EQ(b->GetWedgeDockList()->count(), 0);
    // a moves 30 right and now ends at area.left + 100, 22 pixels over b's left edge. b is still
    // expected to stay, so putting one panel back pushes no other.
    EXPECT_EQ(RectOf(a).left, area.left) << "back on the screen";
    EXPECT_EQ(RectOf(b).left, area.left + 78) << "stays";
}

TEST_F(DockWedgeTest, GrowingTheLeftPanelMovesTheWedgeAndWhatLiesBeyond) {
    // A sizing panel (at least the minimum tracking width wide) with a pair
    // on its right and a panel docked on its other side.
    auto* a = Panel({200, 200, 320, 300}, 101);
    auto* b = Panel({328, 200, 420, 300});
    auto* c = Panel({428, 200, 500, 300});
    auto* above = Panel({200, 120, 320, 192});
    // The numbers below hold only if the sizing panel really got the width asked for, so this is
    // settled before docking.
    ASSERT_EQ(RectOf(a), (plat::Rect{200, 200, 320, 300}));
    ASSERT_EQ(a->DockKUIPanel(b), 1);
    ASSERT_EQ(b->DockKUIPanel(c), 1);
    ASSERT_EQ(a->DockKUIPanel(above), 1);
    plat::Rect grown{200, 200, 340, 300};
    // The right edge goes from 320 to 340, and those 20 pixels pass through the chain: wedge 320
    // to 340, b 328 to 348, c 428 to 448. The panel above hangs on an edge that did not move, so
    // it stays. b was docked first, which makes its wedge the one WedgeOf(a) returns.
    a->SizeAndPosition(&grown);
    EXPECT_EQ(RectOf(WedgeOf(a)), (plat::Rect{340, 200, 348, 300}));
    EXPECT_EQ(RectOf(b), (plat::Rect{348, 200, 440, 300}));
    EXPECT_EQ(RectOf(c), (plat::Rect{448, 200, 520, 300}));
    EXPECT_EQ(RectOf(above), (plat::Rect{200, 120, 320, 192}));
}

TEST_F(DockWedgeTest, DraggingOneMemberMovesTheGroup) {
    auto* a = Panel({200, 200, 300, 300});
    auto* b = Panel({308, 200, 400, 300});
    ASSERT_EQ(a->DockKUIPanel(b), 1);
    // b goes from (308, 200) to (358, 250), so a and the wedge must shift by the same 50 and 50,
    // keeping the gap of 8.
    EXPECT_EQ(DragTo(b, {358, 250}), iw::DRAGPANEL_MOVED);
    EXPECT_EQ(RectOf(a), (plat::Rect{250, 250, 350, 350}));
    EXPECT_EQ(RectOf(b), (plat::Rect{358, 250, 450, 350}));
    EXPECT_EQ(RectOf(WedgeOf(a)), (plat::Rect{350, 250, 358, 350}));
}

TEST_F(DockWedgeTest, ARingOfWedgesMovesEachPanelOnce) {
    auto* a = Panel({200, 200, 300, 300});
    auto* b = Panel({308, 200, 400, 300});
    auto* c = Panel({200, 308, 300, 400});
    auto* d = Panel({308, 308, 400, 400});
    // The four dockings close a circle a, b, d, c, a, so d can be reached from a by two ways. A
    // walk without a record of visited panels would move it twice or not end.
    ASSERT_EQ(a->DockKUIPanel(b), 1);
    ASSERT_EQ(b->DockKUIPanel(d), 1);
    ASSERT_EQ(d->DockKUIPanel(c), 1);
    ASSERT_EQ(c->DockKUIPanel(a), 1);
    ASSERT_EQ(RectOf(b), (plat::Rect{308, 200, 400, 300}));
    ASSERT_EQ(RectOf(d), (plat::Rect{308, 308, 400, 400}));
    plat::Size by{10, 20};
    // a starts the update and does not move itself. The others shift by (10, 20) once: d goes from
    // (308, 308) to (318, 328), where a second visit would put it at (328, 348).
    a->UpdateDockedPanels(&by, nullptr);
    EXPECT_EQ(RectOf(a), (plat::Rect{200, 200, 300, 300}));
    EXPECT_EQ(RectOf(b), (plat::Rect{318, 220, 410, 320}));
    EXPECT_EQ(RectOf(c), (plat::Rect{210, 328, 310, 420}));
    EXPECT_EQ(RectOf(d), (plat::Rect{318, 328, 410, 420}));
    iw::OrderedPtrArray group;
    c->GetDockingGroupList(&group);
    EXPECT_EQ(group.count(), 4);
    // The group list begins with the panel that was asked. The list stores untyped pointers, so
    // the cast makes sure the same base class address is compared.
    EXPECT_EQ(group.get(0), static_cast<iw::KUIPanel*>(c));
}

// Rolled up, three panels whose group is narrower than the first row needs
// lay their captions in two rows, left edges in order; restored, each is
// back where it was and the wedges show again.
TEST_F(DockWedgeTest, AGroupOfThreeRollsUpIntoTwoRowsAndBack) {
    auto* a = Panel({100, 100, 140, 180});
    auto* b = Panel({148, 100, 248, 180});
    auto* c = Panel({104, 188, 144, 268});
    ASSERT_EQ(a->DockKUIPanel(b), 1);
    ASSERT_EQ(a->DockKUIPanel(c), 1);
    const plat::Rect before[] = {RectOf(a), RectOf(b), RectOf(c)};
    // The command goes to b alone, and the restore below goes to c: either command, sent to one
    // member, acts on the whole group.
    plat::send(b->GetHandle(), plat::Ev::SysCommand, plat::SC_MINIMIZE, plat::SC_MINIMIZE, 0);
    // The expected places, from the row rule: sorted by left edge (a, c,
    // b), each rolled-up panel as wide as its window plus the rolled-up
    // frame, a new row when it would end right of the group's right edge.
    uint32_t rolled = plat::style(a->GetHandle());
    // The style was read after rolling up because the frame's size depends on it. Widening an
    // empty rectangle by that style leaves just the frame: its width is what each panel gains, its
    // height is the height of a row.
    plat::Rect frame{0, 0, 0, 0};
    plat::adjustRect(frame, rolled, false, uint32_t(plat::windowLong(a->GetHandle(), plat::GWL_EXSTYLE)));
    const int32_t extra = frame.width(), h = frame.height();
    const int32_t groupRight = 248;
    int32_t x = 100, y = 100;
    auto place = [&](int32_t width) {
        if (x + width + extra > groupRight) {
            x = 100;
            y += h;
        }
        plat::Rect r{x, y, x + width + extra, y + h};
        x += width + extra;
        return r;
    };
    // The calls must run in this order, since place advances x and y. a ends at 140 + extra and c
    // at 180 + 2 * extra; b would end at 280 + 3 * extra, past 248 whatever the frame, so it opens
    // the second row at x = 100.
    plat::Rect wantA = place(40), wantC = place(40), wantB = place(100);
    EXPECT_EQ(RectOf(a), wantA);
    EXPECT_EQ(RectOf(c), wantC);
    EXPECT_EQ(RectOf(b), wantB);
    EXPECT_EQ(wantA.top, wantC.top);
    EXPECT_GT(wantB.top, wantA.top) << "two rows";
    for (iw::KUIPanel* p : {static_cast<iw::KUIPanel*>(a), static_cast<iw::KUIPanel*>(b), static_cast<iw::KUIPanel*>(c)})
        EXPECT_EQ(p->IsPanelMinimized(), 1);
    EXPECT_FALSE(WedgeOf(a)->IsVisible());
    EXPECT_FALSE(WedgeOf(a, 1)->IsVisible());
    plat::send(c->GetHandle(), plat::Ev::SysCommand, plat::SC_RESTORE, plat::SC_RESTORE, 0);
    EXPECT_EQ(RectOf(a), before[0]);
    EXPECT_EQ(RectOf(b), before[1]);
    EXPECT_EQ(RectOf(c), before[2]);
    EXPECT_TRUE(WedgeOf(a)->IsVisible());
    EXPECT_EQ(a->IsPanelMinimized() + b->IsPanelMinimized() + c->IsPanelMinimized(), 0);
}

TEST_F(DockWedgeTest, AFailedGroupRollUpLeavesEveryPanelAsItWas) {
    auto* a = Panel({200, 200, 300, 300});
    auto* b = Panel({308, 200, 400, 300});
    ASSERT_EQ(a->DockKUIPanel(b), 1);
    const uint32_t styles[] = {plat::style(a->GetHandle()), plat::style(b->GetHandle())};
    plat::testing::failDeferPosAt(2);  // the second panel's place fails
    plat::send(a->GetHandle(), plat::Ev::SysCommand, plat::SC_MINIMIZE, plat::SC_MINIMIZE, 0);
    // The first panel's place did not fail, yet its style must come back too: the roll-up takes
    // effect for all members or for none.
    EXPECT_EQ(plat::style(a->GetHandle()), styles[0]);
    EXPECT_EQ(plat::style(b->GetHandle()), styles[1]);
    EXPECT_EQ(RectOf(a), (plat::Rect{200, 200, 300, 300}));
    EXPECT_EQ(RectOf(b), (plat::Rect{308, 200, 400, 300}));
    EXPECT_EQ(a->IsPanelMinimized() + b->IsPanelMinimized(), 0);
    EXPECT_TRUE(WedgeOf(a)->IsVisible());
}

TEST_F(DockWedgeTest, DestroyingOneMemberDestroysTheGroup) {
    int deaths = 0;
    auto* a = Panel({200, 200, 300, 300}, 100, &deaths);
    auto* b = Panel({308, 200, 400, 300}, 100, &deaths);
    auto* c = Panel({408, 200, 500, 300}, 100, &deaths);
    auto* lone = Panel({200, 400, 300, 480}, 100, &deaths);
    ASSERT_EQ(a->DockKUIPanel(b), 1);
    ASSERT_EQ(b->DockKUIPanel(c), 1);
    // The handles are copied now because the panel objects are gone after the destroy, and asking
    // them for a handle would read freed memory.
    plat::WindowId windows[] = {a->GetHandle(), b->GetHandle(), c->GetHandle()};
    // b is the middle of the chain, so the destruction has to spread both ways. The count of 3
    // shows that the panel objects die along with their windows, while lone, docked to nothing,
    // survives.
    plat::destroy(b->GetHandle());
    EXPECT_EQ(deaths, 3);
    for (plat::WindowId w : windows)
        EXPECT_FALSE(plat::isWindow(w));
    EXPECT_TRUE(plat::isWindow(lone->GetHandle()));
    EXPECT_EQ(iw::KUIPanel::m_PanelList.count(), 1);
}

TEST_F(DockWedgeTest, ActivatingAMemberBringsTheGroupForward) {
    auto* a = Panel({200, 200, 300, 300});
    auto* b = Panel({308, 200, 400, 300});
    auto* other = Panel({250, 250, 350, 350});  // made last: on top
    ASSERT_EQ(a->DockKUIPanel(b), 1);
    plat::activate(a->GetHandle());
    std::vector<plat::WindowId> order = plat::topLevels();
    // The list runs from front to back, so a smaller index is nearer the front. A window not found
    // gets the list's size and so fails as the left side of the comparisons below.
    auto at = [&](plat::WindowId w) { return std::find(order.begin(), order.end(), w) - order.begin(); };
    // b was never activated itself; only its docking to a can have lifted it over other.
    EXPECT_LT(at(b->GetHandle()), at(other->GetHandle()));
    EXPECT_LT(at(WedgeOf(a)->GetHandle()), at(other->GetHandle()));
}

}  // namespace
}  // namespace kuitest
