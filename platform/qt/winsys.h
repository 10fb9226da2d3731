// The window system's state: classes, window records with their widgets and
// backing images, the event queue, timers, key state, activation and the
// guard that keeps exceptions out of Qt. Internal to iwplat.
#pragma once

#include "platform/app.h"
#include "platform/event.h"
#include "platform/gfx.h"
#include "platform/window.h"

#include "dcstate.h"

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class QApplication;
class QInputMethodEvent;
class QKeyEvent;
class QMenuBar;
class QMouseEvent;
class QPainter;
class QTimer;
class QTabletEvent;
class QWheelEvent;

namespace plat::ctl {
class Control;
}
namespace plat::dlg {
struct DialogState;
}

namespace plat::win {

struct WindowRecord;
struct DropTargetRecord;
struct MenuState;
struct ClipboardState;
class ModalPump;

// ---- widgets ----

// The client area of a window: it shows the backing image and holds the
// widgets of child windows.
class ClientWidget : public QWidget {
 public:
  ClientWidget(WindowId id, QWidget* parent);
  WindowId id() const { return id_; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  WindowId id_;
};

// The whole window: the client widget, the scroll bars and the border.
class OuterWidget : public QWidget {
 public:
  OuterWidget(WindowId id, QWidget* parent, Qt::WindowFlags flags);
  WindowId id() const { return id_; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  WindowId id_;
};

// A window's own scroll bar (SB_HORZ, SB_VERT), or the bar of a scroll bar
// control (SB_CTL): Qt's actions become HScroll and VScroll events sent to
// the window, or for a control to its parent with the control in lparam;
// the position stays where the program puts it.
class ScrollBarWidget : public QScrollBar {
 public:
  ScrollBarWidget(WindowId id, int bar, QWidget* parent);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  WindowId id_;
  int bar_;
};

// ---- records ----

struct ClassRecord {
  WindowClass info;
  int liveWindows = 0;
};

struct ScrollBarState {
  int32_t min = 0;
  int32_t max = 100;
  uint32_t page = 0;
  int32_t pos = 0;
  int32_t trackPos = 0;
  uint32_t disabled = 0;  // ESB_ bits
  bool dragging = false;  // the thumb is being dragged
  bool stepping = false;  // a press on an arrow or the track runs
  int32_t maxPos() const { return page > 0 ? std::max(min, max - int32_t(page) + 1) : max; }
};

struct WindowRecord {
  WindowId id = 0;
  std::shared_ptr<ClassRecord> cls;
  std::shared_ptr<WndProc> proc;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  uint32_t ctrlId = 0;
  intptr_t userData = 0;
  std::vector<uint8_t> extra;
  Region windowShape;  // setWindowRegion, window coordinates; empty when none
  WindowId parent = 0;  // of a child window
  WindowId owner = 0;   // of a top-level window
  // The child a pop-up was made for (a combo box's list): the pop-up is
  // owned by that child's top-level window, also after the child moves.
  WindowId madeFor = 0;
  std::vector<WindowId> children;  // in creation order
  std::string text;

  bool alive = true;        // false from NcDestroy on
  bool destroying = false;  // Destroy has been sent
  int busy = 0;             // procedure calls running

  Rect rect;        // the window in its parent's client area, or on the screen
  Rect clientArea;  // the client area within the window rectangle
  bool iconic = false;
  bool zoomed = false;
  Rect restoreRect;
  bool everShown = false;
  Size minTrack;  // from GetMinMaxInfo, for the window manager
  // placeFrame's outer rectangle while the window manager has not framed
  // the window yet: its size is fitted once the frame's margins are known.
  std::optional<Rect> wantedOuter;

  Region update;  // client coordinates
  bool erase = false;
  bool paintPending = false;  // a Paint is to be made for the update region

  std::map<uint16_t, intptr_t> props;

  QImage image;  // the backing image of the client area
  Bitmap wrap;   // the image as a drawing target
  QPointer<OuterWidget> outer;
  QPointer<ClientWidget> clientWidget;
  QPointer<ScrollBarWidget> bars[3];  // SB_HORZ, SB_VERT, SB_CTL
  ScrollBarState scroll[3];
  std::shared_ptr<DC::State> ownDC;                 // CS_OWNDC
  std::vector<std::weak_ptr<DC::State>> dcStates;  // every DC drawing into the image
  int openDCs = 0;  // DC objects drawing into the image now
  // Sharp theme icons shown over the image on a scaled screen, until
  // something else is drawn where they are.
  std::vector<DC::State::SharpIcon> sharpIcons;
  bool screenDirty = false;
  int wheelRemainder[2] = {0, 0};

  std::shared_ptr<ctl::Control> control;    // a standard control: its state and handling
  std::shared_ptr<dlg::DialogState> dialog;  // a dialog: its procedure, result and focus
  MenuId menu = 0;                           // the menu bar
  QPointer<QMenuBar> menuBar;
  int menuBarHeight = 0;
  MenuId systemMenu = 0;                     // the window's own copy, once asked for
  bool acceptFiles = false;                  // DropFiles for file drops
  std::shared_ptr<DropTargetRecord> dropTarget;
  bool redraw = true;                        // SetRedraw

  bool isChild() const { return (style & WS_CHILD) != 0; }
  bool visibleSelf() const { return (style & WS_VISIBLE) != 0; }
  bool enabledSelf() const { return (style & WS_DISABLED) == 0; }
  Size clientSize() const { return {clientArea.width(), clientArea.height()}; }
};

// Raw input waiting in the queue; its window and coordinates are settled
// when it is retrieved (the capture may have moved meanwhile).
struct InputRecord {
  Ev kind = Ev::Null;
  uint32_t code = 0;     // key: virtual key; mouse: button; wheel: axis
  WindowId target = 0;   // key: the focus; mouse: the window under the cursor
  uintptr_t wparam = 0;  // key: the virtual key; mouse: MK_ flags (and the wheel delta)
  intptr_t lparam = 0;   // key: repeat count and flag bits
  Point screen;
  uint32_t time = 0;
  std::string chars;     // code-page bytes the key types, for translate
  uint32_t sided = 0;    // VK_LSHIFT ... VK_RMENU for a modifier key
};

struct TimerRecord {
  WindowId window = 0;
  uint32_t id = 0;
  uint32_t period = 0;
  uint64_t due = 0;  // milliseconds of the steady clock
};

// What translate knows of the key-downs retrieved lately.
struct KeyChars {
  uint32_t time = 0;
  uintptr_t vk = 0;
  intptr_t lparam = 0;
  std::string chars;
};

class EventFilter;
class DestroyedWindowFilter;

struct System {
  QApplication* app = nullptr;
  bool ownsApp = false;
  bool offscreen = false;
  Rect lastFrameMargins;  // of the window the window manager framed last
  EventFilter* filter = nullptr;
  DestroyedWindowFilter* nativeFilter = nullptr;  // on xcb only
  QTimer* wakeTimer = nullptr;

  std::unordered_map<std::string, std::shared_ptr<ClassRecord>> classes;  // by lower-case name
  std::map<WindowId, std::unique_ptr<WindowRecord>> windows;  // alive and dying
  WindowId nextId = 0x10000;
  std::unordered_map<const QObject*, WindowId> widgetIds;  // outer and client widgets
  std::vector<WindowId> zOrder;  // top-level windows, topmost first
  std::set<WindowId> screenWatch;  // windows whose DCs may have drawn

  // The queue.
  std::deque<Event> posted;
  std::deque<InputRecord> input;
  bool quitPending = false;
  int quitCode = 0;
  std::set<WindowId> paintSet;  // windows with paintPending, in creation order
  std::vector<TimerRecord> timers;
  uint32_t nextTimerId = 0x7FFF0000u;
  uint32_t newKinds = 0;  // QS_ kinds queued since the last look
  std::deque<KeyChars> keyChars;
  uint32_t lastTime = 0;
  Point lastPos;
  uint64_t lastPump = 0;  // steady milliseconds
  uint64_t lastPollPump = UINT64_MAX;  // steady microseconds of pumpForPoll's last pump

  // Activation, focus, capture, cursor.
  WindowId active = 0;
  WindowId focus = 0;
  WindowId capture = 0;
  bool appActive = false;
  WindowId qtActivation = 0;  // the window plat asked Qt to activate
  WindowId cursorWindow = 0;  // the window the cursor shape applies to
  WindowId leaveTracked = 0;  // told MouseLeave when the pointer leaves it (trackMouseLeave)
  WindowId cursorShownOn = 0;
  CursorId cursor = IDC_ARROW;
  std::map<CursorId, QCursor> cursors;
  CursorId nextCursor = 0x10000;
  Point cursorPos;
  // Set while a drag runs its own loop (doDragDrop): reading the pointer or
  // the pen then must not pump Qt, or a release taken in from inside the
  // source's feedback ends the drag under the caller's feet.
  bool inDragLoop = false;
  // The pen pressure of the latest tablet event on a plat window (16.16,
  // 0 to 1.0); -1 while no pen touches.
  int32_t penPressure = -1;

  // Key and button state: bit 7 down, bit 0 toggled.
  uint8_t asyncKeys[256] = {};
  uint8_t syncKeys[256] = {};
  // The key Qt reported released last and the X server's time of it (0:
  // none since the last press).
  uint32_t releasedKey = 0;
  uint64_t releasedAt = 0;

  // Double clicks.
  struct Click {
    bool valid = false;
    WindowId window = 0;
    uint32_t button = 0;
    uint32_t time = 0;
    Point pos;
  } lastClick;
  uint32_t doubleClickTime = 500;

  // Atoms.
  std::vector<std::string> atoms;  // atom 0xC000 + index
  std::unordered_map<std::string, uint16_t> atomIds;  // by lower-case name

  // Exceptions caught inside Qt, and the Qt frames on the stack.
  std::exception_ptr pending;
  int pendingLevel = 0;
  int qtLevel = 0;        // plat calls into Qt that are running
  int callbacks = 0;      // Qt callbacks into plat that are running
  int procDepth = 0;      // procedure calls running
  struct Grave {
    QPointer<QWidget> widget;
    std::vector<WindowId> ids;  // the records it held
  };
  std::vector<Grave> graveyard;

  // Hooks, newest first when called.
  struct Hook {
    HookId id = 0;
    MessageFilter filter;
    KeyboardHook keyboard;
    IdleHook idle;
  };
  std::vector<Hook> hooks;
  HookId nextHook = 1;

  // Menus, the clipboard and Qt's own modal loops.
  std::shared_ptr<MenuState> menus;
  std::shared_ptr<ClipboardState> clipboard;
  ModalPump* modalPump = nullptr;  // the innermost Qt loop plat runs its queue in
  // Test processes only: modal runs that start while no driver expects one
  // are reported here and ended at once (testing.h); empty in the program.
  std::function<void(const std::string&)> unexpectedModalReport;
  int modalDriversAlive = 0;
  int replaying = 0;               // Qt events plat delivers to a control's widget itself
  std::string handOverLine;        // the latest forwarded command line, until read
  bool handOverPending = false;
};

System& sys();

// Whether the window manager draws the window's frame (top-level windows
// with a caption); plat draws the borders of the others.
inline bool hasWmFrame(uint32_t style) {
  return !(style & WS_CHILD) && (!(style & WS_POPUP) || (style & WS_CAPTION) == WS_CAPTION);
}
// Top-level windows of a class that asks for it (WindowClass::drawnFrame)
// get plat's frame and caption instead of the window manager's.
inline bool drawsFrame(const WindowRecord& r) { return !(r.style & WS_CHILD) && r.cls && r.cls->info.drawnFrame; }
inline bool hasWmFrame(const WindowRecord& r) { return !drawsFrame(r) && hasWmFrame(r.style); }

// plat's frame (frame.cpp): the metrics of a frame of that style, the hit
// code of a point of the window (window coordinates), the caption's boxes,
// painting, and the default handling of presses on it and of SC_MOVE and
// SC_SIZE.
struct FrameMetrics {
  int32_t frame = 0;    // the border on every side
  int32_t caption = 0;  // the caption's height below the top border
  int32_t edge = 0;     // the client edge inside the border
};
FrameMetrics frameMetricsOf(uint32_t style, uint32_t exStyle);
// The caption's boxes in window coordinates (empty when absent).
struct CaptionBoxes {
  Rect caption, close, maximize, minimize;
};
CaptionBoxes captionBoxesOf(uint32_t style, uint32_t exStyle, Size window);
uint32_t frameHitTest(const WindowRecord& r, Point window);
void paintDrawnFrame(const WindowRecord& r, QPainter& p);
intptr_t frameButtonDown(WindowRecord& r, Event& e);
void trackMoveSize(WindowId w, uint32_t command, Point start);

// Live windows only.
WindowRecord* find(WindowId w);
// Alive or dying (Destroy sent, NcDestroy not yet done).
inline bool usable(const WindowRecord* r) { return r && r->alive; }

std::string lower(std::string_view s);

// ---- procedures and the exception guard ----

// Calls the window's procedure, keeping the record alive meanwhile.
intptr_t callProc(WindowRecord& r, Event& e);
intptr_t sendTo(WindowRecord& r, Ev kind, uint32_t code, uintptr_t wparam, intptr_t lparam);

// Runs code that Qt called: exceptions are kept for the plat call the
// program is in.
template <typename F>
void fromQt(F&& f) {
  System& s = sys();
  ++s.callbacks;
  try {
    f();
  } catch (...) {
    if (!s.pending) {
      s.pending = std::current_exception();
      s.pendingLevel = s.qtLevel;
    }
  }
  --s.callbacks;
}

// Marks a plat call that enters Qt; on leaving, deferred widget deletions
// run and an exception kept from inside this call is thrown again.
class QtCall {
 public:
  QtCall();
  ~QtCall();
  // Throws the exception kept while this call ran.
  void finish();
  QtCall(const QtCall&) = delete;
  QtCall& operator=(const QtCall&) = delete;

 private:
  int level_;
  bool finished_ = false;
};

// Throws an exception kept outside any plat call (the program called Qt).
void rethrowOutside();
void flushGraveyard();
// A window is about to be destroyed: the clipboard asks its owner for what
// it has not rendered, and forgets it.
void windowGoing(WindowId w);
// Forget every menu, and plat's part of the clipboard (tests start afresh).
void resetMenus();
void resetClipboard();
// Qt drag events on plat windows (dnd.cpp); true when taken.
bool qtDrag(QObject* o, QEvent* e);
// A modal run is about to start inside the loop of a drag plat runs
// (dnd.cpp): that loop takes the keys and the release the run needs, and a
// release it took in would drop while the caller still runs, so the drag
// ends as cancelled first. Nothing while its drop is being delivered (Qt
// has let go of the input then) or when no drag runs.
void endDragForModal();
// Presses on a window's menu bar start tracking it (menu.cpp); true when taken.
bool qtMenuBarInput(QObject* o, QEvent* e);
// The default handling's menu tracking (menu.cpp): the menu bar from its
// item `index` (-1: the item under the screen point, -2: the item whose
// mnemonic is `mnemonic`), and the system menu. False when there is nothing
// to track.
bool trackMenuBar(WindowId w, int index, Point screen, char mnemonic);
bool trackSystemMenu(WindowId w);
// Destroys every window and forgets classes, the queue, timers and the
// input state.
void destroyAll();

// ---- the keyboard of the X server ----

// Merges the keys the X server holds down into the asynchronous key state
// (and Caps Lock and Num Lock into their toggles); with only, that one key's
// down bit alone. False, nothing changed, when Qt does not run on xcb or the
// server does not answer.
bool readServerKeys(uint32_t only = 0);
// Forgets the server's keyboard mapping (the connection is closing).
void forgetServerKeys();

// ---- the queue ----

void pump();  // takes in what Qt holds, without waiting
// pump for the polls (the asynchronous key state, a look into the queue
// that takes nothing): a drawing
// that asks for Escape between its elements asks thousands of times a
// second, and on a display server each pump is a round trip; within a
// millisecond of the last poll's pump, what Qt held then stands.
void pumpForPoll();
// A tablet event on a plat window, for the tablet's packet queue (tablet.cpp).
void tabletEventSeen(WindowId window, const QTabletEvent& e);
// Waits as waitEvent does, but returns as soon as Qt handled anything, an
// event for plat or not (a test's driver may have finished meanwhile).
void waitOnce();
// Takes the next event in the order of retrieval, as getEvent would (key
// events pass the keyboard hooks); without input when withInput is false.
bool takeNext(Event& e, bool withInput);
// Whether anything but input waits (posted events, paints, due timers), and
// milliseconds until the next timer (-1: none).
bool workWaits();
int untilNextTimer();
// The keyboard hooks, newest first; true when one swallowed the key.
bool callKeyboardHooks(int code, uint32_t vk, intptr_t lparam);
// The foreground-idle hooks, all of them, newest first.
void callIdleHooks(int code);
// New work for plat's queue while a Qt loop runs: the modal pump runs soon.
void wakeModalPump();
// Whether a modal run about to start is to end at once as cancelled instead:
// in a test process, when no driver expects it; it is then reported with
// the name `describe` gives it.
bool refuseUnexpectedModal(const std::function<std::string()>& describe);
// Whether refuseUnexpectedModal would refuse a run now (and report it).
bool modalRunsUnexpected();
void noteKinds(uint32_t qs);
void enqueueInput(InputRecord&& r);
void dropEventsOf(WindowId w);
void markPaint(WindowRecord& r);
void killTimersOf(WindowId w);
void updateScreens();  // shows what window DCs drew

// ---- windows ----

bool isVisibleRec(const WindowRecord& r);
WindowRecord* topLevelOf(WindowRecord* r);
bool enabledForInput(const WindowRecord& r);  // itself and its ancestors enabled
WindowRecord* windowOfWidget(const QObject* o);
// The client area within a window rectangle of that size and style (the
// menu bar of a window with one counts), and the window rectangle that has
// the given client rectangle.
Rect clientAreaOf(const WindowRecord& r, Size window);
Rect windowRectFor(uint32_t style, uint32_t exStyle, const Rect& client, bool drawnFrame = false);
// Recomputes the client area from the window rectangle and the style,
// resizes the backing image, places the widgets and sends Move and Size
// where they changed.
void applyGeometry(WindowRecord& r, const Rect& rect, bool sendMove, bool sendSize, bool redraw);
// The margins of the window manager's frame around a shown top-level window
// it has framed (and remembered as the last ones seen); none before that.
std::optional<Rect> ownFrameMargins(WindowRecord& r);
Point clientOrigin(const WindowRecord& r);  // on the screen
void setActive(WindowRecord* target, uint32_t state);
void moveFocus(WindowRecord* target);
void noteQtActivation(WindowRecord& r);
void layoutScrollBars(WindowRecord& r);
void syncScrollWidget(WindowRecord& r, int bar);
void deliverScroll(WindowId w, int bar, uint32_t code, int32_t pos);
// Points the window's DCs at a new backing image (old: the one they drew into).
void retargetDCs(WindowRecord& r, const Bitmap& old);
void detachDCs(WindowRecord& r);

// ---- the multiple-document interface (mdi.cpp) ----

bool isMdiChild(const WindowRecord& r);
// The frame of a document window: left, top (with the caption), right, bottom.
Rect mdiNonClient();
// The rectangle of a maximised document window: its client area fills the
// client window's, its frame lies outside.
Rect mdiMaximizedRect(const WindowRecord& r);
void mdiPaintFrame(const WindowRecord& r, QPainter& p);
// Presses, moves and releases on a document window's frame.
void mdiFrameMouse(WindowRecord& r, QMouseEvent* e);
void mdiTitleChanged(const WindowRecord& r);
// The place of a document window being minimised: its slot among the icons.
Rect mdiIconRect(const WindowRecord& r);
// A document window was minimised, maximised or restored.
void mdiStateChanged(WindowId child);
// The client's children as they are shown, topmost first: their z-order,
// with the icons above every document window that is neither an icon nor
// maximised, so that the rows of icons stay in sight and take the clicks.
// The z-order itself (children, topChild, the activation) is not changed.
std::vector<WindowId> mdiShownOrder(const WindowRecord& client);
// Stacks the client's child widgets in that order (after a change of the
// z-order or of a child's state).
void mdiStackShown(WindowId client);
// A document window of the client moved, was sized, shown, hidden or
// destroyed: the client's scroll bars follow.
void mdiLayoutChanged(WindowId client);
// The frame's menu bar was made or rebuilt: a maximised child's controls
// go back on it.
void mdiMenuBarChanged(WindowId frame);
// The frame's own title changed (a maximised child's title is joined to it).
void mdiFrameTitleSet(WindowId frame, std::string_view title);
// A WS_EX_MDICHILD window created under a client window.
WindowId createMdiChild(const CreateSpec& asked);

// ---- input ----

void qtKey(WindowRecord& r, QKeyEvent* e, bool press);
void qtMouse(WindowRecord& r, QMouseEvent* e);
// A press on plat's frame of the window: NcButtonDown with its hit code.
void qtFrameMouse(WindowRecord& r, QMouseEvent* e);
void qtWheel(WindowRecord& r, QWheelEvent* e);
void qtInputMethod(WindowRecord& r, QInputMethodEvent* e);
// The Qt key of a virtual key, and the Qt modifiers of the key state, for
// events plat makes for Qt widgets.
int qtKeyOf(uint32_t vk);
uint32_t vkOf(const QKeyEvent& e);
// The MK_ flags of Qt's buttons and modifiers.
uint32_t mouseKeys(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods);
Qt::KeyboardModifiers qtModifiers(bool async = false);
// Settles an input record: its window and event; false when no live window
// takes it.
bool resolveInput(const InputRecord& in, Event& out);
// Applies a queued key's press or release to the synchronous key state when
// the key is dropped unread.
void keepKeyState(const InputRecord& in);
// The effects of retrieving input: key state, mouse activation, SetCursor.
// False when the event is eaten.
bool takeInput(const InputRecord& in, Event& e);
void applyCursor();
QCursor qtCursor(CursorId c);
// An icon's image for Qt, scaled to px pixels (0: as it is); null when the
// icon is unknown.
QImage qtIconImage(IconId icon, int px);

}  // namespace plat::win

namespace plat {
// The window layer's sources use these throughout.
using win::find;
using win::sys;
using win::WindowRecord;
}  // namespace plat
