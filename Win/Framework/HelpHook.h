#pragma once
// The context-help hook that every window procedure of the program passes
// its events to first (HelpHookMessage): help mode (Shift+F1, the help
// commands, F1 held on a menu item) with its cursor and the help of the
// command or window chosen in it, F1 for the help of the window, and the
// conventions all the program's windows share: the application's window
// list (registration, activations), Ctrl+Tab and the next/previous-window
// commands, the mouse leaving a framework window, a drag released over
// another window, and the idle update under the frame's modal dialogs.

#include <cstdint>

#include "platform/event.h"

namespace iw {

// Posted to activate the next application window (wparam nonzero) or the
// previous one (wparam 0).
inline constexpr uint32_t kNextAppWindowMessage = 32778;

// True when the event was consumed: the procedure stops there. `dialog`
// is set for dialog procedures.
bool HelpHookMessage(plat::Event& e, bool dialog);

}  // namespace iw
