/*
 * Maps, intersects and joins rectangles in 16-bit, 32-bit and double coordinates. The Rect16
 * functions cut coordinates to their signed low 16 bits with Low16, then use the same templates as
 * the 32-bit ones or go through Map16. Results are built completely before they are written, so
 * out may be one of the inputs.
 */
#include "print/RectHelpers.h"

#include <algorithm>
#include <utility>

namespace iw {

namespace {

// Sign-extends the low half: 0x0001FFFF gives -1 and 40000 gives -25536.
int16_t Low16(int32_t v) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xFFFFu));
}

int32_t Map16(int32_t v, int32_t srcOrigin, int32_t srcExtent, int32_t dstOrigin, int32_t dstExtent) {
    const int32_t s = Low16(srcExtent), d = Low16(dstExtent);
    // Guards the division below; a source without extent has no scale to apply.
    if (s == 0)
        return Low16(dstOrigin);
    // Products of 16-bit values fit 32 bits; half the source extent is
    // added before the division, which rounds to nearest.
    const int32_t num = (Low16(v) - Low16(srcOrigin)) * d;
    // Mapping 50 from an extent of 100 to one of 33 gives (1650 + 50) / 100 = 17, where plain
    // division would give 16.
    int32_t q = (num + s / 2) / s;
    q = std::min(q, 32767);
    // Adding the origin can leave the 16-bit range again, so the sum is clamped too: 32767 plus an
    // origin of 100 stays 32767.
    return static_cast<int16_t>(std::clamp(q + Low16(dstOrigin), -32768, 32767));
}

// Inputs are not normalised, unlike in Union, so an inverted one gives an empty result.
template <class R>
void Intersect(const R& a, const R& b, R* out) {
    R r;
    r.left = std::max(a.left, b.left);
    r.right = std::min(a.right, b.right);
    // Spans 0 to 10 and 20 to 30 give left 20 and right 10, so both become 10.
    if (r.left > r.right)
        r.left = r.right;
    r.top = std::max(a.top, b.top);
    r.bottom = std::min(a.bottom, b.bottom);
    if (r.top > r.bottom)
        r.top = r.bottom;
    *out = r;
}

template <class R>
R Normalised(R r) {
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
    return r;
}

// An empty rectangle still counts as a point: joining 0,0,0,0 with 10,10,20,20 gives 0,0,20,20.
template <class R>
R Union(R a, R b) {
    a = Normalised(a);
    b = Normalised(b);
    R r;
    r.left = std::min(a.left, b.left);
    r.top = std::min(a.top, b.top);
    r.right = std::max(a.right, b.right);
    r.bottom = std::max(a.bottom, b.bottom);
    return r;
}

}  // namespace

void MapRect16(const Rect16& rect, Rect16* out, const Rect16& source, const Rect16& destination) {
    const int32_t sw = Low16(source.right) - Low16(source.left), sh = Low16(source.bottom) - Low16(source.top);
    const int32_t dw = Low16(destination.right) - Low16(destination.left);
    const int32_t dh = Low16(destination.bottom) - Low16(destination.top);
    Rect16 r;
    r.left = Map16(rect.left, source.left, sw, destination.left, dw);
    r.right = Map16(rect.right, source.left, sw, destination.left, dw);
    r.top = Map16(rect.top, source.top, sh, destination.top, dh);
    r.bottom = Map16(rect.bottom, source.top, sh, destination.top, dh);
    *out = r;
}

void MapRectDouble(const RectD& rect, RectD* out, const RectD& source, const RectD& destination) {
    const double sw = source.right - source.left, sh = source.bottom - source.top;
    const double dw = destination.right - destination.left, dh = destination.bottom - destination.top;
    // An inverted destination mirrors: with source 0 to 10 and destination 10 to 0, 2 maps to 8.
    auto mx = [&](double v) { return sw == 0 ? destination.left : (v - source.left) * dw / sw + destination.left; };
    auto my = [&](double v) { return sh == 0 ? destination.top : (v - source.top) * dh / sh + destination.top; };
    RectD r{mx(rect.left), my(rect.top), mx(rect.right), my(rect.bottom)};
    *out = r;
}

void IntersectRect(const Rect16& a, const Rect16& b, Rect16* out) {
    Rect16 la{Low16(a.left), Low16(a.top), Low16(a.right), Low16(a.bottom)};
    Rect16 lb{Low16(b.left), Low16(b.top), Low16(b.right), Low16(b.bottom)};
    Intersect(la, lb, out);
}

void IntersectRect(const Rect32& a, const Rect32& b, Rect32* out) {
    Intersect(a, b, out);
}

void UnionRect16(const Rect16& a, const Rect16& b, Rect16* out) {
    Rect16 la{Low16(a.left), Low16(a.top), Low16(a.right), Low16(a.bottom)};
    Rect16 lb{Low16(b.left), Low16(b.top), Low16(b.right), Low16(b.bottom)};
    *out = Union(la, lb);
}

void UnionRect(const Rect32& a, const Rect32& b, Rect32* out) {
    *out = Union(a, b);
}

void RectToDouble(const Rect32& rect, RectD* out) {
    *out = RectD{static_cast<double>(rect.left), static_cast<double>(rect.top), static_cast<double>(rect.right),
                 static_cast<double>(rect.bottom)};
}

}  // namespace iw
