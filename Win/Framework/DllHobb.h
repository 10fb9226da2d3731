#pragma once
// The window class "DLLHOBB", registered by the entry for the whole process.
// The program makes no window of it; dialog templates and the other modules
// of the process name it as a control class. Its procedure hands input on to
// the parent window: Return becomes the OK command (id 1), mouse messages
// and a set of private messages are posted to the parent as they came,
// 32770 is sent and waited for; then every message gets the default
// handling. An error inside the procedure answers 0.

#include <cstdint>

namespace plat {
struct Event;
}

namespace iw {

inline constexpr char kDllHobbClass[] = "DLLHOBB";
inline constexpr int kDllHobbExtraBytes = 16;

// -108 when the class cannot be registered.
void RegisterDllHobbClass();
intptr_t DllHobbWndProc(plat::Event& e);

}  // namespace iw
