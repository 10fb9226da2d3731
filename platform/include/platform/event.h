// Events: what a window procedure receives. Each kind stands for one window
// message (NcCreate for WM_NCCREATE ...); the parameters keep the Windows
// meanings and packings, and `code` repeats the most used number (the button,
// key, command, timer id, scroll request, system command or private message
// number) so that handlers need not unpack it.
#pragma once

#include "platform/base.h"

#include <cstdint>

namespace plat {

enum class Ev : uint16_t {
  Null = 0,  // no event; as a range bound (Null, Null) it means "any kind"

  // Creation and destruction, sent by create() and destroy().
  NcCreate,  // lparam: const CreateSpec*; answering 0 fails the creation
  Create,    // lparam: const CreateSpec*; answering -1 fails the creation
  Destroy,
  NcDestroy,

  // Geometry and state, sent.
  GetMinMaxInfo,      // lparam: MinMaxInfo*
  WindowPosChanging,  // lparam: WindowPos*, which the procedure may change
  Move,               // lparam: client origin (x, y) in the parent's client area, or on the screen
  Size,               // code, wparam: SIZE_ kind; lparam: client width and height
  ShowWindow,         // wparam: 1 shown, 0 hidden
  Enable,             // wparam: 1 enabled, 0 disabled

  // Activation, focus and capture, sent.
  MouseActivate,   // wparam: top-level window; lparam: hit code, kind of the mouse event; answer MA_
  ActivateApp,     // wparam: 1 the application becomes active, 0 inactive
  Activate,        // code, low word of wparam: WA_ state; lparam: the other window
  SetFocus,        // wparam: the window that lost the focus
  KillFocus,       // wparam: the window that gets the focus
  CaptureChanged,  // lparam: the new holder of the capture, or 0

  // Painting and the cursor.
  Paint,        // made when nothing else waits and the update region is not empty
  EraseBkgnd,   // wparam: DC* of the paint; answer non-zero when erased
  NcPaint,
  SetCursor,    // wparam: the window under the cursor; lparam: hit code, kind of the mouse event
  NcHitTest,

  // Keyboard input, posted (contiguous: KeyFirst .. KeyLast).
  KeyDown,     // code, wparam: virtual key; lparam: repeat count and KF_ flag bits (above bit 16)
  KeyUp,
  Char,        // code, wparam: one code-page byte; lparam: as the key event
  SysKeyDown,  // Alt combinations and F10
  SysKeyUp,
  SysChar,

  // Mouse input, posted (contiguous: MouseFirst .. MouseLast).
  MouseMove,     // wparam: MK_ flags; lparam: client x and y, signed 16 bits each
  ButtonDown,    // code: VK_LBUTTON, VK_RBUTTON or VK_MBUTTON; wparam, lparam as MouseMove
  ButtonUp,
  ButtonDblClk,  // only for classes with CS_DBLCLKS
  MouseWheel,    // code: 0 vertical, 1 horizontal; wparam: MK_ flags, delta (signed) in the high word; lparam: screen x, y
  MouseLeave,
  NcButtonDown,  // code: button; wparam: hit code; lparam: screen x, y
  NcButtonDblClk,  // the second press of a double click on plat's drawn frame; as NcButtonDown

  // Scrolling and timers.
  HScroll,  // code: SB_ request; wparam: request, position in the high word; lparam: 0 for the window's own bar
  VScroll,
  Timer,    // code, wparam: timer id

  // Commands, dialogs, controls and menus.
  Command,      // code: command id; wparam: id, notification in the high word (1 for accelerators); lparam: control window
  SysCommand,   // code: SC_ command (or a system-menu item id); lparam: screen x, y, or the mnemonic of SC_KEYMENU
  Notify,       // code, wparam: control id; lparam: NotifyHeader* (controls.h), whose code says what happened
  Close,
  InitDialog,   // wparam: the control that gets the focus when the answer is non-zero; lparam: the caller's parameter
  GetDlgCode,   // wparam: virtual key; lparam: Event* of the key, or 0; answer DLGC_ bits
  DrawItem,     // code, wparam: control id; lparam: DrawItemStruct* (controls.h)
  MeasureItem,  // code, wparam: control id; lparam: MeasureItemStruct* (controls.h)
  CtlColor,     // code: CTLCOLOR_ kind; wparam: DC* the control draws with; lparam: the control. Answer a
                // const Brush* that outlives the paint (0: the control's own colours); the DC's text colour,
                // background colour and mode as the procedure leaves them are used
  Help,
  ContextMenu,
  InitMenu,       // wparam: the menu bar
  InitMenuPopup,  // wparam: the pop-up menu; lparam: its position, 1 in the high word for the system menu
  MenuSelect,     // wparam: item id (a pop-up's position), MF_ flags in the high word (0xFFFF: closed); lparam: menu
  EnterMenuLoop,  // wparam: 1 for a pop-up tracked by trackPopup
  ExitMenuLoop,
  EnterIdle,  // code, wparam: MSGF_DIALOGBOX or MSGF_MENU; lparam: the dialog, or the window that owns the menu

  // Application-wide.
  QueryEndSession,
  EndSession,
  SettingChange,
  SysColorChange,
  FontChange,
  DropFiles,     // wparam: the drop (dnd.h: droppedFiles, dropPoint)
  RenderFormat,  // code, wparam: the clipboard format to render (clipboard.h)
  RenderAllFormats,
  ClipboardUpdate,  // posted to the clipboard's listeners when its contents change (clipboard.h)
  MdiActivate,

  // Fonts, redrawing and the controls' own messages.
  SetFont,    // wparam: const Font* (0: the system font; copied); lparam: 1 to redraw now
  GetFont,    // answers a const Font* valid while the window lives, or 0
  SetRedraw,  // wparam: 0 stops redrawing, 1 allows it again
  Control,    // a control's own message by its Windows number in code (LB_, CB_, EM_, BM_, STM_, SBM_,
              // TTM_, TVM_, CDM_, WM_CUT ... WM_UNDO); wparam and lparam as Windows defines them, texts as
              // code-page char pointers

  User,  // private messages: code is their number (1026 .. 2029, 32768 .. 33268)
  Quit,  // code, wparam: exit code; getEvent answers false
};

inline constexpr Ev KeyFirst = Ev::KeyDown;
inline constexpr Ev KeyLast = Ev::SysChar;
inline constexpr Ev MouseFirst = Ev::MouseMove;
inline constexpr Ev MouseLast = Ev::NcButtonDblClk;

struct Event {
  WindowId window = 0;
  Ev kind = Ev::Null;
  uint32_t code = 0;
  uintptr_t wparam = 0;
  intptr_t lparam = 0;
  uint32_t time = 0;  // tickCount() when the event arose
  Point pos;          // the cursor on the screen when the event arose
};

// The Windows packings of two 16-bit halves.
constexpr intptr_t makeLparam(int32_t low, int32_t high) {
  return intptr_t(uint32_t(uint16_t(low)) | (uint32_t(uint16_t(high)) << 16));
}
constexpr uintptr_t makeWparam(uint32_t low, uint32_t high) {
  return uintptr_t(uint32_t(uint16_t(low)) | (uint32_t(uint16_t(high)) << 16));
}
constexpr uint16_t loWord(uintptr_t v) { return uint16_t(v); }
constexpr uint16_t hiWord(uintptr_t v) { return uint16_t(v >> 16); }
// The signed coordinates of a packed point (GET_X_LPARAM, GET_Y_LPARAM).
constexpr int32_t xOf(intptr_t lparam) { return int16_t(uint16_t(uintptr_t(lparam))); }
constexpr int32_t yOf(intptr_t lparam) { return int16_t(uint16_t(uintptr_t(lparam) >> 16)); }
constexpr Point pointOf(intptr_t lparam) { return {xOf(lparam), yOf(lparam)}; }

}  // namespace plat
