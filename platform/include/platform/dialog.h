// Dialogs built from templates (resources.h: DlgTemplate), modal and
// modeless, their keyboard navigation and the helpers that read and write
// their items.
//
// Template units: 4 x 8 dialog units are 6 x 13 pixels, whatever the font
// (MulDiv rounding: x, y, cx, cy 7, 7, 186, 50 give 11, 11, 279, 81). The
// template's rectangle is the client area. A dialog's window is of the
// template's class, or of "#32770"; its items are made in template order,
// which is their z-order and tab order, visible child windows as a resource
// compiler makes them (a procedure hides what should not show), each given
// the dialog font (SetFont). Owner-drawn items ask for their sizes (MeasureItem) as they are
// made; InitDialog comes once every item exists.
//
// The dialog procedure is called by defDlgProc for every event after
// creation. It answers non-zero when it handled the event; the event's
// result is then the one set with setDlgResult (DWL_MSGRESULT), except for
// InitDialog and CtlColor, whose result is the answer itself. What it does
// not handle gets the dialog's default handling.
#pragma once

#include "platform/base.h"
#include "platform/event.h"
#include "platform/resources.h"
#include "platform/window.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// The class of dialogs whose template names none.
inline constexpr const char* kDialogClass = "#32770";
// Pixels per 4 horizontal and per 8 vertical dialog units.
inline constexpr int32_t kDialogBaseX = 6;
inline constexpr int32_t kDialogBaseY = 13;

// MulDiv: a * b / c rounded half away from zero; -1 when c is 0 or the
// result does not fit.
int32_t mulDiv(int32_t a, int32_t b, int32_t c);
// MapDialogRect: a rectangle in dialog units as pixels.
Rect dialogUnitsToPixels(const Rect& dlu);

// CreateDialogIndirectParam: a modeless dialog (shown when its style has
// WS_VISIBLE). When InitDialog answers non-zero the first tab stop gets the
// focus; otherwise the focus stays where the procedure put it. 0 when the
// class of the dialog or of an item is unknown, or an item cannot be made
// (nothing is left then).
WindowId createDialog(const DlgTemplate& tmpl, WindowId parent, WndProc dialogProc, intptr_t param);
// DialogBoxIndirectParam: runs the dialog modally and answers what
// endDialog gave, -1 when it could not be made. The owner's top-level
// window is disabled for the run and enabled again before the dialog is
// destroyed; a dialog ended during InitDialog is never shown. While the
// run waits for events its owner gets EnterIdle (MSGF_DIALOGBOX) once each
// time the queue empties, unless the style has DS_NOIDLEMSG. Every event of
// the run passes the message filters (MSGF_DIALOGBOX) and isDialogEvent.
// Quit ends the run and is posted again. Runs nest.
intptr_t dialogBox(const DlgTemplate& tmpl, WindowId owner, WndProc dialogProc, intptr_t param);
// EndDialog: a modal run ends with the result; the owner is enabled and the
// dialog hidden at once. False for a window that is not a dialog.
bool endDialog(WindowId dialog, intptr_t result);
// DWL_MSGRESULT: what an event the dialog procedure handled answers (a sent
// Notify, SetCursor ...).
bool setDlgResult(WindowId dialog, intptr_t result);
intptr_t dlgResult(WindowId dialog);
// DefDlgProc: the dialog procedure, then the default handling of dialogs.
// Classes of dialog windows call it for the events they do not handle.
intptr_t defDlgProc(Event& e);
bool isDialog(WindowId w);

// IsDialogMessage: when the event is for the dialog or one of its items,
// handles the dialog keys and dispatches the event (translating keys), and
// answers true; otherwise false and nothing happens. The focused item's
// GetDlgCode decides which keys it keeps. Dialog keys: Tab and Shift+Tab
// move over the enabled, visible tab stops; arrows move within a group
// (clicking automatic radio buttons); Return sends Command with the focused
// push button's id, else the default id, else IDOK; Esc sends Command
// IDCANCEL, with or without such an item; Alt+mnemonic (or the mnemonic
// alone when the focus does not want characters) clicks a button or focuses
// the item after a label. Message filters see every event first
// (MSGF_DIALOGBOX); one they swallow counts as handled.
bool isDialogEvent(WindowId dialog, Event& e);

// GetNextDlgTabItem and GetNextDlgGroupItem: the next (or previous) enabled,
// visible item after `from` (0 or the dialog itself: from the start), also
// within items with WS_EX_CONTROLPARENT; `from` itself when it is the only
// one, 0 when there is none.
WindowId nextTabStop(WindowId dialog, WindowId from, bool previous);
WindowId nextGroupItem(WindowId dialog, WindowId from, bool previous);
// WM_NEXTDLGCTL: focuses the next (previous) tab stop, or the item given.
bool nextDlgCtl(WindowId dialog, bool previous);
bool gotoDlgCtl(WindowId dialog, WindowId item);
// DM_SETDEFID and DM_GETDEFID (0 when none).
bool setDefId(WindowId dialog, uint32_t id);
uint32_t defId(WindowId dialog);

// ---- items ----

WindowId dlgItem(WindowId dialog, uint32_t id);
intptr_t sendDlgItem(WindowId dialog, uint32_t id, Ev kind, uint32_t code, uintptr_t wparam, intptr_t lparam);
bool setDlgItemText(WindowId dialog, uint32_t id, std::string_view text);
std::string dlgItemText(WindowId dialog, uint32_t id);
bool setDlgItemInt(WindowId dialog, uint32_t id, int32_t value, bool isSigned);
// GetDlgItemInt: the item's text as a number (leading blanks skipped);
// ok tells whether it was one.
int32_t dlgItemInt(WindowId dialog, uint32_t id, bool* ok, bool isSigned);
bool checkDlgButton(WindowId dialog, uint32_t id, uint32_t state);  // BST_
uint32_t isDlgButtonChecked(WindowId dialog, uint32_t id);
// CheckRadioButton: checks `check` and unchecks the other buttons first..last.
bool checkRadioButton(WindowId dialog, uint32_t first, uint32_t last, uint32_t check);

}  // namespace plat
