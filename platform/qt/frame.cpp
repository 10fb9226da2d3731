// The frames plat draws itself (WindowClass::drawnFrame): fixed metrics,
// hit codes, painting, the presses on the caption and its boxes, the move
// and size loops of SC_MOVE and SC_SIZE, adjustRect, deferred positioning
// and the screen overlay of the move loops.
#include "testing.h"
#include "winsys.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <map>
#include <memory>

namespace plat {

namespace win {

namespace {

QColor qtColorOf(Color c) { return QColor(redOf(c), greenOf(c), blueOf(c)); }

bool inside(const Rect& r, Point p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

}  // namespace

FrameMetrics frameMetricsOf(uint32_t style, uint32_t exStyle) {
  FrameMetrics m;
  if (style & WS_THICKFRAME)
    m.frame = sysMetric(SM_CXFRAME);
  else if ((style & WS_DLGFRAME) || (style & DS_MODALFRAME))
    m.frame = sysMetric(SM_CXDLGFRAME);
  else if (style & WS_BORDER)
    m.frame = sysMetric(SM_CXBORDER);
  if ((style & WS_CAPTION) == WS_CAPTION)
    m.caption = sysMetric((exStyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
  if (exStyle & WS_EX_CLIENTEDGE) m.edge = sysMetric(SM_CXEDGE);
  return m;
}

// The boxes sit at the caption's right end: the close box (WS_SYSMENU),
// then, 2 pixels to its left, the maximise and minimise boxes that the
// style asks for, side by side. A box is the caption's height less 5
// pixels high and 2 pixels wider than high.
CaptionBoxes captionBoxesOf(uint32_t style, uint32_t exStyle, Size window) {
  CaptionBoxes b;
  FrameMetrics m = frameMetricsOf(style, exStyle);
  if (m.caption <= 0) return b;
  b.caption = {m.frame, m.frame, window.cx - m.frame, m.frame + m.caption};
  int32_t h = std::max(1, m.caption - 5), w = h + 2;
  int32_t top = m.frame + (m.caption - h) / 2;
  int32_t x = b.caption.right - 2;
  if (style & WS_SYSMENU) {
    b.close = {x - w, top, x, top + h};
    x -= w + 2;
  }
  if (style & WS_MAXIMIZEBOX) {
    b.maximize = {x - w, top, x, top + h};
    x -= w;
  }
  if (style & WS_MINIMIZEBOX) b.minimize = {x - w, top, x, top + h};
  return b;
}

uint32_t frameHitTest(const WindowRecord& r, Point p) {
  Size size{r.rect.width(), r.rect.height()};
  if (p.x < 0 || p.y < 0 || p.x >= size.cx || p.y >= size.cy) return HTNOWHERE;
  if (inside(r.clientArea, p)) return HTCLIENT;
  CaptionBoxes b = captionBoxesOf(r.style, r.exStyle, size);
  if (inside(b.close, p)) return HTCLOSE;
  if (inside(b.maximize, p)) return HTMAXBUTTON;
  if (inside(b.minimize, p)) return HTMINBUTTON;
  if (inside(b.caption, p)) return HTCAPTION;
  if (!(r.style & WS_THICKFRAME)) return HTBORDER;
  // Sizing border: the corners take a caption's height along each edge.
  int32_t corner = sysMetric(SM_CYCAPTION);
  bool left = p.x < corner, right = p.x >= size.cx - corner;
  bool top = p.y < corner, bottom = p.y >= size.cy - corner;
  FrameMetrics m = frameMetricsOf(r.style, r.exStyle);
  bool onLeft = p.x < m.frame, onRight = p.x >= size.cx - m.frame;
  bool onTop = p.y < m.frame, onBottom = p.y >= size.cy - m.frame;
  if ((onTop && left) || (onLeft && top)) return HTTOPLEFT;
  if ((onTop && right) || (onRight && top)) return HTTOPRIGHT;
  if ((onBottom && left) || (onLeft && bottom)) return HTBOTTOMLEFT;
  if ((onBottom && right) || (onRight && bottom)) return HTBOTTOMRIGHT;
  if (onLeft) return HTLEFT;
  if (onRight) return HTRIGHT;
  if (onTop) return HTTOP;
  if (onBottom) return HTBOTTOM;
  return HTBORDER;
}

void paintDrawnFrame(const WindowRecord& r, QPainter& p) {
  Size size{r.rect.width(), r.rect.height()};
  QRect all(0, 0, size.cx, size.cy);
  p.fillRect(all, qtColorOf(sysColor(COLOR_BTNFACE)));
  FrameMetrics m = frameMetricsOf(r.style, r.exStyle);
  if (m.frame > 0) {
    // A raised edge: light top and left, dark bottom and right, and a
    // window-frame line round it all.
    p.setPen(qtColorOf(sysColor(COLOR_WINDOWFRAME)));
    p.drawRect(all.adjusted(0, 0, -1, -1));
    if (m.frame > 1) {
      QRect e = all.adjusted(1, 1, -2, -2);
      p.setPen(qtColorOf(sysColor(COLOR_BTNHIGHLIGHT)));
      p.drawLine(e.topLeft(), e.topRight());
      p.drawLine(e.topLeft(), e.bottomLeft());
      p.setPen(qtColorOf(sysColor(COLOR_BTNSHADOW)));
      p.drawLine(e.bottomLeft(), e.bottomRight());
      p.drawLine(e.topRight(), e.bottomRight());
    }
  }
  CaptionBoxes b = captionBoxesOf(r.style, r.exStyle, size);
  if (b.caption.width() <= 0 || b.caption.height() <= 0) return;
  bool active = sys().active == r.id;
  QRect cap(b.caption.left, b.caption.top, b.caption.width(), b.caption.height() - 1);
  p.fillRect(cap, qtColorOf(sysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION)));
  // The caption's text, left aligned, clipped before the boxes.
  int32_t textRight = b.caption.right;
  for (const Rect* box : {&b.close, &b.maximize, &b.minimize})
    if (box->width() > 0) textRight = std::min(textRight, box->left);
  if (!r.text.empty() && textRight > cap.left() + 4) {
    QFont f = QApplication::font();
    f.setPixelSize(std::max(8, int(cap.height()) - 6));
    f.setBold(true);
    p.setFont(f);
    p.setPen(qtColorOf(sysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT)));
    QRect t(cap.left() + 3, cap.top(), textRight - cap.left() - 5, cap.height());
    p.drawText(t, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QString::fromStdString(toUtf8(r.text)));
  }
  auto button = [&](const Rect& box) {
    QRect q(box.left, box.top, box.width(), box.height());
    p.fillRect(q, qtColorOf(sysColor(COLOR_BTNFACE)));
    p.setPen(qtColorOf(sysColor(COLOR_BTNHIGHLIGHT)));
    p.drawLine(q.topLeft(), q.topRight());
    p.drawLine(q.topLeft(), q.bottomLeft());
    p.setPen(qtColorOf(sysColor(COLOR_BTNSHADOW)));
    p.drawLine(q.bottomLeft(), q.bottomRight());
    p.drawLine(q.topRight(), q.bottomRight());
    p.setPen(qtColorOf(sysColor(COLOR_BTNTEXT)));
    return q.adjusted(4, 3, -5, -4);
  };
  if (b.close.width() > 0) {
    QRect g = button(b.close);
    p.drawLine(g.topLeft(), g.bottomRight());
    p.drawLine(g.topRight(), g.bottomLeft());
    p.drawLine(g.topLeft() + QPoint(1, 0), g.bottomRight() - QPoint(0, 1));
  }
  if (b.maximize.width() > 0) {
    QRect g = button(b.maximize);
    p.drawRect(g);
    p.drawLine(g.topLeft() + QPoint(0, 1), g.topRight() + QPoint(0, 1));
  }
  if (b.minimize.width() > 0) {
    QRect g = button(b.minimize);
    p.drawLine(g.bottomLeft(), g.bottomRight());
    p.drawLine(g.bottomLeft() - QPoint(0, 1), g.bottomRight() - QPoint(0, 1));
  }
}

// A press on a caption box: the box's command is sent when the button is
// released over the same box; anything else that arrives meanwhile is
// dispatched.
namespace {

void trackBox(WindowId w, uint32_t hit, uint32_t command) {
  setCapture(w);
  Event e;
  bool over = true;
  while (isWindow(w) && capture() == w && getEvent(e)) {
    if (e.kind == Ev::ButtonUp && e.code == VK_LBUTTON) {
      WindowRecord* r = find(w);
      Point at = toScreen(e.window, pointOf(e.lparam));
      over = r && frameHitTest(*r, {at.x - r->rect.left, at.y - r->rect.top}) == hit;
      e.pos = at;
      break;
    }
    if (e.kind == Ev::KeyDown && e.code == VK_ESCAPE) {
      over = false;
      break;
    }
    if (e.kind >= MouseFirst && e.kind <= MouseLast) continue;
    translate(e);
    dispatch(e);
  }
  if (capture() == w) releaseCapture();
  if (over && isWindow(w)) send(w, Ev::SysCommand, command, command, makeLparam(e.pos.x, e.pos.y));
}

}  // namespace

intptr_t frameButtonDown(WindowRecord& r, Event& e) {
  if (e.code != VK_LBUTTON) return 0;
  WindowId w = r.id;
  uint32_t hit = uint32_t(e.wparam);
  Point at = pointOf(e.lparam);
  if (activeWindow() != w && hit != HTCLOSE) activate(w);
  if (!isWindow(w)) return 0;
  switch (hit) {
    case HTCAPTION: send(w, Ev::SysCommand, SC_MOVE + HTCAPTION, SC_MOVE + HTCAPTION, makeLparam(at.x, at.y)); break;
    case HTMINBUTTON: trackBox(w, hit, SC_MINIMIZE); break;
    case HTMAXBUTTON: trackBox(w, hit, isIconic(w) ? SC_RESTORE : SC_MAXIMIZE); break;
    case HTCLOSE: trackBox(w, hit, SC_CLOSE); break;
    default:
      if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT) {
        uint32_t sc = SC_SIZE + (hit - HTLEFT + 1);
        send(w, Ev::SysCommand, sc, sc, makeLparam(at.x, at.y));
      }
      break;
  }
  return 0;
}

// The default move and size loops: the window follows the pointer until the
// left button goes up; Esc puts it back.
void trackMoveSize(WindowId w, uint32_t command, Point start) {
  Rect before = windowRect(w);
  uint32_t dir = command & 0x0F;
  bool moving = (command & 0xFFF0) == SC_MOVE;
  setCapture(w);
  Event e;
  while (isWindow(w) && capture() == w && getEvent(e)) {
    if (e.kind == Ev::ButtonUp) break;
    if (e.kind == Ev::KeyDown && e.code == VK_ESCAPE) {
      setPos(w, 0, before, SWP_NOZORDER | SWP_NOACTIVATE);
      break;
    }
    if (e.kind == Ev::MouseMove) {
      if (!(e.wparam & MK_LBUTTON)) break;
      // Captured mouse events come in the window's client coordinates.
      Point at = toScreen(e.window, pointOf(e.lparam));
      int32_t dx = at.x - start.x, dy = at.y - start.y;
      Rect to = before;
      if (moving) {
        to = {before.left + dx, before.top + dy, before.right + dx, before.bottom + dy};
      } else {
        // WMSZ_: 1 left, 2 right, 3 top, 4 top left, 5 top right, 6 bottom,
        // 7 bottom left, 8 bottom right.
        if (dir == 1 || dir == 4 || dir == 7) to.left = std::min(before.left + dx, before.right - sysMetric(SM_CXMINTRACK));
        if (dir == 2 || dir == 5 || dir == 8) to.right = std::max(before.right + dx, before.left + sysMetric(SM_CXMINTRACK));
        if (dir >= 3 && dir <= 5) to.top = std::min(before.top + dy, before.bottom - sysMetric(SM_CYMINTRACK));
        if (dir >= 6 && dir <= 8) to.bottom = std::max(before.bottom + dy, before.top + sysMetric(SM_CYMINTRACK));
      }
      setPos(w, 0, to, SWP_NOZORDER | SWP_NOACTIVATE);
      continue;
    }
    if (e.kind >= MouseFirst && e.kind <= MouseLast) continue;
    translate(e);
    dispatch(e);
  }
  if (capture() == w) releaseCapture();
}

}  // namespace win

void adjustRect(Rect& r, uint32_t style, bool menu, uint32_t exStyle) {
  win::FrameMetrics m = win::frameMetricsOf(style, exStyle);
  int32_t side = m.frame + m.edge;
  r = {r.left - side, r.top - side - m.caption - (menu ? sysMetric(SM_CYMENU) : 0), r.right + side, r.bottom + side};
}

// ---- deferred positioning ----

namespace {

struct DeferredPos {
  WindowId window;
  WindowId after;
  Rect rect;
  uint32_t flags;
};

std::map<DeferId, std::vector<DeferredPos>>& batches() {
  static std::map<DeferId, std::vector<DeferredPos>> b;
  return b;
}

}  // namespace

DeferId beginDeferPos(int count) {
  if (count < 0) return 0;
  static DeferId next = 0;
  DeferId id = ++next;
  if (id == 0) id = ++next;
  batches()[id].reserve(size_t(count));
  return id;
}

namespace {
int gFailDeferAt = 0;
}  // namespace

namespace testing {
void failDeferPosAt(int n) { gFailDeferAt = n; }
}  // namespace testing

bool deferPos(DeferId batch, WindowId w, WindowId after, const Rect& rect, uint32_t swp) {
  auto it = batches().find(batch);
  if (it == batches().end()) return false;
  bool forcedFailure = gFailDeferAt > 0 && --gFailDeferAt == 0;
  if (forcedFailure || !isWindow(w)) {
    batches().erase(it);
    return false;
  }
  for (DeferredPos& d : it->second)
    if (d.window == w) {
      d = {w, after, rect, swp};
      return true;
    }
  it->second.push_back({w, after, rect, swp});
  return true;
}

bool endDeferPos(DeferId batch) {
  auto it = batches().find(batch);
  if (it == batches().end()) return false;
  std::vector<DeferredPos> all = std::move(it->second);
  batches().erase(it);
  for (const DeferredPos& d : all)
    if (isWindow(d.window)) {
      Rect to = d.rect;
      // SWP_NOMOVE and SWP_NOSIZE keep the window's own values.
      Rect now = windowRect(d.window);
      if (WindowId p = parent(d.window)) {
        Point o = fromScreen(p, {now.left, now.top});
        now = {o.x, o.y, o.x + now.width(), o.y + now.height()};
      }
      if (d.flags & SWP_NOMOVE) to = {now.left, now.top, now.left + to.width(), now.top + to.height()};
      if (d.flags & SWP_NOSIZE) to = {to.left, to.top, to.left + now.width(), to.top + now.height()};
      setPos(d.window, d.after, to, d.flags & ~uint32_t(SWP_NOMOVE | SWP_NOSIZE));
    }
  return true;
}

// ---- the screen overlay ----

namespace {

// One strip of an outline: a top-level widget that the window manager does
// not manage and that lets the pointer through.
QWidget* makeStrip(const QRect& r) {
  auto* strip = new QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                         Qt::X11BypassWindowManagerHint | Qt::WindowTransparentForInput |
                                         Qt::WindowDoesNotAcceptFocus);
  strip->setAttribute(Qt::WA_TransparentForMouseEvents);
  strip->setAttribute(Qt::WA_ShowWithoutActivating);
  strip->setAutoFillBackground(true);
  QPalette pal = strip->palette();
  pal.setColor(QPalette::Window, QColor(128, 128, 128));
  strip->setPalette(pal);
  strip->setGeometry(r);
  strip->show();
  return strip;
}

}  // namespace

struct ScreenOverlay::Impl {
  struct Outline {
    Rect rect;
    int32_t width;
    std::vector<QWidget*> strips;
  };
  std::vector<Outline> outlines;

  // Hidden at once: the widgets themselves go when Qt next deletes.
  static void drop(Outline& o) {
    for (QWidget* s : o.strips) {
      s->hide();
      s->deleteLater();
    }
    o.strips.clear();
  }
};

ScreenOverlay::ScreenOverlay() : impl_(new Impl) {}

ScreenOverlay::~ScreenOverlay() {
  clear();
  delete impl_;
}

namespace {

// Shows a changed outline at once. A drag's source draws outlines from its
// feedback, inside the drag's own loop: that loop shows them, and pumping
// there would take in the release that ends the drag while it still runs.
void pumpToShow() {
  if (!sys().inDragLoop) win::pump();
}

}  // namespace

void ScreenOverlay::toggle(const Rect& rect, int32_t width) {
  auto& all = impl_->outlines;
  for (auto it = all.begin(); it != all.end(); ++it)
    if (it->rect == rect && it->width == width) {
      {
        win::QtCall call;
        Impl::drop(*it);
        call.finish();
      }
      all.erase(it);
      pumpToShow();
      return;
    }
  Impl::Outline o{rect, width, {}};
  win::System& s = sys();
  if (s.app && !s.offscreen && width > 0 && rect.width() > 0 && rect.height() > 0) {
    win::QtCall call;
    int32_t w = std::min(width, std::max(1, std::min(rect.width(), rect.height()) / 2));
    QRect r(rect.left, rect.top, rect.width(), rect.height());
    o.strips.push_back(makeStrip(QRect(r.left(), r.top(), r.width(), w)));
    o.strips.push_back(makeStrip(QRect(r.left(), r.bottom() + 1 - w, r.width(), w)));
    o.strips.push_back(makeStrip(QRect(r.left(), r.top() + w, w, r.height() - 2 * w)));
    o.strips.push_back(makeStrip(QRect(r.right() + 1 - w, r.top() + w, w, r.height() - 2 * w)));
    call.finish();
  }
  all.push_back(std::move(o));
  pumpToShow();
}

void ScreenOverlay::clear() {
  {
    win::QtCall call;
    for (auto& o : impl_->outlines) Impl::drop(o);
    call.finish();
  }
  impl_->outlines.clear();
  pumpToShow();
}

std::vector<Rect> ScreenOverlay::shown() const {
  std::vector<Rect> out;
  for (const auto& o : impl_->outlines) out.push_back(o.rect);
  return out;
}

}  // namespace plat
