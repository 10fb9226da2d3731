#include "Win/Framework/WindowStateHelpers.h"

#include "Win/Framework/MApp.h"
#include "platform/constants.h"
#include "platform/window.h"

namespace iw {

void PanelMaximizeHook(plat::WindowId, plat::Rect*, bool) {}

void PanelMinimizeHook(plat::WindowId, plat::Rect*, bool) {}

bool CanMaximizeWindow(plat::WindowId window) {
    if (!window || !plat::isWindow(window))
        return false;
    if (MApp* app = GetCurrentAide(); app && app->GetFrameWindow() == window)
        return false;
    return (static_cast<uint32_t>(plat::windowLong(window, plat::GWL_STYLE)) & plat::WS_MAXIMIZEBOX) != 0;
}

void HandleHolder::Reset(Handle handle) {
    if (handle == handle_)
        return;
    Free();
    handle_ = handle;
}

void HandleHolder::Free() {
    if (!handle_)
        return;
    if (HandleIsLocked(handle_))
        HandleUnlock(handle_);
    if (HandleIsDereferenced(handle_))
        HandleRelease(handle_);
    HandleDispose(handle_);
    handle_ = nullptr;
}

}  // namespace iw
