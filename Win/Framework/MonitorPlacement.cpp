/*
 * Places rectangles and windows relative to a monitor, using either its full rectangle or its work
 * area. The arithmetic sits in functions that take an area and a rectangle; the window functions
 * read the window's rectangle, pick a monitor, run that arithmetic and move the window. No state
 * is kept between calls, so monitors are queried afresh each time. Functions that move a window do
 * nothing when the handle is not a window.
 */
#include "Win/Framework/MonitorPlacement.h"

#include <algorithm>

#include "platform/app.h"
#include "platform/constants.h"
#include "platform/monitor.h"
#include "platform/window.h"

namespace iw {

plat::Rect ScreenRect() {
    // Takes the first monitor listed, so the list must not be empty.
    return plat::monitors().front().rect;
}

plat::Rect GetWindowMonitorRect(plat::WindowId window, bool workArea) {
    const plat::Monitor m = plat::monitorFromWindow(window);
    return workArea ? m.work : m.rect;
}

plat::Rect GetRectMonitorRect(const plat::Rect& rect, bool workArea) {
    const plat::Monitor m = plat::monitorFromRect(rect);
    return workArea ? m.work : m.rect;
}

namespace {

plat::Rect MonitorFor(plat::WindowId window, const plat::Rect& rect, bool workArea) {
    // A null or dead window is allowed here: the rectangle itself then picks the monitor.
    return window && plat::isWindow(window) ? GetWindowMonitorRect(window, workArea)
                                            : GetRectMonitorRect(rect, workArea);
}

void MoveKeepingSize(plat::WindowId window, const plat::Rect& r) {
    // Only the left and top of r take effect; size, stacking order and activation stay as they
    // are.
    plat::setPos(window, 0, r, plat::SWP_NOSIZE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
}

}  // namespace

void ClampRectToArea(const plat::Rect& area, plat::Rect& rect) {
    const int32_t w = rect.width(), h = rect.height();
    // The max is applied last, so a rectangle too wide for the area keeps its left edge visible
    // and overflows on the right. In an area from 0 to 1000, 900..1200 becomes 700..1000, while a
    // width of 1200 gives 0..1200.
    rect.left = std::max(area.left, std::min(rect.left, area.right - w));
    rect.top = std::max(area.top, std::min(rect.top, area.bottom - h));
    rect.right = rect.left + w;
    rect.bottom = rect.top + h;
}

void ClampRectToMonitor(plat::WindowId window, plat::Rect& rect, bool workArea) {
    ClampRectToArea(MonitorFor(window, rect, workArea), rect);
}

void CenterRectOnArea(const plat::Rect& area, plat::Rect& rect) {
    const int32_t w = rect.width(), h = rect.height();
    // An oversized rectangle overhangs both sides equally: width 1200 in 0..1000 starts at -100.
    rect.left = area.left + (area.width() - w) / 2;
    rect.top = area.top + (area.height() - h) / 2;
    rect.right = rect.left + w;
    rect.bottom = rect.top + h;
}

void CenterRectOnMonitor(plat::WindowId window, plat::Rect& rect, bool workArea) {
    CenterRectOnArea(MonitorFor(window, rect, workArea), rect);
}

void CenterWindowOnMonitor(plat::WindowId picker, plat::WindowId window, bool workArea) {
    if (!plat::isWindow(window))
        return;
    plat::Rect r = plat::windowRect(window);
    CenterRectOnMonitor(picker, r, workArea);
    MoveKeepingSize(window, r);
}

void ClampWindowToMonitor(plat::WindowId picker, plat::WindowId window, bool workArea) {
    if (!plat::isWindow(window))
        return;
    plat::Rect r = plat::windowRect(window);
    ClampRectToMonitor(picker, r, workArea);
    MoveKeepingSize(window, r);
}

plat::Rect OuterRect(const plat::Rect& window, const plat::Rect& margins) {
    return {window.left - margins.left, window.top - margins.top, window.right + margins.right,
            window.bottom + margins.bottom};
}

void FitRectToArea(const plat::Rect& area, plat::Rect& rect) {
    // Shrinks before clamping, so the result never overflows; negative sizes count as zero.
    rect.right = rect.left + std::min(std::max(rect.width(), 0), std::max(area.width(), 0));
    rect.bottom = rect.top + std::min(std::max(rect.height(), 0), std::max(area.height(), 0));
    ClampRectToArea(area, rect);
}

plat::Rect FitWindowToArea(const plat::Rect& area, const plat::Rect& window, const plat::Rect& margins) {
    plat::Rect outer = OuterRect(window, margins);
    // Fits the rectangle with its margins added, then takes them off again. With margins of 10, a
    // window at 8..1208 in 0..1000 comes back as 10..990.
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

plat::Rect FirstFrameRect(const plat::Rect& workArea) {
    const int32_t w = std::max(workArea.width(), 0), h = std::max(workArea.height(), 0);
    // Nine tenths of the area, multiplied in 64 bits to avoid overflow: 1920 by 1040 gives 1728 by
    // 936, offset by 96 and 52.
    const int32_t fw = int32_t(int64_t(w) * 9 / 10), fh = int32_t(int64_t(h) * 9 / 10);
    const int32_t left = workArea.left + (w - fw) / 2, top = workArea.top + (h - fh) / 2;
    return {left, top, left + fw, top + fh};
}

void PlaceFrameFirstTime(plat::WindowId frame) {
    if (!plat::isWindow(frame))
        return;
    plat::placeFrame(frame, FirstFrameRect(GetWindowMonitorRect(frame, true)));
}

bool IsRectOnScreen(const plat::Rect& rect) {
    if (rect.empty())
        return false;
    // Any overlap with one monitor is enough, even a single pixel.
    for (const plat::Monitor& m : plat::monitors())
        if (!plat::intersect(rect, m.rect).empty())
            return true;
    return false;
}

bool IsWindowOnScreen(plat::WindowId window) {
    return plat::isWindow(window) && IsRectOnScreen(plat::windowRect(window));
}

void EnsureWindowOnScreen(plat::WindowId window) {
    // A partly visible window is left where it is.
    if (!plat::isWindow(window) || IsWindowOnScreen(window))
        return;
    ClampWindowToMonitor(window, window, true);
}

}  // namespace iw
