// Property sheets and wizards (PropertySheet): a modal frame holding one
// page at a time, each page a child dialog made from its template with its
// own procedure, and the buttons of the sheet below the pages.
//
// Pages are made when first shown. A page's procedure gets InitDialog with
// the page's param in lparam (the PROPSHEETPAGE's lParam), then Notify
// events whose lparam is a NotifyHeader (controls.h) from the sheet, with
// the PSN_ code; what it sets with setDlgResult answers them:
// - PSN_SETACTIVE when the page is shown: -1 keeps the page hidden and the
//   sheet stays on the page it had (a page refused on opening ends the run
//   with -1);
// - PSN_KILLACTIVE before another page is shown and before OK: non-zero
//   keeps the page;
// - PSN_WIZNEXT, PSN_WIZBACK: -1 stays on the page; otherwise the next (the
//   previous) page is shown, when there is one;
// - PSN_WIZFINISH, PSN_QUERYCANCEL: non-zero refuses;
// - PSN_APPLY to every page made, after OK; PSN_RESET to every page made,
//   after Cancel.
// Buttons: a wizard has Back, Next (replaced by Finish when setWizButtons
// asks for it) and Cancel; a sheet OK, Cancel and, without PSH_NOAPPLYNOW,
// Apply. Closing the frame is Cancel.
#pragma once

#include "platform/base.h"
#include "platform/controls.h"
#include "platform/resources.h"
#include "platform/window.h"

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// Header flags.
inline constexpr uint32_t PSH_PROPSHEETPAGE = 0x0008;
inline constexpr uint32_t PSH_WIZARD = 0x0020;
inline constexpr uint32_t PSH_NOAPPLYNOW = 0x0080;

// Notification codes.
inline constexpr int32_t PSN_SETACTIVE = -200;
inline constexpr int32_t PSN_KILLACTIVE = -201;
inline constexpr int32_t PSN_APPLY = -202;
inline constexpr int32_t PSN_RESET = -203;
inline constexpr int32_t PSN_WIZBACK = -206;
inline constexpr int32_t PSN_WIZNEXT = -207;
inline constexpr int32_t PSN_WIZFINISH = -208;
inline constexpr int32_t PSN_QUERYCANCEL = -209;

// PSM_SETWIZBUTTONS flags.
inline constexpr uint32_t PSWIZB_BACK = 0x1;
inline constexpr uint32_t PSWIZB_NEXT = 0x2;
inline constexpr uint32_t PSWIZB_FINISH = 0x4;
inline constexpr uint32_t PSWIZB_DISABLEDFINISH = 0x8;

// PSM_PRESSBUTTON buttons.
inline constexpr int PSBTN_BACK = 0;
inline constexpr int PSBTN_NEXT = 1;
inline constexpr int PSBTN_FINISH = 2;
inline constexpr int PSBTN_OK = 3;
inline constexpr int PSBTN_APPLYNOW = 4;
inline constexpr int PSBTN_CANCEL = 5;

// What a page's Notify carries from the sheet (PSHNOTIFY): for PSN_APPLY,
// lParam is 1 when OK was pressed (the sheet closes) and 0 for Apply.
struct SheetNotify : NotifyHeader {
  intptr_t lParam = 0;
};

// Ids of the sheet's own buttons. A sheet of several pages (not a wizard)
// shows a tab per page, ids kSheetTabFirstId + page index, which shows
// its page when clicked (after the page shown agreed with PSN_KILLACTIVE).
inline constexpr uint32_t kSheetTabFirstId = 0x3030;
inline constexpr uint32_t kSheetApplyId = 0x3021;
inline constexpr uint32_t kSheetBackId = 0x3023;
inline constexpr uint32_t kSheetNextId = 0x3024;
inline constexpr uint32_t kSheetFinishId = 0x3025;

struct SheetPage {
  const DlgTemplate* tmpl = nullptr;  // kept by the caller for the run
  WndProc proc;
  intptr_t param = 0;
  // The page's template id: a wizard page that answers PSN_WIZNEXT or
  // PSN_WIZBACK with it goes to this page instead of the next or previous
  // one (0: not named).
  uint32_t resourceId = 0;
};

struct SheetSpec {
  uint32_t flags = 0;  // PSH_
  WindowId owner = 0;
  std::string caption;  // empty: the first page's title
  std::vector<SheetPage> pages;
  uint32_t startPage = 0;
};

// Runs the sheet modally: 1 when it ended with OK or Finish, 0 with Cancel,
// -1 when it could not be made (no page, a page that cannot be made, the
// first page refused).
intptr_t propertySheet(const SheetSpec& spec);

// PSM_SETWIZBUTTONS: Back enabled with PSWIZB_BACK; with PSWIZB_FINISH or
// PSWIZB_DISABLEDFINISH, Finish (enabled for the first) in place of Next,
// else Next enabled with PSWIZB_NEXT.
bool sheetSetWizButtons(WindowId sheet, uint32_t flags);
// PSM_PRESSBUTTON: the button's press is posted to the sheet.
bool sheetPressButton(WindowId sheet, int button);
// The page shown and its index (0 and -1 when none, or not a sheet).
WindowId sheetCurrentPage(WindowId sheet);
int sheetCurrentIndex(WindowId sheet);
// The sheet of a page (its parent) when it is one; 0 otherwise.
WindowId sheetOfPage(WindowId page);
// The sheet of the innermost running propertySheet; 0 when none runs.
WindowId activeSheet();

}  // namespace plat
