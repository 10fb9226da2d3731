// The multiple-document interface: the client window, its children with
// plat-drawn captions, activation, the window menu and the default handling
// of frames and children.
#include "platform/mdi.h"

#include "platform/menu.h"

#include "winsys.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <map>

namespace plat {

namespace mdi_detail {

struct ClientState {
  WindowId frame = 0;
  MenuId windowMenu = 0;
  uint32_t firstId = 0;
  WindowId active = 0;
  bool maximized = false;       // the active child is maximised
  std::string frameTitle;       // the frame's own title while a child is maximised
  std::vector<WindowId> listed;  // the children in the window menu, in order of creation
  int cascade = 0;
};

std::map<WindowId, ClientState>& clients() {
  static std::map<WindowId, ClientState> all;
  return all;
}

ClientState* stateOf(WindowId client) {
  if (!isWindow(client)) return nullptr;
  auto it = clients().find(client);
  return it == clients().end() ? nullptr : &it->second;
}

bool isChildOf(WindowId client, WindowId child) {
  return child && isWindow(child) && parent(child) == client && (windowLong(child, GWL_EXSTYLE) & WS_EX_MDICHILD);
}

// The children still alive, in creation order.
void pruneListed(WindowId client, ClientState& st) {
  std::erase_if(st.listed, [&](WindowId c) { return !isChildOf(client, c); });
  if (st.active && !isChildOf(client, st.active)) {
    st.active = 0;
    st.maximized = false;
  }
}

// The frame's title with the maximised child's joined to it, or alone.
void showFrameTitle(ClientState& st) {
  if (!isWindow(st.frame)) return;
  std::string title = st.frameTitle;
  if (st.maximized && st.active) title += " - [" + text(st.active) + "]";
  if (WindowRecord* r = find(st.frame)) {
    r->text = title;
    if (r->outer) r->outer->setWindowTitle(QString::fromStdString(toUtf8(title)));
  }
}

// The separator and "&1 Title" ... entries of the window menu.
void refreshMenu(WindowId client, ClientState& st) {
  pruneListed(client, st);
  if (!isMenu(st.windowMenu)) return;
  for (uint32_t i = 0; i <= mdi::kMaxListed; ++i) removeMenu(st.windowMenu, st.firstId + i, MF_BYCOMMAND);
  // The separator we put before the entries is the last item when any is listed.
  int32_t n = menuItemCount(st.windowMenu);
  if (n > 0 && (menuState(st.windowMenu, uint32_t(n - 1), MF_BYPOSITION) & MF_SEPARATOR) &&
      menuItemId(st.windowMenu, n - 1) == 0)
    removeMenu(st.windowMenu, uint32_t(n - 1), MF_BYPOSITION);
  if (st.listed.empty()) return;
  appendMenu(st.windowMenu, MF_SEPARATOR, 0, "");
  uint32_t i = 0;
  for (WindowId c : st.listed) {
    if (i == mdi::kMaxListed) break;
    std::string label = "&" + std::to_string(i + 1) + " " + text(c);
    appendMenu(st.windowMenu, MF_STRING | (c == st.active ? MF_CHECKED : 0), st.firstId + i, label);
    ++i;
  }
}

void repaintCaption(WindowId child) {
  if (WindowRecord* r = find(child))
    if (r->outer) r->outer->update();
}

// Makes `child` active (0: none) in Windows' order.
void setActiveChild(WindowId client, ClientState& st, WindowId child) {
  WindowId old = st.active;
  if (old == child) return;
  bool wasMax = st.maximized;
  if (wasMax && old && isWindow(old)) show(old, SW_RESTORE);
  st.maximized = false;
  st.active = child;
  if (old && isWindow(old)) {
    repaintCaption(old);
    send(old, Ev::MdiActivate, 0, old, intptr_t(child));
  }
  if (ClientState* again = stateOf(client); !again || again->active != child) return;
  if (child && isWindow(child)) {
    setPos(child, kZTop, {}, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    repaintCaption(child);
    send(child, Ev::MdiActivate, 0, old, intptr_t(child));
    if (ClientState* s2 = stateOf(client); s2 && s2->active == child && isWindow(child)) {
      if (wasMax) mdi::maximize(client, child);
      WindowId top = topLevel(client);
      if (top && activeWindow() == top) setFocus(child);
    }
  }
  if (ClientState* s3 = stateOf(client)) {
    refreshMenu(client, *s3);
    showFrameTitle(*s3);
  }
}

intptr_t clientProc(Event& e) {
  switch (e.kind) {
    case Ev::Create: {
      auto* spec = reinterpret_cast<const CreateSpec*>(e.lparam);
      ClientState st;
      st.frame = topLevel(e.window);
      if (spec && spec->param) {
        auto* ccs = static_cast<const mdi::ClientCreateStruct*>(spec->param);
        st.windowMenu = ccs->windowMenu;
        st.firstId = ccs->firstId;
      }
      st.frameTitle = text(st.frame);
      clients()[e.window] = st;
      return 0;
    }
    case Ev::Destroy:
      clients().erase(e.window);
      return 0;
    case Ev::Size:
      if (ClientState* st = stateOf(e.window); st && st->maximized && isWindow(st->active)) {
        // The maximised child follows the client's size.
        if (WindowRecord* r = find(st->active)) {
          r->zoomed = false;
          show(st->active, SW_SHOWMAXIMIZED);
        }
      }
      return 0;
    case Ev::SetFocus:
      if (ClientState* st = stateOf(e.window); st && isWindow(st->active)) setFocus(st->active);
      return 0;
    default:
      return defWindowProc(e);
  }
}

void ensureClientClass() {
  WindowClass info;
  if (classInfo(mdi::kClientClass, info)) return;
  info = {};
  info.name = mdi::kClientClass;
  info.proc = clientProc;
  info.background = COLOR_APPWORKSPACE + 1;
  info.cursor = IDC_ARROW;
  registerClass(info);
}

// The child's frame widths: left, top (with the caption), right, bottom.
Rect nonClientOf(const WindowRecord& r) {
  Rect ca = r.clientArea;
  return {ca.left, ca.top, r.rect.width() - ca.right, r.rect.height() - ca.bottom};
}

// Where the caption's boxes lie, in window coordinates.
struct CaptionLayout {
  Rect caption, close, max, min;
};

CaptionLayout captionOf(const WindowRecord& r) {
  int32_t f = sysMetric(SM_CXFRAME), h = sysMetric(SM_CYCAPTION);
  CaptionLayout l;
  l.caption = {f, f, r.rect.width() - f, f + h - 1};
  int32_t box = h - 4;
  int32_t x = l.caption.right - 2 - box;
  l.close = {x, l.caption.top + 2, x + box, l.caption.top + 2 + box};
  if (r.style & WS_MAXIMIZEBOX) {
    x -= box + 2;
    l.max = {x, l.close.top, x + box, l.close.bottom};
  }
  if (r.style & WS_MINIMIZEBOX) {
    x -= box + 2;
    l.min = {x, l.close.top, x + box, l.close.bottom};
  }
  return l;
}

// A drag of a child's caption moving it.
struct CaptionDrag {
  WindowId child = 0;
  QPoint grab;  // global position of the press
  Rect start;   // the child's rectangle then
};
QColor mdiColor(Color c) { return QColor(redOf(c), greenOf(c), blueOf(c)); }

CaptionDrag& drag() {
  static CaptionDrag d;
  return d;
}

}  // namespace mdi_detail

namespace win {

bool isMdiChild(const WindowRecord& r) { return r.isChild() && (r.exStyle & WS_EX_MDICHILD); }

Rect mdiNonClient() {
  int32_t f = sysMetric(SM_CXFRAME);
  return {f, f + sysMetric(SM_CYCAPTION), f, f};
}

Rect mdiMaximizedRect(const WindowRecord& r) {
  Rect c = clientRect(r.parent);
  Rect nc = mdi_detail::nonClientOf(r);
  return {c.left - nc.left, c.top - nc.top, c.right + nc.right, c.bottom + nc.bottom};
}

void mdiPaintFrame(const WindowRecord& r, QPainter& p) {
  using namespace mdi_detail;  // NOLINT: the layout helpers of this file
  WindowId client = r.parent;
  ClientState* st = stateOf(client);
  bool isActive = st && st->active == r.id;
  QRect all(0, 0, r.rect.width(), r.rect.height());
  p.fillRect(all, mdiColor(sysColor(COLOR_BTNFACE)));
  p.setPen(mdiColor(sysColor(COLOR_WINDOWFRAME)));
  p.drawRect(all.adjusted(0, 0, -1, -1));
  CaptionLayout l = captionOf(r);
  QRect cap(l.caption.left, l.caption.top, l.caption.width(), l.caption.height() + 1);
  p.fillRect(cap, mdiColor(sysColor(isActive ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION)));
  p.setPen(mdiColor(sysColor(isActive ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT)));
  QRect textArea(cap.left() + 4, cap.top(), std::max(0, (l.min.width() ? l.min.left : l.max.width() ? l.max.left : l.close.left) - cap.left() - 6), cap.height());
  p.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetrics(p.font()).elidedText(QString::fromStdString(toUtf8(r.text)), Qt::ElideRight, textArea.width()));
  auto box = [&](const Rect& b, int kind) {
    if (b.width() <= 0) return;
    QRect q(b.left, b.top, b.width(), b.height());
    p.fillRect(q, mdiColor(sysColor(COLOR_BTNFACE)));
    p.setPen(mdiColor(sysColor(COLOR_BTNSHADOW)));
    p.drawRect(q.adjusted(0, 0, -1, -1));
    p.setPen(mdiColor(sysColor(COLOR_BTNTEXT)));
    QRect g = q.adjusted(4, 4, -5, -5);
    if (kind == 0) {
      p.drawLine(g.topLeft(), g.bottomRight());
      p.drawLine(g.topRight(), g.bottomLeft());
    } else if (kind == 1) {
      p.drawRect(g);
      p.drawLine(g.left(), g.top() + 1, g.right(), g.top() + 1);
    } else {
      p.drawLine(g.left(), g.bottom(), g.right(), g.bottom());
    }
  };
  box(l.close, 0);
  box(l.max, 1);
  box(l.min, 2);
}

void mdiFrameMouse(WindowRecord& r, QMouseEvent* e) {
  using namespace mdi_detail;  // NOLINT: the layout helpers of this file
  CaptionDrag& d = drag();
  WindowId id = r.id, client = r.parent;
  QPoint at = e->position().toPoint();
  Point pt{at.x(), at.y()};
  CaptionLayout l = captionOf(r);
  switch (e->type()) {
    case QEvent::MouseButtonPress: {
      if (e->button() != Qt::LeftButton) return;
      mdi::activate(client, id);
      if (!isWindow(id)) return;
      if (l.close.contains(pt)) {
        post(id, Ev::SysCommand, SC_CLOSE, SC_CLOSE, 0);
      } else if (l.max.width() > 0 && l.max.contains(pt)) {
        post(id, Ev::SysCommand, isZoomed(id) ? SC_RESTORE : SC_MAXIMIZE, isZoomed(id) ? SC_RESTORE : SC_MAXIMIZE, 0);
      } else if (l.min.width() > 0 && l.min.contains(pt)) {
        post(id, Ev::SysCommand, SC_MINIMIZE, SC_MINIMIZE, 0);
      } else if (pt.y < r.clientArea.top && !isZoomed(id)) {
        QPoint g = e->globalPosition().toPoint();
        d = {id, g, r.rect};
      }
      return;
    }
    case QEvent::MouseButtonDblClick:
      if (e->button() == Qt::LeftButton && pt.y < r.clientArea.top && l.caption.contains(pt) && !l.close.contains(pt))
        post(id, Ev::SysCommand, isZoomed(id) ? SC_RESTORE : SC_MAXIMIZE, isZoomed(id) ? SC_RESTORE : SC_MAXIMIZE, 0);
      return;
    case QEvent::MouseMove:
      if (d.child == id && (e->buttons() & Qt::LeftButton)) {
        QPoint g = e->globalPosition().toPoint() - d.grab;
        setPos(id, kZTop, offset(d.start, g.x(), g.y()), SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return;
    case QEvent::MouseButtonRelease:
      if (d.child == id) d = {};
      return;
    default:
      return;
  }
}

void mdiTitleChanged(const WindowRecord& r) {
  using namespace mdi_detail;  // NOLINT: the layout helpers of this file
  if (ClientState* st = stateOf(r.parent)) {
    refreshMenu(r.parent, *st);
    showFrameTitle(*st);
  }
  repaintCaption(r.id);
}

void mdiFrameTitleSet(WindowId frame, std::string_view title) {
  for (auto& [client, st] : mdi_detail::clients())
    if (st.frame == frame) st.frameTitle = title;
}

WindowId createMdiChild(const CreateSpec& asked) {
  using namespace mdi_detail;  // NOLINT: the layout helpers of this file
  WindowId client = asked.parent;
  mdi::CreateStruct mcs;
  mcs.cls = asked.cls;
  mcs.title = asked.text;
  mcs.rect = asked.rect;
  mcs.style = asked.style;
  mcs.param = asked.param;
  return mdi::create(client, mcs, asked.exStyle & ~WS_EX_MDICHILD);
}

}  // namespace win

namespace mdi {

WindowId createClient(WindowId frame, uint32_t style, uint32_t id, const ClientCreateStruct& spec) {
  if (!isWindow(frame)) return 0;
  mdi_detail::ensureClientClass();
  CreateSpec cs;
  cs.cls = kClientClass;
  cs.style = style | WS_CHILD;
  cs.parent = frame;
  cs.rect = clientRect(frame);
  cs.id = id;
  cs.param = const_cast<ClientCreateStruct*>(&spec);
  return plat::create(cs);
}

bool isClient(WindowId w) { return mdi_detail::stateOf(w) != nullptr; }

WindowId clientOf(WindowId child) {
  WindowId p = parent(child);
  return isClient(p) && mdi_detail::isChildOf(p, child) ? p : 0;
}

WindowId create(WindowId client, const CreateStruct& spec, uint32_t exStyle) {
  mdi_detail::ClientState* st = mdi_detail::stateOf(client);
  if (!st) return 0;
  Rect rect = spec.rect;
  if (rect.left == int32_t(CW_USEDEFAULT)) {
    // Cascaded down the client, three quarters of its size.
    Rect c = clientRect(client);
    int32_t step = sysMetric(SM_CYCAPTION) + sysMetric(SM_CXFRAME);
    int32_t n = st->cascade++ % 8;
    int32_t w = std::max(c.width() * 3 / 4, sysMetric(SM_CXMIN));
    int32_t h = std::max(c.height() * 3 / 4, sysMetric(SM_CYMIN));
    rect = {n * step, n * step, n * step + w, n * step + h};
  }
  CreateStruct copy = spec;
  copy.rect = rect;
  CreateSpec cs;
  cs.cls = spec.cls;
  cs.text = spec.title;
  cs.style = (spec.style | WS_CHILD | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME) & ~WS_POPUP;
  cs.exStyle = exStyle | WS_EX_MDICHILD;
  cs.parent = client;
  cs.rect = rect;
  cs.param = &copy;
  WindowId child = plat::create(cs);
  if (!child) return 0;
  if ((st = mdi_detail::stateOf(client))) {
    st->listed.push_back(child);
    mdi_detail::refreshMenu(client, *st);
  }
  if (isWindow(child) && (style(child) & WS_VISIBLE)) activate(client, child);
  return isWindow(child) ? child : 0;
}

bool destroy(WindowId client, WindowId child) {
  mdi_detail::ClientState* st = mdi_detail::stateOf(client);
  if (!st || !mdi_detail::isChildOf(client, child)) return false;
  if (st->active == child) {
    bool wasMax = st->maximized;
    // The next child in the z-order takes over, maximised when this one was.
    WindowId next = 0;
    for (WindowId c : children(client))
      if (c != child && mdi_detail::isChildOf(client, c) && isVisible(c)) {
        next = c;
        break;
      }
    mdi_detail::setActiveChild(client, *st, next);
    if ((st = mdi_detail::stateOf(client)) && wasMax && next && isWindow(next)) maximize(client, next);
  }
  plat::destroy(child);
  if ((st = mdi_detail::stateOf(client))) {
    mdi_detail::refreshMenu(client, *st);
    mdi_detail::showFrameTitle(*st);
  }
  return true;
}

bool activate(WindowId client, WindowId child) {
  mdi_detail::ClientState* st = mdi_detail::stateOf(client);
  if (!st || !mdi_detail::isChildOf(client, child)) return false;
  if (st->active == child) {
    // Already active: it still comes to the top.
    setPos(child, kZTop, {}, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return true;
  }
  mdi_detail::setActiveChild(client, *st, child);
  return true;
}

WindowId active(WindowId client, bool* maximized) {
  mdi_detail::ClientState* st = mdi_detail::stateOf(client);
  if (maximized) *maximized = false;
  if (!st) return 0;
  mdi_detail::pruneListed(client, *st);
  if (maximized) *maximized = st->maximized;
  return st->active;
}

bool next(WindowId client, WindowId child, bool previous) {
  mdi_detail::ClientState* st = mdi_detail::stateOf(client);
  if (!st) return false;
  mdi_detail::pruneListed(client, *st);
  if (!child) child = st->active;
  std::vector<WindowId> order;
  for (WindowId c : children(client))
    if (mdi_detail::isChildOf(client, c) && isVisible(c)) order.push_back(c);
  if (order.size() < 2) return false;
  WindowId target = 0;
  if (previous) {
    target = order.back();
  } else {
    auto it = std::find(order.begin(), order.end(), child);
    target = it == order.end() || it + 1 == order.end() ? order.front() : *(it + 1);
  }
  if (target == child) return false;
  mdi_detail::setActiveChild(client, *st, target);
  if (!previous && isWindow(child)) setPos(child, kZBottom, {}, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return true;
}

bool maximize(WindowId client, WindowId child) {
  mdi_detail::ClientState* st = mdi_detail::stateOf(client);
  if (!st || !mdi_detail::isChildOf(client, child)) return false;
  if (st->active != child) mdi_detail::setActiveChild(client, *st, child);
  if (!(st = mdi_detail::stateOf(client)) || st->active != child) return false;
  st->maximized = true;
  show(child, SW_SHOWMAXIMIZED);
  if ((st = mdi_detail::stateOf(client))) mdi_detail::showFrameTitle(*st);
  return true;
}

bool restore(WindowId client, WindowId child) {
  mdi_detail::ClientState* st = mdi_detail::stateOf(client);
  if (!st || !mdi_detail::isChildOf(client, child)) return false;
  if (st->active == child) st->maximized = false;
  show(child, SW_RESTORE);
  if ((st = mdi_detail::stateOf(client))) mdi_detail::showFrameTitle(*st);
  return true;
}

WindowId topChild(WindowId client) {
  for (WindowId c : children(client))
    if (mdi_detail::isChildOf(client, c)) return c;
  return 0;
}

intptr_t defFrameProc(Event& e, WindowId client) {
  mdi_detail::ClientState* st = mdi_detail::stateOf(client);
  switch (e.kind) {
    case Ev::Command:
      if (st && hiWord(e.wparam) != 1 && e.code >= st->firstId && e.code < st->firstId + kMaxListed) {
        mdi_detail::pruneListed(client, *st);
        size_t index = e.code - st->firstId;
        if (index < st->listed.size()) {
          WindowId c = st->listed[index];
          if (isIconic(c)) restore(client, c);
          activate(client, c);
        }
        return 0;
      }
      break;
    case Ev::Size:
      if (st && e.code != SIZE_MINIMIZED) {
        Rect c = clientRect(e.window);
        setPos(client, kZTop, c, SWP_NOZORDER | SWP_NOACTIVATE);
      }
      break;
    case Ev::SetFocus:
      if (st) {
        setFocus(client);
        return 0;
      }
      break;
    default:
      break;
  }
  return defWindowProc(e);
}

intptr_t defChildProc(Event& e) {
  WindowId client = clientOf(e.window);
  if (!client) return defWindowProc(e);
  switch (e.kind) {
    case Ev::Close:
      destroy(client, e.window);
      return 0;
    case Ev::MouseActivate:
      if (active(client) != e.window) activate(client, e.window);
      return MA_ACTIVATE;
    case Ev::SysCommand:
      switch (e.code & 0xFFF0) {
        case SC_CLOSE: send(e.window, Ev::Close, 0, 0, 0); return 0;
        case SC_MAXIMIZE: maximize(client, e.window); return 0;
        case SC_RESTORE: restore(client, e.window); return 0;
        case SC_NEXTWINDOW: next(client, e.window, false); return 0;
        case SC_PREVWINDOW: next(client, e.window, true); return 0;
        case SC_MINIMIZE: return 0;  // children are not made into icons
        default: break;
      }
      break;
    case Ev::SetFocus:
      // A child that gets the focus by other means becomes the active one.
      if (active(client) != e.window) activate(client, e.window);
      return 0;
    default:
      break;
  }
  return defWindowProc(e);
}

bool translateSysAccel(WindowId client, const Event& e) {
  mdi_detail::ClientState* st = mdi_detail::stateOf(client);
  if (!st || (e.kind != Ev::KeyDown && e.kind != Ev::SysKeyDown)) return false;
  if (keyState(VK_CONTROL) >= 0 || keyState(VK_MENU) < 0) return false;
  WindowId child = active(client);
  if (!child || !isWindow(child)) return false;
  uint32_t sc = 0;
  if (e.wparam == VK_F4) sc = SC_CLOSE;
  else if (e.wparam == VK_F6) sc = keyState(VK_SHIFT) < 0 ? SC_PREVWINDOW : SC_NEXTWINDOW;
  if (!sc) return false;
  send(child, Ev::SysCommand, sc, sc, 0);
  return true;
}

}  // namespace mdi

}  // namespace plat
