#pragma once
// MCanvas: the drawing surface of one view or window: the window whose client
// area it draws on and the mapping from document coordinates to the window's
// view coordinates (16.16 pixels, y up from the bottom of the client area):
// the origin shown at the lower-left corner of the bounds, the scale, the
// bounds and the visible part. A view's canvas is a clone of its window's.
//
// This is the part of the canvas that views and windows use: mapping and
// invalidation. Drawing through the port (pens, brushes, device contexts,
// blits) comes with the drawing port.

#include <cstdint>

#include "Core/Object/ClassIds.h"
#include "Core/Object/Object.h"
#include "Core/Other/FixedRect.h"
#include "platform/base.h"

namespace iw {

class MCanvas : public Object {
    IW_OBJECT_CLASS(MCanvas, classid::kMCanvas)
    IW_CLONEABLE(MCanvas)
public:
    MCanvas() = default;

    // Second-phase initialisation for a window (or none): origin (0, 0),
    // scale 1.0, bounds and visible the whole client area.
    virtual void InitForWindow(int32_t classId, plat::WindowId window);
    virtual void GetMapping(FixedPoint* origin, FixedPoint* scale, FixedRect* bounds, FixedRect* visible) const;
    virtual void SetMapping(Fixed originX, Fixed originY, Fixed scaleX, Fixed scaleY, const FixedRect& bounds,
                            const FixedRect& visible);
    // Invalidates the part of the area (view coordinates) that is visible;
    // false when nothing of it is.
    virtual bool InvalidateArea(const FixedRect& area);
    virtual void GetVisibleRect(FixedRect* out) const { *out = visible_; }
    virtual plat::WindowId GetHWND() const { return window_; }

protected:
    MCanvas(const MCanvas& other) = default;

private:
    FixedRect bounds_;
    FixedRect visible_;
    FixedPoint origin_{0, 0};
    FixedPoint scale_{kFixedOne, kFixedOne};
    plat::WindowId window_ = 0;
};

// A canvas for the window (or none); -108 when it cannot be made.
MCanvas* NewMCanvas(plat::WindowId window);

}  // namespace iw
