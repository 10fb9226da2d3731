#pragma once
// The four-point record in which a cubic segment is handed to the geometry
// routines: start, first control point, second control point, end.

#include "Core/Math/FixedMath.h"

namespace iw {

struct CubicSegment {
    FixedPoint p0, c1, c2, p3;
};

}  // namespace iw
