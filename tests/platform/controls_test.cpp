// Standard controls: notifications sent (not posted) to the parent, control
// messages by number, owner drawing and colours landing in the control's
// pixels, subclasses seeing input first, superclasses, edits, combo boxes.
#include "dialog_support.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QLineEdit>
#include <QScrollBar>

namespace {

using namespace dlgtest;

// Template text that the fixture parses; the tests find controls by these ids, so a renumbered
// item has to be renumbered there too. Lists 10 and 19 are owner-drawn without a HASSTRINGS style,
// so their entries are plain values instead of text. The three combo boxes carry WS_VSCROLL on
// purpose: one test checks that no bar appears because of it. Dialog 301 pairs three edits with a
// button that can take the focus away from them.
const char* const kControls = R"(
dialog 300 "Controls" rect 0 0 220 160 style WS_POPUP|WS_CAPTION|WS_VISIBLE
  control 10 LISTBOX "" rect 5 5 100 50 style LBS_NOTIFY|LBS_OWNERDRAWFIXED|WS_VSCROLL|WS_TABSTOP
  control 11 LISTBOX "" rect 110 5 100 50 style LBS_NOTIFY|LBS_SORT|LBS_HASSTRINGS|WS_TABSTOP
  control 12 BUTTON "Push" rect 5 60 50 14 style WS_TABSTOP
  control 13 BUTTON "Check" rect 60 60 50 14 style BS_AUTOCHECKBOX|WS_TABSTOP
  control 14 BUTTON "" rect 115 60 50 14 style BS_OWNERDRAW
  control 15 EDIT "start" rect 5 80 100 12 style WS_TABSTOP|WS_BORDER|ES_AUTOHSCROLL
  control 16 COMBOBOX "" rect 110 80 100 80 style CBS_DROPDOWNLIST|CBS_HASSTRINGS|WS_VSCROLL|WS_TABSTOP
  control 17 COMBOBOX "" rect 110 100 100 80 style CBS_DROPDOWN|CBS_HASSTRINGS|WS_VSCROLL|WS_TABSTOP
  control 18 STATIC "Label" rect 5 100 50 10
  control 19 COMBOBOX "" rect 5 120 100 80 style CBS_DROPDOWNLIST|CBS_OWNERDRAWFIXED|WS_VSCROLL
  control 24 BUTTON "Tab" rect 60 100 40 14 style BS_AUTORADIOBUTTON|BS_PUSHLIKE
end
dialog 301 "Fields" rect 0 0 220 100 style WS_POPUP|WS_CAPTION|WS_VISIBLE
  control 20 EDIT "" rect 5 5 100 12 style WS_TABSTOP|WS_BORDER|ES_AUTOHSCROLL
  control 21 EDIT "" rect 5 20 100 12 style WS_TABSTOP|WS_BORDER|ES_AUTOHSCROLL|ES_NOHIDESEL
  control 22 EDIT "" rect 5 35 100 30 style WS_TABSTOP|WS_BORDER|ES_MULTILINE
  control 23 BUTTON "Push" rect 5 70 50 14 style WS_TABSTOP
end
)";

// Builds dialog 300 afresh for each test and records what it draws. The handlers are in place
// before createDialog runs, so measuring or drawing that happens during creation already finds
// them. Tests add their own handlers afterwards, and read the dialog's events from dlgLog and the
// owner-draw requests from draws.
class Controls : public Dialogs {
 protected:
  void SetUp() override {
    Dialogs::SetUp();
    // Gives 16 pixels to whichever control asks, so entry n of an owner-drawn list covers rows 16n
    // up to 16n + 16; entry 1, for example, runs from 16 to 32.
    dlgHandlers[Ev::MeasureItem] = [](Event& e) -> intptr_t {
      reinterpret_cast<plat::MeasureItemStruct*>(e.lparam)->itemHeight = 16;
      return 1;
    };
    // Keeps a copy of the request, because the structure behind lparam belongs to the sender.
    // Tests read the plain fields of the copy and leave its dc alone, which is meant for use
    // during the event. The blue fill is the colour the pixel checks look for.
    dlgHandlers[Ev::DrawItem] = [this](Event& e) -> intptr_t {
      auto* dis = reinterpret_cast<plat::DrawItemStruct*>(e.lparam);
      draws.push_back(*dis);
      dis->dc->fillRect(dis->rect, plat::Brush::solid(plat::rgb(0, 0, 255)));
      return 1;
    };
    dlg = plat::createDialog(res.dialog(300), 0, dialogProc(), 0);
    // A fatal failure in SetUp keeps the test body from running, so the tests can take dlg as
    // valid.
    ASSERT_NE(dlg, 0u);
    // Lets the events left over from creation run and then forgets them, so a test counts just
    // what it causes itself.
    drain();
    dlgLog.clear();
    draws.clear();
  }
  WindowId item(uint32_t id) { return plat::dlgItem(dlg, id); }
  // Sends a numbered control message and returns the control's answer directly, with no event loop
  // in between. Text and buffers travel as pointers cast to lparam.
  intptr_t msg(uint32_t id, uint32_t code, uintptr_t wparam = 0, intptr_t lparam = 0) {
    return plat::send(item(id), Ev::Control, code, wparam, lparam);
  }
  // The notifications (high words) the dialog got from one item.
  std::vector<uint32_t> notifications(uint32_t id) {
    // A Command event carries the item's id in code and the notification in the high word of
    // wparam. The result keeps the order of arrival and covers everything since dlgLog was last
    // cleared, so clear the log before a step whose exact list matters.
    std::vector<uint32_t> out;
    for (const Event& e : dlgLog.of(Ev::Command))
      if (e.code == id) out.push_back(plat::hiWord(e.wparam));
    return out;
  }
  // Reads the control's own image, not what its siblings or children show on top. The control must
  // already have an image, and x and y count from that image's corner.
  plat::Color pixel(WindowId w, int x, int y) { return colorAt(*plat::testing::backingImage(w), x, y); }
  // Delivers the click straight to the control's own client widget, whatever may lie over it; the
  // drain lets the effects finish before the caller checks them.
  void click(WindowId w, int x, int y) {
    QTest::mouseClick(client(w), Qt::LeftButton, {}, QPoint(x, y));
    drain();
  }

  Resources res{kControls};
  WindowId dlg = 0;
  // Owner-draw requests in order of arrival; cleared by a test before the repaint it wants to
  // count.
  std::vector<plat::DrawItemStruct> draws;
};

TEST_F(Controls, NotificationsAreSentNotPosted) {
  bool inside = true;
  dlgHandlers[Ev::Command] = [&](Event&) -> intptr_t {
    inside = true;
    return 1;
  };
  // Reset right before the click, so only a Command arriving during BM_CLICK can set it again.
  // Nothing drains the queue before the check, so a posted notification would leave the flag
  // false.
  inside = false;
  msg(12, plat::BM_CLICK);
  EXPECT_TRUE(inside) << "the click's Command arrived before BM_CLICK returned";
  EXPECT_EQ(notifications(12), (std::vector<uint32_t>{plat::BN_CLICKED}));
  msg(13, plat::BM_CLICK);
  EXPECT_EQ(msg(13, plat::BM_GETCHECK), plat::BST_CHECKED) << "an automatic check box toggles";
  Event waiting;
  // Looks for Command events alone and leaves the queue as it is. It covers both clicks above,
  // since neither was followed by a drain.
  EXPECT_FALSE(plat::peekEvent(waiting, dlg, Ev::Command, Ev::Command, false)) << "nothing was posted";

  dlgLog.clear();
  // Text set by the program notifies just as typing would, with EN_UPDATE ahead of EN_CHANGE.
  plat::setText(item(15), "typed");
  EXPECT_EQ(notifications(15), (std::vector<uint32_t>{plat::EN_UPDATE, plat::EN_CHANGE}));
  EXPECT_EQ(plat::text(item(15)), "typed");
}

TEST_F(Controls, ListBoxMessagesByNumber) {
  // Added out of order and in mixed case: sorted without regard to case they become Apple 0, fig
  // 1, pear 2, and the indexes below rest on that.
  const char* names[] = {"pear", "Apple", "fig"};
  for (const char* n : names) msg(11, plat::LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(n));
  EXPECT_EQ(msg(11, plat::LB_GETCOUNT), 3);
  char buffer[32] = {};
  msg(11, plat::LB_GETTEXT, 0, reinterpret_cast<intptr_t>(buffer));
  EXPECT_STREQ(buffer, "Apple") << "LBS_SORT ignores case";
  // A start of -1 searches from the first entry. "PE" finds pear at 2 as a prefix in another case,
  // while the exact search refuses "fi" although fig begins with it.
  EXPECT_EQ(msg(11, plat::LB_FINDSTRING, uintptr_t(-1), reinterpret_cast<intptr_t>("PE")), 2);
  EXPECT_EQ(msg(11, plat::LB_FINDSTRINGEXACT, uintptr_t(-1), reinterpret_cast<intptr_t>("fi")), plat::LB_ERR);
  EXPECT_EQ(msg(11, plat::LB_SETITEMDATA, 1, 99), 1);
  EXPECT_EQ(msg(11, plat::LB_GETITEMDATA, 1), 99);
  EXPECT_EQ(msg(11, plat::LB_GETCURSEL), plat::LB_ERR);
  EXPECT_EQ(msg(11, plat::LB_SETCURSEL, 2), 2);
  EXPECT_EQ(msg(11, plat::LB_GETCURSEL), 2);
  EXPECT_TRUE(notifications(11).empty()) << "LB_SETCURSEL does not notify";
  // The answer is the number of entries left. With Apple gone, pear moves from index 2 to 1 and
  // the selection follows it.
  EXPECT_EQ(msg(11, plat::LB_DELETESTRING, 0), 2);
  EXPECT_EQ(msg(11, plat::LB_GETCURSEL), 1) << "the selection moved with its entry";
  // No buffer is passed here, so the index has to be refused before any text is written.
  EXPECT_EQ(msg(11, plat::LB_GETTEXT, 7), plat::LB_ERR);
  // A click selects and tells the parent at once.
  click(item(11), 10, 2);
  EXPECT_EQ(msg(11, plat::LB_GETCURSEL), 0);
  EXPECT_EQ(notifications(11).back(), plat::LBN_SELCHANGE);
}

TEST_F(Controls, OwnerDrawnEntriesAndColoursLandInTheControl) {
  WindowId list = item(10);
  // The null Rect stands for the whole list, so the repaint covers every row in view.
  plat::invalidate(list, static_cast<const Rect*>(nullptr), true);
  drain();
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(draws[0].itemId, -1) << "an empty owner-drawn list still draws";
  EXPECT_EQ(draws[0].ctlType, plat::ODT_LISTBOX);
  EXPECT_EQ(draws[0].item, list);

  // The list keeps no strings, so the lparam is the entry's value and not a pointer; 2222 comes
  // back below as itemData of entry 1.
  msg(10, plat::LB_ADDSTRING, 0, 1111);
  msg(10, plat::LB_ADDSTRING, 0, 2222);
  // Lives in the test body because the handler returns its address: the brush must still exist
  // when the list paints with it.
  plat::Brush red = plat::Brush::solid(plat::rgb(255, 0, 0));
  dlgHandlers[Ev::CtlColor] = [&](Event& e) -> intptr_t {
    // The control's window comes in lparam. Returning 0 for the others leaves them their default
    // colours.
    if (WindowId(e.lparam) != list) return 0;
    EXPECT_EQ(e.code, plat::CTLCOLOR_LISTBOX);
    return reinterpret_cast<intptr_t>(&red);
  };
  draws.clear();
  plat::invalidate(list, static_cast<const Rect*>(nullptr), true);
  drain();
  // One request for each entry; the request with itemId -1 that the empty list made is gone.
  ASSERT_EQ(draws.size(), 2u) << "DrawItem comes from the list's paint";
  EXPECT_EQ(draws[1].itemId, 1);
  EXPECT_EQ(draws[1].itemData, 2222u);
  EXPECT_EQ(draws[1].rect, (Rect{0, 16, draws[1].rect.right, 32})) << "16 pixels high, as measured";
  // Row 20 lies in entry 1, which covers 16 to 31 and was filled blue. Row 40 is past the last
  // entry's end at 32, so the background brush shows there.
  EXPECT_EQ(pixel(list, 3, 20), plat::rgb(0, 0, 255)) << "the owner's pixels are the list's";
  EXPECT_EQ(pixel(list, 3, 40), plat::rgb(255, 0, 0)) << "below the entries: the parent's brush";

  // An owner-drawn button draws through DrawItem too.
  draws.clear();
  plat::invalidate(item(14), static_cast<const Rect*>(nullptr), true);
  drain();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].ctlType, plat::ODT_BUTTON);
  EXPECT_EQ(pixel(item(14), 2, 2), plat::rgb(0, 0, 255));
}

TEST_F(Controls, ASubclassSeesTheInputFirst) {
  WindowId edit = item(15);
  // The lambda holds system by reference and forwards to the procedure that setProc returns, so no
  // event may reach the edit until the assignment is complete. For the same reason the old
  // procedure is put back before the test's locals end.
  plat::WndProc system = plat::setProc(edit, [&](Event& e) -> intptr_t {
    // Digits only: other characters are swallowed.
    if (e.kind == Ev::Char && (e.wparam < '0' || e.wparam > '9')) return 0;
    return system(e);
  });
  plat::setText(edit, "");
  plat::setFocus(edit);
  // The X arrives as a Char outside '0' to '9' and is dropped, so 1, X, 2 leaves "12".
  for (Qt::Key k : {Qt::Key_1, Qt::Key_X, Qt::Key_2}) key(dlg, k);
  drain();
  EXPECT_EQ(plat::text(edit), "12");
  // The filter looks at Char events alone, so Left still moves the caret between 1 and 2, and the
  // 5 lands there: "152".
  key(dlg, Qt::Key_Left);
  key(dlg, Qt::Key_5);
  drain();
  EXPECT_EQ(plat::text(edit), "152") << "navigation keys reach the widget";
  uint32_t start = 0, end = 0;
  // An end of -1 means the end of the text, so the range reads back as 0 to 3. EM_GETSEL writes
  // through the two pointers given in wparam and lparam. Replacing that full selection leaves just
  // "9".
  plat::send(edit, Ev::Control, plat::EM_SETSEL, 0, -1);
  plat::send(edit, Ev::Control, plat::EM_GETSEL, reinterpret_cast<uintptr_t>(&start), reinterpret_cast<intptr_t>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 3u);
  plat::send(edit, Ev::Control, plat::EM_REPLACESEL, 0, reinterpret_cast<intptr_t>("9"));
  EXPECT_EQ(plat::text(edit), "9");
  plat::setProc(edit, system);
}

TEST_F(Controls, AComboBoxMadeWithAScrollBarStyleShowsNoBarOfItsOwn) {
  // One of each kind: a drop-down list, a combo box with an edit field, and an owner-drawn one.
  for (uint32_t id : {16u, 17u, 19u}) {
    WindowId combo = item(id);
    plat::invalidate(combo, static_cast<const Rect*>(nullptr), true);
    drain();
    Rect outer = plat::windowRect(combo), inner = plat::clientRect(combo);
    // A bar beside the client area would take its width from it, so equal widths show that no room
    // was set aside.
    EXPECT_EQ(inner.width(), outer.width()) << "control " << id << ": the client area is the whole box";
    QScrollBar* bar = plat::testing::scrollBar(combo, plat::SB_VERT);
    EXPECT_TRUE(!bar || bar->isHidden()) << "control " << id;
    // The right edge shows the box's own drawing (its button), nothing on top.
    QImage shown = plat::testing::outerWidget(combo)->grab().toImage();
    const QImage* own = plat::testing::backingImage(combo);
    ASSERT_NE(own, nullptr);
    int x = outer.width() - 3;
    // The loop stops at the shorter image. The mask drops the alpha byte, so only the colours are
    // compared.
    for (int y = 0; y < own->height() && y < shown.height(); ++y)
      ASSERT_EQ(shown.pixel(x, y) & 0xFFFFFFu, own->pixel(x, y) & 0xFFFFFFu) << "control " << id << " row " << y;
  }
}

TEST_F(Controls, ASwallowedPressOnTheComboArrowKeepsTheListShut) {
  WindowId combo = item(17);
  msg(17, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>("10"));
  msg(17, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>("20"));
  Rect client = plat::clientRect(combo);
  // Aims five pixels in from the right edge. The filter below takes presses from ten pixels
  // further left onwards: in a client area 150 wide the click is at 145 and the filter starts at
  // 135.
  int arrowX = client.right - 5, arrowY = client.height() / 2;
  bool swallow = true;
  int swallowed = 0;
  plat::WndProc system = plat::setProc(combo, [&](Event& e) -> intptr_t {
    // Returning 0 without calling system means the combo box never learns of the press, so it
    // cannot drop its list.
    if (swallow && e.kind == Ev::ButtonDown && plat::xOf(e.lparam) >= arrowX - 10) {
      ++swallowed;
      return 0;
    }
    return system(e);
  });
  click(combo, arrowX, arrowY);
  EXPECT_EQ(swallowed, 1);
  EXPECT_EQ(msg(17, plat::CB_GETDROPPEDSTATE), 0) << "the list stays shut";
  // The same click again with the filter open; that the list now drops shows the first click was
  // aimed at the arrow.
  swallow = false;
  click(combo, arrowX, arrowY);
  EXPECT_EQ(msg(17, plat::CB_GETDROPPEDSTATE), 1) << "passed on, the press drops the list";
  EXPECT_EQ(notifications(17).back(), plat::CBN_DROPDOWN);
  EXPECT_EQ(plat::children(combo).size(), 1u) << "the edit field is the combo box's first child";
  plat::setProc(combo, system);
}

TEST_F(Controls, ChoosingFromADroppedListNotifies) {
  WindowId combo = item(16);
  for (const char* s : {"one", "two", "three"}) msg(16, plat::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(s));
  // The focus is set before the log is cleared, so a notification about gaining it does not count
  // in the exact list below.
  plat::setFocus(combo);
  dlgLog.clear();
  msg(16, plat::CB_SHOWDROPDOWN, 1);
  ASSERT_EQ(msg(16, plat::CB_GETDROPPEDSTATE), 1);
  // The list pop-up holds the capture; a click on its second entry chooses.
  WindowId list = plat::capture();
  ASSERT_NE(list, 0u);
  // One and a half entry heights down is the middle of the second entry: with entries 16 high, y
  // is 24, inside rows 16 to 31.
  int h = int(msg(16, plat::CB_GETITEMHEIGHT, 0));
  QTest::mouseClick(client(list), Qt::LeftButton, {}, QPoint(5, h + h / 2));
  drain();
  EXPECT_EQ(msg(16, plat::CB_GETCURSEL), 1);
  EXPECT_EQ(plat::text(combo), "two");
  EXPECT_EQ(msg(16, plat::CB_GETDROPPEDSTATE), 0);
  EXPECT_EQ(notifications(16),
            (std::vector<uint32_t>{plat::CBN_DROPDOWN, plat::CBN_SELCHANGE, plat::CBN_SELENDOK, plat::CBN_CLOSEUP}));
  // The keyboard changes the selection while the list is shut.
  dlgLog.clear();
  // Down moves from "two" at 1 to "three" at 2. With no list open there is nothing to drop or
  // close, so CBN_SELCHANGE comes alone.
  key(dlg, Qt::Key_Down);
  drain();
  EXPECT_EQ(msg(16, plat::CB_GETCURSEL), 2);
  EXPECT_EQ(notifications(16), (std::vector<uint32_t>{plat::CBN_SELCHANGE}));
  dlgLog.clear();
  plat::setFocus(item(12));
  EXPECT_EQ(notifications(16), (std::vector<uint32_t>{plat::CBN_KILLFOCUS}));
}

TEST_F(Controls, ASuperclassReachesTheSystemProcedure) {
  plat::WindowClass info;
  // Starts from the system list box's own description, so the new class differs from it in name
  // and procedure only.
  ASSERT_TRUE(plat::classInfo("LISTBOX", info));
  // Taken before info.proc is replaced; the new procedure needs the system's one to forward to.
  plat::WndProc system = info.proc;
  int cleared = 0;
  info.name = "PLIXLISTBOX";
  info.proc = [&](Event& e) -> intptr_t {
    // The class answers this one number itself. The LB_RESETCONTENT it sends goes to the same
    // window and enters this procedure again, but as a Control event, so it passes on to system
    // and does not loop.
    if (e.kind == Ev::User && e.code == 1074) {
      ++cleared;
      return plat::send(e.window, Ev::Control, plat::LB_RESETCONTENT, 0, 0);
    }
    return system(e);
  };
  ASSERT_TRUE(plat::registerClass(info));
  plat::CreateSpec s;
  // Registered in capitals and asked for in small letters: class names are matched without regard
  // to case.
  s.cls = "plixlistbox";
  s.style = plat::WS_CHILD | plat::WS_VISIBLE | plat::LBS_HASSTRINGS;
  s.parent = dlg;
  s.rect = {0, 0, 80, 60};
  s.id = 40;
  WindowId w = plat::create(s);
  ASSERT_NE(w, 0u);
  plat::send(w, Ev::Control, plat::LB_ADDSTRING, 0, reinterpret_cast<intptr_t>("x"));
  EXPECT_EQ(plat::send(w, Ev::Control, plat::LB_GETCOUNT, 0, 0), 1);
  plat::send(w, Ev::User, 1074, 0, 0);
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(plat::send(w, Ev::Control, plat::LB_GETCOUNT, 0, 0), 0);
  // The window's procedure refers to locals of this test, so the window is destroyed while they
  // still exist.
  plat::destroy(w);
}

// A radio button drawn as a push button (a sheet's tab): the push button's
// raised face while clear, pressed in while checked, never a round mark.
TEST_F(Controls, APushLikeRadioButtonShowsAsAPushButtonPressedWhileChecked) {
  WindowId tab = item(24), push = item(12);
  drain();
  const QImage* clear = plat::testing::backingImage(tab);
  ASSERT_NE(clear, nullptr);
  // backingImage points at the control's live image, which later paints change; the comparison
  // needs a copy of the clear state.
  const QImage before = clear->copy();
  // The top left corner tells the kinds apart: a push button's frame reaches it, while a round
  // mark would leave the dialog colour there. Button 12 is never pressed in this test and serves
  // as the raised reference.
  EXPECT_EQ(pixel(tab, 0, 0), pixel(push, 0, 0)) << "the push button's frame";
  EXPECT_NE(pixel(tab, 0, 0), plat::sysColor(plat::COLOR_BTNFACE)) << "not the dialog colour round a radio mark";
  msg(24, plat::BM_SETCHECK, plat::BST_CHECKED);
  drain();
  const QImage after = plat::testing::backingImage(tab)->copy();
  EXPECT_NE(after, before) << "checked: pressed in";
  EXPECT_NE(pixel(tab, 0, 0), pixel(push, 0, 0)) << "the pressed frame is dark at the top left";
  msg(24, plat::BM_SETCHECK, plat::BST_UNCHECKED);
  drain();
  EXPECT_EQ(plat::testing::backingImage(tab)->copy(), before) << "cleared: raised again";
}

TEST_F(Controls, StaticAndButtonTextsDraw) {
  WindowId label = item(18);
  // The words are short enough to leave the label's right end empty, where the background is
  // checked below.
  plat::setText(label, "ABC");
  drain();
  const QImage* image = plat::testing::backingImage(label);
  ASSERT_NE(image, nullptr);
  // Counts pixels darker than grey 100 of 255, which stands for drawn text without depending on
  // the exact letter shapes.
  int dark = 0;
  for (int y = 0; y < image->height(); ++y)
    for (int x = 0; x < image->width(); ++x)
      if (qGray(image->pixel(x, y)) < 100) ++dark;
  EXPECT_GT(dark, 10) << "the text is drawn";
  EXPECT_EQ(pixel(label, image->width() - 2, 1), plat::sysColor(plat::COLOR_BTNFACE)) << "on the dialog colour";
}

// A disabled check box or radio button draws its label and its mark in the
// grey of disabled text, also when the parent sets a text colour of its
// own; an enabled one its label in the parent's colour, its mark black.
TEST_F(Controls, ADisabledCheckBoxDrawsItsLabelAndMarkGrey) {
  const plat::Color own = plat::rgb(0, 0, 160);
  dlgHandlers[Ev::CtlColor] = [&](Event& e) -> intptr_t {
    if (WindowId(e.lparam) != item(13)) return 0;
    // Sets just the text colour on the DC passed in wparam. Returning 0 supplies no brush, so the
    // background stays the dialog colour that the count below skips.
    reinterpret_cast<plat::DC*>(e.wparam)->setTextColor(own);
    return 0;
  };
  // The label's pixels: those that are neither the background nor the box.
  auto inked = [&](plat::Color want) {
    WindowId box = item(13);
    plat::invalidate(box, static_cast<const Rect*>(nullptr), true);
    drain();
    const QImage* image = plat::testing::backingImage(box);
    int want_ = 0, other = 0;
    for (int y = 0; y < image->height(); ++y)
      for (int x = 18; x < image->width(); ++x) {
        const plat::Color c = colorAt(*image, x, y);
        if (c == plat::sysColor(plat::COLOR_BTNFACE)) continue;
        (c == want ? want_ : other) += 1;
      }
    return std::pair<int, int>{want_, other};
  };
  const struct {
    const char* label;
    uint32_t style;
  } rows[] = {{"check box", plat::BS_AUTOCHECKBOX}, {"radio button", plat::BS_AUTORADIOBUTTON}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    // The low four bits hold the button's type; swapping them turns the same item into a radio
    // button and keeps its other style bits.
    plat::setWindowLong(item(13), plat::GWL_STYLE, intptr_t((plat::style(item(13)) & ~0xFu) | row.style));
    plat::enable(item(13), true);
    auto [ownInk, otherInk] = inked(own);
    EXPECT_GT(ownInk, 10) << "enabled: the parent's text colour";
    plat::enable(item(13), false);
    auto [grey, notGrey] = inked(plat::sysColor(plat::COLOR_GRAYTEXT));
    EXPECT_GT(grey, 10) << "disabled: the grey of disabled text";
    auto [stillOwn, rest] = inked(own);
    EXPECT_EQ(stillOwn, 0) << "no pixel of the enabled colour is left";
    (void)otherInk;
    (void)notGrey;
    (void)rest;
    // The mark: black while enabled, grey while disabled.
    msg(13, plat::BM_SETCHECK, plat::BST_CHECKED);
    // Columns 2 to 10 lie inside the mark and clear of the label, which is counted from column 18
    // on.
    const auto markPixels = [&](plat::Color want) {
      WindowId box = item(13);
      plat::invalidate(box, static_cast<const Rect*>(nullptr), true);
      drain();
      const QImage* image = plat::testing::backingImage(box);
      int n = 0;
      for (int y = 0; y < image->height(); ++y)
        for (int x = 2; x < 11; ++x) n += colorAt(*image, x, y) == want;
      return n;
    };
    const plat::Color black = plat::sysColor(plat::COLOR_WINDOWTEXT);
    // The item is still disabled from the label check above; BM_SETCHECK sets the mark all the
    // same.
    EXPECT_EQ(markPixels(black), 0) << "disabled: no black mark";
    EXPECT_GT(markPixels(plat::sysColor(plat::COLOR_GRAYTEXT)), 4) << "disabled: a grey mark";
    plat::enable(item(13), true);
    EXPECT_GT(markPixels(black), 4) << "enabled: a black mark";
    // Clears the mark so that the next row starts unchecked.
    msg(13, plat::BM_SETCHECK, plat::BST_UNCHECKED);
  }
  plat::enable(item(13), true);
}

TEST_F(Controls, AnOwnerDrawnComboBoxDrawsItsFieldThroughItsParent) {
  WindowId combo = item(19);
  plat::invalidate(combo, static_cast<const Rect*>(nullptr), true);
  drain();
  ASSERT_FALSE(draws.empty());
  // A repaint may bring more than one request, so the last one is taken as the field's.
  EXPECT_EQ(draws.back().ctlType, plat::ODT_COMBOBOX);
  EXPECT_EQ(draws.back().itemId, -1) << "no selection yet";
  EXPECT_NE(draws.back().itemState & plat::ODS_COMBOBOXEDIT, 0u);
  // Index -1 asks for the height of the field instead of a list entry; 16 is the fixture's answer
  // to MeasureItem.
  EXPECT_EQ(plat::send(combo, Ev::Control, plat::CB_GETITEMHEIGHT, uintptr_t(-1), 0), 16) << "measured for item -1";
  // Without CBS_HASSTRINGS the 42 is the entry's value, and once entry 0 is selected the field's
  // request carries it.
  plat::send(combo, Ev::Control, plat::CB_ADDSTRING, 0, 42);
  plat::send(combo, Ev::Control, plat::CB_SETCURSEL, 0, 0);
  draws.clear();
  plat::invalidate(combo, static_cast<const Rect*>(nullptr), true);
  drain();
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(draws.back().itemId, 0);
  EXPECT_EQ(draws.back().itemData, 42u);
  plat::Rect field = draws.back().rect;
  EXPECT_EQ(pixel(combo, field.left + 1, field.top + 1), plat::rgb(0, 0, 255));
}

}  // namespace

namespace {

// Siblings that overlap: a group box listed first (on top, as the first
// item of a template is), a button inside it, and two buttons overlapping
// each other. Each owner-drawn button paints its own colour.
const char* const kOverlapping = R"(
dialog 310 "Overlapping" rect 0 0 200 120 style WS_POPUP|WS_VISIBLE
  control 20 BUTTON "Options" rect 5 5 150 90 style BS_GROUPBOX
  control 21 BUTTON "" rect 15 25 40 20 style BS_OWNERDRAW
  control 22 BUTTON "" rect 70 25 40 20 style BS_OWNERDRAW
  control 23 BUTTON "" rect 90 35 40 20 style BS_OWNERDRAW
end
)";

// Opens dialog 310 and offers its tests two views of it: the composed picture and the widget a
// real click would reach. Positions are given relative to an item, so the tests need not know how
// dialog units turn into pixels.
class Overlapping : public Dialogs {
 protected:
  void SetUp() override {
    Dialogs::SetUp();
    dlgHandlers[Ev::DrawItem] = [](Event& e) -> intptr_t {
      auto* dis = reinterpret_cast<plat::DrawItemStruct*>(e.lparam);
      // Tells the buttons apart by control id; an id other than 21 or 22 gets kLower, which in
      // this dialog means 23.
      plat::Color c = dis->ctlId == 21 ? kInside : dis->ctlId == 22 ? kUpper : kLower;
      dis->dc->fillRect(dis->rect, plat::Brush::solid(c));
      return 1;
    };
    dlg = plat::createDialog(res.dialog(310), 0, dialogProc(), 0);
    ASSERT_NE(dlg, 0u);
    drain();
    dlgLog.clear();
  }
  // A point of an item's window in the dialog's client area.
  plat::Point at(uint32_t id, int dx, int dy) {
    // The item's rectangle is in screen coordinates, so the screen position of the dialog's client
    // corner is taken off: left 130, origin 100 and dx 10 give x 40.
    Rect r = plat::windowRect(plat::dlgItem(dlg, id));
    plat::Point origin = plat::toScreen(dlg, {0, 0});
    return {r.left - origin.x + dx, r.top - origin.y + dy};
  }
  // What the dialog shows, its children composed on it.
  QImage composed() { return client(dlg)->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  plat::Color shownAt(plat::Point p) { return colorAt(composed(), p.x, p.y); }
  // A click where the user would click: Qt's routing picks the widget.
  void clickAt(plat::Point p) {
    QWidget* top = client(dlg);
    // childAt gives the topmost child at the point, or null over bare dialog, which then takes the
    // click itself. The point is mapped into the target's coordinates because mouseClick expects
    // them.
    QWidget* hit = top->childAt(p.x, p.y);
    QWidget* target = hit ? hit : top;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(top, QPoint(p.x, p.y)));
    drain();
  }

  // Static constants, so the DrawItem lambda can name them without capturing anything.
  static constexpr plat::Color kInside = plat::rgb(0, 0, 255);
  static constexpr plat::Color kUpper = plat::rgb(255, 0, 0);
  static constexpr plat::Color kLower = plat::rgb(0, 160, 0);
  Resources res{kOverlapping};
  WindowId dlg = 0;
};

TEST_F(Overlapping, TheFirstItemIsOnTopAndAGroupBoxHidesNothing) {
  Rect upper = plat::windowRect(plat::dlgItem(dlg, 22)), lower = plat::windowRect(plat::dlgItem(dlg, 23));
  // Guards the cases below: if a layout change pulled the buttons apart, the overlap case would
  // prove nothing.
  ASSERT_FALSE(plat::intersect(upper, lower).empty()) << "the two buttons overlap";
  struct Case {
    const char* label;
    plat::Point p;
    plat::Color shown;
    uint32_t clicked;  // 0: no item
  } cases[] = {
      {"a button inside the group box", at(21, 10, 10), kInside, 21},
      {"where two buttons overlap, the first listed", at(23, 2, 2), kUpper, 22},
      {"the later button where the first does not cover it", at(23, 30, 15), kLower, 23},
      {"inside the group box on no item: the dialog", at(20, 20, 110), plat::sysColor(plat::COLOR_BTNFACE), 0},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(shownAt(k.p), k.shown) << k.label;
    // Cleared for each case, so commandIds holds the commands of this one click; a click on bare
    // dialog must leave it empty.
    dlgLog.clear();
    clickAt(k.p);
    EXPECT_EQ(commandIds(), k.clicked ? std::vector<uint32_t>{k.clicked} : std::vector<uint32_t>{}) << k.label;
  }
  // The group box still shows its frame and label.
  EXPECT_EQ(shownAt(at(20, 0, 60)), plat::sysColor(plat::COLOR_BTNSHADOW)) << "the etched frame's outer line";
  // Start of a 30 by 12 pixel patch over the beginning of the caption "Options"; a single dark
  // pixel in it is enough.
  plat::Point label = at(20, 9, 1);
  QImage shown = composed();
  bool dark = false;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 30; ++x) dark = dark || qGray(shown.pixel(label.x + x, label.y + y)) < 100;
  EXPECT_TRUE(dark) << "the label's text shows";
}

// What the screen shows of a dialog first shown equals what it shows when
// shown again: a group box listed first covers the items inside it, so it
// must have its shape (frame and label only) before anything inside paints.
// Here an item paints at once as the dialog appears (as one that takes the
// focus does), ahead of the box, and an editable combo box's field (a line
// edit Qt draws itself) has its text from before the dialog was shown.
const char* const kFirstShow = R"(
dialog 311 "First show" rect 0 0 200 120 style WS_POPUP|WS_CAPTION
  control 20 BUTTON "Options" rect 5 5 150 90 style WS_CHILD|WS_VISIBLE|BS_GROUPBOX
  control 21 BUTTON "" rect 15 25 40 20 style WS_CHILD|WS_VISIBLE|BS_OWNERDRAW
  control 24 COMBOBOX "" rect 15 55 80 60 style WS_CHILD|WS_VISIBLE|CBS_DROPDOWN
end
)";

// Reuses the parent's colours, handler and position helpers on a dialog that starts hidden, so a
// test controls the moment of the first show.
class FirstShow : public Overlapping {
 protected:
  // The dialog's client area as the screen shows it (Qt's backing store,
  // not a fresh rendering of the widgets).
  QImage onScreen() {
    drain();
    QWidget* outer = plat::testing::outerWidget(dlg);
    QWidget* inner = client(dlg);
    // Where the client area begins inside the outer widget; the grab starts there and so leaves
    // out caption and frame.
    QPoint o = inner->mapTo(outer, QPoint(0, 0));
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen->grabWindow(outer->winId(), o.x(), o.y(), inner->width(), inner->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  }
  // update paints the given item at once, before the drain in onScreen lets the rest paint. That
  // order puts the item ahead of the group box.
  void showAndPaint(WindowId first) {
    plat::show(dlg, plat::SW_SHOW);
    plat::update(first);
  }
};

TEST_F(FirstShow, AGroupBoxHidesNothingBeforeItsFirstPaint) {
  Resources res311{kFirstShow};
  // SetUp has already opened dialog 310. Replacing dlg makes at(), client() and onScreen() work on
  // the new dialog.
  plat::destroy(dlg);
  dlg = plat::createDialog(res311.dialog(311), 0, dialogProc(), 0);
  ASSERT_NE(dlg, 0u);
  WindowId owner = plat::dlgItem(dlg, 21), combo = plat::dlgItem(dlg, 24);
  plat::setText(combo, "Printer default");
  ASSERT_FALSE(plat::isVisible(dlg));
  showAndPaint(owner);
  const QImage first = onScreen();
  // Hides and repeats the very same steps; by now the widgets have painted once, so this picture
  // is the reference for the first.
  plat::show(dlg, plat::SW_HIDE);
  drain();
  showAndPaint(owner);
  const QImage second = onScreen();
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(colorAt(first, at(21, 10, 10).x, at(21, 10, 10).y), kInside) << "the item painted before the box";
  // The field's text shows: dark pixels inside the combo box's field.
  plat::Point field = at(24, 4, 3);
  int dark = 0;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 60; ++x) dark += qGray(first.pixel(field.x + x, field.y + y)) < 100;
  EXPECT_GT(dark, 10) << "the combo box's text shows on the first show";
  // Sizes are compared first because the loop below reads the second image at the first one's
  // coordinates.
  ASSERT_EQ(first.size(), second.size());
  int differ = 0;
  for (int y = 0; y < first.height(); ++y)
    for (int x = 0; x < first.width(); ++x) differ += first.pixel(x, y) != second.pixel(x, y);
  EXPECT_EQ(differ, 0) << "pixels that differ between the first and the second show";
}

// A field keeps its selection when the focus leaves it, and hides it
// unless it has ES_NOHIDESEL: the highlight shows only in the field with
// the focus. A selection set while the field has no focus stays hidden until
// it gets the focus, and an unfocused field replaces the selection it keeps.
TEST_F(Controls, AFieldHidesItsSelectionWithoutTheFocusUnlessItKeepsItShown) {
  // Opened beside the fixture's dialog 300, which stays open; this test destroys its own dialog at
  // the end.
  WindowId fields = plat::createDialog(res.dialog(301), 0, dialogProc(), 0);
  ASSERT_NE(fields, 0u);
  drain();
  WindowId button = plat::dlgItem(fields, 23);
  // Drains first, so a repaint still waiting after a focus or selection change is in the picture.
  auto shot = [&](WindowId w) {
    drain();
    return plat::testing::outerWidget(w)->grab().toImage();
  };
  // The pixels that differ from the field as it shows without a selection.
  auto marked = [&](WindowId w, const QImage& plain) {
    // Assumes both pictures are of the same field at the same size, since plain is read at the new
    // picture's coordinates.
    QImage now = shot(w);
    int count = 0;
    for (int y = 0; y < now.height(); ++y)
      for (int x = 0; x < now.width(); ++x) count += now.pixel(x, y) != plain.pixel(x, y);
    return count;
  };
  auto selection = [&](WindowId w) {
    uint32_t start = 0, end = 0;
    plat::send(w, Ev::Control, plat::EM_GETSEL, reinterpret_cast<uintptr_t>(&start), reinterpret_cast<intptr_t>(&end));
    return std::pair{start, end};
  };
  struct Case {
    uint32_t id;
    bool keptInSight;
  };
  // A plain field, one with ES_NOHIDESEL, and a multi-line one that must hide its selection like
  // the first.
  for (const Case& c : {Case{20, false}, Case{21, true}, Case{22, false}}) {
    SCOPED_TRACE(::testing::Message() << "field " << c.id);
    WindowId field = plat::dlgItem(fields, c.id);
    plat::setText(field, "selected words");
    // The reference picture is taken with the focus on the button and an empty selection, so
    // neither a caret nor a highlight is in it.
    plat::setFocus(button);
    plat::send(field, Ev::Control, plat::EM_SETSEL, 0, 0);
    const QImage plain = shot(field);
    plat::setFocus(field);
    plat::send(field, Ev::Control, plat::EM_SETSEL, 0, -1);
    const int shown = marked(field, plain);
    EXPECT_GT(shown, 100) << "the focused field shows its selection";
    plat::setFocus(button);
    // "selected words" has 14 characters, so selecting to -1 reads back as 0 to 14 even while
    // nothing is highlighted.
    EXPECT_EQ(selection(field), (std::pair{0u, 14u})) << "the selection stays";
    const int unfocused = marked(field, plain);
    if (c.keptInSight) {
      EXPECT_GT(unfocused, 100) << "ES_NOHIDESEL keeps it in sight";
    } else {
      EXPECT_EQ(unfocused, 0) << "hidden without the focus";
    }
    plat::setFocus(field);
    EXPECT_GT(marked(field, plain), 100) << "back with the focus";
    // Selected while the focus is elsewhere.
    plat::setFocus(button);
    // Covers "selected", the first 8 of the 14 characters, which is why the visible case below
    // asks for 50 changed pixels and not 100.
    plat::send(field, Ev::Control, plat::EM_SETSEL, 0, 8);
    EXPECT_EQ(selection(field), (std::pair{0u, 8u}));
    const int selectedElsewhere = marked(field, plain);
    if (c.keptInSight) {
      EXPECT_GT(selectedElsewhere, 50) << "selected without the focus";
    } else {
      EXPECT_EQ(selectedElsewhere, 0) << "selected without the focus";
    }
    // The field has no focus here and may show no highlight, yet the kept range 0 to 8 is what
    // gets replaced: "selected words" becomes "chosen words".
    plat::send(field, Ev::Control, plat::EM_REPLACESEL, 0, reinterpret_cast<intptr_t>("chosen"));
    EXPECT_EQ(plat::text(field), "chosen words");
  }
  plat::destroy(fields);
  drain();
}

}  // namespace
