// Windows: classes and procedures, creation and destruction, properties and
// window words, geometry, visibility, activation and focus, capture, timers,
// cursors, painting and the window's own scroll bars. Window ids start above
// 0xFFFF and are never reused; every call given an id that is not a live
// window does nothing and answers 0, false or an empty value.
//
// Each window of a custom class has a backing image of its client area: its
// paint and window DCs draw into it (gfx.h, DC::window and DC::paint) and the
// screen shows it, so hiding or covering a window never needs a repaint.
#pragma once

#include "platform/base.h"
#include "platform/event.h"
#include "platform/gfx.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// A window procedure. It answers the event's result; what it does not handle
// it passes to the procedure it replaced (setProc) or to defaultProc.
using WndProc = std::function<intptr_t(Event&)>;

struct WindowClass {
  std::string name;        // compared without regard to case
  uint32_t style = 0;      // CS_ bits
  WndProc proc;
  CursorId cursor = 0;     // set by the default handling of SetCursor; 0 leaves the cursor alone
  int background = 0;      // a system colour index + 1 (COLOR_WINDOW + 1 ...); 0: backgroundBrush
  Brush backgroundBrush = Brush::null();
  IconId icon = 0;
  int windowExtra = 0;     // bytes of window words per window, read with windowLong(id, offset)
  // Top-level windows of the class get plat's frame instead of the window
  // manager's: a frameless tool window whose border, caption and caption
  // boxes plat draws with fixed metrics (adjustRect), hit-tests (NcHitTest)
  // and handles (NcButtonDown: SC_MOVE from the caption, SC_SIZE from a
  // sizing border, SC_MINIMIZE, SC_MAXIMIZE and SC_CLOSE from the boxes;
  // NcButtonDblClk: SC_MAXIMIZE or SC_RESTORE from the caption of a window
  // with a maximise box).
  bool drawnFrame = false;
};

// Where and how to create a window (CREATESTRUCT). NcCreate and Create carry
// a pointer to it.
struct CreateSpec {
  std::string cls;
  std::string text;
  uint32_t style = 0;       // WS_ bits
  uint32_t exStyle = 0;     // WS_EX_ bits
  WindowId parent = 0;      // the parent of a WS_CHILD window, else the owner
  Rect rect;                // in the parent's client area, or on the screen; CW_USEDEFAULT in left
  uint32_t id = 0;          // control id of a child window
  void* param = nullptr;    // the caller's creation parameter
};

// GetMinMaxInfo asks for this (MINMAXINFO).
struct MinMaxInfo {
  Point reserved;
  Point maxSize;
  Point maxPosition;
  Point minTrackSize;
  Point maxTrackSize;
};

// Asks a top-level window's procedure for its limits again
// (GetMinMaxInfo) and keeps its minimum track size for the window manager;
// a window smaller than that grows to it. For windows whose procedure is
// bound only after they were made, such as dialogs.
void refreshTrackLimits(WindowId w);

// WindowPosChanging carries this (WINDOWPOS); the procedure may change it.
struct WindowPos {
  WindowId window = 0;
  WindowId after = 0;
  int32_t x = 0, y = 0, cx = 0, cy = 0;
  uint32_t flags = 0;  // SWP_ bits
};

// Special places in the z-order for setPos (HWND_TOP ... HWND_NOTOPMOST).
inline constexpr WindowId kZTop = 0;
inline constexpr WindowId kZBottom = 1;
inline constexpr WindowId kZTopMost = 0xFFFFFFFFu;
inline constexpr WindowId kZNoTopMost = 0xFFFFFFFEu;

// Indexes of windowLong for the fixed window words; 0 and above address the
// class's extra bytes.
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWL_ID = -12;
inline constexpr int GWL_USERDATA = -21;

// ---- classes ----

// False when a class of that name exists already or the name is empty.
bool registerClass(const WindowClass& cls);
// False when no such class exists or a window of it is alive.
bool unregisterClass(std::string_view name);
// The registration of a class, for subclassing a class by copying it.
bool classInfo(std::string_view name, WindowClass& out);
std::string className(WindowId w);

// ---- creation and destruction ----

// CreateWindowEx: GetMinMaxInfo (top-level and sizing windows), NcCreate,
// Create, Size and Move are delivered before it returns, then the window is
// shown when WS_VISIBLE asks for it. Answers 0 when the class is unknown,
// the parent is not a window, NcCreate answers 0 or Create answers -1; no
// window is left then.
WindowId create(const CreateSpec& spec);
// DestroyWindow: owned windows first; the window is hidden, Destroy goes to
// it and then to its children (parents first, all still valid), NcDestroy to
// the children and then to it. From then on the id is dead for every call,
// also inside its own procedure; its widget goes when no procedure of it runs.
bool destroy(WindowId w);
bool isWindow(WindowId w);

// ---- procedures ----

// Replaces the window's procedure; answers the old one, which the new one
// calls for what it does not handle. An empty procedure is refused.
WndProc setProc(WindowId w, WndProc proc);
WndProc proc(WindowId w);
// The default handling of the window's kind (DefWindowProc for custom
// windows).
intptr_t defaultProc(Event& e);
// The default handling of plain windows, which the defaults of other kinds
// fall back to.
intptr_t defWindowProc(Event& e);

// ---- properties (by name or by atom; names are atoms, case ignored) ----

uint16_t addAtom(std::string_view name);   // 0 for an empty name
uint16_t findAtom(std::string_view name);  // 0 when unknown
std::string atomName(uint16_t atom);

bool setProp(WindowId w, std::string_view name, intptr_t value);
bool setProp(WindowId w, uint16_t atom, intptr_t value);
intptr_t prop(WindowId w, std::string_view name);
intptr_t prop(WindowId w, uint16_t atom);
intptr_t removeProp(WindowId w, std::string_view name);
intptr_t removeProp(WindowId w, uint16_t atom);

// ---- window words ----

// GWL_STYLE, GWL_EXSTYLE, GWL_ID, GWL_USERDATA, or a byte offset into the
// extra bytes (a 32-bit value, sign-extended); 0 for an index out of range.
intptr_t windowLong(WindowId w, int index);
// The previous value. Style changes that move the frame (scroll bars) apply
// at the next setPos with SWP_FRAMECHANGED.
intptr_t setWindowLong(WindowId w, int index, intptr_t value);
uint32_t style(WindowId w);

// ---- text and relations ----

bool setText(WindowId w, std::string_view text);  // code-page text
std::string text(WindowId w);
WindowId parent(WindowId w);    // the parent of a child window, 0 for others
WindowId owner(WindowId w);     // the owner of a top-level window
// SetParent: moves the window, with its children, under another parent
// (newParent 0: to the screen, as a top-level window without owner). The
// window keeps its rectangle's numbers, now in the new parent's client
// area (on the screen for 0): it becomes a child (WS_CHILD, no WS_POPUP)
// under a parent and a popup (WS_POPUP) on the screen. Answers the previous
// parent (0 for a window that was top-level), and 0 without a change for a
// dead window or new parent, a new parent that is the window or lies inside
// it, and a document window of a multiple-document client.
WindowId setParent(WindowId w, WindowId newParent);
WindowId topLevel(WindowId w);  // the top-level window that holds w (w itself for a top-level)
bool isChild(WindowId ancestor, WindowId w);
std::vector<WindowId> children(WindowId w);  // topmost first
std::vector<WindowId> topLevels();           // topmost first
WindowId child(WindowId w, uint32_t id);     // the child with that control id
// The deepest visible, enabled window under a screen point; 0 for none. In
// a multiple-document client the icons lie above the restored children.
WindowId fromPoint(Point screen);

// ---- geometry ----

Rect clientRect(WindowId w);  // (0, 0, width, height)
Rect windowRect(WindowId w);  // on the screen; the window manager's frame lies outside
Point toScreen(WindowId w, Point client);
Point fromScreen(WindowId w, Point screen);
// SetWindowPos. rect: left, top, right, bottom in the parent's client area
// (on the screen for top-level windows). Sends WindowPosChanging, then Move
// and Size where they changed; a size change repaints all of the window for
// CS_HREDRAW and CS_VREDRAW classes, otherwise only the uncovered strips.
bool setPos(WindowId w, WindowId after, const Rect& rect, uint32_t swp);
bool move(WindowId w, const Rect& rect, bool repaint = true);  // MoveWindow

// The part of the screen that windows may take: the primary screen less the
// desktop's panels and docks (SPI_GETWORKAREA). The whole screen without a
// window manager.
Rect workArea();
// AdjustWindowRectEx: the window rectangle around a client rectangle, with
// plat's fixed frame metrics (the caption SM_CYCAPTION, SM_CYSMCAPTION for
// tool windows; a sizing border SM_CXFRAME, a dialog frame SM_CXDLGFRAME, a
// thin border SM_CXBORDER; a client edge SM_CXEDGE; a menu bar SM_CYMENU).
// These are the metrics of the frames plat draws (WindowClass::drawnFrame).
void adjustRect(Rect& r, uint32_t style, bool menu, uint32_t exStyle);

// DeferWindowPos: positions gathered in a batch and applied together by
// endDeferPos, each as setPos would. beginDeferPos answers 0 for a negative
// count; deferPos answers false, and frees the batch, for a dead window or
// an unknown batch; endDeferPos answers false for an unknown batch.
using DeferId = uint32_t;
DeferId beginDeferPos(int count);
bool deferPos(DeferId batch, WindowId w, WindowId after, const Rect& rect, uint32_t swp);
bool endDeferPos(DeferId batch);

// XOR-style frame outlines anywhere on the screen, above every window:
// toggling an outline that is shown removes it, so drawing twice leaves the
// screen as it was (the move loops' feedback). On X11 each outline is four
// input-transparent, bypass-window-manager strips; on the offscreen platform
// only the list is kept.
class ScreenOverlay {
 public:
  ScreenOverlay();
  ~ScreenOverlay();
  ScreenOverlay(const ScreenOverlay&) = delete;
  ScreenOverlay& operator=(const ScreenOverlay&) = delete;
  // Shows the outline of `rect` (screen) `width` pixels wide inside it, or
  // removes it when the same outline is shown.
  void toggle(const Rect& rect, int32_t width);
  void clear();
  // The outlines shown, oldest first.
  std::vector<Rect> shown() const;

 private:
  struct Impl;
  Impl* impl_;
};
// The widths of the window manager's frame around a top-level window, as
// a rectangle of margins (left, top = the title bar, right, bottom): the
// window's own once the window manager has framed it, before that those of
// the window it framed last. Zeros for child windows, windows plat frames
// itself, without a window manager, and before any window was framed.
Rect frameMargins(WindowId w);
// Puts a top-level window so that its outer rectangle, the window manager's
// frame included, is outer: the window's rectangle becomes outer less
// frameMargins. While the window manager has not framed the window yet (it
// was never shown), it is asked to put the frame's top-left corner at
// outer's, and once it has, the window's size is fitted to outer with the
// frame's real margins (unless the program places the window again first).
// A window plat frames itself gets outer as its rectangle. False for a dead
// window or a child window.
bool placeFrame(WindowId w, const Rect& outer);

// ---- visibility and state ----

// ShowWindow with an SW_ command; answers whether it was visible before.
// Showing a window for the first time invalidates all of it.
bool show(WindowId w, int command);
bool isVisible(WindowId w);  // itself and every ancestor shown
bool isIconic(WindowId w);
bool isZoomed(WindowId w);
// EnableWindow; answers whether it was disabled before. Disabled windows
// and their children get no input; disabling the window that holds the
// focus takes the focus away.
bool enable(WindowId w, bool on);
bool isEnabled(WindowId w);

// ---- activation and focus ----

// Makes a top-level window the active one: ActivateApp when the application
// was inactive, Activate to the old window and then to the new one; the new
// one's default handling gives it the focus. Answers the previous one.
WindowId activate(WindowId w);
WindowId activeWindow();
// KillFocus to the old holder, SetFocus to the new; activates the new
// holder's top-level window first. 0 takes the focus away. Answers the old
// holder.
WindowId setFocus(WindowId w);
WindowId focus();

// ---- mouse capture and cursors ----

// Every mouse event goes to the holder of the capture, in its client
// coordinates (negative left of and above it). Answers the previous holder,
// which gets CaptureChanged.
// TrackMouseEvent with TME_LEAVE: the window gets one MouseLeave when the
// pointer leaves its client area (onto another window, outside it while it
// holds the capture, or off every window of the program); then the request
// is done. cancel withdraws a pending request of the window. False for a
// dead window.
bool trackMouseLeave(WindowId w, bool cancel = false);

WindowId setCapture(WindowId w);
bool releaseCapture();
WindowId capture();

// Cursors: the standard ones by their IDC_ number, others made from images.
CursorId loadCursor(uint32_t idc);
CursorId createCursor(const Bitmap& image, Point hotspot);
bool destroyCursor(CursorId c);
CursorId setCursor(CursorId c);  // the previous cursor; 0 hides it
CursorId cursor();

// ---- timers ----

// SetTimer: Timer events every `ms` milliseconds (10 at least), one pending
// at a time per window and id. Setting an id again restarts it with the new
// period. Without a window a fresh id is made and answered. Answers 0 when
// the window is dead.
uint32_t setTimer(WindowId w, uint32_t id, uint32_t ms);
bool killTimer(WindowId w, uint32_t id);

// ---- painting ----

// Adds to the update region (client coordinates; nullptr: all of the client
// area); erase asks for EraseBkgnd at the paint.
bool invalidate(WindowId w, const Region* region, bool erase);
bool invalidate(WindowId w, const Rect* rect, bool erase);
bool validate(WindowId w, const Region* region);
Region updateRegion(WindowId w);
// SetWindowRgn: the window shows and takes the mouse only inside the
// region (window coordinates: (0, 0) is the window rectangle's top left);
// null gives the whole window back. False for dead windows.
bool setWindowRegion(WindowId w, const Region* region, bool redraw);
// The region set (empty when none is set).
Region windowRegion(WindowId w);
// UpdateWindow: sends Paint now when the window is visible and its update
// region is not empty.
bool update(WindowId w);
// ScrollWindow: moves the pixels of `rect` (all of the client area when
// null) by (dx, dy) within `clip`, moves the pending update region along,
// invalidates the uncovered area (with erase) and gives it in `exposed`;
// without a rectangle the child windows move too.
bool scroll(WindowId w, int32_t dx, int32_t dy, const Rect* rect = nullptr, const Rect* clip = nullptr,
            Region* exposed = nullptr);

// ---- the window's own scroll bars (WS_HSCROLL, WS_VSCROLL) ----

// SCROLLINFO: the fields that `mask` (SIF_ bits) names.
struct ScrollInfo {
  uint32_t mask = 0;
  int32_t min = 0;
  int32_t max = 0;
  uint32_t page = 0;
  int32_t pos = 0;
  int32_t trackPos = 0;  // the thumb position during a drag
};

// SetScrollInfo for SB_HORZ or SB_VERT: answers the new position, which is
// kept within min .. max - max(page - 1, 0). A range that leaves nothing to
// scroll hides the bar (disables it with SIF_DISABLENOSCROLL); a real range
// shows it. The client area excludes shown bars.
int32_t setScroll(WindowId w, int bar, const ScrollInfo& info, bool redraw = true);
bool scrollInfo(WindowId w, int bar, ScrollInfo& info);
bool showScrollBar(WindowId w, int bar, bool show);
bool enableScrollBar(WindowId w, int bar, uint32_t esb);

}  // namespace plat
