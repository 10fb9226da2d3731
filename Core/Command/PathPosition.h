#pragma once
// The nearest position on a path's outline to a point, as the index of the
// segment's start point and a 16.16 parameter on that segment.

#include <cstdint>

#include "Core/Math/FixedMatrix.h"

namespace iw {

class Element;

// The nearest position on the path's segments (under the matrix when given)
// to (x, y) within radius. False, and t left at 2.0, when nothing lies
// within the radius.
bool NearestPathPosition(Element* path, Fixed x, Fixed y, Fixed radius, const FixedMatrix* matrix,
                         int16_t* segment, Fixed* t);

}  // namespace iw
