#include "Core/Render/UserInterrupt.h"

#include "Core/Object/Runtime.h"

namespace iw {

namespace user_interrupt_detail {

struct InterruptState : RuntimeState {
    UserInterruptCheck check = nullptr;
};

}  // namespace user_interrupt_detail

void SetUserInterruptCheck(UserInterruptCheck check) {
    Runtime::Get().State<user_interrupt_detail::InterruptState>().check = check;
}

bool UserInterruptRequested() {
    auto* state = Runtime::Get().StateIfPresent<user_interrupt_detail::InterruptState>();
    return state && state->check && state->check();
}

}  // namespace iw
