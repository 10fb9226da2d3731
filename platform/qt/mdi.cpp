// The multiple-document interface: the client window, its children with
// plat-drawn captions, activation, the window menu and the default handling
// of frames and children.
#include "platform/mdi.h"

#include "platform/menu.h"

#include "winsys.h"

#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <map>
#include <vector>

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
  size_t cascade = 0;            // children made at the default place
  uint32_t scrollBits = 0;       // WS_HSCROLL and WS_VSCROLL asked for: shown while children reach past
  bool scrolling = false;        // the bars are being set or the children moved by them
  std::vector<WindowId> icons;   // the minimised children, in the order of their slots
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

void updateBarControls(WindowId frame);

// The frame's title with the maximised child's joined to it, or alone, and
// the maximised child's controls on the frame's menu bar.
void showFrameTitle(ClientState& st) {
  updateBarControls(st.frame);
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
    // Built by appending: GCC 12 at -O3 reports a false overflow on the
    // chained operator+ form.
    std::string label = "&";
    label += std::to_string(i + 1);
    label += ' ';
    // The title is shown as it is: an ampersand in it is doubled so that
    // it is not read as the item's mnemonic.
    for (char ch : text(c)) {
      if (ch == '&') label += '&';
      label += ch;
    }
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

// The width of a minimised child; its height is the caption's with the border.
constexpr int32_t kIconWidth = 160;

Size iconSize() { return {kIconWidth, 2 * sysMetric(SM_CXFRAME) + sysMetric(SM_CYCAPTION)}; }

// Slot `index` of the minimised children: rows from the bottom left of the
// client area, left to right, the next row above.
Rect iconSlot(WindowId client, size_t index) {
  Rect c = clientRect(client);
  Size s = iconSize();
  size_t perRow = size_t(std::max(1, c.width() / s.cx));
  int32_t col = int32_t(index % perRow), row = int32_t(index / perRow);
  int32_t left = col * s.cx, bottom = c.bottom - row * s.cy;
  return {left, bottom - s.cy, left + s.cx, bottom};
}

// Forgets icons that are no longer minimised children and puts the others
// in their slots.
void arrangeIcons(WindowId client) {
  ClientState* st = stateOf(client);
  if (!st) return;
  std::erase_if(st->icons, [&](WindowId c) { return !isChildOf(client, c) || !isIconic(c); });
  std::vector<WindowId> icons = st->icons;
  for (size_t i = 0; i < icons.size(); ++i) {
    Rect slot = iconSlot(client, i);
    if (WindowRecord* r = find(icons[i]); r && !(r->rect == slot))
      setPos(icons[i], kZTop, slot, SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// The children an arrangement lays out, topmost first: the visible ones that
// are no icons, and with MDITILE_SKIPDISABLED only the enabled ones.
std::vector<WindowId> arrangedChildren(WindowId client, uint32_t flags) {
  std::vector<WindowId> out;
  for (WindowId c : children(client))
    if (isChildOf(client, c) && (style(c) & WS_VISIBLE) && !isIconic(c) &&
        (!(flags & MDITILE_SKIPDISABLED) || isEnabled(c)))
      out.push_back(c);
  return out;
}

// Cascade: three quarters of the area, each window a caption and a frame
// width further down and right, the first at the top left; the run starts
// again where a window would reach past the area. Place `i` of the run.
Rect cascadeRect(const Rect& area, size_t i) {
  int32_t step = sysMetric(SM_CYCAPTION) + sysMetric(SM_CXFRAME);
  int32_t w = std::max(area.width() * 3 / 4, sysMetric(SM_CXMIN));
  int32_t h = std::max(area.height() * 3 / 4, sysMetric(SM_CYMIN));
  size_t fit = size_t(1 + std::max(0, std::min(area.width() - w, area.height() - h) / step));
  int32_t at = int32_t(i % fit) * step;
  return {area.left + at, area.top + at, area.left + at + w, area.top + at + h};
}

std::vector<Rect> cascadeRects(const Rect& area, size_t n) {
  std::vector<Rect> out;
  for (size_t i = 0; i < n; ++i) out.push_back(cascadeRect(area, i));
  return out;
}

// Tile: n / k lines of k windows (k the whole square root of n), the last
// line taking the rest; columns side by side when vertical, rows one above
// the other when horizontal. The cells share the area out to the pixel.
std::vector<Rect> tileRects(const Rect& area, size_t n, bool horizontal) {
  std::vector<Rect> out;
  if (n == 0) return out;
  size_t k = 1;
  while ((k + 1) * (k + 1) <= n) ++k;
  size_t lines = n / k;
  int32_t along = horizontal ? area.height() : area.width();
  int32_t across = horizontal ? area.width() : area.height();
  for (size_t line = 0; line < lines; ++line) {
    size_t count = line + 1 == lines ? n - k * (lines - 1) : k;
    int32_t a0 = int32_t(int64_t(along) * int64_t(line) / int64_t(lines));
    int32_t a1 = int32_t(int64_t(along) * int64_t(line + 1) / int64_t(lines));
    for (size_t j = 0; j < count; ++j) {
      int32_t b0 = int32_t(int64_t(across) * int64_t(j) / int64_t(count));
      int32_t b1 = int32_t(int64_t(across) * int64_t(j + 1) / int64_t(count));
      if (horizontal) out.push_back({area.left + b0, area.top + a0, area.left + b1, area.top + a1});
      else out.push_back({area.left + a0, area.top + b0, area.left + a1, area.top + b1});
    }
  }
  return out;
}

void recalcScroll(WindowId client);

// Restores a maximised child, puts the icons in their slots and lays the
// arranged children out above them with `layout` (area, count -> the
// rectangles, in the order of `arrangedChildren`). A scroll bar that goes
// as the children come inside widens the client area: the layout is made
// again for the new area.
template <class Layout>
bool arrangeChildren(WindowId client, uint32_t flags, Layout layout) {
  ClientState* st = stateOf(client);
  if (!st) return false;
  if (st->maximized && isChildOf(client, st->active)) mdi::restore(client, st->active);
  bool arranged = false;
  for (int pass = 0; pass < 2; ++pass) {
    if (!stateOf(client)) return arranged;
    arrangeIcons(client);
    std::vector<WindowId> wins = arrangedChildren(client, flags);
    Rect c = clientRect(client);
    Rect area = mdi::areaAboveIcons(client);
    if (wins.empty() || area.width() <= 0 || area.height() <= 0) break;
    std::vector<Rect> rects = layout(area, wins.size());
    for (size_t i = 0; i < wins.size() && i < rects.size(); ++i)
      if (isChildOf(client, wins[i])) setPos(wins[i], kZTop, rects[i], SWP_NOZORDER | SWP_NOACTIVATE);
    arranged = true;
    if (!stateOf(client)) return arranged;
    recalcScroll(client);
    if (clientRect(client) == c) break;
  }
  return arranged;
}

// The client's own scroll bars cover the children's extent: none while every
// child lies inside the client area (or one is maximised), else a range from
// the leftmost (topmost) child edge to the rightmost (bottom) one, the
// client area at position 0.
void recalcScroll(WindowId client) {
  ClientState* st = stateOf(client);
  if (!st || !st->scrollBits || st->scrolling) return;
  st->scrolling = true;
  // Showing one bar narrows the client area, which may call for the other.
  for (int pass = 0; pass < 2; ++pass) {
    Rect c = clientRect(client);
    Rect ext = c;
    if (!st->maximized)
      for (WindowId w : children(client)) {
        WindowRecord* r = find(w);
        if (!r || !isChildOf(client, w) || !r->visibleSelf()) continue;
        ext = {std::min(ext.left, r->rect.left), std::min(ext.top, r->rect.top), std::max(ext.right, r->rect.right),
               std::max(ext.bottom, r->rect.bottom)};
      }
    ScrollInfo h{SIF_RANGE | SIF_PAGE | SIF_POS, ext.left, ext.right - 1, uint32_t(std::max(0, c.width())), 0, 0};
    ScrollInfo v{SIF_RANGE | SIF_PAGE | SIF_POS, ext.top, ext.bottom - 1, uint32_t(std::max(0, c.height())), 0, 0};
    if (st->scrollBits & WS_HSCROLL) setScroll(client, SB_HORZ, h);
    if (!(st = stateOf(client))) return;
    if (st->scrollBits & WS_VSCROLL) setScroll(client, SB_VERT, v);
    if (!(st = stateOf(client))) return;
  }
  st->scrolling = false;
}

// HScroll and VScroll of the client: the children move by the step.
void scrollChildren(WindowId client, int bar, uint32_t code, uintptr_t wparam) {
  ClientState* st = stateOf(client);
  if (!st) return;
  if (code == SB_ENDSCROLL || code == SB_THUMBPOSITION) {
    recalcScroll(client);
    if (code == SB_ENDSCROLL) return;
  }
  ScrollInfo si;
  si.mask = SIF_ALL;
  if (!scrollInfo(client, bar, si)) return;
  int32_t line = sysMetric(bar == int(SB_VERT) ? SM_CYCAPTION : SM_CXVSCROLL);
  int32_t page = std::max<int32_t>(1, int32_t(si.page));
  int32_t pos = si.pos;
  switch (code) {
    case SB_LINEUP: pos -= line; break;
    case SB_LINEDOWN: pos += line; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: pos = int16_t(hiWord(wparam)); break;
    case SB_TOP: pos = si.min; break;
    case SB_BOTTOM: pos = si.max; break;
    default: return;
  }
  int32_t maxPos = si.page ? std::max(si.min, si.max - int32_t(si.page) + 1) : si.max;
  pos = std::clamp(pos, si.min, std::max(si.min, maxPos));
  int32_t delta = pos - si.pos;
  if (delta == 0) return;
  st->scrolling = true;
  for (WindowId w : children(client))
    if (WindowRecord* r = find(w); r && isChildOf(client, w)) {
      Rect to = bar == int(SB_VERT) ? offset(r->rect, 0, -delta) : offset(r->rect, -delta, 0);
      setPos(w, kZTop, to, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  if (!(st = stateOf(client))) return;
  st->scrolling = false;
  // While the thumb is dragged the range stays; the bar follows it.
  if (code == SB_THUMBTRACK) {
    ScrollInfo at{SIF_POS, 0, 0, 0, pos, 0};
    setScroll(client, bar, at);
  } else {
    recalcScroll(client);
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
      // The icons stay at the bottom (also when a bar comes or goes); the
      // bars follow the new area.
      arrangeIcons(e.window);
      if (ClientState* st = stateOf(e.window); st && !st->scrolling) recalcScroll(e.window);
      return 0;
    case Ev::HScroll:
    case Ev::VScroll:
      scrollChildren(e.window, e.kind == Ev::VScroll ? int(SB_VERT) : int(SB_HORZ), e.code, e.wparam);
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

// Where the caption's boxes lie, in window coordinates. The minimise and
// maximise boxes come together: when the style asks for only one of them
// the other is shown greyed and does nothing.
struct CaptionLayout {
  Rect caption, close, max, min;
  bool maxEnabled = false, minEnabled = false;
};

// The glyphs of the caption's boxes.
enum class BoxGlyph { Close, Maximize, Minimize, Restore };

CaptionLayout captionOf(const WindowRecord& r) {
  int32_t f = sysMetric(SM_CXFRAME), h = sysMetric(SM_CYCAPTION);
  CaptionLayout l;
  l.caption = {f, f, r.rect.width() - f, f + h - 1};
  int32_t box = h - 4;
  int32_t x = l.caption.right - 2 - box;
  l.close = {x, l.caption.top + 2, x + box, l.caption.top + 2 + box};
  if (r.style & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX)) {
    x -= box + 2;
    l.max = {x, l.close.top, x + box, l.close.bottom};
    x -= box + 2;
    l.min = {x, l.close.top, x + box, l.close.bottom};
    l.maxEnabled = (r.style & WS_MAXIMIZEBOX) != 0;
    l.minEnabled = (r.style & WS_MINIMIZEBOX) != 0;
  }
  return l;
}

// A drag of a child's caption moving it, or of its border sizing it.
struct CaptionDrag {
  WindowId child = 0;
  QPoint grab;       // global position of the press
  Rect start;        // the child's rectangle then
  uint32_t hit = 0;  // HTLEFT ... HTBOTTOMRIGHT while sizing, 0 while moving
  Size minSize;      // the smallest window the child takes
  Size maxSize;
};

// Which part of the sizing border a window point lies on (HTLEFT ...
// HTBOTTOMRIGHT), or 0. The corners reach a caption's height along the
// edges, so that they are easy to take.
uint32_t borderHit(const WindowRecord& r, Point pt) {
  if (r.iconic || r.zoomed || !(r.style & WS_THICKFRAME)) return 0;
  int32_t f = sysMetric(SM_CXFRAME), corner = f + sysMetric(SM_CYCAPTION);
  int32_t w = r.rect.width(), h = r.rect.height();
  if (pt.x < 0 || pt.y < 0 || pt.x >= w || pt.y >= h) return 0;
  bool left = pt.x < f, right = pt.x >= w - f, top = pt.y < f, bottom = pt.y >= h - f;
  if (!(left || right || top || bottom)) return 0;
  if (left || right) {
    if (pt.y < corner) top = true;
    else if (pt.y >= h - corner) bottom = true;
  }
  if (top || bottom) {
    if (pt.x < corner) left = true;
    else if (pt.x >= w - corner) right = true;
  }
  if (top) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
  if (bottom) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
  return left ? HTLEFT : HTRIGHT;
}

CursorId sizingCursor(uint32_t hit) {
  switch (hit) {
    case HTLEFT:
    case HTRIGHT: return IDC_SIZEWE;
    case HTTOP:
    case HTBOTTOM: return IDC_SIZENS;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT: return IDC_SIZENWSE;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT: return IDC_SIZENESW;
    default: return IDC_ARROW;
  }
}

// The rectangle a sizing drag by (dx, dy) gives, kept within the limits;
// the edges not taken stay.
Rect sizedRect(const CaptionDrag& d, int32_t dx, int32_t dy) {
  Rect n = d.start;
  bool left = d.hit == HTLEFT || d.hit == HTTOPLEFT || d.hit == HTBOTTOMLEFT;
  bool right = d.hit == HTRIGHT || d.hit == HTTOPRIGHT || d.hit == HTBOTTOMRIGHT;
  bool top = d.hit == HTTOP || d.hit == HTTOPLEFT || d.hit == HTTOPRIGHT;
  bool bottom = d.hit == HTBOTTOM || d.hit == HTBOTTOMLEFT || d.hit == HTBOTTOMRIGHT;
  auto clampSpan = [](int32_t span, int32_t lo, int32_t hi) { return std::clamp(span, lo, std::max(lo, hi)); };
  if (left) n.left = n.right - clampSpan(d.start.width() - dx, d.minSize.cx, d.maxSize.cx);
  if (right) n.right = n.left + clampSpan(d.start.width() + dx, d.minSize.cx, d.maxSize.cx);
  if (top) n.top = n.bottom - clampSpan(d.start.height() - dy, d.minSize.cy, d.maxSize.cy);
  if (bottom) n.bottom = n.top + clampSpan(d.start.height() + dy, d.minSize.cy, d.maxSize.cy);
  return n;
}
QColor mdiColor(Color c) { return QColor(redOf(c), greenOf(c), blueOf(c)); }

// A caption box with its glyph, grey when the box does nothing.
void drawBox(QPainter& p, const Rect& b, BoxGlyph kind, bool enabled) {
  if (b.width() <= 0) return;
  QRect q(b.left, b.top, b.width(), b.height());
  p.fillRect(q, mdiColor(sysColor(COLOR_BTNFACE)));
  p.setPen(mdiColor(sysColor(COLOR_BTNSHADOW)));
  p.drawRect(q.adjusted(0, 0, -1, -1));
  p.setPen(mdiColor(sysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT)));
  QRect g = q.adjusted(4, 4, -5, -5);
  switch (kind) {
    case BoxGlyph::Close:
      p.drawLine(g.topLeft(), g.bottomRight());
      p.drawLine(g.topRight(), g.bottomLeft());
      break;
    case BoxGlyph::Maximize:
      p.drawRect(g);
      p.drawLine(g.left(), g.top() + 1, g.right(), g.top() + 1);
      break;
    case BoxGlyph::Minimize:
      p.drawLine(g.left(), g.bottom(), g.right(), g.bottom());
      p.drawLine(g.left(), g.bottom() - 1, g.right(), g.bottom() - 1);
      break;
    case BoxGlyph::Restore: {
      // Two overlapping windows.
      int32_t s = std::max(3, g.width() * 2 / 3);
      QRect back(g.right() - s + 1, g.top(), s, s), front(g.left(), g.bottom() - s + 1, s, s);
      p.drawLine(back.left(), back.top(), back.right(), back.top());
      p.drawLine(back.right(), back.top(), back.right(), back.bottom());
      p.fillRect(front, mdiColor(sysColor(COLOR_BTNFACE)));
      p.drawRect(front.adjusted(0, 0, -1, -1));
      p.drawLine(front.left(), front.top() + 1, front.right() - 1, front.top() + 1);
      break;
    }
  }
}

// The maximised child's controls on the frame's menu bar: its class icon at
// the left, which opens its system menu, and its minimise, restore and close
// boxes at the right, which post it the system commands.
class BarControls : public QWidget {
 public:
  BarControls(WindowId frame, bool left, QWidget* parent) : QWidget(parent), frame_(frame), left_(left) {
    setObjectName(left ? QStringLiteral("platMdiSystemIcon") : QStringLiteral("platMdiBoxes"));
    setFocusPolicy(Qt::NoFocus);
  }
  QSize sizeHint() const override {
    int32_t box = boxSize();
    return left_ ? QSize(sysMetric(SM_CXSMICON) + 4, box + 2) : QSize(3 * box + 2 * 2 + 2, box + 2);
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

  // The boxes, in the widget: minimise, restore, close.
  Rect boxRect(int i) const {
    int32_t box = boxSize(), top = (height() - box) / 2;
    int32_t x = width() - 2 - box - (2 - i) * (box + 2);
    return {x, top, x + box, top + box};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    WindowRecord* child = plat::find(maximizedChild());
    if (!child) return;
    QPainter p(this);
    if (left_) {
      int small = std::min(sysMetric(SM_CXSMICON), height());
      QImage icon = win::qtIconImage(child->cls->info.icon, small);
      if (!icon.isNull()) p.drawImage(QPoint((width() - icon.width()) / 2, (height() - icon.height()) / 2), icon);
      return;
    }
    drawBox(p, boxRect(0), BoxGlyph::Minimize, (child->style & WS_MINIMIZEBOX) != 0);
    drawBox(p, boxRect(1), BoxGlyph::Restore, true);
    drawBox(p, boxRect(2), BoxGlyph::Close, true);
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    QPoint at = e->position().toPoint();
    win::fromQt([&] {
      WindowId child = maximizedChild();
      WindowRecord* r = plat::find(child);
      if (!r) return;
      uint32_t sc = 0;
      if (left_) {
        post(child, Ev::SysCommand, SC_KEYMENU, SC_KEYMENU, ' ');
        return;
      }
      if (boxRect(0).contains({at.x(), at.y()}) && (r->style & WS_MINIMIZEBOX)) sc = SC_MINIMIZE;
      else if (boxRect(1).contains({at.x(), at.y()})) sc = SC_RESTORE;
      else if (boxRect(2).contains({at.x(), at.y()})) sc = SC_CLOSE;
      if (sc) post(child, Ev::SysCommand, sc, sc, 0);
    });
  }

 private:
  static int32_t boxSize() { return sysMetric(SM_CYMENU) - 4; }
  WindowId maximizedChild() const {
    for (auto& [client, st] : clients())
      if (st.frame == frame_ && st.maximized && isChildOf(client, st.active)) return st.active;
    return 0;
  }

  WindowId frame_;
  bool left_;
};

// Puts the maximised child's controls on the frame's menu bar, or takes
// them off when no child of the frame is maximised.
void updateBarControls(WindowId frame) {
  WindowRecord* r = find(frame);
  if (!r || !r->menuBar) return;
  bool maximized = false;
  for (auto& [client, st] : clients())
    if (st.frame == frame && st.maximized && isChildOf(client, st.active)) maximized = true;
  QMenuBar* bar = r->menuBar;
  win::QtCall call;
  for (Qt::Corner corner : {Qt::TopLeftCorner, Qt::TopRightCorner}) {
    QWidget* now = bar->cornerWidget(corner);
    if (maximized && !now) {
      bar->setCornerWidget(new BarControls(frame, corner == Qt::TopLeftCorner, bar), corner);
      bar->cornerWidget(corner)->show();
    } else if (!maximized && now) {
      bar->setCornerWidget(nullptr, corner);
      delete now;
    } else if (now) {
      now->update();
    }
  }
  call.finish();
}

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
  // Only the border and the caption lie outside the client window: the
  // child's own scroll bars stay inside it, below and right of its client
  // area.
  Rect c = clientRect(r.parent);
  Rect nc = mdiNonClient();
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
  // The class icon, small, at the left of the caption.
  int32_t textLeft = cap.left() + 4;
  int32_t small = std::min(sysMetric(SM_CXSMICON), cap.height() - 2);
  if (QImage icon = qtIconImage(r.cls->info.icon, small); !icon.isNull()) {
    p.drawImage(QPoint(cap.left() + 2, cap.top() + (cap.height() - icon.height()) / 2), icon);
    textLeft = cap.left() + 2 + icon.width() + 4;
  }
  QRect textArea(textLeft, cap.top(), std::max(0, (l.min.width() ? l.min.left : l.max.width() ? l.max.left : l.close.left) - textLeft - 2), cap.height());
  p.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetrics(p.font()).elidedText(QString::fromStdString(toUtf8(r.text)), Qt::ElideRight, textArea.width()));
  drawBox(p, l.close, BoxGlyph::Close, true);
  drawBox(p, l.max, r.zoomed ? BoxGlyph::Restore : BoxGlyph::Maximize, l.maxEnabled || r.zoomed);
  drawBox(p, l.min, r.iconic ? BoxGlyph::Restore : BoxGlyph::Minimize, l.minEnabled || r.iconic);
}

void mdiFrameMouse(WindowRecord& r, QMouseEvent* e) {
  using namespace mdi_detail;  // NOLINT: the layout helpers of this file
  CaptionDrag& d = drag();
  WindowId id = r.id, client = r.parent;
  QPoint at = e->position().toPoint();
  Point pt{at.x(), at.y()};
  CaptionLayout l = captionOf(r);
  auto post1 = [id](uint32_t sc) { post(id, Ev::SysCommand, sc, sc, 0); };
  switch (e->type()) {
    case QEvent::MouseButtonPress: {
      if (e->button() == Qt::RightButton && l.caption.contains(pt)) {
        // The child's system menu.
        mdi::activate(client, id);
        if (isWindow(id)) post(id, Ev::SysCommand, SC_KEYMENU, SC_KEYMENU, ' ');
        return;
      }
      if (e->button() != Qt::LeftButton) return;
      uint32_t hit = borderHit(r, pt);
      Rect startRect = r.rect;
      mdi::activate(client, id);
      if (!isWindow(id)) return;
      QPoint g = e->globalPosition().toPoint();
      if (hit) {
        // The limits are asked once, as the sizing starts.
        MinMaxInfo mmi;
        Size screen = screenSize();
        mmi.maxSize = {screen.cx, screen.cy};
        mmi.minTrackSize = {sysMetric(SM_CXMINTRACK), sysMetric(SM_CYMINTRACK)};
        mmi.maxTrackSize = {sysMetric(SM_CXMAXTRACK), sysMetric(SM_CYMAXTRACK)};
        send(id, Ev::GetMinMaxInfo, 0, 0, reinterpret_cast<intptr_t>(&mmi));
        if (!isWindow(id)) return;
        d = {id, g, startRect, hit, {std::max(1, mmi.minTrackSize.x), std::max(1, mmi.minTrackSize.y)},
             {mmi.maxTrackSize.x, mmi.maxTrackSize.y}};
      } else if (l.close.contains(pt)) {
        post1(SC_CLOSE);
      } else if (l.max.width() > 0 && l.max.contains(pt)) {
        if (isZoomed(id)) post1(SC_RESTORE);
        else if (l.maxEnabled) post1(SC_MAXIMIZE);
      } else if (l.min.width() > 0 && l.min.contains(pt)) {
        if (isIconic(id)) post1(SC_RESTORE);
        else if (l.minEnabled) post1(SC_MINIMIZE);
      } else if (pt.y < r.clientArea.top && !isZoomed(id)) {
        d = {id, g, startRect, 0, {}, {}};
      }
      return;
    }
    case QEvent::MouseButtonDblClick:
      if (e->button() == Qt::LeftButton && pt.y < r.clientArea.top && l.caption.contains(pt) && !l.close.contains(pt) &&
          !borderHit(r, pt))
        post1(isZoomed(id) || isIconic(id) ? SC_RESTORE : SC_MAXIMIZE);
      return;
    case QEvent::MouseMove:
      if (d.child == id && (e->buttons() & Qt::LeftButton)) {
        QPoint g = e->globalPosition().toPoint() - d.grab;
        if (d.hit) setPos(id, kZTop, sizedRect(d, g.x(), g.y()), SWP_NOZORDER | SWP_NOACTIVATE);
        else setPos(id, kZTop, offset(d.start, g.x(), g.y()), SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
      }
      // The cursor shows which edge a press would size.
      if (r.outer) {
        uint32_t hit = borderHit(r, pt);
        if (hit) r.outer->setCursor(qtCursor(sizingCursor(hit)));
        else r.outer->unsetCursor();
      }
      return;
    case QEvent::MouseButtonRelease:
      if (d.child == id) d = {};
      return;
    default:
      return;
  }
}

Rect mdiIconRect(const WindowRecord& r) {
  using namespace mdi_detail;  // NOLINT: the layout helpers of this file
  ClientState* st = stateOf(r.parent);
  if (!st) return r.rect;
  std::erase_if(st->icons, [&](WindowId c) { return c != r.id && (!isChildOf(r.parent, c) || !isIconic(c)); });
  auto it = std::find(st->icons.begin(), st->icons.end(), r.id);
  if (it == st->icons.end()) it = st->icons.insert(st->icons.end(), r.id);
  return iconSlot(r.parent, size_t(it - st->icons.begin()));
}

void mdiStateChanged(WindowId child) {
  using namespace mdi_detail;  // NOLINT: the layout helpers of this file
  WindowId client = parent(child);
  ClientState* st = stateOf(client);
  if (!st || !isChildOf(client, child)) return;
  if (isIconic(child)) {
    if (st->active == child) {
      // The activation passes to the topmost child that is not an icon,
      // maximised when this one was.
      bool wasMax = st->maximized;
      st->maximized = false;
      WindowId next = 0;
      for (WindowId c : children(client))
        if (c != child && isChildOf(client, c) && (style(c) & WS_VISIBLE) && !isIconic(c)) {
          next = c;
          break;
        }
      if (next) {
        setActiveChild(client, *st, next);
        if (wasMax && stateOf(client) && isWindow(next)) mdi::maximize(client, next);
      } else {
        showFrameTitle(*st);
      }
    }
  }
  repaintCaption(child);
  arrangeIcons(client);
  recalcScroll(client);
}

void mdiLayoutChanged(WindowId client) { mdi_detail::recalcScroll(client); }

void mdiMenuBarChanged(WindowId frame) { mdi_detail::updateBarControls(frame); }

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
  // The scroll bars asked for show only while children reach past the
  // client area.
  cs.style = (style | WS_CHILD) & ~(WS_HSCROLL | WS_VSCROLL);
  cs.parent = frame;
  cs.rect = clientRect(frame);
  cs.id = id;
  cs.param = const_cast<ClientCreateStruct*>(&spec);
  WindowId client = plat::create(cs);
  if (mdi_detail::ClientState* st = mdi_detail::stateOf(client)) st->scrollBits = style & (WS_HSCROLL | WS_VSCROLL);
  return client;
}

bool isClient(WindowId w) { return mdi_detail::stateOf(w) != nullptr; }

WindowId clientOf(WindowId child) {
  WindowId p = parent(child);
  return isClient(p) && mdi_detail::isChildOf(p, child) ? p : 0;
}

Rect areaAboveIcons(WindowId client) {
  using namespace mdi_detail;  // NOLINT: the layout helpers of this file
  ClientState* st = stateOf(client);
  if (!st) return {};
  Rect c = clientRect(client);
  // The icons keep their slots until the next arrangement (a destroyed icon
  // leaves its slot empty), so the rows reach up to the last living one.
  size_t taken = 0;
  for (size_t i = 0; i < st->icons.size(); ++i)
    if (isChildOf(client, st->icons[i]) && isIconic(st->icons[i])) taken = i + 1;
  if (taken == 0) return c;
  // At least a smallest window's height, so that a client full of icons
  // still holds the windows.
  Size s = iconSize();
  size_t perRow = size_t(std::max(1, c.width() / s.cx));
  int32_t rows = int32_t((taken + perRow - 1) / perRow);
  c.bottom = std::max(c.top + std::min(c.height(), sysMetric(SM_CYMIN)), c.bottom - rows * s.cy);
  return c;
}

WindowId create(WindowId client, const CreateStruct& spec, uint32_t exStyle) {
  mdi_detail::ClientState* st = mdi_detail::stateOf(client);
  if (!st) return 0;
  Rect rect = spec.rect;
  if (rect.left == int32_t(CW_USEDEFAULT)) {
    // The next place of a cascade down the area above the icons.
    rect = mdi_detail::cascadeRect(areaAboveIcons(client), st->cascade++);
  }
  CreateStruct copy = spec;
  copy.rect = rect;
  CreateSpec cs;
  cs.cls = spec.cls;
  cs.text = spec.title;
  cs.style = (spec.style | WS_CHILD | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME) & ~WS_POPUP;
  // A child of a client without MDIS_ALLCHILDSTYLES gets the minimise and
  // maximise boxes of an overlapped window whatever it asks for.
  if (!(style(client) & MDIS_ALLCHILDSTYLES)) cs.style |= WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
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
  bool wasIcon = isIconic(child);
  if (st->active == child && !wasIcon) st->maximized = false;
  show(child, SW_RESTORE);
  if ((st = mdi_detail::stateOf(client))) mdi_detail::showFrameTitle(*st);
  // A restored icon becomes the active child (maximised when the others are).
  if (wasIcon && isWindow(child)) activate(client, child);
  return true;
}

bool minimize(WindowId client, WindowId child) {
  if (!mdi_detail::stateOf(client) || !mdi_detail::isChildOf(client, child)) return false;
  show(child, SW_MINIMIZE);
  return true;
}

bool cascade(WindowId client, uint32_t flags) {
  return mdi_detail::arrangeChildren(client, flags, [](const Rect& area, size_t n) {
    // The bottom-most window first: the topmost ends in front, lowest.
    std::vector<Rect> rects = mdi_detail::cascadeRects(area, n);
    std::reverse(rects.begin(), rects.end());
    return rects;
  });
}

bool tile(WindowId client, uint32_t flags) {
  bool horizontal = (flags & MDITILE_HORIZONTAL) != 0;
  return mdi_detail::arrangeChildren(client, flags, [horizontal](const Rect& area, size_t n) {
    return mdi_detail::tileRects(area, n, horizontal);
  });
}

bool arrangeIcons(WindowId client) {
  mdi_detail::ClientState* st = mdi_detail::stateOf(client);
  if (!st) return false;
  mdi_detail::arrangeIcons(client);
  if (!(st = mdi_detail::stateOf(client))) return false;
  mdi_detail::recalcScroll(client);
  st = mdi_detail::stateOf(client);
  return st && !st->icons.empty();
}

WindowId topChild(WindowId client) {
  for (WindowId c : children(client))
    if (mdi_detail::isChildOf(client, c)) return c;
  return 0;
}

bool isListedCommand(WindowId client, const Event& e) {
  const mdi_detail::ClientState* st = mdi_detail::stateOf(client);
  if (!st || e.kind != Ev::Command || hiWord(e.wparam) == 1) return false;
  if (e.code < st->firstId || e.code >= st->firstId + kMaxListed) return false;
  // Another menu's item may carry the same id as an entry.
  const MenuId chosenFrom = menuOfChosenItem(e.code);
  return !chosenFrom || chosenFrom == st->windowMenu;
}

intptr_t defFrameProc(Event& e, WindowId client) {
  mdi_detail::ClientState* st = mdi_detail::stateOf(client);
  switch (e.kind) {
    case Ev::Command:
      if (isListedCommand(client, e)) {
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
        case SC_MINIMIZE: minimize(client, e.window); return 0;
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
