// Window classes, creation and destruction order, ids, procedures and their
// chains, properties and window words.
#include "window_support.h"

#include <QWidget>

namespace {

using namespace wintest;
using plat::CreateSpec;
using plat::Point;
using plat::Rect;
using Strings = std::vector<std::string>;

// Fixture whose windows belong to a class that logs each event it gets. A test puts functions into
// handlers, by kind of event, to look at a step or to answer it, and then compares the log with
// the expected order. The log is cleared before the step under test so that creating the windows
// does not show up in it.
class Lifecycle : public Windows {
 protected:
  void SetUp() override { registerLogged("Logged"); }
};

TEST_F(Lifecycle, CreationDeliversItsEventsBeforeReturning) {
  int marker = 7;
  CreateSpec s;
  s.cls = "LOGGED";  // class names ignore case
  // Rectangles hold edges and not sizes: 330 - 30 = 300 wide and 240 - 40 = 200 high, the numbers
  // that Size must carry.
  s.rect = {30, 40, 330, 240};
  s.param = &marker;
  void* seenAtCreate = nullptr;
  handlers[Ev::Create] = [&](Event& e) {
    // During Create, lparam points to the CreateSpec; its param is the caller's pointer passed
    // through untouched.
    seenAtCreate = reinterpret_cast<const CreateSpec*>(e.lparam)->param;
    return intptr_t(0);
  };
  WindowId w = plat::create(s);
  ASSERT_NE(w, 0u);
  EXPECT_EQ(log.names(), (Strings{"GetMinMaxInfo", "NcCreate", "Create", "Size", "Move"}))
      << "a top-level window learns its limits before NcCreate reaches its procedure";
  EXPECT_EQ(seenAtCreate, &marker) << "Create carries the caller's parameter";
  Event size = log.of(Ev::Size).at(0);
  EXPECT_EQ(plat::xOf(size.lparam), 300);
  EXPECT_EQ(plat::yOf(size.lparam), 200);
  EXPECT_EQ(plat::clientRect(w), (Rect{0, 0, 300, 200}));

  log.clear();
  WindowId child = childOf(w, {5, 6, 55, 46}, 12);
  EXPECT_EQ(log.names(), (Strings{"NcCreate", "Create", "Size", "Move", "ShowWindow"}))
      << "child windows are not asked for their limits; WS_VISIBLE shows them";
  Event move = log.of(Ev::Move).at(0);
  EXPECT_EQ(plat::pointOf(move.lparam), (plat::Point{5, 6})) << "Move gives the origin in the parent's client area";
  EXPECT_EQ(plat::child(w, 12), child);
  EXPECT_EQ(plat::parent(child), w);
  EXPECT_EQ(plat::topLevel(child), w);
}

TEST_F(Lifecycle, FailedCreationLeavesNoWindow) {
  // Each case refuses one step of the creation. Destroy comes only if Create was delivered,
  // whereas NcDestroy ends both cases.
  struct Case {
    const char* label;
    Ev refuse;
    intptr_t answer;
    Strings events;
  } cases[] = {
      {"NcCreate answers 0", Ev::NcCreate, 0, {"NcCreate", "NcDestroy"}},
      {"Create answers -1", Ev::Create, -1, {"NcCreate", "Create", "Destroy", "NcDestroy"}},
  };
  for (const Case& c : cases) {
    log.clear();
    // The refusal of the case before must go, or the second case would stop at NcCreate again.
    handlers.clear();
    handlers[c.refuse] = [&](Event&) { return c.answer; };
    WindowId last = 0;
    // The failed creation returns 0, so the last event is the only place where the test can learn
    // the id that the window had.
    handlers[Ev::NcDestroy] = [&](Event& e) {
      last = e.window;
      return intptr_t(0);
    };
    EXPECT_EQ(popup({0, 0, 50, 50}), 0u) << c.label;
    EXPECT_EQ(log.names(), c.events) << c.label;
    EXPECT_FALSE(plat::isWindow(last)) << c.label;
    EXPECT_TRUE(plat::topLevels().empty()) << c.label;
  }
  // An unknown class fails with 0 as well.
  EXPECT_EQ(plat::create(CreateSpec{"NoSuchClass", "", plat::WS_POPUP, 0, 0, {0, 0, 1, 1}, 0, nullptr}), 0u);
}

TEST_F(Lifecycle, DestroyGoesToParentsFirstAndNcDestroyToChildrenFirst) {
  WindowId top = popup({0, 0, 200, 200});
  WindowId a = childOf(top, {0, 0, 50, 50});
  WindowId a1 = childOf(a, {0, 0, 10, 10});
  WindowId b = childOf(top, {60, 0, 110, 50});
  log.label(top, "top");
  log.label(a, "a");
  log.label(a1, "a1");
  log.label(b, "b");
  std::vector<bool> allValid;
  // Runs once for each of the four windows and checks all four ids each time, so an id that dies
  // before the last Destroy puts a false in the list.
  handlers[Ev::Destroy] = [&](Event&) {
    allValid.push_back(plat::isWindow(top) && plat::isWindow(a) && plat::isWindow(a1) && plat::isWindow(b));
    return intptr_t(0);
  };
  log.clear();
  ASSERT_TRUE(plat::destroy(top));
  Strings order;
  // Keeps only names that start with one of the two words, since a label follows the colon.
  // "NcDestroy" does not pass as "Destroy", because the match has to be at index 0.
  for (const std::string& n : log.names())
    if (n.rfind("Destroy", 0) == 0 || n.rfind("NcDestroy", 0) == 0) order.push_back(n);
  // Destroy goes down the tree, each parent before its children and a's whole branch before b.
  // NcDestroy comes back up, each child before its parent.
  EXPECT_EQ(order, (Strings{"Destroy:top", "Destroy:a", "Destroy:a1", "Destroy:b", "NcDestroy:a1", "NcDestroy:a",
                            "NcDestroy:b", "NcDestroy:top"}));
  EXPECT_EQ(allValid, (std::vector<bool>{true, true, true, true})) << "every window is valid while Destroy goes round";
  for (WindowId w : {top, a, a1, b}) EXPECT_FALSE(plat::isWindow(w));
  EXPECT_FALSE(plat::destroy(top)) << "a dead id does nothing";
}

TEST_F(Lifecycle, IdsStartAboveTheScrollBarRangeAndAreNeverReused) {
  WindowId first = popup({0, 0, 10, 10});
  // An id does not fit into 16 bits, so it must not be passed through a word of wparam or lparam.
  EXPECT_GT(first, 0xFFFFu);
  plat::destroy(first);
  WindowId second = popup({0, 0, 10, 10});
  EXPECT_GT(second, first);
  EXPECT_FALSE(plat::isWindow(first));
}

TEST_F(Lifecycle, OwnedWindowsAreDestroyedWithTheirOwner) {
  WindowId owner = popup({0, 0, 100, 100});
  CreateSpec s;
  s.cls = "Logged";
  s.style = plat::WS_POPUP;
  // For a WS_POPUP window the parent field names the owner, as the two checks after the creation
  // show.
  s.parent = owner;
  s.rect = {10, 10, 40, 40};
  WindowId owned = plat::create(s);
  ASSERT_NE(owned, 0u);
  EXPECT_EQ(plat::owner(owned), owner);
  EXPECT_EQ(plat::parent(owned), 0u) << "an owned pop-up has no parent";
  log.label(owner, "owner");
  log.label(owned, "owned");
  log.clear();
  plat::destroy(owner);
  Strings n = log.names();
  // Gives the index of a name in the log. A name that is missing gives the length of the log, so
  // an NcDestroy that never came cannot count as early.
  auto pos = [&](const std::string& x) { return std::find(n.begin(), n.end(), x) - n.begin(); };
  // An owned window is completely gone before its owner gets Destroy. Children differ: their
  // Destroy comes after their parent's.
  EXPECT_LT(pos("NcDestroy:owned"), pos("Destroy:owner"));
  EXPECT_FALSE(plat::isWindow(owned));
}

TEST_F(Lifecycle, AWindowDestroyedInItsOwnProcedureIsDeadAtOnce) {
  WindowId w = popup({0, 0, 60, 60});
  // The QPointer turns null by itself when the widget is deleted, so it can be asked safely at any
  // later time.
  QPointer<QWidget> widget = plat::testing::outerWidget(w);
  ASSERT_TRUE(widget);
  bool deadInside = false, widgetInside = false;
  handlers[Ev::User] = [&](Event& e) {
    plat::destroy(e.window);
    // Each call has a neutral answer for a dead id: an empty rectangle, false, 0 or null. The
    // inner send uses the same kind of event as this handler, so if it were delivered it would run
    // the handler again and add a second entry to the log.
    deadInside = !plat::isWindow(e.window) && plat::clientRect(e.window) == Rect{} &&
                 !plat::setProp(e.window, "x", 1) && plat::send(e.window, Ev::User, 1, 0, 0) == 0 &&
                 !plat::post(e.window, Ev::User, 2, 0, 0) && plat::DC::window(e.window) == nullptr;
    // The procedure is still running on behalf of the widget here, so deleting the widget inside
    // destroy would pull it away from under its own caller.
    widgetInside = !widget.isNull();
    return intptr_t(0);
  };
  plat::send(w, Ev::User, 1, 0, 0);
  EXPECT_TRUE(deadInside) << "every call treats the id as dead";
  EXPECT_TRUE(widgetInside) << "the widget waits for the procedure to return";
  EXPECT_TRUE(widget.isNull()) << "and goes once it has";
  EXPECT_EQ(log.of(Ev::User).size(), 1u) << "the send to the dead window did nothing";
}

TEST_F(Lifecycle, SubclassingChainsToTheOldProcedure) {
  WindowId w = popup({0, 0, 20, 20});
  std::vector<std::string> calls;
  // setProc returns the procedure it replaces. base is therefore the class's own procedure, and it
  // has to be kept in order to reach it later.
  plat::WndProc base = plat::setProc(w, [&, w](Event& e) -> intptr_t {
    calls.push_back("outer");
    return e.kind == Ev::User && e.code == 1 ? 11 : plat::proc(w)(e);
  });
  ASSERT_TRUE(base);
  // The newest procedure hands on to base, not to middle, so it skips the outer one. This is why
  // calls holds "newest" twice and never "outer".
  plat::WndProc middle = plat::setProc(w, [&](Event& e) -> intptr_t {
    calls.push_back("newest");
    if (e.kind == Ev::User && e.code == 2) return 22;
    return base(e);
  });
  ASSERT_TRUE(middle);
  // Code 2 is answered by the newest procedure and goes no further, while code 3 reaches the class
  // procedure. That accounts for the single User event in the log.
  EXPECT_EQ(plat::send(w, Ev::User, 2, 0, 0), 22);
  EXPECT_EQ(plat::send(w, Ev::User, 3, 0, 0), 0) << "the end of the chain is the class procedure";
  EXPECT_EQ(calls, (Strings{"newest", "newest"}));
  EXPECT_EQ(log.of(Ev::User).size(), 1u);
  // An empty procedure and an unknown window id are both refused, with an empty procedure as the
  // result.
  EXPECT_FALSE(plat::setProc(w, plat::WndProc()));
  EXPECT_FALSE(plat::setProc(0x7FFFFFF0u, [](Event&) { return intptr_t(0); }));
  plat::destroy(w);  // its procedures refer to this test's locals
}

TEST_F(Lifecycle, ClassesAreFoundByNameIgnoringCase) {
  plat::WindowClass info;
  ASSERT_TRUE(plat::classInfo("logged", info));
  // Any spelling finds the class, but the name keeps the spelling it was registered with.
  EXPECT_EQ(info.name, "Logged");
  plat::WindowClass dup;
  dup.name = "LOGGED";
  EXPECT_FALSE(plat::registerClass(dup)) << "one class per name, case ignored";
  WindowId w = popup({0, 0, 10, 10}, "lOgGeD");
  ASSERT_NE(w, 0u);
  EXPECT_EQ(plat::className(w), "Logged");
  EXPECT_FALSE(plat::unregisterClass("Logged")) << "not while a window of it lives";
  // The window has to go first; the same call that was refused while it lived then succeeds, in
  // another spelling.
  plat::destroy(w);
  EXPECT_TRUE(plat::unregisterClass("LOGGED"));
  EXPECT_FALSE(plat::classInfo("Logged", info));
}

TEST_F(Lifecycle, PropertiesByNameOrAtomUntilNcDestroy) {
  WindowId w = popup({0, 0, 10, 10});
  uint16_t atom = plat::addAtom("loword");
  EXPECT_GE(atom, 0xC000u);
  EXPECT_EQ(plat::addAtom("LOWORD"), atom) << "atoms ignore case";
  // The atom keeps the spelling that created it, even after "LOWORD" has been added.
  EXPECT_EQ(plat::atomName(atom), "loword");
  ASSERT_TRUE(plat::setProp(w, atom, 1234));
  EXPECT_EQ(plat::prop(w, "LoWord"), 1234) << "a name finds the atom's property";
  ASSERT_TRUE(plat::setProp(w, "CustomControlObject", 99));
  // Setting a property by name also makes an atom for that name, so both ways lead to the same
  // entry.
  EXPECT_EQ(plat::prop(w, plat::findAtom("customcontrolobject")), 99);
  // Removing returns the value that was stored. Afterwards the property reads 0, which a caller
  // cannot tell from a stored 0.
  EXPECT_EQ(plat::removeProp(w, "CustomControlObject"), 99);
  EXPECT_EQ(plat::prop(w, "CustomControlObject"), 0);
  // Starts at -1 so that a handler that never ran looks different from a property already gone,
  // which would read 0.
  intptr_t atNcDestroy = -1;
  handlers[Ev::NcDestroy] = [&](Event& e) {
    atNcDestroy = plat::prop(e.window, atom);
    return intptr_t(0);
  };
  plat::destroy(w);
  EXPECT_EQ(atNcDestroy, 1234) << "still there while NcDestroy runs";
  EXPECT_EQ(plat::prop(w, atom), 0) << "0 on a dead id";
  EXPECT_FALSE(plat::setProp(w, atom, 5));
}

TEST_F(Lifecycle, WindowWordsReadBack) {
  plat::testing::resetWindows();
  // The 30 is the number of extra bytes that each window of the class carries, addressed by the
  // offsets from 0 up.
  registerLogged("Words", 0, 30);
  CreateSpec s;
  s.cls = "Words";
  s.style = plat::WS_CHILD | plat::WS_TABSTOP;
  s.parent = popup({0, 0, 50, 50}, "Words");
  s.rect = {0, 0, 5, 5};
  s.id = 1001;
  WindowId w = plat::create(s);
  ASSERT_NE(w, 0u);
  EXPECT_EQ(plat::windowLong(w, plat::GWL_ID), 1001);
  EXPECT_EQ(uint32_t(plat::windowLong(w, plat::GWL_STYLE)), plat::WS_CHILD | plat::WS_TABSTOP);
  // Each set returns the value it replaces, which is 0 for a word never written.
  EXPECT_EQ(plat::setWindowLong(w, plat::GWL_USERDATA, -77), 0);
  EXPECT_EQ(plat::windowLong(w, plat::GWL_USERDATA), -77);
  struct Case {
    int offset;
    intptr_t value;
  } cases[] = {{0, 0x12345678}, {4, -2}, {26, 0x7FFFFFFF}};
  for (const Case& c : cases) {
    EXPECT_EQ(plat::setWindowLong(w, c.offset, c.value), 0) << c.offset;
    EXPECT_EQ(plat::windowLong(w, c.offset), c.value) << c.offset;
  }
  // An offset of 27 would need bytes 27 to 30, one more than there are, so reading and writing
  // both answer 0.
  EXPECT_EQ(plat::windowLong(w, 27), 0) << "past the 30 extra bytes";
  EXPECT_EQ(plat::setWindowLong(w, 27, 5), 0);
  EXPECT_EQ(plat::setWindowLong(w, plat::GWL_EXSTYLE, plat::WS_EX_CLIENTEDGE), 0);
  EXPECT_EQ(uint32_t(plat::windowLong(w, plat::GWL_EXSTYLE)), plat::WS_EX_CLIENTEDGE);
}

// WS_VISIBLE changed through the window words shows or hides a child's
// widget as the bit says: a control that gives itself the bit while it is
// made (the program's menu button sets its own style in Create) shows once
// made, and a bit cleared later hides it; plat and Qt agree in every case.
TEST_F(Lifecycle, TheVisibleBitOfAStyleChangeShowsOrHidesAChild) {
  plat::testing::resetWindows();
  registerLogged("Words");
  WindowId top = popup({0, 0, 120, 80}, "Words");
  // Qt calls a child visible only when its ancestors are shown too, so the parent has to be on the
  // screen before any child is checked.
  plat::show(top, plat::SW_SHOW);
  struct Case {
    const char* label;
    uint32_t asked;   // the style the child is made with
    bool setInCreate;  // WS_VISIBLE set through the window words in Create
  } cases[] = {{"made visible", plat::WS_CHILD | plat::WS_VISIBLE, false},
               {"made hidden", plat::WS_CHILD, false},
               {"bit set in Create", plat::WS_CHILD | plat::WS_VISIBLE, true},
               {"bit set in Create, made hidden", plat::WS_CHILD, true}};
  for (const Case& c : cases) {
    handlers[Ev::Create] = [&](Event& e) {
      if (c.setInCreate)
        plat::setWindowLong(e.window, plat::GWL_STYLE, intptr_t(plat::WS_CHILD | plat::WS_VISIBLE));
      return intptr_t(0);
    };
    CreateSpec s;
    s.cls = "Words";
    s.style = c.asked;
    s.parent = top;
    s.rect = {5, 5, 40, 30};
    WindowId w = plat::create(s);
    ASSERT_NE(w, 0u) << c.label;
    // The handler belongs to this case's creation only and refers to its loop variable, so it is
    // taken out as soon as the child exists.
    handlers.erase(Ev::Create);
    EXPECT_EQ(plat::isVisible(w), plat::testing::outerWidget(w)->isVisible()) << c.label;
    // The child is visible if either source gave it the bit: the style it was made with or the
    // change in Create.
    EXPECT_EQ(plat::isVisible(w), c.setInCreate || (c.asked & plat::WS_VISIBLE)) << c.label;
    // Changes one bit of the current style and writes the rest back as it was, since GWL_STYLE
    // replaces the whole word.
    plat::setWindowLong(w, plat::GWL_STYLE, intptr_t(plat::style(w) & ~plat::WS_VISIBLE));
    EXPECT_FALSE(plat::testing::outerWidget(w)->isVisible()) << c.label << ": bit cleared";
    plat::setWindowLong(w, plat::GWL_STYLE, intptr_t(plat::style(w) | plat::WS_VISIBLE));
    EXPECT_TRUE(plat::testing::outerWidget(w)->isVisible()) << c.label << ": bit set again";
    plat::destroy(w);
  }
}

// Re-parenting keeps the rectangle's numbers in the new parent's client
// area: a child moved to another parent, a top-level window moved under a
// parent, a child moved to the screen; the window tree, the z-order of the
// top-level windows and the Qt widgets follow.
TEST_F(Lifecycle, SetParentMovesAWindowKeepingItsPlaceInTheNewParent) {
  const WindowId a = popup({100, 100, 400, 300});
  const WindowId b = popup({500, 150, 800, 400});
  const WindowId c = childOf(a, {10, 20, 60, 70}, 7);
  const WindowId grand = childOf(c, {2, 3, 12, 13}, 8);
  const WindowId t = popup({50, 60, 150, 160});
  ASSERT_TRUE(a && b && c && grand && t);
  // Says whether a window is among the top-level ones; the list is fetched on each call because
  // every move below changes it.
  auto inTops = [](WindowId w) {
    const std::vector<WindowId> tops = plat::topLevels();
    return std::find(tops.begin(), tops.end(), w) != tops.end();
  };
  struct Case {
    const char* label;
    WindowId window, to, previous;
  };
  // The cases run in this order and build on each other: c goes from a to b and then from b to the
  // screen, so the previous parent in the third case is b.
  for (const Case& k : {Case{"child to another parent", c, b, a}, Case{"top-level under a parent", t, a, 0},
                        Case{"child to the screen", c, 0, b}}) {
    const Rect local = plat::windowRect(k.window);
    // Works out the window's place in its old parent's client area, or on the screen if it had no
    // parent. For c in a, 110, 120 on the screen becomes 10, 20.
    const Point fromOld = k.previous ? plat::fromScreen(k.previous, {local.left, local.top}) : Point{local.left, local.top};
    log.clear();
    EXPECT_EQ(plat::setParent(k.window, k.to), k.previous) << k.label;
    EXPECT_EQ(plat::parent(k.window), k.to) << k.label;
    EXPECT_EQ(plat::windowRect(k.window).width(), local.width()) << k.label;
    // The same numbers are then read in the new parent. In b, whose corner is at 500, 150, c lands
    // at 510, 170. Sent to the screen later, it lands at 10, 20.
    const Point at = k.to ? plat::toScreen(k.to, fromOld) : fromOld;
    EXPECT_EQ(plat::windowRect(k.window), (Rect{at.x, at.y, at.x + local.width(), at.y + local.height()})) << k.label;
    // The style follows the move: WS_CHILD with a parent, WS_POPUP without one, and never both.
    EXPECT_EQ((plat::style(k.window) & plat::WS_CHILD) != 0, k.to != 0) << k.label;
    EXPECT_EQ((plat::style(k.window) & plat::WS_POPUP) != 0, k.to == 0) << k.label;
    EXPECT_EQ(inTops(k.window), k.to == 0) << k.label;
    EXPECT_TRUE(plat::isVisible(k.window)) << k.label;
    QWidget* outer = plat::testing::outerWidget(k.window);
    ASSERT_NE(outer, nullptr);
    // The Qt parent is the new parent's client widget and not its outer one; a window on the
    // screen has no Qt parent.
    EXPECT_EQ(outer->parentWidget(), k.to ? client(k.to) : nullptr) << k.label;
    EXPECT_EQ(outer->isWindow(), k.to == 0) << k.label;
    if (k.to) {
      const std::vector<WindowId> kids = plat::children(k.to);
      // The front of the list is the top of the z-order. The test for an empty list comes first
      // because front() may not be called on one.
      EXPECT_EQ(kids.empty() ? 0u : kids.front(), k.window) << k.label << ": at the top of its new siblings";
      // The point lies 30 pixels inside the moved window, clear of c's own child, which covers
      // only 2 to 12 across and 3 to 13 down.
      EXPECT_EQ(plat::fromPoint({at.x + 30, at.y + 30}), k.window) << k.label;
    }
    if (k.previous) {
      const std::vector<WindowId> old = plat::children(k.previous);
      EXPECT_EQ(std::find(old.begin(), old.end(), k.window), old.end()) << k.label;
    }
  }
  EXPECT_EQ(plat::parent(grand), c) << "children go with the window";
  EXPECT_EQ(plat::topLevel(grand), c);
  EXPECT_EQ(plat::child(c, 8), grand);
  // c ended at 10, 20 on the screen and the grandchild sits at 2, 3 in it, so its corner is at 12,
  // 23 and it is still 10 by 10.
  EXPECT_EQ(plat::windowRect(grand), (Rect{12, 23, 22, 33})) << "a top-level window's rectangle is on the screen";
}

TEST_F(Lifecycle, SetParentRefusesCyclesAndDeadWindows) {
  const WindowId a = popup({100, 100, 400, 300});
  const WindowId c = childOf(a, {10, 20, 60, 70});
  const WindowId grand = childOf(c, {2, 3, 12, 13});
  const WindowId gone = popup({0, 0, 10, 10});
  ASSERT_TRUE(plat::destroy(gone));
  // Each case must return 0 and change nothing. The loop checks the whole chain of a, c and the
  // grandchild after every attempt, so a move that was only half undone would show.
  struct Case {
    const char* label;
    WindowId window, to;
  } cases[] = {{"under itself", c, c}, {"under its own child", c, grand}, {"under its grandchild", a, grand},
               {"to a dead parent", c, gone}, {"a dead window", gone, a}, {"no window", 0, a}};
  for (const Case& k : cases) {
    EXPECT_EQ(plat::setParent(k.window, k.to), 0u) << k.label;
    EXPECT_EQ(plat::parent(c), a) << k.label;
    EXPECT_EQ(plat::parent(grand), c) << k.label;
    EXPECT_EQ(plat::windowRect(c), (Rect{110, 120, 160, 170})) << k.label;
  }
  // Here the result is the current parent and not 0, so this counts as a successful call and not
  // as a refusal.
  EXPECT_EQ(plat::setParent(c, a), a) << "the same parent again changes nothing";
  EXPECT_EQ(plat::children(a), (std::vector<WindowId>{c}));
  // 0 is also the answer for a refusal, so the result alone says little here; the unchanged
  // rectangle is what shows that the window stayed in place.
  EXPECT_EQ(plat::setParent(a, 0), 0u) << "a top-level window sent to the screen stays as it is";
  EXPECT_EQ(plat::windowRect(a), (Rect{100, 100, 400, 300}));
}

}  // namespace
