#pragma once
// Integer vector helpers of the curve kernels: rounded scaling and
// interpolation, octagonal (fast) and table-based lengths, distances from
// points to segments and boxes, and the crossing of two straight segments.

#include <cstdint>

#include "Core/Math/FixedMath.h"

namespace iw {

// An axis-aligned box in the order the curve kernels use.
struct BoundsBox {
    int32_t minX = 0, maxX = 0, minY = 0, maxY = 0;
};

// a x b with 16 fraction bits, rounded to nearest: bit 15 of the 64-bit
// product is added (a discarded half rounds upward).
inline int32_t FixedMulRounded(int32_t a, int32_t b) {
    const int64_t p = static_cast<int64_t>(a) * b;
    return static_cast<int32_t>((p >> 16) + ((p >> 15) & 1));
}

// Both components times a 16.16 factor, each product rounded. out may be v.
void VectorScale(const FixedPoint& v, Fixed factor, FixedPoint& out);
// b + t x (a - b) per coordinate, rounded: t = 0 gives b, 1.0 gives a.
void PointLerp(const FixedPoint& a, const FixedPoint& b, Fixed t, FixedPoint& out);
bool PointsWithin(const FixedPoint& a, const FixedPoint& b, int32_t tolerance);
// The larger component plus half the smaller one.
int32_t OctagonalLength(const FixedPoint& v);
int32_t OctagonalDistance(const FixedPoint& a, const FixedPoint& b);
// Length from a table of sqrt(1 + r^2) indexed by the ratio r of the smaller
// to the larger component (within 3 parts in 100,000).
int32_t VectorLength(const FixedPoint& v);
int32_t PointDistance(const FixedPoint& a, const FixedPoint& b);
// Distance from p to the segment start..end; the nearest segment point goes to
// nearest when given. Nearly axis-parallel segments (one component more than
// 32 times the other) and degenerate ones use an axis-aligned projection.
int32_t PointToSegmentDistance(const FixedPoint& start, const FixedPoint& end, const FixedPoint& p,
                               FixedPoint* nearest = nullptr);
// Crossing of the segments a0..a1 and b0..b1 in double precision: false when
// they are parallel or cross outside either; else s and u are the 16.16
// parameters of the crossing on each.
bool SegmentIntersectParams(const FixedPoint& a0, const FixedPoint& a1, const FixedPoint& b0,
                            const FixedPoint& b1, Fixed& s, Fixed& u);
// 0 inside the box (edges included), else the distance to its nearest point.
int32_t PointToRectDistance(const BoundsBox& box, const FixedPoint& p);

}  // namespace iw
