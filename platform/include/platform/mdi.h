// The multiple-document interface: a client window inside a frame holds the
// document windows (MDI children), keeps one of them active, lists them in
// the frame's window menu and gives the frame and the children their
// default handling (DefFrameProc, DefMDIChildProc).
//
// Children are child windows of the client with a caption plat draws (a
// sizing-frame border and a caption bar with the title and the close,
// maximise and minimise boxes; the last two come together, and a child of a
// client without MDIS_ALLCHILDSTYLES gets both whatever it asks for). The border sizes the
// child (the cursor shows the edge; GetMinMaxInfo, asked as the sizing
// starts, limits it). The client's scroll bars, when its style asks for
// them, show only while children reach past its client area; scrolling
// moves the children. A window created with
// WS_EX_MDICHILD whose parent is a client becomes a child of it: its
// NcCreate and Create carry a CreateSpec whose param points to a
// CreateStruct (MDICREATESTRUCT) holding the caller's parameter.
//
// Activation follows Windows' order: the child that loses the activation
// gets MdiActivate first, then the child that gains it (wparam: the child
// losing it, lparam: the child gaining it, either may be 0); then the new
// child is brought to the top and, when the frame is active, gets the focus.
// A maximised child fills the client area (its caption lies outside it) and
// its title joins the frame's, and the frame's menu bar shows its icon
// (system menu) and its minimise, restore and close boxes; children
// activated meanwhile take the maximised state over.
//
// Every call given an id that is not a live client (or child of it) does
// nothing and answers 0 or false.
#pragma once

#include "platform/base.h"
#include "platform/event.h"

#include <cstdint>
#include <string>

namespace plat::mdi {

// The class of the client window.
inline constexpr char kClientClass[] = "MDICLIENT";

// CLIENTCREATESTRUCT: the creation parameter of a client window.
struct ClientCreateStruct {
  MenuId windowMenu = 0;  // the pop-up the children are listed in (0: none)
  uint32_t firstId = 0;   // the command id of the first listed child
};

// MDICREATESTRUCT: what a child's creation parameter points to.
struct CreateStruct {
  std::string cls;
  std::string title;
  Rect rect;              // in the client's client area; CW_USEDEFAULT in left cascades
  uint32_t style = 0;
  void* param = nullptr;  // the caller's creation parameter
};

// The most children the window menu lists.
inline constexpr uint32_t kMaxListed = 9;

// Creates a client window (class kClientClass) as a child of the frame,
// filling the frame's client area. 0 when the frame is not a window.
WindowId createClient(WindowId frame, uint32_t style, uint32_t id, const ClientCreateStruct& spec);
bool isClient(WindowId w);
// The client a child belongs to; 0 for other windows.
WindowId clientOf(WindowId child);

// WM_MDICREATE: a child of the client, activated when it is visible. A
// child asking for the default place (CW_USEDEFAULT) is cascaded down the
// area above the icons, three quarters of its size.
WindowId create(WindowId client, const CreateStruct& spec, uint32_t exStyle = 0);
// WM_MDIDESTROY: destroys the child; the next child (if any) becomes active.
bool destroy(WindowId client, WindowId child);
// WM_MDIACTIVATE: makes the child the active one (nothing when it is).
bool activate(WindowId client, WindowId child);
// WM_MDIGETACTIVE: the active child (0: none) and whether it is maximised.
WindowId active(WindowId client, bool* maximized = nullptr);
// WM_MDINEXT: activates the child after `child` in the z-order (the active
// one when 0), which goes to the bottom; with previous the bottom-most one.
bool next(WindowId client, WindowId child, bool previous);
// WM_MDIMAXIMIZE and WM_MDIRESTORE (restoring an icon activates it).
bool maximize(WindowId client, WindowId child);
bool restore(WindowId client, WindowId child);
// Makes the child an icon: a caption at the bottom of the client area, in
// rows from the left; the activation passes to the topmost child that is no
// icon. A double click on its caption, its restore box or its entry in the
// window menu restores it.
bool minimize(WindowId client, WindowId child);
// The arrangements of the window menu. Each first restores a maximised
// child and leaves hidden children, icons and, with MDITILE_SKIPDISABLED in
// the flags, disabled children where they are; the z-order and the active
// child stay. The icons are put in their slots at the bottom, and the
// windows are laid out in the client area above the rows of icons. True
// when a window was arranged.
//
// WM_MDICASCADE: the windows go down the area from its top left, the
// bottom-most first, each a caption and a frame width lower and to the
// right of the last and three quarters of the area's size; where the next
// one would reach past the area the run starts again at the top left.
bool cascade(WindowId client, uint32_t flags);
// WM_MDITILE: a grid filling the area, the topmost window first. With
// MDITILE_VERTICAL the windows stand side by side in columns, with
// MDITILE_HORIZONTAL they lie one above the other in rows: for n windows
// there are n / k columns (rows) of k windows, k the whole square root of
// n, and the last one takes the windows left over.
bool tile(WindowId client, uint32_t flags);
// WM_MDIICONARRANGE: puts every icon back in its slot, in rows from the
// bottom left (an icon moved by hand too). True when there is an icon.
bool arrangeIcons(WindowId client);
// The part of the client area that the arrangements and the default place
// of a new child use: the client area above the rows of icons (the whole
// client area without icons; at least a smallest window's height).
Rect areaAboveIcons(WindowId client);
// The topmost child in the z-order (GetTopWindow of the client).
WindowId topChild(WindowId client);

// Whether the Command event chooses an entry of the window menu's list of
// children: its id lies in the entries' range, it comes from no
// accelerator, and when a menu tracking chose it, the item was the window
// menu's (an item of another menu may have the same id).
bool isListedCommand(WindowId client, const Event& e);
// DefFrameProc: window-menu commands activate their child, Size fills the
// frame's client area with the client, SetFocus goes to the client; the
// rest is the default handling.
intptr_t defFrameProc(Event& e, WindowId client);
// DefMDIChildProc: Close destroys the child through its client, a press
// activates it, the system commands close, maximise, restore and cycle
// (SC_NEXTWINDOW, SC_PREVWINDOW); the rest is the default handling.
intptr_t defChildProc(Event& e);
// TranslateMDISysAccel: Ctrl+F4 closes the active child, Ctrl+F6 and
// Ctrl+Shift+F6 cycle the children (as SysCommand sent to the active child).
// True when the key was taken.
bool translateSysAccel(WindowId client, const Event& e);

}  // namespace plat::mdi
