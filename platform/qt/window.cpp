// Window classes, creation and destruction, procedures and their default
// handling, properties, window words, texts and the window tree.
#include "platform/mdi.h"

#include "controls.h"
#include "dialogstate.h"
#include "winsys.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <cstring>

namespace plat {

// ---- classes ----

bool registerClass(const WindowClass& cls) {
  win::System& s = sys();
  if (cls.name.empty() || cls.windowExtra < 0) return false;
  // Classes are keyed by the lowercase name, so lookups ignore case, while the record keeps the
  // spelling given here for className to return.
  std::string key = win::lower(cls.name);
  // A second registration under the same name is refused and the first stays in force. Windows
  // made from it share its record, so it must not be swapped under them.
  if (s.classes.count(key)) return false;
  auto record = std::make_shared<win::ClassRecord>();
  record->info = cls;
  s.classes.emplace(std::move(key), std::move(record));
  return true;
}

bool unregisterClass(std::string_view name) {
  win::System& s = sys();
  auto it = s.classes.find(win::lower(name));
  // The count goes up in create and down in markDead, so a class can be removed only when no
  // window made from it is still alive.
  if (it == s.classes.end() || it->second->liveWindows > 0) return false;
  s.classes.erase(it);
  return true;
}

bool classInfo(std::string_view name, WindowClass& out) {
  win::System& s = sys();
  auto it = s.classes.find(win::lower(name));
  if (it == s.classes.end()) return false;
  out = it->second->info;
  return true;
}

std::string className(WindowId w) {
  WindowRecord* r = find(w);
  return r ? r->cls->info.name : std::string();
}

// ---- atoms and properties ----

uint16_t findAtom(std::string_view name) {
  win::System& s = sys();
  auto it = s.atomIds.find(win::lower(name));
  // 0 means the name was never added. It cannot be a real atom, since addAtom numbers them from
  // 0xC000.
  return it == s.atomIds.end() ? 0 : it->second;
}

// An atom is 0xC000 plus the name's position in the list, so the third name added gets 0xC002. A
// known name, in whatever case, gives back its existing atom.
uint16_t addAtom(std::string_view name) {
  if (name.empty()) return 0;
  if (uint16_t a = findAtom(name)) return a;
  win::System& s = sys();
  // 0x4000 names fill the range 0xC000 to 0xFFFF. One more would wrap the 16-bit number round to
  // 0, the failure value.
  if (s.atoms.size() >= 0x4000) return 0;
  uint16_t atom = uint16_t(0xC000 + s.atoms.size());
  // The list keeps the spelling of the first caller and the map holds the lowercase form, so
  // atomName answers with that first spelling for later callers too.
  s.atoms.emplace_back(name);
  s.atomIds.emplace(win::lower(name), atom);
  return atom;
}

std::string atomName(uint16_t atom) {
  win::System& s = sys();
  if (atom < 0xC000 || size_t(atom - 0xC000) >= s.atoms.size()) return {};
  return s.atoms[atom - 0xC000];
}

bool setProp(WindowId w, uint16_t atom, intptr_t value) {
  WindowRecord* r = find(w);
  // Atom 0 is what a failed addAtom returns, so refusing it here makes the overload that takes a
  // name fail as well.
  if (!r || atom == 0) return false;
  r->props[atom] = value;
  return true;
}

bool setProp(WindowId w, std::string_view name, intptr_t value) {
  // The window is checked before the name becomes an atom, so that a call for a missing window
  // uses up none of the limited atoms.
  if (!find(w)) return false;
  return setProp(w, addAtom(name), value);
}

intptr_t prop(WindowId w, uint16_t atom) {
  WindowRecord* r = find(w);
  if (!r) return 0;
  auto it = r->props.find(atom);
  // A property that is missing and one stored as 0 look the same to the caller.
  return it == r->props.end() ? 0 : it->second;
}

// An unknown name becomes atom 0, under which setProp stores nothing, so the answer is 0. Reading
// a property adds no atom.
intptr_t prop(WindowId w, std::string_view name) { return prop(w, findAtom(name)); }

intptr_t removeProp(WindowId w, uint16_t atom) {
  WindowRecord* r = find(w);
  if (!r) return 0;
  auto it = r->props.find(atom);
  if (it == r->props.end()) return 0;
  // The value is copied out before the entry is erased and handed back, so the caller can still
  // release whatever it refers to.
  intptr_t v = it->second;
  r->props.erase(it);
  return v;
}

intptr_t removeProp(WindowId w, std::string_view name) { return removeProp(w, findAtom(name)); }

// ---- window words ----

intptr_t windowLong(WindowId w, int index) {
  WindowRecord* r = find(w);
  if (!r) return 0;
  switch (index) {
    case GWL_STYLE: return intptr_t(r->style);
    case GWL_EXSTYLE: return intptr_t(r->exStyle);
    case GWL_ID: return intptr_t(r->ctrlId);
    case GWL_USERDATA: return r->userData;
    default: break;
  }
  // Other indexes are byte offsets into the class's extra bytes, and all four bytes must fit: with
  // 8 extra bytes, offset 4 is the last one accepted.
  if (index < 0 || size_t(index) + 4 > r->extra.size()) return 0;
  int32_t v;
  // The offset need not be a multiple of four, so the bytes are copied instead of being read
  // through an int32_t pointer.
  std::memcpy(&v, r->extra.data() + index, 4);
  return v;
}

intptr_t setWindowLong(WindowId w, int index, intptr_t value) {
  WindowRecord* r = find(w);
  if (!r) return 0;
  // The old value is read before anything changes. A result of 0 can mean an old value of 0 as
  // well as a failure.
  intptr_t old = windowLong(w, index);
  switch (index) {
    case GWL_STYLE: {
      const bool wasVisible = r->visibleSelf();
      // The whole style word is replaced, so a caller changing one bit must pass the others along.
      // The visibility is noted first because it is compared with the new one below.
      r->style = uint32_t(value);
      // WS_VISIBLE set or cleared here shows or hides a child window as
      // the bit says (no ShowWindow is sent, as none is for a style
      // change): plat counts a window with the bit as shown, so a child
      // that turns it on while it is made (a control setting its own style
      // in Create) would otherwise keep a hidden widget that no later show
      // reaches. Top-level windows are shown only through show().
      if (r->outer && r->isChild() && r->visibleSelf() != wasVisible) {
        win::QtCall call;
        r->outer->setVisible(r->visibleSelf());
        call.finish();
        // Showing or hiding a widget can lead to code that destroys the window, so the record is
        // looked up again before it is used.
        if (!(r = find(w))) return old;
        if (r->visibleSelf() && !r->everShown) {
          // Only the first showing invalidates the whole window here. The cast picks one of the
          // pointer overloads of invalidate.
          r->everShown = true;
          invalidate(w, static_cast<const Region*>(nullptr), true);
        }
      }
      // A frame drawn by this layer depends on the style bits, so the outer widget is repainted to
      // match the new ones.
      if (win::drawsFrame(*r) && r->outer) r->outer->update();
      return old;
    }
    // Only the record changes here. The tool and topmost bits reach the widget where its window
    // flags are built, in createWidgets and setParent.
    case GWL_EXSTYLE: r->exStyle = uint32_t(value); return old;
    case GWL_ID: r->ctrlId = uint32_t(value); return old;
    case GWL_USERDATA: r->userData = value; return old;
    default: break;
  }
  if (index < 0 || size_t(index) + 4 > r->extra.size()) return 0;
  // Only the low 32 bits are kept, so a pointer on a 64-bit platform belongs in GWL_USERDATA,
  // which holds a full intptr_t.
  int32_t v = int32_t(value);
  std::memcpy(r->extra.data() + index, &v, 4);
  return old;
}

uint32_t style(WindowId w) { return uint32_t(windowLong(w, GWL_STYLE)); }

// ---- text and relations ----

bool setText(WindowId w, std::string_view text) {
  WindowRecord* r = find(w);
  if (!r) return false;
  // The text is stored first, so that the title and control calls below already find the new one
  // in the record.
  r->text = text;
  if (!r->isChild() && r->outer) r->outer->setWindowTitle(QString::fromStdString(toUtf8(text)));
  if (!r->isChild()) win::mdiFrameTitleSet(w, text);
  if (win::isMdiChild(*r)) win::mdiTitleChanged(*r);
  // A control shows its new text (an edit notifies its parent).
  if (std::shared_ptr<ctl::Control> c = r->control) c->textChanged();
  return true;
}

std::string text(WindowId w) {
  WindowRecord* r = find(w);
  if (!r) return {};
  std::string own;
  // A control that keeps its own text answers before the stored copy, which may be behind what the
  // user has typed.
  if (r->control && r->control->ownText(own)) return own;
  return r->text;
}

WindowId parent(WindowId w) {
  WindowRecord* r = find(w);
  // Only a child has a parent here. A top-level window gives 0 even when it is owned; owner()
  // answers for that case.
  return r && r->isChild() ? r->parent : 0;
}

WindowId owner(WindowId w) {
  WindowRecord* r = find(w);
  return r && !r->isChild() ? r->owner : 0;
}

WindowId topLevel(WindowId w) {
  WindowRecord* r = win::topLevelOf(find(w));
  return r ? r->id : 0;
}

bool isChild(WindowId ancestor, WindowId w) {
  // The walk goes up from the window and ends at its top-level window, so ownership does not count
  // and a window is not its own child.
  for (WindowRecord* r = find(w); r && r->isChild();) {
    if (r->parent == ancestor) return true;
    r = find(r->parent);
  }
  return false;
}

std::vector<WindowId> children(WindowId w) {
  WindowRecord* r = find(w);
  if (!r) return {};
  // The list is a copy, topmost child first, so the caller may create or destroy windows while
  // going through it.
  std::vector<WindowId> out;
  for (WindowId c : r->children)
    if (find(c)) out.push_back(c);
  return out;
}

std::vector<WindowId> topLevels() {
  std::vector<WindowId> out;
  for (WindowId w : sys().zOrder)
    if (find(w)) out.push_back(w);
  return out;
}

WindowId child(WindowId w, uint32_t id) {
  WindowRecord* r = find(w);
  if (!r) return 0;
  // Only direct children are searched. When several share an id, the topmost one wins.
  for (WindowId c : r->children) {
    WindowRecord* cr = find(c);
    if (cr && cr->ctrlId == id) return c;
  }
  return 0;
}

namespace {

WindowId deepestAt(WindowRecord& r, Point screen) {
  // A multiple-document client shows its icons above its other children.
  const std::vector<WindowId> order = mdi::isClient(r.id) ? win::mdiShownOrder(r) : r.children;
  for (WindowId c : order) {
    WindowRecord* cr = find(c);
    // A hidden or disabled child is passed over, so the point falls to a sibling below it or,
    // failing that, to the window itself.
    if (!cr || !cr->visibleSelf() || !cr->enabledSelf()) continue;
    // The first match is final: the search goes down into that child and does not come back to try
    // its siblings.
    if (windowRect(c).contains(screen)) return deepestAt(*cr, screen);
  }
  return r.id;
}

}  // namespace

WindowId fromPoint(Point screen) {
  // The z-order starts with the frontmost window, so the first one that contains the point wins.
  // Hidden, disabled and minimised windows let the point through to those behind.
  for (WindowId w : sys().zOrder) {
    WindowRecord* r = find(w);
    if (!r || !r->visibleSelf() || !r->enabledSelf() || r->iconic) continue;
    if (windowRect(w).contains(screen)) return deepestAt(*r, screen);
  }
  return 0;
}

namespace win {

WindowRecord* topLevelOf(WindowRecord* r) {
  while (r && r->isChild()) r = find(r->parent);
  // The result is null when the argument was null or when a parent on the way up no longer exists.
  return r;
}

namespace {

// Whether the window and every window that holds it pass the test.
bool holdsUpTo(const WindowRecord& r, bool (WindowRecord::*test)() const) {
  for (const WindowRecord* x = &r; x; x = find(x->parent)) {
    if (!(x->*test)()) return false;
    if (!x->isChild()) return true;
  }
  // Reached only when the chain breaks before a top-level window. Such a window counts as neither
  // visible nor enabled.
  return false;
}

}  // namespace

bool isVisibleRec(const WindowRecord& r) { return holdsUpTo(r, &WindowRecord::visibleSelf); }
bool enabledForInput(const WindowRecord& r) { return holdsUpTo(r, &WindowRecord::enabledSelf); }

}  // namespace win

// ---- procedures ----

WndProc setProc(WindowId w, WndProc proc) {
  WindowRecord* r = find(w);
  if (!r || !proc) return {};
  WndProc old = *r->proc;
  // The new procedure gets an object of its own instead of being assigned over the old one, so
  // anyone still holding the old pointer keeps a valid procedure.
  r->proc = std::make_shared<WndProc>(std::move(proc));
  return old;
}

WndProc proc(WindowId w) {
  WindowRecord* r = find(w);
  return r ? *r->proc : WndProc();
}

intptr_t defaultProc(Event& e) {
  WindowRecord* r = find(e.window);
  if (r && r->control) {
    // Handling the event may destroy the window and drop its control, so this reference keeps the
    // control alive until handle returns.
    std::shared_ptr<ctl::Control> keep = r->control;
    return keep->handle(e);
  }
  // Dialogs come after controls, and plain windows fall through to defWindowProc, so each event
  // gets exactly one kind of default handling.
  if (r && r->dialog) return dlg::dialogDefault(e);
  return defWindowProc(e);
}

namespace {

Brush classBrush(const WindowRecord& r) {
  const WindowClass& c = r.cls->info;
  // A positive background is a system colour index plus one, which leaves 0 free to mean none: 6
  // gives the brush of colour 5.
  if (c.background > 0) return sysColorBrush(c.background - 1);
  return c.backgroundBrush;
}

// The wheel turns into line steps of the window's own scroll bar, three
// lines a notch; without a bar the parent gets the wheel.
intptr_t wheelDefault(WindowRecord& r, Event& e) {
  int axis = e.code == 1 || (e.wparam & MK_SHIFT) ? SB_HORZ : SB_VERT;
  uint32_t styleBit = axis == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
  if (!(r.style & styleBit) || r.scroll[axis].disabled == ESB_DISABLE_BOTH) {
    // The event goes on unchanged through the parent's procedure, whose default may pass it up
    // again, until a window with a usable bar or the top is reached.
    if (WindowRecord* p = r.isChild() ? find(r.parent) : nullptr) return win::sendTo(*p, e.kind, e.code, e.wparam, e.lparam);
    return 0;
  }
  int delta = int16_t(hiWord(e.wparam));
  // Fine-grained wheels send parts of a notch, so the rest is kept for each axis. With a notch of
  // 120, three steps of 50 add up to 150: one notch is used and 30 stays.
  r.wheelRemainder[axis] += delta;
  int notches = r.wheelRemainder[axis] / int(WHEEL_DELTA);
  // Division rounds towards zero, so the rest keeps its sign when scrolling down: -150 gives -1
  // notch and leaves -30.
  r.wheelRemainder[axis] -= notches * int(WHEEL_DELTA);
  if (notches == 0) return 0;
  uint32_t code = notches > 0 ? SB_LINEUP : SB_LINEDOWN;
  Ev kind = axis == SB_VERT ? Ev::VScroll : Ev::HScroll;
  WindowId id = r.id;
  for (int i = 0; i < std::abs(notches) * 3; ++i) {
    // Each line step runs the window's procedure, which may destroy the window, so it is looked up
    // anew every time. Two notches make six steps.
    WindowRecord* x = find(id);
    if (!x) return 0;
    win::sendTo(*x, kind, code, makeWparam(code, 0), 0);
  }
  if (WindowRecord* x = find(id)) win::sendTo(*x, kind, SB_ENDSCROLL, makeWparam(SB_ENDSCROLL, 0), 0);
  return 0;
}

}  // namespace

intptr_t defWindowProc(Event& e) {
  WindowRecord* r = find(e.window);
  if (!r) return 0;
  switch (e.kind) {
    // create takes 0 as a refusal and buries the window, so the default has to answer nonzero.
    case Ev::NcCreate: return 1;
    // A procedure that wants to ask the user first, or to keep the window, must handle Close
    // itself and not pass it on.
    case Ev::Close: destroy(e.window); return 0;
    case Ev::NcHitTest: {
      if (!win::drawsFrame(*r)) return HTCLIENT;
      Point p = pointOf(e.lparam);
      // The event carries screen coordinates, while the frame test wants them from the window's
      // top left corner.
      return win::frameHitTest(*r, {p.x - r->rect.left, p.y - r->rect.top});
    }
    case Ev::NcButtonDown:
      if (win::drawsFrame(*r) && e.wparam != HTMENU) return win::frameButtonDown(*r, e);
      // The menu is opened by way of SysCommand instead of directly, so the window's procedure can
      // see or stop it first.
      if (e.wparam == HTMENU && e.code == VK_LBUTTON) win::sendTo(*r, Ev::SysCommand, SC_MOUSEMENU, SC_MOUSEMENU, e.lparam);
      return 0;
    case Ev::NcButtonDblClk:
      // A double click on the caption maximises a window with a maximise
      // box (restores a maximised one).
      if (win::drawsFrame(*r) && e.code == VK_LBUTTON && e.wparam == HTCAPTION && (r->style & WS_MAXIMIZEBOX)) {
        const uint32_t sc = r->zoomed ? SC_RESTORE : SC_MAXIMIZE;
        win::sendTo(*r, Ev::SysCommand, sc, sc, e.lparam);
      }
      return 0;
    // The key goes to the top-level window, which has the menu bar. The cast to an unsigned byte
    // keeps characters above 0x7F from turning negative in lparam.
    case Ev::SysChar:
      if (WindowRecord* top = win::topLevelOf(r))
        win::sendTo(*top, Ev::SysCommand, SC_KEYMENU, SC_KEYMENU, intptr_t(uint8_t(e.wparam)));
      return 0;
    case Ev::SysCommand:
      // The low four bits are details of the command and are masked off only for the choice of
      // case. Moving and sizing pass on the full code.
      switch (e.code & 0xFFF0) {
        case SC_MOUSEMENU: win::trackMenuBar(e.window, -1, pointOf(e.lparam), 0); break;
        case SC_KEYMENU: {
          char c = char(e.lparam);
          // Space opens the system menu and another character looks for its menu. Without a
          // character, as F10 sends it, the bar is entered at its first item.
          bool tracked = c == ' ' ? win::trackSystemMenu(e.window) : win::trackMenuBar(e.window, c ? -2 : 0, {}, c);
          // The beep tells the user that no menu answered to the character. F10 carries none, so
          // it stays silent.
          if (!tracked && c) beep();
          break;
        }
        case SC_CLOSE: win::sendTo(*r, Ev::Close, 0, 0, 0); break;
        case SC_MOVE:
        case SC_SIZE:
          if (win::drawsFrame(*r)) win::trackMoveSize(e.window, e.code, pointOf(e.lparam));
          break;
        case SC_MINIMIZE: show(e.window, SW_MINIMIZE); break;
        case SC_MAXIMIZE: show(e.window, SW_MAXIMIZE); break;
        case SC_RESTORE: show(e.window, SW_RESTORE); break;
        default: break;
      }
      return 0;
    case Ev::Paint: {
      Rect area;
      bool erase = false;
      DC::paint(e.window, area, erase);
      return 0;
    }
    case Ev::EraseBkgnd: {
      auto* dc = reinterpret_cast<DC*>(e.wparam);
      Brush b = classBrush(*r);
      // An answer of 0 says that the background was not erased, as for a class whose brush is
      // empty.
      if (!dc || b.style == BS_NULL) return 0;
      dc->fillRect(clientRect(e.window), b);
      return 1;
    }
    case Ev::SetCursor: {
      // The parent is asked before the class cursor is used. Its default asks its own parent in
      // turn, so the outermost window gets the first say.
      if (r->isChild())
        if (WindowRecord* p = find(r->parent))
          if (win::sendTo(*p, Ev::SetCursor, e.code, e.wparam, e.lparam)) return 1;
      // The class cursor applies only over the client area. A class without a cursor leaves the
      // current one unchanged.
      if (loWord(uintptr_t(e.lparam)) == HTCLIENT && r->cls->info.cursor) {
        setCursor(r->cls->info.cursor);
        return 1;
      }
      return 0;
    }
    // Ancestors are asked first here too, and the first nonzero answer decides. Only when none
    // objects does the click activate the window.
    case Ev::MouseActivate: {
      if (r->isChild())
        if (WindowRecord* p = find(r->parent))
          if (intptr_t answer = win::sendTo(*p, Ev::MouseActivate, e.code, e.wparam, e.lparam)) return answer;
      return MA_ACTIVATE;
    }
    case Ev::Activate:
      // A minimised window has no client area to type into, so it becomes active without taking
      // the focus.
      if (loWord(e.wparam) != WA_INACTIVE && !r->iconic) setFocus(e.window);
      return 0;
    case Ev::SysKeyDown:
      // Bit 29 of lparam is set while Alt is held. The close command is posted, not sent, so the
      // window is not destroyed while this key event is still being handled.
      if (e.wparam == VK_F4 && (e.lparam & (1 << 29)))
        if (WindowRecord* top = win::topLevelOf(r)) post(top->id, Ev::SysCommand, SC_CLOSE, SC_CLOSE, 0);
      // A negative key state means the key is down, so Shift+F10 does not enter the menu bar.
      if (e.wparam == VK_F10 && keyState(VK_SHIFT) >= 0)
        if (WindowRecord* top = win::topLevelOf(r); top && top->menu)
          win::sendTo(*top, Ev::SysCommand, SC_KEYMENU, SC_KEYMENU, 0);
      return 0;
    case Ev::MouseWheel: return wheelDefault(*r, e);
    default: return 0;
  }
}

// ---- creation ----

namespace {

// The default place and size of a top-level window, cascading.
Rect defaultRect(const Rect& asked) {
  // The counter is shared by all top-level windows and moves on only when a default position is
  // used. Offsets run from 0 to 182 in steps of 26, and the ninth window starts over at 20, 20.
  static int cascade = 0;
  Size screen = screenSize();
  Rect r;
  if (asked.left == int32_t(CW_USEDEFAULT)) {
    int step = 26 * (cascade++ % 8);
    r.left = 20 + step;
    r.top = 20 + step;
  } else {
    r.left = asked.left;
    r.top = asked.top;
  }
  // With a default position, right and bottom carry the width and height
  // (CW_USEDEFAULT in right asks for the default size).
  int32_t w, h;
  if (asked.right == int32_t(CW_USEDEFAULT)) {
    // The default size is three quarters of the screen: 1440 by 810 on one of 1920 by 1080.
    w = screen.cx * 3 / 4;
    h = screen.cy * 3 / 4;
  } else if (asked.left == int32_t(CW_USEDEFAULT)) {
    // A default position with right 300 and bottom 200 gives the first window the rectangle 20,
    // 20, 320, 220.
    w = asked.right;
    h = asked.bottom;
  } else {
    w = asked.right - asked.left;
    h = asked.bottom - asked.top;
  }
  // A negative width or height becomes an empty size, so right and bottom never lie before left
  // and top.
  r.right = r.left + std::max(0, w);
  r.bottom = r.top + std::max(0, h);
  return r;
}

void createWidgets(WindowRecord& r, WindowRecord* parentRec, WindowRecord* ownerRec) {
  win::System& s = sys();
  QWidget* qparent = nullptr;
  Qt::WindowFlags flags;
  if (r.isChild()) {
    // A child's widget lies inside the parent's client widget, so its coordinates count from there
    // and Qt clips it to that area. create has already made sure that a child has a parent.
    qparent = parentRec->clientWidget;
  } else {
    flags = Qt::Window;
    if (ownerRec || (r.exStyle & WS_EX_TOOLWINDOW)) flags = Qt::Tool;
    // With the owner as its Qt parent the window stays above it, but Qt would also delete it along
    // with the owner. destroy therefore ends owned windows first.
    if (ownerRec) qparent = ownerRec->outer;
    if (!win::hasWmFrame(r)) flags |= Qt::FramelessWindowHint;
    if (r.exStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
  }
  r.outer = new win::OuterWidget(r.id, qparent, flags);
  // An owned window starts enabled also when its owner is disabled (Qt
  // would pass the owner's state on).
  if (!r.isChild() && qparent && !(r.style & WS_DISABLED)) r.outer->setEnabled(true);
  r.clientWidget = new win::ClientWidget(r.id, r.outer);
  // Both widgets lead back to the same window id. markDead takes these entries out again before it
  // lets go of the pointers.
  s.widgetIds[r.outer.data()] = r.id;
  s.widgetIds[r.clientWidget.data()] = r.id;
  r.outer->hide();
  // The client widget counts as shown inside the hidden outer one, so showing or hiding a window
  // later needs only the outer widget.
  r.clientWidget->show();
  if (r.isChild()) r.outer->lower();  // new children go to the bottom of their siblings
  if (!r.isChild()) {
    r.outer->setWindowTitle(QString::fromStdString(toUtf8(r.text)));
    // The class icon is the one the desktop shows for the window.
    if (!themeIconName(r.cls->info.icon).empty()) {
      // A theme icon goes to the desktop at the sizes it shows icons at.
      QIcon icon;
      for (int px : {16, 22, 32, 48, 64, 128})
        if (QImage sized = win::qtIconImage(r.cls->info.icon, px); !sized.isNull())
          icon.addPixmap(QPixmap::fromImage(sized));
      r.outer->setWindowIcon(icon);
    } else if (QImage icon = win::qtIconImage(r.cls->info.icon, 0); !icon.isNull()) {
      r.outer->setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    }
  }
  if (r.exStyle & WS_EX_ACCEPTFILES) r.clientWidget->setAcceptDrops(true);
}

// These are the starting values for GetMinMaxInfo. The window's procedure may change them, and
// whatever it leaves alone stays in force.
MinMaxInfo defaultMinMax() {
  Size screen = screenSize();
  MinMaxInfo m;
  m.maxSize = {screen.cx, screen.cy};
  m.maxPosition = {0, 0};
  m.minTrackSize = {sysMetric(SM_CXMINTRACK), sysMetric(SM_CYMINTRACK)};
  m.maxTrackSize = {sysMetric(SM_CXMAXTRACK), sysMetric(SM_CYMAXTRACK)};
  return m;
}

// Marks a window dead: it leaves every list, its DCs draw nothing more and
// its widget is queued for deletion (with the widgets of its children,
// which it holds).
void markDead(WindowRecord& r, win::System::Grave* grave) {
  win::System& s = sys();
  // The record stays in the window map with alive cleared, so references held further up the call
  // stack do not dangle while the tree is being taken down.
  r.alive = false;
  r.props.clear();
  s.paintSet.erase(r.id);
  s.zOrder.erase(std::remove(s.zOrder.begin(), s.zOrder.end(), r.id), s.zOrder.end());
  // Only a child stands in a sibling list. The parent is looked up in the map itself, and may
  // already be gone.
  if (auto it = s.windows.find(r.parent); r.isChild() && it != s.windows.end()) {
    auto& siblings = it->second->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), r.id), siblings.end());
  }
  win::detachDCs(r);
  // No shared state may keep naming the dead window, or later input would be sent to it.
  if (s.capture == r.id) s.capture = 0;
  if (s.focus == r.id) s.focus = 0;
  if (s.active == r.id) s.active = 0;
  if (s.cursorWindow == r.id) s.cursorWindow = 0;
  if (s.lastClick.window == r.id) s.lastClick.valid = false;
  s.widgetIds.erase(r.outer.data());
  s.widgetIds.erase(r.clientWidget.data());
  r.cls->liveWindows--;
  // Only the root of the tree gets a grave. For the windows below it the pointers are just
  // cleared.
  if (grave) {
    if (r.outer) r.outer->hide();
    grave->widget = r.outer.data();
  }
  r.outer = nullptr;
  r.clientWidget = nullptr;
  r.bars[0] = r.bars[1] = r.bars[2] = nullptr;
}

void collectTree(WindowRecord& r, std::vector<WindowId>& out) {
  // The window comes before its children, so the root is the first id in the list.
  out.push_back(r.id);
  for (WindowId c : r.children)
    if (WindowRecord* cr = find(c)) collectTree(*cr, out);
}

void sendDestroyTree(WindowId w) {
  WindowRecord* r = find(w);
  if (!r) return;
  // Destroy goes from the top down: a window hears of it while its children still exist, and can
  // still read their contents.
  win::sendTo(*r, Ev::Destroy, 0, 0, 0);
  r = find(w);
  if (!r) return;
  // The procedures may take children out of the list, so the walk goes over a copy, and each id is
  // looked up again when its turn comes.
  std::vector<WindowId> kids = r->children;
  for (WindowId c : kids) sendDestroyTree(c);
}

void sendNcDestroyTree(WindowId w, win::System::Grave* grave) {
  WindowRecord* r = find(w);
  if (!r) return;
  // NcDestroy goes from the bottom up, the reverse of Destroy, so a window's children are already
  // dead when it gets its last event.
  std::vector<WindowId> kids = r->children;
  for (WindowId c : kids) sendNcDestroyTree(c, nullptr);
  r = find(w);
  if (!r) return;
  win::sendTo(*r, Ev::NcDestroy, 0, 0, 0);
  if ((r = find(w))) markDead(*r, grave);
}

// Ends a window whose creation failed, or finishes a destruction.
void bury(WindowRecord& root, bool sendDestroy) {
  win::System& s = sys();
  std::vector<WindowId> tree;
  collectTree(root, tree);
  for (WindowId id : tree) {
    // The whole tree is marked before any event is sent, so a procedure calling destroy on one of
    // these windows gets false and does not start a second teardown.
    if (WindowRecord* r = find(id)) r->destroying = true;
    win::killTimersOf(id);
    win::dropEventsOf(id);
  }
  WindowId id = root.id;
  if (sendDestroy) sendDestroyTree(id);
  win::System::Grave grave;
  // The ids are copied, not moved, because the last pass below still goes through the tree.
  grave.ids = tree;
  sendNcDestroyTree(id, &grave);
  // Whatever the procedures left undone: every window of the tree is dead.
  for (WindowId t : tree) {
    auto it = s.windows.find(t);
    // Windows already marked dead are skipped, as marking one twice would lower its class's live
    // count twice.
    if (it != s.windows.end() && it->second->alive) markDead(*it->second, t == id ? &grave : nullptr);
    // Timers and events are dropped a second time because the procedures may have set or posted
    // new ones during Destroy and NcDestroy.
    win::killTimersOf(t);
    win::dropEventsOf(t);
  }
  s.graveyard.push_back(std::move(grave));
}

}  // namespace

void refreshTrackLimits(WindowId id) {
  win::rethrowOutside();
  WindowRecord* r = find(id);
  if (!r || r->isChild()) return;
  // The procedure fills in this local structure through lparam, so the pointer is good only while
  // the event is being sent.
  MinMaxInfo mmi = defaultMinMax();
  win::sendTo(*r, Ev::GetMinMaxInfo, 0, 0, reinterpret_cast<intptr_t>(&mmi));
  if (!(r = find(id))) return;
  r->minTrack = {std::max(0, mmi.minTrackSize.x), std::max(0, mmi.minTrackSize.y)};
  // Where the frame is not drawn by this layer, Qt is told the minimum size as well, so that
  // resizing from outside respects it.
  if (r->outer && !win::drawsFrame(*r)) {
    win::QtCall call;
    r->outer->setMinimumSize(r->minTrack.cx, r->minTrack.cy);
    call.finish();
  }
  if (!(r = find(id))) return;
  const Rect now = r->rect;
  // The window only grows to meet a new minimum: 200 by 100 with a minimum of 300 by 80 becomes
  // 300 by 100.
  if (now.width() < r->minTrack.cx || now.height() < r->minTrack.cy)
    setPos(id, 0, {now.left, now.top, now.left + std::max(now.width(), r->minTrack.cx), now.top + std::max(now.height(), r->minTrack.cy)},
           SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
}

WindowId create(const CreateSpec& asked) {
  win::System& s = sys();
  // Qt allows no widget before its application object exists, so nothing can be created until
  // then.
  if (!s.app) return 0;
  // A document window under a client window is made by the client.
  if ((asked.exStyle & WS_EX_MDICHILD) && mdi::isClient(asked.parent) && !(asked.style & WS_CHILD))
    return win::createMdiChild(asked);
  auto clsIt = s.classes.find(win::lower(asked.cls));
  if (clsIt == s.classes.end()) return 0;
  // NcCreate and Create get a pointer to this copy, with the style as adjusted below. It ends with
  // this call, so a procedure must not keep the pointer.
  CreateSpec spec = asked;
  WindowRecord* parentRec = nullptr;
  if (spec.parent && !(parentRec = find(spec.parent))) return 0;
  if ((spec.style & WS_CHILD) && !parentRec) return 0;
  // A window that is neither child nor pop-up is an ordinary overlapped one and gets a caption
  // even if none was asked for.
  if (!(spec.style & (WS_CHILD | WS_POPUP))) spec.style |= WS_CAPTION | WS_CLIPSIBLINGS;

  auto owned = std::make_unique<WindowRecord>();
  WindowRecord& r = *owned;
  r.id = s.nextId++;
  r.cls = clsIt->second;
  const WindowClass& info = r.cls->info;
  // Each window holds its own copy of the class procedure, so setProc changes one window and not
  // the whole class.
  r.proc = std::make_shared<WndProc>(info.proc ? info.proc : WndProc(defWindowProc));
  // The visible bit is held back until show at the very end, so the window counts as hidden while
  // its procedure is still setting it up.
  r.style = spec.style & ~WS_VISIBLE;
  r.exStyle = spec.exStyle;
  r.ctrlId = spec.id;
  r.extra.assign(size_t(info.windowExtra), 0);
  r.text = spec.text;
  WindowRecord* ownerRec = nullptr;
  if (r.isChild()) {
    r.parent = parentRec->id;
  } else if (parentRec) {
    // An owner must be a top-level window, so a child named as the parent is replaced by the one
    // that holds it.
    ownerRec = win::topLevelOf(parentRec);
    r.owner = ownerRec->id;
    // The child really named is remembered, so that setParent can choose a new owner when that
    // child moves to another top-level window.
    if (parentRec->isChild()) r.madeFor = parentRec->id;
  }
  Rect rect = r.isChild() ? spec.rect : defaultRect(spec.rect);
  // Default placement is for top-level windows only. A child that asks for it starts as an empty
  // rectangle at the parent's origin.
  if (r.isChild() && spec.rect.left == int32_t(CW_USEDEFAULT)) rect = {0, 0, 0, 0};
  rect = normalized(rect);
  r.cls->liveWindows++;
  WindowId id = r.id;
  // The window is registered before its first event, so its procedure can use the id at once. The
  // reference stays good because the map takes over the pointer, not the record.
  s.windows.emplace(id, std::move(owned));
  if (parentRec) {
    if (r.isChild()) parentRec->children.push_back(id);
  }
  // A new top-level window goes to the front of the z-order, whereas a new child was put last,
  // below its siblings.
  if (!r.isChild()) s.zOrder.insert(s.zOrder.begin(), id);

  {
    win::QtCall call;
    createWidgets(r, parentRec, ownerRec);
    call.finish();
  }

  // Top-level and sizing windows learn their limits first.
  if ((spec.style & WS_THICKFRAME) || !(spec.style & (WS_POPUP | WS_CHILD))) {
    MinMaxInfo mmi = defaultMinMax();
    win::sendTo(r, Ev::GetMinMaxInfo, 0, 0, reinterpret_cast<intptr_t>(&mmi));
    WindowRecord* x = find(id);
    if (!x) return 0;
    // std::clamp needs a lower bound no greater than the upper one, so a maximum below the minimum
    // is raised to it: minimum 100 and maximum 50 give a width of 100.
    int32_t w = std::clamp(rect.width(), mmi.minTrackSize.x, std::max(mmi.minTrackSize.x, mmi.maxTrackSize.x));
    int32_t h = std::clamp(rect.height(), mmi.minTrackSize.y, std::max(mmi.minTrackSize.y, mmi.maxTrackSize.y));
    rect.right = rect.left + w;
    rect.bottom = rect.top + h;
    x->minTrack = {mmi.minTrackSize.x, mmi.minTrackSize.y};
  }
  WindowRecord* x = find(id);
  if (!x) return 0;
  win::applyGeometry(*x, rect, false, false, false);
  if (x->outer && !x->isChild() && !win::drawsFrame(*x)) x->outer->setMinimumSize(std::max(0, x->minTrack.cx), std::max(0, x->minTrack.cy));

  if (!win::sendTo(*x, Ev::NcCreate, 0, 0, reinterpret_cast<intptr_t>(&spec))) {
    // A window refused at this stage never got Create, so it is buried without Destroy and hears
    // only NcDestroy.
    if ((x = find(id))) bury(*x, false);
    win::flushGraveyard();
    return 0;
  }
  if (!(x = find(id))) return 0;
  if (win::sendTo(*x, Ev::Create, 0, 0, reinterpret_cast<intptr_t>(&spec)) == -1) {
    // Create has run and may have made children or taken resources, so a failure here goes the
    // full way through destroy, with Destroy sent.
    destroy(id);
    return 0;
  }
  if (!(x = find(id))) return 0;
  Size cs = x->clientSize();
  // Every new window hears its size and then its position once, after Create, so a procedure can
  // lay out its children in one place.
  win::sendTo(*x, Ev::Size, SIZE_RESTORED, SIZE_RESTORED, makeLparam(cs.cx, cs.cy));
  if (!(x = find(id))) return 0;
  // A child is told its client origin within the parent's client area, a top-level window its
  // origin on the screen.
  Point origin = x->isChild() ? Point{x->rect.left + x->clientArea.left, x->rect.top + x->clientArea.top}
                              : win::clientOrigin(*x);
  win::sendTo(*x, Ev::Move, 0, 0, makeLparam(origin.x, origin.y));
  if (!find(id)) return 0;
  if (spec.style & WS_VISIBLE) show(id, SW_SHOW);
  // Showing runs procedures too, so the id is returned only if the window has outlived them.
  return find(id) ? id : 0;
}

bool destroy(WindowId w) {
  win::System& s = sys();
  WindowRecord* r = find(w);
  if (!r || r->destroying) return false;
  // Owned windows go first.
  std::vector<WindowId> owned;
  // The ids are gathered first because destroying a window changes the map this loop goes through.
  // Owners are top-level windows, so nothing is found for a child.
  for (auto& [id, rec] : s.windows)
    if (rec->alive && !rec->isChild() && rec->owner == w) owned.push_back(id);
  for (WindowId o : owned) destroy(o);
  // The owned windows' procedures may have destroyed this one in the meantime, or begun to.
  if (!(r = find(w)) || r->destroying) return false;

  std::vector<WindowId> tree;
  collectTree(*r, tree);
  // The tree was collected just now with no event in between, so each id is still found. From here
  // on, nested calls to destroy on it are refused.
  for (WindowId id : tree) find(id)->destroying = true;
  // The clipboard's owner renders what it still owes before it goes.
  for (WindowId id : tree) win::windowGoing(id);

  // Hide it: the capture, the focus and the activation leave the tree.
  if (s.capture && std::find(tree.begin(), tree.end(), s.capture) != tree.end()) releaseCapture();
  if ((r = find(w)) && r->visibleSelf()) {
    if (r->isChild()) {
      // Only a child hears of being hidden. It still counts as visible while it handles the event,
      // since the bit is cleared afterwards.
      win::sendTo(*r, Ev::ShowWindow, 0, 0, 0);
      if ((r = find(w))) {
        r->style &= ~WS_VISIBLE;
        if (r->outer) r->outer->hide();
        if (s.focus && std::find(tree.begin(), tree.end(), s.focus) != tree.end())
          win::moveFocus(find(r->parent));
      }
    } else {
      r->style &= ~WS_VISIBLE;
      if (r->outer) r->outer->hide();
    }
  }
  // The activation passes to the frontmost other window that is visible, enabled and not being
  // destroyed, or to none if there is no such window.
  if (s.active == w) {
    WindowRecord* next = nullptr;
    for (WindowId z : s.zOrder) {
      WindowRecord* c = find(z);
      if (c && z != w && !c->destroying && c->visibleSelf() && c->enabledSelf()) {
        next = c;
        break;
      }
    }
    win::setActive(next, WA_ACTIVE);
  } else if (s.focus && std::find(tree.begin(), tree.end(), s.focus) != tree.end()) {
    win::moveFocus(nullptr);
  }
  // A window that went away while giving up the capture or focus has been destroyed as asked, so
  // this counts as success.
  if (!(r = find(w))) return true;
  // A document window's client sets its scroll bars without it.
  WindowId mdiClient = win::isMdiChild(*r) ? r->parent : 0;
  bury(*r, true);
  win::flushGraveyard();
  // The client's id was taken before the burial, and the layout is redone after it, when the
  // document window is no longer among the children.
  if (mdiClient) win::mdiLayoutChanged(mdiClient);
  return true;
}

bool isWindow(WindowId w) { return find(w) != nullptr; }

WindowId setParent(WindowId w, WindowId newParent) {
  win::System& s = sys();
  WindowRecord* r = find(w);
  // Document windows are managed by their client and cannot be moved this way. The 0 returned also
  // stands for a window that had no parent before.
  if (!r || r->destroying || win::isMdiChild(*r)) return 0;
  WindowRecord* np = nullptr;
  if (newParent) {
    np = find(newParent);
    // A window cannot hold itself: the new parent may not lie in its tree.
    if (!np || np->destroying || newParent == w || isChild(w, newParent)) return 0;
  }
  const WindowId previous = r->isChild() ? r->parent : 0;
  // A window that is already in the right place keeps its position among its siblings, and nothing
  // is redrawn.
  if (np && r->isChild() && r->parent == newParent) return previous;
  if (!np && !r->isChild()) return previous;

  // Out of the old place: the old parent's children, or the top-level
  // windows' z-order.
  if (r->isChild()) {
    if (WindowRecord* old = find(r->parent)) {
      auto& siblings = old->children;
      siblings.erase(std::remove(siblings.begin(), siblings.end(), w), siblings.end());
    }
  } else {
    s.zOrder.erase(std::remove(s.zOrder.begin(), s.zOrder.end(), w), s.zOrder.end());
  }
  // This is noted before the move, because a child cannot stay the active window and the
  // activation has to be passed on at the end.
  const bool wasActive = s.active == w;
  if (np) {
    // The style bits decide whether a window counts as a child, so they must change together with
    // the parent and owner fields.
    r->style = (r->style & ~WS_POPUP) | WS_CHILD;
    r->parent = newParent;
    r->owner = 0;
    // At the top of its new siblings, as a window just placed there.
    np->children.insert(np->children.begin(), w);
  } else {
    r->style = (r->style & ~WS_CHILD) | WS_POPUP;
    r->parent = 0;
    r->owner = 0;
    s.zOrder.insert(s.zOrder.begin(), w);
  }
  if (r->outer) {
    win::QtCall call;
    if (np) {
      r->outer->setParent(np->clientWidget, Qt::Widget);
    } else {
      Qt::WindowFlags flags = (r->exStyle & WS_EX_TOOLWINDOW) ? Qt::Tool : Qt::Window;
      if (!win::hasWmFrame(*r)) flags |= Qt::FramelessWindowHint;
      if (r->exStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
      // Qt takes new window flags along with the new parent. They are worked out from the styles
      // again, since a former child's widget had none.
      r->outer->setParent(nullptr, flags);
      r->outer->setWindowTitle(QString::fromStdString(toUtf8(r->text)));
    }
    call.finish();
  }
  // The same numbers, now in the new parent's client area (or on the
  // screen); a frame that changed with the style changes the client area.
  win::applyGeometry(*r, r->rect, true, true, false);
  if (!(r = find(w))) return previous;
  // Qt hides a widget when its parent changes, so a window with the visible bit has to be shown
  // again and raised.
  if (r->outer && r->visibleSelf()) {
    win::QtCall call;
    r->outer->show();
    r->outer->raise();
    call.finish();
  }
  invalidate(w, static_cast<const Rect*>(nullptr), true);
  // Pop-ups made for a window of the moved tree (a combo box's list) are
  // owned by its new top-level window, so that they stay with it when the
  // old one goes.
  for (auto& [id, rec] : s.windows) {
    WindowRecord* made = rec->alive && !rec->destroying && rec->madeFor ? find(rec->madeFor) : nullptr;
    // Only pop-ups made for the moved window itself or for a window inside it are affected; the
    // others keep their owner.
    if (!made || (rec->madeFor != w && !isChild(w, rec->madeFor))) continue;
    WindowRecord* top = win::topLevelOf(made);
    if (!top || top->id == rec->owner || top->id == id) continue;
    rec->owner = top->id;
    if (rec->outer && top->outer) {
      win::QtCall call;
      // The current flags are passed along because setParent without them would turn the pop-up
      // into an ordinary child widget.
      rec->outer->setParent(top->outer, rec->outer->windowFlags());
      call.finish();
    }
  }
  // A window that was active and is now a child passes the activation to
  // the top-level window that holds it.
  if (wasActive && np) win::setActive(win::topLevelOf(np), WA_ACTIVE);
  return previous;
}

}  // namespace plat
