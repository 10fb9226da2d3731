// Dialogs from templates: units, order, fonts, the order of MeasureItem and
// InitDialog, the focus rule, failures, and modal runs.
#include "dialog_support.h"

namespace {

using namespace dlgtest;

// Dialogs are built from the small resource text below, and the tests check what plat makes of
// them. A template goes with a procedure to createDialog, which leaves the dialog standing, or to
// dialogBox, which returns only once the modal run has ended. dialogProc() looks its handler up
// when an event arrives, so handlers go into dlgHandlers before the call. Whatever must happen
// during a modal run is queued beforehand with later() or done in a handler, and its findings are
// kept in locals that are checked after dialogBox returns.
const char* const kDialogs = R"(
dialog 100 "Test" rect 4 4 200 100 font "MS Shell Dlg" 8 style WS_POPUP|WS_CAPTION|DS_MODALFRAME
  control 1001 LISTBOX "" rect 7 7 186 50 style LBS_NOTIFY|LBS_OWNERDRAWFIXED|WS_TABSTOP|WS_VSCROLL
  control 1 BUTTON "OK" rect 90 70 50 14 style BS_DEFPUSHBUTTON|WS_TABSTOP
  control 2 Button "Cancel" rect 145 70 50 14 style WS_TABSTOP
end
dialog 101 "Bad" rect 0 0 100 50 style WS_POPUP|WS_CAPTION
  control 1 BUTTON "OK" rect 5 5 40 14
  control 2 NoSuchClass "" rect 5 25 40 14
end
dialog 102 "Small" rect 0 0 100 50 style WS_POPUP|WS_CAPTION
  control 1 BUTTON "OK" rect 5 5 40 14 style BS_DEFPUSHBUTTON|WS_TABSTOP
end
)";

class DialogTemplates : public Dialogs {};

TEST_F(DialogTemplates, UnitsOrderFontAndMeasureBeforeInitDialog) {
  Resources res(kDialogs);
  std::vector<std::string> order;
  dlgHandlers[Ev::MeasureItem] = [&](Event& e) -> intptr_t {
    auto* mis = reinterpret_cast<plat::MeasureItemStruct*>(e.lparam);
    // The answer goes back through the struct that lparam points to; the 20 written here is read
    // from the list again at the end with LB_GETITEMHEIGHT.
    mis->itemHeight = 20;
    order.push_back("MeasureItem");
    return 1;
  };
  dlgHandlers[Ev::InitDialog] = [&](Event&) -> intptr_t {
    order.push_back("InitDialog");
    return 0;
  };
  WindowId dlg = plat::createDialog(res.dialog(100), 0, dialogProc(), 42);
  // The template spells the class of OK as BUTTON and that of Cancel as Button, so creation
  // succeeds only if class names match regardless of case.
  ASSERT_NE(dlg, 0u);
  WindowId list = plat::dlgItem(dlg, 1001), ok = plat::dlgItem(dlg, 1), cancel = plat::dlgItem(dlg, 2);
  EXPECT_EQ(plat::children(dlg), (std::vector<WindowId>{list, ok, cancel})) << "template order is z-order";

  // windowRect is in screen coordinates, so the client origin is taken off before comparing. With
  // base units of 6 by 13 pixels, x is 7 * 6 / 4 = 10.5, rounded to 11; y is 7 * 13 / 8 = 11.375,
  // rounded to 11; the width is 186 * 6 / 4 = 279 and the height 50 * 13 / 8 = 81.25, rounded to
  // 81.
  plat::Point origin = plat::toScreen(dlg, {0, 0});
  Rect r = plat::windowRect(list);
  EXPECT_EQ(plat::offset(r, -origin.x, -origin.y), (Rect{11, 11, 11 + 279, 11 + 81})) << "7, 7, 186, 50 in units";
  // 200 * 6 / 4 = 300, and 100 * 13 / 8 = 162.5 rounds up to 163. The caption and frame come on
  // top of this.
  EXPECT_EQ(plat::clientRect(dlg), (Rect{0, 0, 300, 163})) << "the template's size is the client area";
  EXPECT_EQ(plat::mulDiv(7, 6, 4), 11);
  EXPECT_EQ(plat::mulDiv(-7, 6, 4), -11) << "half away from zero";
  // A zero divisor is answered with -1 instead of being divided by.
  EXPECT_EQ(plat::mulDiv(1, 2, 0), -1);

  auto fontOf = [](WindowId w) { return reinterpret_cast<const plat::Font*>(plat::send(w, Ev::GetFont, 0, 0, 0)); };
  const plat::Font* dialogFont = fontOf(dlg);
  ASSERT_NE(dialogFont, nullptr);
  // 8 * 96 / 72 = 10.67, rounded to 11.
  EXPECT_EQ(dialogFont->emPixels(), 11) << "8 points at 96 dots per inch";
  for (WindowId c : {list, ok, cancel}) {
    const plat::Font* f = fontOf(c);
    ASSERT_NE(f, nullptr);
    // The data is compared, not the Font pointers, so an item may answer with a Font object of its
    // own.
    EXPECT_EQ(f->data(), dialogFont->data()) << "every item has the dialog font";
  }
  // The owner-drawn list asks for its item height while the items are being created, so a
  // MeasureItem handler cannot rely on anything that InitDialog sets up.
  EXPECT_EQ(order, (std::vector<std::string>{"MeasureItem", "InitDialog"}));
  ASSERT_EQ(dlgLog.of(Ev::InitDialog).size(), 1u);
  EXPECT_EQ(dlgLog.of(Ev::InitDialog)[0].lparam, 42) << "the caller's parameter";
  EXPECT_EQ(dlgLog.of(Ev::InitDialog)[0].wparam, list) << "the first tab stop";
  EXPECT_EQ(plat::send(list, Ev::Control, plat::LB_GETITEMHEIGHT, 0, 0), 20);
}

TEST_F(DialogTemplates, InitDialogAnswerDecidesTheFocus) {
  Resources res(kDialogs);
  // The expected id follows from the answer first: with 1 the focus goes to the list, 1001, the
  // first item with WS_TABSTOP, even if the handler had moved it to Cancel. Only with 0 does the
  // handler's own setFocus last.
  struct Case {
    const char* label;
    intptr_t answer;
    bool procFocusesCancel;
    uint32_t expectedId;
  } cases[] = {
      {"true: the first tab stop", 1, false, 1001},
      {"false: the procedure's choice stays", 0, true, 2},
      {"true overrides the procedure", 1, true, 1001},
  };
  for (const Case& c : cases) {
    dlgHandlers[Ev::InitDialog] = [&](Event& e) -> intptr_t {
      if (c.procFocusesCancel) plat::setFocus(plat::dlgItem(e.window, 2));
      return c.answer;
    };
    // Template 100 has no WS_VISIBLE. The style is added to a copy, so the parsed template stays
    // as it was for the next case.
    plat::DlgTemplate t = res.dialog(100);
    t.style |= plat::WS_VISIBLE;
    WindowId dlg = plat::createDialog(t, 0, dialogProc(), 0);
    ASSERT_NE(dlg, 0u) << c.label;
    EXPECT_EQ(plat::focus(), plat::dlgItem(dlg, c.expectedId)) << c.label;
    plat::destroy(dlg);
  }
}

TEST_F(DialogTemplates, AnUnknownClassFailsTheDialog) {
  Resources res(kDialogs);
  // The unknown class belongs to the second item, after a valid OK button. createDialog reports
  // the failure as 0, dialogBox as -1.
  EXPECT_EQ(plat::createDialog(res.dialog(101), 0, dialogProc(), 0), 0u);
  EXPECT_TRUE(plat::topLevels().empty()) << "nothing is left";
  EXPECT_EQ(plat::dialogBox(res.dialog(101), 0, dialogProc(), 0), -1);
  plat::DlgTemplate t = res.dialog(102);
  t.cls = "NotRegistered";
  EXPECT_EQ(plat::createDialog(t, 0, dialogProc(), 0), 0u) << "an unknown dialog class";
  // SetUp registered this class with registerLogged, so the same template that failed a moment ago
  // now succeeds.
  t.cls = "Logged";
  EXPECT_NE(plat::createDialog(t, 0, dialogProc(), 0), 0u) << "a registered class serves";
}

class ModalRuns : public Dialogs {};

TEST_F(ModalRuns, EndDialogDuringInitDialogNeverShows) {
  Resources res(kDialogs);
  WindowId owner = popup({0, 0, 100, 100});
  dlgHandlers[Ev::InitDialog] = [&](Event& e) -> intptr_t {
    // Ending the run this early must still hand 7 to the caller. The handler's answer of 1 asks
    // for the default focus, which must not bring the dialog up either.
    plat::endDialog(e.window, 7);
    return 1;
  };
  EXPECT_EQ(plat::dialogBox(res.dialog(102), owner, dialogProc(), 0), 7);
  EXPECT_TRUE(dlgLog.of(Ev::ShowWindow).empty());
  EXPECT_TRUE(plat::isEnabled(owner));
  EXPECT_EQ(plat::topLevels(), (std::vector<WindowId>{owner})) << "the dialog is gone";
}

TEST_F(ModalRuns, TheOwnerIsDisabledForTheRunAndOtherWindowsPaint) {
  Resources res(kDialogs);
  WindowId owner = popup({0, 0, 100, 100});
  WindowId other = popup({200, 0, 300, 100});
  // The events of the two new popups are taken in before the Paint handler is installed, so that a
  // first paint is not mistaken for one during the run.
  drain();
  log.clear();
  bool ownerDisabledDuringRun = false, ownerEnabledAtDestroy = false, painted = false, pressed = false;
  int idle = 0;
  WindowId dlg = 0;
  dlgHandlers[Ev::InitDialog] = [&](Event& e) -> intptr_t {
    dlg = e.window;
    return 1;
  };
  dlgHandlers[Ev::Command] = [&](Event& e) -> intptr_t {
    // The id of the command becomes the result of dialogBox, so a result of 1 tells that the OK
    // button was chosen.
    plat::endDialog(e.window, e.code);
    return 1;
  };
  dlgHandlers[Ev::Destroy] = [&](Event&) -> intptr_t {
    // Read inside Destroy because afterwards it is too late to tell the order: an owner still
    // disabled at this point could not take the activation over from the dialog.
    ownerEnabledAtDestroy = plat::isEnabled(owner);
    return 0;
  };
  handlers[Ev::Paint] = [&](Event& e) -> intptr_t {
    if (e.window == other) painted = true;
    return plat::defaultProc(e);
  };
  // Once the other window has painted during the run, the owner hears that
  // the run went idle, and Return ends it.
  handlers[Ev::EnterIdle] = [&](Event& e) -> intptr_t {
    EXPECT_EQ(e.window, owner);
    EXPECT_EQ(e.wparam, plat::MSGF_DIALOGBOX);
    EXPECT_EQ(WindowId(e.lparam), dlg);
    ++idle;
    // The run may go idle more than once, hence the flag: Return is sent a single time, and not
    // before the other window has painted.
    if (painted && !pressed) {
      pressed = true;
      key(dlg, Qt::Key_Return);
    }
    return 0;
  };
  // This runs inside the loop of dialogBox below. The invalidation leads to the Paint that sets
  // painted, and a later EnterIdle then presses Return.
  later(0, [&] {
    ownerDisabledDuringRun = !plat::isEnabled(owner);
    plat::invalidate(other, static_cast<const Rect*>(nullptr), true);
  });
  // Keeps a failing test from hanging: the -5 differs from the expected 1, so the check reports
  // it.
  later(5000, [&] { plat::endDialog(dlg, -5); });  // only when something is broken
  EXPECT_EQ(plat::dialogBox(res.dialog(102), owner, dialogProc(), 0), 1) << "Return chose the default button";
  EXPECT_TRUE(ownerDisabledDuringRun);
  EXPECT_TRUE(ownerEnabledAtDestroy) << "enabled before the dialog is destroyed";
  EXPECT_TRUE(plat::isEnabled(owner));
  EXPECT_TRUE(painted) << "other windows paint during the run";
  EXPECT_GE(idle, 1);
}

// A dialog that disables its owner itself while it is shown (enabling it
// again only as it is destroyed) leaves no window to activate when it
// hides: the owner is activated once the dialog is gone, as when the run
// disables it, so that the keyboard reaches it again.
TEST_F(ModalRuns, TheOwnerIsActiveAgainAfterTheRun) {
  Resources res(kDialogs);
  for (const bool disablesItself : {false, true}) {
    WindowId owner = popup({0, 0, 100, 100});
    plat::activate(owner);
    ASSERT_EQ(plat::activeWindow(), owner);
    dlgHandlers[Ev::InitDialog] = [&](Event& e) -> intptr_t {
      if (disablesItself) plat::enable(owner, false);
      // The end is put off until the loop runs, since a dialog ended within InitDialog is never
      // shown and would leave the activation alone. The window id is copied because the event is
      // gone by then.
      later(10, [w = e.window] { plat::endDialog(w, 3); });
      return 1;
    };
    dlgHandlers[Ev::Destroy] = [&](Event&) -> intptr_t {
      if (disablesItself) plat::enable(owner, true);
      return 0;
    };
    EXPECT_EQ(plat::dialogBox(res.dialog(102), owner, dialogProc(), 0), 3);
    EXPECT_EQ(plat::activeWindow(), owner) << (disablesItself ? "the dialog disabled its owner" : "the run did");
    // The handlers refer to this pass's owner and disablesItself, so they go before either does.
    dlgHandlers.clear();
    plat::destroy(owner);
  }
}

TEST_F(ModalRuns, RunsNest) {
  Resources res(kDialogs);
  WindowId owner = popup({0, 0, 100, 100});
  std::vector<std::string> steps;
  intptr_t inner = 0;
  bool outerDisabledDuringInner = false;
  WindowId outerDlg = 0;
  // The inner dialog has its own procedure. With dialogProc() its InitDialog would reach the outer
  // handler, which would open yet another dialog.
  auto innerProc = [&](Event& e) -> intptr_t {
    if (e.kind == Ev::InitDialog) {
      later(10, [&, w = e.window] {
        outerDisabledDuringInner = !plat::isEnabled(outerDlg);
        plat::endDialog(w, 5);
      });
      return 1;
    }
    return 0;
  };
  dlgHandlers[Ev::InitDialog] = [&](Event& e) -> intptr_t {
    outerDlg = e.window;
    later(10, [&] {
      steps.push_back("inner starts");
      // Blocks inside the outer run's timer callback until the inner run ends with 5. Only then is
      // the outer dialog ended with 9, so the two results also show that neither run took the
      // other's.
      inner = plat::dialogBox(res.dialog(102), outerDlg, innerProc, 0);
      steps.push_back("inner ended");
      plat::endDialog(outerDlg, 9);
    });
    return 1;
  };
  EXPECT_EQ(plat::dialogBox(res.dialog(100), owner, dialogProc(), 0), 9);
  EXPECT_EQ(inner, 5);
  EXPECT_TRUE(outerDisabledDuringInner);
  EXPECT_EQ(steps, (std::vector<std::string>{"inner starts", "inner ended"}));
  EXPECT_TRUE(plat::isEnabled(owner));
}

TEST_F(ModalRuns, QuitEndsTheRunAndStaysPosted) {
  Resources res(kDialogs);
  later(10, [] { plat::postQuit(3); });
  // No endDialog is called here: the quit alone stops the loop, and the result is 0, not the quit
  // code 3.
  EXPECT_EQ(plat::dialogBox(res.dialog(102), 0, dialogProc(), 0), 0);
  Event e;
  // The run must leave the Quit in the queue, so that a loop further out ends as well; it is still
  // found here with its code.
  ASSERT_TRUE(plat::peekEvent(e, 0, Ev::Null, Ev::Null, true));
  EXPECT_EQ(e.kind, Ev::Quit);
  EXPECT_EQ(e.code, 3u);
}

}  // namespace
