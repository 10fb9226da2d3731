#include "Win/Framework/DialogPositions.h"

#include <cstdint>

#include "Win/Framework/MApp.h"
#include "Win/Framework/MonitorPlacement.h"
#include "Win/Framework/UISettings.h"
#include "platform/constants.h"
#include "platform/window.h"

namespace iw {

void RestoreWindowPos(plat::WindowId window, std::string_view name) {
    int32_t x = 0, y = 0;
    bool stored = false;
    {
        int32_t sx = INT32_MIN, sy = INT32_MIN;
        stored = LoadSettingPosition(name, sx, sy) && sx != INT32_MIN && sy != INT32_MIN;
        x = sx;
        y = sy;
    }
    if (stored) {
        const plat::Rect r = plat::windowRect(window);
        const plat::Rect moved{x, y, x + r.width(), y + r.height()};
        if (IsRectOnScreen(moved)) {
            plat::setPos(window, 0, moved, plat::SWP_NOSIZE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
            return;
        }
    }
    CenterWindowOnFrame(window);
}

void SaveWindowPos(plat::WindowId window, std::string_view name) {
    if (!plat::isWindow(window))
        return;
    const plat::Rect r = plat::windowRect(window);
    SaveSettingPosition(name, r.left, r.top);
}

void CenterWindowOnFrame(plat::WindowId window) {
    if (!plat::isWindow(window))
        return;
    MApp* aide = GetCurrentAide();
    const plat::WindowId frame = aide ? aide->GetFrameWindow() : 0;
    plat::Rect r = plat::windowRect(window);
    const plat::Rect around = frame && plat::isWindow(frame) ? plat::windowRect(frame) : ScreenRect();
    const int32_t w = r.width(), h = r.height();
    r.left = around.left + (around.width() - w) / 2;
    r.top = around.top + (around.height() - h) / 2;
    r.right = r.left + w;
    r.bottom = r.top + h;
    ClampRectToMonitor(0, r, true);
    plat::setPos(window, 0, r, plat::SWP_NOSIZE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
}

}  // namespace iw
