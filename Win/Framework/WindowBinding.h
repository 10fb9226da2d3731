#pragma once
// The binding of platform windows to framework objects, the two window
// procedures through which the frame's and every MWindow's messages enter the
// framework, the conversions between client pixels and framework coordinates
// (16.16, measured from the left and upwards from the bottom of the client
// area), the activation of an MWindow and the re-sending of the modifier
// keys to the active target.
//
// An ExceptionRec never leaves a window procedure: the frame procedure beeps
// and answers the default frame handling, MWindowWndProc beeps and answers 0.

#include <cstdint>

#include "Core/Geometry/FixedRect.h"
#include "platform/base.h"

namespace plat {
struct Event;
class Region;
}  // namespace plat

namespace iw {

class MApp;
class MRespond;
class MWindow;
class Object;

// The property of a framework window that holds its object (not retained).
inline constexpr char kWindowObjectProperty[] = "loword";

bool SetWindowObject(plat::WindowId window, Object* object);
void ClearWindowObject(plat::WindowId window);
// Null for 0 or a dead window.
Object* GetWindowObject(plat::WindowId window);
MRespond* GetWindowResponder(plat::WindowId window);
// Destroys a document window through the client window (when both live).
void DestroyMDIChild(plat::WindowId child);

FixedPoint WindowPointToFixed(int32_t x, int32_t y, plat::WindowId window);
FixedPoint IntPointToFixed(int32_t x, int32_t y);
// left, top, right, bottom with top the upper edge in y-up units.
FixedRect& IntRectToFixed(int32_t left, int32_t top, int32_t right, int32_t bottom, FixedRect& out);
// Nearest whole numbers, 16-bit.
plat::Point& FixedPointToInt(const FixedPoint& p, plat::Point& out);
// Nearest whole numbers; top <= bottom always.
plat::Rect& FixedRectToIntRect(const FixedRect& r, plat::Rect& out);

void ActivateMWindow(MWindow* window);
// Tells the active window's target when the modifier word changed.
void NotifyModifiersChanged();

// Whether a key goes to the text field holding the focus before the frame's
// accelerators see it: Ctrl with A, C, V, X or Z (select all, copy, paste,
// cut, undo) edits the field's text, not the document, while a field (a
// panel's or a toolbar's) has the focus. A field that keeps another
// control-key shortcut for itself (the text editor window's Ctrl+B) answers
// the key's dialog code with kFieldKeepsShortcut as well.
inline constexpr intptr_t kFieldKeepsShortcut = 0x10000;
bool FocusedFieldTakesKey(plat::WindowId focus, uint32_t vk, bool ctrl, bool shift, bool alt);
// -108 when either region is missing.
void CheckRegionPair(const plat::Region* a, const plat::Region* b);

// The frame class's procedure: messages before the aide is known go to the
// default frame handling; the aide comes from the NcCreate's parameter.
intptr_t MDIFrameWndProc(plat::Event& e);
// The procedure of "MDOCUMENT" windows.
intptr_t MWindowWndProc(plat::Event& e);

// The application aide the frame procedure serves, the client window, and
// the last modifier word sent (process state shared with MWindow and MApp).
MApp* GetFrameAide();
void SetFrameAide(MApp* aide);
plat::WindowId GetMDIClientWindow();
void SetMDIClientWindow(plat::WindowId client);

}  // namespace iw
