/*
 * Builds, combines and inverts 16.16 affine matrices, maps points and rectangles through them, and
 * copies pixels along step tables. Points go through MapFixed, which truncates each product
 * separately before adding the translation; the bounds routines map four corners that way and take
 * their extremes. Inversion and rectangle fitting work in double and return to fixed point through
 * TruncateToInt, which clamps without raising the maths library's overflow flag. The gathering
 * loops use no matrix: their caller supplies the steps.
 */
#include "Core/Math/FixedAffine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace iw {

namespace {

// Clamping comes before the cast because converting an out-of-range double to an integer is
// undefined in C++; NaN passes through a clamp unchanged, so it is turned into 0 first.
int32_t TruncateToInt(double v) {
    if (!(v == v))
        return 0;
    return static_cast<int32_t>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

AffinePoint MapFixed(const FixedAffine& m, int32_t x, int32_t y) {
    return {FixedMulFloat(x, m.a) + FixedMulFloat(y, m.c) + m.tx, FixedMulFloat(x, m.b) + FixedMulFloat(y, m.d) + m.ty};
}

}  // namespace

// Truncation makes this differ from FixedMul: raw -1 times 0.5 is -0.5, which gives 0 here and -1
// there.
Fixed FixedMulFloat(Fixed x, Fixed y) {
    if (x == 0 || y == 0)
        return 0;
    return TruncateToInt(static_cast<double>(x) * static_cast<double>(y) / 65536.0);
}

void FixedAffineIdentity(FixedAffine* m) { *m = {kFixedOne, 0, 0, kFixedOne, 0, 0}; }

void FixedAffineCopy(const FixedAffine& source, FixedAffine* destination) { *destination = source; }

void FixedAffineConcat(const FixedAffine& m1, const FixedAffine& m2, FixedAffine* out) {
    // The copies let out be the same object as either input.
    const FixedAffine p = m1, q = m2;
    *out = {FixedMulFloat(p.a, q.a) + FixedMulFloat(p.b, q.c),
            FixedMulFloat(p.a, q.b) + FixedMulFloat(p.b, q.d),
            FixedMulFloat(p.c, q.a) + FixedMulFloat(p.d, q.c),
            FixedMulFloat(p.c, q.b) + FixedMulFloat(p.d, q.d),
            FixedMulFloat(p.tx, q.a) + FixedMulFloat(p.ty, q.c) + q.tx,
            FixedMulFloat(p.tx, q.b) + FixedMulFloat(p.ty, q.d) + q.ty};
}

void FixedAffineTranslate(Fixed dx, Fixed dy, FixedAffine* m) {
    m->tx += dx;
    m->ty += dy;
}

// The translation is derived from the unrounded inverse coefficients, and truncation happens once
// at the end. A scale of 2 with tx 10 has determinant 4 and becomes a scale of 0.5 with tx -(10 x
// 0.5) = -5, so 3 maps to 16 and back to 3.
void FixedAffineInvert(FixedAffine* m) {
    const double a = m->a / 65536.0, b = m->b / 65536.0, c = m->c / 65536.0, d = m->d / 65536.0;
    const double tx = m->tx / 65536.0, ty = m->ty / 65536.0;
    const double det = d * a - c * b;
    if (det == 0)
        return;
    const double a2 = d / det, b2 = -b / det, c2 = -c / det, d2 = a / det;
    const double tx2 = -(tx * a2 + ty * c2), ty2 = -(tx * b2 + ty * d2);
    *m = {TruncateToInt(a2 * 65536.0),  TruncateToInt(b2 * 65536.0),  TruncateToInt(c2 * 65536.0),
          TruncateToInt(d2 * 65536.0),  TruncateToInt(tx2 * 65536.0), TruncateToInt(ty2 * 65536.0)};
}

void FixedAffineFromRects(const AffineIntRect& source, const AffineIntRect& destination, FixedAffine* out) {
    const auto extent = [](int32_t from, int32_t to) {
        // The cast keeps the low 16 bits, so a right edge left of the left edge yields a large
        // positive extent, not a mirrored scale.
        const auto difference = static_cast<uint16_t>(to - from);
        return difference == 0 ? 16.0 : static_cast<double>(difference);
    };
    const double sx = extent(destination.left, destination.right) / extent(source.left, source.right);
    const double sy = extent(destination.top, destination.bottom) / extent(source.top, source.bottom);
    // The scales are truncated before the translation is computed from them, so source.left and
    // source.top land exactly on the destination's corner. Source 10..110 onto destination 50..250
    // gives a = 2.0 and tx = 50 - 20 = 30, taking 10 to 50 and 110 to 250.
    const Fixed a = TruncateToInt(sx * 65536.0);
    const Fixed d = TruncateToInt(sy * 65536.0);
    *out = {a,
            0,
            0,
            d,
            static_cast<int32_t>(static_cast<uint32_t>(destination.left) << 16) -
                FixedMulFloat(static_cast<int32_t>(static_cast<uint32_t>(source.left) << 16), a),
            static_cast<int32_t>(static_cast<uint32_t>(destination.top) << 16) -
                FixedMulFloat(static_cast<int32_t>(static_cast<uint32_t>(source.top) << 16), d)};
}

int32_t FixedAxisLength(int32_t u, int32_t v) {
    return TruncateToInt(std::sqrt(static_cast<double>(u) * u + static_cast<double>(v) * v));
}

// (a, b) and (c, d) are the images of the unit x and y vectors. Their lengths are never negative,
// so rotation and mirroring leave the size alone: a quarter turn has a = 0, b = 1.0 and length
// 1.0.
void FixedAffineScaleRect(AffineFixedRect* rect, const FixedAffine& m) {
    rect->right = rect->left + FixedMulFloat(FixedAxisLength(m.a, m.b), rect->right - rect->left);
    rect->bottom = rect->top + FixedMulFloat(FixedAxisLength(m.c, m.d), rect->bottom - rect->top);
}

void FixedAffineTransformPoint(AffinePoint* fixedPoint, const FixedAffine& m) {
    *fixedPoint = MapFixed(m, fixedPoint->x, fixedPoint->y);
}

void FixedAffineTransformIntPoint(AffinePoint* point, const FixedAffine& m) {
    const AffinePoint mapped = MapFixed(m, static_cast<int32_t>(static_cast<uint32_t>(point->x) << 16),
                                        static_cast<int32_t>(static_cast<uint32_t>(point->y) << 16));
    // Widening to 64 bits keeps the added half from overflowing near the top of the range. The
    // shift rounds down, so -1.5 becomes -1 and 1.5 becomes 2.
    point->x = static_cast<int32_t>((int64_t{mapped.x} + 32768) >> 16);
    point->y = static_cast<int32_t>((int64_t{mapped.y} + 32768) >> 16);
}

void FixedAffineIntRectBounds(const FixedAffine& m, const AffineIntRect& rect, AffineIntRect* out) {
    AffinePoint corners[4] = {{rect.left, rect.top}, {rect.right, rect.top}, {rect.right, rect.bottom},
                              {rect.left, rect.bottom}};
    for (AffinePoint& p : corners)
        FixedAffineTransformIntPoint(&p, m);
    // The program's integer rectangles compare 16-bit values.
    const auto lo = [](int32_t p, int32_t q) { return static_cast<int16_t>(p) <= static_cast<int16_t>(q) ? p : q; };
    // Just the comparison is narrowed; the value returned keeps its 32 bits.
    const auto hi = [](int32_t p, int32_t q) { return static_cast<int16_t>(p) >= static_cast<int16_t>(q) ? p : q; };
    AffineIntRect box{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const AffinePoint& p : corners) {
        box.left = lo(box.left, p.x);
        box.top = lo(box.top, p.y);
        box.right = hi(box.right, p.x);
        box.bottom = hi(box.bottom, p.y);
    }
    *out = box;
}

void FixedAffineRectBounds(const FixedAffine& m, const AffineFixedRect& rect, AffineFixedRect* out) {
    AffinePoint corners[4] = {{rect.left, rect.top}, {rect.right, rect.top}, {rect.right, rect.bottom},
                              {rect.left, rect.bottom}};
    // The box starts inside out so that the first corner replaces all four sides. All corners are
    // needed because a rotation can make any of them extreme: a quarter turn taking (x, y) to (-y,
    // x) sends 0, 0, 2, 1 to -1, 0, 0, 2.
    AffineFixedRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (AffinePoint& p : corners) {
        FixedAffineTransformPoint(&p, m);
        box.left = std::min(box.left, p.x);
        box.top = std::min(box.top, p.y);
        box.right = std::max(box.right, p.x);
        box.bottom = std::max(box.bottom, p.y);
    }
    *out = box;
}

void FixedAffineIntRectToFixedBounds(const FixedAffine& m, const AffineIntRect& rect, AffineFixedRect* out) {
    // The shift goes through uint32_t so negative coordinates are well defined; only the low 16
    // bits of a coordinate survive.
    const auto fixed = [](int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) << 16); };
    FixedAffineRectBounds(m, {fixed(rect.left), fixed(rect.top), fixed(rect.right), fixed(rect.bottom)}, out);
}

void GatherRowBytes(const uint8_t* const* rows, int16_t x, int16_t y, const int16_t* steps, uint8_t* out, int16_t n) {
    int32_t offset = x;
    int32_t row = y;
    // Each step is applied after its copy, so steps must hold 2n values although the last pair
    // affects no output. With x = 5 and pairs (1, 0), (2, 4), the reads are offset 5 then 6 in row
    // y, and the next would be offset 8 in row y + 1.
    for (int16_t i = 0; i < n; ++i) {
        out[i] = rows[row][offset];
        offset += steps[2 * i];
        row += steps[2 * i + 1] / 4;
    }
}

void GatherRowLongs(const uint8_t* const* rows, int16_t x, int16_t y, const int16_t* steps, uint32_t* out,
                    int16_t n) {
    // The start is converted from pixels to bytes, but the steps are already bytes, so moving one
    // pixel takes a step of 4.
    int32_t offset = int32_t{x} * 4;
    int32_t row = y;
    for (int16_t i = 0; i < n; ++i) {
        // memcpy allows a source offset that is not aligned to 4 bytes.
        std::memcpy(&out[i], rows[row] + offset, 4);
        offset += steps[2 * i];
        row += steps[2 * i + 1] / 4;
    }
}

}  // namespace iw
