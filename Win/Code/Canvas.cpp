/*
 * Holds a window's mapping and turns areas in view coordinates into pixel rectangles to repaint.
 * InitForWindow sets the mapping through SetMapping, and InvalidateArea uses its visible part as
 * the clip.
 */
#include "Win/Code/Canvas.h"

#include <algorithm>

#include "platform/window.h"

namespace iw {

IW_REGISTER_CLASS(MCanvas);

void MCanvas::InitForWindow(int32_t classId, plat::WindowId window) {
    Init(classId);
    window_ = window;
    // No window, or one that no longer exists, gives an empty client area.
    plat::Rect client = plat::isWindow(window) ? plat::clientRect(window) : plat::Rect{};
    FixedRect all{0, 0, client.width() * kFixedOne, client.height() * kFixedOne};
    SetMapping(0, 0, kFixedOne, kFixedOne, all, all);
}

void MCanvas::GetMapping(FixedPoint* origin, FixedPoint* scale, FixedRect* bounds, FixedRect* visible) const {
    if (origin)
        *origin = origin_;
    if (scale)
        *scale = scale_;
    if (bounds)
        *bounds = bounds_;
    if (visible)
        *visible = visible_;
}

void MCanvas::SetMapping(Fixed originX, Fixed originY, Fixed scaleX, Fixed scaleY, const FixedRect& bounds,
                         const FixedRect& visible) {
    origin_ = {originX, originY};
    scale_ = {scaleX, scaleY};
    bounds_ = bounds;
    visible_ = visible;
}

bool MCanvas::InvalidateArea(const FixedRect& area) {
    FixedRect part;
    if (!FixedRectIntersect(area, visible_, part) || !plat::isWindow(window_))
        return false;
    // View coordinates run up from the bottom of the client area.
    int32_t height = plat::clientRect(window_).height();
    // In a client area 600 high, y from 100 to 200 becomes top 400 and bottom 500.
    plat::Rect r{FixedToInt(part.x0), height - FixedToInt(part.y1), FixedToInt(part.x1), height - FixedToInt(part.y0)};
    // An area thinner than a pixel can have equal edges after conversion; widening it to one pixel
    // keeps the rectangle from being empty.
    r.right = std::max(r.right, r.left + 1);
    r.bottom = std::max(r.bottom, r.top + 1);
    plat::invalidate(window_, &r, false);
    return true;
}

MCanvas* NewMCanvas(plat::WindowId window) {
    return NewObjectWith<MCanvas>([window](MCanvas& c) { c.InitForWindow(MCanvas::kClassId, window); });
}

}  // namespace iw
