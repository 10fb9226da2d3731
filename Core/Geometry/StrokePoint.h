#pragma once
// The point where a ray from a point of a path meets the outline of the
// path's stroke (its edge, taking width, caps and joins into account), as
// the plug-in interface offers it to path-decorating plug-ins, and the
// search for the segment and parameter of a path point. Nothing here throws
// for bad geometry; temporary records are freed on every path.

#include <cstdint>

#include "Core/Math/FixedMath.h"

namespace iw {

struct PHandle;

// The distance answered when there is nothing to answer: 32000.0.
inline constexpr Fixed kStrokePointFar = 32000 * kFixedOne;

// Join and cap codes of the outline construction (PathOffset.h) from the
// values of a stroke attribute: join 0 (miter) gives 2, 1 (round) 1, any
// other 0 (bevel); cap 1 (round) gives 2, 2 (square) 1, any other 0 (butt).
int StrokeJoinCode(int joinValue);
int StrokeCapCode(int capValue);

// Numbers the nodes of all contours from 1 (contour list order, each
// contour's first node included) and names a segment by its end node; finds
// the segment and parameter (0..1.0) of the path point nearest to point
// within 1.0. False when no segment comes that near.
bool FindPathPoint(PHandle* ph, const FixedPoint& point, int32_t& segmentIndex, Fixed& t);

// The point where the ray from the path point of segment segmentIndex at t,
// in direction (dx, dy), meets the stroke outline; answers its distance from
// the path point and writes it to out. A parameter outside 0..1.0 gives
// kStrokePointFar; so does a ray that meets nothing (out is then left as it
// was). An index past the last node, or a contour of one node, gives 0.
// The caller's path is not changed.
Fixed StrokeOutlinePoint(PHandle* ph, Fixed strokeWidth, int join, Fixed miterLimit, int cap, Fixed dx, Fixed dy,
                         Fixed t, int32_t segmentIndex, FixedPoint& out);

}  // namespace iw
