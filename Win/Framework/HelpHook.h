#pragma once
// The context-help hook that every window procedure of the program passes
// its events to first (HelpHookMessage): help mode (Shift+F1, the help
// commands, F1 held on a menu item) with its cursor and the help of the
// command or window chosen in it, F1 for the help of the window, and the
// conventions all the program's windows share: the application's window
// list (registration, activations), Ctrl+Tab and the next/previous-window
// commands, the mouse leaving a framework window, a drag released over
// another window, and the idle pass under modal dialogs.

#include <cstdint>

#include "platform/event.h"

namespace iw {

// Posted to activate the next application window (wparam nonzero) or the
// previous one (wparam 0).
inline constexpr uint32_t kNextAppWindowMessage = 32778;

// True when the event was consumed: the procedure stops there. `dialog`
// is set for dialog procedures.
bool HelpHookMessage(plat::Event& e, bool dialog);

// The idle step of a modal dialog's loop, which holds the main loop (and so
// its idle step) while it runs: when the application's idle pass was asked
// for and no mouse drag is tracked, the pass runs now (pending errors shown,
// the document changes published, the views drawing what changed), so that
// what the dialog applied shows at once. The menus' states and the
// toolbars are left to the main loop. True when the pass ran.
bool RunModalIdlePass();

}  // namespace iw
