#include "Win/Framework/MonitorPlacement.h"

#include <algorithm>

#include "platform/app.h"
#include "platform/constants.h"
#include "platform/window.h"

namespace iw {

plat::Rect ScreenRect() {
    return plat::Rect{0, 0, plat::sysMetric(plat::SM_CXSCREEN), plat::sysMetric(plat::SM_CYSCREEN)};
}

plat::Rect GetWindowMonitorRect(plat::WindowId, bool workArea) {
    return workArea ? plat::workArea() : ScreenRect();
}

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

plat::Rect OuterRect(const plat::Rect& window, const plat::Rect& margins) {
    return {window.left - margins.left, window.top - margins.top, window.right + margins.right,
            window.bottom + margins.bottom};
}

void FitRectToArea(const plat::Rect& area, plat::Rect& rect) {
    rect.right = rect.left + std::min(std::max(rect.width(), 0), std::max(area.width(), 0));
    rect.bottom = rect.top + std::min(std::max(rect.height(), 0), std::max(area.height(), 0));
    ClampRectToArea(area, rect);
}

plat::Rect FitWindowToArea(const plat::Rect& area, const plat::Rect& window, const plat::Rect& margins) {
    plat::Rect outer = OuterRect(window, margins);
    FitRectToArea(area, outer);
    return {outer.left + margins.left, outer.top + margins.top, outer.right - margins.right,
            outer.bottom - margins.bottom};
}

void PlaceFrameInWorkArea(plat::WindowId frame) {
    if (!plat::isWindow(frame))
        return;
    const plat::Rect margins = plat::frameMargins(frame);
    plat::Rect outer = OuterRect(plat::windowRect(frame), margins);
    FitRectToArea(GetWindowMonitorRect(frame, true), outer);
    plat::placeFrame(frame, outer);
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
