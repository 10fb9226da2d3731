/*
 * These helpers take coordinate differences in 64 bits or in double, because two 32-bit
 * coordinates can lie further apart than 32 bits hold. VectorLength, PointDistance and both
 * distance tests get their length from LengthOf, which scales the larger component by a factor
 * from a shared table. The octagonal pair skips the table and trades accuracy for speed. Apart
 * from that table, built on first use and then only read, no state is kept.
 */
#include "Core/Geometry/VectorMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "Core/Geometry/FixedDegrees.h"

namespace iw {

namespace {

int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// sqrt(1 + (k / 64)^2) in 16.16 for k = 0..65 (entry 65 is only a guard).
const std::array<int32_t, 66>& LengthFactors() {
    static const std::array<int32_t, 66> table = [] {
        std::array<int32_t, 66> t{};
        for (int k = 0; k < 66; ++k) {
            const double r = k / 64.0;
            t[k] = static_cast<int32_t>(std::lround(std::sqrt(1.0 + r * r) * 65536.0));
        }
        return t;
    }();
    return table;
}

// The shift alone rounds toward minus infinity; adding bit 15 turns that into rounding to nearest.
// A product of -32768 (minus a half) gives -1 + 1 = 0, while +32768 gives 1.
int64_t RoundedProduct64(int64_t a, int64_t b) {
    const __int128 p = static_cast<__int128>(a) * b;
    return static_cast<int64_t>((p >> 16) + ((p >> 15) & 1));
}

// For (3.0, 4.0) the ratio is 0.75, or 49152, which selects entry 48 with nothing left to
// interpolate. Its factor is 1.25, so the result is 5.0.
int32_t LengthOf(int64_t dx, int64_t dy) {
    const int64_t ax = Abs64(dx);
    const int64_t ay = Abs64(dy);
    const int64_t larger = std::max(ax, ay);
    const int64_t smaller = std::min(ax, ay);
    if (larger == 0) return 0;
    // The ratio lies in 0..1.0, so the 16.16 division cannot saturate.
    const int64_t ratio = (smaller << 16) / larger + ((((smaller << 16) % larger) * 2 >= larger) ? 1 : 0);
    const auto& T = LengthFactors();
    // The top bits choose the entry and the low 10 interpolate to the next one. A ratio of 1.0
    // gives index 64 and low 0, so entry 65 is read there but adds nothing.
    const int64_t index = ratio >> 10;
    const int64_t low = ratio & 0x3FF;
    const int64_t factor = T[index] + (((T[index + 1] - T[index]) * low) >> 10);
    return Clamp32(RoundedProduct64(larger, factor));
}

}  // namespace

void VectorScale(const FixedPoint& v, Fixed factor, FixedPoint& out) {
    out = FixedPoint{FixedMulRounded(v.x, factor), FixedMulRounded(v.y, factor)};
}

// t is not clamped, so values outside 0..1.0 extrapolate past the end points.
void PointLerp(const FixedPoint& a, const FixedPoint& b, Fixed t, FixedPoint& out) {
    const int64_t dx = int64_t{a.x} - b.x;
    const int64_t dy = int64_t{a.y} - b.y;
    out = FixedPoint{static_cast<int32_t>(b.x + RoundedProduct64(dx, t)),
                     static_cast<int32_t>(b.y + RoundedProduct64(dy, t))};
}

// Each axis is tested on its own and the limit is included: points 3 apart on both axes pass with
// a tolerance of 3, though their distance is over 4.
bool PointsWithin(const FixedPoint& a, const FixedPoint& b, int32_t tolerance) {
    return Abs64(int64_t{a.x} - b.x) <= tolerance && Abs64(int64_t{a.y} - b.y) <= tolerance;
}

// Apart from the clamp, the result never falls short of the true length: raw components 3 and 4
// give 7 - 1 = 6, not 5.
int32_t OctagonalLength(const FixedPoint& v) {
    const int64_t ax = Abs64(v.x);
    const int64_t ay = Abs64(v.y);
    return Clamp32(ax + ay - (std::min(ax, ay) >> 1));
}

int32_t OctagonalDistance(const FixedPoint& a, const FixedPoint& b) {
    const int64_t ax = Abs64(int64_t{a.x} - b.x);
    const int64_t ay = Abs64(int64_t{a.y} - b.y);
    return Clamp32(ax + ay - (std::min(ax, ay) >> 1));
}

int32_t VectorLength(const FixedPoint& v) { return LengthOf(v.x, v.y); }

int32_t PointDistance(const FixedPoint& a, const FixedPoint& b) {
    return LengthOf(int64_t{a.x} - b.x, int64_t{a.y} - b.y);
}

int32_t PointToSegmentDistance(const FixedPoint& start, const FixedPoint& end, const FixedPoint& p,
                               FixedPoint* nearest) {
    const int64_t dx = int64_t{end.x} - start.x;
    const int64_t dy = int64_t{end.y} - start.y;
    FixedPoint f = start;
    if (dx == 0 && dy == 0) {
        f = start;
    } else if (Abs64(dx) > 32 * Abs64(dy) || Abs64(dy) > 32 * Abs64(dx)) {
        // Nearly axis-parallel: project along the other axis, clamped to the
        // segment, and place the point on the segment at that coordinate.
        if (Abs64(dx) >= Abs64(dy)) {
            const int64_t x = std::clamp<int64_t>(p.x, std::min(start.x, end.x), std::max(start.x, end.x));
            f.x = static_cast<int32_t>(x);
            // dx cannot be 0 here, and dy is under a 32nd of it, so the product stays within 64
            // bits. For raw (0,0)..(100,2) and x = 50, y becomes 1.
            f.y = static_cast<int32_t>(start.y + (x - start.x) * dy / dx);
        } else {
            const int64_t y = std::clamp<int64_t>(p.y, std::min(start.y, end.y), std::max(start.y, end.y));
            f.y = static_cast<int32_t>(y);
            f.x = static_cast<int32_t>(start.x + (y - start.y) * dx / dy);
        }
    } else {
        // Perpendicular projection as a fraction of the segment. It is done in double because the
        // squares of full-range differences can exceed 64 bits; the divisor is nonzero since equal
        // end points were handled first.
        const double t = (static_cast<double>(int64_t{p.x} - start.x) * static_cast<double>(dx) +
                          static_cast<double>(int64_t{p.y} - start.y) * static_cast<double>(dy)) /
                         (static_cast<double>(dx) * static_cast<double>(dx) + static_cast<double>(dy) * static_cast<double>(dy));
        if (t <= 0) {
            f = start;
        } else if (t >= 1) {
            f = end;
        } else {
            f.x = static_cast<int32_t>(start.x + std::llround(t * static_cast<double>(dx)));
            f.y = static_cast<int32_t>(start.y + std::llround(t * static_cast<double>(dy)));
        }
    }
    // This is written before the distance is measured, so nearest must not point at p, or the
    // result would be 0.
    if (nearest) *nearest = f;
    return PointDistance(p, f);
}

bool SegmentIntersectParams(const FixedPoint& a0, const FixedPoint& a1, const FixedPoint& b0,
                            const FixedPoint& b1, Fixed& s, Fixed& u) {
    const double ax = static_cast<double>(a1.x) - a0.x;
    const double ay = static_cast<double>(a1.y) - a0.y;
    const double bx = static_cast<double>(b1.x) - b0.x;
    const double by = static_cast<double>(b1.y) - b0.y;
    const double denom = ax * by - ay * bx;
    // Zero also covers overlapping segments on one line and segments of no length. s and u are
    // left as they were on either false return.
    if (denom == 0) return false;
    const double ex = static_cast<double>(b0.x) - a0.x;
    const double ey = static_cast<double>(b0.y) - a0.y;
    const double sv = (ex * by - ey * bx) / denom;
    const double uv = (ex * ay - ey * ax) / denom;
    // End points count as crossings, so s or u can be exactly 0 or 65536.
    if (sv < 0 || sv > 1 || uv < 0 || uv > 1) return false;
    s = static_cast<Fixed>(std::lround(sv * 65536.0));
    u = static_cast<Fixed>(std::lround(uv * 65536.0));
    return true;
}

int32_t PointToRectDistance(const BoundsBox& box, const FixedPoint& p) {
    if (p.x >= box.minX && p.x <= box.maxX && p.y >= box.minY && p.y <= box.maxY) return 0;
    // std::clamp needs each minimum to be no larger than its maximum, so the box must be in order.
    const FixedPoint n{std::clamp(p.x, box.minX, box.maxX), std::clamp(p.y, box.minY, box.maxY)};
    return PointDistance(p, n);
}

}  // namespace iw
