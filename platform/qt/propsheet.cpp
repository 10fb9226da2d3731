// Property sheets and wizards on plat's own dialogs: the frame is a modal
// dialog run by dialogBox, the pages are child dialogs (DS_CONTROL) placed
// at the top left of its client area, and the buttons are the frame's
// items. Button presses reach the frame as Command events, so a press a
// page asks for (sheetPressButton) is handled after the page's own event.
#include "platform/propsheet.h"
#include "platform/app.h"

#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/gfx.h"

#include <algorithm>
#include <map>
#include <memory>

namespace plat {

namespace propsheet_detail {

// These sizes go straight into DlgItem::dlu, so they are dialog units and scale with the frame's
// font, not pixels.
constexpr int32_t kButtonWidth = 50, kButtonHeight = 14, kButtonGap = 4, kMargin = 7;
constexpr int32_t kTabWidth = 48, kTabHeight = 13, kTabTop = 4, kTabGap = 3;
constexpr const char* kButtonClass = "BUTTON";

// State of one sheet while propertySheet runs it. That call owns it; sheetRuns and runStack only
// borrow the pointer, so both must let go of it before the call returns. pages and pageTemplates
// run parallel to spec.pages, and one index serves all three.
struct SheetRun {
  SheetSpec spec;
  std::vector<DlgTemplate> pageTemplates;  // the pages' templates made children
  std::vector<WindowId> pages;             // 0 until made
  int current = -1;
  WindowId sheet = 0;
  bool failed = false;
};

// Finds the run from the frame's window. The entry is made in InitDialog and erased once dialogBox
// has returned, so the public calls on a sheet work only between those two points.
std::map<WindowId, SheetRun*>& sheetRuns() {
  static std::map<WindowId, SheetRun*> runs;
  return runs;
}
// Sheets now running, innermost last, since a page may open a further sheet while its own is still
// up.
std::vector<SheetRun*>& runStack() {
  static std::vector<SheetRun*> stack;
  return stack;
}

SheetRun* runOf(WindowId sheet) {
  auto it = sheetRuns().find(sheet);
  return it == sheetRuns().end() ? nullptr : it->second;
}

bool isWizard(const SheetRun& run) { return (run.spec.flags & PSH_WIZARD) != 0; }
bool hasTabs(const SheetRun& run) { return !isWizard(run) && run.spec.pages.size() > 1; }

// The tabs are drawn by the sheet: the tab of the page shown sunken on the
// window colour, the others raised.
void markTabs(SheetRun& run) {
  // The tab buttons don't know which page is current, so after a change of run.current, or a
  // refused one, each is repainted through DrawItem.
  if (!hasTabs(run)) return;
  for (size_t i = 0; i < run.pages.size(); ++i) {
    WindowId tab = dlgItem(run.sheet, kSheetTabFirstId + uint32_t(i));
    invalidate(tab, static_cast<const Rect*>(nullptr), false);
    update(tab);
  }
}

// The tab's place is its id less kSheetTabFirstId; with the third page shown (current 2), the item
// kSheetTabFirstId + 2 is the sunken one.
void drawTab(const SheetRun& run, const DrawItemStruct& draw) {
  if (!draw.dc) return;
  DC& dc = *draw.dc;
  const bool current = int(draw.ctlId - kSheetTabFirstId) == run.current;
  dc.fillRect(draw.rect, sysColorBrush(current ? COLOR_WINDOW : COLOR_BTNFACE));
  drawEdge(dc, draw.rect, current ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  dc.setBkMode(TRANSPARENT);
  dc.setTextColor(sysColor(COLOR_BTNTEXT));
  Rect text = draw.rect;
  drawText(dc, plat::text(draw.item), text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (draw.itemState & ODS_FOCUS) drawFocusRect(dc, {text.left + 3, text.top + 3, text.right - 3, text.bottom - 3});
}

// Sends a notification to a page and answers what it set as its result.
intptr_t notifyPage(SheetRun& run, WindowId page, int32_t code, intptr_t lParam = 0) {
  // A page not made yet, or already gone, answers 0, which callers take as consent. This lets
  // cancel and ok walk over all slots, including those of pages the user has not visited.
  if (!page || !isWindow(page)) return 0;
  SheetNotify header;
  header.from = run.sheet;
  header.id = 0;
  header.code = code;
  header.lParam = lParam;
  // Cleared first, so that a page that ignores the notification does not seem to repeat its
  // previous answer.
  setDlgResult(page, 0);
  send(page, Ev::Notify, 0, 0, reinterpret_cast<intptr_t>(&header));
  // The handler may have destroyed its own window, so the result is read only if the page is still
  // there.
  return isWindow(page) ? dlgResult(page) : 0;
}

// The page made when first needed; 0 when it cannot be made.
WindowId pageAt(SheetRun& run, int index) {
  if (index < 0 || index >= int(run.pages.size())) return 0;
  // A reference to the slot, so the new id is kept for later visits. If creation gives 0 the slot
  // stays empty and the next call tries again.
  WindowId& page = run.pages[size_t(index)];
  if (!page) {
    const SheetPage& spec = run.spec.pages[size_t(index)];
    page = createDialog(run.pageTemplates[size_t(index)], run.sheet, spec.proc, spec.param);
  }
  return page;
}

// Shows the page at index (asking it with PSN_SETACTIVE) and hides the one
// shown before; false when the page is refused or cannot be made.
bool showPage(SheetRun& run, int index) {
  WindowId page = pageAt(run, index);
  if (!page) return false;
  // The new page is asked while the old one is still visible and current, so a refusal leaves the
  // sheet as it was. During this notification sheetCurrentIndex still gives the old index, or -1
  // for the first page.
  if (notifyPage(run, page, PSN_SETACTIVE) == -1) return false;
  if (run.current >= 0 && run.current != index) show(run.pages[size_t(run.current)], SW_HIDE);
  run.current = index;
  show(page, SW_SHOW);
  markTabs(run);
  return true;
}

WindowId currentPage(SheetRun& run) {
  return run.current >= 0 ? run.pages[size_t(run.current)] : 0;
}

// Moves by step (+1 Next, -1 Back) after the page agreed with code.
// A page may answer with the template id of the page to go to instead.
void move(SheetRun& run, int32_t code, int step) {
  WindowId page = currentPage(run);
  const intptr_t answer = notifyPage(run, page, code);
  // -1 keeps the page, 0 takes the neighbour and a positive answer names a page by resourceId.
  // From index 1 with step +1 the target is 2, but if the answer matches the resourceId of page 3
  // it becomes 3. An id that matches no page leaves the neighbour as target.
  if (answer == -1) return;
  int target = run.current + step;
  if (answer > 0)
    for (size_t i = 0; i < run.spec.pages.size(); ++i)
      if (run.spec.pages[i].resourceId == uint32_t(answer)) target = int(i);
  // Checked before PSN_KILLACTIVE, so a page is not told to let go when there is nowhere to move
  // to.
  if (target < 0 || target >= int(run.pages.size())) return;
  if (notifyPage(run, page, PSN_KILLACTIVE) != 0) return;
  showPage(run, target);
}

// Only the current page can refuse, with a nonzero answer. After that the pages made so far get
// PSN_RESET, and the dialog ends with 0, which propertySheet returns as cancelled.
void cancel(SheetRun& run) {
  if (notifyPage(run, currentPage(run), PSN_QUERYCANCEL) != 0) return;
  for (WindowId page : run.pages) notifyPage(run, page, PSN_RESET);
  endDialog(run.sheet, 0);
}

// A tab chosen: the page shown must let go first.
void choose(SheetRun& run, int index) {
  if (index == run.current || index < 0 || index >= int(run.pages.size())) {
    markTabs(run);
    return;
  }
  // When the page shown refuses, showPage is not called at all. A successful showPage repaints the
  // tabs itself, so only the two failures need it here.
  if (notifyPage(run, currentPage(run), PSN_KILLACTIVE) != 0 || !showPage(run, index)) markTabs(run);
}

// Shared by OK and Apply. The current page must agree to PSN_KILLACTIVE before any page is told to
// apply; lParam is then 1 when the sheet is closing and 0 when it stays open.
void ok(SheetRun& run, bool close) {
  if (notifyPage(run, currentPage(run), PSN_KILLACTIVE) != 0) return;
  for (WindowId page : run.pages) notifyPage(run, page, PSN_APPLY, close ? 1 : 0);
  if (close) endDialog(run.sheet, 1);
}

intptr_t sheetProc(Event& e) {
  switch (e.kind) {
    case Ev::InitDialog: {
      auto* run = reinterpret_cast<SheetRun*>(e.lparam);
      // The run is registered before the first page is made, because a page may call back into the
      // sheet from its own InitDialog or PSN_SETACTIVE, and those calls look the run up by window.
      run->sheet = e.window;
      sheetRuns()[e.window] = run;
      // Clamped to the last page: with 3 pages a startPage of 7 gives 2. propertySheet has already
      // turned away an empty list, for which size() - 1 would wrap around.
      int start = int(std::min<size_t>(run->spec.startPage, run->pages.size() - 1));
      if (!showPage(*run, start)) {
        // Without a first page there is nothing to show, so the sheet closes and propertySheet
        // answers -1.
        run->failed = true;
        endDialog(e.window, -1);
      } else if (isWizard(*run)) {
        show(dlgItem(e.window, kSheetFinishId), SW_HIDE);
      }
      return 1;
    }
    case Ev::Command: {
      SheetRun* run = runOf(e.window);
      if (!run) return 0;
      switch (uint32_t(e.wparam & 0xFFFF)) {
        case kSheetBackId: move(*run, PSN_WIZBACK, -1); return 1;
        case kSheetNextId: move(*run, PSN_WIZNEXT, +1); return 1;
        case kSheetFinishId:
          // A nonzero answer keeps the wizard open. PSN_WIZFINISH is the only question asked here;
          // no PSN_KILLACTIVE or PSN_APPLY follows.
          if (notifyPage(*run, currentPage(*run), PSN_WIZFINISH) == 0) endDialog(e.window, 1);
          return 1;
        case IDOK: ok(*run, true); return 1;
        case kSheetApplyId: ok(*run, false); return 1;
        case IDCANCEL: cancel(*run); return 1;
        default: {
          const uint32_t id = uint32_t(e.wparam & 0xFFFF);
          if (hasTabs(*run) && id >= kSheetTabFirstId && id < kSheetTabFirstId + run->pages.size()) {
            choose(*run, int(id - kSheetTabFirstId));
            return 1;
          }
          return 0;
        }
      }
    }
    // The close box takes the same path as Cancel. It counts as handled even when a page refuses,
    // so the frame stays open.
    case Ev::Close: {
      if (SheetRun* run = runOf(e.window)) cancel(*run);
      return 1;
    }
    case Ev::DrawItem: {
      SheetRun* run = runOf(e.window);
      const auto* draw = reinterpret_cast<const DrawItemStruct*>(e.lparam);
      if (!run || !draw || draw->ctlId < kSheetTabFirstId || draw->ctlId >= kSheetTabFirstId + run->pages.size())
        return 0;
      drawTab(*run, *draw);
      return 1;
    }
    default: return 0;
  }
}

// x and y are the top left corner in dialog units: 7, 4 gives the rectangle 7, 4, 57, 18. The tabs
// are built with it too and then get their own size.
DlgItem button(uint32_t id, const char* text, int32_t x, int32_t y, bool isDefault) {
  DlgItem item;
  item.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
  item.dlu = {x, y, x + kButtonWidth, y + kButtonHeight};
  item.id = uint16_t(id);
  item.cls = kButtonClass;
  item.text = text;
  return item;
}

}  // namespace propsheet_detail

// Runs the sheet modally. Gives 1 when it ended by OK or Finish, 0 when cancelled, and -1 when
// there are no pages, a page lacks its template or procedure, the first page could not be shown,
// or the dialog failed.
intptr_t propertySheet(const SheetSpec& spec) {
  using namespace propsheet_detail;
  if (spec.pages.empty()) return -1;
  auto run = std::make_unique<SheetRun>();
  run->spec = spec;
  int32_t width = 0, height = 0;
  for (const SheetPage& page : spec.pages) {
    if (!page.tmpl || !page.proc) return -1;
    DlgTemplate t = *page.tmpl;
    // Popup and frame styles would conflict with being a child. WS_VISIBLE goes too, so a page
    // stays hidden until showPage has its consent.
    t.style = (t.style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE | DS_CENTER)) |
              WS_CHILD | DS_CONTROL;
    t.dlu = {0, 0, t.dlu.width(), t.dlu.height()};
    width = std::max(width, t.dlu.width());
    height = std::max(height, t.dlu.height());
    run->pageTemplates.push_back(std::move(t));
  }
  run->pages.assign(spec.pages.size(), 0);
  const bool wizard = (spec.flags & PSH_WIZARD) != 0;
  // A sheet of several pages has a row (or rows) of tabs above them, each
  // with its page's title.
  int32_t tabsHeight = 0;
  std::vector<DlgItem> tabs;
  if (!wizard && spec.pages.size() > 1) {
    // For pages 200 wide: (200 - 14) / 48 gives 3 tabs a row. Five pages then need (5 + 2) / 3 = 2
    // rows, and tab 4 lands at x 55, y 17. The minimum of one avoids a division by zero.
    const int32_t perRow = std::max<int32_t>(1, (std::max(width, 4 * kTabWidth) - 2 * kMargin) / kTabWidth);
    const int32_t count = int32_t(spec.pages.size());
    const int32_t rows = (count + perRow - 1) / perRow;
    for (int32_t i = 0; i < count; ++i) {
      const int32_t x = kMargin + (i % perRow) * kTabWidth, y = kTabTop + (i / perRow) * kTabHeight;
      DlgItem tab = button(kSheetTabFirstId + uint32_t(i), "", x, y, false);
      tab.dlu = {x, y, x + kTabWidth, y + kTabHeight};
      tab.text = spec.pages[size_t(i)].tmpl->title;
      // Owner-drawn, so painting arrives as DrawItem at the frame. Without WS_TABSTOP the Tab key
      // passes over the tabs.
      tab.style = (tab.style & ~(WS_TABSTOP | BS_DEFPUSHBUTTON)) | BS_OWNERDRAW;
      tabs.push_back(std::move(tab));
    }
    tabsHeight = kTabTop + rows * kTabHeight + kTabGap;
    width = std::max(width, 4 * kTabWidth);
    // Pages move down to clear the tabs: two rows take 4 + 26 + 3 = 33 units, so a page 100 high
    // spans 33 to 133.
    for (DlgTemplate& t : run->pageTemplates) t.dlu = {0, tabsHeight, t.dlu.width(), tabsHeight + t.dlu.height()};
  }
  height += tabsHeight;
  DlgTemplate frame;
  frame.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_CLIPCHILDREN;
  frame.title = spec.caption.empty() ? spec.pages[0].tmpl->title : spec.caption;
  // Dialog units depend on the font, so the frame takes the first page's; otherwise the space
  // measured from the pages would not match their size on screen.
  frame.font = spec.pages[0].tmpl->font;
  frame.pt = spec.pages[0].tmpl->pt;
  frame.items = tabs;
  const int32_t rowY = height + kMargin;
  std::vector<std::pair<uint32_t, const char*>> buttons;
  if (wizard) {
    buttons = {{kSheetBackId, "< &Back"}, {kSheetNextId, "&Next >"}, {kSheetFinishId, "Finish"}, {IDCANCEL, "Cancel"}};
  } else {
    buttons = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    if (!(spec.flags & PSH_NOAPPLYNOW)) buttons.push_back({kSheetApplyId, "&Apply"});
  }
  // Buttons right-aligned under the pages; Finish shares Next's place.
  int32_t buttonSlots = int32_t(buttons.size()) - (wizard ? 1 : 0);
  // A wizard 200 wide has 3 slots: 200 - 7 - 162 + 4 = 35. Back is at 35, Next and Finish at 89,
  // and Cancel at 143 ends at 193, the margin. In a narrow sheet the row starts at kMargin and the
  // frame is widened below.
  int32_t x = std::max(kMargin, width - kMargin - buttonSlots * (kButtonWidth + kButtonGap) + kButtonGap);
  for (auto [id, text] : buttons) {
    bool isDefault = wizard ? id == kSheetNextId : id == IDOK;
    frame.items.push_back(button(id, text, x, rowY, isDefault));
    if (id != kSheetNextId || !wizard) x += kButtonWidth + kButtonGap;
  }
  frame.dlu = {0, 0, std::max(width, buttonSlots * (kButtonWidth + kButtonGap) + kMargin),
               rowY + kButtonHeight + kMargin};
  runStack().push_back(run.get());
  intptr_t result = dialogBox(frame, spec.owner, sheetProc, reinterpret_cast<intptr_t>(run.get()));
  runStack().pop_back();
  // Erased only now, so that events sent while the dialog closes still find their run. If
  // InitDialog never came, sheet is 0 and nothing is removed.
  sheetRuns().erase(run->sheet);
  return run->failed || result < 0 ? -1 : (result ? 1 : 0);
}

// The flags replace the whole state: a button whose flag is left out is disabled. Either finish
// flag puts Finish in Next's place, and PSWIZB_DISABLEDFINISH alone shows it greyed.
bool sheetSetWizButtons(WindowId sheet, uint32_t flags) {
  using namespace propsheet_detail;
  if (!runOf(sheet)) return false;
  WindowId back = dlgItem(sheet, kSheetBackId), next = dlgItem(sheet, kSheetNextId),
           finish = dlgItem(sheet, kSheetFinishId);
  enable(back, (flags & PSWIZB_BACK) != 0);
  if (flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) {
    show(next, SW_HIDE);
    show(finish, SW_SHOW);
    enable(finish, (flags & PSWIZB_FINISH) != 0);
  } else {
    show(finish, SW_HIDE);
    show(next, SW_SHOW);
    enable(next, (flags & PSWIZB_NEXT) != 0);
  }
  return true;
}

bool sheetPressButton(WindowId sheet, int button) {
  using namespace propsheet_detail;
  // button is an index into this list, so 3 presses OK; the order must stay that of the PSBTN_
  // values.
  static constexpr uint32_t kIds[] = {kSheetBackId, kSheetNextId, kSheetFinishId, IDOK, kSheetApplyId, IDCANCEL};
  if (!runOf(sheet) || button < 0 || button > PSBTN_CANCEL) return false;
  return post(sheet, Ev::Command, kIds[button], kIds[button], 0);
}

WindowId sheetCurrentPage(WindowId sheet) {
  auto* run = propsheet_detail::runOf(sheet);
  return run ? propsheet_detail::currentPage(*run) : 0;
}

int sheetCurrentIndex(WindowId sheet) {
  auto* run = propsheet_detail::runOf(sheet);
  return run ? run->current : -1;
}

// Looks one level up only, so a control inside a page gives 0; pass the page itself.
WindowId sheetOfPage(WindowId page) {
  WindowId sheet = parent(page);
  return sheet && propsheet_detail::runOf(sheet) ? sheet : 0;
}

// Gives 0 with no sheet running, and also while the innermost one has not yet reached InitDialog.
WindowId activeSheet() {
  auto& stack = propsheet_detail::runStack();
  return stack.empty() ? 0 : stack.back()->sheet;
}

}  // namespace plat
