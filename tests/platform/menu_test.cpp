// Menus: the model loaded from resources and edited by position and id,
// check marks, pop-up tracking with its events, keys posted to an open
// menu, plat's queue running inside the menu, the menu bar and the system
// menu.
#include "dialog_support.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <stdexcept>

namespace {

using namespace dlgtest;

// The tests rely on this layout by position. A separator takes a position too, so in "&File" item
// 101 is at 0, item 102 at 1, the separator at 2, "Recent" at 3 and item 103 at 4: five items. The
// string is raw, so its \t is a backslash and a letter here; the loaded text holds a real tab.
const char* const kMenus = R"(
menu 500
  popup "&File"
    item 101 "&Open...\tCtrl+O"
    item 102 "&Save" flags MF_GRAYED
    separator
    popup "Recent"
      item 110 "one"
    end
    item 103 "E&xit"
  end
  popup "&View"
    item 201 "Grid"
    item 202 "Rulers" flags MF_CHECKED
    item 203 "Guides"
  end
end
menu 501
  popup "&Arrange"
    popup "&Order"
      item 301 "Front"
    end
    item 302 "Align"
  end
end
)";

// Keys given to the menu Qt shows now.
void menuKeys(std::initializer_list<Qt::Key> keys) {
  for (Qt::Key k : keys) {
    // The pop-up is looked up again for each key, because the key before may have closed it or put
    // another in its place. Once none is open the remaining keys are dropped without a failure,
    // and the test sees it in the result.
    QWidget* popup = QApplication::activePopupWidget();
    if (!popup) return;
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(popup, &e);
  }
}

class Menus : public Dialogs {
 protected:
  // Runs f once a menu is open.
  void whenOpen(std::function<void()> f) {
    // Arm this before the call that opens the menu: trackPopup does not return until the menu has
    // ended, so nothing after it could send the keys.
    when([] { return QApplication::activePopupWidget() != nullptr; }, std::move(f));
  }
  void SetUp() override {
    Dialogs::SetUp();
    bar = plat::loadMenu(res.menu(500));
    file = plat::subMenu(bar, 0);
    view = plat::subMenu(bar, 1);
  }
  void TearDown() override {
    // Only bar is destroyed, since file and view are its submenus. A test that puts bar on a frame
    // first takes it off again with setMenu(frame, 0).
    plat::destroyMenu(bar);
    Dialogs::TearDown();
  }
  // Gives the menu events of one window in the order logged. Kinds such as MenuSelect, EnterIdle
  // and Paint are left out, so an expected list compares exactly without naming them. Command and
  // SysCommand carry their code, as in "Command 101".
  std::vector<std::string> menuEvents(WindowId w) {
    std::vector<std::string> out;
    for (const Event& e : log.events) {
      if (e.window != w) continue;
      switch (e.kind) {
        case Ev::EnterMenuLoop: out.push_back("EnterMenuLoop"); break;
        case Ev::ExitMenuLoop: out.push_back("ExitMenuLoop"); break;
        case Ev::InitMenu: out.push_back("InitMenu"); break;
        case Ev::InitMenuPopup: out.push_back("InitMenuPopup"); break;
        case Ev::Command: out.push_back("Command " + std::to_string(e.code)); break;
        case Ev::SysCommand: out.push_back("SysCommand " + std::to_string(e.code)); break;
        default: break;
      }
    }
    return out;
  }

  Resources res{kMenus};
  plat::MenuId bar = 0, file = 0, view = 0;
};

TEST_F(Menus, LoadedAndEditedByPositionOrId) {
  ASSERT_NE(bar, 0u);
  EXPECT_EQ(plat::menuItemCount(bar), 2);
  EXPECT_EQ(plat::menuItemCount(file), 5);
  EXPECT_EQ(plat::menuItemId(file, 0), 101u);
  EXPECT_EQ(plat::menuItemId(file, 3), 0xFFFFFFFFu) << "a submenu has no id";
  EXPECT_EQ(plat::menuString(bar, 110, plat::MF_BYCOMMAND), "one") << "by id, through the submenus";
  EXPECT_EQ(plat::menuString(file, 0, plat::MF_BYPOSITION), "&Open...\tCtrl+O");
  EXPECT_EQ(plat::menuState(bar, 102, plat::MF_BYCOMMAND), plat::MF_GRAYED);
  // For a submenu the count sits above the low byte: five items give 5 << 8 = 0x500, joined with
  // MF_POPUP.
  EXPECT_EQ(plat::menuState(bar, 0, plat::MF_BYPOSITION), (5u << 8) | plat::MF_POPUP) << "a submenu's item count";
  // The return value is the state before the change, so MF_GRAYED here means that the item was
  // grey and is now enabled. An id found nowhere gives 0xFFFFFFFF instead.
  EXPECT_EQ(plat::enableMenuItem(bar, 102, plat::MF_ENABLED), plat::MF_GRAYED);
  EXPECT_EQ(plat::enableMenuItem(bar, 999, plat::MF_GRAYED), 0xFFFFFFFFu);
  EXPECT_EQ(plat::checkMenuItem(bar, 201, plat::MF_CHECKED), plat::MF_UNCHECKED);
  EXPECT_TRUE(plat::menuState(bar, 201, 0) & plat::MF_CHECKED);

  // The call names bar, but the item goes into the submenu that holds 103: "&Close" takes position
  // 4 of file and 103 moves to 5.
  ASSERT_TRUE(plat::insertMenu(bar, 103, plat::MF_STRING, 104, "&Close")) << "before an item named by id";
  EXPECT_EQ(plat::menuItemId(file, 4), 104u);
  ASSERT_TRUE(plat::insertMenu(file, 0, plat::MF_BYPOSITION | plat::MF_STRING, 100, "&New"));
  EXPECT_EQ(plat::menuItemId(file, 0), 100u);
  // The id is replaced along with the text, and the item keeps its place: 100 becomes 105 at
  // position 0.
  ASSERT_TRUE(plat::modifyMenu(bar, 100, plat::MF_STRING, 105, "&Nouveau"));
  EXPECT_EQ(plat::menuItemId(file, 0), 105u);
  EXPECT_EQ(plat::menuString(file, 0, plat::MF_BYPOSITION), "&Nouveau");
  // "&New" at the top has moved "Recent" from 3 to 4. The handle is fetched before the removal,
  // since afterwards no position leads to it.
  plat::MenuId recent = plat::subMenu(file, 4);
  ASSERT_TRUE(plat::removeMenu(file, 4, plat::MF_BYPOSITION));
  EXPECT_TRUE(plat::isMenu(recent)) << "RemoveMenu keeps the submenu";
  ASSERT_TRUE(plat::appendMenu(file, plat::MF_POPUP, recent, "Recent"));
  // Appending made "Recent" the last item, hence count - 1. Unlike removeMenu above, this call
  // ends the submenu's life with its item.
  ASSERT_TRUE(plat::deleteMenu(file, uint32_t(plat::menuItemCount(file) - 1), plat::MF_BYPOSITION));
  EXPECT_FALSE(plat::isMenu(recent)) << "DeleteMenu destroys it";

  // Positions 0 to 2 form the group and 1 gets the check. Position 2 has the radio mark type
  // without being checked, so the type belongs to the whole group.
  ASSERT_TRUE(plat::checkMenuRadioItem(view, 0, 2, 1, plat::MF_BYPOSITION));
  EXPECT_EQ(plat::menuState(view, 0, plat::MF_BYPOSITION) & plat::MF_CHECKED, 0u);
  EXPECT_NE(plat::menuState(view, 1, plat::MF_BYPOSITION) & plat::MF_CHECKED, 0u);
  EXPECT_NE(plat::menuState(view, 2, plat::MF_BYPOSITION) & plat::MF_RADIOCHECK, 0u);
}

TEST_F(Menus, TrackPopupReturnsTheCommandOrSendsIt) {
  WindowId owner = popup({0, 0, 100, 100});
  drain();
  log.clear();
  // Starts false, so the check below also fails if no item text with a tab was seen. Qt shows the
  // part after a tab in the shortcut column without making it a working shortcut.
  bool tabbedTextIsNoShortcut = false;
  whenOpen([&] {
    if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
      for (QAction* a : m->actions())
        if (a->text().contains(QLatin1Char('\t'))) tabbedTextIsNoShortcut = a->shortcut().isEmpty();
    menuKeys({Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return});  // Open, Recent, Exit: Save is grey
  });
  EXPECT_EQ(plat::trackPopup(file, plat::TPM_RETURNCMD, {10, 10}, owner), 103u);
  EXPECT_TRUE(tabbedTextIsNoShortcut);
  EXPECT_EQ(menuEvents(owner), (std::vector<std::string>{"EnterMenuLoop", "InitMenu", "InitMenuPopup", "ExitMenuLoop"}));

  log.clear();
  whenOpen([] { menuKeys({Qt::Key_Down, Qt::Key_Return}); });
  EXPECT_EQ(plat::trackPopup(file, plat::TPM_RETURNCMD, {10, 10}, owner), 101u);
  EXPECT_TRUE(log.of(Ev::Command).empty()) << "TPM_RETURNCMD sends no Command";
  auto selects = log.of(Ev::MenuSelect);
  // At least two are needed: one for the highlighted item, with its id in the low word, and a last
  // one with 0xFFFF in the high word when the menu closes.
  ASSERT_GE(selects.size(), 2u);
  EXPECT_EQ(plat::loWord(selects.front().wparam), 101u) << "the highlighted item";
  EXPECT_EQ(plat::hiWord(selects.back().wparam), 0xFFFFu) << "closed";

  log.clear();
  whenOpen([] { menuKeys({Qt::Key_Down, Qt::Key_Return}); });
  // Without TPM_RETURNCMD the result is 1 for success, not the id, which reaches the owner as a
  // Command. Nothing drains the queue before the next check, so the event must have been sent, not
  // posted.
  EXPECT_EQ(plat::trackPopup(file, 0, {10, 10}, owner), 1u);
  EXPECT_EQ(menuEvents(owner).back(), "Command 101") << "sent before trackPopup returns";

  whenOpen([] { menuKeys({Qt::Key_Escape}); });
  EXPECT_EQ(plat::trackPopup(file, plat::TPM_RETURNCMD, {10, 10}, owner), 0u) << "dismissed";
}

// A command sent by a menu may open a menu of its own (a dialog opened from
// an options menu pops up its button's menu): the first menu's tracking has
// ended by then.
TEST_F(Menus, ACommandSentByAMenuCanTrackAnotherMenu) {
  WindowId owner = popup({0, 0, 100, 100});
  drain();
  // 99 is neither a command of this menu nor the 0 of a dismissed one, so a handler that never ran
  // shows in the final check.
  uint32_t inner = 99;
  handlers[Ev::Command] = [&](Event& e) -> intptr_t {
    if (e.code != 101) return 0;
    whenOpen([] { menuKeys({Qt::Key_Down, Qt::Key_Return}); });
    // TPM_RETURNCMD matters here: a Command 101 sent by the inner menu would enter this handler
    // again and open yet another menu.
    inner = plat::trackPopup(file, plat::TPM_RETURNCMD, {20, 20}, owner);
    return 0;
  };
  whenOpen([] { menuKeys({Qt::Key_Down, Qt::Key_Return}); });
  EXPECT_EQ(plat::trackPopup(file, 0, {10, 10}, owner), 1u);
  EXPECT_EQ(inner, 101u) << "the second menu showed and answered";
  // The handler refers to locals of this test, so it is taken out before they go.
  handlers.erase(Ev::Command);
}

TEST_F(Menus, ChecksRadiosAndCheckBitmapsShow) {
  WindowId owner = popup({0, 0, 100, 100});
  plat::checkMenuRadioItem(view, 0, 2, 2, plat::MF_BYPOSITION);
  plat::Bitmap mark = plat::Bitmap::create(12, 12, 32);
  plat::setMenuItemBitmaps(view, 201, plat::MF_BYCOMMAND, plat::Bitmap(), mark);
  // This comes after the radio call, which would clear the check of 201 as part of its range. Both
  // 201 and "Guides" are then checked in the model. With a bitmap of its own for the checked
  // state, 201 shows an icon and neither Qt's check nor a radio mark.
  plat::checkMenuItem(view, 201, plat::MF_CHECKED);
  std::vector<std::string> seen;
  whenOpen([&] {
    auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!m) return;
    for (QAction* a : m->actions()) {
      std::string s = a->text().toStdString();
      if (!a->icon().isNull()) s += " icon";
      if (a->isChecked()) s += " checked";
      if (a->actionGroup() && a->actionGroup()->isExclusive()) s += " radio";
      seen.push_back(s);
    }
    // Closes the menu without a choice, which lets trackPopup return.
    m->close();
  });
  plat::trackPopup(view, plat::TPM_RETURNCMD, {10, 10}, owner);
  EXPECT_EQ(seen, (std::vector<std::string>{"Grid icon", "Rulers radio", "Guides checked radio"}));
}

// The menu is driven from plat's queue alone. The first EnterIdle posts Down and starts a timer,
// the timer posts Return, and the highlighted 101 is chosen. The keys go to the owner, not to the
// menu's widget, so a result of 101 needs both the timer and the passing on of keys to work inside
// the menu.
TEST_F(Menus, KeysPostedToAnOpenMenuReachItAndTheQueueKeepsRunning) {
  WindowId owner = popup({0, 0, 100, 100});
  WindowId other = popup({200, 0, 300, 100});
  drain();
  log.clear();
  int idle = 0;
  handlers[Ev::EnterIdle] = [&](Event& e) -> intptr_t {
    EXPECT_EQ(e.wparam, plat::MSGF_MENU);
    // As a help system does when F1 is held: choose the highlighted item.
    if (++idle == 1) {
      plat::invalidate(other, static_cast<const Rect*>(nullptr), true);
      plat::setTimer(other, 5, 10);
      plat::post(owner, Ev::KeyDown, plat::VK_DOWN, plat::VK_DOWN, 1);
    }
    return 0;
  };
  handlers[Ev::Timer] = [&](Event& e) -> intptr_t {
    // Stops the timer at its first tick, so that Return is posted once.
    plat::killTimer(e.window, e.code);
    plat::post(owner, Ev::KeyDown, plat::VK_RETURN, plat::VK_RETURN, 1);
    return 0;
  };
  std::vector<int> filterCodes;
  plat::HookId hook = plat::addMessageFilter([&](int code, Event&) {
    filterCodes.push_back(code);
    // False lets the event go on to its window; the filter only records the codes.
    return false;
  });
  plat::testing::ExpectModalRuns drivenFromEnterIdle;
  EXPECT_EQ(plat::trackPopup(file, plat::TPM_RETURNCMD, {10, 10}, owner), 101u);
  // Removed straight after the call, so the codes come from the time of tracking only, and before
  // filterCodes, which it refers to, goes away.
  plat::removeHook(hook);
  EXPECT_GE(idle, 1);
  bool painted = false, timed = false;
  for (const Event& e : log.events) {
    if (e.window == other && e.kind == Ev::Paint) painted = true;
    if (e.window == other && e.kind == Ev::Timer) timed = true;
  }
  EXPECT_TRUE(painted) << "paints go on inside the menu";
  EXPECT_TRUE(timed) << "timers go on inside the menu";
  // Without this the loop below would pass on an empty list.
  ASSERT_FALSE(filterCodes.empty());
  for (int c : filterCodes) EXPECT_EQ(c, int(plat::MSGF_MENU));
}

TEST_F(Menus, TheMenuBarTracksWithItsEvents) {
  WindowId frame = overlapped({50, 50, 450, 350});
  Rect before = plat::clientRect(frame);
  ASSERT_TRUE(plat::setMenu(frame, bar));
  EXPECT_EQ(plat::menuOf(frame), bar);
  Rect after = plat::clientRect(frame);
  EXPECT_LT(after.height(), before.height()) << "the bar takes its height from the client area";
  EXPECT_EQ(after.width(), before.width());
  drain();
  log.clear();
  auto* qbar = plat::testing::outerWidget(frame)->findChild<QMenuBar*>();
  ASSERT_NE(qbar, nullptr);
  ASSERT_EQ(qbar->actions().size(), 2);
  whenOpen([] { menuKeys({Qt::Key_Down, Qt::Key_Return}); });
  // The click opens the menu as a user would, so whenOpen is armed first. The Command is posted
  // and arrives only as the queue is drained, unlike the one trackPopup sends.
  QTest::mouseClick(qbar, Qt::LeftButton, {}, qbar->actionGeometry(qbar->actions()[0]).center());
  drain();
  drain();
  EXPECT_EQ(menuEvents(frame),
            (std::vector<std::string>{"SysCommand " + std::to_string(plat::SC_MOUSEMENU), "EnterMenuLoop", "InitMenu",
                                      "InitMenuPopup", "ExitMenuLoop", "Command 101"}))
      << "a press on the bar is SC_MOUSEMENU; the choice is posted";
  auto init = log.of(Ev::InitMenu);
  ASSERT_EQ(init.size(), 1u);
  EXPECT_EQ(init[0].wparam, bar);
  auto popups = log.of(Ev::InitMenuPopup);
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_EQ(popups[0].wparam, file);
  // Position 0 in the bar in the low word, and a high word of 0 because this is not the system
  // menu.
  EXPECT_EQ(popups[0].lparam, 0);
  // Right moves to the View menu.
  log.clear();
  // A QPointer turns null if the File pop-up is destroyed, so a new pop-up at the same address
  // cannot be taken for the old one.
  QPointer<QWidget> first;
  whenOpen([&] {
    first = QApplication::activePopupWidget();
    menuKeys({Qt::Key_Right});
    // The View pop-up replaces the File pop-up, its first item highlighted.
    when([&] { return QApplication::activePopupWidget() && QApplication::activePopupWidget() != first; },
         [] { menuKeys({Qt::Key_Return}); });
  });
  // The letter matches the mnemonic of "&File". Right then moves to "&View" with 201 highlighted,
  // so Return alone chooses it.
  plat::send(frame, Ev::SysCommand, plat::SC_KEYMENU, plat::SC_KEYMENU, 'f');
  drain();
  EXPECT_EQ(menuEvents(frame).back(), "Command 201");
  plat::setMenu(frame, 0);
}

// A pop-up of the menu bar opened from the keyboard (Alt with its mnemonic,
// F10) shows its first item highlighted, so that the arrows move from there
// and Return chooses it, as Right and Left do from a neighbour; a first item
// holding a pop-up is highlighted without opening it. One opened with the
// mouse shows none.
TEST_F(Menus, APopUpOpenedFromTheKeyboardHighlightsItsFirstItem) {
  WindowId frame = overlapped({50, 50, 450, 350});
  const plat::MenuId arrange = plat::loadMenu(res.menu(501));
  ASSERT_TRUE(plat::setMenu(frame, bar));
  drain();
  auto* qbar = plat::testing::outerWidget(frame)->findChild<QMenuBar*>();
  ASSERT_NE(qbar, nullptr);
  // The character is the mnemonic to look for; 0 stands for F10, which names no menu and opens the
  // first one.
  auto keyMenu = [&](char c) { plat::send(frame, Ev::SysCommand, plat::SC_KEYMENU, plat::SC_KEYMENU, c); };
  struct Case {
    const char* how;
    plat::MenuId menu;
    std::function<void()> open;
    std::vector<Qt::Key> keys;  // given once the highlight had its chance
    int highlighted;            // the position of the highlighted item, -1 for none
    std::string last;           // the last menu event
  };
  // The Down rows prove that the highlight is real: from 201 at position 0, Down moves to 202,
  // whereas with no highlight it would stop at 201. In menu 501 position 0 is the "&Order"
  // submenu, and Down must pass to 302 beside it, not go into it.
  const Case cases[] = {
      {"mouse", bar,
       [&] { QTest::mouseClick(qbar, Qt::LeftButton, {}, qbar->actionGeometry(qbar->actions()[0]).center()); },
       {Qt::Key_Escape}, -1, "ExitMenuLoop"},
      {"Alt+F", bar, [&] { keyMenu('f'); }, {Qt::Key_Return}, 0, "Command 101"},
      {"F10", bar, [&] { keyMenu(0); }, {Qt::Key_Escape}, 0, "ExitMenuLoop"},
      {"Alt+V, Down", bar, [&] { keyMenu('v'); }, {Qt::Key_Down, Qt::Key_Return}, 0, "Command 202"},
      {"Alt+A, Down", arrange, [&] { keyMenu('a'); }, {Qt::Key_Down, Qt::Key_Return}, 0, "Command 302"},
  };
  for (const Case& c : cases) {
    plat::setMenu(frame, c.menu);
    drain();
    log.clear();
    // -2 means that the callback never ran, as distinct from -1 for a menu with no highlight.
    int highlighted = -2, polls = 0;
    bool subMenuShown = false;
    // The highlight may come a little after the pop-up shows, so this waits for the eleventh poll
    // that finds one open. Polls before that do not count, because && stops at the missing pop-up.
    when([&] { return QApplication::activePopupWidget() && ++polls > 10; },
         [&] {
           auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
           QAction* a = m ? m->activeAction() : nullptr;
           highlighted = a ? a->property("platPos").toInt() : -1;
           subMenuShown = a && a->menu() && a->menu()->isVisible();
           for (Qt::Key k : c.keys) menuKeys({k});
         });
    c.open();
    drain();
    drain();
    EXPECT_EQ(highlighted, c.highlighted) << c.how;
    EXPECT_FALSE(subMenuShown) << c.how;
    // Calling back() on an empty vector is undefined, so the test stops here if nothing was
    // logged.
    ASSERT_FALSE(menuEvents(frame).empty()) << c.how;
    EXPECT_EQ(menuEvents(frame).back(), c.last) << c.how;
  }
  plat::setMenu(frame, 0);
  // Menu 501 is loaded by this test alone and TearDown does not know it, so it is destroyed here,
  // after leaving the frame.
  plat::destroyMenu(arrange);
}

TEST_F(Menus, SystemMenuItemsAreEditedAndChosenAsSysCommand) {
  WindowId w = overlapped({50, 50, 300, 200});
  // The chosen command is only recorded; the menu keys get the default handling.
  handlers[Ev::SysCommand] = [](Event& e) -> intptr_t {
    // The mask drops the low four bits of the code before comparing. SC_KEYMENU must reach
    // defaultProc or the menu would not open; returning 0 for the rest keeps SC_MOVE from starting
    // a real move.
    return (e.code & 0xFFF0) == plat::SC_KEYMENU ? plat::defaultProc(e) : 0;
  };
  plat::MenuId sys = plat::systemMenu(w, false);
  ASSERT_NE(sys, 0u);
  EXPECT_EQ(plat::systemMenu(w, false), sys) << "one copy per window";
  EXPECT_EQ(plat::menuItemCount(sys), 7);
  // Only the caption changes; the item keeps the code SC_MOVE, by which the choice is recognised
  // below.
  ASSERT_TRUE(plat::modifyMenu(sys, 1, plat::MF_BYPOSITION | plat::MF_STRING, plat::SC_MOVE, "&Verschieben"));
  ASSERT_TRUE(plat::appendMenu(sys, plat::MF_STRING, plat::SC_NEXTWINDOW, "Nex&t\tCtrl+Tab"));
  drain();
  log.clear();
  std::string firstText;
  whenOpen([&] {
    auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (m && m->actions().size() > 1) firstText = m->actions()[1]->text().toStdString();
    menuKeys({Qt::Key_Down, Qt::Key_Return});  // Restore is grey: Move
  });
  // A space in place of a mnemonic opens the system menu, as Alt+Space does.
  plat::send(w, Ev::SysCommand, plat::SC_KEYMENU, plat::SC_KEYMENU, ' ');
  drain();
  EXPECT_EQ(firstText, "&Verschieben");
  EXPECT_EQ(menuEvents(w).back(), "SysCommand " + std::to_string(plat::SC_MOVE));
  auto popups = log.of(Ev::InitMenuPopup);
  ASSERT_FALSE(popups.empty());
  EXPECT_EQ(plat::hiWord(uintptr_t(popups[0].lparam)), 1u) << "the system menu";
  // Passing true gives up the window's edited copy: the result is 0 and the old handle is no
  // longer a menu.
  EXPECT_EQ(plat::systemMenu(w, true), 0u);
  EXPECT_FALSE(plat::isMenu(sys));
}

TEST_F(Menus, AnExceptionInsideTheMenuIsThrownFromTrackPopup) {
  WindowId owner = popup({0, 0, 100, 100});
  handlers[Ev::User] = [](Event&) -> intptr_t { throw std::runtime_error("handler failed"); };
  // Posted once the menu is open, so the handler throws while trackPopup is still running its
  // loop. The exception has to come out of that call, with the pop-up already closed.
  whenOpen([owner] { plat::post(owner, Ev::User, 1100, 0, 0); });
  EXPECT_THROW(plat::trackPopup(file, plat::TPM_RETURNCMD, {10, 10}, owner), std::runtime_error);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the menu closed";
  // A later menu runs normally.
  handlers.erase(Ev::User);
  whenOpen([] { menuKeys({Qt::Key_Down, Qt::Key_Return}); });
  // A normal result shows that the failed run left no tracking state or stored exception behind.
  EXPECT_EQ(plat::trackPopup(file, plat::TPM_RETURNCMD, {10, 10}, owner), 101u);
}

}  // namespace
