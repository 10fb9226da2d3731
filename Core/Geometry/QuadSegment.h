#pragma once
// The integer curve kernel of the software rasteriser: quadratic Bezier
// segments (bounds, flatness, splitting, evaluation, offsetting and a
// nearest-point search) and the conversion of cubic segments into short runs
// of quadratic ones. Coordinates are plain 32-bit integers in the caller's
// unit; parameters, ratios and factors are 16.16 fractions. Nothing here
// allocates or reports errors.

#include <cstdint>

#include "Core/Math/FixedMath.h"
#include "Core/Geometry/CubicSegment.h"
#include "Core/Geometry/VectorMath.h"

namespace iw {

struct QuadSegment {
    FixedPoint start, control, end;
    int32_t straight = 0;  // 1: a straight line (the control point is not used)
};

// Running state of QuadSegmentSearch.
struct QuadSearchState {
    FixedPoint target;
    Fixed bestParam = -0x10000;  // -1.0: none yet
    int32_t bestDistance = 0;    // starts as the caller's tolerance
};

void QuadSegmentSet(const FixedPoint& start, const FixedPoint& control, const FixedPoint& end, QuadSegment& out);
// Straight segment; the control point is the halving average of the ends.
void QuadSegmentSetLine(const FixedPoint& start, const FixedPoint& end, QuadSegment& out);
void QuadSegmentBounds(const QuadSegment& seg, BoundsBox& out);
int32_t QuadSegmentFlatness(const QuadSegment& seg);
bool QuadSegmentNeedsSplit(const QuadSegment& seg);
void QuadSegmentSplitHalf(const QuadSegment& seg, QuadSegment& first, QuadSegment& second);
void QuadSegmentSplitAt(const QuadSegment& seg, Fixed t, QuadSegment& first, QuadSegment& second);
void QuadSegmentEvaluate(const QuadSegment& seg, Fixed t, FixedPoint& out);
// out may be seg.
void QuadSegmentReverse(const QuadSegment& seg, QuadSegment& out);
void QuadSegmentStraighten(QuadSegment& seg);
Fixed QuadSegmentChordRatio(const QuadSegment& seg, const FixedPoint& point);
// Parameter of the curve point nearest to target when it is closer than
// tolerance, else -1.0 (and point is left untouched).
Fixed QuadSegmentNearestParam(const QuadSegment& seg, const FixedPoint& target, int32_t tolerance,
                              FixedPoint* point = nullptr);
void QuadSegmentSearch(const QuadSegment& seg, QuadSearchState& state, Fixed centre, Fixed half);
Fixed QuadParamFromRatio(Fixed centre, Fixed half, Fixed ratio);
void QuadSegmentOffset(const QuadSegment& seg, const FixedPoint& newStart, const FixedPoint& newEnd,
                       QuadSegment& out);
void CubicSplitHalf(const CubicSegment& cubic, CubicSegment& first, CubicSegment& second);
// Writes at most capacity segments to out and returns how many; a capacity
// below 1 writes nothing and returns 0.
int32_t CubicToQuads(const CubicSegment& cubic, QuadSegment* out, int32_t capacity, int32_t tolerance);

}  // namespace iw
