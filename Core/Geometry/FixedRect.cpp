/*
 * Rectangle arithmetic on fixed-point corners, plus a conversion from ink to RGB. Intersection and
 * union rely on FixedRectIsEmpty, which also rewrites an empty argument. A rectangle of zero width
 * can contain a point, since edges count as inside, yet still be empty.
 */
#include "Core/Geometry/FixedRect.h"

#include <algorithm>

namespace iw {

void FixedRectCenter(const FixedRect& rect, FixedPoint& out) {
    // Each value is halved first so that the sum cannot overflow.
    out.x = (rect.x1 >> 1) + (rect.x0 >> 1);
    // Halving first drops the low bits: edges 3 and 5 give 1 + 2 = 3, not 4.
    out.y = (rect.y1 >> 1) + (rect.y0 >> 1);
}

bool FixedRectContains(const FixedRect& rect, Fixed x, Fixed y) {
    return rect.x0 <= x && x <= rect.x1 && rect.y0 <= y && y <= rect.y1;
}

FixedRect& FixedRectFromPoints(FixedRect& out, Fixed xa, Fixed ya, Fixed xb, Fixed yb) {
    out = FixedRect{std::min(xa, xb), std::min(ya, yb), std::max(xa, xb), std::max(ya, yb)};
    return out;
}

bool FixedRectIsEmpty(FixedRect& rect) {
    if (rect.x0 >= rect.x1 || rect.y0 >= rect.y1) {
        rect = kEmptyFixedRect;
        return true;
    }
    return false;
}

FixedRect& FixedRectOffset(FixedRect& rect, Fixed dx, Fixed dy) {
    rect.x0 += dx;
    rect.x1 += dx;
    rect.y0 += dy;
    rect.y1 += dy;
    return rect;
}

bool FixedRectIntersect(const FixedRect& a, const FixedRect& b, FixedRect& out) {
    out = FixedRect{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
    // Rectangles that share only an edge leave zero width, so they do not intersect.
    return !FixedRectIsEmpty(out);
}

bool FixedRectContainsRect(const FixedRect& outer, const FixedRect& inner) {
    return inner.x0 >= outer.x0 && inner.x1 <= outer.x1 && inner.y0 >= outer.y0 && inner.y1 <= outer.y1;
}

void FixedRectUnion(FixedRect& a, FixedRect& b, FixedRect& out) {
    // Empty inputs are left out, or their zeros would stretch the union to the origin.
    if (FixedRectIsEmpty(a)) {
        out = b;
        return;
    }
    if (FixedRectIsEmpty(b)) {
        out = a;
        return;
    }
    out = FixedRect{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

void CMYKToRGB(const CMYKColor& cmyk, RGBColor16& rgb) {
    auto channel = [&](uint16_t ink) -> uint16_t {
        // Signed arithmetic lets heavy ink go below zero before clamping; no ink gives 65536,
        // which must be clamped to fit 16 bits.
        const int32_t v = 65536 - int32_t{ink} - int32_t{cmyk.black};
        if (v < 0) return 0;
        if (v >= 65536) return 65535;
        return static_cast<uint16_t>(v);
    };
    rgb.red = channel(cmyk.cyan);
    rgb.green = channel(cmyk.magenta);
    rgb.blue = channel(cmyk.yellow);
}

}  // namespace iw
