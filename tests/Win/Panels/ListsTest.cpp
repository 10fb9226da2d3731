// The list view (rows, selection, clicks, drops, row drags, scrolling and
// its drawing through the owner) and the list button's drop-down.
#include "tests/support/FrameworkSupport.h"

#include <string>
#include <vector>

#include "Core/Object/MString.h"
#include "Win/Framework/CustomControl.h"
#include "Win/Framework/ListButton.h"
#include "Win/Panels/ListView.h"
#include "tests/support/WindowPixels.h"
#include "platform/controls.h"
#include "platform/dialog.h"

namespace fwtest {
namespace {

using plat::Ev;

// An empty dialog over the frame with a placeholder child (id 500) at the
// pixel rectangle.
plat::WindowId ListsDialog(plat::WindowId owner, plat::Rect placeholder) {
    // The template's size is in dialog units, but the placeholder below is created separately with
    // a pixel rectangle, so the layout numbers the tests check do not depend on the dialog font.
    plat::DlgTemplate t;
    t.style = plat::WS_POPUP | plat::WS_VISIBLE | plat::WS_CAPTION;
    t.dlu = {0, 0, 300, 240};
    t.title = "Lists";
    plat::WindowId dlg =
        plat::createDialog(t, owner, [](plat::Event& e) -> intptr_t { return e.kind == Ev::InitDialog ? 1 : 0; }, 0);
    plat::CreateSpec spec;
    spec.cls = "STATIC";
    spec.style = plat::WS_CHILD | plat::WS_VISIBLE;
    spec.parent = dlg;
    spec.rect = placeholder;
    spec.id = 500;
    plat::create(spec);
    return dlg;
}

// An owner that records what the view tells it and paints each row in a
// colour of its own (red when marked).
class ListsOwner : public iw::ListOwner {
public:
    std::vector<std::string> log;
    // The view is built on its owner, so the owner exists first and this pointer is filled in
    // afterwards; until then DrawListRow returns without painting.
    iw::ListView* view = nullptr;
    // What HandleListEvent answers: false lets the view go on with its own selection handling,
    // true keeps it away.
    bool handles = false;

    bool CanDrawList() override { return true; }
    void DrawListRow(int32_t index, int32_t) override {
        // A row the view has no rectangle for, or a call without a draw DC, paints nothing.
        plat::Rect r;
        if (!view || view->GetRowRect(index, &r) < 0 || !view->GetDrawDC())
            return;
        iw::ListElement* row = view->GetRow(index);
        plat::Color c = row && row->HasFlags(iw::kListRowSelected) ? plat::rgb(255, 0, 0)
                                                                   : plat::rgb(0, uint8_t(10 * index), 200);
        // The green part tells unmarked rows apart: row 2 paints as (0, 20, 200). It is cut to 8
        // bits, so row 26 wraps from 260 to 4; pixel checks are unambiguous only for the rows
        // before that.
        view->GetDrawDC()->fillRect(r, plat::Brush::solid(c));
    }
    bool HandleListEvent(int32_t index, int32_t code, int32_t, int32_t) override {
        // Logged before the answer is given, so an event the owner claims for itself is recorded
        // too. In these tests 16 comes from a Shift click, 32 from a Control click and 64 from a
        // button-up.
        log.push_back("event " + std::to_string(index) + " " + std::to_string(code));
        return handles;
    }
    void DropOnList(int32_t index, int32_t, int32_t, iw::Object*) override {
        log.push_back("drop " + std::to_string(index));
    }
    void ListRowMoved(int32_t start, int32_t end) override {
        log.push_back("moved " + std::to_string(start) + " " + std::to_string(end));
    }
};

class ListViewTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        // 200 x 89 placeholder: the frame is 202 x 90, five rows of 16 + 2.
        dlg = ListsDialog(frame, {10, 10, 210, 99});
        view = iw::NewListView(&owner, dlg, 500, 15, 30);
        owner.view = view;
        // Forty strings cover the largest Fill, and objects[i] is the string for row i.
        for (int i = 0; i < 40; ++i)
            objects.emplace_back(iw::NewMString("row " + std::to_string(i)));
    }
    void TearDown() override {
        // The order matters: the view goes while the dialog holding its window still exists, and
        // the strings go last because the rows were built on plain pointers to them.
        delete view;
        plat::destroy(dlg);
        objects.clear();
        FrameworkTest::TearDown();
    }
    void Fill(int32_t n) {
        // An index equal to the row count appends, so on an empty view row i ends up with
        // objects[i] and the value i. n must not exceed the 40 strings made in SetUp.
        for (int32_t i = 0; i < n; ++i)
            view->SetRow(iw::NewListElement(objects[size_t(i)].get(), int16_t(i)), view->GetRowCount());
        view->Refresh();
    }
    // A mouse message at the client point with the MK_ flags.
    void Mouse(Ev kind, uint32_t button, plat::Point p, uint32_t keys = 0) {
        Deliver(view->GetWindow(), kind, button, keys, plat::makeLparam(p.x, p.y));
    }
    plat::Point CentreOf(int32_t row) {
        plat::Rect r;
        // The result is not checked, so the row has to exist and be in sight. Row 2 of an
        // unscrolled list spans y 36 to 52, which gives a centre of 44.
        view->GetRowRect(row, &r);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    void Drop(plat::Point client, iw::Object* object) {
        // The record carries screen coordinates, hence the conversion. It lives on this stack
        // frame, which works because send returns only after the message has been handled; a
        // posted message would leave the view with a dangling pointer.
        plat::Point s = plat::toScreen(view->GetWindow(), client);
        iw::DropRecord drop{s.x, s.y, object};
        plat::send(view->GetWindow(), Ev::User, iw::kMsgColorDrop, 0, reinterpret_cast<intptr_t>(&drop));
    }
    std::vector<int32_t> Selected() {
        // Rows are collected from the top down, so the expected vectors are ascending whatever the
        // order of the clicks.
        std::vector<int32_t> out;
        for (int32_t i = 0; i < view->GetRowCount(); ++i)
            if (view->IsRowSelected(i))
                out.push_back(i);
        return out;
    }

    plat::WindowId dlg = 0;
    ListsOwner owner;
    iw::ListView* view = nullptr;
    // Keeps the strings alive for the whole test. Tests compare these pointers with GetObject() to
    // tell which row has gone where.
    std::vector<iw::OPtr<iw::MString>> objects;
};

TEST_F(ListViewTest, InitReplacesThePlaceholderAndLaysRowsOut) {
    EXPECT_EQ(plat::child(dlg, 500), view->GetWindow()) << "the view took the item's id";
    EXPECT_EQ(plat::className(view->GetWindow()), iw::kListViewClass);
    plat::Rect f = view->GetFrame();
    // The frame reaches one pixel past the placeholder on either side: 10 becomes 9 and 210
    // becomes 211.
    EXPECT_EQ(f.left, 9);
    EXPECT_EQ(f.right, 211);
    EXPECT_EQ(view->GetViewHeight(), 90);
    EXPECT_EQ(view->GetRowHeightSetting(), 16);
    EXPECT_EQ(view->GetVisibleLineCount(), 5);
    // A new view reports row 0 as current although it has no rows yet, while RemoveAllRows leaves
    // -1, so this value cannot be used to tell whether the list is empty.
    EXPECT_EQ(view->GetCurrentRow(), 0);
    EXPECT_EQ(view->GetClassId(), 213);
    EXPECT_TRUE(view->TooltipsEnabled());
    Fill(3);
    plat::Rect r;
    EXPECT_EQ(view->GetRowRect(2, &r), 2);
    // Rows are spaced by 16 + 2 = 18, so row 2 starts at 36 and ends at 36 + 16 = 52; the gap of 2
    // is not part of the rectangle.
    EXPECT_EQ(r.top, 36);
    EXPECT_EQ(r.bottom, 52);
    EXPECT_EQ(view->GetRowRect(3, &r), -1) << "past the rows";
    // r still held row 2's rectangle before the failing call, so a width of 0 shows that a failure
    // overwrites the output and does not leave the old one behind.
    EXPECT_EQ(r.right - r.left, 0);
    EXPECT_EQ(view->GetRowRect(-1, &r), -1);
    EXPECT_EQ(view->GetRow(3), nullptr);
    EXPECT_EQ(view->GetRow(-1), nullptr);
    // An element may have no object and still carry its value. This one is never given to a view,
    // so the OPtr has to release it.
    iw::OPtr<iw::ListElement> element(iw::NewListElement(nullptr, 7));
    EXPECT_EQ(element->GetClassId(), 471);
    EXPECT_EQ(element->GetValue(), 7);
}

TEST_F(ListViewTest, SetRowInsideReplacesAndAppendingKeepsTheNewestRowVisible) {
    Fill(5);
    EXPECT_EQ(view->GetTopRow(), 0);
    EXPECT_EQ(view->GetBottomRow(), 4);
    // Index 5 equals the row count, so this appends. The five lines showed 0 to 4 and now show 1
    // to 5.
    view->SetRow(iw::NewListElement(objects[5].get(), 5), 5);
    EXPECT_EQ(view->GetTopRow(), 1) << "the range moved down one line";
    EXPECT_EQ(view->GetBottomRow(), 5);
    view->SetRow(iw::NewListElement(objects[6].get(), 6), 6);
    EXPECT_EQ(view->GetTopRow(), 2);
    EXPECT_EQ(view->GetBottomRow(), 6);
    // Inside the rows the row is replaced, not inserted.
    iw::ListElement* replacement = iw::NewListElement(objects[30].get(), 30);
    view->SetRow(replacement, 3);
    EXPECT_EQ(view->GetRowCount(), 7);
    // Pointer equality: the view holds the very element it was given, not a copy, which is also
    // why the test can read flags from an element after SetRow.
    EXPECT_EQ(view->GetRow(3), replacement);
    // A row whose object is selected comes in marked.
    view->SetCurrentRow(2, false);
    // A second element around the string row 2 already shows. It gets the mark although it is a
    // new element in another row, so the match goes by object.
    iw::ListElement* again = iw::NewListElement(objects[2].get(), 2);
    view->SetRow(again, 4);
    EXPECT_TRUE(again->HasFlags(iw::kListRowSelected));
    view->RemoveAllRows();
    EXPECT_EQ(view->GetRowCount(), 0);
    EXPECT_EQ(view->GetCurrentRow(), -1);
}

TEST_F(ListViewTest, ShiftAndControlClicks) {
    // Six rows in five lines leave rows 1 to 5 in sight, which gives every row clicked below a
    // place on the screen.
    Fill(6);
    view->SetCurrentRow(1, false);
    EXPECT_EQ(Selected(), (std::vector<int32_t>{1}));
    // Shift from the current row 1 to 4 selects 2..4; 1 keeps its state.
    Mouse(Ev::ButtonDown, plat::VK_LBUTTON, CentreOf(4), plat::MK_LBUTTON | plat::MK_SHIFT);
    EXPECT_EQ(Selected(), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(view->GetCurrentRow(), 1);
    EXPECT_EQ(owner.log.back(), "event 4 16");
    // Shift back on the current row deselects every other row.
    Mouse(Ev::ButtonDown, plat::VK_LBUTTON, CentreOf(1), plat::MK_LBUTTON | plat::MK_SHIFT);
    EXPECT_EQ(Selected(), (std::vector<int32_t>{1}));
    // Control on the only selected row keeps it.
    Mouse(Ev::ButtonDown, plat::VK_LBUTTON, CentreOf(1), plat::MK_LBUTTON | plat::MK_CONTROL);
    EXPECT_EQ(Selected(), (std::vector<int32_t>{1}));
    // Control on another row adds it and makes it current; Control (tested
    // before Shift) again with two selected removes it.
    Mouse(Ev::ButtonDown, plat::VK_LBUTTON, CentreOf(3), plat::MK_LBUTTON | plat::MK_CONTROL);
    EXPECT_EQ(Selected(), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(view->GetCurrentRow(), 3);
    // Both keys are down and rows 1 and 3 are selected. Control wins, so row 3 is taken out and
    // the logged code is 32; a Shift click would have logged 16.
    Mouse(Ev::ButtonDown, plat::VK_LBUTTON, CentreOf(3), plat::MK_LBUTTON | plat::MK_CONTROL | plat::MK_SHIFT);
    EXPECT_EQ(Selected(), (std::vector<int32_t>{1}));
    EXPECT_EQ(owner.log.back(), "event 3 32");
    // An owner that handles the event keeps the default away.
    owner.handles = true;
    // Row 4 is not selected, so the default would have added it; the selection staying at row 1
    // shows the owner's answer was respected.
    Mouse(Ev::ButtonDown, plat::VK_LBUTTON, CentreOf(4), plat::MK_LBUTTON | plat::MK_CONTROL);
    EXPECT_EQ(Selected(), (std::vector<int32_t>{1}));
    // Below the rows nothing is dispatched.
    owner.log.clear();
    // The view is only 90 pixels high, so y 200 is beyond the last row and has no index to report.
    Mouse(Ev::ButtonDown, plat::VK_LBUTTON, {20, 200}, plat::MK_LBUTTON);
    EXPECT_TRUE(owner.log.empty());
}

TEST_F(ListViewTest, DropsInGridAndListModeAndTheButtonUpAfterADrop) {
    view->SetGrid(true);
    view->SetCellSize(30, 16);
    Fill(40);
    int32_t perLine = view->GetRowsPerLine();
    // The target below sits one cell to the right on the next line, which needs at least two cells
    // per line.
    ASSERT_GT(perLine, 1);
    // Scroll down two lines: the drop test must answer the row under the
    // point, not the top row.
    view->ScrollRows(plat::SB_THUMBPOSITION, 2);
    // In a grid the thumb position counts lines while the top row counts rows, so position 2 means
    // row 2 * perLine.
    ASSERT_EQ(view->GetTopRow(), 2 * perLine);
    int32_t target = view->GetTopRow() + perLine + 1;
    // Makes another row current first, so that the check after the drop can only pass if the drop
    // itself changed it.
    view->SetCurrentRow(view->GetTopRow(), false);
    // Fill paired row and string by index, so this is the target row's own object.
    Drop(CentreOf(target), objects[size_t(target)].get());
    EXPECT_EQ(view->GetCurrentRow(), target) << "a row's own object dropped on it in a grid makes it current";
    EXPECT_TRUE(owner.log.empty());
    // Another object goes to the owner with the row under the point.
    Drop(CentreOf(target + 1), objects[0].get());
    ASSERT_FALSE(owner.log.empty());
    EXPECT_EQ(owner.log.back(), "drop " + std::to_string(target + 1));
    // The button-up after the drop is no click; the next one is.
    owner.log.clear();
    // Two drops came before this, yet only one button-up is swallowed: the view remembers that a
    // drop happened, not how many.
    Mouse(Ev::ButtonUp, plat::VK_LBUTTON, CentreOf(target), 0);
    EXPECT_TRUE(owner.log.empty());
    Mouse(Ev::ButtonUp, plat::VK_LBUTTON, CentreOf(target), 0);
    EXPECT_EQ(owner.log, (std::vector<std::string>{"event " + std::to_string(target) + " 64"}));
    // List mode: the row's own object goes to DropOnList.
    view->SetGrid(false);
    // Row 2 must be in sight again before CentreOf(2) can give a usable point.
    view->ScrollRows(plat::SB_TOP, 0);
    owner.log.clear();
    Drop(CentreOf(2), objects[2].get());
    EXPECT_EQ(owner.log, (std::vector<std::string>{"drop 2"}));
    Mouse(Ev::ButtonUp, plat::VK_LBUTTON, CentreOf(2), 0);
    EXPECT_EQ(owner.log.size(), 1u) << "swallowed";
}

TEST_F(ListViewTest, RowDragsReportMovesOnlyWhenTheRowMoved) {
    Fill(5);
    // Released where it started: nothing reported.
    view->BeginRowDrag(2);
    // The drag state is asked of the class and not of one view, so a drag left unfinished would
    // still be seen by other views and later tests.
    EXPECT_TRUE(iw::ListView::IsRowDragging());
    Mouse(Ev::ButtonUp, plat::VK_LBUTTON, CentreOf(2), 0);
    EXPECT_FALSE(iw::ListView::IsRowDragging());
    EXPECT_EQ(owner.log, (std::vector<std::string>{"event 2 64"})) << "an unmoved drag's button-up is a click";
    owner.log.clear();
    // Dragged from 1 to 3: the rows swap step by step, the move is reported
    // once and the button-up is not dispatched.
    view->BeginRowDrag(1);
    // One move jumps two rows. Strings 1, 2, 3 in rows 1 to 3 become 2, 1, 3 after the first swap
    // and 2, 3, 1 after the second.
    Mouse(Ev::MouseMove, 0, CentreOf(3), plat::MK_LBUTTON);
    EXPECT_EQ(view->GetRow(3)->GetObject(), objects[1].get());
    EXPECT_EQ(view->GetRow(1)->GetObject(), objects[2].get());
    EXPECT_EQ(view->GetRow(2)->GetObject(), objects[3].get());
    Mouse(Ev::ButtonUp, plat::VK_LBUTTON, CentreOf(3), 0);
    // The log was emptied before this drag, so comparing all of it also proves that no "event 3
    // 64" followed the move.
    EXPECT_EQ(owner.log, (std::vector<std::string>{"moved 1 3"}));
}

TEST_F(ListViewTest, ScrollingByLinesPagesAndThumb) {
    Fill(20);
    view->ScrollRows(plat::SB_TOP, 0);
    struct Case {
        int32_t code, position, top, bottom;
    };
    // Five visible rows, s = bottom - top = 4 from the top.
    const Case cases[] = {
        {plat::SB_LINEDOWN, 0, 1, 5},   {plat::SB_LINEUP, 0, 0, 5},      {plat::SB_PAGEDOWN, 0, 5, 10},
        {plat::SB_PAGEUP, 0, 0, 5},     {plat::SB_THUMBPOSITION, 12, 12, 17}, {plat::SB_BOTTOM, 0, 14, 19},
        {plat::SB_LINEDOWN, 0, 15, 19}, {plat::SB_TOP, 0, 0, 4},         {plat::SB_THUMBTRACK, -3, 0, 5},
        {plat::SB_ENDSCROLL, 0, 0, 5},
    };
    // The cases are a chain, each starting from the range the one before left, so they cannot be
    // reordered. Line down turns 0..4 into 1..5; line up then moves only the top, giving 0..5, and
    // that wider span of 5 carries on into page down as 5..10. At the end the bottom stops at 19,
    // so line down from 14..19 gives 15..19. A thumb position of -3 is held at 0.
    for (const Case& c : cases) {
        view->ScrollRows(c.code, c.position);
        EXPECT_EQ(view->GetTopRow(), c.top) << c.code;
        EXPECT_EQ(view->GetBottomRow(), c.bottom) << c.code;
    }
    plat::ScrollInfo info;
    info.mask = plat::SIF_ALL;
    ASSERT_TRUE(plat::scrollInfo(view->GetWindow(), plat::SB_VERT, info));
    // The maximum is the index of the last of the 20 rows, not their number. The page stays at the
    // five visible lines even when the range spans six rows.
    EXPECT_EQ(info.max, 19);
    EXPECT_EQ(info.page, 5u);
}

TEST_F(ListViewTest, PaintedRowsFollowTheScrollAndTheMarks) {
    Fill(10);
    EXPECT_EQ(view->GetTopRow(), 5) << "the newest rows are in sight";
    // Filling left rows 5 to 9 in sight; the colours checked below belong to rows 0 and 1.
    view->ScrollRows(plat::SB_TOP, 0);
    // Has pending painting done now, so the snapshot shows the scrolled rows.
    plat::update(view->GetWindow());
    WindowPixels before = SnapshotWindow(view->GetWindow());
    EXPECT_EQ(before.pixel(20, CentreOf(0).y), plat::rgb(0, 0, 200));
    EXPECT_EQ(before.pixel(20, CentreOf(1).y), plat::rgb(0, 10, 200));
    // Row 0 ends at y 16 and row 1 starts at 18, so y 17 is background that no row paints.
    EXPECT_EQ(before.pixel(20, 17), plat::sysColor(plat::COLOR_WINDOW)) << "the gap between rows";
    view->SetCurrentRow(1, false);
    WindowPixels marked = SnapshotWindow(view->GetWindow());
    EXPECT_EQ(marked.pixel(20, CentreOf(1).y), plat::rgb(255, 0, 0));
    view->ScrollRows(plat::SB_LINEDOWN, 0);
    plat::update(view->GetWindow());
    WindowPixels after = SnapshotWindow(view->GetWindow());
    // y 8 is the centre of the top line and 8 + 18 that of the next. Row 1 keeps its mark while
    // scrolling, and row 2 below it shows its own green of 20.
    EXPECT_EQ(after.pixel(20, 8), plat::rgb(255, 0, 0)) << "row 1 is now on top";
    EXPECT_EQ(after.pixel(20, 8 + 18), plat::rgb(0, 20, 200));
}

TEST_F(ListViewTest, ListPanelAidesCountTheirUpdates) {
    iw::OPtr<iw::ListPanelAide> aide(new iw::ListPanelAide());
    aide->SetListView(view);
    EXPECT_TRUE(aide->CanDrawList());
    // Updates nest: the count goes to 2, and drawing is allowed again only when it is back at 0,
    // so the first EndListUpdate is not enough.
    aide->BeginListUpdate();
    aide->BeginListUpdate();
    EXPECT_FALSE(aide->CanDrawList());
    aide->EndListUpdate(false);
    EXPECT_FALSE(aide->CanDrawList());
    aide->EndListUpdate(true);
    // One end more than there were begins. If the count went to -1, the next BeginListUpdate would
    // only bring it to 0 and would not hold drawing back.
    aide->EndListUpdate(true);
    EXPECT_EQ(aide->GetLockCount(), 0) << "never below 0";
    EXPECT_TRUE(aide->CanDrawList());
}

// ---- the list button ----

class ListButtonTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        // The class has to be registered before the button is created by its name. TearDown goes
        // the other way round and destroys the dialog, and the button with it, before
        // unregistering.
        iw::RegisterListButtonClass();
        dlg = ListsDialog(frame, {0, 0, 1, 1});
        // Puts the button well down the screen, since the list is expected to open 32 pixels above
        // it.
        plat::setPos(dlg, 0, {100, 300, 500, 600}, plat::SWP_NOZORDER);
        plat::CreateSpec spec;
        spec.cls = iw::kListButtonClass;
        spec.style = plat::WS_CHILD | plat::WS_VISIBLE;
        spec.parent = dlg;
        spec.rect = {10, 40, 110, 60};
        spec.id = 157;
        button = plat::create(spec);
    }
    void TearDown() override {
        plat::destroy(dlg);
        iw::UnregisterListButtonClass();
        FrameworkTest::TearDown();
    }
    plat::WindowId dlg = 0, button = 0;
};

TEST_F(ListButtonTest, FiveEntriesSumSixHeightsAndDropAroundTheCurrentEntry) {
    iw::ListButton* lb = iw::ListButtonOf(button);
    ASSERT_NE(lb, nullptr);
    plat::WindowId list = lb->GetListBox();
    ASSERT_NE(list, 0u);
    EXPECT_EQ(plat::send(button, Ev::User, iw::kMsgGetListBox, 0, 0), intptr_t(list));
    plat::send(list, Ev::Control, plat::LB_SETITEMHEIGHT, 0, 16);
    for (intptr_t i = 0; i < 5; ++i) {
        plat::send(list, Ev::Control, plat::LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(""));
        // The item data, 1000 to 1004, is what identifies the entries: looking up 1003 answers
        // index 3, and 7, which no entry has, answers -1.
        plat::send(list, Ev::Control, plat::LB_SETITEMDATA, uintptr_t(i), 1000 + i);
    }
    EXPECT_EQ(lb->GetMaxListHeight(), 360);
    // Five entries of 16 would be 80; one more height is added, giving 96. That is under the limit
    // of 360, so the popup below gets the full sum as its height.
    EXPECT_EQ(lb->SumEntryHeights(), 96);
    EXPECT_EQ(plat::send(button, Ev::User, iw::kMsgFindItemData, 0, 1003), 3);
    EXPECT_EQ(plat::send(button, Ev::User, iw::kMsgFindItemData, 0, 7), -1);
    plat::send(list, Ev::Control, plat::LB_SETCURSEL, 2, 0);
    lb->ShowList(true);
    EXPECT_NE(plat::send(button, Ev::User, iw::kMsgIsListShown, 0, 0), 0);
    plat::Rect b = plat::windowRect(button), p = plat::windowRect(lb->GetPopup());
    EXPECT_EQ(p.left, b.left);
    // The button is 100 pixels wide, so the list opens 200 wide from the same left edge.
    EXPECT_EQ(p.right - p.left, 2 * (b.right - b.left));
    // With entry 2 current the popup starts two entry heights, 2 * 16 = 32, above the button.
    EXPECT_EQ(p.top, b.top - 32) << "entries 2 and 1 above the button put entry 2 over it";
    EXPECT_EQ(p.bottom - p.top, 96);
    lb->ShowList(false);
    EXPECT_EQ(plat::send(button, Ev::User, iw::kMsgIsListShown, 0, 0), 0);
}

}  // namespace
}  // namespace fwtest
