#pragma once
// The rectangle of the whole program: bounding boxes, damage areas, page and
// clip rectangles. Minimum corner first; edges belong to the rectangle.

#include <cstdint>

#include "Core/Math/FixedMath.h"

namespace iw {

struct FixedRect {
    Fixed x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // min x, min y, max x, max y
};

// The canonical empty rectangle: all zeros.
inline constexpr FixedRect kEmptyFixedRect{};

void FixedRectCenter(const FixedRect& rect, FixedPoint& out);
bool FixedRectContains(const FixedRect& rect, Fixed x, Fixed y);
FixedRect& FixedRectFromPoints(FixedRect& out, Fixed xa, Fixed ya, Fixed xb, Fixed yb);
// True when x0 >= x1 or y0 >= y1; an empty rectangle is then reset to zeros.
bool FixedRectIsEmpty(FixedRect& rect);
FixedRect& FixedRectOffset(FixedRect& rect, Fixed dx, Fixed dy);
// False, with out reset to zeros, when the overlap is empty.
bool FixedRectIntersect(const FixedRect& a, const FixedRect& b, FixedRect& out);
bool FixedRectContainsRect(const FixedRect& outer, const FixedRect& inner);
// An empty a (reset to zeros) gives b unchanged; an empty b (reset) gives a.
// out may be a or b.
void FixedRectUnion(FixedRect& a, FixedRect& b, FixedRect& out);
// rect widened to hold p (edges included; no empty test).
inline void FixedRectExtend(FixedRect& rect, const FixedPoint& p) {
    if (p.x < rect.x0) rect.x0 = p.x;
    if (p.y < rect.y0) rect.y0 = p.y;
    if (p.x > rect.x1) rect.x1 = p.x;
    if (p.y > rect.y1) rect.y1 = p.y;
}

// 16-bit components, 65535 = 100 %.
struct CMYKColor {
    uint16_t cyan = 0, magenta = 0, yellow = 0, black = 0;
};
struct RGBColor16 {
    uint16_t red = 0, green = 0, blue = 0;
};
// Each channel is 65536 - ink - black, clamped to 0..65535.
void CMYKToRGB(const CMYKColor& cmyk, RGBColor16& rgb);

}  // namespace iw
