// Tooltips (tracking ones placed exactly, texts asked for with
// TTN_GETDISPINFO, relayed ones shown after their delay) and tree views.
#include "dialog_support.h"

#include <cstring>
#include <string>
#include <algorithm>

namespace {

using namespace dlgtest;

// Fixture with an owner pop-up and a tooltip window made for it. The owner's Notify handler
// answers each TTN_GETDISPINFO with "Hello" and records the id of the tool asked about, so a test
// reads from asked whether the tip needed its owner for the text, and for which tool.
class Tooltips : public Dialogs {
 protected:
  void SetUp() override {
    Dialogs::SetUp();
    owner = popup({0, 0, 200, 200});
    tip = make("tooltips_class32", plat::WS_POPUP | plat::TTS_ALWAYSTIP, {0, 0, 0, 0}, owner, 0, plat::WS_EX_TOPMOST);
    ASSERT_NE(tip, 0u);
    handlers[Ev::Notify] = [this](Event& e) -> intptr_t {
      auto* h = reinterpret_cast<plat::NotifyHeader*>(e.lparam);
      if (h->code == plat::TTN_GETDISPINFO) {
        asked.push_back(uint32_t(h->id));
        auto* info = reinterpret_cast<plat::TtDispInfo*>(e.lparam);
        // Copies six bytes, the terminator included, into the structure that the sender passed in
        // lparam; the answer travels back through that buffer and not through the return value.
        std::strcpy(info->buffer, "Hello");
      }
      return 0;
    };
  }
  // Control messages go out as Ev::Control with the message number in code. Structures travel as a
  // pointer in lparam, so they have to live until the send returns.
  intptr_t msg(uint32_t code, uintptr_t wparam, intptr_t lparam) { return plat::send(tip, Ev::Control, code, wparam, lparam); }

  WindowId owner = 0, tip = 0;
  std::vector<uint32_t> asked;
};

TEST_F(Tooltips, ATrackingTipIsPlacedExactlyWithTheTextOfItsOwner) {
  plat::ToolInfo ti;
  ti.flags = plat::TTF_TRACK | plat::TTF_ABSOLUTE;
  ti.window = owner;
  ti.id = 7;
  // The callback marker takes the place of a text, so the tip has to ask the owner window for one.
  // The id 7 set above is what must turn up in asked.
  ti.text = plat::kTextCallback;
  ASSERT_EQ(msg(plat::TTM_ADDTOOL, 0, reinterpret_cast<intptr_t>(&ti)), 1);
  // The position is set before the tip is activated, so the tip already stands at 123, 45 when it
  // is first checked. x goes in the low half of lparam and y in the high half.
  msg(plat::TTM_TRACKPOSITION, 0, plat::makeLparam(123, 45));
  msg(plat::TTM_TRACKACTIVATE, 1, reinterpret_cast<intptr_t>(&ti));
  EXPECT_TRUE(plat::isVisible(tip));
  Rect r = plat::windowRect(tip);
  EXPECT_EQ(r.left, 123);
  EXPECT_EQ(r.top, 45);
  // One entry, not only the right id: adding the tool, placing it and activating it must together
  // ask the owner a single time.
  EXPECT_EQ(asked, (std::vector<uint32_t>{7})) << "the text came from TTN_GETDISPINFO (-520)";
  drain();
  const QImage* image = plat::testing::backingImage(tip);
  ASSERT_NE(image, nullptr);
  // Counts dark pixels, those with a gray value below 100, as a sign of drawn text without
  // depending on a font. The loop leaves out the first and last columns, so a dark line down
  // either side adds nothing.
  int ink = 0;
  for (int y = 0; y < image->height(); ++y)
    for (int x = 1; x < image->width() - 1; ++x)
      if (qGray(image->pixel(x, y)) < 100) ++ink;
  EXPECT_GT(ink, 10) << "the text is drawn";
  // A tip that is already showing moves at once on a new position; no second TTM_TRACKACTIVATE is
  // sent.
  msg(plat::TTM_TRACKPOSITION, 0, plat::makeLparam(300, 60));
  EXPECT_EQ(plat::windowRect(tip).left, 300);
  EXPECT_EQ(plat::windowRect(tip).top, 60);
  // The same message with 0 in wparam ends the tracking and hides the tip.
  msg(plat::TTM_TRACKACTIVATE, 0, reinterpret_cast<intptr_t>(&ti));
  EXPECT_FALSE(plat::isVisible(tip));
}

TEST_F(Tooltips, ARelayedToolShowsAfterItsDelayAndAClickHidesIt) {
  plat::ToolInfo ti;
  ti.window = owner;
  ti.id = 3;
  // The tool covers 10 to 60 across and 10 to 40 down in the owner. The point 20, 20 used below
  // lies inside it, and 150, 150 lies outside.
  ti.rect = {10, 10, 60, 40};
  ti.text = "Tip";
  msg(plat::TTM_ADDTOOL, 0, reinterpret_cast<intptr_t>(&ti));
  // A delay of 20 milliseconds keeps the test short and is the measure for the longer wait at its
  // end.
  msg(plat::TTM_SETDELAYTIME, plat::TTDT_INITIAL, 20);
  EXPECT_EQ(msg(plat::TTM_GETTOOLCOUNT, 0, 0), 1);
  // The mouse event is built by hand and handed to the tip by pointer, the way an owner relays its
  // own input; no real mouse movement is needed.
  Event move{owner, Ev::MouseMove, 0, 0, plat::makeLparam(20, 20), 0, {}};
  msg(plat::TTM_RELAYEVENT, 0, reinterpret_cast<intptr_t>(&move));
  EXPECT_FALSE(plat::isVisible(tip)) << "not before the delay";
  EXPECT_TRUE(runUntil([&] { return plat::isVisible(tip); }));
  EXPECT_TRUE(asked.empty()) << "a text of its own";
  Event press{owner, Ev::ButtonDown, plat::VK_LBUTTON, plat::MK_LBUTTON, plat::makeLparam(20, 20), 0, {}};
  msg(plat::TTM_RELAYEVENT, 0, reinterpret_cast<intptr_t>(&press));
  EXPECT_FALSE(plat::isVisible(tip));
  // The click has hidden the tip, so this move tests whether a point outside the rectangle starts
  // the delay again.
  Event away{owner, Ev::MouseMove, 0, 0, plat::makeLparam(150, 150), 0, {}};
  msg(plat::TTM_RELAYEVENT, 0, reinterpret_cast<intptr_t>(&away));
  // Waits 60 milliseconds, three times the initial delay. Without the wait the next check would
  // pass even if a tip were about to appear.
  QTest::qWait(60);
  drain();
  EXPECT_FALSE(plat::isVisible(tip)) << "outside every tool";
}

// Fixture with a tree view in a pop-up. The parent's Notify handler keeps each notification code
// in the order it came, and for TVN_SELCHANGED also the param of the newly selected item. Tests
// clear codes before the step they look at, while selectedParams keeps growing, which is why a
// later check looks at its last entry.
class TreeViews : public Dialogs {
 protected:
  void SetUp() override {
    Dialogs::SetUp();
    parentWindow = popup({0, 0, 300, 300});
    tree = make("SysTreeView32",
                plat::WS_CHILD | plat::WS_VISIBLE | plat::WS_VSCROLL | plat::TVS_HASBUTTONS | plat::TVS_HASLINES |
                    plat::TVS_LINESATROOT | plat::TVS_SHOWSELALWAYS,
                {0, 0, 200, 200}, parentWindow, 77);
    ASSERT_NE(tree, 0u);
    handlers[Ev::Notify] = [this](Event& e) -> intptr_t {
      auto* h = reinterpret_cast<plat::NotifyHeader*>(e.lparam);
      codes.push_back(h->code);
      // The cast to NmTreeView is made only after the code has been checked, because lparam is
      // known at first only to start with a NotifyHeader.
      if (h->code == plat::TVN_SELCHANGED) selectedParams.push_back(reinterpret_cast<plat::NmTreeView*>(e.lparam)->newItem.param);
      return 0;
    };
  }
  // Adds an item and returns its handle, or 0 on failure. The param is the caller's own number for
  // the item; the tests use it to tell items apart when they read them back.
  plat::TreeItem insert(plat::TreeItem parentItem, const char* text, intptr_t param, plat::TreeItem after = plat::TVI_LAST) {
    plat::TvInsert in;
    in.parent = parentItem;
    in.after = after;
    in.item.mask = plat::TVIF_TEXT | plat::TVIF_PARAM;
    in.item.text = text;
    in.item.param = param;
    return plat::TreeItem(msg(plat::TVM_INSERTITEM, 0, reinterpret_cast<intptr_t>(&in)));
  }
  intptr_t msg(uint32_t code, uintptr_t wparam, intptr_t lparam) {
    return plat::send(tree, Ev::Control, code, wparam, lparam);
  }
  // Walks the tree: how names the relation and from is the item to start at. The relations that
  // need no start, such as the root and the caret, are asked with 0, and a result of 0 means there
  // is no such item.
  plat::TreeItem next(uint32_t how, plat::TreeItem from) { return plat::TreeItem(msg(plat::TVM_GETNEXTITEM, how, intptr_t(from))); }

  WindowId parentWindow = 0, tree = 0;
  std::vector<int32_t> codes;
  std::vector<intptr_t> selectedParams;
};

TEST_F(TreeViews, ItemsWalkSelectAndExpand) {
  // The items are inserted out of their final order on purpose. Beta comes first and Alpha is
  // sorted in before it; A2 comes first and A1 is put ahead of it. The tree then reads Alpha with
  // A1 and A2 below it, followed by Beta.
  plat::TreeItem b = insert(plat::TVI_ROOT, "Beta", 2);
  plat::TreeItem a = insert(plat::TVI_ROOT, "Alpha", 1, plat::TVI_SORT);
  plat::TreeItem a2 = insert(a, "A2", 12);
  plat::TreeItem a1 = insert(a, "A1", 11, plat::TVI_FIRST);
  ASSERT_TRUE(a && b && a1 && a2);
  EXPECT_EQ(msg(plat::TVM_GETCOUNT, 0, 0), 4);
  EXPECT_EQ(next(plat::TVGN_ROOT, 0), a) << "sorted before Beta";
  EXPECT_EQ(next(plat::TVGN_NEXT, a), b);
  EXPECT_EQ(next(plat::TVGN_PREVIOUS, b), a);
  EXPECT_EQ(next(plat::TVGN_CHILD, a), a1);
  EXPECT_EQ(next(plat::TVGN_PARENT, a2), a);
  EXPECT_EQ(next(plat::TVGN_NEXTVISIBLE, a), b) << "collapsed";
  plat::TvItem item;
  // The mask names the fields that TVM_GETITEM is to fill in.
  item.mask = plat::TVIF_TEXT | plat::TVIF_PARAM | plat::TVIF_IMAGE | plat::TVIF_CHILDREN;
  item.item = a;
  ASSERT_EQ(msg(plat::TVM_GETITEM, 0, reinterpret_cast<intptr_t>(&item)), 1);
  EXPECT_EQ(item.text, "Alpha");
  EXPECT_EQ(item.param, 1);
  EXPECT_EQ(item.image, -1) << "no image of its own";
  // This is a flag and not a count: Alpha has two children and still answers 1.
  EXPECT_EQ(item.children, 1);

  // A2 sits under the collapsed Alpha, so selecting it has to open Alpha as well. The exact list
  // of codes below shows that neither the four inserts nor this opening sent a notification of
  // their own.
  ASSERT_EQ(msg(plat::TVM_SELECTITEM, plat::TVGN_CARET, intptr_t(a2)), 1);
  EXPECT_EQ(codes, (std::vector<int32_t>{plat::TVN_SELCHANGING, plat::TVN_SELCHANGED}));
  EXPECT_EQ(selectedParams, (std::vector<intptr_t>{12}));
  EXPECT_EQ(next(plat::TVGN_CARET, 0), a2);
  EXPECT_EQ(next(plat::TVGN_NEXTVISIBLE, a), a1) << "selecting expanded the parent";

  // A click on Beta's label selects it; the keyboard moves on.
  drain();
  // From here codes holds only what the click and the keys cause, which the search for the
  // expanding pair further down relies on.
  codes.clear();
  plat::TvItemRect where;
  where.item = b;
  // With 1 in wparam the rectangle is that of the label alone, so a click 3 pixels in from its
  // corner lands on the text and not on the button or the lines.
  ASSERT_EQ(msg(plat::TVM_GETITEMRECT, 1, reinterpret_cast<intptr_t>(&where)), 1);
  plat::setFocus(tree);
  QTest::mouseClick(client(tree), Qt::LeftButton, {}, QPoint(where.rect.left + 3, where.rect.top + 3));
  drain();
  EXPECT_EQ(next(plat::TVGN_CARET, 0), b);
  EXPECT_EQ(selectedParams.back(), 2);
  // With Alpha open the visible rows are Alpha, A1, A2 and Beta, so Up from Beta arrives at A2 and
  // not at Alpha.
  key(tree, Qt::Key_Up);
  drain();
  EXPECT_EQ(next(plat::TVGN_CARET, 0), a2);
  key(tree, Qt::Key_Left);
  drain();
  EXPECT_EQ(next(plat::TVGN_CARET, 0), a) << "left goes to the parent";
  key(tree, Qt::Key_Left);
  drain();
  EXPECT_EQ(next(plat::TVGN_NEXTVISIBLE, a), b) << "then collapses it";
  // Looks for TVN_ITEMEXPANDING directly followed by TVN_ITEMEXPANDED. Alpha was open already when
  // codes was cleared, so the pair comes from the collapse: both directions use the same two
  // codes. Writing the bound as i + 1 keeps the loop from wrapping round when codes is empty.
  bool expandingFirst = false;
  for (size_t i = 0; i + 1 < codes.size(); ++i)
    if (codes[i] == plat::TVN_ITEMEXPANDING && codes[i + 1] == plat::TVN_ITEMEXPANDED) expandingFirst = true;
  EXPECT_TRUE(expandingFirst);

  codes.clear();
  // Alpha goes together with A1 and A2, which leaves only Beta out of four. The caret was on
  // Alpha, and it ends up on no item instead of moving to Beta.
  ASSERT_EQ(msg(plat::TVM_DELETEITEM, 0, intptr_t(a)), 1);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), plat::TVN_DELETEITEM), 3) << "the item and its children";
  EXPECT_EQ(msg(plat::TVM_GETCOUNT, 0, 0), 1);
  EXPECT_EQ(next(plat::TVGN_CARET, 0), 0u);
}

// The tree list: cells after the label by column, several selected rows
// with Control- and Shift-clicks, each change notified.
TEST_F(TreeViews, TreeListCellsAndSeveralSelectedRows) {
  plat::TvColumns columns;
  // A column starts where the widths before it end: column 1 at 60, column 2 at 60 + 30 = 90. The
  // last width takes no part in either sum.
  columns.widths = {60, 30, -1};
  ASSERT_EQ(msg(plat::TVM_SETCOLUMNS, 0, reinterpret_cast<intptr_t>(&columns)), 1);
  EXPECT_EQ(msg(plat::TVM_GETCOLUMNX, 1, 0), 60);
  EXPECT_EQ(msg(plat::TVM_GETCOLUMNX, 2, 0), 90);
  msg(plat::TVM_SETMULTISELECT, 1, 0);
  std::vector<plat::TreeItem> rows;
  // Each param equals the row's index, so the lists that selected() returns read as row numbers.
  // The temporary string lives until the whole insert call has returned.
  for (intptr_t i = 0; i < 4; ++i) rows.push_back(insert(plat::TVI_ROOT, ("R" + std::to_string(i)).c_str(), i));
  plat::TvCell cell;
  cell.item = rows[1];
  cell.column = 2;
  cell.text = "date";
  ASSERT_EQ(msg(plat::TVM_SETCELLTEXT, 0, reinterpret_cast<intptr_t>(&cell)), 1);
  plat::TvCell back;
  back.item = rows[1];
  back.column = 2;
  ASSERT_EQ(msg(plat::TVM_GETCELLTEXT, 0, reinterpret_cast<intptr_t>(&back)), 1);
  EXPECT_EQ(back.text, "date");
  // The structure still holds "date" from the read before, so an empty text here shows that the
  // call overwrites the field for a cell without one.
  back.column = 1;
  msg(plat::TVM_GETCELLTEXT, 0, reinterpret_cast<intptr_t>(&back));
  EXPECT_EQ(back.text, "") << "a cell never set";
  back.item = 0;
  EXPECT_EQ(msg(plat::TVM_GETCELLTEXT, 0, reinterpret_cast<intptr_t>(&back)), 0) << "no such item";

  // Lists the params of the selected rows in row order, whatever the order of the clicks, by
  // asking each item for its state bit. It queries every handle in rows, so rows may hold only
  // living items.
  auto selected = [&] {
    std::vector<intptr_t> out;
    for (plat::TreeItem r : rows) {
      plat::TvItem item;
      item.mask = plat::TVIF_STATE | plat::TVIF_PARAM;
      item.item = r;
      msg(plat::TVM_GETITEM, 0, reinterpret_cast<intptr_t>(&item));
      if (item.state & plat::TVIS_SELECTED) out.push_back(item.param);
    }
    return out;
  };
  // Clicks a row's label with the given modifier keys. The rectangle is fetched anew for each
  // click, and a failed assertion leaves only this lambda, not the test around it.
  auto click = [&](plat::TreeItem r, Qt::KeyboardModifiers mods) {
    plat::TvItemRect where;
    where.item = r;
    ASSERT_EQ(msg(plat::TVM_GETITEMRECT, 1, reinterpret_cast<intptr_t>(&where)), 1);
    QTest::mouseClick(client(tree), Qt::LeftButton, mods, QPoint(where.rect.left + 3, where.rect.top + 3));
    drain();
  };
  plat::setFocus(tree);
  codes.clear();
  // A plain click on row 0 sets the start of the range and Shift on row 3 fills in 0 to 3. Control
  // on row 1 takes that row out, and a plain click on row 2 drops all the others.
  click(rows[0], {});
  click(rows[3], Qt::ShiftModifier);
  EXPECT_EQ(selected(), (std::vector<intptr_t>{0, 1, 2, 3}));
  click(rows[1], Qt::ControlModifier);
  EXPECT_EQ(selected(), (std::vector<intptr_t>{0, 2, 3}));
  EXPECT_EQ(msg(plat::TVM_GETSELECTEDCOUNT, 0, 0), 3);
  click(rows[2], {});
  EXPECT_EQ(selected(), (std::vector<intptr_t>{2}));
  // One notification for each of the four clicks, although the Shift-click alone changed three
  // rows.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), plat::TVN_SELCHANGED), 4);
  // TVM_SETITEM sets and clears the selected state of a row.
  plat::TvItem set;
  set.mask = plat::TVIF_STATE;
  set.item = rows[0];
  // stateMask names the bits to change and state gives their new values. Row 2 stays selected, so
  // setting the bit on one row does not clear the others as a plain click does.
  set.stateMask = plat::TVIS_SELECTED;
  set.state = plat::TVIS_SELECTED;
  msg(plat::TVM_SETITEM, 0, reinterpret_cast<intptr_t>(&set));
  EXPECT_EQ(selected(), (std::vector<intptr_t>{0, 2}));
  // Deleting a selected row must also take it out of the count, which goes from 2 to 1.
  msg(plat::TVM_DELETEITEM, 0, intptr_t(rows[2]));
  rows.erase(rows.begin() + 2);
  EXPECT_EQ(msg(plat::TVM_GETSELECTEDCOUNT, 0, 0), 1);
}

}  // namespace
