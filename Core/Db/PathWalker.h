#pragma once
// A polyline measure of an element's outline: the outline walked into line
// pieces (curves cut into short chords) with the arc length at every point.
// Objects are placed along it by arc length, as the keys and steps of a
// blend on a path are.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Core/Math/FixedMatrix.h"

namespace iw {

class Element;

// Orientation words of placements: 0 turned to the direction of the path,
// 1 and 2 skewed vertically or horizontally along it, 3 upright (moved
// only).
inline constexpr int16_t kPlaceTurned = 0;
inline constexpr int16_t kPlaceSkewVertical = 1;
inline constexpr int16_t kPlaceSkewHorizontal = 2;
inline constexpr int16_t kPlaceUpright = 3;

struct PathWalker {
    std::vector<double> x, y;    // the polyline's points
    std::vector<double> length;  // arc length up to each point
    bool closed = false;
    Fixed total = 0;             // total length (16.16)
    // The walk state: the piece the last placement ended in (its end point's
    // index) and the length up to that piece's start. Placements continue
    // from it; PathWalkerReset puts it back on the first point.
    size_t walkSegment = 1;
    double walkLength = 0;
};

// The measure of the element's outline in its own coordinates.
PathWalker BuildPathWalker(Element* path);
// The matrix that places an object at the arc length along the walker's
// polyline: a translation to the point there, turned to the polyline's
// direction for orientation 0, skewed along it for 1 (vertically) and 2
// (horizontally), moved only for 3. A negative distance on a closed polyline
// wraps by adding the length (at most 20 times); distances are otherwise
// kept to the polyline's ends.
void PathWalkerPointAt(const PathWalker& walker, Fixed distance, FixedMatrix* out, int16_t orientation);

// The walk back on the first point (segment 0, length so far 0).
void PathWalkerReset(PathWalker& walker);
// PathWalkerPointAt walking on from the walker's current walk state: the
// pieces are searched forwards from where the last placement ended (from
// the first point again when the distance lies before it), and the state
// is left on the piece found. Callers reset the walk before a series of
// increasing distances.
void PathPlacementMatrix(PathWalker& walker, Fixed distance, FixedMatrix* out, int16_t orientation);
// The index of the leftmost point of a path: scanning from point 0, a point
// replaces the best so far when its x is smaller, or, when the x distance is
// below a quarter of the y distance, when its y is smaller.
int32_t PathLeftmostPoint(Element* path);

}  // namespace iw
