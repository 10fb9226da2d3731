// The Qt application, the event filter that turns Qt events of plat windows
// into plat input, the guard that keeps exceptions out of Qt and the
// deferred deletion of widgets.
#include "controls.h"
#include "testing.h"
#include "winsys.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QTabletEvent>
#include <QTimer>
#include <QWheelEvent>

#include <xcb/xcb.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace plat {
namespace win {

System& sys() {
  // Never destroyed: widgets and cursors must not outlive the application,
  // so shutdown() releases them while Qt still runs.
  static System* s = new System();
  return *s;
}

WindowRecord* find(WindowId w) {
  System& s = sys();
  auto it = s.windows.find(w);
  if (it == s.windows.end() || !it->second->alive) return nullptr;
  return it->second.get();
}

WindowRecord* windowOfWidget(const QObject* o) {
  System& s = sys();
  auto it = s.widgetIds.find(o);
  return it == s.widgetIds.end() ? nullptr : find(it->second);
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// ---- procedures ----

intptr_t callProc(WindowRecord& r, Event& e) {
  System& s = sys();
  std::shared_ptr<WndProc> proc = r.proc;
  struct Busy {
    WindowRecord& r;
    System& s;
    ~Busy() {
      --r.busy;
      --s.procDepth;
      if (r.busy == 0 && !r.alive) flushGraveyard();
    }
  } busy{r, s};
  ++r.busy;
  ++s.procDepth;
  return (*proc)(e);
}

intptr_t sendTo(WindowRecord& r, Ev kind, uint32_t code, uintptr_t wparam, intptr_t lparam) {
  Event e{r.id, kind, code, wparam, lparam, tickCount(), sys().cursorPos};
  return callProc(r, e);
}

// ---- exceptions and Qt frames ----

QtCall::QtCall() : level_(++sys().qtLevel) {}

QtCall::~QtCall() {
  if (!finished_) --sys().qtLevel;
}

void QtCall::finish() {
  System& s = sys();
  finished_ = true;
  --s.qtLevel;
  flushGraveyard();
  if (s.pending && (s.pendingLevel >= level_ || (s.pendingLevel == 0 && level_ == 1)))
    std::rethrow_exception(std::exchange(s.pending, nullptr));
}

void rethrowOutside() {
  System& s = sys();
  if (s.pending && s.pendingLevel == 0 && s.qtLevel == 0 && s.callbacks == 0)
    std::rethrow_exception(std::exchange(s.pending, nullptr));
}

void flushGraveyard() {
  System& s = sys();
  if (s.qtLevel > 0 || s.callbacks > 0 || s.graveyard.empty()) return;
  std::vector<System::Grave> keep;
  std::vector<System::Grave> graves = std::move(s.graveyard);
  s.graveyard.clear();
  for (auto& g : graves) {
    bool busy = false;
    for (WindowId id : g.ids) {
      auto it = s.windows.find(id);
      if (it != s.windows.end() && it->second->busy > 0) busy = true;
    }
    if (busy) {
      keep.push_back(std::move(g));
      continue;
    }
    delete g.widget.data();
    for (WindowId id : g.ids) {
      auto it = s.windows.find(id);
      if (it != s.windows.end() && !it->second->alive) s.windows.erase(it);
    }
  }
  // Deleting widgets cannot queue new graves, but be safe about order.
  for (auto& g : keep) s.graveyard.push_back(std::move(g));
}

// ---- widgets ----

ClientWidget::ClientWidget(WindowId id, QWidget* parent) : QWidget(parent), id_(id) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_InputMethodEnabled);
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
}

void ClientWidget::paintEvent(QPaintEvent* e) {
  WindowRecord* r = win::find(id_);
  if (!r || r->image.isNull()) return;
  QPainter p(this);
  QRect area = e->rect() & r->image.rect();
  if (!area.isEmpty()) p.drawImage(area.topLeft(), r->image, area);
  // Theme icons at the screen's scale, over the logical pixels.
  for (const auto& icon : r->sharpIcons) {
    QRect box(icon.rect.left, icon.rect.top, icon.rect.width(), icon.rect.height());
    if (!box.intersects(e->rect()) || icon.image.empty()) continue;
    QImage sharp(icon.image.row(0), icon.image.width(), icon.image.height(), icon.image.rowBytes(),
                 QImage::Format_ARGB32);
    p.drawImage(QRectF(box), sharp);
  }
}

OuterWidget::OuterWidget(WindowId id, QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags), id_(id) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
}

namespace {

QColor qtColor(Color c) { return QColor(redOf(c), greenOf(c), blueOf(c)); }

}  // namespace

// The border and the corner between two scroll bars; the client widget and
// the bars cover the rest.
void OuterWidget::paintEvent(QPaintEvent*) {
  WindowRecord* r = win::find(id_);
  if (!r) return;
  QPainter p(this);
  if (isMdiChild(*r)) {
    mdiPaintFrame(*r, p);
    return;
  }
  if (drawsFrame(*r)) {
    paintDrawnFrame(*r, p);
    return;
  }
  QRect all(0, 0, width(), height());
  p.fillRect(all, qtColor(sysColor(COLOR_BTNFACE)));
  int inset = 0;
  if ((r->style & WS_BORDER) && r->clientArea.left > 0) {
    p.setPen(qtColor(sysColor(COLOR_WINDOWFRAME)));
    p.drawRect(all.adjusted(0, 0, -1, -1));
    inset = 1;
  }
  if (r->exStyle & WS_EX_CLIENTEDGE) {
    QRect e = all.adjusted(inset, inset, -inset - 1, -inset - 1);
    p.setPen(qtColor(sysColor(COLOR_BTNSHADOW)));
    p.drawLine(e.topLeft(), e.topRight());
    p.drawLine(e.topLeft(), e.bottomLeft());
    p.setPen(qtColor(sysColor(COLOR_BTNHIGHLIGHT)));
    p.drawLine(e.bottomLeft(), e.bottomRight());
    p.drawLine(e.topRight(), e.bottomRight());
  }
}

// ---- the event filter ----

class EventFilter : public QObject {
 public:
  bool eventFilter(QObject* o, QEvent* e) override;
};

// A top-level window whose X window another client destroyed (xdotool
// windowclose, xkill's relatives, a window manager that gives up on it)
// still lives for Qt, which never learns of it: nothing can be seen or
// clicked any more, and a modal dialog so lost keeps its owner disabled for
// good. Such a window is closed as its close box closes it (SC_CLOSE), so a
// dialog ends as by Escape. The X window of a window plat destroys itself
// is gone from the records before the server reports it.
class DestroyedWindowFilter : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;
};

bool DestroyedWindowFilter::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (type != "xcb_generic_event_t" || !message) return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7F) != XCB_DESTROY_NOTIFY) return false;
  const xcb_window_t gone = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
  for (WindowId w : sys().zOrder) {
    WindowRecord* r = find(w);
    if (!r || r->isChild() || !r->outer || r->outer->internalWinId() != WId(gone)) continue;
    post(w, Ev::SysCommand, SC_CLOSE, SC_CLOSE, 0);
    break;
  }
  return false;
}

namespace {

bool isTopOuter(const WindowRecord& r, const QObject* o) { return !r.isChild() && o == r.outer.data(); }

// The window manager (not plat) resized or moved a top-level window.
void qtGeometry(WindowRecord& r) {
  QRect g = r.outer->geometry();
  Rect rect{g.left(), g.top(), g.right() + 1, g.bottom() + 1};
  if (r.wantedOuter) {
    // A frame placement (placeFrame): until the window manager has framed
    // the window, Qt's geometry is the position asked for the frame, not
    // the window's; once it has, the window is fitted to the outer
    // rectangle with the frame's real margins.
    const std::optional<Rect> m = ownFrameMargins(r);
    if (!m) return;
    const Rect outer = *r.wantedOuter;
    r.wantedOuter.reset();
    const Rect inner{rect.left, rect.top, std::max(rect.left, outer.right - m->right),
                     std::max(rect.top, outer.bottom - m->bottom)};
    if (!(inner == rect) && !r.iconic && !r.zoomed) {
      applyGeometry(r, inner, true, true, true);
      return;
    }
  }
  if (rect == r.rect || r.iconic) return;
  applyGeometry(r, rect, true, true, true);
}

void qtActivated(WindowRecord& r) {
  System& s = sys();
  if (s.offscreen) return;  // no window manager: plat's own state is the truth
  if (s.qtActivation) {
    if (s.qtActivation == r.id) s.qtActivation = 0;
    return;
  }
  if (r.id != s.active && r.enabledSelf()) setActive(&r, WA_ACTIVE);
}

void qtApplicationState() {
  System& s = sys();
  if (s.offscreen) return;
  if (QGuiApplication::applicationState() != Qt::ApplicationActive && s.appActive) setActive(nullptr, WA_INACTIVE);
}

}  // namespace

namespace {

// Whether the widget lies inside the window's client widget (a control's
// own widget there).
bool insideClient(const WindowRecord& r, const QObject* o) {
  const QWidget* client = r.clientWidget.data();
  const auto* w = qobject_cast<const QWidget*>(o);
  return client && w && w != client && client->isAncestorOf(w);
}

// Input on a plat window's widget: plat takes it (returns true) and turns it
// into queued input; input on other widgets goes on to Qt.
template <typename Take>
bool takeInput(QObject* o, Take take) {
  WindowRecord* r = windowOfWidget(o);
  if (!r) return false;
  fromQt([&] { take(*r); });
  return true;
}

}  // namespace

bool EventFilter::eventFilter(QObject* o, QEvent* e) {
  // Events plat itself gives a control's widget pass.
  if (sys().replaying > 0) return false;
  switch (e->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop: {
      bool taken = false;
      fromQt([&] { taken = qtDrag(o, e); });
      return taken;
    }
    default: break;
  }
  if (qtMenuBarInput(o, e)) return true;
  switch (e->type()) {
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
      // The pen's pressure is kept for the window's reading; the event goes
      // on, so that Qt turns it into the mouse input plat takes.
      if (WindowRecord* r = windowOfWidget(o)) {
        auto* t = static_cast<QTabletEvent*>(e);
        const double p = std::clamp(t->pressure(), 0.0, 1.0);
        sys().penPressure = e->type() == QEvent::TabletRelease ? -1 : int32_t(std::lround(p * 65536.0));
        // An event the client ignores goes on to the parent widgets, which
        // may be plat's too: one packet per event, from the client area.
        if (o == r->clientWidget.data()) tabletEventSeen(r->id, *t);
      }
      return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
      // Presses on a plat-drawn border go nowhere. A control's own widget
      // inside its client area (an edit's line edit) takes the pointer
      // before the client does: its input is the control's, as the
      // client's is (qtMouse reads only screen positions).
      return takeInput(o, [&](WindowRecord& r) {
        if (o == r.clientWidget.data() || insideClient(r, o)) qtMouse(r, static_cast<QMouseEvent*>(e));
        else if (o == r.outer.data() && isMdiChild(r)) mdiFrameMouse(r, static_cast<QMouseEvent*>(e));
        else if (o == r.outer.data() && drawsFrame(r)) qtFrameMouse(r, static_cast<QMouseEvent*>(e));
      });
    case QEvent::Leave:
      // The pointer left a window that asked to be told (to the desktop or a
      // window that is not plat's): MouseLeave, once.
      if (WindowRecord* r = windowOfWidget(o); r && o == r->clientWidget.data() && sys().leaveTracked == r->id) {
        sys().leaveTracked = 0;
        post(r->id, Ev::MouseLeave, 0, 0, 0);
      }
      return false;
    case QEvent::Wheel:
      return takeInput(o, [&](WindowRecord& r) { qtWheel(r, static_cast<QWheelEvent*>(e)); });
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      return takeInput(o, [&](WindowRecord& r) { qtKey(r, static_cast<QKeyEvent*>(e), e->type() == QEvent::KeyPress); });
    case QEvent::InputMethod:
      return takeInput(o, [&](WindowRecord& r) { qtInputMethod(r, static_cast<QInputMethodEvent*>(e)); });
    case QEvent::ShortcutOverride:
      // plat's loop, not Qt's shortcuts, decides what keys do.
      return takeInput(o, [&](WindowRecord&) { e->accept(); });
    case QEvent::Resize:
    case QEvent::Move: {
      WindowRecord* r = windowOfWidget(o);
      if (r && isTopOuter(*r, o)) fromQt([&] { qtGeometry(*r); });
      return false;
    }
    case QEvent::Close: {
      WindowRecord* r = windowOfWidget(o);
      if (!r || !isTopOuter(*r, o)) return false;
      e->ignore();
      post(r->id, Ev::SysCommand, SC_CLOSE, SC_CLOSE, 0);
      return true;
    }
    case QEvent::WindowActivate: {
      WindowRecord* r = windowOfWidget(o);
      if (r && isTopOuter(*r, o)) fromQt([&] { qtActivated(*r); });
      return false;
    }
    case QEvent::ApplicationStateChange:
      if (o == QCoreApplication::instance()) fromQt([] { qtApplicationState(); });
      return false;
    default:
      return false;
  }
}

// ---- starting afresh ----

void destroyAll() {
  System& s = sys();
  std::vector<WindowId> tops;
  for (auto& [id, r] : s.windows)
    if (r->alive && !r->isChild()) tops.push_back(id);
  for (WindowId w : tops) destroy(w);
  s.qtLevel = 0;
  s.callbacks = 0;
  flushGraveyard();
  s.classes.clear();
  ctl::registerSystemClasses();
  s.hooks.clear();
  resetMenus();
  resetClipboard();
  s.handOverLine.clear();
  s.handOverPending = false;
  s.posted.clear();
  s.input.clear();
  s.paintSet.clear();
  s.timers.clear();
  s.keyChars.clear();
  s.quitPending = false;
  s.active = s.focus = s.capture = s.cursorWindow = s.qtActivation = 0;
  s.appActive = false;
  s.pending = nullptr;
  s.lastClick = {};
  s.doubleClickTime = 500;
  std::fill(std::begin(s.asyncKeys), std::end(s.asyncKeys), uint8_t(0));
  std::fill(std::begin(s.syncKeys), std::end(s.syncKeys), uint8_t(0));
  s.releasedKey = 0;
  s.releasedAt = 0;
  s.newKinds = 0;
}

// ---- pumping Qt ----

void pump() {
  updateScreens();
  QtCall call;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  call.finish();
}

}  // namespace win

// ---- the application ----

namespace {

int gArgc = 1;
char gArg0[] = "inkwright";
char* gArgv[] = {gArg0, nullptr};

}  // namespace

bool init(int argc, char** argv) {
  win::System& s = win::sys();
  if (s.app) return true;
  if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    s.app = existing;
  } else if (QCoreApplication::instance()) {
    return false;  // a non-widget application cannot hold windows
  } else {
    // One device pixel is one logical pixel; outside tests Qt runs on xcb,
    // where windows can be placed and the cursor read on the whole screen.
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 0);
    setenv("QT_QPA_PLATFORM", "xcb", 0);
    if (argc > 0 && argv) {
      gArgc = argc;
      s.app = new QApplication(gArgc, argv);
    } else {
      s.app = new QApplication(gArgc, gArgv);
    }
    s.ownsApp = true;
  }
  s.offscreen = QGuiApplication::platformName() == QLatin1String("offscreen");
  s.filter = new win::EventFilter();
  s.app->installEventFilter(s.filter);
  if (!s.offscreen) {
    s.nativeFilter = new win::DestroyedWindowFilter();
    s.app->installNativeEventFilter(s.nativeFilter);
  }
  ctl::registerSystemClasses();
  s.wakeTimer = new QTimer();
  s.wakeTimer->setSingleShot(true);
  s.wakeTimer->setTimerType(Qt::PreciseTimer);
  s.appActive = false;
  // Keys held before any window exists, such as a space bar held at start.
  win::readServerKeys();
  return true;
}

bool initialized() { return win::sys().app != nullptr; }

void shutdown() {
  win::System& s = win::sys();
  if (!s.app) return;
  win::destroyAll();
  for (auto& g : s.graveyard) delete g.widget.data();
  s.graveyard.clear();
  s.windows.clear();
  s.widgetIds.clear();
  s.zOrder.clear();
  s.cursors.clear();
  delete s.wakeTimer;
  s.wakeTimer = nullptr;
  s.app->removeEventFilter(s.filter);
  delete s.filter;
  s.filter = nullptr;
  if (s.nativeFilter) {
    s.app->removeNativeEventFilter(s.nativeFilter);
    delete s.nativeFilter;
    s.nativeFilter = nullptr;
  }
  win::forgetServerKeys();
  if (s.ownsApp) delete s.app;
  s.app = nullptr;
  s.ownsApp = false;
}

}  // namespace plat

namespace plat {

// ---- system values: the classic Windows metrics and colours ----

int32_t sysMetric(int index) {
  Size screen = screenSize();
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXMAXIMIZED: return screen.cx;
    case SM_CYSCREEN:
    case SM_CYFULLSCREEN:
    case SM_CYMAXIMIZED: return screen.cy;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return 17;
    case SM_CYCAPTION: return 19;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CYMENU: return 19;
    case SM_CYSMCAPTION: return 15;
    case SM_CXSIZE:
    case SM_CYSIZE: return 18;
    case SM_CXMIN:
    case SM_CXMINTRACK: return 112;
    case SM_CYMIN:
    case SM_CYMINTRACK: return 27;
    case SM_CXMAXTRACK: return screen.cx + 12;
    case SM_CYMAXTRACK: return screen.cy + 12;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG: return 4;
    case SM_CMONITORS:
    case SM_MOUSEWHEELPRESENT: return 1;
    case SM_SWAPBUTTON: return 0;
    default: return 0;
  }
}

Color sysColor(int index) {
  static const Color kColors[31] = {
      rgb(200, 200, 200), rgb(58, 110, 165),  rgb(10, 36, 106),   rgb(128, 128, 128), rgb(240, 240, 240),
      rgb(255, 255, 255), rgb(100, 100, 100), rgb(0, 0, 0),       rgb(0, 0, 0),       rgb(255, 255, 255),
      rgb(212, 208, 200), rgb(212, 208, 200), rgb(171, 171, 171), rgb(51, 153, 255),  rgb(255, 255, 255),
      rgb(240, 240, 240), rgb(160, 160, 160), rgb(109, 109, 109), rgb(0, 0, 0),       rgb(212, 208, 200),
      rgb(255, 255, 255), rgb(105, 105, 105), rgb(227, 227, 227), rgb(0, 0, 0),       rgb(255, 255, 225),
      rgb(181, 181, 181), rgb(0, 102, 204),   rgb(166, 202, 240), rgb(192, 192, 192), rgb(51, 153, 255),
      rgb(240, 240, 240)};
  return index >= 0 && index < 31 ? kColors[index] : 0;
}

Brush sysColorBrush(int index) { return Brush::solid(sysColor(index)); }

}  // namespace plat

// ---- for tests ----

namespace plat::testing {

QWidget* clientWidget(WindowId w) {
  win::WindowRecord* r = win::find(w);
  return r ? r->clientWidget.data() : nullptr;
}

QWidget* outerWidget(WindowId w) {
  win::WindowRecord* r = win::find(w);
  return r ? r->outer.data() : nullptr;
}

QScrollBar* scrollBar(WindowId w, int bar) {
  win::WindowRecord* r = win::find(w);
  return r && bar >= int(SB_HORZ) && bar <= int(SB_CTL) ? r->bars[bar].data() : nullptr;
}

const QImage* backingImage(WindowId w) {
  win::WindowRecord* r = win::find(w);
  return r ? &r->image : nullptr;
}

void resetWindows() { win::destroyAll(); }

}  // namespace plat::testing
