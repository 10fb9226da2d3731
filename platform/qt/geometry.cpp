// Window geometry, the backing image's size, visibility, enabling,
// activation and the keyboard focus.
#include "platform/font.h"
#include "platform/monitor.h"
#include "controls.h"
#include "winsys.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QRegion>
#include <QWindow>

#include <algorithm>
#include <cstring>
#include <utility>

namespace plat {

namespace win {

namespace {

// The width of plat's border of a window of that style.
int32_t borderOf(uint32_t style, uint32_t exStyle) {
  if (hasWmFrame(style)) return 0;
  int32_t b = 0;
  if (style & WS_BORDER) b += sysMetric(SM_CXBORDER);
  if (exStyle & WS_EX_CLIENTEDGE) b += sysMetric(SM_CXEDGE);
  return b;
}

// The client area within the window rectangle: less plat's border, the menu
// bar and the shown scroll bars.
Rect computeClientArea(const WindowRecord& r) { return clientAreaOf(r, {r.rect.width(), r.rect.height()}); }

// The client origin in the parent's client area, or on the screen.
Point localOrigin(const WindowRecord& r) { return {r.rect.left + r.clientArea.left, r.rect.top + r.clientArea.top}; }

// A new backing image that keeps what the old one showed at the top left;
// what a resize uncovers is invalidated (all of it for CS_HREDRAW and
// CS_VREDRAW classes when that dimension changed).
// The pixels belong to the Bitmap (r.wrap) and the QImage only looks at them,
// so that a copy of the Bitmap a DC handed out (DC::bitmap) keeps the old
// pixels alive after a resize instead of pointing at freed memory.
void resizeImage(WindowRecord& r, Size old, Size now, bool redraw) {
  Bitmap pixels;
  QImage image;
  if (now.cx > 0 && now.cy > 0) {
    pixels = Bitmap::create(now.cx, now.cy, 32, true);
    if (!pixels.empty()) {
      // Every copy of the QImage keeps the pixels alive as well.
      image = QImage(
          pixels.bits(), now.cx, now.cy, pixels.rowBytes(), QImage::Format_RGB32,
          [](void* keep) { delete static_cast<Bitmap*>(keep); }, new Bitmap(pixels));
      image.fill(0xFFFFFFFFu);
      if (!r.image.isNull()) {
        int w = std::min(now.cx, r.image.width()), h = std::min(now.cy, r.image.height());
        for (int y = 0; y < h; ++y) std::memcpy(image.scanLine(y), r.image.constScanLine(y), size_t(w) * 4);
      }
    }
  }
  Bitmap previous = r.wrap;
  r.image = std::move(image);  // one QImage only: writing through a second would detach a copy
  r.wrap = pixels;
  retargetDCs(r, previous);
  Region bounds(Rect{0, 0, now.cx, now.cy});
  r.update.combine(r.update, bounds, RGN_AND);
  if (!redraw || now.cx <= 0 || now.cy <= 0) return;
  uint32_t cs = r.cls->info.style;
  bool all = ((cs & CS_HREDRAW) && now.cx != old.cx) || ((cs & CS_VREDRAW) && now.cy != old.cy);
  if (all) {
    invalidate(r.id, static_cast<const Region*>(nullptr), true);
    return;
  }
  if (now.cx > old.cx) {
    Rect strip{std::max(0, old.cx), 0, now.cx, now.cy};
    invalidate(r.id, &strip, true);
  }
  if (now.cy > old.cy) {
    Rect strip{0, std::max(0, old.cy), now.cx, now.cy};
    invalidate(r.id, &strip, true);
  }
}

}  // namespace

Rect clientAreaOf(const WindowRecord& r, Size window) {
  int32_t b = borderOf(r.style, r.exStyle);
  Rect c{b, b, window.cx - b, window.cy - b};
  if (drawsFrame(r)) {
    FrameMetrics m = frameMetricsOf(r.style, r.exStyle);
    int32_t side = m.frame + m.edge;
    c = {side, side + m.caption, window.cx - side, window.cy - side};
  }
  if (isMdiChild(r)) {
    Rect nc = mdiNonClient();
    c = {nc.left, nc.top, window.cx - nc.right, window.cy - nc.bottom};
  }
  if (r.menuBar) c.top += r.menuBarHeight;
  if (r.style & WS_VSCROLL) c.right -= sysMetric(SM_CXVSCROLL);
  if (r.style & WS_HSCROLL) c.bottom -= sysMetric(SM_CYHSCROLL);
  c.right = std::max(c.left, c.right);
  c.bottom = std::max(c.top, c.bottom);
  return c;
}

Rect windowRectFor(uint32_t style, uint32_t exStyle, const Rect& client, bool drawnFrame) {
  int32_t b = borderOf(style, exStyle);
  Rect w{client.left - b, client.top - b, client.right + b, client.bottom + b};
  if (drawnFrame && !(style & WS_CHILD)) {
    FrameMetrics m = frameMetricsOf(style, exStyle);
    int32_t side = m.frame + m.edge;
    w = {client.left - side, client.top - side - m.caption, client.right + side, client.bottom + side};
  }
  if ((style & WS_CHILD) && (exStyle & WS_EX_MDICHILD)) {
    Rect nc = mdiNonClient();
    w = {client.left - nc.left, client.top - nc.top, client.right + nc.right, client.bottom + nc.bottom};
  }
  if (style & WS_VSCROLL) w.right += sysMetric(SM_CXVSCROLL);
  if (style & WS_HSCROLL) w.bottom += sysMetric(SM_CYHSCROLL);
  return w;
}

Point clientOrigin(const WindowRecord& r) {
  Point p = localOrigin(r);
  if (r.isChild())
    if (WindowRecord* parent = find(r.parent)) {
      Point o = clientOrigin(*parent);
      p = {p.x + o.x, p.y + o.y};
    }
  return p;
}

void applyGeometry(WindowRecord& r, const Rect& rect, bool sendMove, bool sendSize, bool redraw) {
  Point oldOrigin = localOrigin(r);
  Size oldSize = r.clientSize();
  bool first = r.image.isNull() && r.wrap.empty();
  r.rect = rect;
  r.clientArea = computeClientArea(r);
  Size now = r.clientSize();
  if (now != oldSize || first) resizeImage(r, oldSize, now, redraw);
  if (r.outer) {
    QtCall call;
    r.outer->setGeometry(rect.left, rect.top, rect.width(), rect.height());
    r.clientWidget->setGeometry(r.clientArea.left, r.clientArea.top, r.clientArea.width(), r.clientArea.height());
    if (r.menuBar)
      r.menuBar->setGeometry(r.clientArea.left, r.clientArea.top - r.menuBarHeight, r.clientArea.width(), r.menuBarHeight);
    layoutScrollBars(r);
    if (std::shared_ptr<ctl::Control> c = r.control) c->resized();
    r.outer->update();
    call.finish();
  }
  WindowId id = r.id;
  Point origin = localOrigin(r);
  if (sendMove && !(origin == oldOrigin)) {
    Point p = r.isChild() ? origin : clientOrigin(r);
    sendTo(r, Ev::Move, 0, 0, makeLparam(p.x, p.y));
  }
  WindowRecord* x = find(id);
  if (x && sendSize && !(now == oldSize)) {
    uint32_t kind = x->iconic ? SIZE_MINIMIZED : x->zoomed ? SIZE_MAXIMIZED : SIZE_RESTORED;
    sendTo(*x, Ev::Size, kind, kind, makeLparam(now.cx, now.cy));
  }
  if ((x = find(id)) && isMdiChild(*x)) mdiLayoutChanged(x->parent);
}

std::optional<Rect> ownFrameMargins(WindowRecord& r) {
  if (sys().offscreen || r.isChild() || !hasWmFrame(r) || !r.outer || !r.outer->isVisible()) return std::nullopt;
  const QRect f = r.outer->frameGeometry(), g = r.outer->geometry();
  if (f == g) return std::nullopt;
  Rect m{g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom()};
  sys().lastFrameMargins = m;
  return m;
}

}  // namespace win

// ---- geometry ----

Rect clientRect(WindowId w) {
  WindowRecord* r = find(w);
  if (!r) return {};
  Size s = r->clientSize();
  return {0, 0, s.cx, s.cy};
}

Rect windowRect(WindowId w) {
  WindowRecord* r = find(w);
  if (!r) return {};
  if (!r->isChild()) return r->rect;
  WindowRecord* p = find(r->parent);
  Point o = p ? win::clientOrigin(*p) : Point{};
  return offset(r->rect, o.x, o.y);
}

Point toScreen(WindowId w, Point client) {
  WindowRecord* r = find(w);
  if (!r) return client;
  Point o = win::clientOrigin(*r);
  return {client.x + o.x, client.y + o.y};
}

Point fromScreen(WindowId w, Point screen) {
  WindowRecord* r = find(w);
  if (!r) return screen;
  Point o = win::clientOrigin(*r);
  return {screen.x - o.x, screen.y - o.y};
}

namespace {

// Owned windows stay above their owner, as under Windows: once a top-level
// window has come to the top, the visible windows it owns (and those they
// own) are put above it again, keeping their order among themselves.
// Without it, raising the frame (a command line handed over, an
// activation) buried the modal dialog running over it, where no window
// manager would ever bring it back.
void keepOwnedAbove(WindowRecord& owner) {
  win::System& s = sys();
  auto ownedBy = [&](WindowId w) {
    WindowRecord* r = find(w);
    for (int depth = 0; r && !r->isChild() && r->owner && depth < 64; ++depth) {
      if (r->owner == owner.id) return true;
      r = find(r->owner);
    }
    return false;
  };
  std::vector<WindowId> owned;  // topmost first
  for (WindowId w : s.zOrder) {
    WindowRecord* r = find(w);
    if (r && r->alive && r->visibleSelf() && ownedBy(w)) owned.push_back(w);
  }
  if (owned.empty()) return;
  auto& z = s.zOrder;
  z.erase(std::remove_if(z.begin(), z.end(),
                         [&](WindowId w) { return std::find(owned.begin(), owned.end(), w) != owned.end(); }),
          z.end());
  z.insert(z.begin(), owned.begin(), owned.end());
  if (s.offscreen) return;
  for (auto w = owned.rbegin(); w != owned.rend(); ++w)
    if (WindowRecord* r = find(*w); r && r->outer) r->outer->raise();
}

// Puts a window at its place in the z-order of its siblings (or of the
// top-level windows), for plat and for Qt.
void restack(WindowRecord& r, WindowId after) {
  win::System& s = sys();
  std::vector<WindowId>* order = &s.zOrder;
  if (r.isChild()) {
    WindowRecord* p = find(r.parent);
    if (!p) return;
    order = &p->children;
  }
  if (after == kZTopMost || after == kZNoTopMost) after = kZTop;
  auto& list = *order;
  auto self = std::find(list.begin(), list.end(), r.id);
  if (self == list.end()) return;
  list.erase(self);
  // Qt stacks child widgets itself; top-level windows only with a window
  // manager.
  bool stackQt = r.outer && (r.isChild() || !s.offscreen);
  if (after == kZBottom) {
    list.push_back(r.id);
    if (stackQt) r.outer->lower();
    return;
  }
  auto at = std::find(list.begin(), list.end(), after);
  WindowRecord* below = after == kZTop ? nullptr : find(after);
  if (after == kZTop || at == list.end() || !below) {
    list.insert(list.begin(), r.id);
    if (stackQt) r.outer->raise();
    if (!r.isChild()) keepOwnedAbove(r);
    return;
  }
  list.insert(at + 1, r.id);
  if (stackQt && below->outer) r.outer->stackUnder(below->outer);
}

void showWindow(WindowRecord& r, bool activate, bool sendMessage) {
  WindowId id = r.id;
  WindowRecord* x = &r;
  if (!x->visibleSelf()) {
    if (sendMessage) {
      win::sendTo(*x, Ev::ShowWindow, 1, 1, 0);
      if (!(x = find(id))) return;
    }
    x->style |= WS_VISIBLE;
    if (x->outer) {
      win::QtCall call;
      x->outer->setAttribute(Qt::WA_ShowWithoutActivating, !activate);
      x->outer->show();
      call.finish();
    }
    if (!x->everShown) {
      x->everShown = true;
      invalidate(id, static_cast<const Region*>(nullptr), true);
    }
    if (win::isMdiChild(*x)) win::mdiLayoutChanged(x->parent);
    if (!(x = find(id))) return;
  }
  if (activate && !x->isChild() && x->enabledSelf()) win::setActive(x, WA_ACTIVE);
}

void hideWindow(WindowRecord& r, bool sendMessage) {
  win::System& s = sys();
  WindowId id = r.id;
  WindowRecord* x = &r;
  if (sendMessage) {
    win::sendTo(*x, Ev::ShowWindow, 0, 0, 0);
    if (!(x = find(id))) return;
  }
  if (!x->visibleSelf()) return;
  x->style &= ~WS_VISIBLE;
  if (x->outer) x->outer->hide();
  if (win::isMdiChild(*x)) {
    win::mdiLayoutChanged(x->parent);
    if (!(x = find(id))) return;
  }
  bool focusInside = s.focus == id || isChild(id, s.focus);
  if (x->isChild()) {
    if (focusInside) win::moveFocus(find(x->parent));
    return;
  }
  if (s.active == id) {
    WindowRecord* next = nullptr;
    for (WindowId z : s.zOrder) {
      WindowRecord* c = find(z);
      if (c && z != id && c->visibleSelf() && c->enabledSelf() && !c->iconic) {
        next = c;
        break;
      }
    }
    win::setActive(next, WA_ACTIVE);
  }
}

// The area a maximised window fills: the screen, or its parent's client area.
Rect maximizedRect(const WindowRecord& r) {
  if (win::isMdiChild(r)) return win::mdiMaximizedRect(r);
  if (r.isChild()) return clientRect(r.parent);
  Size s = screenSize();
  return {0, 0, s.cx, s.cy};
}

void setState(WindowRecord& r, bool iconic, bool zoomed) {
  WindowId id = r.id;
  if (r.iconic == iconic && r.zoomed == zoomed) return;
  if (!r.iconic && !r.zoomed) r.restoreRect = r.rect;
  r.iconic = iconic;
  r.zoomed = zoomed;
  if (iconic) {
    // A document window becomes a caption among the client's icons.
    if (win::isMdiChild(r)) {
      Rect icon = win::mdiIconRect(r);
      if (!(icon == r.rect)) win::applyGeometry(r, icon, true, false, true);
    }
    WindowRecord* x = find(id);
    if (!x) return;
    win::sendTo(*x, Ev::Size, SIZE_MINIMIZED, SIZE_MINIMIZED, 0);
  } else {
    Rect target = zoomed ? maximizedRect(r) : r.restoreRect;
    if (target == r.rect) {
      Size cs = r.clientSize();
      uint32_t kind = zoomed ? SIZE_MAXIMIZED : SIZE_RESTORED;
      win::sendTo(r, Ev::Size, kind, kind, makeLparam(cs.cx, cs.cy));
    } else {
      win::applyGeometry(r, target, true, true, true);
    }
  }
  WindowRecord* x = find(id);
  if (x && x->outer) {
    win::QtCall call;
    // The window's own scroll bars go with an icon and come back with it.
    win::layoutScrollBars(*x);
    if (!x->isChild()) x->outer->setWindowState(iconic ? Qt::WindowMinimized : Qt::WindowNoState);
    call.finish();
  }
  if ((x = find(id)) && win::isMdiChild(*x)) win::mdiStateChanged(id);
}

}  // namespace

bool setPos(WindowId w, WindowId after, const Rect& rect, uint32_t swp) {
  win::rethrowOutside();
  WindowRecord* r = find(w);
  if (!r) return false;
  WindowPos wp{w, after, rect.left, rect.top, rect.width(), rect.height(), swp};
  if (swp & SWP_NOMOVE) {
    wp.x = r->rect.left;
    wp.y = r->rect.top;
  }
  if (swp & SWP_NOSIZE) {
    wp.cx = r->rect.width();
    wp.cy = r->rect.height();
  }
  if (!(swp & SWP_NOSENDCHANGING)) {
    win::sendTo(*r, Ev::WindowPosChanging, 0, 0, reinterpret_cast<intptr_t>(&wp));
    if (!(r = find(w))) return false;
  }
  uint32_t flags = wp.flags;
  Rect target{wp.x, wp.y, wp.x + std::max(0, wp.cx), wp.y + std::max(0, wp.cy)};
  // The program places the window itself: a frame placement still waiting
  // for the window manager is dropped.
  if (!(flags & SWP_NOMOVE) || !(flags & SWP_NOSIZE)) r->wantedOuter.reset();
  if (!(target == r->rect) || (flags & SWP_FRAMECHANGED))
    win::applyGeometry(*r, target, true, true, !(flags & SWP_NOREDRAW));
  if (!(r = find(w))) return false;
  if (!(flags & SWP_NOZORDER)) {
    restack(*r, wp.after);
    // The icons of a multiple-document client stay in sight above it.
    if (win::isMdiChild(*r)) win::mdiStackShown(r->parent);
    if (!(r = find(w))) return false;
  }
  if (flags & SWP_HIDEWINDOW) {
    hideWindow(*r, false);
  } else if (flags & SWP_SHOWWINDOW) {
    showWindow(*r, false, false);
  }
  if ((r = find(w)) && !(flags & SWP_NOACTIVATE) && !r->isChild() && r->visibleSelf() && r->enabledSelf())
    win::setActive(r, WA_ACTIVE);
  return true;
}

Rect workArea() { return monitors().front().work; }

Rect frameMargins(WindowId w) {
  WindowRecord* r = find(w);
  if (!r || sys().offscreen || r->isChild() || !win::hasWmFrame(*r)) return {};
  if (std::optional<Rect> own = win::ownFrameMargins(*r)) return *own;
  return sys().lastFrameMargins;
}

bool placeFrame(WindowId w, const Rect& outer) {
  win::rethrowOutside();
  WindowRecord* r = find(w);
  if (!r || r->isChild()) return false;
  const bool framed = win::ownFrameMargins(*r).has_value();
  const Rect m = frameMargins(w);
  const Rect inner{outer.left + m.left, outer.top + m.top, std::max(outer.left + m.left, outer.right - m.right),
                   std::max(outer.top + m.top, outer.bottom - m.bottom)};
  if (!setPos(w, 0, inner, SWP_NOZORDER | SWP_NOACTIVATE)) return false;
  if (!(r = find(w))) return false;
  if (framed || sys().offscreen || !win::hasWmFrame(*r) || !r->outer) return true;
  // Not framed yet: the window manager takes the position as the frame's
  // (north-west gravity) when it maps the window.
  r->wantedOuter = outer;
  win::QtCall call;
  if (!r->outer->testAttribute(Qt::WA_WState_Created))
    r->outer->move(outer.left, outer.top);
  else if (QWindow* handle = r->outer->windowHandle())
    handle->setFramePosition(QPoint(outer.left, outer.top));
  call.finish();
  return true;
}

bool move(WindowId w, const Rect& rect, bool repaint) {
  return setPos(w, 0, rect, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// ---- visibility and state ----

bool show(WindowId w, int command) {
  win::rethrowOutside();
  WindowRecord* r = find(w);
  if (!r) return false;
  bool was = r->visibleSelf();
  bool activate = true;
  switch (command) {
    case SW_HIDE:
      if (was) hideWindow(*r, true);
      return was;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
      setState(*r, true, false);
      activate = false;
      break;
    case SW_SHOWMAXIMIZED:
      setState(*r, false, true);
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
      setState(*r, false, false);
      break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
      activate = false;
      break;
    default:
      break;
  }
  if ((r = find(w))) showWindow(*r, activate, true);
  return was;
}

bool isVisible(WindowId w) {
  WindowRecord* r = find(w);
  return r && win::isVisibleRec(*r);
}

bool isIconic(WindowId w) {
  WindowRecord* r = find(w);
  return r && r->iconic;
}

bool isZoomed(WindowId w) {
  WindowRecord* r = find(w);
  return r && r->zoomed;
}

bool enable(WindowId w, bool on) {
  win::System& s = sys();
  WindowRecord* r = find(w);
  if (!r) return false;
  bool wasDisabled = !r->enabledSelf();
  if (on != wasDisabled) return wasDisabled;
  if (on) r->style &= ~WS_DISABLED;
  else r->style |= WS_DISABLED;
  if (r->outer) {
    r->outer->setEnabled(on);
    // Qt passes a widget's disabling on to its child windows, but an owned
    // window (a modal dialog of a disabled owner) keeps its own state.
    if (!on)
      for (QObject* child : r->outer->children()) {
        auto* window = qobject_cast<QWidget*>(child);
        if (!window || !window->isWindow()) continue;
        auto id = s.widgetIds.find(window);
        WindowRecord* owned = id == s.widgetIds.end() ? nullptr : find(id->second);
        if (owned && owned->enabledSelf()) window->setEnabled(true);
      }
  }
  if (!on) {
    if (s.focus == w || isChild(w, s.focus)) win::moveFocus(nullptr);
    if (s.capture == w) releaseCapture();
  }
  if ((r = find(w))) win::sendTo(*r, Ev::Enable, on, on, 0);
  return wasDisabled;
}

bool setWindowRegion(WindowId w, const Region* region, bool redraw) {
  WindowRecord* r = find(w);
  if (!r) return false;
  r->windowShape = region ? *region : Region();
  if (r->outer) {
    if (!region) {
      r->outer->clearMask();
    } else {
      QRegion shape;
      for (const Rect& rc : region->rects()) shape += QRect(rc.left, rc.top, rc.width(), rc.height());
      // An empty region hides the whole window, as an empty mask would not.
      if (shape.isEmpty()) r->outer->setMask(QRegion(-1, -1, 1, 1));
      else r->outer->setMask(shape);
    }
    if (redraw) r->outer->update();
  }
  return true;
}

Region windowRegion(WindowId w) {
  WindowRecord* r = find(w);
  return r ? r->windowShape : Region();
}

bool isEnabled(WindowId w) {
  WindowRecord* r = find(w);
  return r && r->enabledSelf();
}

// ---- activation and focus ----

namespace win {

void noteQtActivation(WindowRecord& r) {
  System& s = sys();
  if (!r.outer || s.offscreen) return;  // without a window manager nothing stacks top-level windows
  r.outer->raise();
  // While an activation asked of Qt for another window is not yet seen, Qt's
  // active window is stale: the server may already have given that window
  // the keyboard. A dialog closed in that time (Escape typed as it opens)
  // would leave the keyboard nowhere without a window manager, so the window
  // asks again even when Qt still names it active.
  const bool qtStale = s.qtActivation && s.qtActivation != r.id;
  if (r.outer->isVisible() && (QApplication::activeWindow() != r.outer || qtStale)) {
    s.qtActivation = r.id;
    r.outer->activateWindow();
  }
}

void setActive(WindowRecord* target, uint32_t state) {
  System& s = sys();
  WindowId old = s.active;
  WindowId now = target ? target->id : 0;
  if (old == now && (!target || s.appActive)) return;
  if (old != now) {
    if (WindowRecord* o = find(old)) sendTo(*o, Ev::Activate, WA_INACTIVE, makeWparam(WA_INACTIVE, o->iconic), now);
    if (target && !(target = find(now))) return;
  }
  s.active = now;
  // plat's captions show the change.
  for (WindowId id : {old, now})
    if (WindowRecord* x = find(id); x && drawsFrame(*x) && x->outer) x->outer->update();
  bool appNow = now != 0;
  if (appNow != s.appActive) {
    s.appActive = appNow;
    std::vector<WindowId> tops;
    for (auto& [id, r] : s.windows)
      if (r->alive && !r->isChild()) tops.push_back(id);
    for (WindowId t : tops)
      if (WindowRecord* x = find(t)) sendTo(*x, Ev::ActivateApp, appNow, appNow, 0);
    // Fonts installed or removed while another application was active.
    if (appNow && fontsChanged())
      for (WindowId t : tops)
        if (WindowRecord* x = find(t)) sendTo(*x, Ev::FontChange, 0, 0, 0);
  }
  if (!now) {
    moveFocus(nullptr);
    return;
  }
  if (!(target = find(now)) || s.active != now) return;
  auto& z = s.zOrder;
  z.erase(std::remove(z.begin(), z.end(), now), z.end());
  z.insert(z.begin(), now);
  noteQtActivation(*target);
  if (!(target = find(now))) return;
  keepOwnedAbove(*target);
  sendTo(*target, Ev::Activate, state, makeWparam(state, target->iconic), old);
  // The focus goes to the active window unless it is inside it already.
  if (s.active != now || !(target = find(now))) return;
  if (s.focus != now && !isChild(now, s.focus)) moveFocus(target);
}

void moveFocus(WindowRecord* target) {
  System& s = sys();
  WindowId old = s.focus;
  WindowId now = target ? target->id : 0;
  if (old == now) return;
  s.focus = now;
  if (WindowRecord* o = find(old)) sendTo(*o, Ev::KillFocus, 0, now, 0);
  if (!now || s.focus != now) return;
  WindowRecord* t = find(now);
  if (!t) return;
  // A control's own widget (an edit's) takes Qt's focus for the caret.
  QWidget* qtFocus = t->control ? t->control->focusWidget() : nullptr;
  if (!qtFocus) qtFocus = t->clientWidget;
  if (qtFocus) qtFocus->setFocus(Qt::OtherFocusReason);
  sendTo(*t, Ev::SetFocus, 0, old, 0);
}

}  // namespace win

WindowId activate(WindowId w) {
  win::rethrowOutside();
  win::System& s = sys();
  WindowId old = s.active;
  WindowRecord* r = win::topLevelOf(find(w));
  if (!r || !r->visibleSelf() || !r->enabledSelf()) return old;
  win::setActive(r, WA_ACTIVE);
  return old;
}

WindowId activeWindow() { return sys().active; }

WindowId setFocus(WindowId w) {
  win::rethrowOutside();
  win::System& s = sys();
  WindowId old = s.focus;
  if (!w) {
    win::moveFocus(nullptr);
    return old;
  }
  WindowRecord* r = find(w);
  if (!r || !win::enabledForInput(*r)) return 0;
  for (WindowRecord* x = r; x; x = x->isChild() ? find(x->parent) : nullptr)
    if (x->iconic) return 0;
  WindowRecord* top = win::topLevelOf(r);
  if (top && top->id != s.active) {
    win::setActive(top, WA_ACTIVE);
    if (!(r = find(w))) return 0;
  }
  old = s.focus;
  win::moveFocus(r);
  return old;
}

WindowId focus() { return sys().focus; }

}  // namespace plat
