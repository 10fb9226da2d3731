// Accelerators built at run time, key names, and the keyboard hook.
#include "dialog_support.h"

namespace {

using namespace dlgtest;

// Menu and dialog share one resource text. Item 301 sits in "Arrange", which is entry 0 of
// "&Edit", while "&Edit" itself is entry 1 of the bar; the nested case depends on that difference.
// Item 102 is greyed so that a matching key can be eaten without giving a command.
const char* const kAccelMenus = R"(
menu 600
  popup "&File"
    item 101 "&Open"
    item 102 "&Save" flags MF_GRAYED
  end
  popup "&Edit"
    popup "Arrange"
      item 301 "Front"
    end
  end
end
dialog 601 "Panel" rect 0 0 100 40 style WS_POPUP|WS_CAPTION|WS_VISIBLE
  control 10 EDIT "" rect 5 5 80 12 style WS_TABSTOP|ES_AUTOHSCROLL
end
)";

// Each test gets a frame with the menu bar of template 600 and a table whose commands are partly
// in that menu and partly not.
class Accelerators : public Dialogs {
 protected:
  void SetUp() override {
    Dialogs::SetUp();
    frame = overlapped({0, 0, 300, 200});
    bar = plat::loadMenu(res.menu(600));
    plat::setMenu(frame, bar);
    // Each entry is flags, key, command. 101, 102 and 301 are menu items; 900 and 901 are in no
    // menu, so a match on them has no menu to initialise.
    table = {
        {plat::FVIRTKEY | plat::FCONTROL, 'O', 101},
        {plat::FVIRTKEY | plat::FCONTROL, 'S', 102},
        {plat::FVIRTKEY | plat::FCONTROL | plat::FSHIFT, 'F', 301},
        {plat::FVIRTKEY | plat::FALT, plat::VK_F5, 900},
        {plat::FVIRTKEY, plat::VK_F6, 901},
    };
    plat::setFocus(frame);
    // Focus and menu setup leave events behind. They are run and forgotten here so that seen()
    // reports what the test's own keys cause.
    drain();
    log.clear();
  }
  void TearDown() override {
    // The bar is taken off the frame before it is destroyed, so the frame never holds the id of a
    // dead menu.
    plat::setMenu(frame, 0);
    plat::destroyMenu(bar);
    Dialogs::TearDown();
  }
  // The main loop of an application: accelerators first, then dispatch.
  int loop(WindowId target) {
    int eaten = 0;
    Event e;
    while (plat::peekEvent(e, 0, Ev::Null, Ev::Null, true)) {
      // A true result means the key is used up, even when no command came of it. Such an event
      // must skip translate and dispatch, or the frame would also log it as a KeyDown.
      if (plat::translateAccelerator(target, table, e)) {
        ++eaten;
        continue;
      }
      plat::translate(e);
      plat::dispatch(e);
    }
    return eaten;
  }
  // Boils the log down to short strings in order of arrival, so one comparison checks both which
  // events came and their sequence. Events of other windows are dropped.
  std::vector<std::string> seen() {
    std::vector<std::string> out;
    for (const Event& e : log.events) {
      if (e.window != frame) continue;
      if (e.kind == Ev::InitMenu) out.push_back("InitMenu");
      // The low word of lparam is the pop-up's position within its parent. The high word of a
      // Command's wparam, printed after the slash, is 1 when an accelerator sent it.
      if (e.kind == Ev::InitMenuPopup) out.push_back("InitMenuPopup " + std::to_string(plat::loWord(uintptr_t(e.lparam))));
      if (e.kind == Ev::Command)
        out.push_back("Command " + std::to_string(e.code) + "/" + std::to_string(plat::hiWord(e.wparam)));
      // Letters alone are reported; the presses of Ctrl and Shift themselves would otherwise
      // clutter the expected lists.
      if (e.kind == Ev::KeyDown && e.wparam >= 'A' && e.wparam <= 'Z') out.push_back("KeyDown");
    }
    return out;
  }

  Resources res{kAccelMenus};
  WindowId frame = 0;
  plat::MenuId bar = 0;
  plat::AccelTable table;
};

TEST_F(Accelerators, AMatchInitialisesTheMenuAndSendsCommand) {
  // Ctrl+Shift+F shows how positions count: 301 belongs to "Arrange", entry 0 of "&Edit", so
  // "InitMenuPopup 0" is expected and not the 1 of "&Edit" in the bar. Ctrl+Shift+O matches no
  // entry because of the extra Shift, so it reaches the frame as an ordinary KeyDown.
  struct Case {
    const char* label;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    std::vector<std::string> expected;
  } cases[] = {
      {"an item of the bar's first pop-up", Qt::Key_O, Qt::ControlModifier, {"InitMenu", "InitMenuPopup 0", "Command 101/1"}},
      {"a greyed item gives no command", Qt::Key_S, Qt::ControlModifier, {"InitMenu", "InitMenuPopup 0"}},
      {"a nested pop-up: its own position", Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier,
       {"InitMenu", "InitMenuPopup 0", "Command 301/1"}},
      {"not in the menu: only the command", Qt::Key_F6, {}, {"Command 901/1"}},
      {"Alt as a system key", Qt::Key_F5, Qt::AltModifier, {"Command 900/1"}},
      {"modifiers must match exactly", Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier, {"KeyDown"}},
  };
  for (const Case& c : cases) {
    log.clear();
    key(frame, c.key, c.mods);
    loop(frame);
    EXPECT_EQ(seen(), c.expected) << c.label;
  }
}

TEST_F(Accelerators, NoCommandUnderCapture) {
  plat::setCapture(frame);
  key(frame, Qt::Key_O, Qt::ControlModifier);
  // With the mouse captured the match still counts as eaten, but neither the menu events nor the
  // command are sent.
  EXPECT_EQ(loop(frame), 1) << "the key is still eaten";
  EXPECT_TRUE(seen().empty());
  plat::releaseCapture();
}

TEST_F(Accelerators, KeysOfAnyWindowCommandTheWindowGiven) {
  // Returning 1 leaves the initial focus to the dialog, which gives it to the edit, its one tab
  // stop. The focus check below relies on this.
  dlgHandlers[Ev::InitDialog] = [](Event&) -> intptr_t { return 1; };
  WindowId panel = plat::createDialog(res.dialog(601), frame, dialogProc(), 0);
  ASSERT_NE(panel, 0u);
  WindowId edit = plat::dlgItem(panel, 10);
  ASSERT_EQ(plat::focus(), edit);
  drain();
  log.clear();
  dlgLog.clear();
  key(panel, Qt::Key_O, Qt::ControlModifier);
  // The main loop: the frame's table before the panel's navigation.
  Event e;
  int eaten = 0;
  while (plat::peekEvent(e, 0, Ev::Null, Ev::Null, true)) {
    // The key was aimed at the panel but arrives at the focused edit, so the table's owner and the
    // event's window differ.
    if (e.kind == Ev::KeyDown) {
      EXPECT_EQ(e.window, edit);
    }
    // The accelerator test must come before isDialogEvent. In the other order the panel would
    // handle Ctrl+O first and the frame's command would be lost.
    if (plat::translateAccelerator(frame, table, e)) {
      ++eaten;
      continue;
    }
    if (!plat::isDialogEvent(panel, e)) {
      plat::translate(e);
      plat::dispatch(e);
    }
  }
  EXPECT_EQ(eaten, 1);
  EXPECT_EQ(seen(), (std::vector<std::string>{"InitMenu", "InitMenuPopup 0", "Command 101/1"}));
  EXPECT_TRUE(commandIds().empty()) << "the panel got nothing";
  EXPECT_EQ(plat::text(edit), "") << "the key did not type";
}

// The extended flag decides between twin keys: VK_HOME is "Home" with it and "Num 7" without. A
// mouse button has a virtual key code but no key, hence the empty name and scan code 0.
TEST(KeyNames, TheShortcutTexts) {
  struct Case {
    uint32_t vk;
    bool extended;
    const char* name;
  } cases[] = {
      {plat::VK_PRIOR, true, "Page Up"}, {plat::VK_DIVIDE, true, "Num /"},  {plat::VK_HOME, false, "Num 7"},
      {plat::VK_HOME, true, "Home"},     {'A', false, "A"},                {'7', false, "7"},
      {plat::VK_F5, false, "F5"},        {plat::VK_F12, false, "F12"},     {plat::VK_ESCAPE, false, "Esc"},
      {plat::VK_DELETE, true, "Delete"}, {plat::VK_OEM_COMMA, false, ","}, {plat::VK_SPACE, false, "Space"},
      {plat::VK_MULTIPLY, false, "Num *"}, {plat::VK_RETURN, false, "Enter"}, {plat::VK_LBUTTON, false, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::keyName(c.vk, c.extended), c.name) << c.name;
  EXPECT_EQ(plat::scanCode(plat::VK_DIVIDE), 53u);
  EXPECT_EQ(plat::scanCode('Q'), 0x10u);
  EXPECT_EQ(plat::scanCode(plat::VK_LBUTTON), 0u);
}

class Hooks : public Dialogs {};

TEST_F(Hooks, TheKeyboardHookSeesEachKeyAsRetrievedAndMaySwallowIt) {
  WindowId w = popup({0, 0, 100, 100});
  plat::setFocus(w);
  drain();
  log.clear();
  std::vector<std::pair<int, uint32_t>> seen;
  // This hook records the marker -1 instead of a real code, so the order in which the two hooks
  // run can be read from the list.
  plat::HookId older = plat::addKeyboardHook([&](int, uint32_t, intptr_t) {
    seen.push_back({-1, 0});
    return false;
  });
  plat::HookId hook = plat::addKeyboardHook([&](int code, uint32_t vk, intptr_t lparam) {
    seen.push_back({code, vk});
    // Bit 31 of lparam is set on a release. The hook therefore swallows the press of X and lets
    // its release through.
    return vk == 'X' && !(lparam & (intptr_t(1) << 31));
  });
  key(w, Qt::Key_A);
  key(w, Qt::Key_X);
  drain();
  std::vector<uint32_t> downs;
  for (const Event& e : log.of(Ev::KeyDown)) downs.push_back(uint32_t(e.wparam));
  EXPECT_EQ(downs, (std::vector<uint32_t>{'A'})) << "the hook swallowed X";
  // Stops the test before the list is indexed if the hooks were not called often enough.
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(seen[0], (std::pair<int, uint32_t>{int(plat::HC_ACTION), 'A'})) << "the newest hook first";
  EXPECT_EQ(seen[1].first, -1) << "then the older one";
  EXPECT_TRUE(plat::removeHook(hook));
  EXPECT_TRUE(plat::removeHook(older));
  // An id that was already removed is refused, not removed twice.
  EXPECT_FALSE(plat::removeHook(hook));
}

TEST_F(Hooks, TheMessageFilterSeesTheEventsOfAModalRun) {
  Resources res(kAccelMenus);
  WindowId owner = popup({0, 0, 100, 100});
  std::vector<Ev> kinds;
  bool swallowedTimer = false;
  WindowId dlg = 0;
  // The filter runs inside dialogBox, before dispatch. It ends the dialog from there, and
  // returning true keeps the owner from getting the timer event.
  plat::HookId hook = plat::addMessageFilter([&](int code, Event& e) {
    EXPECT_EQ(code, int(plat::MSGF_DIALOGBOX));
    kinds.push_back(e.kind);
    if (e.kind == Ev::Timer && e.window == owner) {
      swallowedTimer = true;
      plat::killTimer(owner, 9);
      plat::endDialog(dlg, 4);
      return true;
    }
    return false;
  });
  dlgHandlers[Ev::InitDialog] = [&](Event& e) -> intptr_t {
    // dialogBox does not return until the dialog ends, so the filter can learn the window id only
    // from here.
    dlg = e.window;
    plat::setTimer(owner, 9, 10);
    later(5000, [&] { plat::endDialog(dlg, -5); });  // only when something is broken
    return 1;
  };
  log.clear();
  // 4 comes from the filter; -5 would mean that the fallback had to end the dialog.
  EXPECT_EQ(plat::dialogBox(res.dialog(601), owner, dialogProc(), 0), 4);
  // The filter captures local variables by reference, so it has to be gone before the test
  // returns.
  plat::removeHook(hook);
  EXPECT_TRUE(swallowedTimer);
  EXPECT_TRUE(log.of(Ev::Timer).empty()) << "a swallowed event is not dispatched";
  EXPECT_FALSE(kinds.empty());
}

}  // namespace
