#pragma once
// The application's own list of the top-level windows the user works with:
// floating panels, modeless dialogs and toolbars (kind 1) and document
// windows (kind 2). It is a ring with a current entry, inserted into after
// the current entry and moved along by activations; Ctrl+Tab and
// Ctrl+Shift+Tab cycle the active window through it.
//
// Windows are listed only while the application has its frame window and
// MDI client; every call on a window that is gone does nothing.
//
// While a modal dialog runs, the frame and every listed panel, dialog and
// toolbar are disabled (ModalDisableWindows), and exactly those that were
// disabled for it are enabled again when it ends, so that nested dialogs
// give back the state their caller saw.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/base.h"

namespace iw {

inline constexpr int32_t kAppWindowNotListed = 0, kAppWindowPanel = 1, kAppWindowDocument = 2;
// The direction of ActivateNextAppWindow that moves forward; any other moves
// backward.
inline constexpr int32_t kNextAppWindowForward = 2, kNextAppWindowBackward = 3;

// The window's kind: 1 for a toolbar (class "Class_ToolBar", any case) or a
// window whose parent or owner is the frame, 2 for a window whose parent,
// or parent's parent, is the MDI client, else 0.
int32_t ClassifyAppWindow(plat::WindowId window);
// Lists the window right after the current entry (it becomes the only one
// in an empty list); a listed window stays where it is. The window's kind;
// 0 (not listed) for windows of kind 0.
int32_t RegisterAppDialog(plat::WindowId window);
// Takes the window out; the entry after it becomes current.
void UnregisterAppDialog(plat::WindowId window);
bool IsAppDialog(plat::WindowId window);
// An activated listed window becomes current. A current panel that loses
// the activation is remembered, so that the next cycling goes back to it.
void NoteAppWindowActivation(plat::WindowId window, bool active);
// Activates the next (kNextAppWindowForward) or previous listed window that
// is visible: the remembered panel first, when it is visible. A panel is
// activated itself; a document window through the frame and the MDI
// client. Nothing happens with an empty list or when no listed window is
// visible.
void ActivateNextAppWindow(int32_t direction);

// One listed window: its kind and its neighbours in the ring.
struct AppWindowNode {
    plat::WindowId window = 0;
    int32_t kind = kAppWindowNotListed;
    plat::WindowId next = 0;
    plat::WindowId previous = 0;
};
// The window's entry (false when it is not listed).
bool FindAppWindowNode(plat::WindowId window, AppWindowNode* node);
// The listed windows in ring order from the current one.
std::vector<plat::WindowId> ListedAppWindows();

// Repaints every listed panel, dialog and toolbar now, starting at the
// current entry, and unlists those whose window is gone; with an empty list
// the frame is repainted instead.
void RefreshAppDialogs();

// Whether a screen point lies over a listed document window: true with an
// empty list and while a view tracks the mouse (a drag across windows);
// false while the frame is minimised.
bool IsPointOverDocumentWindow(plat::Point screen);

// With disable set: disables the frame (when enabled) and every listed
// panel, dialog and toolbar that exists, is enabled and is not the dialog
// itself, and records them with the dialog as one set. With it clear: drops
// the last set's dialog and enables again each of its windows still alive.
// Nothing happens with an empty list; without force, nothing is disabled for
// a dialog that is missing or no longer a window.
void ModalDisableWindows(plat::WindowId dialog, bool disable, bool force = false);
// How many sets are recorded (dialogs running one inside the other).
size_t ModalDisableDepth();
// Told after ModalDisableWindows recorded a set (begins true: the windows
// are disabled) and after it gave one back (false), and around every
// RunResourceDialog (dialog 0), so that the colour panels can stay usable
// while a modal dialog runs. Every begin is followed by its end. One
// observer; null removes it.
using ModalRunObserver = void (*)(plat::WindowId dialog, bool begins);
void SetModalRunObserver(ModalRunObserver observer);
// Tells the observer, when there is one.
void NoteModalRun(plat::WindowId dialog, bool begins);

}  // namespace iw
