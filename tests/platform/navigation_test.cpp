// Dialog keys (isDialogEvent): tab stops, groups, Return and Esc, the default
// button following the focus, mnemonics, what items ask for with
// GetDlgCode, the dialog result of sent events, and the message filter.
#include "dialog_support.h"

namespace {

using namespace dlgtest;

// The WS_GROUP styles at 13, 16 and 1 cut the items into the radio buttons 13 to 15, the label
// with its field 16 and 17, and OK alone. The order of the lines is the tab order, so moving an
// item or changing its styles changes the ids the tests expect. Templates 201 to 203 are child
// dialogs for the tests on nesting; 203 has no WS_VISIBLE and stands for a page that is not shown.
const char* const kNav = R"(
dialog 200 "Nav" rect 0 0 200 120 style WS_POPUP|WS_CAPTION|WS_VISIBLE
  control 10 EDIT "" rect 5 5 80 12 style WS_TABSTOP|WS_BORDER|ES_AUTOHSCROLL
  control 11 BUTTON "&Apply" rect 5 20 50 14 style WS_TABSTOP
  control 12 BUTTON "Off" rect 5 36 50 14 style WS_TABSTOP|WS_DISABLED
  control 13 BUTTON "&Red" rect 5 52 50 10 style BS_AUTORADIOBUTTON|WS_GROUP|WS_TABSTOP
  control 14 BUTTON "&Green" rect 5 64 50 10 style BS_AUTORADIOBUTTON
  control 15 BUTTON "&Blue" rect 5 76 50 10 style BS_AUTORADIOBUTTON
  control 16 STATIC "&Name:" rect 100 5 40 10 style WS_GROUP
  control 17 EDIT "" rect 100 18 80 12 style WS_TABSTOP|WS_BORDER|ES_AUTOHSCROLL
  control 1 BUTTON "OK" rect 100 90 40 14 style BS_DEFPUSHBUTTON|WS_TABSTOP|WS_GROUP
end
dialog 201 "" rect 0 0 100 30 style WS_CHILD|DS_CONTROL|WS_VISIBLE
  control 30 BUTTON "Inner" rect 5 5 40 14 style WS_TABSTOP
end
dialog 202 "" rect 0 40 100 40 style WS_CHILD|DS_CONTROL|WS_VISIBLE
  control 40 EDIT "" rect 5 5 40 12 style WS_TABSTOP|WS_BORDER
  control 41 EDIT "" rect 5 20 40 12 style WS_TABSTOP|WS_BORDER
end
dialog 203 "" rect 0 40 100 40 style WS_CHILD|DS_CONTROL
  control 50 EDIT "" rect 5 5 40 12 style WS_TABSTOP|WS_BORDER
end
)";

class Navigation : public Dialogs {
 protected:
  void SetUp() override {
    Dialogs::SetUp();
    // The handlers go in before createDialog so that they are there for InitDialog. Answering 1
    // leaves the choice of the first focus to the dialog, which takes item 10; the tests count
    // their Tab steps from there.
    dlgHandlers[Ev::InitDialog] = [](Event&) -> intptr_t { return 1; };
    dlgHandlers[Ev::Command] = [](Event&) -> intptr_t { return 1; };
    dlg = plat::createDialog(res.dialog(200), 0, dialogProc(), 0);
    ASSERT_NE(dlg, 0u);
    run();
    // Creating the dialog and the first run have logged events of their own; from here on the log
    // holds what the test itself causes.
    dlgLog.clear();
  }
  // The modeless dialog's loop: what waits goes through isDialogEvent.
  void run() {
    Event e;
    while (plat::peekEvent(e, 0, Ev::Null, Ev::Null, true))
      if (!plat::isDialogEvent(dlg, e)) {
        // Only events that isDialogEvent declined come here. Dispatching one it had taken would
        // handle the same key twice.
        plat::translate(e);
        plat::dispatch(e);
      }
  }
  // Runs the loop until the queue is empty, so the focus and the logged commands are settled when
  // the caller checks them.
  void press(Qt::Key k, Qt::KeyboardModifiers mods = {}) {
    key(dlg, k, mods);
    run();
  }
  WindowId item(uint32_t id) { return plat::dlgItem(dlg, id); }
  // Reads the id of the very window with the focus. That suits items without inner windows;
  // ComboNavigation needs focusItem() because a combo box's edit field has the focus in its place.
  uint32_t focusId() { return uint32_t(plat::windowLong(plat::focus(), plat::GWL_ID)); }

  Resources res{kNav};
  WindowId dlg = 0;
};

TEST_F(Navigation, TabMovesOverEnabledVisibleTabStops) {
  EXPECT_EQ(focusId(), 10u) << "InitDialog answered true";
  std::vector<uint32_t> seen;
  // Five steps make the full circle 10, 11, 13, 17, 1, 10, so the wrap from the last tab stop to
  // the first is covered too.
  for (int i = 0; i < 5; ++i) {
    press(Qt::Key_Tab);
    seen.push_back(focusId());
  }
  EXPECT_EQ(seen, (std::vector<uint32_t>{11, 13, 17, 1, 10})) << "12 is disabled, 14 and 15 are no tab stops";
  press(Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(focusId(), 1u) << "Shift+Tab goes back";
  plat::show(item(17), plat::SW_HIDE);
  // From 13 the next tab stop would be 17; with that one hidden only 1 is left ahead.
  plat::setFocus(item(13));
  press(Qt::Key_Tab);
  EXPECT_EQ(focusId(), 1u) << "a hidden item is passed over";
  // Passing over the buttons with Tab must not click them.
  EXPECT_TRUE(commandIds().empty());
}

TEST_F(Navigation, ArrowsMoveWithinAGroupAndCheckAutomaticRadioButtons) {
  plat::setFocus(item(13));
  std::vector<uint32_t> seen;
  // Three steps go once round the group: 13 to 14, 14 to 15, and from the last back to 13.
  for (int i = 0; i < 3; ++i) {
    press(Qt::Key_Down);
    seen.push_back(focusId());
  }
  EXPECT_EQ(seen, (std::vector<uint32_t>{14, 15, 13})) << "the group ends before the label with WS_GROUP";
  EXPECT_EQ(plat::isDlgButtonChecked(dlg, 13), plat::BST_CHECKED);
  EXPECT_EQ(plat::isDlgButtonChecked(dlg, 14), plat::BST_UNCHECKED);
  // Up from 13, the first of the group, wraps to 15, and the check mark goes along with the focus.
  press(Qt::Key_Up);
  EXPECT_EQ(focusId(), 15u);
  EXPECT_EQ(plat::isDlgButtonChecked(dlg, 15), plat::BST_CHECKED);
  EXPECT_EQ(plat::isDlgButtonChecked(dlg, 13), plat::BST_UNCHECKED);
}

TEST_F(Navigation, ReturnAndEscapeCommand) {
  // The focus is in edit 10, so Return goes to the default button 1. With button 11 focused, the
  // next Return clicks that one instead, and Esc commands id 2 whatever has the focus.
  press(Qt::Key_Return);
  plat::setFocus(item(11));
  press(Qt::Key_Return);
  press(Qt::Key_Escape);
  ASSERT_EQ(commandIds(), (std::vector<uint32_t>{1, 11, 2}));
  std::vector<Event> clicks;
  // The high word of wparam holds the notification code, so Commands with other codes drop out.
  // BN_CLICKED is 0, which lets the command from Esc through as well, though no button stands
  // behind it.
  for (const Event& e : dlgLog.of(Ev::Command))
    if (plat::hiWord(e.wparam) == plat::BN_CLICKED) clicks.push_back(e);
  EXPECT_EQ(clicks[2].lparam, 0) << "there is no item 2";
  EXPECT_EQ(WindowId(clicks[0].lparam), item(1));
}

TEST_F(Navigation, TheDefaultButtonFollowsTheFocus) {
  // The button type sits in the low four bits of the style, next to unrelated flags, so it has to
  // be masked out before it is compared.
  auto isDefault = [&](uint32_t id) { return (plat::style(item(id)) & 0x0F) == plat::BS_DEFPUSHBUTTON; };
  EXPECT_TRUE(isDefault(1));
  plat::setFocus(item(11));
  EXPECT_TRUE(isDefault(11));
  EXPECT_FALSE(isDefault(1));
  plat::setFocus(item(17));
  EXPECT_TRUE(isDefault(1)) << "back to the dialog's default";
  EXPECT_FALSE(isDefault(11));
  // Focusing 11 lent it the default look only; the dialog's default id stayed 1 all along.
  EXPECT_EQ(plat::defId(dlg), 1u);
  // The focus is still in edit 17 here, so the new default shows at once, and Return from the edit
  // clicks 11 rather than 1.
  plat::setDefId(dlg, 11);
  EXPECT_TRUE(isDefault(11));
  press(Qt::Key_Return);
  EXPECT_EQ(commandIds(), (std::vector<uint32_t>{11}));
}

// Moving the default look from button to button (BM_SETSTYLE) changes the
// buttons' type only: an image button keeps its image, alignment and
// notification bits.
TEST_F(Navigation, TheDefaultLookKeepsTheButtonsOtherStyles) {
  // These bits lie outside the low four that hold the button type, so a change of type has no
  // reason to touch them.
  const uint32_t kept = plat::BS_BITMAP | plat::BS_CENTER | plat::BS_NOTIFY;
  plat::setWindowLong(item(11), plat::GWL_STYLE, intptr_t(plat::style(item(11)) | kept));
  // The steps build on each other: the second checks that 11 loses the look the first one gave it.
  struct Step {
    uint32_t focus;
    uint32_t type11;
    const char* label;
  } steps[] = {{11, plat::BS_DEFPUSHBUTTON, "focused: the default look"},
               {17, plat::BS_PUSHBUTTON, "the focus gone: a plain button again"}};
  for (const Step& s : steps) {
    plat::setFocus(item(s.focus));
    EXPECT_EQ(plat::style(item(11)) & 0x0Fu, s.type11) << s.label;
    // Compares with the whole mask, so the loss of a single one of the three styles fails.
    EXPECT_EQ(plat::style(item(11)) & kept, kept) << s.label;
    EXPECT_TRUE(plat::style(item(11)) & plat::WS_TABSTOP) << s.label;
  }
}

TEST_F(Navigation, Mnemonics) {
  press(Qt::Key_A, Qt::AltModifier);
  EXPECT_EQ(commandIds(), (std::vector<uint32_t>{11})) << "Alt+A clicks Apply";
  press(Qt::Key_N, Qt::AltModifier);
  EXPECT_EQ(focusId(), 17u) << "a label gives the focus to the item after it";
  press(Qt::Key_G, Qt::AltModifier);
  EXPECT_EQ(focusId(), 14u);
  EXPECT_EQ(plat::isDlgButtonChecked(dlg, 14), plat::BST_CHECKED);
  press(Qt::Key_B);
  EXPECT_EQ(focusId(), 15u) << "without Alt when the focus takes no characters";
  // R is the mnemonic of radio button 13. The focus staying at 17 and the text "r" together show
  // that the letter went to the edit and was not taken as a mnemonic.
  plat::setFocus(item(17));
  press(Qt::Key_R);
  EXPECT_EQ(focusId(), 17u) << "an edit takes the letter";
  EXPECT_EQ(plat::text(item(17)), "r");
}

TEST_F(Navigation, GetDlgCodeGivesAnItemEveryKey) {
  WindowId edit = item(10);
  std::vector<uint32_t> keys;
  plat::WndProc old = plat::setProc(edit, [&](Event& e) -> intptr_t {
    // This answer is what makes isDialogEvent leave Tab, Return and Esc to the item; otherwise
    // they would move the focus or send commands.
    if (e.kind == Ev::GetDlgCode) return 134;
    if (e.kind == Ev::KeyDown) keys.push_back(uint32_t(e.wparam));
    return 0;
  });
  ASSERT_TRUE(old);
  plat::setFocus(edit);
  press(Qt::Key_Tab);
  press(Qt::Key_Return);
  press(Qt::Key_Escape);
  EXPECT_EQ(keys, (std::vector<uint32_t>{plat::VK_TAB, plat::VK_RETURN, plat::VK_ESCAPE}));
  EXPECT_EQ(plat::focus(), edit);
  EXPECT_TRUE(commandIds().empty());
  // The lambda refers to the local keys, while the window outlives this test body, so the old
  // procedure has to be back before keys goes out of scope.
  plat::setProc(edit, old);
}

TEST_F(Navigation, DlgResultIsWhatSentNotifyAndSetCursorAnswer) {
  // The 1 returned says that the event was handled; what the sender gets is the value stored with
  // setDlgResult, here 77.
  dlgHandlers[Ev::Notify] = [](Event& e) -> intptr_t {
    plat::setDlgResult(e.window, 77);
    return 1;
  };
  dlgHandlers[Ev::SetCursor] = [](Event& e) -> intptr_t {
    plat::setDlgResult(e.window, 1);
    return 1;
  };
  // Only the header's address travels in lparam. A local is enough because send returns after the
  // dialog has answered.
  plat::NotifyHeader h{item(10), 10, -1};
  EXPECT_EQ(plat::send(dlg, Ev::Notify, 10, 10, reinterpret_cast<intptr_t>(&h)), 77);
  EXPECT_EQ(plat::send(dlg, Ev::SetCursor, 0, dlg, plat::makeLparam(plat::HTCLIENT, 0)), 1);
  // Without a handler the answer is 0, so the 77 stored by the earlier call does not carry over.
  dlgHandlers.erase(Ev::Notify);
  EXPECT_EQ(plat::send(dlg, Ev::Notify, 10, 10, reinterpret_cast<intptr_t>(&h)), 0) << "not handled: the default";
}

TEST_F(Navigation, NextTabStopAndGroupItem) {
  // With 0 as the start the search begins at the front; two lines on, going back from the first
  // item wraps to the last, 1.
  EXPECT_EQ(plat::nextTabStop(dlg, 0, false), item(10));
  EXPECT_EQ(plat::nextTabStop(dlg, dlg, false), item(10)) << "from the dialog itself";
  EXPECT_EQ(plat::nextTabStop(dlg, item(10), true), item(1));
  EXPECT_EQ(plat::nextTabStop(dlg, item(11), false), item(13));
  EXPECT_EQ(plat::nextGroupItem(dlg, item(13), false), item(14));
  EXPECT_EQ(plat::nextGroupItem(dlg, item(13), true), item(15));
  // A child dialog's items join the tab order in its place.
  WindowId inner = plat::createDialog(res.dialog(201), dlg, dialogProc(), 0);
  ASSERT_NE(inner, 0u);
  // The child dialog was created after the template's items, so its button comes after item 1, and
  // the step after it wraps to 10.
  EXPECT_EQ(plat::nextTabStop(dlg, item(1), false), plat::dlgItem(dlg, 30));
  EXPECT_EQ(plat::nextTabStop(dlg, plat::dlgItem(dlg, 30), false), item(10));
}

// A panel's sheet: the fields of the page shown take their turns from the
// field with the focus (not from the page's first one), and the fields of a
// hidden page are passed over.
TEST_F(Navigation, TabWalksTheFieldsOfANestedPageAndPassesHiddenPages) {
  // Both pages come after the dialog's own items, which makes the order 10, 11, 13, 17, 1, 40, 41
  // and then the hidden 50.
  WindowId page = plat::createDialog(res.dialog(202), dlg, dialogProc(), 0);
  WindowId hidden = plat::createDialog(res.dialog(203), dlg, dialogProc(), 0);
  ASSERT_NE(page, 0u);
  ASSERT_NE(hidden, 0u);
  run();
  const WindowId first = plat::dlgItem(page, 40), second = plat::dlgItem(page, 41);
  EXPECT_EQ(plat::nextTabStop(dlg, first, false), second);
  EXPECT_EQ(plat::nextTabStop(dlg, second, true), first);
  EXPECT_EQ(plat::nextTabStop(dlg, second, false), item(10)) << "past the hidden page's field";
  plat::gotoDlgCtl(dlg, first);
  run();
  ASSERT_EQ(plat::focus(), first);
  // The keys go 40 to 41, then past 50 to 10, and Shift+Tab returns from 10 to 41, so the hidden
  // field is passed over in both directions.
  press(Qt::Key_Tab);
  EXPECT_EQ(plat::focus(), second);
  press(Qt::Key_Tab);
  EXPECT_EQ(focusId(), 10u);
  press(Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(plat::focus(), second);
}

TEST_F(Navigation, TheMessageFilterSeesDialogEventsFirst) {
  std::vector<int> codes;
  plat::HookId hook = plat::addMessageFilter([&](int code, Event& e) {
    codes.push_back(code);
    // Answering true takes the event away from the dialog. Just the Tab key-down is taken; other
    // events are recorded and go on.
    return e.kind == Ev::KeyDown && e.wparam == plat::VK_TAB;
  });
  press(Qt::Key_Tab);
  EXPECT_EQ(focusId(), 10u) << "the filter swallowed Tab";
  // With no recorded codes the loop below would pass without checking anything.
  ASSERT_FALSE(codes.empty());
  for (int c : codes) EXPECT_EQ(c, int(plat::MSGF_DIALOGBOX));
  // The filter refers to the local codes, so it must be gone before the test ends; it also has to
  // go for the next Tab to move the focus.
  EXPECT_TRUE(plat::removeHook(hook));
  press(Qt::Key_Tab);
  EXPECT_EQ(focusId(), 11u);
}

}  // namespace

namespace {

// CBS_DROPDOWN gives item 20 an edit field of its own, a window inside the combo box. The tab
// order is 20, 21, 1, so going back from 20 wraps to 1.
const char* const kComboNav = R"(
dialog 210 "Combo" rect 0 0 200 60 style WS_POPUP|WS_CAPTION|WS_VISIBLE
  control 20 COMBOBOX "" rect 5 5 80 60 style WS_TABSTOP|WS_VSCROLL|CBS_DROPDOWN|CBS_AUTOHSCROLL
  control 21 EDIT "" rect 5 22 80 12 style WS_TABSTOP|WS_BORDER|ES_AUTOHSCROLL
  control 1 BUTTON "OK" rect 100 40 40 14 style BS_DEFPUSHBUTTON|WS_TABSTOP
end
)";

class ComboNavigation : public dlgtest::Dialogs {
 protected:
  void SetUp() override {
    Dialogs::SetUp();
    dlgHandlers[Ev::InitDialog] = [](Event&) -> intptr_t { return 1; };
    dlgHandlers[Ev::Command] = [](Event&) -> intptr_t { return 1; };
    dlg = plat::createDialog(res.dialog(210), 0, dialogProc(), 0);
    ASSERT_NE(dlg, 0u);
    run();
  }
  void run() {
    Event e;
    while (plat::peekEvent(e, 0, Ev::Null, Ev::Null, true))
      if (!plat::isDialogEvent(dlg, e)) {
        plat::translate(e);
        plat::dispatch(e);
      }
  }
  // The dialog item holding the focus (a combo box for its edit field).
  uint32_t focusItem() {
    // Climbs from the focused window until the parent is the dialog: from the inner edit field one
    // step up gives combo box 20, while for edit 21 the loop does not run at all.
    WindowId w = plat::focus();
    while (w && plat::parent(w) != dlg) w = plat::parent(w);
    return uint32_t(plat::windowLong(w, plat::GWL_ID));
  }

  dlgtest::Resources res{kComboNav};
  WindowId dlg = 0;
};

// Tab in the edit field of an editable combo box moves on from the combo
// box, as from any other item.
TEST_F(ComboNavigation, TabLeavesTheEditFieldOfAComboBox) {
  plat::gotoDlgCtl(dlg, plat::dlgItem(dlg, 20));
  run();
  ASSERT_EQ(focusItem(), 20u);
  // Makes sure the test starts from the inner window; with the focus on the combo box itself Tab
  // would be the ordinary case.
  ASSERT_NE(plat::focus(), plat::dlgItem(dlg, 20)) << "the combo box's edit field has the focus";
  key(dlg, Qt::Key_Tab);
  run();
  EXPECT_EQ(focusItem(), 21u);
  key(dlg, Qt::Key_Tab, Qt::ShiftModifier);
  run();
  EXPECT_EQ(focusItem(), 20u);
  key(dlg, Qt::Key_Tab, Qt::ShiftModifier);
  run();
  EXPECT_EQ(focusItem(), 1u) << "back past the combo box";
}

}  // namespace
