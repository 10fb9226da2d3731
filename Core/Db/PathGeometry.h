#pragma once
// Geometry of single cubic segments used by path editing: evaluation and
// splitting, the nearest parameter to a point, the intersection of two
// curves, and the reshape of a segment dragged at one of its points.
// Segments are four 16.16 points: start anchor, its out-handle, the end's
// in-handle, end anchor.

#include <cstdint>

#include "Core/Math/FixedMath.h"

namespace iw {

struct CubicPts {
    FixedPoint p[4];
};

// The curve point at t (16.16, 0..1), evaluated in double precision.
FixedPoint CubicPointAt(const CubicPts& c, Fixed t);
// De Casteljau split at t into the two halves.
void CubicSplitAt(const CubicPts& c, Fixed t, CubicPts* first, CubicPts* second);
// The parameter of the curve point nearest p by the stepping search.
Fixed CubicNearestT(const CubicPts& c, FixedPoint p);
// Intersections of two curves: at most limit parameter pairs (16.16) into
// ta and tb (either may be null); the number found.
int CubicIntersect(const CubicPts& a, const CubicPts& b, Fixed* ta, Fixed* tb, int limit);

// Arcsine and arccosine of a 16.16 value in [-1, 1], in 16.16 degrees.
Fixed FixedArcSinDeg(Fixed value);
Fixed FixedArcCosDeg(Fixed value);
// The segment reshaped so that the point grabbed at t (16.16) follows the
// pointer from s (the curve point at t) to e.
void ReshapeCubic(const CubicPts& in, Fixed t, FixedPoint s, FixedPoint e, CubicPts* out);

// The segment-part code of segment i at parameter t (clamped to
// 6400..59136 and kept in bits 23-30), and the parameter it holds.
int32_t SegmentPartCode(int16_t segment, Fixed t);
Fixed SegmentPartT(int32_t part);

}  // namespace iw
