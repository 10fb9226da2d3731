#pragma once
// The context-help hook that every window procedure of the program passes
// its events to first (HelpHookMessage). Until context help comes with the
// help system, it carries only the keyboard conventions of all the
// program's windows that the hook also serves: the application's window
// list (registration, activations) and Ctrl+Tab between windows. The help
// map, help mode, F1 and the help cursor come with the help system.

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
