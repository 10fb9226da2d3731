// Dialogs: creation from templates, the dialog procedure and the default
// handling of dialogs, modal runs, keyboard navigation and the item helpers.
#include "platform/dialog.h"

#include "controls.h"
#include "dialogstate.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <string>

namespace plat {

// ---- units ----

int32_t mulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  int64_t p = int64_t(a) * b;
  bool negative = (p < 0) != (c < 0);
  uint64_t num = uint64_t(p < 0 ? -p : p), den = uint64_t(c < 0 ? -int64_t(c) : int64_t(c));
  uint64_t q = (num + den / 2) / den;
  if (q > uint64_t(INT32_MAX)) return -1;
  return negative ? -int32_t(q) : int32_t(q);
}

Rect dialogUnitsToPixels(const Rect& dlu) {
  int32_t x = mulDiv(dlu.left, kDialogBaseX, 4), y = mulDiv(dlu.top, kDialogBaseY, 8);
  int32_t cx = mulDiv(dlu.width(), kDialogBaseX, 4), cy = mulDiv(dlu.height(), kDialogBaseY, 8);
  return {x, y, x + cx, y + cy};
}

namespace dlg {

DialogState* stateOf(WindowId dialog) {
  win::WindowRecord* r = win::find(dialog);
  return r ? r->dialog.get() : nullptr;
}

WindowId dialogOf(WindowId w) {
  WindowId found = 0;
  for (WindowId x = w; x; x = parent(x))
    if (stateOf(x)) found = x;
  return found;
}

namespace {

uint32_t dlgCode(WindowId w, uint32_t vk = 0, Event* e = nullptr) {
  return uint32_t(send(w, Ev::GetDlgCode, vk, vk, reinterpret_cast<intptr_t>(e)));
}

bool isPushButton(WindowId w) {
  if (!isWindow(w)) return false;
  uint32_t code = dlgCode(w);
  return code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON);
}

// The dialog's items in tab order: children in z-order, the items of
// children with WS_EX_CONTROLPARENT in their place.
void collectItems(WindowId container, std::vector<WindowId>& out) {
  for (WindowId c : children(container)) {
    if (windowLong(c, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) {
      if (style(c) & WS_TABSTOP) out.push_back(c);
      collectItems(c, out);
      continue;
    }
    out.push_back(c);
  }
}

std::vector<WindowId> itemsOf(WindowId dialog) {
  std::vector<WindowId> out;
  collectItems(dialog, out);
  return out;
}

// An item that is shown and enabled, as are the items that hold it within
// its dialog (the dialog itself may still be hidden).
bool usable(WindowId w) {
  for (win::WindowRecord* r = win::find(w); r; r = win::find(r->parent)) {
    if (!r->visibleSelf() || !r->enabledSelf()) return false;
    if (!r->isChild() || r->dialog) return true;
    if (win::WindowRecord* p = win::find(r->parent); p && p->dialog && !(p->exStyle & WS_EX_CONTROLPARENT)) return true;
  }
  return false;
}

// The push buttons of a dialog show the default look on `which` only.
void setDefaultLook(WindowId dialog, WindowId which) {
  for (WindowId w : itemsOf(dialog)) {
    if (!isPushButton(w)) continue;
    uint32_t k = style(w) & 0x0F;
    if (w == which && k != BS_DEFPUSHBUTTON) send(w, Ev::Control, BM_SETSTYLE, BS_DEFPUSHBUTTON, 1);
    else if (w != which && k == BS_DEFPUSHBUTTON) send(w, Ev::Control, BM_SETSTYLE, BS_PUSHBUTTON, 1);
  }
}

WindowId defaultButton(WindowId dialog) {
  DialogState* st = stateOf(dialog);
  uint32_t id = st && st->defId ? st->defId : uint32_t(IDOK);
  for (WindowId w : itemsOf(dialog))
    if (uint32_t(windowLong(w, GWL_ID)) == id) return w;
  return 0;
}

void restoreFocus(WindowId dialog) {
  DialogState* st = stateOf(dialog);
  WindowId f = st ? st->savedFocus : 0;
  if (!f || !isChild(dialog, f) || !usable(f)) f = nextTabStop(dialog, 0, false);
  if (f) gotoDlgCtl(dialog, f);
}

// The item a mnemonic names, looking after the focus; a label names the
// item after it.
bool mnemonic(WindowId dialog, WindowId focusItem, char c) {
  std::vector<WindowId> items = itemsOf(dialog);
  if (items.empty()) return false;
  auto at = std::find(items.begin(), items.end(), focusItem);
  size_t start = at == items.end() ? items.size() - 1 : size_t(at - items.begin());
  int want = std::tolower(static_cast<unsigned char>(c));
  for (size_t k = 1; k <= items.size(); ++k) {
    size_t i = (start + k) % items.size();
    WindowId w = items[i];
    if (!usable(w)) continue;
    char m = ctl::mnemonicOf(text(w));
    if (!m || std::tolower(static_cast<unsigned char>(m)) != want) continue;
    uint32_t code = dlgCode(w);
    if (code & DLGC_STATIC) {
      // A label: the next item that takes the focus.
      for (size_t j = 1; j < items.size(); ++j) {
        WindowId n = items[(i + j) % items.size()];
        if (usable(n) && !(dlgCode(n) & DLGC_STATIC)) {
          gotoDlgCtl(dialog, n);
          return true;
        }
      }
      return true;
    }
    if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
      send(w, Ev::Control, BM_CLICK, 0, 0);
      return true;
    }
    gotoDlgCtl(dialog, w);
    if (code & DLGC_BUTTON) send(w, Ev::Control, BM_CLICK, 0, 0);
    return true;
  }
  return false;
}

}  // namespace

void noteFocus(WindowId button, bool gained) {
  WindowId dialog = dialogOf(button);
  if (!dialog || !isPushButton(button)) return;
  if (gained) {
    setDefaultLook(dialog, button);
    return;
  }
  WindowId f = focus();
  if (f && isChild(dialog, f) && isPushButton(f)) return;
  setDefaultLook(dialog, defaultButton(dialog));
}

intptr_t dialogDefault(Event& e) {
  WindowId dialog = e.window;
  DialogState* st = stateOf(dialog);
  if (!st) {
    // A window of another class that hands its events to the default dialog
    // procedure (a plug-in's dialog, its groups) is painted as a dialog: in
    // the colour it answers for itself, else the dialog face, never its
    // class's brush.
    if (e.kind == Ev::EraseBkgnd) {
      auto* dc = reinterpret_cast<DC*>(e.wparam);
      if (!dc) return 0;
      const intptr_t answer = send(dialog, Ev::CtlColor, CTLCOLOR_DLG, e.wparam, intptr_t(dialog));
      dc->fillRect(clientRect(dialog), answer ? *reinterpret_cast<const Brush*>(answer) : sysColorBrush(COLOR_BTNFACE));
      return 1;
    }
    return defWindowProc(e);
  }
  switch (e.kind) {
    case Ev::Activate:
      if (loWord(e.wparam) == WA_INACTIVE) {
        WindowId f = focus();
        if (f && isChild(dialog, f)) st->savedFocus = f;
      } else if (!isIconic(dialog)) {
        restoreFocus(dialog);
      }
      return 0;
    case Ev::SetFocus:
      restoreFocus(dialog);
      return 0;
    case Ev::Close:
      post(dialog, Ev::Command, IDCANCEL, makeWparam(IDCANCEL, BN_CLICKED), intptr_t(dlgItem(dialog, IDCANCEL)));
      return 0;
    case Ev::SetFont: {
      const Font* f = reinterpret_cast<const Font*>(e.wparam);
      if (f) st->font = *f;
      return 0;
    }
    case Ev::GetFont: return reinterpret_cast<intptr_t>(&st->font);
    case Ev::EraseBkgnd: {
      auto* dc = reinterpret_cast<DC*>(e.wparam);
      if (!dc) return 0;
      intptr_t answer = send(dialog, Ev::CtlColor, CTLCOLOR_DLG, e.wparam, intptr_t(dialog));
      if (!answer) return defWindowProc(e);
      dc->fillRect(clientRect(dialog), *reinterpret_cast<const Brush*>(answer));
      return 1;
    }
    case Ev::InitDialog:
    case Ev::CtlColor: return 0;
    default: return defWindowProc(e);
  }
}

}  // namespace dlg

// ---- the dialog procedure ----

intptr_t defDlgProc(Event& e) {
  dlg::DialogState* st = dlg::stateOf(e.window);
  if (st && st->proc) {
    WndProc proc = st->proc;
    intptr_t answer = proc(e);
    if (e.kind == Ev::InitDialog || e.kind == Ev::CtlColor) {
      if (answer) return answer;
    } else if (answer) {
      st = dlg::stateOf(e.window);
      return st ? st->msgResult : 0;
    }
    if (!isWindow(e.window)) return 0;
  }
  return dlg::dialogDefault(e);
}

bool isDialog(WindowId w) { return dlg::stateOf(w) != nullptr; }

bool setDlgResult(WindowId dialog, intptr_t result) {
  dlg::DialogState* st = dlg::stateOf(dialog);
  if (!st) return false;
  st->msgResult = result;
  return true;
}

intptr_t dlgResult(WindowId dialog) {
  dlg::DialogState* st = dlg::stateOf(dialog);
  return st ? st->msgResult : 0;
}

// ---- creation ----

namespace {

Font dialogFont(const DlgTemplate& t) {
  if (t.font.empty() && t.pt == 0) return stockFont(DEFAULT_GUI_FONT);
  LogFont lf;
  lf.height = -mulDiv(t.pt ? t.pt : 8, 96, 72);
  lf.weight = FW_NORMAL;
  lf.faceName = t.font.substr(0, kMaxFaceNameBytes);
  return createFont(lf);
}

WindowId makeDialog(const DlgTemplate& t, WindowId parentWindow, WndProc proc, intptr_t param) {
  std::string cls = t.cls.empty() ? kDialogClass : t.cls;
  WindowClass info;
  if (!classInfo(cls, info)) return 0;
  const bool drawnFrame = info.drawnFrame;
  bool failOnItems = !(t.style & DS_NOFAILCREATE);
  if (failOnItems)
    for (const DlgItem& item : t.items)
      if (!classInfo(item.cls, info)) return 0;
  uint32_t st = t.style & ~WS_VISIBLE;
  uint32_t ex = t.exStyle | ((t.style & DS_CONTROL) ? WS_EX_CONTROLPARENT : 0);
  Rect client = dialogUnitsToPixels(t.dlu);
  Rect rect;
  if (st & WS_CHILD) {
    rect = win::windowRectFor(st, ex, client);
  } else {
    Size size{client.width(), client.height()};
    Point origin{client.left, client.top};
    if (parentWindow && !(t.style & DS_ABSALIGN)) {
      Point o = toScreen(parentWindow, {0, 0});
      origin = {origin.x + o.x, origin.y + o.y};
    }
    if (t.style & (DS_CENTER | DS_CENTERMOUSE)) {
      Rect around = parentWindow ? windowRect(topLevel(parentWindow)) : Rect{0, 0, screenSize().cx, screenSize().cy};
      if (t.style & DS_CENTERMOUSE) {
        Point c = cursorPos();
        around = {c.x, c.y, c.x, c.y};
      }
      origin = {around.left + (around.width() - size.cx) / 2, around.top + (around.height() - size.cy) / 2};
    }
    rect = win::windowRectFor(st, ex, {origin.x, origin.y, origin.x + size.cx, origin.y + size.cy}, drawnFrame);
  }
  CreateSpec spec;
  spec.cls = cls;
  spec.text = t.title;
  spec.style = st;
  spec.exStyle = ex;
  spec.parent = parentWindow;
  spec.rect = rect;
  spec.param = reinterpret_cast<void*>(param);
  WindowId dialog = create(spec);
  win::WindowRecord* r = win::find(dialog);
  if (!r) return 0;
  auto state = std::make_shared<dlg::DialogState>();
  state->proc = std::move(proc);
  state->font = dialogFont(t);
  r->dialog = state;
  send(dialog, Ev::SetFont, 0, reinterpret_cast<uintptr_t>(&state->font), 0);
  for (const DlgItem& item : t.items) {
    if (!isWindow(dialog)) return 0;
    CreateSpec cs;
    cs.cls = item.cls;
    cs.text = item.text;
    cs.style = item.style | WS_CHILD | WS_VISIBLE;
    cs.exStyle = item.exStyle;
    cs.parent = dialog;
    cs.rect = dialogUnitsToPixels(item.dlu);
    cs.id = item.id;
    WindowId c = create(cs);
    if (!c) {
      if (failOnItems) {
        destroy(dialog);
        return 0;
      }
      continue;
    }
    send(c, Ev::SetFont, 0, reinterpret_cast<uintptr_t>(&state->font), 0);
    if ((item.style & 0x0F) == BS_DEFPUSHBUTTON && !state->defId &&
        ctl::controlOf(c) && (send(c, Ev::GetDlgCode, 0, 0, 0) & DLGC_DEFPUSHBUTTON))
      state->defId = item.id;
  }
  if (!isWindow(dialog)) return 0;
  WindowId first = nextTabStop(dialog, 0, false);
  intptr_t answer = send(dialog, Ev::InitDialog, 0, first, param);
  if (!isWindow(dialog)) return 0;
  if (answer && (!(t.style & DS_CONTROL) || (t.style & WS_VISIBLE))) {
    first = nextTabStop(dialog, 0, false);
    if (first) {
      state->savedFocus = first;
      if ((st & WS_CHILD) || activeWindow() == dialog) gotoDlgCtl(dialog, first);
    }
  }
  return dialog;
}

}  // namespace

WindowId createDialog(const DlgTemplate& tmpl, WindowId parentWindow, WndProc dialogProc, intptr_t param) {
  WindowId dialog = makeDialog(tmpl, parentWindow, std::move(dialogProc), param);
  dlg::DialogState* st = dlg::stateOf(dialog);
  if (st && !st->ended && (tmpl.style & WS_VISIBLE)) show(dialog, SW_SHOWNORMAL);
  return isWindow(dialog) ? dialog : 0;
}

namespace {

// A dialog as a report names it: its title and its items' texts, as they
// are once it is made.
std::string describeDialog(WindowId dialog) {
  constexpr size_t kMaxItemsText = 160;
  std::string out = "dialog \"" + text(dialog) + "\"";
  std::string items;
  for (WindowId item : children(dialog)) {
    std::string t = text(item);
    if (t.empty()) continue;
    if (!items.empty()) items += ", ";
    items += "\"" + t + "\"";
    if (items.size() > kMaxItemsText) {
      items.resize(kMaxItemsText);
      items += "...";
      break;
    }
  }
  if (!items.empty()) out += " with " + items;
  return out;
}

}  // namespace

intptr_t dialogBox(const DlgTemplate& tmpl, WindowId owner, WndProc dialogProc, intptr_t param) {
  WindowId ownerTop = owner ? topLevel(owner) : 0;
  WindowId dialog = makeDialog(tmpl, ownerTop, std::move(dialogProc), param);
  if (!dialog) return -1;
  dlg::DialogState* st = dlg::stateOf(dialog);
  // Whatever ends the run (also an exception), the owner is enabled before
  // the dialog goes.
  // A dialog that disabled other windows itself (and enables them only as
  // it is destroyed) leaves nothing to activate when it hides; its owner is
  // then activated once it is gone, so that the keyboard reaches the owner
  // again without a click.
  struct Cleanup {
    WindowId dialog;
    WindowId owner;
    ~Cleanup() {
      if (dlg::DialogState* s = dlg::stateOf(dialog); s && s->ownerDisabled) {
        s->ownerDisabled = false;
        enable(s->owner, true);
      }
      destroy(dialog);
      if (owner && !activeWindow() && isWindow(owner) && isVisible(owner) && isEnabled(owner)) activate(owner);
    }
  } cleanup{dialog, ownerTop};
  // Cancelled as the Escape key cancels it; a procedure that does not end
  // the dialog on Cancel has it ended so. False when the dialog is gone.
  auto cancel = [dialog, &st] {
    send(dialog, Ev::Command, IDCANCEL, makeWparam(IDCANCEL, BN_CLICKED), intptr_t(dlgItem(dialog, IDCANCEL)));
    st = dlg::stateOf(dialog);
    if (!st) return false;
    if (!st->ended) endDialog(dialog, IDCANCEL);
    return true;
  };
  // Before it is shown, when nothing expects it.
  if (!st->ended && win::refuseUnexpectedModal([dialog] { return describeDialog(dialog); }) && !cancel()) return 0;
  if (!st->ended) {
    // Inside a drag's own loop the dialog would not get its keys and
    // clicks, and the release the drag took in would drop under the
    // caller's feet: the drag ends first.
    if (sys().inDragLoop) win::endDragForModal();
    if (ownerTop && isEnabled(ownerTop)) {
      st->owner = ownerTop;
      st->ownerDisabled = true;
      enable(ownerTop, false);
    }
    show(dialog, SW_SHOWNORMAL);
  }
  bool idle = false;
  while (isWindow(dialog)) {
    st = dlg::stateOf(dialog);
    if (!st || st->ended) break;
    Event e;
    if (!peekEvent(e, 0, Ev::Null, Ev::Null, true)) {
      if (!idle) {
        // Once per wait: the idle hooks, then the owner hears of it; what
        // either of them queued (paints among it) is handled before the
        // wait.
        idle = true;
        win::callIdleHooks(MSGF_DIALOGBOX);
        if (ownerTop && !(tmpl.style & DS_NOIDLEMSG) && isWindow(ownerTop))
          send(ownerTop, Ev::EnterIdle, MSGF_DIALOGBOX, MSGF_DIALOGBOX, intptr_t(dialog));
        continue;
      }
      // About to wait for input while nothing expects the run any more (its
      // driver is done, but the dialog stayed): as for a run nothing
      // expects. What the driver did last may still wait in Qt's own queue
      // (input it synthesized); it gets its turn first.
      if (win::modalRunsUnexpected()) {
        win::pump();
        if (peekEvent(e, 0, Ev::Null, Ev::Null, false)) continue;
        st = dlg::stateOf(dialog);
        if (!st || st->ended) continue;
        if (win::refuseUnexpectedModal(
                [dialog] { return describeDialog(dialog) + ", still open when its driver was done"; })) {
          if (!cancel()) return 0;
          continue;
        }
      }
      // While runs are checked (a test process) the wait ends after
      // anything Qt handles, so that the check above sees a driver finish
      // even when no event for plat follows.
      if (sys().unexpectedModalReport) win::waitOnce();
      else waitEvent();
      continue;
    }
    idle = false;
    if (e.kind == Ev::Quit) {
      postQuit(int(e.code));
      break;
    }
    if (!isDialogEvent(dialog, e)) {
      translate(e);
      dispatch(e);
    }
  }
  st = dlg::stateOf(dialog);
  return st ? st->endResult : 0;
}

bool endDialog(WindowId dialog, intptr_t result) {
  dlg::DialogState* st = dlg::stateOf(dialog);
  if (!st) return false;
  st->ended = true;
  st->endResult = result;
  if (st->ownerDisabled) {
    st->ownerDisabled = false;
    enable(st->owner, true);
  }
  if (isVisible(dialog)) setPos(dialog, 0, {}, SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  post(dialog, Ev::Null, 0, 0, 0);
  return true;
}

// ---- navigation ----

namespace {

// The dialog's item that holds a window: the nearest of the window and the
// windows holding it that is one of the items. The edit field of a combo box
// navigates as its combo box, and a field on a page nested in the dialog (a
// panel's sheet) as itself, not as the page.
WindowId itemHolding(const std::vector<WindowId>& items, WindowId dialog, WindowId w) {
  for (WindowId x = w; x && x != dialog; x = parent(x))
    if (std::find(items.begin(), items.end(), x) != items.end()) return x;
  return w;
}

}  // namespace

WindowId nextTabStop(WindowId dialog, WindowId from, bool previous) {
  std::vector<WindowId> items = dlg::itemsOf(dialog);
  from = itemHolding(items, dialog, from);
  auto candidate = [](WindowId w) { return dlg::usable(w) && (style(w) & WS_TABSTOP); };
  auto at = std::find(items.begin(), items.end(), from);
  if (items.empty()) return 0;
  size_t n = items.size();
  size_t start = at == items.end() ? (previous ? 0 : n - 1) : size_t(at - items.begin());
  for (size_t k = 1; k <= n; ++k) {
    size_t i = previous ? (start + n - k) % n : (start + k) % n;
    if (candidate(items[i])) return items[i];
  }
  return 0;
}

WindowId nextGroupItem(WindowId dialog, WindowId from, bool previous) {
  std::vector<WindowId> items = dlg::itemsOf(dialog);
  from = itemHolding(items, dialog, from);
  if (items.empty()) return 0;
  auto at = std::find(items.begin(), items.end(), from);
  size_t pos = at == items.end() ? 0 : size_t(at - items.begin());
  size_t first = pos;
  while (first > 0 && !(style(items[first]) & WS_GROUP)) --first;
  size_t last = pos + 1;
  while (last < items.size() && !(style(items[last]) & WS_GROUP)) ++last;
  size_t n = last - first;
  for (size_t k = 1; k <= n; ++k) {
    size_t i = first + (previous ? (pos - first + n - k) % n : (pos - first + k) % n);
    if (dlg::usable(items[i])) return items[i];
  }
  return 0;
}

bool gotoDlgCtl(WindowId dialog, WindowId item) {
  if (!isWindow(dialog) || !isWindow(item)) return false;
  if (focus() != item) setFocus(item);
  if (isWindow(item) && (send(item, Ev::GetDlgCode, 0, 0, 0) & DLGC_HASSETSEL))
    send(item, Ev::Control, EM_SETSEL, 0, -1);
  return true;
}

bool nextDlgCtl(WindowId dialog, bool previous) {
  WindowId next = nextTabStop(dialog, focus(), previous);
  return next && gotoDlgCtl(dialog, next);
}

bool setDefId(WindowId dialog, uint32_t id) {
  dlg::DialogState* st = dlg::stateOf(dialog);
  if (!st) return false;
  st->defId = id;
  WindowId f = focus();
  if (!(f && isChild(dialog, f) && dlg::isPushButton(f))) dlg::setDefaultLook(dialog, dlg::defaultButton(dialog));
  return true;
}

uint32_t defId(WindowId dialog) {
  dlg::DialogState* st = dlg::stateOf(dialog);
  return st ? st->defId : 0;
}

bool isDialogEvent(WindowId dialog, Event& e) {
  if (!isWindow(dialog)) return false;
  if (callMessageFilter(e, MSGF_DIALOGBOX)) return true;
  if (e.window != dialog && !isChild(dialog, e.window)) return false;
  auto dispatchIt = [&] {
    translate(e);
    dispatch(e);
    return true;
  };
  switch (e.kind) {
    case Ev::KeyDown: {
      uint32_t vk = uint32_t(e.wparam);
      uint32_t code = dlg::dlgCode(e.window, vk, &e);
      if (code & DLGC_WANTMESSAGE) return dispatchIt();
      switch (vk) {
        case VK_TAB: {
          if (code & DLGC_WANTTAB) return dispatchIt();
          WindowId next = nextTabStop(dialog, e.window, keyState(VK_SHIFT) < 0);
          if (next) gotoDlgCtl(dialog, next);
          return true;
        }
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN: {
          if (code & DLGC_WANTARROWS) return dispatchIt();
          WindowId next = nextGroupItem(dialog, e.window, vk == VK_LEFT || vk == VK_UP);
          if (next && next != e.window) {
            gotoDlgCtl(dialog, next);
            if ((dlg::dlgCode(next) & DLGC_RADIOBUTTON) && (style(next) & 0x0F) == BS_AUTORADIOBUTTON)
              send(next, Ev::Control, BM_CLICK, 0, 0);
          }
          return true;
        }
        case VK_RETURN: {
          uint32_t id = (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) ? uint32_t(windowLong(e.window, GWL_ID))
                                                                              : (defId(dialog) ? defId(dialog) : IDOK);
          WindowId button = (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) ? e.window : dlgItem(dialog, id);
          if (button && !isEnabled(button)) {
            beep();
            return true;
          }
          // The press goes where the button's own clicks go: a button of a
          // child dialog (a property page made the default) tells that page.
          WindowId target = dialog;
          if (button && parent(button) != dialog && (windowLong(parent(button), GWL_EXSTYLE) & WS_EX_CONTROLPARENT))
            target = parent(button);
          send(target, Ev::Command, id, makeWparam(id, BN_CLICKED), intptr_t(button));
          return true;
        }
        case VK_ESCAPE:
          send(dialog, Ev::Command, IDCANCEL, makeWparam(IDCANCEL, BN_CLICKED), intptr_t(dlgItem(dialog, IDCANCEL)));
          return true;
        default: return dispatchIt();
      }
    }
    case Ev::Char: {
      uint32_t code = dlg::dlgCode(e.window, uint32_t(e.wparam), &e);
      if (code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE)) return dispatchIt();
      if (uint8_t(e.wparam) > ' ' && dlg::mnemonic(dialog, e.window, char(e.wparam))) return true;
      return dispatchIt();
    }
    case Ev::SysChar:
      if (dlg::mnemonic(dialog, e.window, char(e.wparam))) return true;
      return dispatchIt();
    default: return dispatchIt();
  }
}

// ---- items ----

WindowId dlgItem(WindowId dialog, uint32_t id) {
  if (WindowId w = child(dialog, id)) return w;
  // Items of child dialogs within the dialog count too.
  for (WindowId c : children(dialog))
    if (windowLong(c, GWL_EXSTYLE) & WS_EX_CONTROLPARENT)
      if (WindowId w = dlgItem(c, id)) return w;
  return 0;
}

intptr_t sendDlgItem(WindowId dialog, uint32_t id, Ev kind, uint32_t code, uintptr_t wparam, intptr_t lparam) {
  return send(dlgItem(dialog, id), kind, code, wparam, lparam);
}

bool setDlgItemText(WindowId dialog, uint32_t id, std::string_view text) {
  WindowId w = dlgItem(dialog, id);
  return w && setText(w, text);
}

std::string dlgItemText(WindowId dialog, uint32_t id) { return text(dlgItem(dialog, id)); }

bool setDlgItemInt(WindowId dialog, uint32_t id, int32_t value, bool isSigned) {
  std::string t = isSigned ? std::to_string(value) : std::to_string(uint32_t(value));
  return setDlgItemText(dialog, id, t);
}

int32_t dlgItemInt(WindowId dialog, uint32_t id, bool* ok, bool isSigned) {
  if (ok) *ok = false;
  std::string t = dlgItemText(dialog, id);
  size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
  bool negative = false;
  if (isSigned && i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
  int64_t v = 0;
  size_t digits = 0;
  for (; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i, ++digits) {
    v = v * 10 + (t[i] - '0');
    if (v > int64_t(UINT32_MAX)) return 0;
  }
  if (digits == 0) return 0;
  if (negative) v = -v;
  if (isSigned ? (v < INT32_MIN || v > INT32_MAX) : v > int64_t(UINT32_MAX)) return 0;
  if (ok) *ok = true;
  return int32_t(v);
}

bool checkDlgButton(WindowId dialog, uint32_t id, uint32_t state) {
  WindowId w = dlgItem(dialog, id);
  if (!w) return false;
  send(w, Ev::Control, BM_SETCHECK, state, 0);
  return true;
}

uint32_t isDlgButtonChecked(WindowId dialog, uint32_t id) {
  return uint32_t(sendDlgItem(dialog, id, Ev::Control, BM_GETCHECK, 0, 0));
}

bool checkRadioButton(WindowId dialog, uint32_t first, uint32_t last, uint32_t check) {
  for (uint32_t id = first; id <= last; ++id)
    if (WindowId w = dlgItem(dialog, id)) send(w, Ev::Control, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  return true;
}

}  // namespace plat
