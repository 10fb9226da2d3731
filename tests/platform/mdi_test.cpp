// The multiple-document interface: activation order, the window menu,
// Ctrl+F4 and Ctrl+F6, maximised children, plat-drawn captions and the
// default handling of frames and children.
#include "platform/mdi.h"

#include "platform/menu.h"
#include "window_support.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScrollBar>

namespace wintest {
namespace {

class Mdi : public Windows {
 protected:
  void SetUp() override {
    registerLogged("Logged");
    plat::WindowClass frameClass;
    frameClass.name = "MdiFrame";
    frameClass.proc = [this](Event& e) { return plat::mdi::defFrameProc(e, client); };
    ASSERT_TRUE(plat::registerClass(frameClass));
    plat::WindowClass docClass;
    docClass.name = "MdiDoc";
    docClass.style = plat::CS_DBLCLKS;
    docClass.backgroundBrush = plat::Brush::solid(plat::rgb(255, 255, 255));
    docClass.proc = [this](Event& e) -> intptr_t {
      log.add(e);
      if (e.kind == Ev::NcCreate) {
        auto* spec = reinterpret_cast<const plat::CreateSpec*>(e.lparam);
        innerParam = static_cast<const plat::mdi::CreateStruct*>(spec->param)->param;
      }
      return plat::mdi::defChildProc(e);
    };
    ASSERT_TRUE(plat::registerClass(docClass));
    frame = make("MdiFrame", plat::WS_POPUP | plat::WS_VISIBLE, {0, 0, 600, 400});
    menu = plat::createPopupMenu();
    plat::appendMenu(menu, plat::MF_STRING, 397, "&Cascade");
    plat::mdi::ClientCreateStruct ccs{menu, 347};
    client = plat::mdi::createClient(frame, plat::WS_VISIBLE | plat::WS_CLIPCHILDREN, 3244, ccs);
    ASSERT_NE(client, 0u);
    plat::activate(frame);
  }
  void TearDown() override {
    plat::destroyMenu(menu);
    Windows::TearDown();
  }
  WindowId doc(const std::string& title) {
    plat::mdi::CreateStruct cs;
    cs.cls = "MdiDoc";
    cs.title = title;
    cs.rect = {int32_t(plat::CW_USEDEFAULT), 0, 0, 0};
    cs.style = plat::WS_VISIBLE | plat::WS_MAXIMIZEBOX | plat::WS_MINIMIZEBOX;
    WindowId w = plat::mdi::create(client, cs);
    log.label(w, title);
    return w;
  }
  std::vector<std::string> menuTexts() {
    std::vector<std::string> out;
    for (int32_t i = 0; i < plat::menuItemCount(menu); ++i)
      out.push_back(plat::menuString(menu, uint32_t(i), plat::MF_BYPOSITION));
    return out;
  }

  WindowId frame = 0, client = 0;
  plat::MenuId menu = 0;
  void* innerParam = nullptr;
};

TEST_F(Mdi, ActivationTellsTheOldChildFirstThenTheNewOneAndGivesItTheFocus) {
  WindowId a = doc("a");
  EXPECT_EQ(plat::mdi::active(client), a);
  WindowId b = doc("b");
  EXPECT_EQ(plat::mdi::active(client), b);
  log.clear();
  plat::mdi::activate(client, a);
  std::vector<std::string> order;
  for (const Event& e : log.events)
    if (e.kind == Ev::MdiActivate) {
      order.push_back(std::string(e.window == a ? "a" : "b") + (e.wparam == b ? " from b" : "?") +
                      (WindowId(e.lparam) == a ? " to a" : "?"));
    }
  EXPECT_EQ(order, (std::vector<std::string>{"b from b to a", "a from b to a"}));
  EXPECT_EQ(plat::focus(), a);
  EXPECT_EQ(plat::mdi::topChild(client), a);
  // The child under a press becomes active.
  plat::send(b, Ev::MouseActivate, 0, frame, plat::makeLparam(plat::HTCLIENT, 0));
  EXPECT_EQ(plat::mdi::active(client), b);
}

TEST_F(Mdi, TheWindowMenuListsTheChildrenAndItsCommandsActivateThem) {
  WindowId a = doc("First");
  WindowId b = doc("Second");
  EXPECT_EQ(menuTexts(), (std::vector<std::string>{"&Cascade", "", "&1 First", "&2 Second"}));
  EXPECT_EQ(plat::menuState(menu, 348, 0) & plat::MF_CHECKED, plat::MF_CHECKED);
  plat::send(frame, Ev::Command, 347, plat::makeWparam(347, 0), 0);
  EXPECT_EQ(plat::mdi::active(client), a);
  plat::setText(a, "Renamed");
  EXPECT_EQ(menuTexts()[2], "&1 Renamed");
  // A title's ampersand is shown, not read as the item's mnemonic.
  plat::setText(a, "R&D && Co&");
  EXPECT_EQ(menuTexts()[2], "&1 R&&D &&&& Co&&");
  EXPECT_EQ(plat::text(a), "R&D && Co&") << "the title itself is kept";
  plat::setText(a, "Renamed");
  plat::mdi::destroy(client, a);
  EXPECT_EQ(plat::mdi::active(client), b) << "the next child takes over";
  EXPECT_EQ(menuTexts(), (std::vector<std::string>{"&Cascade", "", "&1 Second"}));
  plat::send(b, Ev::Close, 0, 0, 0);
  EXPECT_FALSE(plat::isWindow(b));
  EXPECT_EQ(menuTexts(), std::vector<std::string>{"&Cascade"});
  EXPECT_EQ(plat::mdi::active(client), 0u);
}

// Another menu's item may have an entry's id (the program's Listed Window
// command is 347, the first entry's id): choosing it switches no window,
// nor does a shortcut; choosing an entry, or sending its command without a
// menu, does.
TEST_F(Mdi, OnlyTheWindowMenusEntriesSwitchWindowsNotAnotherItemWithTheirId) {
  WindowId a = doc("First");
  WindowId b = doc("Second");
  plat::MenuId commands = plat::createPopupMenu();
  plat::appendMenu(commands, plat::MF_STRING, 347, "Listed &Window");
  // Tracks the menu, choosing its item after `downs` presses of Down; the
  // choice is sent to the frame as Command.
  auto choose = [this](plat::MenuId m, int downs) {
    plat::testing::repeatUntil([downs] {
      QWidget* popup = QApplication::activePopupWidget();
      if (!popup) return false;
      for (int i = 0; i <= downs; ++i) {
        QKeyEvent press(QEvent::KeyPress, i < downs ? Qt::Key_Down : Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(popup, &press);
      }
      return true;
    });
    EXPECT_EQ(plat::trackPopup(m, 0, {10, 10}, frame), 1u);
  };
  auto command = [](uint32_t id, uint32_t high) {
    Event e{0, Ev::Command, id, plat::makeWparam(id, high), 0, 0, {}};
    return e;
  };
  ASSERT_EQ(plat::mdi::active(client), b);

  choose(commands, 1);
  EXPECT_EQ(plat::menuOfChosenItem(347), commands);
  EXPECT_EQ(plat::mdi::active(client), b) << "another menu's item with the first entry's id";
  EXPECT_FALSE(plat::mdi::isListedCommand(client, command(347, 0)));

  choose(menu, 2);  // Cascade, then the first entry (the separator is passed over)
  EXPECT_EQ(plat::menuOfChosenItem(347), menu);
  EXPECT_EQ(plat::mdi::active(client), a) << "the window menu's entry";

  plat::send(frame, Ev::Command, 348, plat::makeWparam(348, 1), 0);
  EXPECT_EQ(plat::mdi::active(client), a) << "a shortcut is no entry";
  plat::send(frame, Ev::Command, 348, plat::makeWparam(348, 0), 0);
  EXPECT_EQ(plat::mdi::active(client), b) << "an entry's command sent without a menu";

  struct Case {
    const char* label;
    Event e;
    bool listed;
  };
  const Case cases[] = {
      {"first entry", command(347, 0), true},
      {"last possible entry", command(347 + plat::mdi::kMaxListed - 1, 0), true},
      {"past the entries", command(347 + plat::mdi::kMaxListed, 0), false},
      {"before the entries", command(346, 0), false},
      {"shortcut", command(347, 1), false},
      {"not a command", Event{0, Ev::SysCommand, 347, 347, 0, 0, {}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::mdi::isListedCommand(client, c.e), c.listed) << c.label;
  EXPECT_FALSE(plat::mdi::isListedCommand(frame, command(347, 0))) << "not a client";
  plat::destroyMenu(commands);
}

TEST_F(Mdi, CtrlF6CyclesAndCtrlF4Closes) {
  WindowId a = doc("a");
  WindowId b = doc("b");
  WindowId c = doc("c");
  ASSERT_EQ(plat::mdi::active(client), c);
  Event key;
  key.window = c;
  key.kind = Ev::KeyDown;
  key.wparam = plat::VK_F6;
  key.code = plat::VK_F6;
  // Without Ctrl nothing is taken.
  EXPECT_FALSE(plat::mdi::translateSysAccel(client, key));
  QTest::keyPress(plat::testing::clientWidget(c), Qt::Key_Control);
  drain();
  ASSERT_LT(plat::keyState(plat::VK_CONTROL), 0);
  EXPECT_TRUE(plat::mdi::translateSysAccel(client, key));
  EXPECT_EQ(plat::mdi::active(client), b);
  EXPECT_TRUE(plat::mdi::translateSysAccel(client, key));
  EXPECT_EQ(plat::mdi::active(client), a);
  key.wparam = key.code = plat::VK_F4;
  EXPECT_TRUE(plat::mdi::translateSysAccel(client, key));
  EXPECT_FALSE(plat::isWindow(a));
  EXPECT_NE(plat::mdi::active(client), 0u);
  QTest::keyRelease(plat::testing::clientWidget(plat::mdi::active(client)), Qt::Key_Control);
  drain();
  (void)c;
}

TEST_F(Mdi, AMaximisedChildFillsTheClientAndJoinsTheFrameTitle) {
  plat::setText(frame, "Frame");
  WindowId a = doc("Doc");
  EXPECT_EQ(plat::windowRect(a).top, plat::windowRect(client).top) << "a new child starts at the top left";
  plat::send(a, Ev::SysCommand, plat::SC_MAXIMIZE, plat::SC_MAXIMIZE, 0);
  bool maximized = false;
  EXPECT_EQ(plat::mdi::active(client, &maximized), a);
  EXPECT_TRUE(maximized);
  EXPECT_TRUE(plat::isZoomed(a));
  EXPECT_EQ(plat::clientRect(a), plat::clientRect(client));
  EXPECT_EQ(plat::text(frame), "Frame - [Doc]");
  // A child activated meanwhile takes the maximised state over.
  WindowId b = doc("Other");
  EXPECT_TRUE(plat::isZoomed(b));
  EXPECT_FALSE(plat::isZoomed(a));
  EXPECT_EQ(plat::text(frame), "Frame - [Other]");
  // The client's new size carries the maximised child along.
  plat::setPos(frame, plat::kZTop, {0, 0, 500, 300}, plat::SWP_NOZORDER);
  EXPECT_EQ(plat::clientRect(b), plat::clientRect(client));
  plat::send(b, Ev::SysCommand, plat::SC_RESTORE, plat::SC_RESTORE, 0);
  EXPECT_FALSE(plat::isZoomed(b));
  EXPECT_EQ(plat::text(frame), "Frame");
}

TEST_F(Mdi, TheCaptionIsDrawnAndAPressOnItsCloseBoxClosesTheChild) {
  WindowId a = doc("a");
  WindowId b = doc("Caption");
  ASSERT_EQ(plat::mdi::active(client), b);
  plat::Rect wr = plat::windowRect(b), cr = plat::clientRect(b);
  EXPECT_EQ(wr.height() - cr.height(), plat::sysMetric(plat::SM_CYCAPTION) + 2 * plat::sysMetric(plat::SM_CXFRAME));
  QWidget* outer = plat::testing::outerWidget(b);
  ASSERT_NE(outer, nullptr);
  QImage shot = outer->grab().toImage();
  int f = plat::sysMetric(plat::SM_CXFRAME);
  plat::Color active = plat::sysColor(plat::COLOR_ACTIVECAPTION);
  QRgb at = shot.pixel(f + 2, f + 2);
  EXPECT_EQ(qRed(at), plat::redOf(active));
  EXPECT_EQ(qBlue(at), plat::blueOf(active));
  // A press on the caption of the other child activates it.
  QTest::mouseClick(plat::testing::outerWidget(a), Qt::LeftButton, {}, QPoint(f + 10, f + 5));
  drain();
  EXPECT_EQ(plat::mdi::active(client), a);
  // The close box at the right of the caption.
  int h = plat::sysMetric(plat::SM_CYCAPTION);
  QPoint closeBox(plat::windowRect(a).width() - f - 2 - (h - 4) / 2, f + h / 2);
  QTest::mouseClick(plat::testing::outerWidget(a), Qt::LeftButton, {}, closeBox);
  drain();
  EXPECT_FALSE(plat::isWindow(a));
  EXPECT_EQ(plat::mdi::active(client), b);
}

// A left-button drag on a document window's frame, in window coordinates.
void frameDrag(WindowId w, QPoint from, QPoint to) {
  QWidget* outer = plat::testing::outerWidget(w);
  ASSERT_NE(outer, nullptr);
  auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(at), QPointF(outer->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(outer, &e);
  };
  mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  // The window has moved under the pointer: the release comes where it is.
  mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

Qt::CursorShape hoverShape(WindowId w, QPoint at) {
  QWidget* outer = plat::testing::outerWidget(w);
  QMouseEvent e(QEvent::MouseMove, QPointF(at), QPointF(outer->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                Qt::NoModifier);
  QApplication::sendEvent(outer, &e);
  return outer->cursor().shape();
}

TEST_F(Mdi, TheBorderSizesTheChildWithinItsLimitsAndShowsTheEdgeInTheCursor) {
  WindowId a = doc("a");
  plat::setPos(a, plat::kZTop, {20, 20, 320, 220}, plat::SWP_NOZORDER);
  int f = plat::sysMetric(plat::SM_CXFRAME);
  struct Edge {
    const char* name;
    QPoint at;  // in a 300 x 200 window
    Qt::CursorShape shape;
    QPoint by;
    plat::Rect after;
  } edges[] = {
      {"right", {300 - 2, 100}, Qt::SizeHorCursor, {30, 9}, {20, 20, 350, 220}},
      {"left", {1, 100}, Qt::SizeHorCursor, {-10, 9}, {10, 20, 320, 220}},
      {"bottom", {150, 200 - 1}, Qt::SizeVerCursor, {7, 25}, {20, 20, 320, 245}},
      {"top", {150, 1}, Qt::SizeVerCursor, {7, 5}, {20, 25, 320, 220}},
      {"bottom right", {300 - 1, 200 - 1}, Qt::SizeFDiagCursor, {-50, -40}, {20, 20, 270, 180}},
      {"top right corner along the side", {300 - 1, 10}, Qt::SizeBDiagCursor, {10, 10}, {20, 30, 330, 220}},
      {"bottom left", {1, 200 - 1}, Qt::SizeBDiagCursor, {5, 5}, {25, 20, 320, 225}},
      {"top left", {1, 1}, Qt::SizeFDiagCursor, {-5, -5}, {15, 15, 320, 220}},
  };
  for (const Edge& e : edges) {
    SCOPED_TRACE(e.name);
    plat::setPos(a, plat::kZTop, {20, 20, 320, 220}, plat::SWP_NOZORDER);
    EXPECT_EQ(hoverShape(a, e.at), e.shape);
    frameDrag(a, e.at, e.at + e.by);
    EXPECT_EQ(plat::windowRect(a), plat::offset(e.after, plat::windowRect(client).left, plat::windowRect(client).top));
  }
  // Inside the client area and on the caption the cursor is no sizing one.
  plat::setPos(a, plat::kZTop, {20, 20, 320, 220}, plat::SWP_NOZORDER);
  EXPECT_EQ(hoverShape(a, {150, f + 5}), Qt::ArrowCursor);
  // The size stops at the smallest the child takes, asked as sizing starts.
  log.clear();
  frameDrag(a, {300 - 1, 200 - 1}, {-400, -400});
  plat::Rect wr = plat::windowRect(a);
  EXPECT_EQ(wr.width(), plat::sysMetric(plat::SM_CXMINTRACK));
  EXPECT_EQ(wr.height(), plat::sysMetric(plat::SM_CYMINTRACK));
  EXPECT_EQ(plat::windowRect(a).left - plat::windowRect(client).left, 20) << "the far edges stay";
  bool asked = false;
  for (const Event& e : log.events) asked |= e.window == a && e.kind == Ev::GetMinMaxInfo;
  EXPECT_TRUE(asked);
  // A maximised child has no sizing border.
  plat::mdi::maximize(client, a);
  EXPECT_EQ(hoverShape(a, {1, 100}), Qt::ArrowCursor);
}

TEST_F(Mdi, AMinimisedChildIsACaptionAtTheBottomAndARestoreBringsItBack) {
  WindowId a = doc("a");
  WindowId b = doc("b");
  WindowId c = doc("c");
  plat::Rect before = plat::windowRect(c);
  ASSERT_EQ(plat::mdi::active(client), c);
  plat::send(c, Ev::SysCommand, plat::SC_MINIMIZE, plat::SC_MINIMIZE, 0);
  EXPECT_TRUE(plat::isIconic(c));
  EXPECT_EQ(plat::mdi::active(client), b) << "the activation passes to the topmost child that is no icon";
  plat::Rect cr = plat::windowRect(client), icon = plat::windowRect(c);
  int captionHeight = plat::sysMetric(plat::SM_CYCAPTION) + 2 * plat::sysMetric(plat::SM_CXFRAME);
  EXPECT_EQ(icon.height(), captionHeight);
  EXPECT_EQ(icon.left, cr.left);
  EXPECT_EQ(icon.bottom, cr.bottom);
  EXPECT_EQ(plat::clientRect(c).bottom, 0) << "an icon shows only its caption";
  bool sizedMinimized = false;
  for (const Event& e : log.events) sizedMinimized |= e.window == c && e.kind == Ev::Size && e.code == plat::SIZE_MINIMIZED;
  EXPECT_TRUE(sizedMinimized);
  // The next icon goes to its right.
  plat::send(a, Ev::SysCommand, plat::SC_MINIMIZE, plat::SC_MINIMIZE, 0);
  EXPECT_EQ(plat::windowRect(a).left, icon.right);
  EXPECT_EQ(plat::windowRect(a).bottom, cr.bottom);
  // A double click on the icon's caption restores it, activated, and the
  // other icon takes the first slot.
  QTest::mouseDClick(plat::testing::outerWidget(c), Qt::LeftButton, {}, QPoint(30, 8));
  drain();
  EXPECT_FALSE(plat::isIconic(c));
  EXPECT_EQ(plat::windowRect(c), before);
  EXPECT_EQ(plat::mdi::active(client), c);
  EXPECT_EQ(plat::windowRect(a).left, cr.left);
  // The window menu's entry restores an icon too.
  plat::send(frame, Ev::Command, 347, 347, 0);
  EXPECT_FALSE(plat::isIconic(a));
  EXPECT_EQ(plat::mdi::active(client), a);
  // The icons follow the bottom of the client as the frame is sized.
  plat::send(b, Ev::SysCommand, plat::SC_MINIMIZE, plat::SC_MINIMIZE, 0);
  plat::setPos(frame, plat::kZTop, {0, 0, 500, 300}, plat::SWP_NOZORDER);
  EXPECT_EQ(plat::windowRect(b).bottom, plat::windowRect(client).bottom);
  // The minimise box of a child's caption makes it an icon.
  int f = plat::sysMetric(plat::SM_CXFRAME), h = plat::sysMetric(plat::SM_CYCAPTION), box = h - 4;
  int minBoxX = plat::windowRect(a).width() - f - 2 - box - 2 * (box + 2) + box / 2;
  QTest::mouseClick(plat::testing::outerWidget(a), Qt::LeftButton, {}, QPoint(minBoxX, f + h / 2));
  drain();
  EXPECT_TRUE(plat::isIconic(a));
}

TEST_F(Mdi, AMinimisedMaximisedChildPassesTheMaximisedStateOn) {
  plat::setText(frame, "Frame");
  WindowId a = doc("a");
  WindowId b = doc("b");
  plat::mdi::maximize(client, b);
  plat::send(b, Ev::SysCommand, plat::SC_MINIMIZE, plat::SC_MINIMIZE, 0);
  bool maximized = false;
  EXPECT_EQ(plat::mdi::active(client, &maximized), a);
  EXPECT_TRUE(maximized);
  EXPECT_TRUE(plat::isZoomed(a));
  EXPECT_EQ(plat::text(frame), "Frame - [a]");
  EXPECT_TRUE(plat::isIconic(b));
}

TEST_F(Mdi, TheClientShowsScrollBarsOnlyWhileChildrenReachPastIt) {
  plat::destroy(client);
  plat::mdi::ClientCreateStruct ccs{menu, 347};
  client = plat::mdi::createClient(frame, plat::WS_VISIBLE | plat::WS_HSCROLL | plat::WS_VSCROLL, 3244, ccs);
  ASSERT_NE(client, 0u);
  auto bars = [&] { return plat::style(client) & (plat::WS_HSCROLL | plat::WS_VSCROLL); };
  EXPECT_EQ(bars(), 0u) << "an empty client shows no bar";
  EXPECT_EQ(plat::clientRect(client), plat::clientRect(frame));
  WindowId a = doc("a");
  plat::setPos(a, plat::kZTop, {10, 10, 200, 150}, plat::SWP_NOZORDER);
  EXPECT_EQ(bars(), 0u);
  // Past the right edge: the horizontal bar only.
  plat::Rect c = plat::clientRect(client);
  plat::setPos(a, plat::kZTop, {c.right - 50, 10, c.right + 100, 150}, plat::SWP_NOZORDER);
  EXPECT_EQ(bars(), plat::WS_HSCROLL);
  plat::ScrollInfo si;
  si.mask = plat::SIF_ALL;
  ASSERT_TRUE(plat::scrollInfo(client, plat::SB_HORZ, si));
  EXPECT_EQ(si.min, 0);
  EXPECT_EQ(si.max, c.right + 100 - 1);
  EXPECT_EQ(si.pos, 0);
  // Scrolling moves the children: a line step, then a page step stopped at
  // the far end, where the child lies inside and the bar goes.
  int left = plat::windowRect(a).left - plat::windowRect(client).left;
  int line = plat::sysMetric(plat::SM_CXVSCROLL);
  plat::send(client, Ev::HScroll, plat::SB_LINEDOWN, plat::SB_LINEDOWN, 0);
  EXPECT_EQ(plat::windowRect(a).left - plat::windowRect(client).left, left - line);
  ASSERT_TRUE(plat::scrollInfo(client, plat::SB_HORZ, si));
  EXPECT_EQ(si.max, c.right + 100 - line - 1);
  EXPECT_EQ(si.pos, 0);
  plat::send(client, Ev::HScroll, plat::SB_PAGEDOWN, plat::SB_PAGEDOWN, 0);
  EXPECT_EQ(plat::windowRect(a).left - plat::windowRect(client).left, left - 100);
  EXPECT_EQ(bars(), 0u);
  // Past the left edge the range reaches back to it.
  plat::setPos(a, plat::kZTop, {-60, 10, 100, 150}, plat::SWP_NOZORDER);
  ASSERT_TRUE(plat::scrollInfo(client, plat::SB_HORZ, si));
  EXPECT_EQ(si.min, -60);
  EXPECT_EQ(si.pos, 0);
  plat::send(client, Ev::HScroll, plat::SB_TOP, plat::SB_TOP, 0);
  EXPECT_EQ(plat::windowRect(a).left, plat::windowRect(client).left);
  // Moved back inside: no bar.
  plat::setPos(a, plat::kZTop, {10, 10, 200, 150}, plat::SWP_NOZORDER);
  EXPECT_EQ(bars(), 0u);
  // Below the bottom: the vertical bar; destroying the child removes it.
  plat::setPos(a, plat::kZTop, {10, c.bottom - 20, 200, c.bottom + 80}, plat::SWP_NOZORDER);
  EXPECT_EQ(bars(), plat::WS_VSCROLL);
  plat::mdi::destroy(client, a);
  EXPECT_EQ(bars(), 0u);
  // Icons stay above a bar that comes.
  WindowId icon = doc("icon");
  plat::mdi::minimize(client, icon);
  WindowId wide = doc("wide");
  plat::setPos(wide, plat::kZTop, {10, 10, c.right + 100, 100}, plat::SWP_NOZORDER);
  ASSERT_EQ(bars(), plat::WS_HSCROLL);
  EXPECT_EQ(plat::windowRect(icon).bottom, plat::windowRect(client).top + plat::clientRect(client).bottom);
  plat::mdi::destroy(client, wide);
  plat::mdi::destroy(client, icon);
  // A maximised child needs no bar.
  WindowId b = doc("b");
  plat::setPos(b, plat::kZTop, {c.right - 20, 0, c.right + 200, 100}, plat::SWP_NOZORDER);
  EXPECT_NE(bars(), 0u);
  plat::mdi::maximize(client, b);
  EXPECT_EQ(bars(), 0u);
}

// The window menu's arrangements, in a 600 x 400 client. Rectangles are
// window rectangles in the client's coordinates; children are made a, b,
// c ... so that the last one made is the topmost and active one.
class MdiArrange : public Mdi {
 protected:
  std::vector<WindowId> docs(size_t n) {
    std::vector<WindowId> out;
    for (size_t i = 0; i < n; ++i) out.push_back(doc(std::string(1, char('a' + i))));
    return out;
  }
  plat::Rect at(WindowId w) {
    plat::Rect c = plat::windowRect(client);
    return plat::offset(plat::windowRect(w), -c.left, -c.top);
  }
  std::vector<plat::Rect> rects(const std::vector<WindowId>& ws) {
    std::vector<plat::Rect> out;
    for (WindowId w : ws) out.push_back(at(w));
    return out;
  }
  static constexpr int32_t kIconHeight = 19 + 2 * 4;  // a caption and its frame
};

TEST_F(MdiArrange, TileMakesAGridFillingTheClientTopmostFirst) {
  ASSERT_EQ(plat::clientRect(client), (plat::Rect{0, 0, 600, 400}));
  using R = plat::Rect;
  struct Case {
    size_t n;
    uint32_t flags;
    std::vector<R> expected;  // for a, b, c ... (the last one made is the first cell)
  } cases[] = {
      {1, plat::MDITILE_VERTICAL, {{0, 0, 600, 400}}},
      {1, plat::MDITILE_HORIZONTAL, {{0, 0, 600, 400}}},
      {2, plat::MDITILE_VERTICAL, {{300, 0, 600, 400}, {0, 0, 300, 400}}},
      {2, plat::MDITILE_HORIZONTAL, {{0, 200, 600, 400}, {0, 0, 600, 200}}},
      {3, plat::MDITILE_VERTICAL, {{400, 0, 600, 400}, {200, 0, 400, 400}, {0, 0, 200, 400}}},
      {3, plat::MDITILE_HORIZONTAL, {{0, 266, 600, 400}, {0, 133, 600, 266}, {0, 0, 600, 133}}},
      // Two columns (rows): two windows, then the three left over.
      {5, plat::MDITILE_VERTICAL,
       {{300, 266, 600, 400}, {300, 133, 600, 266}, {300, 0, 600, 133}, {0, 200, 300, 400}, {0, 0, 300, 200}}},
      {5, plat::MDITILE_HORIZONTAL,
       {{400, 200, 600, 400}, {200, 200, 400, 400}, {0, 200, 200, 400}, {300, 0, 600, 200}, {0, 0, 300, 200}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.n << " windows, flags " << c.flags);
    std::vector<WindowId> ws = docs(c.n);
    WindowId topmost = ws.back();
    EXPECT_TRUE(plat::mdi::tile(client, c.flags));
    EXPECT_EQ(rects(ws), c.expected);
    EXPECT_EQ(plat::mdi::active(client), topmost) << "the activation stays";
    EXPECT_EQ(plat::mdi::topChild(client), topmost) << "the z-order stays";
    for (WindowId w : ws) plat::mdi::destroy(client, w);
  }
  EXPECT_FALSE(plat::mdi::tile(client, plat::MDITILE_VERTICAL)) << "nothing to arrange";
}

TEST_F(MdiArrange, CascadeStepsDownFromTheTopLeftBottomMostFirstAndStartsAgain) {
  // Three quarters of 600 x 400; each a caption and a frame width on.
  const int32_t step = 19 + 4;
  for (size_t n : {1u, 2u, 3u, 5u, 7u}) {
    SCOPED_TRACE(::testing::Message() << n << " windows");
    std::vector<WindowId> ws = docs(n);
    // Moved anywhere first, so that only the cascade puts them back.
    for (WindowId w : ws) plat::setPos(w, plat::kZTop, {7, 9, 107, 109}, plat::SWP_NOZORDER);
    EXPECT_TRUE(plat::mdi::cascade(client, plat::MDITILE_SKIPDISABLED));
    std::vector<plat::Rect> expected;
    // a is the bottom-most: it takes the first place. Five places fit
    // (100 pixels of height to spare); the sixth starts again at the top.
    for (size_t i = 0; i < n; ++i) {
      int32_t o = int32_t(i % 5) * step;
      expected.push_back({o, o, o + 450, o + 300});
    }
    EXPECT_EQ(rects(ws), expected);
    EXPECT_EQ(plat::mdi::active(client), ws.back());
    EXPECT_EQ(plat::mdi::topChild(client), ws.back());
    for (WindowId w : ws) plat::mdi::destroy(client, w);
  }
}

TEST_F(MdiArrange, IconsStayOutOfTheArrangementAndGoToTheirSlots) {
  std::vector<WindowId> ws = docs(3);
  WindowId a = ws[0], b = ws[1], c = ws[2];
  plat::mdi::minimize(client, b);
  // An icon moved by hand goes back to its slot.
  plat::setPos(b, plat::kZTop, {200, 50, 360, 50 + kIconHeight}, plat::SWP_NOZORDER);
  plat::Rect slot{0, 400 - kIconHeight, 160, 400};
  EXPECT_TRUE(plat::mdi::tile(client, plat::MDITILE_VERTICAL));
  EXPECT_EQ(at(b), slot);
  EXPECT_TRUE(plat::isIconic(b));
  // The windows share the area above the row of icons.
  EXPECT_EQ(at(c), (plat::Rect{0, 0, 300, 400 - kIconHeight}));
  EXPECT_EQ(at(a), (plat::Rect{300, 0, 600, 400 - kIconHeight}));
  plat::setPos(b, plat::kZTop, {200, 50, 360, 50 + kIconHeight}, plat::SWP_NOZORDER);
  EXPECT_TRUE(plat::mdi::cascade(client, 0));
  EXPECT_EQ(at(b), slot);
  const int32_t h = (400 - kIconHeight) * 3 / 4;
  EXPECT_EQ(at(a), (plat::Rect{0, 0, 450, h}));
  EXPECT_EQ(at(c), (plat::Rect{23, 23, 23 + 450, 23 + h}));
  // Arrange Icons alone: the icons only.
  plat::setPos(b, plat::kZTop, {200, 50, 360, 50 + kIconHeight}, plat::SWP_NOZORDER);
  plat::setPos(a, plat::kZTop, {5, 5, 105, 105}, plat::SWP_NOZORDER);
  EXPECT_TRUE(plat::mdi::arrangeIcons(client));
  EXPECT_EQ(at(b), slot);
  EXPECT_EQ(at(a), (plat::Rect{5, 5, 105, 105}));
  plat::mdi::restore(client, b);
  EXPECT_FALSE(plat::mdi::arrangeIcons(client)) << "no icon";
  // Icons only: nothing to lay out.
  for (WindowId w : ws) plat::mdi::minimize(client, w);
  EXPECT_FALSE(plat::mdi::tile(client, plat::MDITILE_HORIZONTAL));
  EXPECT_EQ(at(a), slot);
}

// The area above the icons: the whole client without icons, one row of
// icons' height less for each row, rows reaching up to the last icon that
// lives (a destroyed icon leaves its slot empty until the next
// arrangement). A new child at the default place is cascaded inside it.
TEST_F(MdiArrange, TheAreaAboveTheIconsHoldsNewChildrenAtTheDefaultPlace) {
  EXPECT_EQ(plat::mdi::areaAboveIcons(client), (plat::Rect{0, 0, 600, 400}));
  EXPECT_EQ(plat::mdi::areaAboveIcons(frame), plat::Rect{}) << "not a client";
  // Three icons fill a row of 600 pixels (160 each); the fourth starts the next.
  std::vector<WindowId> ws = docs(5);
  for (size_t i = 0; i < 4; ++i) plat::mdi::minimize(client, ws[i]);
  EXPECT_EQ(plat::mdi::areaAboveIcons(client), (plat::Rect{0, 0, 600, 400 - 2 * kIconHeight}));
  plat::mdi::destroy(client, ws[0]);
  EXPECT_EQ(plat::mdi::areaAboveIcons(client), (plat::Rect{0, 0, 600, 400 - 2 * kIconHeight}))
      << "the fourth icon is still in the second row";
  plat::mdi::destroy(client, ws[3]);
  EXPECT_EQ(plat::mdi::areaAboveIcons(client), (plat::Rect{0, 0, 600, 400 - kIconHeight}));
  WindowId fresh = doc("new");
  const plat::Rect placed = at(fresh);
  EXPECT_EQ(placed.width(), 450);
  EXPECT_EQ(placed.height(), (400 - kIconHeight) * 3 / 4);
  EXPECT_LE(placed.bottom, 400 - kIconHeight) << "the icons stay in sight";
  plat::mdi::restore(client, ws[1]);
  plat::mdi::restore(client, ws[2]);
  EXPECT_EQ(plat::mdi::areaAboveIcons(client), (plat::Rect{0, 0, 600, 400}));
}

TEST_F(MdiArrange, AMaximisedChildIsRestoredFirst) {
  plat::setText(frame, "Frame");
  std::vector<WindowId> ws = docs(2);
  plat::mdi::maximize(client, ws[1]);
  ASSERT_EQ(plat::text(frame), "Frame - [b]");
  EXPECT_TRUE(plat::mdi::tile(client, plat::MDITILE_HORIZONTAL));
  bool maximized = true;
  EXPECT_EQ(plat::mdi::active(client, &maximized), ws[1]);
  EXPECT_FALSE(maximized);
  EXPECT_FALSE(plat::isZoomed(ws[1]));
  EXPECT_EQ(plat::text(frame), "Frame");
  EXPECT_EQ(rects(ws), (std::vector<plat::Rect>{{0, 200, 600, 400}, {0, 0, 600, 200}}));
  plat::mdi::maximize(client, ws[0]);
  EXPECT_TRUE(plat::mdi::cascade(client, plat::MDITILE_SKIPDISABLED));
  EXPECT_FALSE(plat::isZoomed(ws[0]));
  EXPECT_EQ(rects(ws), (std::vector<plat::Rect>{{23, 23, 473, 323}, {0, 0, 450, 300}}));
}

TEST_F(MdiArrange, ADisabledChildStaysWhereItIsWhenAskedToBeSkipped) {
  std::vector<WindowId> ws = docs(3);
  plat::Rect kept{50, 60, 250, 200};
  plat::setPos(ws[1], plat::kZTop, kept, plat::SWP_NOZORDER);
  plat::enable(ws[1], false);
  EXPECT_TRUE(plat::mdi::tile(client, plat::MDITILE_VERTICAL | plat::MDITILE_SKIPDISABLED));
  EXPECT_EQ(rects(ws), (std::vector<plat::Rect>{{300, 0, 600, 400}, kept, {0, 0, 300, 400}}));
  EXPECT_TRUE(plat::mdi::cascade(client, plat::MDITILE_SKIPDISABLED));
  EXPECT_EQ(rects(ws), (std::vector<plat::Rect>{{0, 0, 450, 300}, kept, {23, 23, 473, 323}}));
  // Without the flag it is arranged with the others.
  EXPECT_TRUE(plat::mdi::tile(client, plat::MDITILE_VERTICAL));
  EXPECT_EQ(rects(ws), (std::vector<plat::Rect>{{400, 0, 600, 400}, {200, 0, 400, 400}, {0, 0, 200, 400}}));
  // A hidden child is left alone either way.
  plat::show(ws[0], plat::SW_HIDE);
  plat::Rect hidden = at(ws[0]);
  EXPECT_TRUE(plat::mdi::cascade(client, 0));
  EXPECT_EQ(at(ws[0]), hidden);
}

TEST_F(MdiArrange, ScrollBarsThatGoLeaveTheWholeClientToTheGrid) {
  plat::destroy(client);
  plat::mdi::ClientCreateStruct ccs{menu, 347};
  client = plat::mdi::createClient(frame, plat::WS_VISIBLE | plat::WS_HSCROLL | plat::WS_VSCROLL, 3244, ccs);
  ASSERT_NE(client, 0u);
  std::vector<WindowId> ws = docs(2);
  plat::setPos(ws[0], plat::kZTop, {400, 300, 900, 700}, plat::SWP_NOZORDER);
  ASSERT_EQ(plat::style(client) & (plat::WS_HSCROLL | plat::WS_VSCROLL), plat::WS_HSCROLL | plat::WS_VSCROLL);
  EXPECT_TRUE(plat::mdi::tile(client, plat::MDITILE_VERTICAL));
  EXPECT_EQ(plat::style(client) & (plat::WS_HSCROLL | plat::WS_VSCROLL), 0u);
  EXPECT_EQ(plat::clientRect(client), (plat::Rect{0, 0, 600, 400}));
  EXPECT_EQ(rects(ws), (std::vector<plat::Rect>{{300, 0, 600, 400}, {0, 0, 300, 400}}));
}

// How many pixels of a box (window coordinates) have the colour.
int pixelsOf(const QImage& shot, const plat::Rect& box, plat::Color c) {
  int n = 0;
  for (int y = box.top; y < box.bottom; ++y)
    for (int x = box.left; x < box.right; ++x) {
      QRgb p = shot.pixel(x, y);
      n += qRed(p) == plat::redOf(c) && qGreen(p) == plat::greenOf(c) && qBlue(p) == plat::blueOf(c);
    }
  return n;
}

TEST_F(Mdi, ChildrenGetBothBoxesAndWithAllChildStylesTheOneNotAskedForIsGrey) {
  int f = plat::sysMetric(plat::SM_CXFRAME), h = plat::sysMetric(plat::SM_CYCAPTION), box = h - 4;
  // The caption's boxes from the right: close, maximise, minimise.
  auto boxAt = [&](WindowId w, int i) {
    int right = plat::windowRect(w).width() - f - 2 - i * (box + 2);
    return plat::Rect{right - box, f + 2, right, f + 2 + box};
  };
  plat::Color ink = plat::sysColor(plat::COLOR_BTNTEXT), grey = plat::sysColor(plat::COLOR_GRAYTEXT);
  // A document window that asks for no box (a style of scroll bars only).
  plat::mdi::CreateStruct cs;
  cs.cls = "MdiDoc";
  cs.title = "plain";
  cs.rect = {10, 10, 310, 210};
  cs.style = plat::WS_VISIBLE | plat::WS_HSCROLL | plat::WS_VSCROLL;
  WindowId plain = plat::mdi::create(client, cs);
  ASSERT_NE(plain, 0u);
  EXPECT_EQ(plat::style(plain) & (plat::WS_MINIMIZEBOX | plat::WS_MAXIMIZEBOX),
            plat::WS_MINIMIZEBOX | plat::WS_MAXIMIZEBOX);
  QImage shot = plat::testing::outerWidget(plain)->grab().toImage();
  for (int i = 1; i <= 2; ++i) {
    EXPECT_GT(pixelsOf(shot, boxAt(plain, i), ink), 0) << "box " << i;
    EXPECT_EQ(pixelsOf(shot, boxAt(plain, i), grey), 0) << "box " << i;
  }
  plat::Rect minBox = boxAt(plain, 2);
  QTest::mouseClick(plat::testing::outerWidget(plain), Qt::LeftButton, {},
                    QPoint(minBox.left + box / 2, minBox.top + box / 2));
  drain();
  EXPECT_TRUE(plat::isIconic(plain));
  plat::mdi::destroy(client, plain);

  // A client whose children keep their own styles: a minimise box alone
  // comes with a grey maximise box, which does nothing.
  plat::destroy(client);
  plat::mdi::ClientCreateStruct ccs{menu, 347};
  client = plat::mdi::createClient(frame, plat::WS_VISIBLE | plat::MDIS_ALLCHILDSTYLES, 3244, ccs);
  ASSERT_NE(client, 0u);
  cs.title = "min only";
  cs.style = plat::WS_VISIBLE | plat::WS_MINIMIZEBOX;
  WindowId minOnly = plat::mdi::create(client, cs);
  ASSERT_NE(minOnly, 0u);
  EXPECT_EQ(plat::style(minOnly) & plat::WS_MAXIMIZEBOX, 0u);
  shot = plat::testing::outerWidget(minOnly)->grab().toImage();
  EXPECT_GT(pixelsOf(shot, boxAt(minOnly, 2), ink), 0) << "the minimise box";
  EXPECT_GT(pixelsOf(shot, boxAt(minOnly, 1), grey), 0) << "the grey maximise box";
  EXPECT_EQ(pixelsOf(shot, boxAt(minOnly, 1), ink), 0);
  plat::Rect maxBox = boxAt(minOnly, 1);
  QTest::mouseClick(plat::testing::outerWidget(minOnly), Qt::LeftButton, {},
                    QPoint(maxBox.left + box / 2, maxBox.top + box / 2));
  drain();
  EXPECT_FALSE(plat::isZoomed(minOnly));
  // Neither box asked for: only the close box.
  cs.title = "none";
  cs.style = plat::WS_VISIBLE;
  WindowId none = plat::mdi::create(client, cs);
  shot = plat::testing::outerWidget(none)->grab().toImage();
  for (int i = 1; i <= 2; ++i) {
    EXPECT_EQ(pixelsOf(shot, boxAt(none, i), ink), 0) << "box " << i;
    EXPECT_EQ(pixelsOf(shot, boxAt(none, i), grey), 0) << "box " << i;
  }
}

TEST_F(Mdi, AnIconShowsNoScrollBarsAndGetsThemBackWhenRestored) {
  plat::mdi::CreateStruct cs;
  cs.cls = "MdiDoc";
  cs.title = "bars";
  cs.rect = {10, 10, 310, 210};
  cs.style = plat::WS_VISIBLE | plat::WS_HSCROLL | plat::WS_VSCROLL;
  WindowId w = plat::mdi::create(client, cs);
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(plat::testing::scrollBar(w, plat::SB_HORZ)->isVisible());
  ASSERT_TRUE(plat::testing::scrollBar(w, plat::SB_VERT)->isVisible());
  plat::mdi::minimize(client, w);
  ASSERT_TRUE(plat::isIconic(w));
  EXPECT_FALSE(plat::testing::scrollBar(w, plat::SB_HORZ)->isVisible());
  EXPECT_FALSE(plat::testing::scrollBar(w, plat::SB_VERT)->isVisible());
  // The bottom border of the icon is the frame's face and its outline.
  QImage shot = plat::testing::outerWidget(w)->grab().toImage();
  int f = plat::sysMetric(plat::SM_CXFRAME);
  plat::Rect border{1, shot.height() - f, shot.width() - 1, shot.height() - 1};
  EXPECT_EQ(pixelsOf(shot, border, plat::sysColor(plat::COLOR_BTNFACE)), border.width() * border.height());
  plat::mdi::restore(client, w);
  EXPECT_TRUE(plat::testing::scrollBar(w, plat::SB_HORZ)->isVisible());
  EXPECT_TRUE(plat::testing::scrollBar(w, plat::SB_VERT)->isVisible());
  EXPECT_EQ(plat::clientRect(w).bottom, 200 - plat::sysMetric(plat::SM_CYCAPTION) - 2 * f -
                                            plat::sysMetric(plat::SM_CYHSCROLL));
}

TEST_F(Mdi, AMaximisedChildKeepsItsScrollBarsInsideTheClient) {
  plat::mdi::CreateStruct cs;
  cs.cls = "MdiDoc";
  cs.title = "bars";
  cs.rect = {10, 10, 310, 210};
  cs.style = plat::WS_VISIBLE | plat::WS_HSCROLL | plat::WS_VSCROLL;
  WindowId w = plat::mdi::create(client, cs);
  ASSERT_NE(w, 0u);
  plat::mdi::maximize(client, w);
  ASSERT_TRUE(plat::isZoomed(w));
  plat::Rect c = plat::clientRect(client);
  int bx = plat::sysMetric(plat::SM_CXVSCROLL), by = plat::sysMetric(plat::SM_CYHSCROLL);
  EXPECT_EQ(plat::clientRect(w), (plat::Rect{0, 0, c.width() - bx, c.height() - by}));
  plat::Point origin = plat::toScreen(w, {0, 0});
  EXPECT_EQ(origin, plat::toScreen(client, {0, 0})) << "the client areas start together";
  // The bars lie inside the client window, along its right and bottom edges.
  QWidget* outer = plat::testing::outerWidget(w);
  QScrollBar* h = plat::testing::scrollBar(w, plat::SB_HORZ);
  QScrollBar* v = plat::testing::scrollBar(w, plat::SB_VERT);
  ASSERT_TRUE(h && v);
  EXPECT_TRUE(h->isVisible());
  EXPECT_TRUE(v->isVisible());
  QPoint hAt = outer->mapTo(outer->parentWidget(), h->geometry().topLeft());
  QPoint vAt = outer->mapTo(outer->parentWidget(), v->geometry().topLeft());
  QWidget* area = plat::testing::clientWidget(client);
  QPoint base = area->mapTo(outer->parentWidget(), QPoint(0, 0));
  EXPECT_EQ(hAt - base, QPoint(0, c.height() - by));
  EXPECT_EQ(vAt - base, QPoint(c.width() - bx, 0));
}

TEST_F(Mdi, TheSystemMenuOfAChildNamesCtrlF4ToClose) {
  WindowId a = doc("a");
  auto closeText = [](WindowId w) {
    plat::MenuId m = plat::systemMenu(w, false);
    int32_t n = plat::menuItemCount(m);
    return n > 0 ? plat::menuString(m, uint32_t(n - 1), plat::MF_BYPOSITION) : std::string();
  };
  EXPECT_EQ(closeText(a), "&Close\tCtrl+F4");
  EXPECT_EQ(plat::menuItemId(plat::systemMenu(a, false), plat::menuItemCount(plat::systemMenu(a, false)) - 1),
            plat::SC_CLOSE);
  EXPECT_EQ(closeText(frame), "&Close\tAlt+F4");
}

TEST_F(Mdi, AMaximisedChildPutsItsIconAndBoxesOnTheFramesMenuBar) {
  plat::MenuId bar = plat::createMenu();
  plat::appendMenu(bar, plat::MF_POPUP, menu, "&Window");
  ASSERT_TRUE(plat::setMenu(frame, bar));
  auto* menuBar = plat::testing::outerWidget(frame)->findChild<QMenuBar*>();
  ASSERT_NE(menuBar, nullptr);
  WindowId a = doc("a");
  WindowId b = doc("b");
  EXPECT_EQ(menuBar->cornerWidget(Qt::TopLeftCorner), nullptr) << "nothing while no child is maximised";
  EXPECT_EQ(menuBar->cornerWidget(Qt::TopRightCorner), nullptr);
  plat::mdi::maximize(client, b);
  QWidget* icon = menuBar->cornerWidget(Qt::TopLeftCorner);
  QWidget* boxes = menuBar->cornerWidget(Qt::TopRightCorner);
  ASSERT_NE(icon, nullptr);
  ASSERT_NE(boxes, nullptr);
  EXPECT_TRUE(icon->isVisible());
  EXPECT_TRUE(boxes->isVisible());
  EXPECT_EQ(boxes->geometry().right(), menuBar->width() - 1) << "at the right end of the bar";
  EXPECT_LE(boxes->geometry().bottom(), menuBar->height());
  // Minimise, restore and close, from the left; their glyphs are drawn.
  int box = plat::sysMetric(plat::SM_CYMENU) - 4, top = (boxes->height() - box) / 2, width = boxes->width();
  auto centre = [=](int i) { return QPoint(width - 2 - box - (2 - i) * (box + 2) + box / 2, top + box / 2); };
  QImage shot = boxes->grab().toImage();
  plat::Color ink = plat::sysColor(plat::COLOR_BTNTEXT);
  for (int i = 0; i < 3; ++i) {
    plat::Rect r{centre(i).x() - box / 2, top, centre(i).x() - box / 2 + box, top + box};
    EXPECT_GT(pixelsOf(shot, r, ink), 0) << "box " << i;
  }
  // The restore box restores the child and the controls go.
  QTest::mouseClick(boxes, Qt::LeftButton, {}, centre(1));
  drain();
  EXPECT_FALSE(plat::isZoomed(b));
  EXPECT_EQ(menuBar->cornerWidget(Qt::TopLeftCorner), nullptr);
  EXPECT_EQ(menuBar->cornerWidget(Qt::TopRightCorner), nullptr);
  // The minimise box makes it an icon; the next child takes the maximised state.
  plat::mdi::maximize(client, b);
  QTest::mouseClick(menuBar->cornerWidget(Qt::TopRightCorner), Qt::LeftButton, {}, centre(0));
  drain();
  EXPECT_TRUE(plat::isIconic(b));
  EXPECT_TRUE(plat::isZoomed(a));
  // The icon opens the child's system menu.
  log.clear();
  QTest::mouseClick(menuBar->cornerWidget(Qt::TopLeftCorner), Qt::LeftButton, {}, QPoint(4, 4));
  Event e{};
  ASSERT_TRUE(plat::peekEvent(e, a, Ev::SysCommand, Ev::SysCommand, true));
  EXPECT_EQ(e.code, plat::SC_KEYMENU);
  EXPECT_EQ(e.lparam, ' ');
  // The close box closes the maximised child.
  QTest::mouseClick(menuBar->cornerWidget(Qt::TopRightCorner), Qt::LeftButton, {}, centre(2));
  drain();
  EXPECT_FALSE(plat::isWindow(a));
  // The icon left takes the maximised state over, and the controls stay
  // until it is restored.
  ASSERT_TRUE(plat::isZoomed(b));
  EXPECT_NE(menuBar->cornerWidget(Qt::TopRightCorner), nullptr);
  plat::mdi::restore(client, b);
  EXPECT_EQ(menuBar->cornerWidget(Qt::TopRightCorner), nullptr);
  // A menu bar set again while a child is maximised gets the controls too.
  plat::mdi::maximize(client, b);
  ASSERT_TRUE(plat::setMenu(frame, 0));
  ASSERT_TRUE(plat::setMenu(frame, bar));
  menuBar = plat::testing::outerWidget(frame)->findChild<QMenuBar*>();
  ASSERT_NE(menuBar, nullptr);
  EXPECT_NE(menuBar->cornerWidget(Qt::TopRightCorner), nullptr);
  ASSERT_TRUE(plat::setMenu(frame, 0));
  plat::mdi::restore(client, b);
  plat::removeMenu(bar, 0, plat::MF_BYPOSITION);  // the window menu stays the fixture's
  plat::destroyMenu(bar);
}

TEST_F(Mdi, WindowsCreatedWithTheMdiChildStyleUnderAClientAreItsChildren) {
  int marker = 0;
  plat::CreateSpec s;
  s.cls = "MdiDoc";
  s.text = "direct";
  s.style = plat::WS_VISIBLE | plat::WS_CAPTION;
  s.exStyle = plat::WS_EX_MDICHILD;
  s.parent = client;
  s.rect = {int32_t(plat::CW_USEDEFAULT), 0, 0, 0};
  s.param = &marker;
  WindowId w = plat::create(s);
  ASSERT_NE(w, 0u);
  EXPECT_EQ(plat::parent(w), client);
  EXPECT_EQ(plat::mdi::clientOf(w), client);
  EXPECT_EQ(innerParam, &marker) << "the caller's parameter comes in the MDICREATESTRUCT";
  EXPECT_EQ(plat::mdi::active(client), w);
}

}  // namespace
}  // namespace wintest
