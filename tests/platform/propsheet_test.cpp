// Property sheets and wizards: the order of the pages' notifications as
// the buttons are pressed, refusals, Finish in place of Next, Cancel and
// Apply, and sheets that cannot be made.
#include "dialog_support.h"

#include "platform/propsheet.h"

#include <string>
#include <vector>

namespace {

using namespace dlgtest;

// The captions double as the tab titles that a later test reads, and the pages differ in size on
// purpose of no single test relying on one size.
const char* const kPages = R"(
dialog 200 "Wizard" rect 0 0 160 80 font "MS Shell Dlg" 8 style WS_POPUP|WS_CAPTION|DS_MODALFRAME
  control 201 BUTTON "One" rect 7 7 60 14 style WS_TABSTOP
end
dialog 210 "Two" rect 0 0 180 60 style WS_POPUP|WS_CAPTION
  control 211 BUTTON "Two" rect 7 7 60 14 style WS_TABSTOP
end
dialog 220 "Three" rect 0 0 120 90 style WS_POPUP|WS_CAPTION
  control 221 BUTTON "Three" rect 7 7 60 14 style WS_TABSTOP
end
)";

const char* Name(int32_t code) {
  switch (code) {
    case plat::PSN_SETACTIVE: return "set";
    case plat::PSN_KILLACTIVE: return "kill";
    case plat::PSN_APPLY: return "apply";
    case plat::PSN_RESET: return "reset";
    case plat::PSN_WIZBACK: return "back";
    case plat::PSN_WIZNEXT: return "next";
    case plat::PSN_WIZFINISH: return "finish";
    case plat::PSN_QUERYCANCEL: return "cancel?";
    default: return "?";
  }
}

class PropertySheets : public Dialogs {
 protected:
  // A page procedure that logs "page:code" and answers what refuse gives
  // for the code (0 when absent).
  plat::WndProc page(int n) {
    // The note is written before the answer is looked up, so refused notifications appear in the
    // log as well.
    return [this, n](Event& e) -> intptr_t {
      if (e.kind == Ev::InitDialog) {
        // The value logged is the page's parameter from spec(), 100 plus its index. It appears
        // once per page, when the page is first made.
        notes.push_back(std::to_string(n) + ":init=" + std::to_string(e.lparam));
        return 1;
      }
      if (e.kind != Ev::Notify) return 0;
      const auto* h = reinterpret_cast<const plat::NotifyHeader*>(e.lparam);
      std::string note = std::to_string(n) + ":" + Name(h->code);
      // PSN_APPLY is sent for OK and for Apply alike; lParam tells them apart and is set when the
      // sheet is about to close.
      if (h->code == plat::PSN_APPLY)
        note += reinterpret_cast<const plat::SheetNotify*>(h)->lParam ? "(ok)" : "(apply)";
      notes.push_back(note);
      // Done each time page 2 becomes active, as the buttons belong to the sheet and not to the
      // page: Finish then takes the place of Next.
      if (h->code == plat::PSN_SETACTIVE && n == 2 && finishOnLast)
        plat::sheetSetWizButtons(plat::sheetOfPage(e.window), plat::PSWIZB_BACK | plat::PSWIZB_FINISH);
      auto it = refuse.find({n, h->code});
      // The sheet reads its answer from the dialog result; the 1 returned below only says that the
      // event was handled.
      plat::setDlgResult(e.window, it == refuse.end() ? 0 : it->second);
      return 1;
    };
  }
  // The pages point to the templates inside res, so res has to live until the sheet has run. There
  // are three ids, so count may be at most 3.
  plat::SheetSpec spec(const Resources& res, uint32_t flags, int count = 3) {
    plat::SheetSpec s;
    s.flags = flags;
    const uint32_t ids[3] = {200, 210, 220};
    for (int i = 0; i < count; ++i) s.pages.push_back({&res.dialog(ids[i]), page(i), 100 + i});
    return s;
  }
  // Clicks a button of the running sheet; false while none runs.
  static void click(uint32_t id) {
    WindowId sheet = plat::activeSheet();
    ASSERT_NE(sheet, 0u);
    // The click is sent, not posted, so the notifications it causes are in the log when this
    // returns.
    plat::sendDlgItem(sheet, id, Ev::Control, plat::BM_CLICK, 0, 0);
  }
  // Runs the clicks one after the other from inside the sheet's run.
  void script(std::vector<uint32_t> ids) {
    // The position and the list are shared with the lambda, which goes on running after script()
    // has returned.
    auto step = std::make_shared<size_t>(0);
    auto list = std::make_shared<std::vector<uint32_t>>(std::move(ids));
    plat::testing::repeatUntil([step, list, this] {
      // Answering false asks for another call; until the sheet is up there is nothing to click.
      if (!plat::activeSheet()) return false;
      if (*step >= list->size()) return true;
      // Noted before the click, so shown tells on which page each button was pressed, not where it
      // led.
      shown.push_back(plat::sheetCurrentIndex(plat::activeSheet()));
      click((*list)[(*step)++]);
      return *step >= list->size();
    });
  }
  std::string joined() const {
    std::string s;
    for (const std::string& n : notes) s += (s.empty() ? "" : " ") + n;
    return s;
  }

  std::vector<std::string> notes;
  std::vector<int> shown;
  std::map<std::pair<int, int32_t>, intptr_t> refuse;
  bool finishOnLast = true;
};

TEST_F(PropertySheets, AWizardWalksForwardAndBackAndEndsWithFinish) {
  Resources res(kPages);
  WindowId sheetSeen = 0;
  bool nextHiddenOnLast = false, finishShownOnLast = false, backEnabled = false;
  // Set up before propertySheet, which does not return until the sheet has closed. It waits for
  // page 2 and looks once.
  plat::testing::repeatUntil([&] {
    WindowId sheet = plat::activeSheet();
    if (!sheet || plat::sheetCurrentIndex(sheet) != 2) return false;
    sheetSeen = sheet;
    nextHiddenOnLast = !plat::isVisible(plat::dlgItem(sheet, plat::kSheetNextId));
    finishShownOnLast = plat::isVisible(plat::dlgItem(sheet, plat::kSheetFinishId));
    backEnabled = plat::isEnabled(plat::dlgItem(sheet, plat::kSheetBackId));
    return true;
  });
  script({plat::kSheetNextId, plat::kSheetBackId, plat::kSheetNextId, plat::kSheetNextId, plat::kSheetFinishId});
  EXPECT_EQ(plat::propertySheet(spec(res, plat::PSH_WIZARD)), 1);
  // Going back to page 0 and forward to page 1 logs no second init, as pages are kept once made.
  // Each change of page asks the button's question first and then sends the kill; Finish ends the
  // run without one.
  EXPECT_EQ(joined(),
            "0:init=100 0:set 0:next 0:kill 1:init=101 1:set 1:back 1:kill 0:set 0:next 0:kill 1:set "
            "1:next 1:kill 2:init=102 2:set 2:finish");
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 0, 1, 2}));
  EXPECT_NE(sheetSeen, 0u);
  EXPECT_TRUE(nextHiddenOnLast);
  EXPECT_TRUE(finishShownOnLast);
  EXPECT_TRUE(backEnabled);
  EXPECT_EQ(plat::activeSheet(), 0u) << "the run is over";
}

TEST_F(PropertySheets, RefusalsKeepThePageAndCancelResetsEveryMadePage) {
  Resources res(kPages);
  // Page 1 answers -1 to Next, so the third click logs "1:next" without a kill, and the cancel
  // that follows still finds page 1.
  refuse[{1, plat::PSN_WIZNEXT}] = -1;
  refuse[{0, plat::PSN_WIZBACK}] = 0;  // back from the first page goes nowhere
  script({plat::kSheetBackId, plat::kSheetNextId, plat::kSheetNextId, plat::IDCANCEL});
  EXPECT_EQ(plat::propertySheet(spec(res, plat::PSH_WIZARD)), 0);
  // Page 2 was never reached and so never made, which is why it gets no reset.
  EXPECT_EQ(joined(),
            "0:init=100 0:set 0:back 0:next 0:kill 1:init=101 1:set 1:next 1:cancel? 0:reset 1:reset");
  EXPECT_EQ(shown, (std::vector<int>{0, 0, 1, 1}));
}

TEST_F(PropertySheets, ASheetAppliesEveryMadePageOnOk) {
  Resources res(kPages);
  // A 1 here refuses the cancel, so the sheet is still there for the two clicks that follow.
  refuse[{0, plat::PSN_QUERYCANCEL}] = 1;
  script({plat::IDCANCEL, plat::kSheetApplyId, plat::IDOK});
  EXPECT_EQ(plat::propertySheet(spec(res, 0)), 1);
  // Only page 0 was ever shown, so it alone is told to apply. It has to let go before each apply,
  // and without a Finish the OK still gives the answer 1.
  EXPECT_EQ(joined(), "0:init=100 0:set 0:cancel? 0:kill 0:apply(apply) 0:kill 0:apply(ok)");
}

// A sheet of several pages shows a tab per page with its title; a tab shows
// its page after the shown one let go, a refused let-go keeps the page, and
// the tab of the page shown is drawn apart. A wizard has no tabs.
TEST_F(PropertySheets, TabsShowTheirPagesAfterThePageShownLetsGo) {
  Resources res(kPages);
  // Tab 1 can still be reached, as page 0 lets go. Page 1 then refuses, so the click on tab 2
  // leads nowhere and the cancel is pressed on page 1.
  refuse[{1, plat::PSN_KILLACTIVE}] = 1;
  std::vector<std::string> titles;
  std::vector<bool> pressed;
  plat::testing::repeatUntil([&] {
    WindowId sheet = plat::activeSheet();
    if (!sheet) return false;
    for (uint32_t i = 0; i < 3; ++i) titles.push_back(plat::text(plat::dlgItem(sheet, plat::kSheetTabFirstId + i)));
    return true;
  });
  script({plat::kSheetTabFirstId + 1, plat::kSheetTabFirstId + 2, plat::IDCANCEL});
  // Waits until page 1 is shown, so that the marked tab is not simply the first one.
  plat::testing::repeatUntil([&] {
    WindowId sheet = plat::activeSheet();
    if (!sheet || plat::sheetCurrentIndex(sheet) != 1) return false;
    // The tab of the page shown is drawn on the window colour.
    for (uint32_t i = 0; i < 3; ++i) {
      WindowId tab = plat::dlgItem(sheet, plat::kSheetTabFirstId + i);
      const QImage* image = plat::testing::backingImage(tab);
      // Compares one pixel in the middle column, near the upper edge. Both sides go through
      // QColor, so the alpha of the image does not count, and a tab without an image gives false.
      pressed.push_back(image && QColor(image->pixel(image->width() / 2, 3)).rgb() ==
                                     QColor(plat::redOf(plat::sysColor(plat::COLOR_WINDOW)),
                                            plat::greenOf(plat::sysColor(plat::COLOR_WINDOW)),
                                            plat::blueOf(plat::sysColor(plat::COLOR_WINDOW))).rgb());
    }
    return true;
  });
  EXPECT_EQ(plat::propertySheet(spec(res, 0)), 0);
  EXPECT_EQ(titles, (std::vector<std::string>{"Wizard", "Two", "Three"}));
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 1})) << "page 1 refused to let go for tab 2";
  EXPECT_EQ(pressed, (std::vector<bool>{false, true, false}));
  Resources again(kPages);
  plat::testing::repeatUntil([&] {
    WindowId sheet = plat::activeSheet();
    if (!sheet) return false;
    EXPECT_EQ(plat::dlgItem(sheet, plat::kSheetTabFirstId), 0u) << "a wizard has no tabs";
    // With no script in this run, the sheet has to be closed here; propertySheet would not return
    // otherwise.
    plat::sheetPressButton(sheet, plat::PSBTN_CANCEL);
    return true;
  });
  EXPECT_EQ(plat::propertySheet(spec(again, plat::PSH_WIZARD)), 0);
}

TEST_F(PropertySheets, SheetsThatCannotBeMadeAnswerMinusOne) {
  Resources res(kPages);
  plat::SheetSpec none;
  EXPECT_EQ(plat::propertySheet(none), -1);
  // The first page refuses to become active, so the sheet ends before a button could be pressed,
  // and no script is needed.
  refuse[{0, plat::PSN_SETACTIVE}] = -1;
  EXPECT_EQ(plat::propertySheet(spec(res, plat::PSH_WIZARD)), -1);
  EXPECT_EQ(plat::activeSheet(), 0u);
  // A number that is no running sheet gives false.
  EXPECT_EQ(plat::sheetPressButton(12345, plat::PSBTN_NEXT), false);
}

}  // namespace
