#pragma once
// The four-point record in which a cubic segment is handed to the geometry
// routines: start, first control point, second control point, end.

#include <bit>
#include <cstdint>

#include "Core/Math/FixedMath.h"

namespace iw {

struct CubicSegment {
    FixedPoint p0, c1, c2, p3;
};

// Both coordinates in one comparison: the pairings and vertex moves of the
// booleans, and the path appends, ask this of most points they touch.
static_assert(sizeof(FixedPoint) == sizeof(uint64_t));
inline bool PointsEqual(const FixedPoint& a, const FixedPoint& b) {
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

// de Casteljau's construction with the given two-point interpolation: fills
// out with the points of both halves, start, first-half controls, split
// point, second-half controls, end.
template <typename Point, typename Mix>
void DeCasteljau(const Point& p0, const Point& c1, const Point& c2, const Point& p3, Mix mix, Point out[7]) {
    const Point l1 = mix(p0, c1);
    const Point h = mix(c1, c2);
    const Point r2 = mix(c2, p3);
    const Point l2 = mix(l1, h);
    const Point r1 = mix(h, r2);
    out[0] = p0;
    out[1] = l1;
    out[2] = l2;
    out[3] = mix(l2, r1);
    out[4] = r1;
    out[5] = r2;
    out[6] = p3;
}

}  // namespace iw
