/*
 * Counts the calls of the two panel hooks in state kept by the runtime, and judges from a window's
 * handle, its role and its style whether it may be maximised. The hooks write the counts;
 * PanelHookCalls hands out a copy, so a caller cannot change them.
 */
#include "Win/Framework/WindowStateHelpers.h"

#include "Core/Object/Runtime.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/WindowBinding.h"
#include "platform/constants.h"
#include "platform/window.h"

namespace iw {

namespace statehelpers_detail {

struct HookState : RuntimeState {
    PanelHookCounts counts;
};
PanelHookCounts& Counts() {
    return Runtime::Get().State<HookState>().counts;
}

}  // namespace statehelpers_detail

void PanelMaximizeHook(plat::WindowId window, plat::Rect*, bool) {
    ++statehelpers_detail::Counts().maximize;
    statehelpers_detail::Counts().lastWindow = window;
}

void PanelMinimizeHook(plat::WindowId window, plat::Rect*, bool) {
    ++statehelpers_detail::Counts().minimize;
    statehelpers_detail::Counts().lastWindow = window;
}

PanelHookCounts PanelHookCalls() {
    return statehelpers_detail::Counts();
}

bool CanMaximizeWindow(plat::WindowId window) {
    if (!window || !plat::isWindow(window))
        return false;
    // Without an aide there is no frame to compare with, and the style alone decides.
    if (MApp* app = GetFrameAide(); app && app->GetFrameWindow() == window)
        return false;
    return (static_cast<uint32_t>(plat::windowLong(window, plat::GWL_STYLE)) & plat::WS_MAXIMIZEBOX) != 0;
}

}  // namespace iw
