// The steps the segment operations share: the tolerance, rounding to the
// grid, interpolation and the halving of a piece with its parameter range.
// The splitting and point searches of Segment.cpp and the crossing search of
// SegmentIntersect.cpp take them alike, so that both halve a segment at the
// same points.
#pragma once

#include <algorithm>
#include <cstdint>

#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/Segment.h"

namespace iw::segment_detail {

// Set by the tests: SegmentIntersect takes every pair through its full
// search and PointNearEnd finds every point of its bisection, the
// references their shortcuts are checked against.
extern bool gSegmentPlainSearch;

inline constexpr Fixed kSegmentTol = kPathTolerance;

inline constexpr Fixed kOne = 0x10000;

inline int32_t AvgRoundUp(int32_t a, int32_t b) { return static_cast<int32_t>((int64_t{a} + b + 1) >> 1); }
inline FixedPoint AvgRoundUp(const FixedPoint& a, const FixedPoint& b) { return FixedPoint{AvgRoundUp(a.x, b.x), AvgRoundUp(a.y, b.y)}; }

inline double TruncInterp(int32_t a, int32_t b, double t) { return a + t * (static_cast<double>(b) - a); }

inline int32_t Trunc32(double v) {
    if (!(v > -2147483648.0)) return INT32_MIN;
    if (!(v < 2147483647.0)) return INT32_MAX;
    return static_cast<int32_t>(v);
}

// Whether r lies outside the box of the line u-v widened by a quarter
// tolerance below and half a tolerance above: the point search on that line
// then stops at its first step.
inline bool OffWidenedLineBox(const FixedPoint& u, const FixedPoint& v, const FixedPoint& r) {
    return int64_t{r.x} < int64_t{std::min(u.x, v.x)} - kSegmentTol / 4 ||
           int64_t{r.x} > int64_t{std::max(u.x, v.x)} + kSegmentTol / 2 ||
           int64_t{r.y} < int64_t{std::min(u.y, v.y)} - kSegmentTol / 4 ||
           int64_t{r.y} > int64_t{std::max(u.y, v.y)} + kSegmentTol / 2;
}

inline double Dx(const FixedPoint& from, const FixedPoint& to) { return static_cast<double>(to.x) - from.x; }
inline double Dy(const FixedPoint& from, const FixedPoint& to) { return static_cast<double>(to.y) - from.y; }

inline Fixed ToFixedParam(double v) { return DoubleToFixed(v); }

inline void SplitRange(const SegmentRange& r, SegmentRange& first, SegmentRange& second) {
    const Fixed m = static_cast<Fixed>((int64_t{r.t0} + r.t1 + 1) >> 1);
    first.t0 = r.t0;
    first.t1 = m;
    second.t0 = m;
    second.t1 = r.t1;
    SegmentSplit(0x8000, r.seg, first.seg, second.seg);
}

// SegmentToPower of a line in line form: parameterised linearly, as
// SegmentSplit splits it, so that parameters found here split it in the
// same place.
[[gnu::always_inline]] inline void LinePower(const CubicSegment& s, PowerCubic& px, PowerCubic& py) {
    px = PowerCubic{0, 0, FixedToDouble(s.p3.x) - FixedToDouble(s.p0.x), FixedToDouble(s.p0.x)};
    py = PowerCubic{0, 0, FixedToDouble(s.p3.y) - FixedToDouble(s.p0.y), FixedToDouble(s.p0.y)};
}

// The point at which SegmentSplitAtReal splits a line in line form.
[[gnu::always_inline]] inline FixedPoint LinePointAtReal(double t, const CubicSegment& s) {
    return FixedPoint{Trunc32(TruncInterp(s.p0.x, s.p3.x, t)), Trunc32(TruncInterp(s.p0.y, s.p3.y, t))};
}

// SegmentSplitAtReal of a line in line form.
[[gnu::always_inline]] inline void LineSplitAtReal(double t, const CubicSegment& s, CubicSegment& first,
                                                   CubicSegment& second) {
    const FixedPoint m = LinePointAtReal(t, s);
    const CubicSegment a{s.p0, s.p0, m, m};
    const CubicSegment b{m, m, s.p3, s.p3};
    first = a;
    second = b;
}

}  // namespace iw::segment_detail
