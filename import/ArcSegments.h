#pragma once
// Elliptical arcs as Bezier points, shared by the metafile and Micrografx
// readers: quarter segments with their control points at 28 and 61 degrees
// on the ellipse enlarged by 1.1422364, then the remaining partial segment
// by the tangent construction.

#include <vector>

#include "Core/Math/FixedMath.h"
#include "Core/Props/ElementTypes.h"

namespace iw {

struct ArcPoint {
    FixedPoint in, anchor, out;
};

// The point at the angle (degrees) on the ellipse.
FixedPoint ArcEllipsePoint(double degrees, Fixed cx, Fixed cy, Fixed rx, Fixed ry);

// From the start angle over the sweep (degrees, not negative) in the
// direction (+1 or -1): the first point, one point per quarter while more
// than 89 degrees remain, then one for a remainder of at least a degree.
std::vector<ArcPoint> ArcPoints(double start, double sweep, int direction, Fixed cx, Fixed cy, Fixed rx, Fixed ry);

}  // namespace iw
