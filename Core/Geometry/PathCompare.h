#pragma once
// Path-level services on top of segment intersection: whether two paths
// cross, inserting nodes where they cross (or at segment middles), cutting a
// path apart with a knife path, and recognising one path as an affine image
// of another.

#include "Core/Geometry/Segment.h"

namespace iw {

struct PHandle;

// True when any segment of a crosses any segment of b.
bool PHandleIntersects(PHandle* a, PHandle* b);
// A copy of ph with nodes inserted: with other, at every crossing with other
// (other receives the crossings too, and the copy's node ending at each
// crossing is marked with width 1.0); without, at the middle of every segment
// (straight and flat ones only when at least 0.01 units long).
PHandle* PHandleAddPoints(PHandle* ph, PHandle* other);
// The contours of ph cut into open pieces at their crossings with knife; the
// pieces are numbered by group 0, 1, 2, ... in list order. A closed contour
// cut at one point opens, its end moved by 1/16 unit in x.
PHandle* PHandleCutAt(PHandle* ph, PHandle* knife);
// Whether b is the image of a under one affine transform, node by node
// (within 2 tolerances, or 10 when loose). A single-contour b may match
// reversed: its contour then stays reversed and reversed is set.
bool PHandleMatchShape(PHandle* a, PHandle* b, bool loose, ShapeTransform& transform, bool& reversed);

}  // namespace iw
