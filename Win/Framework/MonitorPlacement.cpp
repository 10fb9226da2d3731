#include "Win/Framework/MonitorPlacement.h"

#include <algorithm>

#include "platform/app.h"
#include "platform/constants.h"
#include "platform/window.h"

namespace iw {

plat::Rect ScreenRect() {
    return plat::Rect{0, 0, plat::sysMetric(plat::SM_CXSCREEN), plat::sysMetric(plat::SM_CYSCREEN)};
}

plat::Rect GetWindowMonitorRect(plat::WindowId, bool) { return ScreenRect(); }

void ClampRectToArea(const plat::Rect& area, plat::Rect& rect) {
    const int32_t w = rect.width(), h = rect.height();
    rect.left = std::max(area.left, std::min(rect.left, area.right - w));
    rect.top = std::max(area.top, std::min(rect.top, area.bottom - h));
    rect.right = rect.left + w;
    rect.bottom = rect.top + h;
}

void ClampRectToMonitor(plat::WindowId window, plat::Rect& rect, bool workArea) {
    ClampRectToArea(GetWindowMonitorRect(window, workArea), rect);
}

void CenterRectOnArea(const plat::Rect& area, plat::Rect& rect) {
    const int32_t w = rect.width(), h = rect.height();
    rect.left = area.left + (area.width() - w) / 2;
    rect.top = area.top + (area.height() - h) / 2;
    rect.right = rect.left + w;
    rect.bottom = rect.top + h;
}

void CenterRectOnMonitor(plat::WindowId window, plat::Rect& rect, bool workArea) {
    CenterRectOnArea(GetWindowMonitorRect(window, workArea), rect);
}

bool IsRectOnScreen(const plat::Rect& rect) {
    const plat::Rect screen = ScreenRect();
    return rect.left < screen.right && rect.right > screen.left && rect.top < screen.bottom &&
           rect.bottom > screen.top && rect.left < rect.right && rect.top < rect.bottom;
}

bool IsWindowOnScreen(plat::WindowId window) {
    return plat::isWindow(window) && IsRectOnScreen(plat::windowRect(window));
}

void EnsureWindowOnScreen(plat::WindowId window) {
    if (!plat::isWindow(window) || IsWindowOnScreen(window))
        return;
    plat::Rect r = plat::windowRect(window);
    ClampRectToMonitor(window, r, true);
    plat::setPos(window, 0, r, plat::SWP_NOSIZE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
}

}  // namespace iw
