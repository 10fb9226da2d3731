#pragma once
// The Shift constraint of the drawing tools: a point held to the
// horizontal, the vertical or a diagonal through an anchor, measured in the
// frame of the current document's constrain angle (GetConstrainRotation).
// An offset becomes diagonal once its smaller component exceeds tan 22.5
// degrees of the larger one; along an axis the point keeps its component on
// that axis, along a diagonal both components take the larger magnitude.

#include "Core/Math/FixedMath.h"

namespace iw {

// The point constrained around the anchor; the anchor itself answers the
// anchor.
FixedPoint ConstrainPoint(FixedPoint anchor, FixedPoint point);

}  // namespace iw
